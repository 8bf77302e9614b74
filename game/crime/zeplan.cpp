// The rules of the crime planning dialog.
#include "game/crime/zeplan.h"

#include <algorithm>

#include "game/crime/zekrimi.h"
#include "game/frame/zeutils.h"

void PlanNeeds(int8_t type, const ActivityType& t, const PlanTarget& target, uint16_t need[4]) {
  std::fill(need, need + 4, 0);
  if (!target.present) return;
  if (type == PLAN_BLOCK_THREE || type == PLAN_BLOCK_TWO) {
    const double m = target.largest_block > 0 ? target.largest_block : 1;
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
  for (uint16_t r = 0; r < p.role_count && r < 4; r++)
    if (p.members[r] < p.need[r]) return 194;
  return 0;
}

bool CrewAccepts(int8_t type, uint8_t role, uint8_t group, uint16_t members, uint16_t need, uint32_t non_drivers) {
  if ((group == kCrowdGroup) != (role == kCrowdGroup)) return false;
  if (type == PLAN_ATTACK && non_drivers >= 15) return false;
  if (role != kDriverGroup && members >= 2u * need) return false;
  return true;
}
