// The stock exchange department driven by scripted clicks over the real stock market and portfolio.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "game/economy/zeboerse.h"
#include "tests/game/economy/screen_fixture.h"

namespace {

using screen_test::ScreenTest;

constexpr int kButtonsY = 192, kStocksX = 34, kDepotX = 97, kOverviewX = 160, kBuyX = 223, kSellX = 286;
constexpr int kRowX = 38, kRowY[3] = {46, 90, 134};
constexpr int kPreviousX = 54, kNextX = 266, kPageButtonsY = 168;
constexpr int kMinusX = 100, kPlusX = 160, kConfirmX = 220, kStepY = 144, kInputX = 180, kInputY = 110;

// The last text each box-text item of the exchange's menus showed while its menu was shown (the
// screen frees its texts when it leaves).
std::map<std::pair<int16_t, int16_t>, std::string> seen;

int32_t watch_texts() {
  for (int16_t n = 0; n < ExchangeMenus.count(); ++n) {
    menu* m = ExchangeMenus.get(n);
    if (!m || !m->shown) continue;
    for (int16_t k = 0; k < m->boxtext_count(); ++k) {
      auto* b = dynamic_cast<boxtextmitem*>(m->item_at(KIND_BOXTEXT, k));
      if (b) seen[{n, b->id}] = b->text ? b->text : "";
    }
  }
  return POLL_HOOK_LIMIT + 1;
}

class BoerseScreenTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    ExchangeFirstStock = 0;
  }
  void TearDown() override {
    set_poll_hook(nullptr);
    ScreenTest::TearDown();
  }
  PortfolioNode& portfolio() { return *Portfolio[0]; }
  STOCKNODE& stock(uint16_t id) { return StockMarket->GetStock(id); }
  void run(Script& s) {
    seen.clear();
    set_poll_hook(watch_texts);
    run_screen(s.text, BoerseScreen);
    set_poll_hook(nullptr);
  }
  static std::string text_of(int16_t n, int16_t id) { return seen[{n, id}]; }
  // The first stock's card opened from the stocks page.
  static Script& open_card(Script& s) { return s.click(kStocksX, kButtonsY).click(kRowX, kRowY[0]); }
};

