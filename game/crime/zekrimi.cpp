// Crime planning.
#include "game/city/zeimmobi.h"
#include "game/crime/zekrimi.h"

#include <algorithm>

#include "engine/core/qzerror.h"
#include "engine/core/qzrandom.h"
#include "game/city/map.h"
#include "game/city/zecity.h"
#include "game/economy/zeeco.h"
#include "game/economy/zefahrze.h"
#include "game/economy/zelabour.h"
#include "game/frame/zeformats.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeplayer.h"
#include "game/media/zerepo.h"

// The crew roles (job groups, 11 none), base crews and hour windows of the eleven types.
ActivityType ActivityTypes[ACTIVITY_TYPES] = {
    {2, {1, 5, 11, 11}, {0, 2, 0, 0}, 9.0f, 16.0f},   {4, {1, 5, 4, 6}, {0, 1, 2, 1}, 19.0f, 30.0f},
    {1, {9, 11, 11, 11}, {1, 0, 0, 0}, 0.0f, 0.0f},   {2, {3, 10, 11, 11}, {1, 1, 0, 0}, 0.0f, 0.0f},
    {3, {1, 5, 4, 11}, {0, 1, 2, 0}, 19.0f, 30.0f},   {2, {1, 5, 11, 11}, {0, 2, 0, 0}, 9.0f, 18.0f},
    {4, {1, 9, 5, 7}, {0, 6, 4, 2}, 0.0f, 0.0f},      {2, {1, 9, 11, 11}, {0, 1, 0, 0}, 10.0f, 20.0f},
    {3, {1, 5, 8, 11}, {0, 1, 1, 0}, 10.0f, 24.0f},   {2, {1, 9, 11, 11}, {0, 1, 0, 0}, 10.0f, 20.0f},
    {2, {1, 9, 11, 11}, {0, 1, 0, 0}, 10.0f, 20.0f},
};

namespace {

// The message goes in as an argument of "%s", so a percent sign in it is not read as a format.
// Callers still return a value or leave after the call.
void fail(const char* message) {
  SET_ERROR_LOCATION();
  fatal_error("%s", message);
}

// The mask keeps the index within 0 to 3, so slot 5 would read entry 1. The crew and vehicle code
// leaves early for a computer activity and does not use that entry then.
PlayerEmployeesNode* staff() { return Employees[CurrentPlayer() & 3]; }
FuhrparkNode* fleet() { return Fleet[CurrentPlayer() & 3]; }

// Both tests are needed: the state 'E' and the id. Ids are unique within one player's list, not
// across players, so an id must be compared with staff of the same player.
bool on(const LabourerNode& r, int16_t id) { return r.state == 'E' && r.activityId == id; }
bool on(const Fahrzeug& v, int16_t id) { return v.state == 'E' && v.activityId == id; }

// Visits the current player's employees on the activity, and nobody for a computer activity. The
// callback may change a record but must not delete one: the index moves on regardless and would
// skip the record that takes its place. PersonalKilled and LoseVehicles run their own loops for
// that reason.
template <class F>
void each_member(const ActivityNode& a, F f) {
  PlayerEmployeesNode* e = staff();
  if (a.computer || !e) return;
  for (uint16_t i = 0; i < e->GetEmployeeCount(); ++i)
    if (on(e->GetEmployeeData(i), a.id)) f(e->GetEmployeeData(i));
}

template <class F>
void each_vehicle(const ActivityNode& a, F f) {
  FuhrparkNode* v = fleet();
  if (a.computer || !v) return;
  for (uint16_t i = 0; i < v->GetCount(); ++i)
    if (on(v->GetFahrzeug(i), a.id)) f(v->GetFahrzeug(i));
}

}  // namespace

// Without a GameStatus 0 is remembered and nothing is switched. Scopes may nest, as each restores
// the slot it found.
CurrentPlayerAs::CurrentPlayerAs(uint16_t slot) : saved_(GameStatus ? GameStatus->current : 0) {
  if (GameStatus) GameStatus->current = slot;
}
CurrentPlayerAs::~CurrentPlayerAs() {
  if (GameStatus) GameStatus->current = saved_;
}

// A computer activity has no employee records to walk, so its stored number is the answer.
uint16_t ActivityNode::GetCrewCount() const {
  if (computer) return computer_crew;
  uint16_t n = 0;
  each_member(*this, [&](LabourerNode&) { ++n; });
  return n;
}

