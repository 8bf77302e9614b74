// Stolen goods and warehouses: the table of the 127 goods kinds (0 to 115 stolen goods, 116 to 126
// the weapons), their daily prices, the loot conversion by house type, and each human's warehouses.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "game/frame/zestatus.h"

inline constexpr int kGoodsKinds = 127;
inline constexpr int kStolenKinds = 116;
inline constexpr int kFirstWeaponKind = 116;
inline constexpr int kHouseTypes = 46;
inline constexpr int kGoodsPerHouseType = 100;
inline constexpr uint16_t kMaxWarehouses = 20;
inline constexpr int kFillHistory = 30;
inline constexpr uint32_t kMaxUnitsOfKind = 65535;

struct Diebesgut {
  char name[30] = {};
  char singular[15] = {};
  char plural[15] = {};
  uint32_t basePrice = 0;
  float weight = 0;
  uint32_t todayPrice = 0;
};
extern Diebesgut DiebesgutTable[kGoodsKinds];
// The loot pending for the warehouses, by kind.
extern uint32_t LootCounters[kGoodsKinds];

// The goods of a house type 1 to 46, in the order the database names them.
struct GoodsRow {
  uint8_t count = 0;
  uint8_t kinds[kGoodsPerHouseType] = {};
};
const GoodsRow& GoodsOfHouseType(uint16_t house_type);

// Reads the goods database (text 448) and draws today's prices; the model does it on first use too.
void LoadDiebesgut();
// Stolen goods: todayPrice = trunc(basePrice x random(100) / 100); the weapons keep 0.
void UpdateDiebesgutPrices();
// Loot money into pending goods of the house type: the money left over.
uint32_t BeuteToDiebesgut(uint32_t amount, uint16_t house_type);
// The pending goods into the current player's warehouses: 0, or -1 when some found no room.
int16_t StoreBeute();

class LagerNode {
 public:
  int16_t locationId = 0;
  int16_t screenPos = 0;
  uint32_t capacity = 0;
  uint32_t used = 0;
  uint8_t fillHistory[kFillHistory] = {};
  uint16_t amount[kGoodsKinds] = {};
  uint32_t averagePrice[kGoodsKinds] = {};

  LagerNode() = default;
  LagerNode(int16_t location, uint32_t room, int16_t screen_position)
      : locationId(location), screenPos(screen_position), capacity(room) {}
  uint32_t GetFree() const { return used > capacity ? 0 : capacity - used; }
  uint16_t GetAmount(uint16_t kind) const;
  uint32_t GetAverageValue(uint16_t kind) const;
  uint32_t GetValue() const;
  uint32_t GetWeaponsValue() const;
  uint8_t GetFillPercent() const;
  // How many units of the kind still fit: by room, and at most 65535 of a kind.
  uint32_t Fit(uint16_t kind) const;
  void AddItem(uint16_t kind, uint32_t n, uint32_t price);
  void DeleteItem(uint16_t kind, uint32_t n);
  void Clear();
  void UpdateFillHistory();
};

template <class S>
void sync(S& s, LagerNode& r) {
  s.i16("locationId", r.locationId);
  s.i16("screenPos", r.screenPos);
  s.check(r.screenPos >= 0 && r.screenPos < int16_t(kMaxWarehouses), "screenPos");
  s.u32("capacity", r.capacity);
  s.u32("used", r.used);
  s.pad("", 4);
  s.bytes("fillHistory", r.fillHistory, kFillHistory);
  s.pad("", 60);
  s.u16s("amount", r.amount, kGoodsKinds);
  s.u32s("averagePrice", r.averagePrice, kGoodsKinds);
}

struct PlayerLagerHeader {
  uint16_t count = 0;
  uint32_t salesThisMonth = 0;
  uint32_t salesBaseThisMonth = 0;
  uint32_t salesLastMonth = 0;
  uint32_t salesBaseLastMonth = 0;
  uint8_t autoSaleThreshold = 100;
};
template <class S>
void sync(S& s, PlayerLagerHeader& r) {
  s.u16("count", r.count);
  s.check(r.count <= kMaxWarehouses, "count");
  s.pad("", 2);
  for (int i = 0; i < kMaxWarehouses; ++i) s.pointer("");
  s.u32("salesThisMonth", r.salesThisMonth);
  s.u32("salesBaseThisMonth", r.salesBaseThisMonth);
  s.u32("salesLastMonth", r.salesLastMonth);
  s.u32("salesBaseLastMonth", r.salesBaseLastMonth);
  s.u8("autoSaleThreshold", r.autoSaleThreshold);
  s.pad("", 3);
}

// The location id of the organisation's headquarters (house type colour + 42), or -1. The city model
// may set its own finder; until then CityHeadquarters serves.
using headquarters_finder = std::function<int16_t(uint16_t colour)>;
void SetHeadquartersFinder(headquarters_finder finder);
// The city's headquarters location of house type colour + 42 (the map places one per organisation);
// -1 without a city or without one.
int16_t CityHeadquarters(uint16_t colour);

class PlayerLagerNode {
 public:
  PlayerLagerHeader sums;

  bool LoadGameState(std::FILE* file, int index = 0);
  bool SaveGameState(std::FILE* file);
  void InitNewGame(int player);
  uint8_t AddLager(int16_t location, uint32_t capacity);
  void NextDay();
  void EndOfMonth();
  int32_t DistributeGoods(uint16_t kind, uint32_t n, uint32_t price);
  void RemoveGoods(uint16_t kind, uint32_t n);
  void DeleteAllItems(int16_t location);
  void ClearAllLager();
  void TakeOverLager(const LagerNode& other);
  uint32_t GetAmount(uint16_t kind) const;
  uint32_t GetAverageValue(uint16_t kind) const;
  uint32_t GetCapacity() const;
  uint32_t GetValue() const;
  uint32_t GetWeaponsValue() const;
  uint16_t GetFillPercent() const;
  uint16_t GetCount() const { return uint16_t(lager_.size()); }
  LagerNode& GetLager(uint16_t i) { return lager_[i]; }
  uint16_t FindLagerNr(int16_t location) const;

 private:
  std::vector<LagerNode> lager_;
};

void LagerScreen();
void zelager_InitGlobalData();
void zelager_ExitGlobalData();
