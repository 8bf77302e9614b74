// The record of one organisation: name, colour, the two accounts, the amount declared for
// laundering, the front company's income, absence and the monthly figures.
#pragma once

#include <cstdint>
#include <cstdio>

#include "game/frame/zedate.h"

// Month counters: this month's bookings by kind.
enum MonthCounter : uint8_t {
  MC_RENT_INCOME = 0,
  MC_OPERATION_INCOME = 1,
  MC_UNBOOKED_2 = 2,
  MC_REAL_ESTATE_FIRST = 3,   // 3 to 7: real-estate transactions
  MC_REAL_ESTATE_LAST = 7,
  MC_OPERATION_COSTS = 8,
  MC_RUNNING_COSTS = 9,
  MC_LOOT_MONEY = 10,
  MC_LOOT_GOODS = 11,
  MC_ACTIVITY_INCOME_A = 12,
  MC_ACTIVITY_INCOME_B = 13,
  MC_WEAPON_TENDER = 14,
  MC_WEAPON_TRADE = 15,
  MC_GOODS_SALES = 16,
  MC_VEHICLE_PURCHASES = 17,
  MC_VEHICLE_COSTS = 18,
  MC_VEHICLE_REPAIRS = 19,
  MC_VEHICLE_DEALER_SALES = 20,
  MC_VEHICLE_PRIVATE_SALES = 21,
  MC_WAGES = 22,
  MC_TRAINING = 23,
  MC_FRONT_PROFIT = 24,
  MC_UNBOOKED_25 = 25,
  MC_EVENT_LOSSES = 26,
  MC_UNBOOKED_27 = 27,
  MC_UNBOOKED_28 = 28,
  MC_SHARE_SALES = 29,
  MC_SHARE_PURCHASES = 30,
  MC_SPARE_31 = 31,
  MC_SPARE_32 = 32,
  MC_COUNT = 33,
};

// Asset histories: current value, previous value, the change in each month (index 2 + month - 1).
enum AssetKind : uint8_t {
  AH_REAL_ESTATE = 0,
  AH_SHARES = 1,
  AH_WEAPONS = 2,
  AH_GOODS = 3,
  AH_MONEY = 4,
  AH_BLACK_MONEY = 5,
  AH_VEHICLES = 6,
  AH_COUNT = 7,
};
inline constexpr int kAssetHistoryLength = 14;
inline constexpr int AH_CURRENT = 0;
inline constexpr int AH_PREVIOUS = 1;

// Watches the four money operations of every player: the account (0 the books, 1 the black money)
// and the amount as passed, with the operation's sign. Unset: nothing is told.
using money_journal = void (*)(const class PlayerNode& player, int account, int64_t amount);
extern money_journal MoneyJournal;

// The front company's income factor of each product (4: none).
extern const float kProductFactor[5];

class PlayerNode {
 public:
  char name[40] = {};
  uint16_t colour = 0;
  int16_t debt = 0;
  int32_t money = 0;
  int32_t black = 0;
  uint32_t laundering = 0;
  Date next_month_end;
  uint32_t last_income = 0;
  uint32_t income = 0;
  uint32_t last_profit = 0;
  uint32_t profit = 0;
  uint16_t product = 0;
  Date product_date;
  uint8_t absent = 0;
  Date absent_until;
  uint32_t month[MC_COUNT] = {};
  uint32_t assets[AH_COUNT][kAssetHistoryLength] = {};

  PlayerNode();
  bool LoadGameState(std::FILE* file, int index = 0);
  bool SaveGameState(std::FILE* file);
  void GameStart(uint16_t mode);
  void SetName(const char* text);
  const char* GetName() const { return name; }
  void SetGeld(int32_t v) { money = v; }
  void AddGeld(int32_t v) {
    if (MoneyJournal) MoneyJournal(*this, 0, v);
    money = int32_t(uint32_t(money) + uint32_t(v));
  }
  void SubGeld(int32_t v) {
    if (MoneyJournal) MoneyJournal(*this, 0, -int64_t(v));
    money = int32_t(uint32_t(money) - uint32_t(v));
  }
  int32_t GetGeld() const { return money; }
  void SetSchwarzgeld(int32_t v) { black = v; }
  void AddSchwarzgeld(int32_t v) {
    if (MoneyJournal) MoneyJournal(*this, 1, v);
    black = int32_t(uint32_t(black) + uint32_t(v));
  }
  void SubSchwarzgeld(int32_t v) {
    if (MoneyJournal) MoneyJournal(*this, 1, -int64_t(v));
    black = int32_t(uint32_t(black) - uint32_t(v));
  }
  int32_t GetSchwarzgeld() const { return black; }
  uint16_t GetColor() const { return colour; }
  void SetAbsentUntil(const Date& d);
  void ClearAbsent() { absent = 0; }
  // Ends the absence on or after its end date.
  void CheckAbsentEnd();
  void CheckProduct();
  void MonthEnd();
  void ClearMonthStats();
  void ClearYearStats();

 private:
  void DrawIncome();
};

template <class S>
void sync(S& s, PlayerNode& r) {
  s.text("name", r.name, sizeof r.name);
  s.u16("colour", r.colour);
  s.check(r.colour <= 3 || r.colour == 0xFFFF, "colour");
  s.i16("debt", r.debt);
  s.check(r.debt >= 0 && r.debt <= 2, "debt");
  s.i32("money", r.money);
  s.i32("black", r.black);
  s.u32("laundering", r.laundering);
  sync_date(s, "next_month_end", r.next_month_end);
  s.check(IsStoredDate(r.next_month_end), "next_month_end");
  s.pad("", 6);
  s.u32("last_income", r.last_income);
  s.u32("income", r.income);
  s.u32("last_profit", r.last_profit);
  s.u32("profit", r.profit);
  s.u16("product", r.product);
  s.check(r.product <= 4, "product");
  sync_date(s, "product_date", r.product_date);
  s.check(IsStoredDate(r.product_date), "product_date");
  s.u8("absent", r.absent);
  s.check(r.absent <= 1, "absent");
  s.pad("", 1);
  sync_date(s, "absent_until", r.absent_until);
  s.check(!r.absent || IsStoredDate(r.absent_until), "absent_until");
  s.u32s("", r.month, MC_COUNT);
  for (auto& h : r.assets) s.u32s("", h, kAssetHistoryLength);
  if constexpr (S::dumping) {
    s.value("money_history", std::to_string(r.assets[AH_MONEY][AH_CURRENT]));
  }
}

// New game's first snapshot of the player's seven asset values.
void InitAssetHistory(int player);
// The seven values of the player now: real estate, shares, weapons, other goods, money, black
// money, vehicles.
void CurrentAssetValues(int player, uint32_t out[AH_COUNT]);
