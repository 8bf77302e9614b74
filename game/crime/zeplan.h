// The rules of the crime planning dialog: the crew a plan needs, its hour, the checks before it is
// confirmed and which employee a crew role takes.
#pragma once

#include <cstdint>

struct ActivityType;

// Activity types with their own rules: 2 and 3 are aimed at blocks, 6 is an attack.
enum : int8_t { PLAN_BLOCK_TWO = 2, PLAN_BLOCK_THREE = 3, PLAN_ATTACK = 6 };
inline constexpr uint8_t kDriverGroup = 1;
inline constexpr uint8_t kCrowdGroup = 3;   // job group 3 goes only with job group 3

// What the needs are computed from: the target's house size (location targets) or the lot count of
// the target block and of the largest block (block targets).
struct PlanTarget {
  bool present = false;
  int16_t house_size = 0;
  int32_t block_size = 0;
  int32_t largest_block = 0;
};
void PlanNeeds(int8_t type, const ActivityType& t, const PlanTarget& target, uint16_t need[4]);
// The hour of execution: 9.0 and a random part of the type's window length (the whole game day for
// block activities).
float PlanHour(int8_t type, const ActivityType& t);

// The state of a plan the checks read.
struct PlanState {
  bool has_target = false;
  uint16_t role_count = 0;
  uint16_t members[4] = {};    // crew per role
  uint16_t need[4] = {};
  uint32_t non_drivers = 0;    // crew outside the roles of job groups 1 and 2
  uint16_t drivers = 0;
  uint16_t vehicles = 0;
  uint32_t seats = 0;
};
// The first failing check's general text: 195 no target, 196 no crew or an empty role, 106 fewer
// drivers than vehicles, 107 fewer seats than crew (these two not for block activities); 194 (a
// question: go on?) when a role has fewer members than it needs; 0 when all hold.
int16_t PlanCheck(int8_t type, const PlanState& p);

// Whether a free employee of job group `group` joins a role of job group `role`, which has `members`
// of `need`; `non_drivers` is the crew without drivers.
bool CrewAccepts(int8_t type, uint8_t role, uint8_t group, uint16_t members, uint16_t need, uint32_t non_drivers);

// The crime department's location panel: the activity types offered at a location (at most four, in
// the table's order) for its category bit, its owner code o and the current player p. A location
// that any organisation aims at offers none.
struct LocationPanelInput {
  uint32_t category = 0;
  int16_t owner = 0;
  int16_t player = 0;
  bool leased = false;
  uint8_t house_type = 0;
  bool aimed_by_player = false;   // the open button instead
  bool aimed_by_anyone = false;
};
int16_t OfferedTypes(const LocationPanelInput& in, int8_t types[4]);
// In the location mode of the map an empty lot (house type 1) and public ground (46) open no panel.
inline bool PanelOpens(uint8_t house_type) { return house_type != 1 && house_type != 46; }

// The block panel's buttons for a block slot and the current player.
struct BlockSlot {
  bool claimed = false, contested = false;
  int16_t holder = -1, challenger = -1;
};
struct BlockPanel {
  bool open_active = false;    // item 432: open the player's plan
  int16_t open_label = 0;      // 0 empty, 1 the title text, 408
  bool plan_active = false;    // items 254 and 252: plan, or challenge
  int16_t plan_label = 0;      // 0 none, 1 the title text, 408
};
BlockPanel BlockPanelFor(const BlockSlot& slot, int16_t player);
