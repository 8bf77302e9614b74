// The rival boss.
#include "game/crime/zeboss.h"

#include "engine/core/qzerror.h"

bool PlayerBossNode::LoadGameState(std::FILE* file, int index) {
  return ReadGuardedBlock(file, record, block_name("boss", index));
}
bool PlayerBossNode::SaveGameState(std::FILE* file) { return WriteGuardedBlock(file, record); }

void PlayerBossNode::GameStart(uint16_t mode) {
  if (mode > 3) {
    SET_ERROR_LOCATION();
    fatal_error("Illegal GameStartMode PlayerBossNode::GameStart");
  }
}

void EnterBossCode() {}
void InformantScreen() {}
void zeboss_InitGlobalData() {}
void zeboss_ExitGlobalData() {}
