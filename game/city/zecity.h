// The city model: a location for every lot of the map, a block for every block of lots, the price
// tables of the nine quarters, and the city's daily life.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/qzrecord.h"
#include "game/frame/zedate.h"
#include "game/frame/zestatus.h"

inline constexpr int CITY_QUARTERS = 9;
inline constexpr int CITY_MAX_LOCATIONS = 4096;
inline constexpr int CITY_MAX_BLOCKS = 100;
inline constexpr int CITY_RECORD_SIZE = 16904;
inline constexpr int LOCATION_RECORD_SIZE = 176;
inline constexpr int BLOCK_RECORD_SIZE = 26;

// Owner codes besides the organisations 0 to 3 and the private owners 7 to 48.
enum : int16_t { OWNER_NONE = 4, OWNER_PUBLIC = 5, OWNER_PRIVATE_FIRST = 7, OWNER_PRIVATE_LAST = 48 };

// A location of the city.
struct Location {
  int16_t id = 0;
  int16_t quarter = 0;
  int16_t block = 0;
  int16_t street = 0;
  uint8_t house_type = 1;     // 1: empty lot
  uint32_t category = 0;      // a single bit
  int16_t lot_size = 0;       // cells of 100 square metres
  int16_t house_size = 0;     // cells of 75 square metres of building area
  uint32_t value = 0;
  uint16_t age = 0;
  int16_t owner = OWNER_NONE; // 0 to 3 the organisations, 4 none, 5 public, 7 to 48 private owners
  int32_t running_costs = 0;
  uint8_t for_sale = 0;
  Date purchase_date;
  uint32_t offer_price = 0;   // the asking price while it is offered
  uint32_t purchase_price = 0;
  int16_t sale_days = 0;
  uint8_t leased = 0;
  int16_t lease_offer_days = 0;
  uint32_t rent = 0;
  Date lease_start;
  int16_t notice_days = 0;
  uint8_t operated = 0;
  Date operation_start;
  int32_t operation_costs_total = 0;
  int32_t operation_income_total = 0;
  uint32_t operation_costs = 0;
  uint32_t operation_income = 0;
  uint8_t permit_pending = 0;
  uint8_t permit_granted = 0;
  Date permit_date;
  float permit_hour = 0;
  uint32_t permit_category = 0;
  uint8_t under_construction = 0;
  uint32_t construction_price = 0;
  uint32_t construction_fee = 0;
  Date construction_start;
  Date construction_end;
  int16_t stage_days = 0;
  int16_t stage_countdown = 0;
  uint8_t being_demolished = 0;
  uint8_t reserved_flag = 0;  // always 0, cleared with the state flags
  uint32_t demolition_price = 0;
  uint32_t demolition_fee = 0;
  Date demolition_start;
  Date demolition_end;
  Date last_crime_date;

  // Value and running costs from the quarter's land and building price.
  void Reprice(int32_t land_price, int32_t building_price);
  // Turns the location into an empty lot and clears its sale, lease, business and building state.
  static void DestroyBuilding(Location& location);
  // Gives the location to a private owner and clears the same state.
  static void ResetOwner(Location& location);
  // The colour of a player's organisation for owner codes 0 to 3, any other code as it is.
  static int16_t GetOwnerColour(const Location& location);
};

