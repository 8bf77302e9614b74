// The real-estate department, and the sums of its property use actions.
#pragma once

#include <cstdint>

struct Location;

// The department screen: the newspaper's property ads, the list of the own properties by business
// kind and the map pick, each opening the property dialog; returns when the player leaves or the day
// is over.
void ImmobilienScreen();
// The sheet of a location with up to four action buttons, until the right button or the day's end.
void PropertyDialog(int16_t location_id);
// Locations picked on the map open the property dialog (house type 46 none) until the map is left.
void MapPickProperty();
void zeimmobi_InitGlobalData();
void zeimmobi_ExitGlobalData();

// The business kind (category bit 0..11) the property list shows; 1 at start.
extern int16_t PropertyListKind;
// Set by every action that changed the map: the next map pick builds its view again.
extern bool PropertyMapChanged;
// The tenant dialog's crime against the tenant: the crime planning's dialog for a new activity of
// type 9 on the location (none: the button only refuses a location already aimed at).
using tenant_crime_planner = void (*)(int16_t location_id);
void SetTenantCrimePlanner(tenant_crime_planner planner);

// Construction and demolition options 0..3 (normal, fast, cheaper, slow).
inline constexpr double kOptionDuration[4] = {1.0, 0.7, 1.2, 1.5};
inline constexpr double kOptionCost[4] = {1.0, 1.3, 0.8, 0.5};

// Letting: the standard rent S = house size x the quarter's rent price x 75.
uint32_t StandardRent(int16_t house_size, int32_t rent_price);
// The cost of preparing a letting: house size x 75 x rent price, doubled unless the lot's category
// is 256 or 2.
uint32_t LeasePreparationCost(const Location& location, int32_t rent_price);
// A typed rent within S / 2 .. 2 x S.
uint32_t ClampRent(uint32_t rent, uint32_t standard);
// The buttons -100 and +100: only while the rent is above S / 2, below 2 x S.
bool RentCanFall(uint32_t rent, uint32_t standard);
bool RentCanRise(uint32_t rent, uint32_t standard);
// The question before a rent far from S: general 129 below 0.7 S, 130 above 1.3 S; 0 none.
int16_t RentQuestion(uint32_t rent, uint32_t standard);
// The tenant's notice period by the days the lease has run: 7, 14, 30 or 90 days.
int16_t NoticePeriod(int32_t days_let);
// Opening a business of house type t: the investment I = trunc(T x house size x 0.25) with T the type's
// business income; the monthly costs trunc(random(I / 10) x 0.2 + I / 10) and income
// trunc(random(I / 5) + I / 5) for the draws given.
uint32_t BusinessInvestment(int house_type, int16_t house_size);
uint32_t BusinessMonthlyCosts(uint32_t investment, int32_t draw);
uint32_t BusinessMonthlyIncome(uint32_t investment, int32_t draw);
// Building permits may be applied for category bits 1, 3, 5, 6, 8, 9, 10.
bool PermitKindAllowed(int16_t bit);

// Building area of a house image of w x h pixels in square metres: ((w / 12) x h) / 12 x 75, left to
// right in unsigned 16-bit arithmetic.
uint16_t HouseArea(uint16_t width, uint16_t height);

// What a construction or a demolition of a house image costs and takes.
struct BuildingWork {
  uint16_t area = 0;
  uint32_t base_days = 0;
  uint32_t days = 0;          // with the option's duration factor
  uint32_t base_price = 0;
  uint32_t price = 0;         // with the option's cost factor
  uint32_t fee = 0;           // the authority's fee, lowered by the bribery level
  int16_t stage_days = 0;     // days of one stage: 10 stages to build, 6 to demolish
};
// bribery_level: the player's level at target 1, 0..100.
BuildingWork ConstructionWork(uint16_t width, uint16_t height, int16_t option, uint16_t bribery_level);
BuildingWork DemolitionWork(uint16_t width, uint16_t height, int16_t option, uint16_t bribery_level);

// The property list's status text (general 427..436), the first that applies.
int16_t PropertyStatusText(const Location& location);
// The actions 0..6 of the property dialog that apply for the player, the first four in table order;
// their count.
int16_t PropertyActions(const Location& location, int16_t player, int16_t actions[4]);
// The business kinds the list steps through (2 and 4 are skipped).
inline constexpr int16_t kListKinds[10] = {0, 1, 3, 5, 6, 7, 8, 9, 10, 11};
int16_t NextListKind(int16_t kind, int16_t step);
// A location picked on the map opens the property dialog unless its house type is 46.
bool PickOpensDialog(const Location& location);

// Buying: the refusal (general 113 without the money, 332 for a 21st warehouse) or 0, and the
// question asked (115 for an empty lot, else 114).
int16_t BuyRefusal(const Location& location, int64_t money, uint16_t warehouses);
int16_t BuyQuestion(const Location& location);
// Bought houses of types 4 and 5 and warehouses (category 64) are protected.
bool ProtectedOnPurchase(const Location& location);
// A bought warehouse holds house size x 5000, as 32 bits (it passes 16 bits from house size 14 on).
uint32_t WarehouseCapacity(const Location& location);

// Offering for sale, value V: the listing fee V / 100 + 50, the highest price trunc(1.5 V), the
// question before a price below 0.7 V (general 120) or above 1.3 V (121).
uint32_t SaleFee(uint32_t value);
uint32_t SalePriceLimit(uint32_t value);
int16_t SaleQuestion(uint32_t price, uint32_t value);
