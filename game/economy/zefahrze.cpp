// The vehicle market and the fleets.
#include "game/economy/zefahrze.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/qzerror.h"
#include "engine/core/qzrandom.h"
#include "game/economy/zeeco.h"
#include "game/frame/zeformats.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zeutils.h"
#include "game/media/zerepo.h"

namespace {

// Parses the vehicle types from a text table into g_types, and builds each new vehicle as a copy
// of a template with a drawn condition and a value to match. The market and the fleets keep
// vehicles by value in a vector, refuse to grow past their limits and share the load and save
// templates. A bad index or an overfull container ends the program through fatal. An index or
// reference used with GetFahrzeug holds only until the container is next changed, as Delete moves
// the last vehicle and Add may move them all.
inline constexpr int16_t kVehicleTable = 11;

[[noreturn]] void fatal(const char* text) {
  SET_ERROR_LOCATION();
  fatal_error("%s", text);
  std::abort();
}

struct vehicle_types {
  bool loaded = false;
  Fahrzeug templates[kVehicleTypes];
  uint16_t max_speed = 0;
};
vehicle_types g_types;

void load_types() {
  const text& t = EconomyText(kVehicleTable);
  vehicle_types types;
  std::string name;
  for (uint16_t i = 0; i < kVehicleTypes; ++i) {
    const char* line = i < t.count() ? t.get(int16_t(i + 1)) : "";
    // As long as the line itself, so %s cannot write past it; a missing line is empty and fails
    // the count below.
    name.assign(std::strlen(line) + 1, '\0');
    Fahrzeug& v = types.templates[i];
    unsigned long price = 0;
    const int got = std::sscanf(line, "%s %hu %hu %lu %hu %hu %hu %hu", name.data(), &v.feature, &v.weight, &price,
                                &v.speed, &v.runningCost, &v.seats, &v.payload);
    // unsigned long has 64 bits on some platforms, so the price is checked before it is cut to 32.
    if (got < 8 || price > 0xFFFFFFFFul) {
      SET_ERROR_LOCATION();
      fatal_error("%u Error reading Fahrzeug.qzt zefahrze_InitGlobalData", unsigned(i));
    }
    // The name field holds 19 characters.
    std::strncpy(v.typeName, name.c_str(), sizeof v.typeName - 1);
    v.price = uint32_t(price);
    v.type = i;
    v.activityId = -1;
    v.state = ' ';
    if (v.speed > types.max_speed) types.max_speed = v.speed;
  }
  // Crime planning rates vehicles against the highest speed.
  if (types.max_speed == 0) fatal("No vehicle speed in Fahrzeug.qzt zefahrze_InitGlobalData");
  types.loaded = true;
  g_types = types;
}

const vehicle_types& types() {
  if (!g_types.loaded) load_types();
  return g_types;
}

}  // namespace

// The upper bounds belong to their class: 15 gives 0, 16 gives 1, 75 gives 4 and 76 gives 5.
uint16_t ZustandIndex(uint16_t condition) {
  if (condition > 100) fatal("Zustand des Autos nicht möglich zefahrze@ZustandIndex");
  if (condition <= 15) return 0;
  if (condition <= 30) return 1;
  if (condition <= 45) return 2;
  if (condition <= 60) return 3;
  if (condition <= 75) return 4;
  return 5;
}

const Fahrzeug& VehicleTemplate(uint16_t type) { return types().templates[type < kVehicleTypes ? type : 0]; }
uint16_t MaxVehicleSpeed() { return types().max_speed; }

void Fahrzeug::NewRandomVehicle(uint16_t vehicle_type) {
  if (vehicle_type >= kAnyVehicleType) vehicle_type = uint16_t(random(kAnyVehicleType));
  *this = VehicleTemplate(vehicle_type);
  if (random(100) < 40) {
    condition = 100;
    value = price;
  } else {
    // Worn vehicles start at 10 to 89 and are worth that share of the price: at condition 50, a
    // price of 20000 gives 10000.
    condition = uint8_t(random(80) + 10);
    value = uint32_t(condition / 100.0 * price);
  }
  state = ' ';
}

uint16_t Fahrzeug::GetZustandIndex() const { return ZustandIndex(condition); }

void Fahrzeug::Damage(uint16_t n) { condition = uint8_t(n >= condition ? 0 : condition - n); }

// ---------------------------------------------------------------- the market

void FahrzeugmarktNode::Add(const Fahrzeug& v) {
  if (vehicles_.size() >= kMarketVehicles) fatal("Zu viele Fahrzeuge FahrzeugmarktNode::Add");
  vehicles_.push_back(v);
}

void FahrzeugmarktNode::Replace(uint16_t index, const Fahrzeug& v) {
  if (index >= vehicles_.size()) fatal("Ungültiges Fahrzeug FahrzeugmarktNode::Replace");
  vehicles_[index] = v;
}

void FahrzeugmarktNode::Delete(uint16_t index) {
  if (index >= vehicles_.size()) fatal("Unzulässige Fahrzeugnummer FahrzeugmarktNode::Delete");
  // With A, B, C, D, deleting index 1 leaves A, D, C.
  vehicles_[index] = vehicles_.back();
  vehicles_.pop_back();
}

Fahrzeug& FahrzeugmarktNode::GetFahrzeug(uint16_t index) {
  if (index >= vehicles_.size()) fatal("Error accessing invaid Fahrzeug");
  return vehicles_[index];
}

