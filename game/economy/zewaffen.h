// The weapon market (two dealers, eleven weapons, at most one open tender) and the humans' weapon
// orders and won contracts. Weapon w is goods kind 116 + w in the warehouses.
#pragma once

#include <cstdint>
#include <cstdio>

#include "game/frame/zedate.h"
#include "game/frame/zestatus.h"

inline constexpr int kWeapons = 11;
inline constexpr int kDealers = 2;
inline constexpr int kTenderSlots = 4;
inline constexpr uint32_t kNoBid = 4000000000u;

struct Ausschreibung {
  Date deadline;
  Date delivery_date;
  uint32_t bid[4] = {};
  uint16_t client = 0;
  uint16_t count = 0;
  int16_t weapon[kTenderSlots] = {-1, -1, -1, -1};
  uint16_t amount[kTenderSlots] = {};
};
template <class S>
void sync(S& s, Ausschreibung& r) {
  sync_date(s, "deadline", r.deadline);
  s.check(IsStoredDate(r.deadline), "deadline");
  sync_date(s, "delivery_date", r.delivery_date);
  s.check(IsStoredDate(r.delivery_date), "delivery_date");
  s.u32s("bid", r.bid, 4);
  s.u16("client", r.client);
  s.check(r.client <= 5, "client");
  s.u16("count", r.count);
  s.check(r.count <= kTenderSlots, "count");
  s.i16s("weapon", r.weapon, kTenderSlots);
  for (int i = 0; i < kTenderSlots; ++i) s.check(r.weapon[i] >= -1 && r.weapon[i] < kWeapons, "weapon");
  for (int i = 0; i < r.count && i < kTenderSlots; ++i) s.check(r.weapon[i] >= 0, "weapon");
  s.u16s("amount", r.amount, kTenderSlots);
}

class WaffenMarktNode {
 public:
  char name[kWeapons][30] = {};
  char unit_singular[kWeapons][10] = {};
  char unit_plural[kWeapons][10] = {};
  uint32_t base_price[kWeapons] = {};
  uint16_t demand[kWeapons] = {};
  uint16_t base_delivery_factor[kWeapons] = {};
  uint16_t room_per_unit[kWeapons] = {};
  uint32_t dealer_price[kDealers][kWeapons] = {};
  uint32_t dealer_stock[kDealers][kWeapons] = {};
  int16_t delivery_factor[kDealers][kWeapons] = {};
  uint8_t tender_open = 0;
  uint8_t bid_placed[4] = {};
  uint8_t declined[4] = {};
  Ausschreibung tender;

  bool LoadGameState(std::FILE* file);
  bool SaveGameState(std::FILE* file);
  void InitNewGame();
  void NextDay();
  void DrawTender(const Date& today);
  // The weapons into their goods kinds 116 to 126.
  void CopyToGoods() const;
  bool HasTenderGoods(const Ausschreibung& t, uint16_t player) const;

 private:
  void ReadWeapons();
  void Award();
};

template <class S>
void sync(S& s, WaffenMarktNode& r) {
  for (auto& n : r.name) s.text("name", n, sizeof n);
  for (auto& n : r.unit_singular) s.text("unit_singular", n, sizeof n);
  for (auto& n : r.unit_plural) s.text("unit_plural", n, sizeof n);
  s.pad("", 2);
  s.u32s("base_price", r.base_price, kWeapons);
  s.u16s("demand", r.demand, kWeapons);
  s.u16s("base_delivery_factor", r.base_delivery_factor, kWeapons);
  s.pad("", 22);
  s.u16s("room_per_unit", r.room_per_unit, kWeapons);
  for (auto& d : r.dealer_price) s.u32s("dealer_price", d, kWeapons);
  for (auto& d : r.dealer_stock) s.u32s("dealer_stock", d, kWeapons);
  for (auto& d : r.delivery_factor) s.i16s("delivery_factor", d, kWeapons);
  s.u8("tender_open", r.tender_open);
  s.check(r.tender_open <= 1, "tender_open");
  for (uint8_t& b : r.bid_placed) {
    s.u8("bid_placed", b);
    s.check(b <= 1, "bid_placed");
  }
  for (uint8_t& b : r.declined) {
    s.u8("declined", b);
    s.check(b <= 1, "declined");
  }
  s.pad("", 3);
  sync(s, r.tender);
}

class PlayerWaffenNode {
 public:
  uint8_t contract = 0;
  Ausschreibung contract_data;
  Date order_date[kDealers][kWeapons];
  float order_hour[kDealers][kWeapons] = {};
  uint16_t order_amount[kDealers][kWeapons] = {};
  uint32_t order_price[kDealers][kWeapons] = {};

  bool LoadGameState(std::FILE* file, int index = 0);
  bool SaveGameState(std::FILE* file);
  void NextDay();
  void DeliverWeapons();
  // The share in percent of the contract's value held and taken out of the warehouses, and the
  // purchase value of what was taken.
  uint8_t FulfilContract(uint32_t& value);
};

template <class S>
void sync(S& s, PlayerWaffenNode& r) {
  s.u8("contract", r.contract);
  s.check(r.contract <= 1, "contract");
  s.pad("", 3);
  sync(s, r.contract_data);
  for (auto& d : r.order_date)
    for (Date& x : d) {
      sync_date(s, "order_date", x);
      s.check(IsStoredDate(x), "order_date");
    }
  for (auto& d : r.order_hour)
    for (float& h : d) s.f32("order_hour", h);
  for (auto& d : r.order_amount) s.u16s("order_amount", d, kWeapons);
  for (auto& d : r.order_price) s.u32s("order_price", d, kWeapons);
}

// Days an order of that amount takes: trunc(sqrt(amount) x factor).
uint16_t DeliveryDays(uint16_t amount, int16_t factor);

void WaffenScreen();
void zewaffen_InitGlobalData();
void zewaffen_ExitGlobalData();

// The weapons department's amount dialog: the amount (at most the maximum, and 65535) or -1; the
// delivery days of that amount. A purchase larger than the free room is cut to what fits.
int32_t WeaponAmountDialog(int16_t title, uint32_t maximum, uint32_t start, int16_t factor, uint16_t& days,
                           bool order, uint16_t room, const char* singular, const char* plural);
// The bid dialog's start: own when strictly below both others, else market when strictly below both
// others, else mixed.
uint32_t WeaponBidStart(uint32_t own, uint32_t market_value, uint32_t mixed);
