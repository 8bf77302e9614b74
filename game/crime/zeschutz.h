// Protection troops. Until the crimes are built: the record as bytes, no protected locations.
#pragma once

#include <cstdint>
#include <cstdio>

#include "game/frame/zestatus.h"

class PlayerSchutztruppenNode {
 public:
  RawRecord<42> record;

  bool LoadGameState(std::FILE* file, int index = 0);
  bool SaveGameState(std::FILE* file);
  void GameStart(int) {}
  void DeleteAllLocations() {}
  uint16_t GetLocationCount() const { return 0; }   // the protected locations
  // Fatal for a location that is not in the list.
  void DeleteLocation(int16_t location);
  uint16_t GetGuardCount(int16_t) const { return 0; }
};

void SchutztruppenScreen();
void zeschutz_InitGlobalData();
void zeschutz_ExitGlobalData();
