// Protection troops.
#include "game/crime/zeschutz.h"

#include "engine/core/qzerror.h"

bool PlayerSchutztruppenNode::LoadGameState(std::FILE* file, int index) {
  return ReadGuardedBlock(file, record, block_name("protection", index));
}
bool PlayerSchutztruppenNode::SaveGameState(std::FILE* file) { return WriteGuardedBlock(file, record); }

void PlayerSchutztruppenNode::DeleteLocation(int16_t) {
  SET_ERROR_LOCATION();
  fatal_error("Unable to find LocationID PlayerSchutztruppenNode::DeleteLocation");
}

void SchutztruppenScreen() {}
void zeschutz_InitGlobalData() {}
void zeschutz_ExitGlobalData() {}
