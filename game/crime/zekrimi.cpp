// Crime planning.
#include "game/crime/zekrimi.h"

bool PlayerActivitiesNode::LoadGameState(std::FILE* file, int index) {
  return ReadGuardedBlock(file, header, block_name("activities", index));
}
bool PlayerActivitiesNode::SaveGameState(std::FILE* file) { return WriteGuardedBlock(file, header); }

void PlanungScreen() {}
void zekrimi_InitGlobalData() {}
void zekrimi_ExitGlobalData() {}