TEST_F(BoerseScreenTest, TheStocksPageStaysWithinTheTable) {
  // Next and previous move the first of the three rows by one, never past stocks 12..14 nor before
  // 0..2; leaving keeps the page for the next visit.
  struct Case {
    const char* what;
    uint16_t first;
    int next, previous;
    uint16_t want;
  } cases[] = {{"next from 11", 11, 1, 0, 12}, {"next at 12", 12, 2, 0, 12}, {"previous from 1", 1, 0, 1, 0},
               {"previous at 0", 0, 0, 2, 0},  {"back and forth", 5, 3, 1, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExchangeFirstStock = c.first;
    Script s;
    s.click(kStocksX, kButtonsY);
    for (int k = 0; k < c.next; ++k) s.click(kNextX, kPageButtonsY);
    for (int k = 0; k < c.previous; ++k) s.click(kPreviousX, kPageButtonsY);
    s.add("mouse 300 150").right().right();
    run(s);
    EXPECT_EQ(ExchangeFirstStock, c.want);
    EXPECT_EQ(text_of(2, 18), stock(c.want).name);
    EXPECT_EQ(text_of(2, 28), stock(uint16_t(c.want + 2)).name);
  }
}

TEST_F(BoerseScreenTest, BuyingFromTheCard) {
  // The dialog starts at half of max = min(offered, money / course); plus 10 only while the result
  // stays below max, minus 10 while n is at least 10; a typed number is capped at max. A purchase
  // costs n x course, files two reports and a quarter of an hour.
  struct Case {
    const char* what;
    uint32_t offered, affordable;   // shares on offer, shares the money pays for
    std::string steps;              // p plus, m minus, or a typed number
    uint32_t bought;
  } cases[] = {{"plus once", 1000, 25, "p", 22},         {"plus twice stops below max", 1000, 25, "pp", 22},
               {"max - n is 10: plus never reaches it", 20, 1000, "p", 10},
               {"minus twice", 1000, 25, "mm", 2},       {"typed, capped at max", 1000, 25, "999", 25},
               {"typed below max", 1000, 25, "7", 7},    {"offered cuts max", 9, 1000, "p", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    portfolio().Clear();
    STOCKNODE& st = stock(0);
    st.held = 0;
    st.offered = c.offered;
    const int32_t course = st.course;
    Player[0]->SetGeld(course * int32_t(c.affordable) + course / 2);
    GameStatus->hour = 9.0f;
    const uint16_t money_reports = report_count(2), trade_reports = report_count(3);
    Script s;
    open_card(s).click(kBuyX, kButtonsY);
    if (c.steps == "p" || c.steps == "pp" || c.steps == "mm") {
      for (char k : c.steps) s.click(k == 'p' ? kPlusX : kMinusX, kStepY);
    } else {
      s.click(kInputX, kInputY);
      for (int k = 0; k < 10; ++k) s.add("key backspace", 100);
      s.add("text \"" + c.steps + "\"").add("key enter");
    }
    s.click(kConfirmX, kStepY).right().right().right();
    run(s);
    EXPECT_EQ(portfolio().GetShares(0), c.bought);
    EXPECT_EQ(Player[0]->GetGeld(), course * int32_t(c.affordable) + course / 2 - course * int32_t(c.bought));
    EXPECT_EQ(GameStatus->hour, 9.25f);
    EXPECT_EQ(report_count(2), money_reports + 1);
    EXPECT_EQ(report_count(3), trade_reports + 1);
  }
}

TEST_F(BoerseScreenTest, NothingToBuyOrSell) {
  // Without money for one share, or with nothing offered, no dialog opens and no time passes; a right
  // click in the dialog cancels.
  struct Case {
    const char* what;
    int32_t money;
    uint32_t offered;
    bool cancel;
  } cases[] = {{"no money", 0, 1000, false}, {"nothing offered", 100000000, 0, false},
               {"cancelled", 100000000, 1000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    portfolio().Clear();
    stock(0).held = 0;
    stock(0).offered = c.offered;
    Player[0]->SetGeld(c.money);
    GameStatus->hour = 9.0f;
    Script s;
    open_card(s).click(kBuyX, kButtonsY);
    if (c.cancel) s.right();
    s.click(kConfirmX, kStepY).right().right().right();
    run(s);
    EXPECT_EQ(portfolio().GetShares(0), 0u);
    EXPECT_EQ(Player[0]->GetGeld(), c.money);
    EXPECT_EQ(GameStatus->hour, 9.0f);
  }
}

TEST_F(BoerseScreenTest, SellingAndTheProfitLine) {
  // The card shows the profit or loss on the held shares at today's course (468 or 469) and nothing
  // without shares; the sell dialog starts at half the held shares.
  STOCKNODE& st = stock(0);
  struct Case {
    const char* what;
    int32_t bought_at;   // against today's course
    int16_t line;
  } cases[] = {{"profit", -10, 468}, {"even", 0, 468}, {"loss", 10, 469}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    portfolio().Clear();
    st.held = 0;
    st.offered = 1000;
    const int32_t course = st.course;
    st.course = int16_t(course + c.bought_at);
    Player[0]->SetGeld(course * 100);
    portfolio().BuyShares(0, 40);
    st.course = int16_t(course);
    const int32_t money = Player[0]->GetGeld();
    Script s;
    open_card(s).click(kSellX, kButtonsY).click(kConfirmX, kStepY).add("mouse 300 150").right().right().right();
    run(s);
    EXPECT_EQ(text_of(4, 46), GeneralTexts.get(c.line));
    EXPECT_EQ(text_of(4, 47), OutFormatGeld1(-c.bought_at * 20));   // (course - average) x shares
    EXPECT_EQ(portfolio().GetShares(0), 20u);
    EXPECT_EQ(Player[0]->GetGeld(), money + 20 * course);
  }
  portfolio().Clear();
  Script s;
  open_card(s).add("mouse 300 150").right().right().right();
  run(s);
  EXPECT_EQ(text_of(4, 46), "");
  EXPECT_EQ(text_of(4, 47), "");
}

TEST_F(BoerseScreenTest, TheOverviewShowsTheMarketMood) {
  // Line 20 of text 4 in a boom, 21 in a crash, 22 otherwise.
  struct Case {
    int16_t mood, line;
  } cases[] = {{MOOD_BOOM, 20}, {MOOD_CRASH, 21}, {MOOD_NORMAL, 22}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    StockMarket->SetTendency(c.mood);
    Script s;
    s.click(kOverviewX, kButtonsY).add("mouse 300 150").right().right();
    run(s);
    EXPECT_EQ(text_of(5, 73), Texts4.get(c.line));
  }
}

TEST_F(BoerseScreenTest, ThePortfolioListsTheHeldStocks) {
  // Only held stocks are marked; the rows show them in order, the rest is cleared.
  portfolio().Clear();
  Player[0]->SetGeld(100000000);
  for (uint16_t id : {3, 9}) {
    stock(id).offered = 100;
    portfolio().BuyShares(id, 10);
  }
  Script s;
  s.click(kDepotX, kButtonsY).add("mouse 300 150").right().right();
  run(s);
  for (uint16_t i = 0; i < StockMarket->GetCount(); ++i) EXPECT_EQ(ExchangeOwnedMarks[i], i == 3 || i == 9) << i;
  EXPECT_EQ(text_of(3, 74), stock(3).name);
  EXPECT_EQ(text_of(3, 79), stock(9).name);
  EXPECT_EQ(text_of(3, 84), "");
  EXPECT_EQ(text_of(3, 91), OutFormatGeld1(10 * (stock(3).course + stock(9).course)));
}

}  // namespace
