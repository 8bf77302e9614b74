// The weapon market and the players' weapon orders. Until the economy is built: the records as bytes.
#pragma once

#include <cstdint>
#include <cstdio>

#include "game/frame/zestatus.h"

class WaffenMarktNode {
 public:
  RawRecord<964> record;

  bool LoadGameState(std::FILE* file);
  bool SaveGameState(std::FILE* file);
  void InitNewGame() {}
  void NextDay() {}
};

class PlayerWaffenNode {
 public:
  RawRecord<404> record;

  bool LoadGameState(std::FILE* file, int index = 0);
  bool SaveGameState(std::FILE* file);
  void NextDay() {}
  void DeliverWeapons() {}
};

void WaffenScreen();
void zewaffen_InitGlobalData();
void zewaffen_ExitGlobalData();
