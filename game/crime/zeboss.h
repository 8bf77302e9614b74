// The rival boss, the informant and the code keypad. Until the crimes are built: the record as
// bytes with the alive flag the events read.
#pragma once

#include <cstdint>
#include <cstdio>

#include "game/frame/zestatus.h"

class PlayerBossNode {
 public:
  RawRecord<44> record;
  uint8_t boss_alive = 1;

  bool LoadGameState(std::FILE* file, int index = 0);
  bool SaveGameState(std::FILE* file);
  void NewCode() {}
  // Mode 0 to 3; any other is fatal.
  void GameStart(uint16_t mode);
  void NextDay() {}
};

void EnterBossCode();
void InformantScreen();
void zeboss_InitGlobalData();
void zeboss_ExitGlobalData();
