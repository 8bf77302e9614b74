// Warehouses and the stolen-goods table. Until the economy is built: the header records, no
// warehouses, an empty table.
#pragma once

#include <cstdint>
#include <cstdio>

#include "game/frame/zestatus.h"

inline constexpr int kGoodsKinds = 127;   // goods 0 to 115 and the weapons 116 to 126

// One row of the stolen-goods table: the goods name and the words used with counts.
struct DiebesgutRow {
  const char* name = "";
  const char* singular = "";
  const char* plural = "";
};
extern DiebesgutRow DiebesgutTable[kGoodsKinds];
// The counts of goods taken by the crime just resolved.
extern uint32_t LootCounters[kGoodsKinds];

class PlayerLagerNode {
 public:
  RawRecord<104> header;

  bool LoadGameState(std::FILE* file, int index = 0);
  bool SaveGameState(std::FILE* file);
  void InitNewGame(int) {}
  void NextDay() {}
  void EndOfMonth() {}
  void ClearAllLager() {}
  uint32_t GetCapacity() const { return 0; }
  uint32_t GetValue() const { return 0; }
  uint32_t GetWeaponsValue() const { return 0; }
  uint16_t GetFillPercent() const { return 0; }
};

void UpdateDiebesgutPrices();
void LagerScreen();
void zelager_InitGlobalData();
void zelager_ExitGlobalData();
