// Crime planning and execution: the activity types, the activities of an organisation and their
// list, their daily resolution and the computer organisations' planning.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "game/crime/zefight.h"
#include "game/frame/zedate.h"
#include "game/frame/zestatus.h"

struct Location;

inline constexpr int ACTIVITY_TYPES = 11;
inline constexpr int8_t ACTIVITY_NO_TYPE = 11;
inline constexpr uint8_t ROLE_NONE = 11;

// Makes a slot the clock's current player for a scope.
class CurrentPlayerAs {
 public:
  explicit CurrentPlayerAs(uint16_t slot);
  ~CurrentPlayerAs();
  CurrentPlayerAs(const CurrentPlayerAs&) = delete;
  CurrentPlayerAs& operator=(const CurrentPlayerAs&) = delete;

 private:
  uint16_t saved_;
};

// A row of the activity-type table: the job group of each crew role, the base crew per role, the
// hour window.
struct ActivityType {
  uint16_t role_count = 0;
  uint8_t roles[4] = {ROLE_NONE, ROLE_NONE, ROLE_NONE, ROLE_NONE};
  uint8_t base_need[4] = {};
  float hour_from = 0;
  float hour_to = 0;
};
extern ActivityType ActivityTypes[ACTIVITY_TYPES];

// A planned crime of an organisation.
struct ActivityNode {
  int8_t type = ACTIVITY_NO_TYPE;
  uint8_t confirmed = 0;
  int16_t id = -1;
  int16_t target = -1;       // a location id, or a block id for block activities
  int16_t quarter = 0;
  uint16_t need[4] = {};
  float hour = 0;
  Date date;                 // the day of execution
  uint16_t killed = 0;       // the two counts of lost crew members of a failed activity
  uint16_t arrested = 0;
  uint32_t loot_money = 0;   // what the loot message shows
  uint32_t loot_other = 0;   // the value of the stolen goods
  Date planned_date;
  uint8_t computer = 0;
  uint16_t computer_crew = 0;

  // The crew: a computer activity's own count, else the current player's employees on this
  // activity ('E' and its id).
  static uint16_t GetCrewCount(const ActivityNode& a) { return a.GetCrewCount(); }
  // A crew member's name for the role; none when no member matches.
  static const char* GetRandomCrewName(const ActivityNode& a, int16_t role) { return a.GetRandomCrewName(role); }
  uint16_t GetCrewCount() const;
  const char* GetRandomCrewName(int16_t role) const;
  uint16_t GetRoleCount(int16_t role) const;
  // Crew members that need a seat (roles other than job groups 1 and 2).
  uint16_t GetNonDriverCount() const;
  // Average professionality of the role's members, other job groups counting half.
  uint16_t GetRoleSkill(int16_t role) const;
  // The same over the members of all the type's roles.
  uint16_t GetCrewSkill() const;
  uint16_t GetVehicleCount() const;
  uint16_t GetSeats() const;
  uint32_t GetCapacity() const;
  uint16_t GetAverageCondition() const;
  uint16_t GetAverageSpeed() const;
  // Dismisses killed + arrested crew members (a computer crew only shrinks).
  void PersonalKilled();
  void GainExperience();
  void DamageVehicles();
  void LoseVehicles();
  // Frees crew and vehicles, then hands over or clears the block claim (types 2, 3) or clears the
  // owner's action mark on the target.
  void Release();
  // Splits the crew into the two loss counts; an empty crew loses nobody.
  void DrawLosses();
};

template <class S>
void sync(S& s, ActivityNode& a) {
  s.i8("type", a.type);
  s.check(a.type >= 0 && a.type <= ACTIVITY_NO_TYPE, "type");
  s.u8("confirmed", a.confirmed);
  s.i16("id", a.id);
  s.check(a.id >= -1 && a.id < 32000, "id");
  s.i16("target", a.target);
  s.check(a.target >= -1 && a.target <= 1199, "target");
  s.i16("quarter", a.quarter);
  s.check(a.quarter >= 0 && a.quarter <= 8, "quarter");
  for (uint16_t& n : a.need) s.u16("need", n);
  s.pad("reserved", 2);
  s.pad("reserved_date", 6);
  s.pad("reserved", 4);
  s.f32("hour", a.hour);
  sync_date(s, "date", a.date);
  s.u16("killed", a.killed);
  s.u16("arrested", a.arrested);
  s.pad("reserved", 2);
  s.u32("loot_money", a.loot_money);
  s.u32("loot_other", a.loot_other);
  sync_date(s, "planned_date", a.planned_date);
  s.u8("computer", a.computer);
  s.pad("reserved", 1);
  s.u16("computer_crew", a.computer_crew);
  s.pad("reserved", 2);
}

