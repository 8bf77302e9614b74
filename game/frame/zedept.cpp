// The department table and the visit.
#include "game/frame/zedept.h"

#include <cstdint>
#include <string>

#include "engine/video/qzpal.h"
#include "game/city/zeimmobi.h"
#include "game/crime/zeboss.h"
#include "game/crime/zekrimi.h"
#include "game/crime/zeschutz.h"
#include "game/economy/zeausbil.h"
#include "game/economy/zebestec.h"
#include "game/economy/zeboerse.h"
#include "game/economy/zefahrze.h"
#include "game/economy/zelabour.h"
#include "game/economy/zelager.h"
#include "game/economy/zeproduk.h"
#include "game/economy/zespende.h"
#include "game/economy/zewaffen.h"
#include "game/frame/zebuero.h"
#include "game/frame/zeday.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zestatus.h"
#include "game/frame/zeutils.h"

namespace {

// Wraps the method call in a plain function, as the after field of the table takes a function
// pointer.
void UploadPalette() { default_palette.set(); }

}  // namespace

// Each department: its hotspot name, its screen, what runs before it.
const DepartmentEntry kDepartments[] = {
    {"BOSS", EnterBossCode, nullptr, true},
    {"SEKR", InformantScreen, UploadPalette, true},
    {"PRIVAT", BueroScreen},
    {"SCHUTZ", SchutztruppenScreen, SetGameCursor, true},
    {"PERSON", LabourScreen},
    {"PLAN", PlanungScreen},
    {"BEST", BestechungScreen},
    {"SPENDEN", SpendenScreen},
    {"IMMOB", ImmobilienScreen},
    {"B_RSE", BoerseScreen},
    {"LAGER", LagerScreen},
    {"WAFFE", WaffenScreen, SetGameCursor},
    {"TARN", ProduktionScreen},
    {"WASCH", WaschScreen},
    {"AUTO", FuhrparkScreen},
    {"AUSBILD", AusbildungScreen},
};
// The header declares the table without a bound, so users elsewhere need this count to walk it.
const size_t kDepartmentCount = sizeof kDepartments / sizeof kDepartments[0];

// Compares the whole name, case included. The result points into the static table and stays valid
// for the whole run.
const DepartmentEntry* FindDepartment(std::string_view hotspot) {
  for (const DepartmentEntry& e : kDepartments)
    if (hotspot == e.hotspot) return &e;
  return nullptr;
}


// Needs both the entry's flag and the special start, so it applies to BOSS, SEKR and SCHUTZ.
// VisitDepartment does not ask, so the caller has to do so first.
bool DepartmentRefused(const DepartmentEntry& entry) { return entry.refused_in_special && SpecialStart; }

void AfterDepartment() {
  // The slot is read once for both steps. NextDay stands last because it can change the current
  // player, and the deliveries and trainings belong to the one whose day is ending.
  const uint16_t s = GameStatus->current;
  if (WeaponOrders[s]) WeaponOrders[s]->DeliverWeapons();
  if (Employees[s]) Employees[s]->CompleteTrainings();
  if (GameStatus->hour >= 21.0f) NextDay();
}

void VisitDepartment(const DepartmentEntry& entry) {
  day_trace_note(std::string("visit ") + entry.hotspot);
  AfterDepartment();
  entry.open();
  // The optional third column of the table runs here, once the screen has returned; entries
  // without one hold null.
  if (entry.after) entry.after();
  // Takes up what the visit changed, such as an hour that has reached 21.
  AfterDepartment();
}
