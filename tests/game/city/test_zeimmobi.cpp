// The sums of the property use actions: rents and their limits, notice periods, permit kinds, the
// area of a house image and what building and demolishing cost and take.
#include <gtest/gtest.h>

#include <vector>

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

namespace {

TEST(PropertyDialog, StatusesInTheirOrder) {
  struct row {
    const char* what;
    void (*set)(Location&);
    int16_t text;
  };
  const row rows[] = {
      {"nothing", [](Location&) {}, 436},
      {"for sale before all", [](Location& l) { l.for_sale = 1; l.leased = 1; l.operated = 1; }, 427},
      {"offered to let", [](Location& l) { l.lease_offer_days = 5; l.operated = 1; }, 428},
      {"let, an offer no longer counts", [](Location& l) { l.lease_offer_days = 5; l.leased = 1; }, 430},
      {"let with notice", [](Location& l) { l.leased = 1; l.notice_days = 7; }, 429},
      {"business", [](Location& l) { l.operated = 1; l.permit_pending = 1; }, 431},
      {"permit applied for", [](Location& l) { l.permit_pending = 1; l.under_construction = 1; }, 432},
      {"construction", [](Location& l) { l.under_construction = 1; l.permit_granted = 1; }, 433},
      {"demolition", [](Location& l) { l.being_demolished = 1; l.permit_granted = 1; }, 434},
      {"permit granted", [](Location& l) { l.permit_granted = 1; }, 435},
  };
  for (const row& r : rows) {
    Location l;
    r.set(l);
    EXPECT_EQ(PropertyStatusText(l), r.text) << r.what;
  }
}

TEST(PropertyDialog, ActionsByStateAndCategory) {
  struct row {
    const char* what;
    uint32_t category;
    int16_t owner;
    void (*set)(Location&);
    std::vector<int16_t> actions;
  };
  const auto none = [](Location&) {};
  const row rows[] = {
      // Category 32 allows letting, a business, demolishing and selling.
      {"own house of category 32", 32, 0, none, {0, 2, 4, 6}},
      {"own empty lot", 1, 0, none, {3, 6}},
      {"own warehouse", 64, 0, none, {4, 6}},
      {"own headquarters", 2048, 0, none, {}},
      {"own shop of category 8", 8, 0, none, {2, 4, 6}},
      {"let", 2, 0, [](Location& l) { l.leased = 1; }, {1}},
      {"business running", 512, 0, [](Location& l) { l.operated = 1; }, {2}},
      {"under construction", 1, 0, [](Location& l) { l.under_construction = 1; }, {}},
      // For sale: only the sale action to its owner, only the buy action to the others.
      {"own, for sale", 32, 0, [](Location& l) { l.for_sale = 1; }, {6}},
      {"another's, for sale", 32, 2, [](Location& l) { l.for_sale = 1; }, {5}},
      {"another's", 32, 2, none, {}},
  };
  for (const row& r : rows) {
    Location l;
    l.category = r.category;
    l.owner = r.owner;
    r.set(l);
    int16_t a[4];
    const int16_t n = PropertyActions(l, 0, a);
    EXPECT_EQ(std::vector<int16_t>(a, a + n), r.actions) << r.what;
    for (int16_t i = n; i < 4; i++) EXPECT_EQ(a[i], -1);
  }
  EXPECT_EQ(NextListKind(1, 1), 3);
  EXPECT_EQ(NextListKind(3, -1), 1);
  EXPECT_EQ(NextListKind(11, 1), 0);
  EXPECT_EQ(NextListKind(0, -1), 11);
  Location shop;
  shop.house_type = 46;
  EXPECT_FALSE(PickOpensDialog(shop));
  shop.house_type = 45;
  EXPECT_TRUE(PickOpensDialog(shop));
}

TEST(PropertyDialog, BuyingAndOfferingForSale) {
  Location l;
  l.offer_price = 100000;
  l.category = 1;
  EXPECT_EQ(BuyQuestion(l), 115);
  l.category = 8;
  EXPECT_EQ(BuyQuestion(l), 114);
  EXPECT_EQ(BuyRefusal(l, 99999, 0), 113);
  EXPECT_EQ(BuyRefusal(l, 100000, 20), 0);
  l.category = 64;
  EXPECT_EQ(BuyRefusal(l, 100000, 19), 0);
  EXPECT_EQ(BuyRefusal(l, 100000, 20), 332);
  struct protect_row {
    uint8_t type;
    uint32_t category;
    bool protect;
  };
  for (const protect_row r : {protect_row{4, 8, true}, {5, 32, true}, {9, 64, true}, {6, 8, false}, {42, 2048, false}}) {
    l.house_type = r.type;
    l.category = r.category;
    EXPECT_EQ(ProtectedOnPurchase(l), r.protect) << int(r.type);
  }
  // The capacity passes 16 bits from house size 14 on.
  l.house_size = 14;
  EXPECT_EQ(WarehouseCapacity(l), 70000u);
  EXPECT_EQ(SaleFee(250000), 2550u);
  EXPECT_EQ(SalePriceLimit(250001), 375001u);
  EXPECT_EQ(SaleQuestion(174999, 250000), 120);
  EXPECT_EQ(SaleQuestion(175000, 250000), 0);
  EXPECT_EQ(SaleQuestion(325000, 250000), 0);
  EXPECT_EQ(SaleQuestion(325001, 250000), 121);
}

}  // namespace
