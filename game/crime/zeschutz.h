// Protection troops: each human organisation's protected locations and their guards (employees of
// job groups 9, 5 and 7 with state 'S'), the protection level, and the counting of a gang fight.
#pragma once

#include <cstdint>
#include <cstdio>

#include "game/crime/zefight.h"
#include "game/frame/zestatus.h"

struct StreetFighter;

inline constexpr uint16_t kMaxProtectedLocations = 20;
// A location takes at most this many guards; one more is refused with general text 414.
inline constexpr uint16_t kMaxGuards = 15;

class PlayerSchutztruppenNode {
 public:
  uint16_t count = 0;
  uint16_t locations[kMaxProtectedLocations] = {};   // ids in the order they were added

  bool LoadGameState(std::FILE* file, int index = 0);
  bool SaveGameState(std::FILE* file);
  // The headquarters of the player slot: the location of house type 42 + the player's colour.
  void GameStart(int player);
  // Appends the id; its index, or -1 when the list is full.
  int16_t AddLocation(int16_t location);
  // Frees every guard of the current player posted there and removes the id; fatal for an id that is
  // not in the list.
  void DeleteLocation(int16_t location);
  void DeleteAllLocations();
  // The current player's employees guarding the location.
  uint16_t GetGuardCount(int16_t location) const;
  uint16_t GetLocationCount() const { return count; }   // the protected locations
  bool Protects(int16_t location) const;
};

template <class S>
void sync(S& s, PlayerSchutztruppenNode& r) {
  s.u16("count", r.count);
  s.check(r.count <= kMaxProtectedLocations, "count");
  s.u16s("locations", r.locations, kMaxProtectedLocations);
}

// The general text of a location's protection level: 278 + trunc(n / house size x 5.0) with n the
// guards, at most the house size; 278 for a location without a house.
int16_t ProtectionLevelText(uint16_t guards, int16_t house_size);
// Whether one more guard may be posted at a location that has `guards`.
inline bool CanPostGuard(uint16_t guards) { return guards < kMaxGuards; }

// What a gang fight reports after its street fight.
struct GangFightResult {
  uint16_t start_a[3] = {}, start_b[3] = {};     // fighters per weapon
  uint16_t fallen_a[3] = {}, fallen_b[3] = {};   // status above 2, per weapon
  uint16_t standing_a = 0, standing_b = 0;
  uint16_t persons = 0, dead = 0, wounded = 0;   // for the newspaper, at least 2 dead and 2 wounded
  // The outcome line: 1 side A won, 0 a tie (general text 490), -1 side B won.
  int16_t outcome = 0;
  bool a_wins() const { return outcome > 0; }
};
GangFightResult CountGangFight(const StreetFighter* a, uint16_t na, const StreetFighter* b, uint16_t nb);

// The practice fight's troops: 7 fighters against 9, weapon i mod 3, class 2.
inline constexpr uint16_t kPracticeSideA = 7, kPracticeSideB = 9;
inline constexpr uint8_t kPracticeClass = 2;
// The practice troops: fighter i of a side named by its number (side A from 0, side B from 20),
// weapon i mod 3, the spare byte random(3), class 2, status 0.
TroopList PracticeTroops();
// The practice fight against the police (refused in the special start with general text 462): the
// debug log's "BEFORE ACTPART" and "AFTER ACTPART" around a gang fight at a random location kind.
void PracticeFight();

class PlayerEmployeesNode;
// Posts an employee as a guard of the location: 1 posted; -1 refused, the location has its 15
// guards; 0 unchanged (not free, or not of job group 9, 5 or 7).
int PostGuard(PlayerEmployeesNode& staff, uint16_t employee, int16_t location);
// A guard becomes free again (state ' ', guard location -1); anybody else stays as is.
void WithdrawGuard(PlayerEmployeesNode& staff, uint16_t employee);

void SchutztruppenScreen();
void zeschutz_InitGlobalData();
void zeschutz_ExitGlobalData();