template <class S>
void sync(S& s, Location& l) {
  s.i16("id", l.id);
  s.check(l.id >= 1 && l.id <= 1199, "id");
  s.i16("quarter", l.quarter);
  s.check(l.quarter >= 0 && l.quarter < CITY_QUARTERS, "quarter");
  s.i16("block", l.block);
  s.check(l.block >= 0 && l.block < CITY_MAX_BLOCKS, "block");
  s.i16("street", l.street);
  s.u8("house_type", l.house_type);
  s.check(l.house_type >= 1 && l.house_type <= 46, "house_type");
  s.pad("reserved", 3);
  s.u32("category", l.category);
  s.i16("lot_size", l.lot_size);
  s.i16("house_size", l.house_size);
  s.u32("value", l.value);
  s.u16("age", l.age);
  uint16_t owner = uint16_t(l.owner);
  s.u16("owner", owner);
  l.owner = int16_t(owner);
  s.check(owner <= OWNER_PUBLIC || (owner >= OWNER_PRIVATE_FIRST && owner <= OWNER_PRIVATE_LAST), "owner");
  s.i32("running_costs", l.running_costs);
  s.u8("for_sale", l.for_sale);
  s.pad("reserved", 1);
  sync_date(s, "purchase_date", l.purchase_date);
  s.u32("offer_price", l.offer_price);
  s.u32("purchase_price", l.purchase_price);
  s.i16("sale_days", l.sale_days);
  s.u8("leased", l.leased);
  s.pad("reserved", 1);
  s.i16("lease_offer_days", l.lease_offer_days);
  s.pad("reserved", 2);
  s.u32("rent", l.rent);
  sync_date(s, "lease_start", l.lease_start);
  s.i16("notice_days", l.notice_days);
  s.u8("operated", l.operated);
  s.pad("reserved", 1);
  sync_date(s, "operation_start", l.operation_start);
  s.i32("operation_costs_total", l.operation_costs_total);
  s.i32("operation_income_total", l.operation_income_total);
  s.u32("operation_costs", l.operation_costs);
  s.u32("operation_income", l.operation_income);
  s.pad("reserved", 1);
  s.u8("permit_pending", l.permit_pending);
  s.u8("permit_granted", l.permit_granted);
  s.pad("reserved", 1);
  sync_date(s, "permit_date", l.permit_date);
  s.pad("reserved", 2);
  s.f32("permit_hour", l.permit_hour);
  s.u32("permit_category", l.permit_category);
  s.u8("under_construction", l.under_construction);
  s.pad("reserved", 7);
  s.u32("construction_price", l.construction_price);
  s.u32("construction_fee", l.construction_fee);
  sync_date(s, "construction_start", l.construction_start);
  sync_date(s, "construction_end", l.construction_end);
  s.i16("stage_days", l.stage_days);
  s.i16("stage_countdown", l.stage_countdown);
  s.u8("being_demolished", l.being_demolished);
  s.u8("reserved_flag", l.reserved_flag);
  s.pad("reserved", 2);
  s.u32("demolition_price", l.demolition_price);
  s.u32("demolition_fee", l.demolition_fee);
  sync_date(s, "demolition_start", l.demolition_start);
  sync_date(s, "demolition_end", l.demolition_end);
  sync_date(s, "last_crime_date", l.last_crime_date);
  s.pad("reserved", 2);
}

// A block of lots and the two claims on it (type 2 and type 3 activities).
struct Block {
  int16_t id = 0;   // also its line in the block-name text
  uint8_t claimed2 = 0, contested2 = 0;
  uint16_t holder2 = 0;
  int16_t holder_activity2 = 0;
  uint16_t challenger2 = 0;
  int16_t challenger_activity2 = 0;
  int16_t success_count = 0;
  int16_t last_actor = 0;
  uint8_t claimed3 = 0, contested3 = 0;
  uint16_t holder3 = 0;
  int16_t holder_activity3 = 0;
  uint16_t challenger3 = 0;
  int16_t challenger_activity3 = 0;
};

template <class S>
void sync(S& s, Block& b) {
  s.i16("id", b.id);
  s.check(b.id >= 1 && b.id < CITY_MAX_BLOCKS, "id");
  s.u8("claimed2", b.claimed2);
  s.u8("contested2", b.contested2);
  s.u16("holder2", b.holder2);
  s.check(b.holder2 <= 3, "holder2");
  s.i16("holder_activity2", b.holder_activity2);
  s.u16("challenger2", b.challenger2);
  s.check(b.challenger2 <= 3, "challenger2");
  s.i16("challenger_activity2", b.challenger_activity2);
  s.i16("success_count", b.success_count);
  s.i16("last_actor", b.last_actor);
  s.u8("claimed3", b.claimed3);
  s.u8("contested3", b.contested3);
  s.u16("holder3", b.holder3);
  s.check(b.holder3 <= 3, "holder3");
  s.i16("holder_activity3", b.holder_activity3);
  s.u16("challenger3", b.challenger3);
  s.check(b.challenger3 <= 3, "challenger3");
  s.i16("challenger_activity3", b.challenger_activity3);
}

// The city's header record: the price tables and the two counts (the pointer slots are not kept).
struct CityHeader {
  int32_t land_price[CITY_QUARTERS] = {};
  int32_t building_price[CITY_QUARTERS] = {};
  float price_factor = 0;
  int32_t rent_price[CITY_QUARTERS] = {};
  uint16_t location_count = 0;
  uint16_t block_count = 0;
};

template <class S>
void sync(S& s, CityHeader& h) {
  for (int32_t& v : h.land_price) s.i32("land_price", v);
  for (int32_t& v : h.building_price) s.i32("building_price", v);
  s.f32("price_factor", h.price_factor);
  for (int32_t& v : h.rent_price) s.i32("rent_price", v);
  s.u16("location_count", h.location_count);
  s.check(h.location_count <= CITY_MAX_LOCATIONS, "location_count");
  s.pad("reserved", 2);
  for (int i = 0; i < CITY_MAX_LOCATIONS; ++i) s.pointer("locations");
  s.u16("block_count", h.block_count);
  s.check(h.block_count <= CITY_MAX_BLOCKS, "block_count");
  s.pad("reserved", 2);
  for (int i = 0; i < CITY_MAX_BLOCKS; ++i) s.pointer("blocks");
}