uint16_t ActivityNode::GetRoleCount(int16_t role) const {
  uint16_t n = 0;
  each_member(*this, [&](LabourerNode& r) { n = uint16_t(n + (r.role == role)); });
  return n;
}

uint16_t ActivityNode::GetNonDriverCount() const {
  uint16_t n = 0;
  each_member(*this, [&](LabourerNode& r) { n = uint16_t(n + (r.role != 1 && r.role != 2)); });
  return n;
}

// Integer average over the members in the role, 0 when there are none. For role 5, a member of job
// group 5 with 80 and one of another group with 60 give (80 + 30) / 2 = 55.
uint16_t ActivityNode::GetRoleSkill(int16_t role) const {
  uint32_t sum = 0, n = 0;
  each_member(*this, [&](LabourerNode& r) {
    if (r.role != role) return;
    sum += r.jobGroup == uint16_t(role) ? r.professionality : r.professionality / 2;
    ++n;
  });
  return uint16_t(n ? sum / n : 0);
}

// A type outside the table leaves t null, so nobody matches and the result is 0. A member counts
// once, however many of the type's role slots name the role.
uint16_t ActivityNode::GetCrewSkill() const {
  uint32_t sum = 0, n = 0;
  const ActivityType* t = type >= 0 && type < ACTIVITY_TYPES ? &ActivityTypes[type] : nullptr;
  each_member(*this, [&](LabourerNode& r) {
    bool of_type = false;
    for (int k = 0; t && k < t->role_count && k < 4; ++k) of_type |= t->roles[k] == r.role;
    if (!of_type) return;
    sum += r.jobGroup == uint16_t(r.role) ? r.professionality : r.professionality / 2;
    ++n;
  });
  return uint16_t(n ? sum / n : 0);
}

// Draws a position among the matching members and counts down to it. With a draw of 2 the third
// match is taken, and pick is negative from then on, so no later one matches. The name points into
// the employee's record and must be used before that record is deleted or moved.
const char* ActivityNode::GetRandomCrewName(int16_t role) const {
  const uint16_t n = GetRoleCount(role);
  if (n == 0) return nullptr;
  int pick = random(n);
  const char* name = nullptr;
  each_member(*this, [&](LabourerNode& r) {
    if (r.role == role && pick-- == 0) name = r.lastName;
  });
  return name;
}

uint16_t ActivityNode::GetVehicleCount() const {
  uint16_t n = 0;
  each_vehicle(*this, [&](Fahrzeug&) { ++n; });
  return n;
}

// Summed in 32 bits and capped at 65535, because a plain cast of a larger sum would wrap to a
// small number.
uint16_t ActivityNode::GetSeats() const {
  uint32_t n = 0;
  each_vehicle(*this, [&](Fahrzeug& v) { n += v.seats; });
  return uint16_t(std::min<uint32_t>(n, 0xFFFF));
}

uint32_t ActivityNode::GetCapacity() const {
  uint32_t n = 0;
  each_vehicle(*this, [&](Fahrzeug& v) { n += v.payload; });
  return n;
}

// An activity without vehicles gives 0, which SuccessChance then takes in as an ordinary value.
uint16_t ActivityNode::GetAverageCondition() const {
  uint32_t sum = 0, n = 0;
  each_vehicle(*this, [&](Fahrzeug& v) { sum += v.condition, ++n; });
  return uint16_t(n ? sum / n : 0);
}

uint16_t ActivityNode::GetAverageSpeed() const {
  uint32_t sum = 0, n = 0;
  each_vehicle(*this, [&](Fahrzeug& v) { sum += v.speed, ++n; });
  return uint16_t(n ? sum / n : 0);
}

// Must run after DrawLosses has set the two counts and before Release, which takes the crew off
// the activity and would leave nobody to find here.
void ActivityNode::PersonalKilled() {
  const uint32_t n = uint32_t(killed) + arrested;
  if (computer) {
    // Stops at zero, since the unsigned difference would wrap: a crew of 3 with 5 lost becomes 0.
    computer_crew = uint16_t(n >= computer_crew ? 0 : computer_crew - n);
    return;
  }
  if (n > GetCrewCount()) fail("Trying to kill too many personal ActivityNode::PersonalKilled");
  PlayerEmployeesNode* e = staff();
  const uint16_t p = CurrentPlayer() & 3;
  uint32_t gone = 0;
  // The index stays put after a deletion, so the record that has moved into the gap is looked at
  // next.
  for (uint16_t i = 0; e && gone < n && i < e->GetEmployeeCount();) {
    const LabourerNode& r = e->GetEmployeeData(i);
    if (!on(r, id)) {
      ++i;
      continue;
    }
    // The report has to be written before the deletion, because r refers to the record that is
    // about to go.
    if (Reports[p])
      Reports[p]->AddFormatted(4, Today(), checked_format(kReportTextsId, 95, ReportTexts.get(95), "%s %s"),
                               r.firstName, r.lastName);
    e->DeleteEmployee(i);
    ++gone;
  }
}

