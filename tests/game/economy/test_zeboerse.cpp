// The stock market and the portfolios.
#include <gtest/gtest.h>

#include "engine/core/qzrandom.h"
#include "game/economy/zeboerse.h"
#include "game/frame/zeplayer.h"
#include "tests/game/economy/economy_fixture.h"

namespace {

using economy_test::Bytes;

// Builds one row of the stock table: the name, the byte \x15 that ends it, then low, high, course
// and total. The end mark lets a name hold blanks: stock("Stahl AG", 100, 900, 400, 500000) gives
// "Stahl AG", \x15 and " 100 900 400 500000". The blank after \x15 also ends the escape in the
// source; a digit directly behind it would be read as part of the character.
std::string stock(const std::string& name, int low, int high, int course, unsigned long total) {
  return name + "\x15 " + std::to_string(low) + " " + std::to_string(high) + " " + std::to_string(course) + " " +
         std::to_string(total);
}

// The code under test works through the globals StockMarket and Portfolio[0]. A test that needs
// them calls make_market, which replaces both, and TearDown releases whatever the last call left.
class StockTest : public economy_test::EconomyTest {
 protected:
  StockTest() : EconomyTest("gstock") {}
  void SetUp() override {
    EconomyTest::SetUp();
    // The placeholders must fit what the trades pass in. 174 and 175 head the money report with a
    // formatted sum; 176 and 177 take amount, name and course, as in "25 Stahl AG zu 200".
    game_test::set_text(ReportTexts, 190,
                        {{174, "Aktien gekauft %s"}, {175, "Aktien verkauft %s"}, {176, "%u %s zu %u"}, {177, "%u %s fuer %u"}});
  }
  void TearDown() override {
    // The pointers outlive the test, so they go back to null; otherwise the next make_market would
    // delete them a second time. Deleting null is harmless, which covers tests that build no
    // market.
    delete Portfolio[0];
    Portfolio[0] = nullptr;
    delete StockMarket;
    StockMarket = nullptr;
    EconomyTest::TearDown();
  }
  // The order matters: the table must be in place before LoadInitialValues reads it, and the
  // portfolio is initialised last, against the market just loaded. A second call in the same test
  // starts afresh, because LoadInitialValues is fatal on a market that is already filled.
  void make_market(const std::vector<std::string>& table) {
    SetEconomyText(3, table);
    delete StockMarket;
    StockMarket = new StockMarketNode;
    StockMarket->LoadInitialValues();
    delete Portfolio[0];
    Portfolio[0] = new PortfolioNode;
    Portfolio[0]->Init();
  }
};

TEST_F(StockTest, NewMarketHasAFullHistory) {
  make_market({stock("Stahl AG", 100, 900, 400, 500000), stock("Chemie Nord ", 50, 300, 200, 20000)});
  ASSERT_EQ(StockMarket->GetCount(), 2);
  STOCKNODE& s = StockMarket->GetStock(0);
  EXPECT_STREQ(s.name, "Stahl AG");
  EXPECT_STREQ(StockMarket->GetStock(1).name, "Chemie Nord");
  for (int i = 0; i < kStockHistory; ++i) EXPECT_GT(s.history[i], 0) << i;
  // A step pushes the old course in at index 0 and moves the rest up by one. The table's 400
  // enters with the first step, so finding it in the last place means that loading ran exactly
  // kStockHistory steps.
  EXPECT_EQ(s.history[kStockHistory - 1], 400) << "the first step shifted the table's course in";
  EXPECT_LE(s.low, s.course);
  EXPECT_GE(s.high, s.course);
  // At most 14 percent of all shares are on offer: 70000 of the 500000 here.
  EXPECT_LE(s.offered, s.total * 14 / 100);
  STOCKNODE& d = StockMarket->GetDax();
  EXPECT_STREQ(d.name, "DAX");
  // d refers to the live index, so its course has to be copied before NextDay changes it.
  const int16_t before = d.course;
  StockMarket->NextDay();
  // The index is the whole-number mean of the stocks' courses after they have moved, so the stocks
  // must step before the index does.
  EXPECT_EQ(d.course, (StockMarket->GetStock(0).course + StockMarket->GetStock(1).course) / 2);
  EXPECT_EQ(d.history[0], before);
  expect_fatal([] { StockMarket->GetStock(2); }, "Illegal stock-id 2");
  expect_fatal([] { StockMarket->LoadInitialValues(); }, "Impossible to LoadInitialValues for an initialised StockMarket");
  // The second row has three numbers where four are needed, and the message counts rows from 1. A
  // separate market is used because the global one is already loaded and would stop with the other
  // message.
  SetEconomyText(3, {stock("A", 1, 2, 3, 4), "Kaputt\x15 1 2 3"});
  StockMarketNode m;
  expect_fatal([&] { m.LoadInitialValues(); }, "Error reading InitialStockData 2");
}

TEST_F(StockTest, CourseSteps) {
  // The fixed seed makes the walk the same on every run, so the bounds below cannot fail by
  // chance.
  random_state = {11, 17};
  STOCKNODE s;
  s.Init("Klein", 50, 50, 50, 1000);
  // At a course as low as 50 the step replaces the given tendency: the 4 becomes 1, so a cheap
  // stock turns upwards.
  s.tendency = 4;
  for (int day = 0; day < 200; ++day) {
    const int16_t before = s.course;
    s.CALCULATE(0);
    ASSERT_EQ(s.tendency, 1);
    ASSERT_GE(s.course, before);
    ASSERT_LE(s.course - before, 1) << "x = 0.0667, at most 1.6";
    if (s.course >= 100) break;
    // Each day starts again from 50, so the limit of one point holds for every step and not just
    // for the first.
    s.course = 50;
  }
  // The opposite end: at 1800 a tendency of 0 is turned into 3. A day may leave the course where
  // it is, so the test wants falls on more than 30 of the 50 days and a rise on none.
  s.Init("Gross", 1800, 1800, 1800, 1000);
  s.tendency = 0;
  int fell = 0;
  for (int day = 0; day < 50; ++day) {
    const int16_t before = s.course;
    s.CALCULATE(0);
    ASSERT_EQ(s.tendency, 3);
    ASSERT_LE(s.course, before);
    fell += s.course < before;
    s.course = 1800;
  }
  EXPECT_GT(fell, 30);
  // 1739 x 1.15 = 1999.85: the walk follows the tendency.
  s.Init("Grenze", 1739, 1739, 1739, 1000);
  // 1740 x 1.15 would already be 2001, so 1739 is the highest whole course whose product stays
  // under 2000. Here the tendency is left alone, while 1800 (2070) had it replaced.
  s.tendency = 0;
  s.CALCULATE(0);
  EXPECT_EQ(s.tendency, 0);
  // An index step takes the value and keeps the history.
  const int16_t walked = s.course;
  // An argument other than 0 is taken as the new course instead of a random step. The low started
  // at 1739, so 777 also becomes the new low, and the walked course moves to the front of the
  // history.
  s.CALCULATE(777);
  EXPECT_EQ(s.course, 777);
  EXPECT_EQ(s.low, 777);
  EXPECT_EQ(s.history[0], walked);
  s.tendency = 5;
  // At 50 and at 1800 the step overwrote the tendency. A course of 500 lies between those ends, so
  // the illegal 5 is still there when it is checked.
  s.course = 500;
  expect_fatal([&] { s.CALCULATE(0); }, "Unzulässige Tendenz 5 bei STOCKNODE::CALCULATE");

  const struct {
    uint8_t t;
    const char* text;
  } symbols[] = {{0, "\x18\x18"}, {1, "\x18"}, {2, "\x1a"}, {3, "\x19"}, {4, "\x19\x19"}};
  // The scale runs from 0, the strongest rise, over 2 in the middle to 4, the strongest fall; both
  // ends double the sign of their neighbour.
  for (const auto& c : symbols) {
    s.tendency = c.t;
    EXPECT_STREQ(s.GetTendencyText(), c.text);
  }
  s.tendency = 7;
  expect_fatal([&] { s.GetTendencyText(); }, "Illegal Stock-Tendency");
}

TEST_F(StockTest, MoodsDrawTendencies) {
  std::vector<std::string> table;
  // All 40 stocks start at 500, away from the ends where the course itself forces the tendency, so
  // the mood decides.
  for (int i = 0; i < 40; ++i) table.push_back(stock(std::string("S").append(std::to_string(i)), 500, 500, 500, 100000));
  make_market(table);
  StockMarket->SetTendency(MOOD_BOOM);
  EXPECT_STREQ(StockMarket->GetTendencyText("hausse", "baisse", "normal"), "hausse");
  StockMarket->NextDay();
  int rising = 0;
  for (uint16_t i = 0; i < 40; ++i) rising += StockMarket->GetStock(i).tendency <= 1;
  // The mood only shifts the odds, so the test asks for more than half of the stocks and not for
  // all of them.
  EXPECT_GT(rising, 20);
  StockMarket->SetTendency(MOOD_CRASH);
  StockMarket->NextDay();
  int falling = 0;
  for (uint16_t i = 0; i < 40; ++i) falling += StockMarket->GetStock(i).tendency >= 3;
  EXPECT_GT(falling, 20);
  int days = 0;
  // The limit of 200 days turns a crash that does not end into a failed check instead of an
  // endless loop.
  while (StockMarket->GetMood() != MOOD_NORMAL && days < 200) {
    StockMarket->NextDay();
    ++days;
  }
  EXPECT_LT(days, 200) << "a crash returns to normal";
  expect_fatal([] { StockMarket->SetTendency(3); }, "Illegal Stockmarket-Tendency");
  StockMarketNode none;
  expect_fatal([&] { none.NextDay(); }, "Stockmarket not initialised");
}

TEST_F(StockTest, BuyingIsCutToTheOfferAndTheMoney) {
  make_market({stock("Stahl AG", 100, 900, 400, 500000)});
  STOCKNODE& s = StockMarket->GetStock(0);
  // Loading has already moved course and offer at random, so both are set by hand to get exact
  // sums.
  s.course = 200;
  s.offered = 40;
  Player[0]->SetGeld(1000000);
  // 100 are wanted but 40 are offered, so 40 change hands for 40 x 200 = 8000. The shares move
  // from offered to held.
  EXPECT_EQ(Portfolio[0]->BuyShares(0, 100), 40u);
  EXPECT_EQ(s.offered, 0u);
  EXPECT_EQ(s.held, 40u);
  EXPECT_EQ(Player[0]->GetGeld(), 1000000 - 8000);
  EXPECT_EQ(Player[0]->month[MC_SHARE_PURCHASES], 8000u);
  s.offered = 100;
  // 5199 / 200 buys 25 whole shares and leaves 199. The next order cannot pay for one share,
  // returns 0 and writes no report, so the count below stays at 2.
  Player[0]->SetGeld(5000 + 199);
  EXPECT_EQ(Portfolio[0]->BuyShares(0, 100), 25u);
  EXPECT_EQ(Player[0]->GetGeld(), 199);
  EXPECT_EQ(Portfolio[0]->BuyShares(0, 100), 0u);
  ASSERT_EQ(Reports[0]->Count(3), 2);
  EXPECT_STREQ(Reports[0]->Entry(3, 1).text, "25 Stahl AG zu 200");
  EXPECT_EQ(std::string(Reports[0]->Entry(2, 0).text), std::string("Aktien gekauft ") + OutFormatGeld1(8000));
  // A negative balance compares as a large one.
  Player[0]->SetGeld(-1);
  EXPECT_EQ(Portfolio[0]->BuyShares(0, 10), 10u);

  // Averages: 10 at 100 and 10 at 200 give 150; selling the whole holding clears it.
  PortfolioStockNode h;
  h.AddShares(10, 100);
  h.AddShares(10, 200);
  EXPECT_EQ(h.averagePrice, 150);
  h.shares = 3000000000u;
  // The existing 3000000000 at 150 and the new 1000000000 at 300 are worth 750000000000 together.
  // Divided by 4000000000 shares that is 187.5, cut to 187. The share count itself still fits into
  // 32 bits.
  h.AddShares(1000000000u, 300);   // beyond 32 bits in the sum
  EXPECT_EQ(h.averagePrice, 187);
  expect_fatal([&] { h.AddShares(0, 100); }, "Error buying shares");

  // The three purchases of 40, 25 and 10 make 75 shares. With the money set to 0, the balance
  // after the sale is the proceeds alone: 75 x 300 = 22500. The order for 1000 is cut to the 75
  // held.
  const uint32_t held = Portfolio[0]->GetShares(0);
  Player[0]->SetGeld(0);
  s.course = 300;
  EXPECT_EQ(Portfolio[0]->GetValue(), held * 300);
  EXPECT_EQ(Portfolio[0]->SellShares(0, 1000), held);
  EXPECT_EQ(Portfolio[0]->GetAveragePrice(0), 0);
  EXPECT_EQ(Player[0]->GetGeld(), int32_t(held * 300));
  EXPECT_EQ(Player[0]->month[MC_SHARE_SALES], held * 300);
  EXPECT_EQ(s.held, 0u);
  EXPECT_STREQ(Reports[0]->Entry(3, 3).text, (std::to_string(held) + " Stahl AG fuer 300").c_str());
  expect_fatal([] { Portfolio[0]->BuyShares(1, 1); }, "Illegal stocknr 1 manipulating portfoliostock");
  expect_fatal([] { Portfolio[0]->GetShares(1); }, "Illegal stocknr (1) information on portfoliostock");
  // The sale has brought the stock's held counter down to 0, so taking back one more share would
  // contradict it.
  expect_fatal([] { StockMarket->GetStock(0).SellShares(1); }, "Data-inconsistency selling shares 1");
  expect_fatal([] { PortfolioNode().GetValue(); }, "Error manipulating uninitialised portfolio");
}

TEST_F(StockTest, LootSharesAndTakeOver) {
  make_market({stock("A", 1, 2000, 400, 1000), stock("B", 1, 2000, 700, 1000)});
  // The courses are pinned because loading has walked them away from the table's values, and the
  // sums below need 400 and 700.
  StockMarket->GetStock(0).course = 400;
  StockMarket->GetStock(1).course = 700;
  Portfolio[0]->AddRandomShares(5000);
  const uint32_t a = Portfolio[0]->GetShares(0), b = Portfolio[0]->GetShares(1);
  EXPECT_GT(a + b, 0u);
  const uint32_t spent = a * 400 + b * 700;
  EXPECT_LE(spent, 5000u);
  // Both courses lie below 1000, so whenever more than 1000 is left a share can still be paid.
  // That keeps the spending within 5000 and the rest at 1000 or less.
  EXPECT_LE(5000 - spent, 1000u) << "runs while more than 1000 are left";
  // Looted shares are new ones: they raise the stock's total instead of coming out of the offer.
  EXPECT_EQ(StockMarket->GetStock(0).total, 1000 + a);
  EXPECT_EQ(StockMarket->GetStock(1).held, b);

  PortfolioNode other;
  other.Init();
  other.TakeOverPortfolio(*Portfolio[0]);
  EXPECT_EQ(other.GetShares(0), a);
  EXPECT_EQ(other.GetTotalShares(), a + b);
  Portfolio[0]->Clear();
  EXPECT_EQ(Portfolio[0]->GetTotalShares(), 0u);
  // The shares now lie in the other portfolio, so the market must go on counting them as held when
  // the first one is emptied.
  EXPECT_EQ(StockMarket->GetStock(1).held, b) << "the counters stay";
}

TEST_F(StockTest, SavedRecords) {
  make_market({stock("Stahl AG", 100, 900, 400, 500000), stock("B", 1, 2000, 700, 1000)});
  StockMarket->SetTendency(MOOD_CRASH);
  Player[0]->SetGeld(100000);
  StockMarket->GetStock(1).offered = 50;
  Portfolio[0]->BuyShares(1, 7);
  const Bytes market = saved([](std::FILE* f) { return StockMarket->SaveGameState(f); });
  // A header of 20 bytes is followed by records of 192 bytes: the two stocks and then the index.
  ASSERT_EQ(market.size(), 20u + 3u * 192u);
  EXPECT_EQ(market[4], 1);
  EXPECT_EQ(market[5], MOOD_CRASH);
  EXPECT_EQ(market[6], 2);
  // Skips the header, both stocks and the four guard bytes that open the index record, and so
  // lands on its name.
  const size_t dax = 20 + 2 * 192 + 4;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&market[dax])), "DAX");
  const Bytes folio = saved([](std::FILE* f) { return Portfolio[0]->SaveGameState(f); });
  ASSERT_EQ(folio.size(), 16u + 2u * 8u);
  // Entries take 8 bytes, the share count first and the average price 4 bytes in. The second
  // stock's entry starts at 16 + 8 = 24; a single purchase makes its average equal to the course.
  EXPECT_EQ(folio[16 + 8], 7);
  EXPECT_EQ(folio[16 + 12] | folio[16 + 13] << 8, StockMarket->GetStock(1).course);

  // Loading is refused on a market that is already initialised, so the old one has to go first.
  delete StockMarket;
  StockMarket = new StockMarketNode;
  ASSERT_TRUE(loads(market, [](std::FILE* f) { return StockMarket->LoadGameState(f); }));
  // Saving again and comparing all bytes covers each stored field without naming it.
  EXPECT_EQ(saved([](std::FILE* f) { return StockMarket->SaveGameState(f); }), market);
  PortfolioNode p;
  ASSERT_TRUE(loads(folio, [&](std::FILE* f) { return p.LoadGameState(f); }));
  EXPECT_TRUE(p.initialised);
  EXPECT_EQ(saved([&](std::FILE* f) { return p.SaveGameState(f); }), folio);

  const size_t first = 20 + 4;
  const struct {
    const char* what;
    size_t at;
    uint8_t v;
  } bad[] = {{"mood", 5, 3},          {"count", 6, 3},           {"course", first + 165, 0x80},
             {"tendency", first + 166, 5}, {"held", first + 183, 0xFF}, {"guard", 20, 0}};
  // Each row spoils one byte of a good file. 0x80 in the upper course byte makes the course
  // negative, and 0xFF in the top byte of held claims over four billion shares of a stock that has
  // 500000.
  for (const auto& c : bad) {
    Bytes b = market;
    b[c.at] = c.v;
    StockMarketNode m;
    EXPECT_FALSE(loads(b, [&](std::FILE* f) { return m.LoadGameState(f); })) << c.what;
  }
  // The cuts fall inside the header, inside the first record and one byte before the end.
  for (size_t n : {size_t(10), size_t(200), market.size() - 1}) {
    StockMarketNode m;
    EXPECT_FALSE(loads(Bytes(market.begin(), market.begin() + long(n)), [&](std::FILE* f) { return m.LoadGameState(f); }));
  }
  for (size_t n : {size_t(14), size_t(20), folio.size() - 1}) {
    PortfolioNode q;
    EXPECT_FALSE(loads(Bytes(folio.begin(), folio.begin() + long(n)), [&](std::FILE* f) { return q.LoadGameState(f); }));
  }
  Bytes three = folio;
  // The market has two stocks, so a portfolio written for three does not fit it. This ends the
  // program, while a damaged or short file just makes the load return false.
  three[6] = 3;
  expect_fatal([&] { PortfolioNode q; loads(three, [&](std::FILE* f) { return q.LoadGameState(f); }); },
               "Error loading portfolio: Illegal StockAmount 3");
  expect_fatal([] { StockMarket->LoadGameState(stdin); },
               "Impossible to load Stockmarket-data due to initialised stockmarket");
  expect_fatal([] { PortfolioNode().SaveGameState(stdout); }, "Error saving uninitialised portfolio");
}

}  // namespace
