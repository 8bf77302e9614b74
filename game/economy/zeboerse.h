// The stock market and the players' portfolios. The stocks' courses take a daily random walk under
// the market's mood; the index node "DAX" follows their mean. Each human holds one holding a stock.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "game/frame/zestatus.h"

// Holds the market's and the portfolios' state together with the sync templates that lay it out in
// a saved game. A stock id is an index shared by the market's vector and each portfolio's
// holdings, so both must have the same length and order. Courses and offers belong to the stock,
// while a holding keeps just a share count and an average price. The market must be filled before
// a portfolio is initialised or loaded.
inline constexpr int kStockHistory = 60;

// The numeric order matters: range checks use the first and last value, and the number is saved as
// it is.
enum MarketMood : uint8_t { MOOD_BOOM = 0, MOOD_NORMAL = 1, MOOD_CRASH = 2 };

// The share counts keep held + offered <= total; the buying, selling and daily steps rely on it,
// and so does loading.
class STOCKNODE {
 public:
  char name[40] = {};
  int16_t low = 0;
  int16_t high = 0;
  int16_t history[kStockHistory] = {};   // element 0 yesterday's
  // Must stay above 0, as purchases divide by it; hence the default of 1.
  int16_t course = 1;
  uint8_t tendency = 2;                  // 0 strong rise .. 4 strong fall
  char tendencyText[5] = {};
  uint32_t total = 0;
  // What can be bought today, drawn anew by each daily step.
  uint32_t offered = 0;
  // The shares in portfolios, changed along with the holdings.
  uint32_t held = 0;

  void Init(const char* stock_name, int16_t low_course, int16_t high_course, int16_t start_course, uint32_t shares);
  // The daily step: v = 0 the random walk, otherwise the course becomes v.
  void CALCULATE(int16_t v);
  const char* GetTendencyText();
  void BuyShares(uint32_t n);
  void SellShares(uint32_t n);
  void CreateShares(uint32_t n);
};

// The order and width of the fields are the file format: 40 + 2 + 2 + 120 + 2 + 1 + 5 + 3 * 4 =
// 184 bytes, a size the market's loader also relies on.
template <class S>
void sync(S& s, STOCKNODE& r) {
  s.text("name", r.name, sizeof r.name);
  s.i16("low", r.low);
  s.i16("high", r.high);
  s.i16s("history", r.history, kStockHistory);
  s.i16("course", r.course);
  s.check(r.course > 0, "course");
  s.u8("tendency", r.tendency);
  s.check(r.tendency <= 4, "tendency");
  s.bytes("tendencyText", reinterpret_cast<uint8_t*>(r.tendencyText), sizeof r.tendencyText);
  s.u32("total", r.total);
  s.u32("offered", r.offered);
  s.u32("held", r.held);
  // Checked before the offer, because the next line subtracts held from total without a sign.
  s.check(r.held <= r.total, "held");
  s.check(r.offered <= r.total - r.held, "offered");
}

// The market's 12-byte header.
struct StockMarketHeader {
  uint8_t initialised = 0;
  uint8_t mood = MOOD_NORMAL;
  uint16_t count = 0;
};
template <class S>
void sync(S& s, StockMarketHeader& r) {
  s.u8("initialised", r.initialised);
  s.u8("mood", r.mood);
  s.check(r.mood <= MOOD_CRASH, "mood");
  s.u16("count", r.count);
  // The two pointer slots take 4 bytes each and complete the 12 after 1 + 1 + 2.
  s.pointer("");
  s.pointer("");
}

// Call exactly one of LoadInitialValues and LoadGameState first; each refuses a market already
// filled, and the other operations need one that is.
class StockMarketNode {
 public:
  // Kept apart from the stocks, so it has no id and is not counted.
  std::unique_ptr<STOCKNODE> dax;
  bool initialised = false;

  StockMarketNode() = default;
  ~StockMarketNode();
  StockMarketNode(const StockMarketNode&) = delete;
  StockMarketNode& operator=(const StockMarketNode&) = delete;

  void LoadInitialValues();
  bool LoadGameState(std::FILE* file);
  bool SaveGameState(std::FILE* file);
  void NextDay();
  void SetTendency(int16_t tendency);
  uint8_t GetMood() const { return mood_; }
  const char* GetTendencyText(const char* boom, const char* crash, const char* normal) const;
  uint16_t GetStockCount() const { return uint16_t(stocks_.size()); }
  uint16_t GetCount() const { return GetStockCount(); }
  STOCKNODE& GetStock(uint16_t id);
  STOCKNODE& GetDax();

 private:
  void need_initialised() const;
  uint8_t mood_ = MOOD_NORMAL;
  std::vector<STOCKNODE> stocks_;
};

// An empty holding has 0 shares and an average price of 0.
struct PortfolioStockNode {
  uint32_t shares = 0;
  uint16_t averagePrice = 0;
  void AddShares(uint32_t n, int16_t course);
  void RemoveShares(uint32_t n);
};
template <class S>
void sync(S& s, PortfolioStockNode& r) {
  s.u32("shares", r.shares);
  s.u16("averagePrice", r.averagePrice);
  // Pads the record to 8 bytes.
  s.pad("", 2);
}

struct PortfolioHeader {
  uint8_t initialised = 0;
  uint16_t count = 0;
};
template <class S>
void sync(S& s, PortfolioHeader& r) {
  s.u8("initialised", r.initialised);
  s.pad("", 1);
  s.u16("count", r.count);
  s.pointer("");
}

// A portfolio's trades are the current player's: his money, figures and reports.
class PortfolioNode {
 public:
  bool initialised = false;

  void Init();
  bool LoadGameState(std::FILE* file, int index = 0);
  bool SaveGameState(std::FILE* file);
  // Returns the number really traded, which can be below the wanted one, or 0 when nothing was
  // booked.
  uint32_t BuyShares(uint16_t stock, uint32_t wanted);
  uint32_t SellShares(uint16_t stock, uint32_t wanted);
  uint32_t GetShares(uint16_t stock) const;
  uint16_t GetAveragePrice(uint16_t stock) const;
  uint32_t GetStockValue(uint16_t stock) const;
  uint32_t GetTotalShares() const;
  uint32_t GetValue() const;
  void AddRandomShares(uint32_t amount);
  void TakeOverPortfolio(const PortfolioNode& other);
  void Clear();
  uint16_t GetCount() const { return uint16_t(holdings_.size()); }

 private:
  void need_initialised() const;
  const PortfolioStockNode& holding(uint16_t stock) const;
  // Indexed by stock id, with an entry even for stocks not held.
  std::vector<PortfolioStockNode> holdings_;
};

void BoerseScreen();
void zeboerse_InitGlobalData();
void zeboerse_ExitGlobalData();
