// The warehouse department driven by scripted clicks over the real warehouses and goods.
#include <gtest/gtest.h>

#include <string>

#include "game/city/zecity.h"
#include "game/economy/zelager.h"
#include "engine/ui/qzmouse.h"
#include "platform/present.h"
#include "tests/game/economy/screen_fixture.h"

namespace {

using screen_test::ScreenTest;

// The centre of a place's picture on the plan.
int place_x(int p) { return 35 + (p % 5) * 62; }
int place_y(int p) { return 20 + (p / 5) * 44; }
constexpr int kSummaryX = 160, kButtonsY = 192;
constexpr int kLowerX = 178, kRaiseX = 242, kThresholdY = 144;
constexpr int kSellX = 94, kMoveX = 226, kCardButtonsY = 170;
constexpr int kFirstGoodsX = 60, kFirstGoodsY = 78;

class LagerScreenTest : public ScreenTest {
 protected:
  PlayerLagerNode& w() { return *Warehouses[0]; }
  // A warehouse at the location of city index n with that room, at a place of the plan.
  LagerNode& add(int n, uint32_t room, int16_t place) {
    EXPECT_EQ(w().AddLager(City->location(n).id, room), 1);
    LagerNode& l = w().GetLager(uint16_t(w().GetCount() - 1));
    l.screenPos = place;
    return l;
  }
  void run(Script& s) {
    run_screen(s.text, LagerScreen);
  }
};

TEST(LagerScreenFigures, GuardRatingAndSalesRatio) {
  const struct {
    uint32_t guards;
    uint16_t size, line;
  } ratings[] = {{0, 4, 278}, {1, 4, 279}, {2, 4, 280}, {3, 4, 281}, {4, 4, 283}, {9, 4, 283}, {3, 0, 278}, {1, 3, 279}};
  for (const auto& r : ratings) EXPECT_EQ(GuardRatingLine(r.guards, r.size), r.line) << r.guards << "/" << r.size;
  EXPECT_EQ(SalesRatioPercent(0, 0), 0u);   // nothing sold
  EXPECT_EQ(SalesRatioPercent(500, 1000), 50u);
  EXPECT_EQ(SalesRatioPercent(4000000000u, 1000000000u), 400u);
}

TEST_F(LagerScreenTest, ThresholdStaysWithinItsBounds) {
  const struct {
    uint8_t start;
    int lower, raise;
    uint8_t end;
  } cases[] = {{100, 3, 0, 97}, {100, 0, 2, 100}, {1, 3, 0, 0}, {0, 0, 1, 1}};
  for (const auto& c : cases) {
    w().sums.autoSaleThreshold = c.start;
    Script s;
    s.click(kSummaryX, kButtonsY);
    for (int k = 0; k < c.lower; ++k) s.click(kLowerX, kThresholdY);
    for (int k = 0; k < c.raise; ++k) s.click(kRaiseX, kThresholdY);
    s.right().right();
    run(s);
    EXPECT_EQ(w().sums.autoSaleThreshold, c.end) << int(c.start);
  }
}

TEST_F(LagerScreenTest, SellingGoods) {
  // Stolen goods sell for today's price in black money after the question; goods of base value 0
  // do nothing; weapons are refused with line 466.
  LoadDiebesgut();
  struct Case {
    const char* what;
    uint16_t kind;
    uint32_t base, today;
    bool sold;
    size_t boxes;
  } cases[] = {{"stolen goods", 5, 1000, 700, true, 1}, {"base value 0", 6, 0, 0, false, 0}, {"a weapon", 117, 0, 0, false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    *Warehouses[0] = PlayerLagerNode{};
    LagerNode& l = add(0, 100000, 7);
    DiebesgutTable[c.kind].basePrice = c.base;
    DiebesgutTable[c.kind].todayPrice = c.today;
    l.AddItem(c.kind, 10, c.base);
    GameStatus->hour = 9.0f;
    const uint32_t black0 = Player[0]->black;
    const uint16_t reports0 = report_count(2);
    boxes.clear();
    answers = {1};
    Script s;
    s.click(place_x(7), place_y(7)).click(kFirstGoodsX, kFirstGoodsY).click(kSellX, kCardButtonsY).right().right();
    run(s);
    EXPECT_EQ(boxes.size(), c.boxes);
    if (c.kind >= kFirstWeaponKind) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0], GeneralTexts.get(466));
    }
    LagerNode& after = w().GetLager(0);
    if (!c.sold) {
      EXPECT_EQ(after.GetAmount(c.kind), 10);
      EXPECT_EQ(Player[0]->black, black0);
      EXPECT_EQ(GameStatus->hour, 9.0f);
      continue;
    }
    EXPECT_EQ(after.GetAmount(c.kind), 0);
    EXPECT_EQ(Player[0]->black, black0 + 7000u);
    EXPECT_EQ(w().sums.salesThisMonth, 7000u);
    EXPECT_EQ(w().sums.salesBaseThisMonth, 10000u);
    EXPECT_EQ(GameStatus->hour, 10.0f);
    EXPECT_EQ(report_count(2), reports0 + 1);
  }
}