void ActivityNode::GainExperience() {
  each_member(*this, [](LabourerNode& r) {
    ++r.activities;
    r.AddProfessionality(1);
  });
}

void ActivityNode::DamageVehicles() {
  each_vehicle(*this, [](Fahrzeug& v) { v.Damage(10); });
}

// Deletes while walking, so the index advances just for vehicles that stay.
void ActivityNode::LoseVehicles() {
  FuhrparkNode* v = fleet();
  if (computer || !v) return;
  for (uint16_t i = 0; i < v->GetCount();) {
    if (on(v->GetFahrzeug(i), id))
      v->Delete(i);
    else
      ++i;
  }
}

// Works on the current player's staff and fleet, so the activity's owner must be the current
// player. A computer activity skips the first two steps but still gives up its block claim or map
// mark. The record itself is not changed or removed; that is left to the caller.
void ActivityNode::Release() {
  each_member(*this, [](LabourerNode& r) { r.state = ' ', r.activityId = -1; });
  each_vehicle(*this, [](Fahrzeug& v) { v.state = ' ', v.activityId = -1; });
  if (target < 0) return;
  const uint16_t me = CurrentPlayer();
  if (type == 2 || type == 3) {
    // An unconfirmed block activity leaves the block's claim fields alone.
    if (!confirmed || !City) return;
    Block& b = City->block(City->FindBlockNr(target));
    const int array = type == 3 ? 0 : 1;
    // These are references, so the assignments below change the block itself. The challenger's two
    // fields are just read.
    uint8_t& claimed = type == 3 ? b.claimed3 : b.claimed2;
    uint8_t& contested = type == 3 ? b.contested3 : b.contested2;
    uint16_t& holder = type == 3 ? b.holder3 : b.holder2;
    int16_t& holder_activity = type == 3 ? b.holder_activity3 : b.holder_activity2;
    const uint16_t challenger = type == 3 ? b.challenger3 : b.challenger2;
    const int16_t challenger_activity = type == 3 ? b.challenger_activity3 : b.challenger_activity2;
    // Whoever leaves, the contest ends and the block stays claimed. With holder 1 and challenger
    // 5, a release by 1 makes 5 the holder, and a release by 5 leaves 1 in place.
    if (contested) {
      if (challenger != me) {
        holder = challenger;
        holder_activity = challenger_activity;
        if (Map) Map->set_block_owner(array, target, OwnerColour(challenger));
      }
      contested = 0;
      if (type == 2) b.success_count = 0;
    } else {
      claimed = 0;
      if (Map) Map->set_block_owner(array, target, 4);
    }
    return;
  }
  if (Map && target >= 1 && target < MAP_LOTS) Map->clear_action(target, OwnerColour(me));
}

// random(n - 1) of an empty crew would draw from -1: nobody is lost instead.
void ActivityNode::DrawLosses() {
  const uint16_t n = GetCrewCount();
  if (n == 0) {
    killed = arrested = 0;
    return;
  }
  // The two counts add up to n, so a failed activity loses its whole crew. With 5 members and a
  // draw of 2, 3 are arrested and 2 killed.
  arrested = uint16_t(random(n - 1) + 1);
  killed = uint16_t(n - arrested);
}

void PlayerActivitiesNode::AddActivity(const ActivityNode& activity) { list_.push_back(activity); }

// The later entries move down one place, so indexes and references taken before the call no longer
// fit.
void PlayerActivitiesNode::DeleteActivity(int16_t nr) {
  if (list_.empty()) return fail("PlayerActivitiesNode::DeleteActivity deleting illegal entry (am = 0)");
  if (nr < 0 || size_t(nr) >= list_.size())
    return fail("Invalid Activity specified PlayerActivitiesNode::DeleteActivity");
  list_.erase(list_.begin() + nr);
}

