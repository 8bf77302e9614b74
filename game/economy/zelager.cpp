// Warehouses.
#include "game/economy/zelager.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/qzerror.h"
#include "engine/core/qzrandom.h"
#include "game/city/zecity.h"
#include "game/economy/zeeco.h"
#include "game/frame/zeformats.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zeutils.h"
#include "game/media/zerepo.h"

// LoadDiebesgut fills only the first kStolenKinds entries; the kinds after them are not touched by
// it, nor by the daily price change.
Diebesgut DiebesgutTable[kGoodsKinds];
// Units per kind of the latest loot: written by BeuteToDiebesgut and read by StoreBeute, with no
// owner recorded. The two calls therefore belong together, with no other loot converted in
// between.
uint32_t LootCounters[kGoodsKinds];

namespace {

inline constexpr int16_t kGoodsDatabase = 448;

// Indexed by house type - 1, as house types count from 1.
GoodsRow g_rows[kHouseTypes];
bool g_loaded = false;
// When set, replaces the search through the city in InitNewGame.
headquarters_finder g_finder;
// The colour is added to this: colour 2 looks for house type 44.
constexpr uint8_t kFirstHeadquartersType = 42;
constexpr uint32_t kHeadquartersCategory = 2048;

[[noreturn]] void fatal(const char* text) {
  SET_ERROR_LOCATION();
  fatal_error("%s", text);
  // Keeps the promise of [[noreturn]] even if fatal_error were to come back.
  std::abort();
}

void ensure_loaded() {
  if (!g_loaded) LoadDiebesgut();
}

// Clamps where a plain cast would wrap: 4294967297 becomes 4294967295, not 1. The sums in this
// code are therefore built in 64 bits and narrowed at the very end.
uint32_t saturated(uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(v); }

// from is a scan buffer that is usually longer than its word; c_str() ends the copy at the first
// zero. Words that are too long are cut, and the last byte is set because strncpy writes no
// terminator then.
void copy_word(char* to, size_t size, std::string& from) {
  TrimRight(from.data());
  std::strncpy(to, from.c_str(), size - 1);
  to[size - 1] = 0;
}

}  // namespace

// Reads one line per stolen kind: the name up to character 0x15, singular, plural, price, weight,
// the number of house types and then those types. The house types are collected the other way
// round, as the kinds to be found in each. Any malformed line is fatal.
void LoadDiebesgut() {
  const text& t = EconomyText(kGoodsDatabase);
  // Collected locally and copied over at the end, so a second load replaces the table instead of
  // appending every kind again.
  GoodsRow rows[kHouseTypes];
  std::string name, singular, plural;
  for (unsigned k = 0; k < kStolenKinds; ++k) {
    // A missing line becomes an empty one, which fails the check of the fields below.
    const char* line = int(k) < t.count() ? t.get(int16_t(k + 1)) : "";
    // No word can be longer than its line, so buffers of the line's length hold whatever the
    // unbounded %s and %[ conversions write.
    const size_t n = std::strlen(line) + 1;
    name.assign(n, '\0');
    singular.assign(n, '\0');
    plural.assign(n, '\0');
    unsigned long price = 0;
    float weight = 0;
    unsigned types = 0;
    int used = 0;
    // A complete line gives 6: the skipped separator and %n do not count. With "500 1.5 2 3 7" at
    // the end, price is 500, weight 1.5, types 2, and used is the offset of the 3.
    const int got = std::sscanf(line, "%[^\x15] %*c %s %s %lu %f %u %n", name.data(), singular.data(), plural.data(),
                                &price, &weight, &types, &used);
    // A price or room of 0 would divide the distribution and the price ratio by zero.
    if (got < 6 || price == 0 || price > 0xFFFFFFFFul || !(weight > 0.0f)) {
      SET_ERROR_LOCATION();
      fatal_error("Error Reading Diebesgut-DataBase zelager_InitGlobalData (%u)", k);
    }
    Diebesgut& g = DiebesgutTable[k];
    copy_word(g.name, sizeof g.name, name);
    copy_word(g.singular, sizeof g.singular, singular);
    copy_word(g.plural, sizeof g.plural, plural);
    g.basePrice = uint32_t(price);
    g.weight = weight;
    const char* p = line + used;
    for (unsigned i = 0; i < types; ++i) {
      unsigned type = 0;
      int step = 0;
      // The order of the tests matters: type must be known to lie in 1 to kHouseTypes before
      // rows[type - 1] is read. The last test keeps the row from overflowing when the kind is
      // appended.
      if (std::sscanf(p, "%u %n", &type, &step) < 1 || type == 0 || type > kHouseTypes ||
          rows[type - 1].count >= kGoodsPerHouseType) {
        SET_ERROR_LOCATION();
        fatal_error("2-Error Reading Diebesgut-DataBase zelager_InitGlobalData (%u)", k);
      }
      GoodsRow& row = rows[type - 1];
      row.kinds[row.count++] = uint8_t(k);
      p += step;
    }
  }
  std::memcpy(g_rows, rows, sizeof rows);
  // Must be set before the prices are updated: UpdateDiebesgutPrices calls ensure_loaded(), which
  // would otherwise start loading again without end.
  g_loaded = true;
  UpdateDiebesgutPrices();
}

