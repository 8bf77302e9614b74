// The vehicle market and the players' fleets. Until the economy is built: the header records, no
// vehicles.
#pragma once

#include <cstdint>
#include <cstdio>

#include "game/frame/zestatus.h"

class FahrzeugmarktNode {
 public:
  RawRecord<84> header;

  bool LoadGameState(std::FILE* file);
  bool SaveGameState(std::FILE* file);
  void NextDay() {}
};

class FuhrparkNode {
 public:
  RawRecord<404> header;

  bool LoadGameState(std::FILE* file, int index = 0);
  bool SaveGameState(std::FILE* file);
  void NextDay() {}
  void PayCosts() {}
  // Mode 0 to 3; any other is fatal.
  void GameStart(uint16_t mode);
  uint32_t GetValue() const { return 0; }
  uint32_t GetCosts() const { return 0; }
};

void FuhrparkScreen();
void zefahrze_InitGlobalData();
void zefahrze_ExitGlobalData();
