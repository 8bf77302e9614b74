// The weapons department driven by scripted clicks over the real weapon market, orders and
// warehouses; its amount dialog on its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "game/economy/zelager.h"
#include "game/economy/zewaffen.h"
#include "tests/game/economy/screen_fixture.h"

#pragma GCC diagnostic ignored "-Wformat-nonliteral"

namespace {

using screen_test::ScreenTest;

// Menu 74 (weapon), 76 (dealer), 78 (amount), 73 (tender offer), 75 (tender status), 79 (bid).
constexpr int kFritzX = 39, kDealerY = 140, kOrderX = 72, kOrderY = 174, kBuyNowX = 72, kBuyNowY = 169;
constexpr int kAmountX = 155, kAmountY = 80, kAmountOkX = 222, kAmountOkY = 127;
constexpr int kOfferBidX = 248, kOfferBidY = 162, kEnterX = 215, kDeclineX = 281, kOfferY = 176;
constexpr int kStatusBidX = 248, kStatusBidY = 167;
constexpr int kListX = 72, kListY = 158, kListPictureX = 31, kListDownY = 174, kListRowY[4] = {48, 84, 120, 156};
constexpr int kBidMinusX = 89, kBidPlusX = 157, kBidOkX = 231, kBidStepY = 141;

class WaffenScreenTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    WaffenMarktNode& k = market();
    k.tender_open = 0;
    for (int d = 0; d < kDealers; ++d)
      for (int w = 0; w < kWeapons; ++w) {
        k.dealer_stock[d][w] = 0;
        k.dealer_price[d][w] = 100;
        k.delivery_factor[d][w] = 4;
        orders().order_amount[d][w] = 0;
      }
    orders().contract = 0;
    for (int p = 0; p < 4; ++p) k.bid_placed[p] = k.declined[p] = 0;
    GameStatus->hour = 9.0f;
  }
  WaffenMarktNode& market() { return *WeaponMarket; }
  PlayerWaffenNode& orders() { return *WeaponOrders[0]; }
  PlayerLagerNode& lager() { return *Warehouses[0]; }
  void run(Script& s) { run_screen(s.text, WaffenScreen); }
  // The one warehouse of a new game with this capacity and room used.
  void room(uint32_t capacity, uint32_t used) {
    ASSERT_EQ(lager().GetCount(), 1);
    lager().GetLager(0).capacity = capacity;
    lager().GetLager(0).used = used;
  }
  static Script& type(Script& s, const std::string& n) {
    s.click(kAmountX, kAmountY);
    for (int k = 0; k < 10; ++k) s.add("key backspace", 100);
    return s.add("text \"" + n + "\"").add("key enter");
  }
  static Script& amount(Script& s, const std::string& n) { return type(s, n).click(kAmountOkX, kAmountOkY); }
};

TEST(WeaponBid, StartsAtTheStrictMinimum) {
  // own when strictly below both others, market when strictly below both others, else mixed, also
  // when a tie leaves mixed the largest.
  struct Case {
    uint32_t own, market, mixed, want;
  } cases[] = {{100, 200, 300, 100},    {200, 100, 300, 100}, {300, 200, 100, 100},
               {100, 100, 300, 300},    {300, 100, 100, 100}, {100, 300, 100, 100},
               {kNoBid, 500, 700, 500}, {kNoBid, 700, 500, 500}, {kNoBid, 500, 500, 500}};
  for (const Case& c : cases)
    EXPECT_EQ(WeaponBidStart(c.own, c.market, c.mixed), c.want) << c.own << " " << c.market << " " << c.mixed;
}

TEST_F(WaffenScreenTest, TheAmountDialogKeepsToTheFreeRoom) {
  // Free room = capacity x (100 - fill) / 100. A purchase larger than that is cut to trunc(free /
  // room) with 457 and the dialog goes on; an order asks 458, "no" returns to the dialog. Typed
  // numbers are capped at the maximum, and at 65535; 0 gives -1. The days are trunc(sqrt(n) x factor).
  struct Case {
    const char* what;
    uint32_t capacity, used, maximum;
    uint16_t room;
    bool order;
    std::vector<std::string> typed;   // each confirmed
    std::vector<int16_t> answers;
    int32_t want;
    std::vector<int16_t> lines;       // the boxes shown
  } cases[] = {
      {"fits", 100, 0, 1000, 2, false, {"50"}, {}, 50, {}},
      {"cut to the room", 100, 0, 1000, 3, false, {"40", "33"}, {1}, 33, {457}},
      {"cut at half fill", 100, 50, 1000, 1, false, {"60", "50"}, {1}, 50, {457}},
      {"order asked, no, then less", 100, 0, 1000, 3, true, {"40", "30"}, {2}, 30, {458}},
      {"order asked, yes", 100, 0, 1000, 3, true, {"40"}, {1}, 40, {458}},
      {"typed above the maximum", 1000, 0, 20, 1, false, {"999"}, {}, 20, {}},
      {"the order width", 4000000, 0, 100000, 1, true, {"99999"}, {}, 65535, {}},
      {"nothing affordable", 100, 0, 0, 1, false, {"5"}, {}, -1, {}},
  };
  menu& d = GameMenu(78);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    room(c.capacity, c.used);
    boxes.clear();
    answers = c.answers;
    Script s;
    for (const std::string& n : c.typed) amount(s, n);
    play(s.text);
    MenuScreen.add(&d, 0, 0);
    uint16_t days = 0;
    const int32_t got = WeaponAmountDialog(c.order ? 315 : 317, c.maximum, 1, 5, days, c.order, c.room, "Stück",
                                           "Stück");
    MenuScreen.remove(&d);
    EXPECT_EQ(got, c.want);
    if (got > 0) {
      EXPECT_EQ(days, uint16_t(std::sqrt(double(got)) * 5));
      char shown[200];
      std::snprintf(shown, sizeof shown, GeneralTexts.get(316), OutFormatTage1(days));
      EXPECT_EQ(item_text(78, 860), c.order ? shown : GeneralTexts.get(318));
    }
    std::vector<std::string> want;
    for (int16_t line : c.lines) want.push_back(GeneralTexts.get(line));
    EXPECT_EQ(boxes, want);
  }
}

