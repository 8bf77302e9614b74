// The city model.
#include "game/city/zecity.h"

#include <cmath>
#include <limits>

#include "engine/core/qzerror.h"
#include "engine/core/qzrandom.h"
#include "game/city/map.h"
#include "game/economy/zelager.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeplayer.h"
#include "game/media/zepaper.h"

// Builds the city from the map for a new game, prices its lots, answers lookups and totals by
// owner, and saves and loads the whole. InitNewGame fills the price tables first, because the
// locations it then creates are priced from them. A location's value and running costs are derived
// figures, so a change of price table, age or building must be followed by Reprice. LargestBlock
// is derived too and is not in the saved game, so it is worked out again after the blocks are
// built or loaded.
int LargestBlock = 0;

namespace {

// New-game prices, indexed by quarter. The city works on its own copies, and reprice_in_quarter
// falls back to these while no City exists.
constexpr int32_t kLandPrice[CITY_QUARTERS] = {200, 300, 400, 500, 600, 250, 350, 450, 550};
constexpr int32_t kBuildingPrice[CITY_QUARTERS] = {400, 600, 800, 1000, 1200, 500, 700, 900, 1100};
constexpr int32_t kRentPrice[CITY_QUARTERS] = {15, 20, 25, 13, 17, 20, 15, 22, 30};
constexpr uint32_t kPublicCategory = 16;
constexpr uint32_t kHeadquartersCategory = 2048;
constexpr uint8_t kPublicGround = 46;
// Colour 0 gives house type 42 and colour 3 gives 45, just below kPublicGround.
constexpr uint8_t kFirstHeadquarters = 42;

uint32_t saturate_u32(int64_t v) {
  if (v < 0) return 0;
  if (v > int64_t(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return uint32_t(v);
}

// Clears the sale, lease, business and building state of a location.
void clear_state(Location& l) {
  // Just flags and day counters are reset. Dates, prices and rent keep their old contents and mean
  // something only while their flag is set. Since for_sale goes too, a caller must deal with the
  // sale ad before calling this.
  l.for_sale = 0;
  l.sale_days = 0;
  l.leased = 0;
  l.lease_offer_days = 0;
  l.notice_days = 0;
  l.operated = 0;
  l.permit_pending = 0;
  l.permit_granted = 0;
  l.under_construction = 0;
  l.being_demolished = 0;
  l.reserved_flag = 0;
}

void reprice_in_quarter(Location& l) {
  // A quarter outside 0 to 8 is priced as quarter 0, which keeps the table index in range.
  const int q = l.quarter >= 0 && l.quarter < CITY_QUARTERS ? l.quarter : 0;
  if (City)
    l.Reprice(City->ground_price[q], City->building_price[q]);
  else
    l.Reprice(kLandPrice[q], kBuildingPrice[q]);
}

}  // namespace

// ---------------------------------------------------------------- locations

// In 64 bits and saturated: ages past 100 take the building's share below zero, and a long game's
// prices would wrap a 32-bit product.
void Location::Reprice(int32_t land_price, int32_t building_price) {
  // With land price 200, lot size 5, building price 400, house size 4 and age 20, the land gives
  // 100,000 and the building 120,000 less 20 percent, 96,000. The value is 196,000 and the running
  // costs are 20 * 196,000 / 4,000 = 980.
  int64_t v = int64_t(land_price) * lot_size * 100;
  if (house_type != 1) {
    const int64_t share = int64_t(house_size) * 75 * building_price;
    v += int64_t(double(share) * (100.0 - double(age)) / 100.0);
  }
  value = saturate_u32(v);
  // Uses the value just stored, so it must come after it. At age 0 the running costs are 0.
  running_costs = int32_t(std::min<int64_t>(int64_t(age) * value / 4000, std::numeric_limits<int32_t>::max()));
}

void Location::DestroyBuilding(Location& l) {
  if (Map && l.id >= 1 && l.id < MAP_LOTS) {
    Map->set_flag(l.id, 0);
    // Only a house that stands comes down: the lot may be empty already.
    if (Map->has_house(l.id)) Map->destroy_house(l.id);
  }
  // Must run before clear_state, which wipes the for_sale flag tested here.
  if (l.for_sale && NewsPaper) NewsPaper->DeleteArticleByKey(1, l.id);
  l.house_type = 1;
  l.category = 1;
  l.house_size = 0;
  clear_state(l);
  // Comes last because Reprice reads the new house type. The age is kept, so it still counts in
  // the lot's running costs.
  reprice_in_quarter(l);
}

void Location::ResetOwner(Location& l) {
  if (l.for_sale && NewsPaper) NewsPaper->DeleteArticleByKey(1, l.id);
  // The draw of 0 to 41 gives owners 7 to 48. The map's owner mark is left to the caller.
  l.owner = int16_t(random(42) + OWNER_PRIVATE_FIRST);
  clear_state(l);
}

int16_t OwnerColour(uint16_t code) {
  // A negative owner arrives as a large unsigned code, fails this test and is cast back to the
  // same negative number.
  if (code <= 3 && Player[code]) return int16_t(Player[code]->GetColor());
  return int16_t(code);
}

int16_t Location::GetOwnerColour(const Location& location) { return OwnerColour(uint16_t(location.owner)); }

// ---------------------------------------------------------------- the city

// The headquarters of an organisation: the location of house type colour + 42.
int16_t FindHeadquarters(uint16_t colour) {
  if (!City) return -1;
  for (int i = 0; i < City->GetLocationCount(); ++i)
    if (City->location(i).house_type == colour + kFirstHeadquarters) return City->location(i).id;
  return -1;
}

void CityNode::InitNewGame() {
  SetHeadquartersFinder(FindHeadquarters);
  for (int q = 0; q < CITY_QUARTERS; ++q) {
    ground_price[q] = kLandPrice[q];
    building_price[q] = kBuildingPrice[q];
    rent_price[q] = kRentPrice[q];
  }
  price_factor = 1.0f;
  // Without a map the city has prices but no locations or blocks.
  if (!Map) return;
  map_location m;
  for (int16_t id = Map->next_location(1, m); id; id = Map->next_location(0, m)) {
    // House type 0 gets no location; the saved-game check accepts types 1 to 46 only.
    if (m.house_type == 0) continue;
    Location l;
    l.id = m.id;
    l.quarter = int16_t(m.quarter);
    l.block = int16_t(m.block);
    l.street = int16_t(m.street);
    l.house_type = uint8_t(m.house_type);
    l.lot_size = int16_t(m.lot_size);
    l.house_size = int16_t(m.house_size);
    l.category = uint32_t(uint16_t(map::house_category(m.house_type)));
    // Name lines count from 1, so street 0 would show an empty name.
    if (l.street == 0) {
      l.street = 1;
      debug_log("ERROR: Strasse ung\x81ltig");
    }
    if (l.category == kPublicCategory) {
      l.owner = OWNER_PUBLIC;
    } else if (l.category == kHeadquartersCategory) {
      // The headquarters goes to the player whose colour matches its house type. If none matches,
      // the owner stays OWNER_NONE. The map's lot stores the colour plus 1.
      for (uint16_t p = 0; p < 4; ++p)
        if (Player[p] && Player[p]->GetColor() + kFirstHeadquarters == l.house_type) {
          l.owner = int16_t(p);
          Map->lots[l.id].owner = uint8_t(Player[p]->GetColor() + 1);
        }
    } else if (l.house_type == kPublicGround) {
      l.owner = OWNER_PUBLIC;
    } else {
      l.owner = int16_t(random(42) + OWNER_PRIVATE_FIRST);
    }
    // Drawn before Reprice, which reads it. Ages 0 to 99 leave the building some share of its
    // value.
    l.age = uint16_t(random(100));
    l.Reprice(ground_price[l.quarter], building_price[l.quarter]);
    Add(l);
  }
  const int blocks = Map->get_block_count();
  // Block ids count from 1, so in a new city block id 1 stands at index 0.
  for (int b = 1; b <= blocks; ++b) {
    Block block;
    block.id = int16_t(b);
    Add(block);
  }
  debug_log("BLOCKAM: %u", unsigned(blocks));
  FindLargestBlock();
}

void CityNode::Add(const Location& location) {
  if (locations_.size() > CITY_MAX_LOCATIONS - 1) {
    SET_ERROR_LOCATION();
    fatal_error("Too many locations CityNode::Add");
  }
  locations_.push_back(location);
}

void CityNode::Add(const Block& block) {
  if (blocks_.size() >= CITY_MAX_BLOCKS) {
    SET_ERROR_LOCATION();
    fatal_error("Too many blocks CityNode::Add");
  }
  blocks_.push_back(block);
}

// Turns an id into an index for location(). The two differ because ids come from the map and lots
// may have been skipped.
int16_t CityNode::FindLocationNr(int16_t id) const {
  for (size_t i = 0; i < locations_.size(); ++i)
    if (locations_[i].id == id) return int16_t(i);
  SET_ERROR_LOCATION();
  fatal_error("ID not found CityNode::FindLocationNr (ID: %d)", int(id));
  return 0;
}

int16_t CityNode::FindBlockNr(int16_t id) const {
  for (size_t i = 0; i < blocks_.size(); ++i)
    if (blocks_[i].id == id) return int16_t(i);
  SET_ERROR_LOCATION();
  fatal_error("ID not found CityNode::FindBlockNr (ID: %d)", int(id));
  return 0;
}

int16_t CityNode::FindLocationID(int16_t nr) const {
  if (nr < 0 || size_t(nr) >= locations_.size()) {
    SET_ERROR_LOCATION();
    fatal_error("NR not found CityNode::FindLocationID");
    return 0;
  }
  return locations_[size_t(nr)].id;
}

int16_t CityNode::CountOwnerLocations(int16_t owner) const {
  int16_t n = 0;
  // The comparison adds 1 for a match and 0 otherwise.
  for (const Location& l : locations_) n = int16_t(n + (l.owner == owner));
  return n;
}

uint32_t CityNode::GetOwnerValue(int16_t owner) const {
  uint32_t v = 0;
  for (const Location& l : locations_)
    if (l.owner == owner) v += l.value;
  return v;
}

uint32_t CityNode::GetOwnerCosts(int16_t owner) const {
  uint32_t v = 0;
  for (const Location& l : locations_)
    if (l.owner == owner) v += uint32_t(l.running_costs);
  return v;
}

int32_t CityNode::GetOwnerBuildingArea(int16_t owner) const {
  int32_t v = 0;
  for (const Location& l : locations_)
    if (l.owner == owner) v += l.house_size;
  // Cells become square metres once, after the sum: 14 cells give 1,050.
  return v * 75;
}

int16_t CityNode::GetRandomLocation(uint32_t mask) const {
  const int n = int(locations_.size());
  if (n == 0) return -1;
  const int start = random(n);
  for (int k = 0; k < n; ++k) {
    // With five locations and start 3 the order is 3, 4, 0, 1, 2. The choice is not even: a match
    // that follows a long run of other categories is picked more often.
    const Location& l = locations_[size_t((start + k) % n)];
    if (l.category & mask) return l.id;
  }
  return -1;
}

int16_t CityNode::GetRandomBlock() const {
  // 0 is no block's id, so it tells the caller there is none.
  if (blocks_.empty()) return 0;
  return blocks_[size_t(random(int32_t(blocks_.size())))].id;
}

void CityNode::FindLargestBlock() {
  LargestBlock = 0;
  if (!Map) return;
  for (const Block& b : blocks_) LargestBlock = std::max(LargestBlock, Map->get_block_size(b.id));
}

void CityNode::Reprice() {
  // The quarter indexes the tables unchecked, so it must lie in 0 to 8, as sync checks.
  for (Location& l : locations_) l.Reprice(ground_price[l.quarter], building_price[l.quarter]);
}

// Saturated: over a long game the raises would carry a price past 32 bits.
void CityNode::ChangeQuarterPrices() {
  for (int draw = 0; draw < 2; ++draw) {
    if (random(100) >= 20) continue;
    const int q = random(9);
    const int a = random(20);
    // The factor is narrowed to float before use, which can show after truncation: a = 5 takes 200
    // to 220, but a = 0 gives slightly less than 1.05 and takes 200 to 209.
    const float factor = float(1.0 + (a + 5) / 100.0);
    const double raised = std::trunc(double(ground_price[q]) * double(factor));
    // Compared as a double, since converting a double too large for int32_t is undefined.
    ground_price[q] = raised > double(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                            : int32_t(raised);
    Reprice();
  }
}

void CityNode::AgeLocations() {
  for (Location& l : locations_) {
    // Stopping at 65,535 keeps the age from wrapping to 0, which would make an old building new.
    if (l.age < std::numeric_limits<uint16_t>::max()) ++l.age;
    l.Reprice(ground_price[l.quarter], building_price[l.quarter]);
  }
}

// ---------------------------------------------------------------- saved game

bool CityNode::SaveGameState(std::FILE* file) {
  CityHeader h;
  std::copy(std::begin(ground_price), std::end(ground_price), h.land_price);
  std::copy(std::begin(building_price), std::end(building_price), h.building_price);
  h.price_factor = price_factor;
  std::copy(std::begin(rent_price), std::end(rent_price), h.rent_price);
  // The loader sizes its lists from these counts, so the header goes first and the records follow
  // in list order.
  h.location_count = GetLocationCount();
  h.block_count = GetBlockCount();
  if (!WriteGuardedBlock(file, h)) return false;
  for (Location& l : locations_)
    if (!WriteGuardedBlock(file, l)) return false;
  for (Block& b : blocks_)
    if (!WriteGuardedBlock(file, b)) return false;
  return true;
}

bool CityNode::LoadGameState(std::FILE* file) {
  CityHeader h;
  if (!ReadGuardedBlock(file, h, "city")) return false;
  // Everything is read into local lists, and the members change only after the last record, so a
  // failed load leaves the city as it was.
  std::vector<Location> locations(h.location_count);
  for (uint16_t i = 0; i < h.location_count; ++i)
    if (!ReadGuardedBlock(file, locations[i], block_name("location", i))) return false;
  std::vector<Block> blocks(h.block_count);
  for (uint16_t i = 0; i < h.block_count; ++i)
    if (!ReadGuardedBlock(file, blocks[i], block_name("block", i))) return false;
  std::copy(std::begin(h.land_price), std::end(h.land_price), ground_price);
  std::copy(std::begin(h.building_price), std::end(h.building_price), building_price);
  price_factor = h.price_factor;
  std::copy(std::begin(h.rent_price), std::end(h.rent_price), rent_price);
  locations_.swap(locations);
  blocks_.swap(blocks);
  // Block sizes come from the map, so the map must be in place before the city is loaded.
  FindLargestBlock();
  return true;
}

// 2048 gives 11. The mask must not be 0, which has no logarithm.
int16_t BitNumber(uint32_t mask) { return int16_t(std::lround(std::log2(double(mask)))); }

// A loaded game does not pass through InitNewGame, so the finder is set here as well.
void zecity_InitGlobalData() { SetHeadquartersFinder(FindHeadquarters); }
void zecity_ExitGlobalData() {}
