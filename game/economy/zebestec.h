// Bribery: one record per bribery target. Until the economy is built: the record as bytes.
#pragma once

#include <cstdint>
#include <cstdio>

#include "game/frame/zestatus.h"

class BestechungNode {
 public:
  RawRecord<24> record;

  bool LoadGameState(std::FILE* file, int index = 0);
  bool SaveGameState(std::FILE* file);
  void NextDay() {}
  // The current player's level at this target, 0 to 99.
  int16_t GetLevel() const { return 0; }
};

void BestechungScreen();
void zebestec_InitGlobalData();
void zebestec_ExitGlobalData();