// A type outside 1 to kHouseTypes gets an empty row, so callers need only test count.
const GoodsRow& GoodsOfHouseType(uint16_t house_type) {
  ensure_loaded();
  static const GoodsRow kNone;
  return house_type >= 1 && house_type <= kHouseTypes ? g_rows[house_type - 1] : kNone;
}

void UpdateDiebesgutPrices() {
  ensure_loaded();
  for (int k = 0; k < kStolenKinds; ++k) {
    Diebesgut& g = DiebesgutTable[k];
    // Drawn from the base price each time, not from yesterday's price, so the changes do not add
    // up over the days. The fraction is cut off.
    g.todayPrice = uint32_t(float(g.basePrice) * RandomFloat(1.0f));
  }
}

// Turns an amount of money into random goods typical of the house type, at base prices, and
// returns the part left over. With 1000 and a kind at 300 it takes 1 to 3 units; after 2 units 400
// remain. One more leaves 100, which is returned if nothing in the row is cheaper.
uint32_t BeuteToDiebesgut(uint32_t amount, uint16_t house_type) {
  // Cleared before the early return, so a house without goods does not leave the previous loot in
  // the counters.
  std::memset(LootCounters, 0, sizeof LootCounters);
  const GoodsRow& row = GoodsOfHouseType(house_type);
  if (row.count == 0) return amount;
  while (amount > 0) {
    const uint8_t k = row.kinds[random(row.count)];
    const uint32_t base = DiebesgutTable[k].basePrice;
    if (amount >= base) {
      // random(n) yields 0 to n - 1, hence the + 1. Its argument is signed, so the quotient is
      // limited to the largest int32.
      const uint32_t i = uint32_t(random(int32_t(std::min<uint32_t>(amount / base, 0x7FFFFFFF)))) + 1;
      LootCounters[k] += i;
      amount -= i * base;
    }
    bool cheaper = false;
    // A draw that is too expensive takes nothing and is simply repeated. The loop goes on as long
    // as some kind costs less than the rest; a rest equal to the lowest price also ends it.
    for (uint8_t j = 0; j < row.count && !cheaper; ++j) cheaper = DiebesgutTable[row.kinds[j]].basePrice < amount;
    if (!cheaper) break;
  }
  return amount;
}

// Puts the counted loot into the current player's warehouses at today's prices. The result is -1
// if any kind found too little room or there are no warehouses, but whatever fitted stays stored.
// The counters are not cleared, so a second call would store the same loot again.
int16_t StoreBeute() {
  PlayerLagerNode* w = Warehouses[CurrentPlayer() & 3];
  int16_t result = 0;
  for (uint16_t k = 0; k < kGoodsKinds; ++k) {
    if (!LootCounters[k]) continue;
    const int32_t r = w ? w->DistributeGoods(k, LootCounters[k], DiebesgutTable[k].todayPrice) : -1;
    if (r == -1) result = -1;
  }
  return result;
}

