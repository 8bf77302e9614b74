// Bribery and donations.
#include <gtest/gtest.h>

#include "engine/core/qzrandom.h"
#include "game/economy/zebestec.h"
#include "game/economy/zespende.h"
#include "game/frame/zeplayer.h"
#include "tests/game/economy/economy_fixture.h"

namespace {

using economy_test::Bytes;

// Checks bribes to four targets and a donation campaign, both through the calls a player makes and
// through the daily step. A bribe or gift takes money from player 0 and moves the hour, and some
// also change popularity or bring an article; the tests read these effects from the shared globals
// and the recording presenter. NextDay then lowers the bribed levels, or draws donors and closes a
// full campaign. Both records are also saved to bytes, loaded back and loaded again with damaged
// bytes.
class BriberyTest : public economy_test::EconomyTest {
 protected:
  BriberyTest() : EconomyTest("gbribe") {}
  void SetUp() override {
    EconomyTest::SetUp();
    // There is one record per player, made here and deleted in TearDown; the target is an index
    // inside the record.
    for (BestechungNode*& b : Bribery) b = new BestechungNode;
    SetEconomyText(411, {"Polizei", "Bauamt", "Finanzamt", "Presse", "A", "B", "C", "D"});
  }
  void TearDown() override {
    for (BestechungNode*& b : Bribery) {
      delete b;
      b = nullptr;
    }
    EconomyTest::TearDown();
  }
};

TEST_F(BriberyTest, PricesRiseByTwoThousandABribe) {
  Player[0]->SetSchwarzgeld(10000000);
  const struct {
    uint16_t to;
    uint32_t price, cost;
  } steps[] = {{5, 2000, 10000}, {6, 4000, 4000}, {40, 6000, 204000}};
  int32_t black = 10000000;
  for (const auto& s : steps) {
    EXPECT_EQ(BribePrice(1), s.price);
    EXPECT_EQ(BribeCost(1, s.to), s.cost);
    EXPECT_EQ(Bribe(1, s.to), BRIBE_DONE);
    black -= int32_t(s.cost);
    EXPECT_EQ(Player[0]->GetSchwarzgeld(), black);
    EXPECT_EQ(Bribery[1]->GetLevel(), s.to);
  }
  // The record keeps the price last paid, 6000, and the next bribe would cost 2000 more a level.
  EXPECT_EQ(Bribery[1]->GetUnitPrice(), 6000u);
  EXPECT_FLOAT_EQ(GameStatus->hour, 10.5f);
  EXPECT_EQ(Bribery[0]->GetUnitPrice(), 0u) << "each target its own price";

  // Not above the current level, beyond 99 and without black money.
  EXPECT_EQ(Bribe(1, 40), BRIBE_NOTHING);
  EXPECT_EQ(Bribe(1, 3), BRIBE_NOTHING);
  // 250 is lowered to 99, so the request succeeds instead of being refused.
  EXPECT_EQ(Bribe(2, 250), BRIBE_DONE);
  EXPECT_EQ(Bribery[2]->GetLevel(), 99);
  Player[0]->SetSchwarzgeld(0);
  EXPECT_EQ(Bribe(0, 1), BRIBE_NO_MONEY);
  EXPECT_EQ(Bribery[0]->GetLevel(), 0);
  Player[0]->SetSchwarzgeld(-5);
  EXPECT_EQ(Bribe(0, 1), BRIBE_DONE) << "a negative balance compares as a large one";
}

TEST_F(BriberyTest, PopularityArticlesAndTheDailyFall) {
  Player[0]->SetSchwarzgeld(100000000);
  Bribe(3, 1);
  EXPECT_FLOAT_EQ(Rating->popularity[0], 20.0f);
  // Target 3 raised the popularity; the same bribe to target 0 must leave it alone.
  Bribe(0, 1);
  EXPECT_FLOAT_EQ(Rating->popularity[0], 20.0f);
  // About one bribe in ten brings an article, K35 or K36 with the target's name and the cost.
  random_state = {5, 9};
  uint16_t level = 1;
  // The level asked for climbs to 99, then starts again at 2. The stored level is set to 0 before
  // that call runs, as a request not above it would end in BRIBE_NOTHING and could bring no
  // article.
  for (int i = 0; i < 400; ++i) Bribe(0, ++level > 99 ? (level = 2, Bribery[0]->level[0] = 0, 2) : level);
  EXPECT_GT(presenter.counts[PK_ARTICLE], 15u);
  EXPECT_LT(presenter.counts[PK_ARTICLE], 70u);
  bool k35 = false, k36 = false;
  for (const PresentCall& c : presenter.calls) {
    k35 |= c.picture == 35;
    k36 |= c.picture == 36;
    // A find at position 0 tests for the prefix. The calls go back to the start of the test, so
    // this also needs the bribe to target 3 to have brought no article.
    EXPECT_EQ(c.text.rfind("Polizei|", 0), 0u) << c.text;
  }
  EXPECT_TRUE(k35 && k36);

  BestechungNode b;
  b.level[0] = 10;
  b.level[1] = 1;
  b.level[2] = 2;
  b.level[3] = 99;
  // Each level falls by 2 a day and stops at 0, so 1 does not wrap round.
  b.NextDay();
  EXPECT_EQ(b.level[0], 8);
  EXPECT_EQ(b.level[1], 0);
  EXPECT_EQ(b.level[2], 0);
  EXPECT_EQ(b.level[3], 97);
}

TEST_F(BriberyTest, RecordBytes) {
  BestechungNode b;
  b.level[1] = 7;
  b.unitPrice[3] = 0x01020304;
  const Bytes bytes = saved([&](std::FILE* f) { return b.SaveGameState(f); });
  // 4 bytes in front, four 2-byte levels, four 4-byte prices and 4 bytes at the end make 32.
  // Numbers are stored low byte first, so unitPrice[3] starts at byte 24 with 4 and ends at byte
  // 27 with 1.
  ASSERT_EQ(bytes.size(), 32u);
  EXPECT_EQ(bytes[4 + 2], 7);
  EXPECT_EQ(bytes[4 + 8 + 12], 4);
  EXPECT_EQ(bytes[4 + 8 + 15], 1);
  BestechungNode back;
  ASSERT_TRUE(loads(bytes, [&](std::FILE* f) { return back.LoadGameState(f, 2); }));
  EXPECT_EQ(saved([&](std::FILE* f) { return back.SaveGameState(f); }), bytes);
  Bytes bad = bytes;
  // Byte 4 is the low byte of level[0], and 100 is one above the highest level. The 2 passed to
  // the load only names the record in the failure text.
  bad[4] = 100;
  EXPECT_FALSE(loads(bad, [&](std::FILE* f) { return back.LoadGameState(f, 2); }));
  EXPECT_EQ(last_load_failure().reason, "bribery[2].level: out of range");
  // The cuts fall inside the leading 4 bytes, among the prices, and one byte before the end.
  for (size_t n : {size_t(3), size_t(20), size_t(31)})
    EXPECT_FALSE(loads(Bytes(bytes.begin(), bytes.begin() + long(n)), [&](std::FILE* f) { return back.LoadGameState(f); }));
  expect_fatal([] { BribePrice(4); }, "Illegal bribery target 4 Bribe");
}

// Supplies the 60 reason texts, one for each reason a campaign can draw, and the report line for
// gifts. Each test makes its own campaign, which is active from construction.
class DonationTest : public economy_test::EconomyTest {
 protected:
  DonationTest() : EconomyTest("gdonate") {}
  void SetUp() override {
    EconomyTest::SetUp();
    std::vector<std::string> reasons;
    for (int i = 0; i < 60; ++i) reasons.push_back("Grund" + std::to_string(i));
    SetEconomyText(509, reasons);
    game_test::set_text(ReportTexts, 190, {{187, "Spende %s fuer %s"}});
  }
};

TEST_F(DonationTest, CampaignsStartWithinTheirRanges) {
  for (int i = 0; i < 300; ++i) {
    SpendenNode s;
    ASSERT_EQ(s.active, 1);
    ASSERT_GE(s.target, 100000u);
    ASSERT_LE(s.target, 132767u);
    ASSERT_LT(s.reason, 60);
    // The caller follows from the reason's group of ten: reason 42 allows 4 or 5.
    ASSERT_GE(s.caller, s.reason / 10);
    ASSERT_LE(s.caller, s.reason / 10 + 1);
    ASSERT_EQ(s.collected, 0u);
  }
  SpendenNode s;
  s.active = 0;
  int started = 0;
  for (int day = 0; day < 200; ++day) {
    // A campaign started the day before would still be active and take gifts, so it is switched
    // off to give every day a fresh chance of a start.
    s.active = 0;
    s.NextDay();
    started += s.active;
  }
  EXPECT_GT(started, 50);
  EXPECT_LT(started, 110);
  // The campaigns constructed above brought no article; only a start through NextDay does.
  EXPECT_EQ(presenter.counts[PK_ARTICLE], uint32_t(started));
  EXPECT_EQ(presenter.calls.back().picture, 37);
}

TEST_F(DonationTest, GiftsCompleteTheCampaign) {
  // A rest below 1000 goes whole to the next donor, which ends the campaign that day.
  SpendenNode s;
  s.target = 100000;
  s.collected = 99200;
  // Well above the remaining 800, so the closing gift cannot replace slot 2 as largest donor.
  s.largest_gift = 50000;
  s.largest_donor = 2;
  s.NextDay();
  EXPECT_EQ(s.active, 0);
  EXPECT_EQ(s.collected, 100000u);
  ASSERT_EQ(presenter.counts[PK_ARTICLE], 1u);
  EXPECT_EQ(presenter.calls.back().picture, 38);
  // The largest donor gets 20 at the end, and a player slot that makes the last gift gets 10 for
  // it; slot 2 may earn both.
  const float bonus = s.last_donor <= 3 ? 10.0f : 0.0f;
  EXPECT_FLOAT_EQ(Rating->popularity[2], 20.0f + (s.last_donor == 2 ? bonus : 0.0f));

  // Many days: the collected sum never passes the target, gifts come from slots 1 to 3 and private donors.
  for (int run = 0; run < 20; ++run) {
    SpendenNode c;
    // The limit of 400 days lets a campaign that never fills up fail the check below instead of
    // looping forever.
    for (int day = 0; day < 400 && c.active; ++day) {
      c.NextDay();
      ASSERT_LE(c.collected, c.target);
      // Slot 0 is not accepted, as player 0 gives nothing here. A sum of 0 excuses the days before
      // the first gift, when no donor is set yet.
      ASSERT_TRUE((c.last_donor >= 1 && c.last_donor <= 3) || (c.last_donor >= 7 && c.last_donor <= 48) ||
                  c.collected == 0)
          << c.last_donor;
    }
    EXPECT_EQ(c.active, 0) << "a campaign ends";
  }
}

TEST_F(DonationTest, HumansGiveFromTheBooks) {
  SpendenNode s;
  s.target = 120000;
  s.collected = 100000;
  Player[0]->SetGeld(15000);
  // The limit is the smaller of the rest, 20000, and the money, 15000.
  EXPECT_EQ(s.DonationLimit(), 15000u);
  EXPECT_EQ(s.Donate(18000), 15000u) << "lowered to the money";
  EXPECT_EQ(Player[0]->GetGeld(), 0);
  Player[0]->SetGeld(50000);
  EXPECT_EQ(s.Donate(9000), 5000u) << "lowered to the rest";
  EXPECT_EQ(s.collected, 120000u);
  EXPECT_EQ(s.active, 1) << "completion waits for the day change";
  EXPECT_EQ(s.given[0], 20000u);
  EXPECT_EQ(s.largest_donor, 0);
  // The largest gift is a single one, 15000, and not the 20000 given in total.
  EXPECT_EQ(s.largest_gift, 15000u);
  EXPECT_FLOAT_EQ(Rating->popularity[0], 20.0f);
  EXPECT_FLOAT_EQ(GameStatus->hour, 10.0f);
  ASSERT_EQ(Reports[0]->Count(2), 2);
  EXPECT_EQ(std::string(Reports[0]->Entry(2, 1).text),
            std::string("Spende ") + OutFormatGeld1(5000) + " fuer Grund" + std::to_string(s.reason));
  // With no rest left nothing is taken; the popularity checked at the end shows that such a gift
  // earns nothing either.
  EXPECT_EQ(s.Donate(1), 0u);
  // The day change finds the target reached: donors drawn with gifts of 0 come first.
  s.NextDay();
  EXPECT_EQ(s.active, 0);
  EXPECT_EQ(s.largest_donor, 0);
  // 20 from the two gifts and 20 as largest donor make 40, with 10 more if the last donor drawn is
  // slot 0.
  EXPECT_FLOAT_EQ(Rating->popularity[0], s.last_donor == 0 ? 50.0f : 40.0f);
}

TEST_F(DonationTest, RecordBytes) {
  SpendenNode s;
  s.reason = 42;
  s.caller = 5;
  s.target = 0x00012345;
  s.collected = 77;
  s.largest_donor = 9;
  s.largest_gift = 70;
  s.last_donor = 3;
  s.given[3] = 0x0A0B0C0D;
  const Bytes b = saved([&](std::FILE* f) { return s.SaveGameState(f); });
  // 44 bytes of data lie between 4 bytes in front and 4 at the end. The given sums start at r[28],
  // which puts given[3] at r[40] to r[43].
  ASSERT_EQ(b.size(), 52u);
  const uint8_t* r = b.data() + 4;
  EXPECT_EQ(r[0], 1);
  EXPECT_EQ(r[2], 42);
  EXPECT_EQ(r[4], 5);
  EXPECT_EQ(r[8] | r[9] << 8 | r[10] << 16, 0x12345);
  EXPECT_EQ(r[12], 77);
  EXPECT_EQ(r[16], 9);
  EXPECT_EQ(r[20], 70);
  EXPECT_EQ(r[24], 3);
  EXPECT_EQ(r[40], 0x0D);
  EXPECT_EQ(r[43], 0x0A);
  SpendenNode back;
  ASSERT_TRUE(loads(b, [&](std::FILE* f) { return back.LoadGameState(f); }));
  EXPECT_EQ(saved([&](std::FILE* f) { return back.SaveGameState(f); }), b);
  // Offsets count from the start of the file, 4 more than in r. They hit the active flag, reason,
  // caller, largest donor and last donor with values out of range, then the first and last byte of
  // the record.
  const struct {
    size_t at;
    uint8_t v;
  } bad[] = {{4, 2}, {6, 60}, {8, 12}, {20, 49}, {28, 0xFF}, {0, 0}, {51, 0}};
  for (const auto& c : bad) {
    Bytes x = b;
    x[c.at] = c.v;
    EXPECT_FALSE(loads(x, [&](std::FILE* f) { return back.LoadGameState(f); })) << c.at;
  }
}

}  // namespace
