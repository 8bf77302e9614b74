// The labour market and the players' employees. Until the economy is built: the header records,
// no labourers and no employees.
#pragma once

#include <cstdint>
#include <cstdio>

#include "game/frame/zestatus.h"

class LabourMarketNode {
 public:
  RawRecord<8> header;
  bool loaded = false;

  void LoadInitialValues();
  void SetGameStartOptions(uint16_t mode);
  bool LoadGameState(std::FILE* file);
  bool SaveGameState(std::FILE* file);
  void NextDay() {}
};

class PlayerEmployeesNode {
 public:
  RawRecord<8> header;

  bool LoadGameState(std::FILE* file, int index = 0);
  bool SaveGameState(std::FILE* file);
  void GameStart(uint16_t) {}
  void NextDay() {}
  void PayWages() {}
  uint16_t GetEmployeeCount() const { return 0; }
  uint32_t GetWageSum() const { return 0; }
  void CompleteTrainings() {}
};

void LabourScreen();
void zelabour_InitGlobaldata();
void zelabour_ExitGlobalData();