// ---------------------------------------------------------------- one warehouse

uint16_t LagerNode::GetAmount(uint16_t kind) const {
  if (kind >= kGoodsKinds) {
    SET_ERROR_LOCATION();
    fatal_error("Error accessing invalid Lager-Entry (%u max. %d)", unsigned(kind), kGoodsKinds - 1);
  }
  return amount[kind];
}

uint32_t LagerNode::GetAverageValue(uint16_t kind) const {
  if (kind >= kGoodsKinds) {
    SET_ERROR_LOCATION();
    fatal_error("Error adding invalid Lageritem (%d %d) LagerNode::GetAverageValue", int(kind), kGoodsKinds - 1);
  }
  return averagePrice[kind];
}

// Valued at base prices, not at the average prices paid.
uint32_t LagerNode::GetValue() const {
  uint64_t v = 0;
  for (int k = 0; k < kGoodsKinds; ++k) v += uint64_t(amount[k]) * DiebesgutTable[k].basePrice;
  return saturated(v);
}

uint32_t LagerNode::GetWeaponsValue() const {
  uint64_t v = 0;
  for (int k = kFirstWeaponKind; k < kGoodsKinds; ++k) v += uint64_t(amount[k]) * DiebesgutTable[k].basePrice;
  return saturated(v);
}

uint8_t LagerNode::GetFillPercent() const {
  if (capacity == 0) return 0;
  const double p = double(used) / double(capacity) * 100.0;
  // Limited to 255 because the result and the fill history are bytes; an overfull warehouse can
  // show more than 100.
  return uint8_t(p > 255.0 ? 255 : p);
}

// Units of a kind that can still be added: the smaller of the free room divided by the unit weight
// and the distance to the limit per kind. Free room of 100 and a weight of 2.5 give 40. The kind
// is not checked here.
uint32_t LagerNode::Fit(uint16_t kind) const {
  const float weight = DiebesgutTable[kind].weight;
  const double by_room = weight > 0.0f ? double(GetFree()) / double(weight) : double(kMaxUnitsOfKind);
  // Compared as a double first, since a tiny weight can give a quotient too large for uint32_t.
  const uint32_t room = by_room >= double(kMaxUnitsOfKind) ? kMaxUnitsOfKind : uint32_t(by_room);
  const uint32_t left = kMaxUnitsOfKind - amount[kind];
  return room < left ? room : left;
}

// Adds units and updates the average price. It does not look at the free room, so the caller
// limits n by Fit(); units beyond the limit per kind are dropped.
void LagerNode::AddItem(uint16_t kind, uint32_t n, uint32_t price) {
  if (kind >= kGoodsKinds) {
    SET_ERROR_LOCATION();
    fatal_error("Error adding invalid Lageritem (%d %d) LagerNode::AddItem", int(kind), kGoodsKinds - 1);
  }
  if (n == 0) return;
  if (uint64_t(amount[kind]) + n > kMaxUnitsOfKind) n = kMaxUnitsOfKind - amount[kind];
  if (n == 0) return;
  // Weighted by units, with the old amount still in place: 10 at 100 plus 30 at 200 gives 7000 /
  // 40 = 175. For an empty stock the old average has weight 0 and the new price is taken as it is.
  const uint64_t sum = uint64_t(amount[kind]) * averagePrice[kind] + uint64_t(n) * price;
  averagePrice[kind] = saturated(sum / (uint64_t(amount[kind]) + n));
  amount[kind] = uint16_t(amount[kind] + n);
  used = uint32_t(float(used) + float(n) * DiebesgutTable[kind].weight);
}

void LagerNode::DeleteItem(uint16_t kind, uint32_t n) {
  if (kind >= kGoodsKinds) {
    SET_ERROR_LOCATION();
    fatal_error("Error deleting invalid Lageritem (%d %d) LagerNode::DeleteItem", int(kind), kGoodsKinds - 1);
  }
  if (n > amount[kind]) {
    SET_ERROR_LOCATION();
    fatal_error("Error deleting lageritem: delete %u avail %u", unsigned(n), unsigned(amount[kind]));
  }
  amount[kind] = uint16_t(amount[kind] - n);
  // The occupied room is cut to whole numbers at each change, so it can be less than the goods
  // weigh: one unit of 0.5 added to an empty warehouse leaves used at 0. Removing it gives -0.5,
  // which must not be converted to an unsigned number.
  const float rest = float(used) - float(n) * DiebesgutTable[kind].weight;
  used = rest < 0.0f ? 0 : uint32_t(rest);
}

