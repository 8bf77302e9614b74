// The vehicle department driven by scripted clicks over the real vehicle market and fleet.
#include <gtest/gtest.h>

#include <string>

#include "game/economy/zefahrze.h"
#include "tests/game/economy/screen_fixture.h"

namespace {

using screen_test::ScreenTest;

constexpr int kMarketX = 50, kFleetX = 158, kStatisticX = 262, kButtonsY = 192;
constexpr int kListX = 40, kFirstRowY = 58;
constexpr int kBuyX = 238, kBuyY = 168, kRepairX = 238, kRepairY = 151;
constexpr int kDealerX = 201, kPrivateX = 275, kSaleY = 170;

class FuhrparkScreenTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    FuhrparkScreenReset();
  }
  FuhrparkNode& fleet() { return *Fleet[0]; }
  void run(Script& s) { run_screen(s.text, FuhrparkScreen); }
  // The first vehicle of the fleet, free, with this type's price and a value and condition.
  Fahrzeug& own(uint16_t type, uint32_t value, uint8_t condition) {
    Fahrzeug& v = fleet().GetFahrzeug(0);
    v.NewRandomVehicle(type);
    v.value = value;
    v.condition = condition;
    v.state = ' ';
    v.saleRefusals = 0;
    return v;
  }
};

TEST(FuhrparkFigures, RepairAndPrivateSaleSums) {
  // 7 to 21 % of the price in 32 bits (16 bits would wrap at this price).
  EXPECT_EQ(RepairCost(400000, 0), 28000u);
  EXPECT_EQ(RepairCost(400000, 14), 84000u);
  EXPECT_EQ(RepairDays(90000, 90000), 16);   // type 16 itself
  EXPECT_EQ(RepairDays(45000, 90000), 8);    // half its price
  EXPECT_EQ(RepairDays(1, 90000), 1);
  EXPECT_EQ(PrivateSaleOffer(10000, 0), 7800);    // d = -22
  EXPECT_EQ(PrivateSaleOffer(10000, 29), 10600);  // d = 6
  EXPECT_EQ(PrivateSaleOffer(4000000000u, 29), 4240000000ll);
}

TEST_F(FuhrparkScreenTest, BuyingFromTheMarket) {
  struct Case {
    const char* what;
    int32_t money;
    bool full;
    int16_t line;   // of the refusal, 0 when bought
  } cases[] = {{"bought", 1500000, false, 0}, {"too little money", 10, false, 35}, {"full fleet", 1500000, true, kFleetFullText}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Player[0]->SetGeld(c.money);
    while (c.full && fleet().GetCount() < kFleetVehicles) fleet().Add(fleet().GetFahrzeug(0));
    GameStatus->hour = 9.0f;
    const uint16_t fleet0 = fleet().GetCount(), market0 = VehicleMarket->GetCount();
    const uint32_t value = VehicleMarket->GetFahrzeug(0).value;
    const uint16_t reports0 = report_count(2);
    boxes.clear();
    answers = {1};
    Script s;
    s.click(kMarketX, kButtonsY).click(kListX, kFirstRowY).click(kBuyX, kBuyY).right().right();
    run(s);
    ASSERT_EQ(boxes.size(), 1u);
    if (c.line) {
      EXPECT_EQ(boxes[0], GeneralTexts.get(c.line));
      EXPECT_EQ(Player[0]->GetGeld(), c.money);
      EXPECT_EQ(fleet().GetCount(), fleet0);
      EXPECT_EQ(GameStatus->hour, 9.0f);
      continue;
    }
    EXPECT_EQ(fleet().GetCount(), fleet0 + 1);
    EXPECT_EQ(VehicleMarket->GetCount(), market0 - 1);
    EXPECT_EQ(Player[0]->GetGeld(), c.money - int32_t(value));
    EXPECT_EQ(Player[0]->month[MC_VEHICLE_PURCHASES], value);
    EXPECT_EQ(GameStatus->hour, 9.75f);
    EXPECT_EQ(report_count(2), reports0 + 1);
  }
}

