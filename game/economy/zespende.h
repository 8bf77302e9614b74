// The donation campaign. Until the economy is built: the record with the fields the news texts
// read, no campaign drawn.
#pragma once

#include <cstdint>
#include <cstdio>

#include "game/frame/zestatus.h"

class SpendenNode {
 public:
  RawRecord<44> record;
  int16_t reason = 0;          // line reason + 1 of the reason text
  int16_t caller = 0;          // line caller + 1 of the caller text
  uint32_t target = 0;
  int16_t largest_donor = 0;   // owner codes
  int16_t last_donor = 0;

  bool LoadGameState(std::FILE* file);
  bool SaveGameState(std::FILE* file);
  void NextDay() {}
};

void SpendenScreen();
void zespende_InitGlobalData();
void zespende_ExitGlobalData();
