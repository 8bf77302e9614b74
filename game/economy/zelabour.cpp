// The labour market and the employees.
#include "game/economy/zelabour.h"

#include "engine/core/qzerror.h"

void LabourMarketNode::LoadInitialValues() {
  if (loaded) {
    SET_ERROR_LOCATION();
    fatal_error("cannot load Labourermarket LabourMarketNode::LoadInitialValues");
  }
  loaded = true;
}

void LabourMarketNode::SetGameStartOptions(uint16_t) {}

bool LabourMarketNode::LoadGameState(std::FILE* file) {
  if (!ReadGuardedBlock(file, header, "labour_market")) return false;
  loaded = true;
  return true;
}
bool LabourMarketNode::SaveGameState(std::FILE* file) { return WriteGuardedBlock(file, header); }

bool PlayerEmployeesNode::LoadGameState(std::FILE* file, int index) {
  return ReadGuardedBlock(file, header, block_name("employees", index));
}
bool PlayerEmployeesNode::SaveGameState(std::FILE* file) { return WriteGuardedBlock(file, header); }

void LabourScreen() {}
void zelabour_InitGlobaldata() {}
void zelabour_ExitGlobalData() {}
