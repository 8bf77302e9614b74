// Weapons.
#include "game/economy/zewaffen.h"

bool WaffenMarktNode::LoadGameState(std::FILE* file) { return ReadGuardedBlock(file, record, "weapon_market"); }
bool WaffenMarktNode::SaveGameState(std::FILE* file) { return WriteGuardedBlock(file, record); }

bool PlayerWaffenNode::LoadGameState(std::FILE* file, int index) {
  return ReadGuardedBlock(file, record, block_name("weapon_orders", index));
}
bool PlayerWaffenNode::SaveGameState(std::FILE* file) { return WriteGuardedBlock(file, record); }

void WaffenScreen() {}
void zewaffen_InitGlobalData() {}
void zewaffen_ExitGlobalData() {}
