// The real-estate department.
#include "game/city/zeimmobi.h"

#include <algorithm>

#include "game/city/zecity.h"

void ImmobilienScreen() {}
void zeimmobi_InitGlobalData() {}
void zeimmobi_ExitGlobalData() {}

uint32_t StandardRent(int16_t house_size, int32_t rent_price) {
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

uint16_t HouseArea(uint16_t width, uint16_t height) {
  uint16_t a = uint16_t(width / 12);
  a = uint16_t(a * height);
  a = uint16_t(a / 12);
  return uint16_t(a * 75);
}

namespace {

BuildingWork work(uint16_t width, uint16_t height, int16_t option, uint16_t bribery_level, bool build) {
  BuildingWork w;
  option = std::clamp<int16_t>(option, 0, 3);
  w.area = HouseArea(width, height);
  if (build) {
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
  w.fee = uint32_t((100.0 - level) / 100.0 * w.base_price * 0.2);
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
