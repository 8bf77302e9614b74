// Protection troops.
#include "game/crime/zeschutz.h"

#include <algorithm>

#include "engine/core/qzerror.h"
#include "game/city/zecity.h"
#include "game/crime/test4.h"
#include "game/economy/zelabour.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeplayer.h"

// Keeps one player's list of protected locations in step with the guards posted there, and counts
// gang fights. The list holds no guards: a posting is an employee in state 'S' with a matching
// guardLocation, so guard counts come from scanning staff. That scan uses the current player's
// employees, whichever node it is called on. Removing a location therefore frees its guards first
// and then closes the gap in the list.
bool PlayerSchutztruppenNode::LoadGameState(std::FILE* file, int index) {
  return ReadGuardedBlock(file, *this, block_name("protection", index));
}
bool PlayerSchutztruppenNode::SaveGameState(std::FILE* file) { return WriteGuardedBlock(file, *this); }

void PlayerSchutztruppenNode::GameStart(int player) {
  if (!City || player < 0 || player > 3 || !Player[player]) return;
  // Colour 2 gives house type 44. The scan stops at the first match, and without a match the list
  // stays as it was.
  const int type = 42 + Player[player]->GetColor();
  for (uint16_t i = 0; i < City->GetLocationCount(); i++)
    if (City->location(i).house_type == type) {
      AddLocation(City->location(i).id);
      return;
    }
}

int16_t PlayerSchutztruppenNode::AddLocation(int16_t location) {
  if (count >= kMaxProtectedLocations) return -1;
  locations[count] = uint16_t(location);
  return int16_t(count++);
}

bool PlayerSchutztruppenNode::Protects(int16_t location) const {
  return std::find(locations, locations + count, uint16_t(location)) != locations + count;
}

namespace {

// Null means there is no staff to look at: callers then count no guards and free none.
PlayerEmployeesNode* current_employees() {
  if (!GameStatus || GameStatus->current > 3) return nullptr;
  return Employees[GameStatus->current];
}

}  // namespace

void PlayerSchutztruppenNode::DeleteLocation(int16_t location) {
  uint16_t* at = std::find(locations, locations + count, uint16_t(location));
  if (at == locations + count) {
    SET_ERROR_LOCATION();
    fatal_error("Unable to find LocationID PlayerSchutztruppenNode::DeleteLocation");
    return;
  }
  if (PlayerEmployeesNode* e = current_employees())
    for (uint16_t i = 0; i < e->GetEmployeeCount(); i++) {
      LabourerNode& l = e->GetEmployeeData(i);
      if (l.state == 'S' && l.guardLocation == location) l.state = ' ';
    }
  // Moves the later ids down one place, so their order holds, and clears the slot that falls
  // vacant.
  std::copy(at + 1, locations + count, at);
  locations[--count] = 0;
}

// Each pass deletes an id taken from the list itself, so the search finds it and count falls by
// one until it is zero.
void PlayerSchutztruppenNode::DeleteAllLocations() {
  while (count > 0) DeleteLocation(int16_t(locations[0]));
}

uint16_t PlayerSchutztruppenNode::GetGuardCount(int16_t location) const {
  const PlayerEmployeesNode* e = current_employees();
  if (!e) return 0;
  uint16_t n = 0;
  for (uint16_t i = 0; i < e->GetEmployeeCount(); i++) {
    const LabourerNode& l = const_cast<PlayerEmployeesNode*>(e)->GetEmployeeData(i);
    if (l.state == 'S' && l.guardLocation == location) n++;
  }
  return n;
}

int16_t ProtectionLevelText(uint16_t guards, int16_t house_size) {
  if (house_size <= 0) return 278;
  const uint16_t n = std::min<uint16_t>(guards, uint16_t(house_size));
  // 3 guards for a house size of 10 give 1.5, cut to 1, so text 279. A full house gives 283, the
  // highest level.
  return int16_t(278 + int(double(n) / house_size * 5.0));
}

GangFightResult CountGangFight(const StreetFighter* a, uint16_t na, const StreetFighter* b, uint16_t nb) {
  GangFightResult r;
  const auto side = [](const StreetFighter* f, uint16_t n, uint16_t* start, uint16_t* fallen, uint16_t& standing) {
    for (uint16_t i = 0; i < n; i++) {
      const uint8_t w = std::min<uint8_t>(f[i].weapon, 2);
      start[w]++;
      if (f[i].status > 2)
        fallen[w]++;
      else
        standing++;
    }
  };
  side(a, na, r.start_a, r.fallen_a, r.standing_a);
  side(b, nb, r.start_b, r.fallen_b, r.standing_b);
  r.persons = uint16_t(na + nb);
  // Half the fallen count as dead and as many as wounded: 16 fighters with 9 standing leave 7, so
  // 3 of each.
  r.dead = uint16_t((r.persons - r.standing_a - r.standing_b) / 2);
  r.wounded = r.dead;
  // Each one added to reach the minimum also raises persons: 1 dead and 1 wounded among 16 become
  // 2 and 2 among 18.
  while (r.dead < 2) {
    r.persons++;
    r.dead++;
  }
  while (r.wounded < 2) {
    r.persons++;
    r.wounded++;
  }
  r.outcome = r.standing_a > r.standing_b ? 1 : r.standing_a == r.standing_b ? 0 : -1;
  return r;
}

void zeschutz_InitGlobalData() {}
void zeschutz_ExitGlobalData() {}
