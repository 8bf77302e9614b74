// The stock market and the players' portfolios. Until the economy is built: the header records
// and the index node "DAX", no stocks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "game/frame/zestatus.h"

// The index node: a stock record of 184 bytes named "DAX".
struct StockRecord {
  uint8_t bytes[184] = {};
};
template <class S>
void sync(S& s, StockRecord& r) {
  s.bytes("", r.bytes, sizeof r.bytes);
}

class StockMarketNode {
 public:
  RawRecord<12> header;
  std::unique_ptr<StockRecord> dax;
  bool initialised = false;

  StockMarketNode() = default;
  ~StockMarketNode();
  void LoadInitialValues();
  bool LoadGameState(std::FILE* file);
  bool SaveGameState(std::FILE* file);
  void NextDay();
  void SetTendency(int16_t tendency);
  uint16_t GetStockCount() const { return 0; }
};

class PortfolioNode {
 public:
  RawRecord<8> header;
  bool initialised = false;

  void Init();
  bool LoadGameState(std::FILE* file, int index = 0);
  bool SaveGameState(std::FILE* file);
  uint32_t GetTotalShares() const { return 0; }
  uint32_t GetValue() const { return 0; }
  void Clear() {}
};

void BoerseScreen();
void zeboerse_InitGlobalData();
void zeboerse_ExitGlobalData();