class CityNode {
 public:
  int32_t ground_price[CITY_QUARTERS] = {};     // land price of one unit of lot size
  int32_t building_price[CITY_QUARTERS] = {};
  float price_factor = 0;
  int32_t rent_price[CITY_QUARTERS] = {};

  CityNode() = default;
  CityNode(const CityNode&) = delete;
  CityNode& operator=(const CityNode&) = delete;

  // The city of the map: the new-game prices, a location for every lot, a block for every block.
  void InitNewGame();
  bool LoadGameState(std::FILE* file);
  bool SaveGameState(std::FILE* file);
  // The sale and lease countdowns, then every contested claim fought out (type 3, then type 2).
  void ResolveBlockContests();
  // One roll per location: sales of offered properties, then the owners' own rules.
  void NextDayComputerPlayers();
  void NextDayPrivateOwners();
  // Two draws: on random(100) < 20 a random quarter's land price rises by 5 to 24 percent, and
  // every location is repriced after the raise.
  void ChangeQuarterPrices();
  // Every building a year older, repriced.
  void AgeLocations();
  // The current player's properties: offers run out, building, permits, notices, tenants.
  void NextDayPlayer();
  // Rent, running costs and business income of the current player's properties.
  void NextMonthPlayer();
  void NextYear() {}
  // Gives every location of the owner to a random private owner and clears its owner marks.
  void ResetOwnerLocations(int16_t owner);

  // Appends a copy; fatal past 4,096 locations or 100 blocks.
  void Add(const Location& location);
  void Add(const Block& block);
  // Fatal for an id that no location (block) has.
  int16_t FindLocationNr(int16_t id) const;
  int16_t FindBlockNr(int16_t id) const;
  // Fatal for an index at or past the count.
  int16_t FindLocationID(int16_t nr) const;
  uint16_t GetLocationCount() const { return uint16_t(locations_.size()); }
  uint16_t GetBlockCount() const { return uint16_t(blocks_.size()); }
  Location& location(int nr) { return locations_[size_t(nr)]; }
  const Location& location(int nr) const { return locations_[size_t(nr)]; }
  Block& block(int nr) { return blocks_[size_t(nr)]; }
  const Block& block(int nr) const { return blocks_[size_t(nr)]; }

  int16_t CountOwnerLocations(int16_t owner) const;
  uint32_t GetOwnerValue(int16_t owner) const;
  // Running costs summed (32 bits, as stored).
  uint32_t GetOwnerCosts(int16_t owner) const;
  // Square metres of building area.
  int32_t GetOwnerBuildingArea(int16_t owner) const;
  // From a random index on, cyclically, the first location with a category bit of mask; -1 none.
  int16_t GetRandomLocation(uint32_t mask) const;
  int16_t GetRandomBlock() const;
  // The most lots of any block into LargestBlock.
  void FindLargestBlock();
  void Reprice();

 private:
  std::vector<Location> locations_;
  std::vector<Block> blocks_;
};

// What the city's daily life did since the counts were last cleared.
struct CityStats {
  uint32_t contests = 0, sales = 0, constructions = 0, demolitions = 0;
};
extern CityStats CityCounts;

class text;
// Line `line` of text resource id (loaded as t), a format taking one string per argument, filled
// in; a line asking for other arguments is fatal.
std::string FormatLine(const text& t, int16_t id, int16_t line, const std::vector<std::string>& args);
// Line n of a name text (owners, quarters, streets, house types, businesses, blocks); empty when
// the text has no such line.
const char* NameLine(int16_t id, int n);
// The property's ad (article K1 with its house image) into the newspaper's real-estate section,
// keyed by its id, replacing an earlier one.
void PlaceSaleAd(const Location& location, const Date& date, int16_t days);
// With the day's roll r: an offered property bought by a computer organisation (or a private owner);
// false when it stays on offer.
bool SellOffered(Location& location, int r, bool to_private);
// With the day's roll r, the first of the owner's rules that applies: offer, start building or
// demolition, building under way, offer run out.
void ApplyOwnerRules(Location& location, int r, bool is_private);
// A business's monthly income by house type, before the random share.
double BusinessIncome(int house_type);

// The most lots of any block of the map (the crime planning reads it).
extern int LargestBlock;

int16_t OwnerColour(uint16_t code);
// The location id of the organisation's headquarters (house type colour + 42), or -1.
int16_t FindHeadquarters(uint16_t colour);
// The number of the single set bit of mask.
int16_t BitNumber(uint32_t mask);
void zecity_InitGlobalData();
void zecity_ExitGlobalData();