void LagerNode::Clear() {
  std::memset(amount, 0, sizeof amount);
  std::memset(averagePrice, 0, sizeof averagePrice);
  used = 0;
}

void LagerNode::UpdateFillHistory() {
  // Entry 0 is the newest; the oldest one falls off the end.
  std::memmove(fillHistory + 1, fillHistory, kFillHistory - 1);
  fillHistory[0] = GetFillPercent();
}

// ---------------------------------------------------------------- a player's warehouses

void SetHeadquartersFinder(headquarters_finder finder) { g_finder = std::move(finder); }

// Gives the location id of the headquarters of a colour, or -1 without a city or a match. House
// type and category must both fit.
int16_t CityHeadquarters(uint16_t colour) {
  if (!City) return -1;
  const uint8_t type = uint8_t(kFirstHeadquartersType + colour);
  for (uint16_t i = 0; i < City->GetLocationCount(); ++i) {
    const Location& l = City->location(i);
    if (l.house_type == type && l.category == kHeadquartersCategory) return l.id;
  }
  return -1;
}

// A player without a headquarters location starts with no warehouse.
void PlayerLagerNode::InitNewGame(int player) {
  const uint16_t colour = Player[player & 3] ? Player[player & 3]->GetColor() : uint16_t(player);
  const int16_t location = g_finder ? g_finder(colour) : CityHeadquarters(colour);
  if (location >= 0) AddLager(location, 10000);
}

// Returns 0 when the player has the maximum already, otherwise 1. The screen place is searched
// from a random start, wrapping round at the end. As places are unique and fewer than the maximum
// are taken, one is always free. Adding may move the nodes in memory, so references to them do not
// survive this call.
uint8_t PlayerLagerNode::AddLager(int16_t location, uint32_t capacity) {
  if (lager_.size() >= kMaxWarehouses) return 0;
  const int32_t s = random(kMaxWarehouses);
  for (int32_t i = s; i < s + kMaxWarehouses; ++i) {
    const int16_t pos = int16_t(i % kMaxWarehouses);
    bool taken = false;
    for (const LagerNode& l : lager_) taken |= l.screenPos == pos;
    if (taken) continue;
    lager_.emplace_back(location, capacity, pos);
    return 1;
  }
  fatal("No free Screen-pos found PlayerLagerNode::AddLager");
}

// Records the fill levels, then sells each stolen kind whose price has reached the threshold. The
// proceeds go to CurrentPlayer(), so this must run while the owner of these warehouses is the
// current player.
void PlayerLagerNode::NextDay() {
  ensure_loaded();
  uint64_t proceeds = 0, base = 0;
  for (LagerNode& l : lager_) {
    // Taken before the sale, so the history shows the level with the goods still in place.
    l.UpdateFillHistory();
    for (uint16_t k = 0; k < kStolenKinds; ++k) {
      if (!l.amount[k]) continue;
      const Diebesgut& g = DiebesgutTable[k];
      // Today's price in percent of the base price: 75 against 100 gives 75, which sells at a
      // threshold of 75 or lower.
      const uint8_t ratio = uint8_t(uint32_t(double(g.todayPrice) / double(g.basePrice) * 100.0));
      if (ratio < sums.autoSaleThreshold) continue;
      proceeds += uint64_t(l.amount[k]) * g.todayPrice;
      base += uint64_t(l.amount[k]) * g.basePrice;
      // Comes last, as both sums above need the amount that is emptied here.
      l.DeleteItem(k, l.amount[k]);
    }
  }
  sums.salesThisMonth = saturated(sums.salesThisMonth + proceeds);
  sums.salesBaseThisMonth = saturated(sums.salesBaseThisMonth + base);
  if (proceeds == 0) return;
  ++EconomyCounters().auto_sales;
  const uint16_t player = CurrentPlayer() & 3;
  const uint32_t money = saturated(proceeds);
  if (Player[player]) {
    Player[player]->AddSchwarzgeld(int32_t(money));
    Player[player]->month[MC_GOODS_SALES] += money;
  }
  if (Reports[player])
    Reports[player]->AddFormatted(2, Today(), checked_format(kReportTextsId, 136, ReportTexts.get(136), "%s"),
                                  OutFormatGeld1(int32_t(money)));
}