void FahrzeugmarktNode::NextDay() {
  // Removals, 0 to 9, come first and make room for as many as 9 arrivals. With 18 vehicles and 2
  // removed, 9 draws add only 4, as the market is then full at 20.
  for (int32_t n = random(10); n > 0; --n)
    if (!vehicles_.empty()) Delete(uint16_t(random(GetCount())));
  for (int32_t n = random(10); n > 0; --n) {
    if (vehicles_.size() >= kMarketVehicles) continue;
    Fahrzeug v;
    v.NewRandomVehicle(kAnyVehicleType);
    Add(v);
  }
}

namespace {

template <uint16_t N, class Add>
bool load_vehicles(std::FILE* file, const block_name& name, Add add) {
  // N sets the header's length as well as its limit, since one pointer is stored per possible
  // vehicle; market and fleet blocks therefore differ.
  VehicleListHeader<N> h;
  if (!ReadGuardedBlock(file, h, name)) return false;
  // 52 is the sum of the fields and padding in Fahrzeug's sync and must change with them. The
  // check keeps a bad count from starting a long read.
  if (!CountFits(file, h.count, 52, name)) return false;
  for (uint16_t i = 0; i < h.count; ++i) {
    Fahrzeug v;
    if (!ReadGuardedBlock(file, v, block_name(name.base, name.index, ".vehicle", i))) return false;
    add(v);
  }
  return true;
}

template <uint16_t N>
bool save_vehicles(std::FILE* file, std::vector<Fahrzeug>& vehicles) {
  VehicleListHeader<N> h;
  h.count = uint16_t(vehicles.size());
  if (!WriteGuardedBlock(file, h)) return false;
  for (Fahrzeug& v : vehicles)
    if (!WriteGuardedBlock(file, v)) return false;
  return true;
}

}  // namespace

bool FahrzeugmarktNode::LoadGameState(std::FILE* file) {
  // Emptied first, since Add appends and is fatal at the limit.
  vehicles_.clear();
  return load_vehicles<kMarketVehicles>(file, "vehicle_market", [this](const Fahrzeug& v) { Add(v); });
}

bool FahrzeugmarktNode::SaveGameState(std::FILE* file) { return save_vehicles<kMarketVehicles>(file, vehicles_); }

// ---------------------------------------------------------------- fleets

void FuhrparkNode::Add(const Fahrzeug& v) {
  if (vehicles_.size() >= kFleetVehicles) fatal("Zu viele Fahrzeuge FuhrparkNode::Add");
  vehicles_.push_back(v);
}

void FuhrparkNode::Delete(uint16_t index) {
  if (index >= vehicles_.size()) fatal("Unzulässige Fahrzeugnummer FuhrparkNode::Delete");
  vehicles_[index] = vehicles_.back();
  vehicles_.pop_back();
}

Fahrzeug& FuhrparkNode::GetFahrzeug(uint16_t index) {
  if (index >= vehicles_.size()) fatal("Error accessing invaid Fahrzeug");
  return vehicles_[index];
}

uint32_t FuhrparkNode::GetValue() const {
  // Summed in 64 bits and capped, so a rich fleet does not wrap round to a small value.
  uint64_t v = 0;
  for (const Fahrzeug& f : vehicles_) v += f.value;
  return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(v);
}

uint32_t FuhrparkNode::GetCosts() const {
  uint32_t c = 0;
  for (const Fahrzeug& f : vehicles_) c += f.runningCost;
  return c;
}

void FuhrparkNode::GameStart(uint16_t mode) {
  if (mode > 3) fatal("Illegal GameStartMode FuhrparkNode::GameStart");
  struct start {
    uint16_t type, n;
  };
  static const std::vector<start> kStarts[4] = {{{2, 1}, {3, 1}, {5, 1}}, {{2, 2}, {3, 1}}, {{2, 1}}, {}};
  static const std::vector<start> kSpecial = {{2, 10}, {3, 5}, {5, 3}};
  // SpecialStart takes its own list whatever the mode, though the mode must still be valid. The
  // vehicles are added to those already there.
  for (const start& s : SpecialStart ? kSpecial : kStarts[mode]) {
    for (uint16_t i = 0; i < s.n; ++i) {
      Fahrzeug v;
      v.NewRandomVehicle(s.type);
      Add(v);
    }
  }
}

void FuhrparkNode::NextDay() {
  for (Fahrzeug& v : vehicles_) {
    v.saleRefusals = 0;
    if (v.state != 'R') continue;
    if (v.repairDays > 0) --v.repairDays;
    // Repair ends on the day the counter reaches 0. A vehicle at 60 gains 0 to 39, so it ends
    // between 60 and 99.
    if (v.repairDays == 0) {
      v.condition = uint8_t(v.condition + random(100 - v.condition));
      v.state = ' ';
    }
  }
}

void FuhrparkNode::PayCosts() {
  // The bill goes to the current player, so he must be the owner of this fleet when it is called.
  const uint16_t player = CurrentPlayer() & 3;
  PlayerNode* p = Player[player];
  if (!p) return;
  for (const Fahrzeug& v : vehicles_) p->month[MC_VEHICLE_COSTS] += v.runningCost;
  const uint32_t costs = p->month[MC_VEHICLE_COSTS];
  p->SubGeld(int32_t(costs));
  if (Reports[player])
    Reports[player]->AddFormatted(2, Today(), checked_format(kReportTextsId, 155, ReportTexts.get(155), "%s"),
                                  OutFormatGeld1(int32_t(costs)));
}

bool FuhrparkNode::LoadGameState(std::FILE* file, int index) {
  vehicles_.clear();
  return load_vehicles<kFleetVehicles>(file, block_name("fleet", index), [this](const Fahrzeug& v) { Add(v); });
}

bool FuhrparkNode::SaveGameState(std::FILE* file) { return save_vehicles<kFleetVehicles>(file, vehicles_); }

void zefahrze_InitGlobalData() { load_types(); }
void zefahrze_ExitGlobalData() {}
