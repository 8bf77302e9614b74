// The real-estate department.
#include "game/city/zeimmobi.h"

#include <algorithm>

#include "game/city/zecity.h"

// Holds a bit number and not a mask: the list shifts 1 by it before testing a location's category.
int16_t PropertyListKind = 1;
bool PropertyMapChanged = false;

// PropertyMapChanged is left alone here, since the map pick clears it itself before each dialog.
void zeimmobi_InitGlobalData() { PropertyListKind = 1; }
void zeimmobi_ExitGlobalData() {}

uint32_t BusinessInvestment(int house_type, int16_t house_size) {
  return uint32_t(BusinessIncome(house_type) * house_size * 0.25);
}
uint32_t BusinessMonthlyCosts(uint32_t investment, int32_t draw) {
  return uint32_t(draw * 0.2 + investment / 10);
}
uint32_t BusinessMonthlyIncome(uint32_t investment, int32_t draw) { return uint32_t(draw + investment / 5); }

uint32_t StandardRent(int16_t house_size, int32_t rent_price) {
  // Widened to 64 bits before multiplying, so the product is complete until the final cast narrows
  // it.
  return uint32_t(int64_t(house_size) * rent_price * 75);
}

uint32_t LeasePreparationCost(const Location& location, int32_t rent_price) {
  const int factor = location.category == 256 || location.category == 2 ? 1 : 2;
  return uint32_t(int64_t(location.house_size) * 75 * rent_price * factor);
}

uint32_t ClampRent(uint32_t rent, uint32_t standard) { return std::clamp(rent, standard / 2, standard * 2); }
bool RentCanFall(uint32_t rent, uint32_t standard) { return rent > standard / 2; }
bool RentCanRise(uint32_t rent, uint32_t standard) { return rent < standard * 2; }

int16_t RentQuestion(uint32_t rent, uint32_t standard) {
  if (rent < standard * 0.7) return 129;
  if (rent > standard * 1.3) return 130;
  return 0;
}

// Each limit already belongs to the longer period: day 29 gives 7, day 30 gives 14 and day 180
// gives 90.
int16_t NoticePeriod(int32_t days_let) {
  if (days_let < 30) return 7;
  if (days_let < 90) return 14;
  if (days_let < 180) return 30;
  return 90;
}

bool PermitKindAllowed(int16_t bit) {
  for (int16_t b : {1, 3, 5, 6, 8, 9, 10})
    if (b == bit) return true;
  return false;
}

// Each division drops its remainder, so the order decides the result: 120 x 60 gives 10, 600, 50
// and then 3750, and a width of 131 gives the same.
uint16_t HouseArea(uint16_t width, uint16_t height) {
  uint16_t a = uint16_t(width / 12);
  a = uint16_t(a * height);
  a = uint16_t(a / 12);
  return uint16_t(a * 75);
}

namespace {

BuildingWork work(uint16_t width, uint16_t height, int16_t option, uint16_t bribery_level, bool build) {
  BuildingWork w;
  // The option indexes two tables of four entries, so it is forced into 0..3 first.
  option = std::clamp<int16_t>(option, 0, 3);
  w.area = HouseArea(width, height);
  if (build) {
    // 90 days for each full hundred of area, but at least 150: 199 gives 150, 200 gives 180 and
    // 3750 gives 3330.
    w.base_days = std::max<uint32_t>(uint32_t(w.area / 100) * 90, 150);
    w.base_price = uint32_t(w.area * 4000.0);
  } else {
    w.base_days = w.area / 250 == 0 ? 30 : uint32_t(w.area / 250) * 30;
    w.base_price = uint32_t(w.area * 500.0);
  }
  w.price = uint32_t(w.base_price * kOptionCost[option]);
  w.days = uint32_t(w.base_days * kOptionDuration[option]);
  // The fee falls with the bribery level: (100 - L) / 100 in floating point.
  const double level = std::min<uint16_t>(bribery_level, 100);
  // Taken from the base price, so the chosen option does not change the fee: a base price of
  // 15000000 at level 50 gives 1500000, and level 100 gives 0.
  w.fee = uint32_t((100.0 - level) / 100.0 * w.base_price * 0.2);
  // Rounded down, so the stages together can be shorter than the whole work: 4995 days of building
  // give 499 per stage.
  w.stage_days = int16_t(w.days / (build ? 10 : 6));
  return w;
}

}  // namespace