// Each goes through its owner's Release first: a removed activity would otherwise leave its crew
// on it and its block claim naming a missing activity.
void PlayerActivitiesNode::DeleteActivitiesOfType(int8_t type) {
  // The owner is the slot whose global list is this very object. For a list that is in no slot the
  // entries are erased without a release.
  int owner = -1;
  for (int p = 0; p < 4; ++p)
    if (Activities[p] == this) owner = p;
  // Going backwards, an erase shifts just the entries that were already checked. The decrement
  // inside the test ends the loop before the unsigned index can wrap.
  for (size_t i = list_.size(); i-- > 0;) {
    if (list_[i].type != type) continue;
    if (owner >= 0) {
      // Release reads the current player, who may be someone else here, for example the raider of
      // this owner's house.
      CurrentPlayerAs as{uint16_t(owner)};
      ActivityNode a = list_[i];
      a.Release();
    }
    list_.erase(list_.begin() + long(i));
  }
}

int16_t PlayerActivitiesNode::FindActivityNr(int16_t id) const {
  for (size_t i = 0; i < list_.size(); ++i)
    if (list_[i].id == id) return int16_t(i);
  return -1;
}

int16_t PlayerActivitiesNode::GetActivityNr(int16_t id) const {
  const int16_t nr = FindActivityNr(id);
  if (nr < 0) fail("ID not found PlayerActivitiesNode::GetActivityNr");
  return nr;
}

// The reference points into the vector, so adding or deleting an activity makes it invalid.
ActivityNode& PlayerActivitiesNode::GetIDActivity(int16_t id) {
  const int16_t nr = FindActivityNr(id);
  if (nr < 0) {
    fail("Activity-ID not found PlayerActivitiesNode::GetIDActivity");
    static ActivityNode none;
    return none;
  }
  return list_[size_t(nr)];
}

// Fills gaps: with 0, 1 and 3 in use it returns 2. The id is not reserved until the activity is
// added, so two calls in a row give the same one. Because ids come back into use, an activity's
// crew must be released before it is removed, or the next holder of the id would inherit it.
int16_t PlayerActivitiesNode::FindFreeID() const {
  for (int16_t id = 0; id < 31999; ++id)
    if (FindActivityNr(id) < 0) return id;
  fail("No free ids found PlayerActivitiesNode::FindFreeID");
  return -1;
}

// Types 2 and 3 are passed over because their target is a block id, which can equal the number of
// a location.
ActivityNode* PlayerActivitiesNode::FindLocationActivity(int16_t location) {
  for (ActivityNode& a : list_)
    if (a.target == location && a.type != 2 && a.type != 3) return &a;
  return nullptr;
}

ActivityNode* PlayerActivitiesNode::FindLocationActivityOfType(int16_t target, int8_t type) {
  for (ActivityNode& a : list_)
    if (a.target == target && a.type == type) return &a;
  return nullptr;
}

// Reads into a local list and swaps it in at the end, so a failed load leaves the present
// activities and count as they were.
bool PlayerActivitiesNode::LoadGameState(std::FILE* file, int index) {
  ActivityListHeader h;
  if (!ReadGuardedBlock(file, h, block_name("activities", index))) return false;
  std::vector<ActivityNode> list(h.count);
  for (uint16_t i = 0; i < h.count; ++i) {
    if (!ReadGuardedBlock(file, list[i], block_name("activities", index, "activity", i))) return false;
    // Ids are unique within a list.
    for (uint16_t j = 0; j < i; ++j)
      if (list[j].id == list[i].id) {
        note_load_failure(std::ftell(file), block_name("activities", index, "activity", i).str() + ": id twice");
        return false;
      }
  }
  executed_ = h.executed;
  list_.swap(list);
  return true;
}

// The header goes first because the loader needs the count before it reads the records. The first
// failed write ends the save.
bool PlayerActivitiesNode::SaveGameState(std::FILE* file) {
  ActivityListHeader h;
  h.executed = executed_;
  h.count = GetCount();
  if (!WriteGuardedBlock(file, h)) return false;
  for (ActivityNode& a : list_)
    if (!WriteGuardedBlock(file, a)) return false;
  return true;
}

// The real-estate tenant dialog's crime against the tenant is a new plan of type 9 on the location.
void zekrimi_InitGlobalData() {
  SetTenantCrimePlanner([](int16_t location) { PlanungDialog(9, -1, location, NoViertel); });
}
void zekrimi_ExitGlobalData() {}