void PlayerLagerNode::EndOfMonth() {
  sums.salesLastMonth = sums.salesThisMonth;
  sums.salesBaseLastMonth = sums.salesBaseThisMonth;
  sums.salesThisMonth = 0;
  sums.salesBaseThisMonth = 0;
}

// Stores units first in warehouses that already hold the kind, then in the one with the most room
// for it, again and again. Returns -1 if some units found no place; those already stored remain.
// With 50 units and room for 30 and 15, 45 are stored and the result is -1.
int32_t PlayerLagerNode::DistributeGoods(uint16_t kind, uint32_t n, uint32_t price) {
  if (kind >= kGoodsKinds) {
    SET_ERROR_LOCATION();
    fatal_error("Error adding invalid Lageritem (%d %d) LagerNode::AddItem", int(kind), kGoodsKinds - 1);
  }
  int32_t additions = 0;
  for (LagerNode& l : lager_) {
    if (n == 0) break;
    if (!l.amount[kind]) continue;
    // May be 0 for a full warehouse; AddItem ignores that.
    const uint32_t put = std::min(n, l.Fit(kind));
    l.AddItem(kind, put, price);
    n -= put;
    ++additions;
  }
  while (n > 0) {
    LagerNode* best = nullptr;
    // Starting at 0 means a full warehouse is never chosen, so every round stores at least one
    // unit and the loop ends.
    uint32_t best_fit = 0;
    for (LagerNode& l : lager_) {
      const uint32_t fit = l.Fit(kind);
      if (fit > best_fit) {
        best = &l;
        best_fit = fit;
      }
    }
    if (!best) return -1;
    const uint32_t put = std::min(n, best_fit);
    best->AddItem(kind, put, price);
    n -= put;
    ++additions;
  }
  return additions;
}

// Empties the smallest stocks first. Taking 10 from stocks of 5, 20 and 8 leaves 0, 20 and 3.
// Asking for more than there is ends in a fatal error, so the caller must know that the total
// suffices.
void PlayerLagerNode::RemoveGoods(uint16_t kind, uint32_t n) {
  while (n > 0) {
    LagerNode* smallest = nullptr;
    for (LagerNode& l : lager_)
      if (kind < kGoodsKinds && l.amount[kind] && (!smallest || l.amount[kind] < smallest->amount[kind])) smallest = &l;
    if (!smallest) {
      SET_ERROR_LOCATION();
      fatal_error("Error condition found %u %u", unsigned(kind), unsigned(n));
    }
    const uint32_t take = std::min<uint32_t>(n, smallest->amount[kind]);
    smallest->DeleteItem(kind, take);
    n -= take;
  }
}

void PlayerLagerNode::DeleteAllItems(int16_t location) {
  for (LagerNode& l : lager_) {
    if (l.locationId != location) continue;
    l.Clear();
    return;
  }
  fatal("Unable to find Lager PlayerLagerNode::DeleteAllItems");
}

// Goes through DeleteItem, so unlike Clear() it leaves the average prices in place.
void PlayerLagerNode::ClearAllLager() {
  for (LagerNode& l : lager_)
    for (uint16_t k = 0; k < kGoodsKinds; ++k)
      if (l.amount[k]) l.DeleteItem(k, l.amount[k]);
}

// Copies the goods at the average prices they had; other is not changed, and units without room
// here are not taken over.
void PlayerLagerNode::TakeOverLager(const LagerNode& other) {
  for (uint16_t k = 0; k < kGoodsKinds; ++k)
    if (other.amount[k]) DistributeGoods(k, other.amount[k], other.averagePrice[k]);
}

