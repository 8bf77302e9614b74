// Warehouses.
#include "game/economy/zelager.h"

DiebesgutRow DiebesgutTable[kGoodsKinds];
uint32_t LootCounters[kGoodsKinds];

bool PlayerLagerNode::LoadGameState(std::FILE* file, int index) {
  return ReadGuardedBlock(file, header, block_name("warehouses", index));
}
bool PlayerLagerNode::SaveGameState(std::FILE* file) { return WriteGuardedBlock(file, header); }

void UpdateDiebesgutPrices() {}
void LagerScreen() {}
void zelager_InitGlobalData() {}
void zelager_ExitGlobalData() {}