TEST_F(WaffenScreenTest, BuyingFromStock) {
  // At most black / price and the stock; the units go into the warehouses at the dealer's price,
  // the black money and the stock fall, a quarter of an hour passes. No stock: 456 and nothing.
  struct Case {
    const char* what;
    uint32_t stock;
    int32_t black;
    std::string typed;
    uint32_t bought;
    int16_t line;
  } cases[] = {{"one", 5, 1000, "1", 1, 320}, {"cut by the black money", 5, 250, "4", 2, 320},
               {"cut by the stock", 3, 100000, "9", 3, 320}, {"no stock", 0, 100000, "1", 0, 456}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WaffenMarktNode& k = market();
    k.dealer_stock[0][0] = c.stock;
    k.dealer_price[0][0] = 100;
    Player[0]->SetSchwarzgeld(c.black);
    Player[0]->month[MC_WEAPON_TRADE] = 0;
    const uint32_t held = lager().GetAmount(kFirstWeaponKind);
    GameStatus->hour = 9.0f;
    boxes.clear();
    answers = {1};
    Script s;
    s.click(kFritzX, kDealerY).click(kBuyNowX, kBuyNowY);
    if (c.stock) amount(s, c.typed);
    s.right().right();
    run(s);
    EXPECT_EQ(lager().GetAmount(kFirstWeaponKind), held + c.bought);
    EXPECT_EQ(Player[0]->GetSchwarzgeld(), c.black - int32_t(100 * c.bought));
    EXPECT_EQ(Player[0]->month[MC_WEAPON_TRADE], 100 * c.bought);
    EXPECT_EQ(k.dealer_stock[0][0], c.stock - c.bought);
    EXPECT_EQ(GameStatus->hour, c.bought ? 9.25f : 9.0f);
    ASSERT_EQ(boxes.size(), 1u);
    if (c.line == 456) EXPECT_EQ(boxes[0], GeneralTexts.get(456));
    else EXPECT_NE(boxes[0].find(" Lager verteilt"), std::string::npos) << boxes[0];
  }
}

TEST_F(WaffenScreenTest, TheWeaponListPicksTheWeapon) {
  // The list's rows start at its first visible entry: one step down, the third row is weapon 3; the
  // pick becomes the current weapon, bought here from Fritz.
  market().dealer_stock[0][3] = 2;
  Player[0]->SetSchwarzgeld(100000);
  const uint32_t held = lager().GetAmount(kFirstWeaponKind + 3);
  answers = {1};
  Script s;
  s.click(kListX, kListY).click(kListPictureX, kListDownY).click(kListPictureX, kListRowY[2]);
  s.click(kFritzX, kDealerY).click(kBuyNowX, kBuyNowY);
  amount(s, "1").right().right();
  run(s);
  EXPECT_EQ(lager().GetAmount(kFirstWeaponKind + 3), held + 1);
  EXPECT_EQ(market().dealer_stock[0][3], 1u);
}

TEST_F(WaffenScreenTest, APriceOfZeroIsFatal) {
  market().dealer_stock[0][0] = 5;
  market().dealer_price[0][0] = 0;
  Script s;
  s.click(kFritzX, kDealerY).click(kBuyNowX, kBuyNowY).right().right();
  play(s.text);
  expect_exit([] { WaffenScreen(); });
  EXPECT_NE(std::string(error_state.deferred).find("Waffenpreis unggültig"), std::string::npos) << error_state.deferred;
}

