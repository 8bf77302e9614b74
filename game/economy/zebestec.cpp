// Bribery.
#include "game/economy/zebestec.h"

bool BestechungNode::LoadGameState(std::FILE* file, int index) {
  return ReadGuardedBlock(file, record, block_name("bribery", index));
}
bool BestechungNode::SaveGameState(std::FILE* file) { return WriteGuardedBlock(file, record); }

void BestechungScreen() {}
void zebestec_InitGlobalData() {}
void zebestec_ExitGlobalData() {}