// The list header as saved: the executed count and the number of activities.
struct ActivityListHeader {
  uint16_t executed = 0;
  uint16_t count = 0;
};

template <class S>
void sync(S& s, ActivityListHeader& h) {
  s.u16("executed", h.executed);
  s.u16("count", h.count);
  s.pointer("entries");
}

class PlayerActivitiesNode {
 public:
  bool LoadGameState(std::FILE* file, int index = 0);
  bool SaveGameState(std::FILE* file);
  // The current player's planning as a computer organisation: up to 14 tries of random types.
  void GenerateComputerActivities();
  // Resolves the current player's activities that are due; block businesses come back weekly.
  void NextDay();
  void ResetExecutedCount() { executed_ = 0; }

  uint16_t GetExecutedCount() const { return executed_; }
  uint16_t GetCount() const { return uint16_t(list_.size()); }
  ActivityNode& Get(int nr) { return list_[size_t(nr)]; }
  const ActivityNode& Get(int nr) const { return list_[size_t(nr)]; }

  void AddActivity(const ActivityNode& activity);
  // Keeps the order of the others; fatal for an index past the list or on an empty list.
  void DeleteActivity(int16_t nr);
  // Releases each activity of the type as its owner's, then removes it.
  void DeleteActivitiesOfType(int8_t type);
  int16_t GetActivityNr(int16_t id) const;    // fatal when absent
  int16_t FindActivityNr(int16_t id) const;   // -1 when absent
  ActivityNode& GetIDActivity(int16_t id);    // fatal when absent
  // The lowest id no activity uses.
  int16_t FindFreeID() const;
  // The first activity on the location that is not a block business; null when none.
  ActivityNode* FindLocationActivity(int16_t location);
  ActivityNode* FindLocationActivityOfType(int16_t target, int8_t type);

 private:
  uint16_t executed_ = 0;
  std::vector<ActivityNode> list_;
};

// What the crimes did since the counts were last cleared.
struct CrimeStats {
  uint32_t executed = 0, attacks = 0, challenges = 0;
  uint32_t rival_claims = 0;   // planning tries that met a block claimed by another organisation
};
extern CrimeStats CrimeCounts;

// The loot factor and money share of a house type; null for a type without loot.
struct LootFactors {
  float a, b;
};
const LootFactors* FindLootFactors(int house_type);
// The protection money rate of a house type (0: none).
uint32_t ProtectionRate(int house_type);
// 30 for a computer activity; for a human one from crew skill, vehicles, bribery and the quarter.
uint16_t SuccessChance(const ActivityNode& a);
// The loot of a successful crime at the location into the activity's two loot fields.
void ComputeLoot(ActivityNode& a, const Location& l);
// Removes as many of the player's guards at the location (or of the activity's crew, never a
// driver) as the side has fallen fighters; the count.
uint16_t RemoveFallen(const ActivityNode& a, uint16_t player, const std::vector<Fighter>& side, bool guards,
                      int16_t location);

// The crime department, from the office.
void PlanungScreen();
// The planning dialog: a new plan of the type at the target (a location, or a block with its quarter
// for the block businesses; -1 none) when activity_id is -1, else the player's plan of that id.
inline constexpr int16_t NoViertel = -1;
void PlanungDialog(int8_t type, int16_t activity_id, int16_t target, int16_t quarter);
// Set when a plan was stored or deleted: the map marks need drawing anew.
extern bool ActivityListChanged;
// Tests: the department's type filter as at start-up.
void PlanungScreenReset();
void zekrimi_InitGlobalData();
void zekrimi_ExitGlobalData();
