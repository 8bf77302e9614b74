// Donations.
#include "game/economy/zespende.h"

bool SpendenNode::LoadGameState(std::FILE* file) { return ReadGuardedBlock(file, record, "donations"); }
bool SpendenNode::SaveGameState(std::FILE* file) { return WriteGuardedBlock(file, record); }

void SpendenScreen() {}
void zespende_InitGlobalData() {}
void zespende_ExitGlobalData() {}
