// The sums of the property use actions: rents and their limits, notice periods, permit kinds, the
// area of a house image and what building and demolishing cost and take.
#include <gtest/gtest.h>

#include "game/city/zecity.h"
#include "game/city/zeimmobi.h"

namespace {

TEST(PropertySums, RentsStayWithinHalfAndTwiceTheStandard) {
  EXPECT_EQ(StandardRent(4, 50), 15000u);
  // A typed rent of 1 on a standard rent of 1,000 becomes 500; one of 5,000 becomes 2,000.
  EXPECT_EQ(ClampRent(1, 1000), 500u);
  EXPECT_EQ(ClampRent(5000, 1000), 2000u);
  EXPECT_EQ(ClampRent(1234, 1000), 1234u);
  EXPECT_TRUE(RentCanFall(501, 1000));
  EXPECT_FALSE(RentCanFall(500, 1000));
  EXPECT_TRUE(RentCanRise(1999, 1000));
  EXPECT_FALSE(RentCanRise(2000, 1000));
  struct row {
    uint32_t rent;
    int16_t question;
  };
  for (const row r : {row{699, 129}, row{700, 0}, row{1300, 0}, row{1301, 130}})
    EXPECT_EQ(RentQuestion(r.rent, 1000), r.question) << r.rent;
  // Preparing a letting costs double, except on categories 256 and 2.
  Location l;
  l.house_size = 4;
  for (const auto& [category, cost] : {std::pair{256u, 15000u}, {2u, 15000u}, {8u, 30000u}, {64u, 30000u}}) {
    l.category = category;
    EXPECT_EQ(LeasePreparationCost(l, 50), cost) << category;
  }
}

TEST(PropertySums, NoticePeriodsAndPermitKinds) {
  struct row {
    int32_t days;
    int16_t period;
  };
  for (const row r : {row{0, 7}, row{29, 7}, row{30, 14}, row{89, 14}, row{90, 30}, row{100, 30}, row{179, 30},
                      row{180, 90}, row{200, 90}})
    EXPECT_EQ(NoticePeriod(r.days), r.period) << r.days;
  for (int16_t bit = 0; bit < 12; bit++)
    EXPECT_EQ(PermitKindAllowed(bit), bit == 1 || bit == 3 || bit == 5 || bit == 6 || bit == 8 || bit == 9 || bit == 10)
        << bit;
}

TEST(PropertySums, BuildingAndDemolishingByOption) {
  // A house of 4 x 3 cells (48 x 36 pixels) has 900 square metres.
  EXPECT_EQ(HouseArea(48, 36), 900);
  EXPECT_EQ(HouseArea(11, 200), 0);
  // Left to right in 16 bits: (600 / 12) x 1400 = 70,000 wraps to 4,464, / 12 = 372, x 75 = 27,900.
  EXPECT_EQ(HouseArea(600, 1400), 27900);
  struct row {
    bool build;
    int16_t option;
    uint32_t base_days, days, base_price, price;
    int16_t stage_days;
  };
  // Days are truncated after the factor in floating point: 90 x 0.7 gives 62.
  const row rows[] = {
      {true, 0, 810, 810, 3600000, 3600000, 81},  {true, 1, 810, 567, 3600000, 4680000, 56},
      {true, 2, 810, 972, 3600000, 2880000, 97},  {true, 3, 810, 1215, 3600000, 1800000, 121},
      {false, 0, 90, 90, 450000, 450000, 15},     {false, 1, 90, 62, 450000, 585000, 10},
      {false, 3, 90, 135, 450000, 225000, 22},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << (r.build ? "build " : "demolish ") << r.option);
    const BuildingWork w = r.build ? ConstructionWork(48, 36, r.option, 0) : DemolitionWork(48, 36, r.option, 0);
    EXPECT_EQ(w.area, 900);
    EXPECT_EQ(w.base_days, r.base_days);
    EXPECT_EQ(w.days, r.days);
    EXPECT_EQ(w.base_price, r.base_price);
    EXPECT_EQ(w.price, r.price);
    EXPECT_EQ(w.stage_days, r.stage_days);
  }
  // Small houses: at least 150 days to build, 30 to demolish.
  EXPECT_EQ(ConstructionWork(12, 12, 0, 0).base_days, 150u);
  EXPECT_EQ(DemolitionWork(24, 24, 0, 0).base_days, 30u);
  // The fee is a fifth of the base price, lowered by the bribery level.
  EXPECT_EQ(ConstructionWork(48, 36, 1, 0).fee, 720000u);
  EXPECT_EQ(ConstructionWork(48, 36, 1, 25).fee, 540000u);
  EXPECT_EQ(DemolitionWork(48, 36, 0, 99).fee, 900u);
}

}  // namespace
