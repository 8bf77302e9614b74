// The vehicle market and the fleets.
#include "game/economy/zefahrze.h"

#include "engine/core/qzerror.h"

bool FahrzeugmarktNode::LoadGameState(std::FILE* file) { return ReadGuardedBlock(file, header, "vehicle_market"); }
bool FahrzeugmarktNode::SaveGameState(std::FILE* file) { return WriteGuardedBlock(file, header); }

bool FuhrparkNode::LoadGameState(std::FILE* file, int index) {
  return ReadGuardedBlock(file, header, block_name("fleet", index));
}
bool FuhrparkNode::SaveGameState(std::FILE* file) { return WriteGuardedBlock(file, header); }

void FuhrparkNode::GameStart(uint16_t mode) {
  if (mode > 3) {
    SET_ERROR_LOCATION();
    fatal_error("Illegal GameStartMode FuhrparkNode::GameStart");
  }
}

void FuhrparkScreen() {}
void zefahrze_InitGlobalData() {}
void zefahrze_ExitGlobalData() {}