uint32_t PlayerLagerNode::GetAmount(uint16_t kind) const {
  if (kind >= kGoodsKinds) fatal("Error accessing invalid item PlayerLagerNode::GetAmount");
  uint32_t n = 0;
  for (const LagerNode& l : lager_) n += l.amount[kind];
  return n;
}

// Weighted by units over all warehouses: 10 at 50 and 30 at 90 give 3200 / 40 = 80. Without any
// stock the result is 0.
uint32_t PlayerLagerNode::GetAverageValue(uint16_t kind) const {
  if (kind >= kGoodsKinds) fatal("Error accessing invalid item PlayerLagerNode::GetAverageValue");
  uint64_t value = 0, units = 0;
  for (const LagerNode& l : lager_) {
    value += uint64_t(l.amount[kind]) * l.averagePrice[kind];
    units += l.amount[kind];
  }
  return units ? saturated(value / units) : 0;
}

uint32_t PlayerLagerNode::GetCapacity() const {
  uint64_t c = 0;
  for (const LagerNode& l : lager_) c += l.capacity;
  return saturated(c);
}

uint32_t PlayerLagerNode::GetValue() const {
  uint64_t v = 0;
  for (const LagerNode& l : lager_) v += l.GetValue();
  return saturated(v);
}

uint32_t PlayerLagerNode::GetWeaponsValue() const {
  uint64_t v = 0;
  for (const LagerNode& l : lager_) v += l.GetWeaponsValue();
  return saturated(v);
}

// The plain mean of the percentages, regardless of size: a small warehouse at 80 and a large one
// at 20 give 50.
uint16_t PlayerLagerNode::GetFillPercent() const {
  if (lager_.empty()) return 0;
  uint32_t sum = 0;
  for (const LagerNode& l : lager_) sum += l.GetFillPercent();
  return uint16_t(sum / lager_.size());
}

// Returns the position in the list, not an id; an unknown location is fatal, so there is no value
// for "not found".
uint16_t PlayerLagerNode::FindLagerNr(int16_t location) const {
  for (size_t i = 0; i < lager_.size(); ++i)
    if (lager_[i].locationId == location) return uint16_t(i);
  SET_ERROR_LOCATION();
  fatal_error("Unable to find Lager with locid %d PlayerLagerNode::FindLagerNr", int(location));
  std::abort();
}

// Reads everything into local objects and takes it over only at the end, so a failed load leaves
// the present warehouses as they were.
bool PlayerLagerNode::LoadGameState(std::FILE* file, int index) {
  PlayerLagerHeader h;
  const block_name name("warehouses", index);
  if (!ReadGuardedBlock(file, h, name)) return false;
  // The count comes from the file and is checked before memory is reserved for it.
  if (!CountFits(file, h.count, 868, name)) return false;
  std::vector<LagerNode> lager(h.count);
  for (uint16_t i = 0; i < h.count; ++i) {
    const block_name element("warehouses", index, ".lager", i);
    if (!ReadGuardedBlock(file, lager[i], element)) return false;
    // Each warehouse is compared with those before it, because AddLager counts on unique screen
    // places.
    for (uint16_t j = 0; j < i; ++j) {
      if (lager[j].screenPos != lager[i].screenPos) continue;
      note_load_failure(std::ftell(file), element.str() + ".screenPos: taken twice");
      return false;
    }
  }
  sums = h;
  lager_ = std::move(lager);
  return true;
}

bool PlayerLagerNode::SaveGameState(std::FILE* file) {
  PlayerLagerHeader h = sums;
  // The count in sums is not kept up to date while playing, so it is taken from the list here. The
  // nodes follow the header in list order, as LoadGameState expects them.
  h.count = GetCount();
  if (!WriteGuardedBlock(file, h)) return false;
  for (LagerNode& l : lager_)
    if (!WriteGuardedBlock(file, l)) return false;
  return true;
}

void zelager_InitGlobalData() { LoadDiebesgut(); }
void zelager_ExitGlobalData() {}
