// The rules of the crime planning dialog.
#include "game/crime/zeplan.h"

#include <algorithm>

#include "game/crime/zekrimi.h"
#include "game/frame/zeutils.h"

// Turns a crime's type and target into crew needs and an hour, then judges a plan against them.
// The four needs written here are per-role minimums: PlanCheck compares crew counts with them, and
// CrewAccepts derives a role's upper limit from them, so needs must be computed before either is
// asked. The last two functions choose what the location and block panels offer. Data passes only
// through arguments and results.
void PlanNeeds(int8_t type, const ActivityType& t, const PlanTarget& target, uint16_t need[4]) {
  std::fill(need, need + 4, 0);
  if (!target.present) return;
  if (type == PLAN_BLOCK_THREE || type == PLAN_BLOCK_TWO) {
    // A largest block of zero would divide by zero, so 1 stands in.
    const double m = target.largest_block > 0 ? target.largest_block : 1;
    // Scales with the block's share of the largest, with a floor of 5: 6 lots of 12 give 10 for
    // type 3, and 7.5, cut to 7, for type 2.
    const double r = std::max(double(target.block_size) * (type == PLAN_BLOCK_THREE ? 20 : 15) / m, 5.0);
    need[0] = uint16_t(r);
    if (type == PLAN_BLOCK_THREE) need[1] = uint16_t(std::max(r * 0.25, 1.0));
    return;
  }
  if (type == PLAN_ATTACK) {
    for (int i = 0; i < 4; i++) need[i] = t.base_need[i];
    return;
  }
  const double a = target.house_size * 0.25;
  // A house size of 4 leaves the base needs unchanged; size 6 turns a base of 3 into 4.5, cut to
  // 4.
  for (int i = 0; i < 4; i++) need[i] = uint16_t(t.base_need[i] * a);
}

float PlanHour(int8_t type, const ActivityType& t) {
  if (type == PLAN_BLOCK_THREE || type == PLAN_BLOCK_TWO) return 9.0f + RandomFloat(12.0f);
  return 9.0f + RandomFloat(t.hour_to - t.hour_from);
}

int16_t PlanCheck(int8_t type, const PlanState& p) {
  if (!p.has_target) return 195;
  if (p.non_drivers == 0) return 196;
  for (uint16_t r = 0; r < p.role_count && r < 4; r++)
    if (p.members[r] == 0) return 196;
  if (type != PLAN_BLOCK_THREE && type != PLAN_BLOCK_TWO) {
    if (p.drivers < p.vehicles) return 106;
    if (p.seats < p.non_drivers) return 107;
  }
  // Comes last because 194 is only a question and must not hide a check that blocks the plan.
  for (uint16_t r = 0; r < p.role_count && r < 4; r++)
    if (p.members[r] < p.need[r]) return 194;
  return 0;
}

bool CrewAccepts(int8_t type, uint8_t role, uint8_t group, uint16_t members, uint16_t need, uint32_t non_drivers) {
  if ((group == kCrowdGroup) != (role == kCrowdGroup)) return false;
  if (type == PLAN_ATTACK && non_drivers >= 15) return false;
  // Non-driver roles may fill to twice their need: with a need of 3 the sixth member joins and the
  // seventh is refused.
  if (role != kDriverGroup && members >= 2u * need) return false;
  return true;
}

int16_t OfferedTypes(const LocationPanelInput& in, int8_t types[4]) {
  int16_t n = 0;
  const auto offer = [&](bool when, int8_t type) {
    if (when && n < 4) types[n++] = type;
  };
  // Filled before the early return, so unused slots hold -1 even when nothing is offered.
  std::fill(types, types + 4, int8_t(-1));
  if (in.aimed_by_player || in.aimed_by_anyone) return 0;
  const int16_t o = in.owner, p = in.player;
  // A negative owner is neither rival nor other, so it passes only the !mine offers.
  const bool mine = o == p, rival = o >= 0 && o <= 3 && o != p, other = o > 3;
  switch (in.category) {
    case 2:
      offer(mine && in.leased, 9);
      offer(other, 10);
      offer(!mine, 8);
      offer(!mine, 4);
      break;
    case 4:
      offer(true, 0);
      offer(true, 1);
      break;
    case 8:
      offer(other, 5);
      offer(other, 10);
      offer(!mine, 8);
      break;
    case 32:
      offer(!mine, 5);
      offer(!mine, 4);
      offer(!mine, 8);
      offer(other, 10);
      break;
    case 64:
      offer(rival, 6);
      offer(other, 4);
      offer(other, 10);
      break;
    case 128:
    case 256:
      offer(!mine, 4);
      offer(!mine, 8);
      offer(other, 10);
      break;
    case 512:
      offer(!mine, 5);
      offer(mine && in.leased, 9);
      offer(other, 10);
      offer(!mine, 8);
      break;
    case 1024:
      offer(in.house_type == 5 && rival, 6);
      offer(other, 5);
      offer(other, 10);
      offer(!mine, 8);
      break;
    case 2048:
      offer(rival, 6);
      break;
    default:
      break;
  }
  return n;
}

BlockPanel BlockPanelFor(const BlockSlot& s, int16_t player) {
  BlockPanel b;
  if (s.claimed && s.holder == player) {
    b.open_active = true;
    b.open_label = 1;
  } else if (s.claimed && s.contested && s.challenger == player) {
    b.open_active = true;
    b.open_label = 408;
  }
  // Excludes both cases above, so at most one button is active; a block contested between two
  // others leaves both inactive.
  if (!s.claimed) {
    b.plan_active = true;
    b.plan_label = 1;
  } else if (!s.contested && s.holder != player) {
    b.plan_active = true;
    b.plan_label = 408;
  }
  return b;
}