TEST_F(FuhrparkScreenTest, PrivateBuyersRefuseForTheRestOfTheDay) {
  // A worn vehicle worth nothing finds no buyer; every later try that day is refused: 37, 38, 39, 40.
  Fahrzeug& v = own(3, 1, 10);
  v.price = 1000000;
  Script s;
  s.click(kFleetX, kButtonsY).click(kListX, kFirstRowY);
  for (int k = 0; k < 5; ++k) s.click(kPrivateX, kSaleY);
  s.right().right();
  answers = {1, 1, 1, 1, 1};
  run(s);
  std::vector<std::string> want;
  for (int16_t line : {37, 38, 39, 40, 40}) want.push_back(GeneralTexts.get(line));
  EXPECT_EQ(boxes, want);
  EXPECT_EQ(fleet().GetFahrzeug(0).saleRefusals, 3);
  EXPECT_EQ(GameStatus->hour, 11.5f);   // half an hour each
}

TEST_F(FuhrparkScreenTest, RepairAndDealerSale) {
  // A repair of a type-16 vehicle lasts 16 days and costs 7 to 21 % of its price; a dealer pays 20 to
  // 69 % of the value and takes the vehicle.
  const uint32_t price16 = VehicleTemplate(16).price;
  {
    Fahrzeug& v = own(16, price16 / 2, 20);
    v.price = price16;
    Player[0]->SetGeld(1500000);
    GameStatus->hour = 9.0f;
    answers = {1, 1};
    Script s;
    s.click(kFleetX, kButtonsY).click(kListX, kFirstRowY).click(kRepairX, kRepairY).right().right();
    run(s);
    const Fahrzeug& r = fleet().GetFahrzeug(0);
    EXPECT_EQ(r.state, 'R');
    EXPECT_EQ(r.repairDays, 16);
    const uint32_t cost = uint32_t(1500000 - Player[0]->GetGeld());
    EXPECT_GE(cost, RepairCost(price16, 0));
    EXPECT_LE(cost, RepairCost(price16, 14));
    EXPECT_EQ(Player[0]->month[MC_VEHICLE_REPAIRS], cost);
    EXPECT_EQ(GameStatus->hour, 9.5f);
    // In repair it cannot be sold: line 67 with the days left.
    boxes.clear();
    answers = {1};
    Script again;
    again.click(kFleetX, kButtonsY).click(kListX, kFirstRowY).click(kDealerX, kSaleY).right().right();
    run(again);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(OutFormatTage1(16)), std::string::npos) << boxes[0];
  }
  own(3, 100000, 20);
  const uint16_t fleet0 = fleet().GetCount();
  Player[0]->SetGeld(0);
  answers = {1, 1};
  Script s;
  s.click(kFleetX, kButtonsY).click(kListX, kFirstRowY).click(kDealerX, kSaleY).right().right();
  run(s);
  EXPECT_EQ(fleet().GetCount(), fleet0 - 1);
  EXPECT_GE(Player[0]->GetGeld(), 20000);
  EXPECT_LE(Player[0]->GetGeld(), 69000);
  EXPECT_EQ(Player[0]->month[MC_VEHICLE_DEALER_SALES], uint32_t(Player[0]->GetGeld()));
}

TEST_F(FuhrparkScreenTest, StatisticOfTheFleet) {
  Script s;
  s.click(kStatisticX, kButtonsY).right().right();
  run(s);
  EXPECT_EQ(item_text(22, 169), std::to_string(fleet().GetCount()));
  EXPECT_EQ(item_text(22, 170), OutFormatGeld1(int32_t(fleet().GetValue())));
  EXPECT_EQ(item_text(22, 176), "0");
  EXPECT_EQ(item_text(22, 177), " 0 \x15");
}

}  // namespace