BuildingWork ConstructionWork(uint16_t width, uint16_t height, int16_t option, uint16_t bribery_level) {
  return work(width, height, option, bribery_level, true);
}
BuildingWork DemolitionWork(uint16_t width, uint16_t height, int16_t option, uint16_t bribery_level) {
  return work(width, height, option, bribery_level, false);
}

int16_t PropertyStatusText(const Location& l) {
  if (l.for_sale) return 427;
  if (l.lease_offer_days > 0 && !l.leased) return 428;
  if (l.leased && l.notice_days > 0) return 429;
  if (l.leased) return 430;
  if (l.operated) return 431;
  if (l.permit_pending) return 432;
  if (l.under_construction) return 433;
  if (l.being_demolished) return 434;
  if (l.permit_granted) return 435;
  return 436;
}

// The position in the table is the action number that the property dialog switches on. An owned,
// idle property of category 32 passes 0, 2, 4 and 6, which fills all four places.
int16_t PropertyActions(const Location& l, int16_t player, int16_t actions[4]) {
  const bool own = l.owner == player;
  const bool building = l.under_construction || l.being_demolished;
  const bool idle = own && !l.leased && !l.for_sale && !building;
  const bool applies[7] = {
      idle && !l.operated && (l.category & 0x1A2) != 0,
      own && l.leased,
      idle && (l.category & 0x628) != 0,
      idle && !l.operated && l.category == 1,
      idle && !l.operated && l.category != 1 && l.category != 2048,
      !own && l.for_sale,
      own && !l.leased && !l.operated && !building && l.category != 2048,
  };
  int16_t n = 0;
  for (int16_t a = 0; a < 7 && n < 4; a++)
    if (applies[a]) actions[n++] = a;
  // Places left over get -1, which the dialog reads as a button without an action.
  for (int16_t i = n; i < 4; i++) actions[i] = -1;
  return n;
}

int16_t NextListKind(int16_t kind, int16_t step) {
  int i = 0;
  while (i < 10 && kListKinds[i] != kind) i++;
  if (i == 10) return kListKinds[1];
  // The second modulo keeps the index from going negative: from index 0 a step of -1 gives -1,
  // then 9, which is kind 11.
  return kListKinds[((i + step) % 10 + 10) % 10];
}

int16_t BuyRefusal(const Location& l, int64_t money, uint16_t warehouses) {
  // Money is tested first, so a buyer short of money gets 113 even when the warehouses are full.
  if (money < int64_t(l.offer_price)) return 113;
  if (l.category == 64 && warehouses >= 20) return 332;
  return 0;
}

int16_t BuyQuestion(const Location& l) { return l.category == 1 ? 115 : 114; }

bool ProtectedOnPurchase(const Location& l) { return l.house_type == 4 || l.house_type == 5 || l.category == 64; }

uint32_t WarehouseCapacity(const Location& l) { return uint32_t(std::max<int16_t>(l.house_size, 0)) * 5000u; }

uint32_t SaleFee(uint32_t value) { return value / 100 + 50; }
uint32_t SalePriceLimit(uint32_t value) { return uint32_t(value * 1.5); }

int16_t SaleQuestion(uint32_t price, uint32_t value) {
  if (price < value * 0.7) return 120;
  if (price > value * 1.3) return 121;
  return 0;
}
bool PickOpensDialog(const Location& l) { return l.house_type != 46; }
