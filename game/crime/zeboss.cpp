// The rival boss.
#include "game/crime/zeboss.h"

#include "engine/core/qzerror.h"
#include "engine/core/qzrandom.h"
#include "game/frame/zeglobal.h"

namespace {

// The row is the start mode and the column the digit's position, so mode 1 asks 500000 for the
// first digit and 5000000 for the fourth.
constexpr uint32_t kPrices[4][4] = {
    {175000, 500000, 1000000, 3000000},
    {500000, 1000000, 3000000, 5000000},
    {1000000, 3000000, 5000000, 10000000},
    {3000000, 5000000, 10000000, 20000000},
};

}  // namespace

bool PlayerBossNode::LoadGameState(std::FILE* file, int index) {
  return ReadGuardedBlock(file, *this, block_name("boss", index));
}
bool PlayerBossNode::SaveGameState(std::FILE* file) { return WriteGuardedBlock(file, *this); }

void PlayerBossNode::NewCode() {
  for (uint8_t& d : digit) d = uint8_t(random(10));
}

void PlayerBossNode::GameStart(uint16_t mode) {
  // The table has four rows, so a mode above 3 must not reach the lookup below, even if the error
  // call comes back.
  if (mode > 3) {
    SET_ERROR_LOCATION();
    fatal_error("Illegal GameStartMode PlayerEmployeesNode::@GameStart");
    return;
  }
  for (int i = 0; i < 4; ++i) price[i] = kPrices[mode][i];
}

void PlayerBossNode::NextDay() {
  const Date today = GameStatus ? GameStatus->date : Date();
  if (informant_present) {
    // Rolls 0 to 30 keep him, 31 chances in 100. The return date is then left alone, as it only
    // counts while he is away.
    if (random(100) <= 30) return;
    informant_present = 0;
    today.Plus(uint16_t(random(5) + 1), return_date);
  } else if (today.IsLaterOrEqual(return_date)) {
    informant_present = 1;
  }
}

void zeboss_InitGlobalData() {}
void zeboss_ExitGlobalData() {}