TEST_F(LagerScreenTest, MovingGoodsAndItsLadder) {
  // One warehouse: 296. A load larger than every other's free room: 295, before any picking. Then on
  // the plan: the source itself (297) and a target too small (298) pick again; the question's yes
  // moves the whole amount at the source's average price; half an hour passes.
  LoadDiebesgut();
  const uint16_t kind = 5;
  DiebesgutTable[kind].weight = 10.0f;
  struct Case {
    const char* what;
    uint32_t room1, room2;   // 0: no such warehouse
    std::vector<int> picks;  // places clicked on the plan
    std::vector<std::string> lines;
    bool moved;
  } cases[] = {
      {"one warehouse", 0, 0, {}, {GeneralTexts.get(296)}, false},
      {"no room anywhere", 50, 0, {}, {GeneralTexts.get(295)}, false},
      {"the ladder", 50, 500, {0, 19, 7}, {GeneralTexts.get(297), GeneralTexts.get(298), GeneralTexts.get(299)}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    *Warehouses[0] = PlayerLagerNode{};
    LagerNode& src = add(0, 100000, 0);
    src.AddItem(kind, 10, 321);
    if (c.room1) add(1, c.room1, 19);
    if (c.room2) add(2, c.room2, 7);
    GameStatus->hour = 9.0f;
    boxes.clear();
    answers = std::vector<int16_t>(c.lines.size(), 1);
    Script s;
    s.click(place_x(0), place_y(0)).click(kFirstGoodsX, kFirstGoodsY).click(kMoveX, kCardButtonsY);
    for (int p : c.picks) s.click(place_x(p), place_y(p));
    s.right().right().right();
    run(s);
    EXPECT_EQ(boxes, c.lines);
    EXPECT_EQ(w().GetLager(0).GetAmount(kind), c.moved ? 0 : 10);
    if (c.moved) {
      const LagerNode& to = w().GetLager(2);
      EXPECT_EQ(to.GetAmount(kind), 10);
      EXPECT_EQ(to.GetAverageValue(kind), 321u);
    }
    EXPECT_EQ(GameStatus->hour, c.lines.size() > 1 ? 9.5f : 9.0f);
  }
}

// The screen as the first poll after this time shows it.
uint64_t capture_at_ms = 0;
pc::video::Frame captured;
int32_t capture_hook() {
  if (captured.pixels.empty() && pc::clocks_to_ms(pc::now()) >= capture_at_ms) pc::video::present(captured);
  return 0;
}

TEST_F(LagerScreenTest, ThePlanWithThreePlacesTaken) {
  // Places 0, 7 and 19: the corners and the middle of the plan, each with its picture and text.
  for (int16_t place : {0, 7, 19}) add(place, 40000u + 10000u * uint32_t(place), place);
  w().GetLager(1).AddItem(5, 100, 1000);
  Script s;
  s.add("mouse 300 195").right();
  captured = {};
  capture_at_ms = pc::clocks_to_ms(pc::now()) + 500;
  set_poll_hook(capture_hook);
  run_screen(s.text, LagerScreen);
  set_poll_hook(nullptr);
  ASSERT_FALSE(captured.pixels.empty());
  const pc::video::Frame want = zemo_test::golden(std::string(ZEMO_TEST_DATA) + "/warehouse_plan.png", captured);
  EXPECT_TRUE(want == captured) << "the plan differs from data/warehouse_plan.png";
}

}  // namespace
