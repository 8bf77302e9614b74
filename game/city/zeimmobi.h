// The real-estate department, and the sums of its property use actions.
#pragma once

#include <cstdint>

struct Location;

void ImmobilienScreen();
void zeimmobi_InitGlobalData();
void zeimmobi_ExitGlobalData();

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
