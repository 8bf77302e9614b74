// The city model.
#include "game/city/zecity.h"

#include <cmath>

#include "engine/core/qzerror.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeplayer.h"

bool CityNode::LoadGameState(std::FILE* file) { return ReadGuardedBlock(file, header, "city"); }
bool CityNode::SaveGameState(std::FILE* file) { return WriteGuardedBlock(file, header); }

int16_t CityNode::FindLocationNr(int16_t id) const {
  SET_ERROR_LOCATION();
  fatal_error("ID not found CityNode::FindLocationNr (ID: %d)", int(id));
  return 0;
}

int16_t CityNode::FindBlockNr(int16_t id) const {
  SET_ERROR_LOCATION();
  fatal_error("ID not found CityNode::FindBlockNr (ID: %d)", int(id));
  return 0;
}

int16_t OwnerColour(uint16_t code) {
  if (code <= 3 && Player[code]) return int16_t(Player[code]->GetColor());
  return int16_t(code);
}

int16_t Location::GetOwnerColour(const Location& location) { return OwnerColour(uint16_t(location.owner)); }

int16_t BitNumber(uint32_t mask) { return int16_t(std::lround(std::log2(double(mask)))); }

void zecity_InitGlobalData() {}
void zecity_ExitGlobalData() {}