TEST_F(WaffenScreenTest, OrdersPayOnlyTheDifference) {
  // A new order pays in full and takes a quarter of an hour; changing it in the same visit pays or
  // refunds the difference at today's price and takes no time. The record holds the amount, the
  // delivery date today + trunc(sqrt(n) x factor), the price and an hour of 9.0 to 21.0.
  Player[0]->SetSchwarzgeld(100000);
  Player[0]->month[MC_WEAPON_TRADE] = 0;
  market().dealer_price[0][0] = 50;
  Script s;
  s.click(kFritzX, kDealerY).right().click(kOrderX, kOrderY);
  amount(s, "10").click(kOrderX, kOrderY);
  amount(s, "4").click(kOrderX, kOrderY);
  amount(s, "7").right();
  run(s);
  PlayerWaffenNode& o = orders();
  EXPECT_EQ(o.order_amount[0][0], 7);
  EXPECT_EQ(Player[0]->GetSchwarzgeld(), 100000 - 7 * 50);
  EXPECT_EQ(Player[0]->month[MC_WEAPON_TRADE], 7u * 50);
  EXPECT_EQ(GameStatus->hour, 9.25f);
  Date due;
  Today().Plus(uint16_t(std::sqrt(7.0) * 4), due);
  EXPECT_TRUE(o.order_date[0][0].IsEqual(due));
  EXPECT_EQ(o.order_price[0][0], 50u);
  EXPECT_GE(o.order_hour[0][0], 9.0f);
  EXPECT_LT(o.order_hour[0][0], 21.0f);
}

TEST_F(WaffenScreenTest, AnOrderOfAnEarlierVisitIsFixed) {
  // An order running from an earlier visit cannot be changed: 314, and nothing moves.
  orders().order_amount[0][0] = 5;
  Player[0]->SetSchwarzgeld(100000);
  boxes.clear();
  answers = {1};
  Script s;
  s.click(kFritzX, kDealerY).right().click(kOrderX, kOrderY);
  amount(s, "9").right();
  run(s);
  EXPECT_EQ(orders().order_amount[0][0], 5);
  EXPECT_EQ(Player[0]->GetSchwarzgeld(), 100000);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes[0], GeneralTexts.get(314));
}

TEST_F(WaffenScreenTest, TheTender) {
  // One slot of 10 units of weapon 0 with nothing held: own counts 4,000,000,000, market and mixed
  // 10 x (100 + 60 / 2) = 1300, so the bid starts at mixed. Minus 1000 only while above 1000;
  // entering needs a bid (324), then 333 and an hour; an entered bid no longer changes.
  WaffenMarktNode& k = market();
  k.tender_open = 1;
  Ausschreibung& t = k.tender;
  t.count = 1;
  t.weapon[0] = 0;
  t.amount[0] = 10;
  for (int i = 1; i < kTenderSlots; ++i) t.weapon[i] = -1;
  for (uint32_t& b : t.bid) b = 0;
  Today().Plus(5, t.deadline);
  Today().Plus(20, t.delivery_date);
  k.dealer_price[0][0] = 100;
  k.dealer_price[1][0] = 60;
  boxes.clear();
  answers = {1, 1};
  Script s;
  s.click(kEnterX, kOfferY);   // no bid yet
  s.click(kOfferBidX, kOfferBidY).click(kBidMinusX, kBidStepY).click(kBidMinusX, kBidStepY).click(kBidOkX, kBidStepY);
  s.click(kEnterX, kOfferY).right();
  run(s);
  EXPECT_EQ(t.bid[0], 300u);
  EXPECT_EQ(k.bid_placed[0], 1);
  EXPECT_EQ(GameStatus->hour, 10.0f);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], GeneralTexts.get(324));
  EXPECT_NE(boxes[1].find(OutFormatDatum1(t.deadline)), std::string::npos) << boxes[1];

  // The next visit shows the status; the bid dialog starts at the bid and stores nothing.
  Script again;
  again.click(kStatusBidX, kStatusBidY).click(kBidPlusX, kBidStepY).click(kBidOkX, kBidStepY).right();
  run(again);
  EXPECT_EQ(t.bid[0], 300u);

  // With a contract the status shows it and its bid cannot be changed.
  orders().contract = 1;
  orders().contract_data = t;
  orders().contract_data.bid[0] = 777;
  k.tender_open = 0;
  Script contract;
  contract.click(kStatusBidX, kStatusBidY).click(kBidMinusX, kBidStepY).click(kBidOkX, kBidStepY).right().right();
  run(contract);
  EXPECT_EQ(orders().contract_data.bid[0], 777u);
  EXPECT_EQ(item_text(79, 895), "-1000");   // the label back after the dialog
  orders().contract = 0;
  k.tender_open = 1;

  // Declining marks the player and takes an hour.
  k.bid_placed[0] = 0;
  GameStatus->hour = 9.0f;
  Script decline;
  decline.click(kDeclineX, kOfferY).right();
  run(decline);
  EXPECT_EQ(k.declined[0], 1);
  EXPECT_EQ(GameStatus->hour, 10.0f);
}

}  // namespace
