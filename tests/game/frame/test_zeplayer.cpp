// Players.
#include <gtest/gtest.h>

#include "engine/core/qzrandom.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zeutils.h"
#include "game/media/zerepo.h"
#include "tests/game/game_fixture.h"

namespace {

using zemo_test::Bytes;

class PlayerTest : public game_test::GameTest {
 protected:
  PlayerTest() : GameTest("gplayer") {}
  // The tests rely on GameStatus->date, so a clock must exist before a player is made.
  void SetUp() override {
    GameTest::SetUp();
    make_clock();
  }
};

TEST_F(PlayerTest, Constructor) {
  // The incomes are drawn at random, so the bounds are checked over many players.
  for (int i = 0; i < 50; ++i) {
    PlayerNode p;
    EXPECT_STREQ(p.name, "0");
    EXPECT_EQ(p.colour, 0xFFFF);
    EXPECT_EQ(p.money, 0);
    EXPECT_EQ(p.product, 4);
    ASSERT_GE(p.income, 750000u);
    // The income is 500000 plus a draw of at most 32767, times 1.5: 532767 * 1.5 = 799150.5, cut
    // to 799150.
    ASSERT_LE(p.income, 799150u);
    ASSERT_GE(p.last_income, 750000u);
    ASSERT_LE(p.last_income, 799150u);
    EXPECT_EQ(p.profit, p.income / 10);
    // The clock stands at 1 January, so the first month end falls on the first day of the next
    // month.
    EXPECT_EQ(p.next_month_end.IsEqual(Date(1, 2, 1935)), true);
    EXPECT_TRUE(p.product_date.IsEqual(Date(1, 1, 1935)));
  }
  PlayerNode p;
  EXPECT_EQ(qzrec::record_size(p), 624u);
}

// The start mode selects the money and black money, less with each higher mode from 0 to 3. With
// SpecialStart set, mode 0 gives the much larger sums of the last row.
TEST_F(PlayerTest, GameStart) {
  struct Case {
    uint16_t mode;
    uint8_t special;
    int32_t money, black;
  } cases[] = {{0, 0, 1500000, 500000}, {1, 0, 400000, 100000}, {2, 0, 150000, 50000},
               {3, 0, 50000, 25000},    {0, 1, 20000000, 10000000}};
  for (const Case& c : cases) {
    SpecialStart = c.special;
    PlayerNode p;
    p.GameStart(c.mode);
    EXPECT_EQ(p.money, c.money) << c.mode;
    EXPECT_EQ(p.black, c.black) << c.mode;
  }
  // SpecialStart is a global, so it is cleared again for whatever runs next.
  SpecialStart = 0;
  expect_fatal([] { PlayerNode().GameStart(4); }, "Illegal GameStartMode PlayerNode::@GameStart");
}

TEST_F(PlayerTest, NamesAndMoney) {
  PlayerNode p;
  // The name field has 40 bytes, so 39 characters and the terminator just fit, while 40 characters
  // are fatal.
  p.SetName(std::string(39, 'a').c_str());
  EXPECT_EQ(std::string(p.GetName()), std::string(39, 'a'));
  expect_fatal([] { PlayerNode().SetName(std::string(40, 'a').c_str()); }, "Player-Name too long");
  p.SetGeld(500);
  p.SubGeld(1000);
  // Neither balance stops at zero: 500 - 1000 gives -500, and the black money goes to -3 in the
  // same way.
  EXPECT_EQ(p.GetGeld(), -500);
  p.AddSchwarzgeld(7);
  p.SubSchwarzgeld(10);
  EXPECT_EQ(p.GetSchwarzgeld(), -3);
}

// A product lasts through its 40th day. On the 41st it falls back to 4, and the income is drawn
// anew without the factor of 1.5, which gives 500000 to 532767.
TEST_F(PlayerTest, CheckProduct) {
  PlayerNode p;
  p.product = 1;
  p.product_date.Set(1, 3, 1935);
  GameStatus->date.Set(10, 4, 1935);   // 40 days
  p.CheckProduct();
  EXPECT_EQ(p.product, 1);
  GameStatus->date.Set(11, 4, 1935);   // 41 days
  p.CheckProduct();
  EXPECT_EQ(p.product, 4);
  EXPECT_GE(p.income, 500000u);
  EXPECT_LE(p.income, 532767u);
  EXPECT_EQ(p.profit, p.income / 10);
}

// The month end pays out the profit, moves the declared laundering from black money to money, and
// draws the next income. No more is laundered than the black money there is, and nothing when that
// is zero or negative.
TEST_F(PlayerTest, MonthEnd) {
  // MonthEnd writes its lines to this report, so it has to exist before the first call.
  Reports[0] = new ReportNode;
  struct Case {
    uint32_t declared;
    int32_t black;
    int32_t black_after;
    uint32_t laundered;
  } cases[] = {
      {50000, 30000, 0, 30000},      // cut to the black money
      {20000, 30000, 10000, 20000},
      {50000, -1000, -1000, 0},      // none to launder: nothing moves
      {50000, 0, 0, 0},
  };
  for (const Case& c : cases) {
    PlayerNode p;
    p.product = 0;
    p.money = 100;
    p.black = c.black;
    p.laundering = c.declared;
    // Both values are taken beforehand, because MonthEnd replaces them with those of the new
    // month.
    const uint32_t profit = p.profit, income = p.income;
    p.MonthEnd();
    EXPECT_EQ(p.black, c.black_after);
    // In the first row 50000 is declared but only 30000 is there, so money becomes 100 + profit +
    // 30000.
    EXPECT_EQ(p.money, int32_t(100 + profit + c.laundered));
    EXPECT_EQ(p.laundering, 0u);
    EXPECT_EQ(p.last_income, income);
    EXPECT_EQ(p.month[MC_FRONT_PROFIT], profit);
    EXPECT_GE(p.income, 750000u);   // product 0: factor 1.5
    // The date moves on from the previous month end, 1 February, and not from the clock, which
    // still stands in January.
    EXPECT_TRUE(p.next_month_end.IsEqual(Date(1, 3, 1935)));
    const ReportNode& r = *Reports[0];
    ASSERT_GE(r.Count(2), 2);
    // The report is shared by all rows and keeps growing, so the two newest lines are found by
    // counting back from its end.
    EXPECT_EQ(std::string(r.Entry(2, uint16_t(r.Count(2) - 2)).text), std::string("Gewinn ") + OutFormatGeld1(int32_t(profit)));
    EXPECT_EQ(std::string(r.Entry(2, uint16_t(r.Count(2) - 1)).text),
              std::string("Gewaschen ") + OutFormatGeld1(int32_t(c.laundered)));
  }
  delete Reports[0];
  // The slot is cleared after the delete so that no pointer to the freed report remains.
  Reports[0] = nullptr;
}

// The clock starts at 1 January, so an absence until the 5th still holds at the first check and
// ends once that date is reached.
TEST_F(PlayerTest, AbsenceEndsOnOrAfterItsDate) {
  PlayerNode p;
  p.SetAbsentUntil(Date(5, 1, 1935));
  p.CheckAbsentEnd();
  EXPECT_EQ(p.absent, 1);
  GameStatus->date.Set(5, 1, 1935);
  p.CheckAbsentEnd();
  EXPECT_EQ(p.absent, 0);
  // A date already passed ends the absence too.
  p.SetAbsentUntil(Date(1, 1, 1935));
  p.CheckAbsentEnd();
  EXPECT_EQ(p.absent, 0);
}

// The bytes are placed by hand, not by the record writer, so an error made alike in reading and
// writing would still show.
TEST_F(PlayerTest, RecordOfHandMadeBytes) {
  Bytes b(624, 0);
  std::memcpy(b.data(), "Al Capri", 8);
  // Values are stored with the low byte first; a 32-bit value is two such words, and a date is
  // three words for day, month and year.
  auto le16 = [&](size_t at, uint16_t v) { b[at] = uint8_t(v); b[at + 1] = uint8_t(v >> 8); };
  auto le32 = [&](size_t at, uint32_t v) { le16(at, uint16_t(v)); le16(at + 2, uint16_t(v >> 16)); };
  auto date = [&](size_t at, int d, int m, int y) { le16(at, uint16_t(d)); le16(at + 2, uint16_t(m)); le16(at + 4, uint16_t(y)); };
  le16(40, 2);
  le16(42, 1);
  // The cast gives the two's complement pattern, which must read back as -500.
  le32(44, uint32_t(-500));
  le32(48, 7000);
  le32(52, 300);
  date(56, 1, 2, 1935);
  le32(68, 1);
  le32(72, 2);
  le32(76, 3);
  le32(80, 4);
  le16(84, 3);
  date(86, 1, 1, 1935);
  b[92] = 1;
  date(94, 9, 1, 1935);
  le32(100 + 4 * 22, 4444);   // wages
  // The assets table starts at 232 with 14 values of 4 bytes in a row. Row 4, column 0 is at 232 +
  // 4 * 56 = 456.
  le32(232 + 4 * (14 * 4 + 0), 1500000);   // money, current
  // Row 6, column 13 is at 232 + 4 * 97 = 620, the last four bytes of the 624-byte record.
  le32(232 + 4 * (14 * 6 + 13), 66);       // vehicles, December
  PlayerNode p;
  ASSERT_TRUE(qzrec::record_from_bytes(p, b.data(), b.size()));
  EXPECT_STREQ(p.name, "Al Capri");
  EXPECT_EQ(p.colour, 2);
  EXPECT_EQ(p.debt, 1);
  EXPECT_EQ(p.money, -500);
  EXPECT_EQ(p.black, 7000);
  EXPECT_EQ(p.laundering, 300u);
  EXPECT_TRUE(p.next_month_end.IsEqual(Date(1, 2, 1935)));
  EXPECT_EQ(p.profit, 4u);
  EXPECT_EQ(p.product, 3);
  EXPECT_EQ(p.absent, 1);
  EXPECT_TRUE(p.absent_until.IsEqual(Date(9, 1, 1935)));
  EXPECT_EQ(p.month[MC_WAGES], 4444u);
  EXPECT_EQ(p.assets[AH_MONEY][AH_CURRENT], 1500000u);
  EXPECT_EQ(p.assets[AH_VEHICLES][13], 66u);
  // Writing the player again must give the same bytes, including the zeros of all fields not set
  // here.
  EXPECT_EQ(qzrec::record_bytes(p), b);

  struct Damage {
    size_t at;
    Bytes v;
  } damages[] = {
      {39, {'x'}},        // name not terminated
      {40, {4, 0}},       // colour
      {42, {3, 0}},       // debt
      {84, {5, 0}},       // product
      {92, {2}},          // absent
      {56, {0, 0}},       // next month end day 0
      {88, {13, 0}},      // product date month 13
      {94, {32, 0}},      // absence end 32.1 while absent
  };
  for (const Damage& d : damages) {
    Bytes bad = b;
    // All 40 bytes are overwritten, because the zero after "Al Capri" would otherwise still end
    // the name.
    if (d.at == 39) std::fill(bad.begin(), bad.begin() + 40, 'x');
    else std::copy(d.v.begin(), d.v.end(), bad.begin() + long(d.at));
    PlayerNode q;
    EXPECT_FALSE(qzrec::record_from_bytes(q, bad.data(), bad.size())) << d.at;
  }
  // Not absent: the absence end is not looked at.
  Bytes idle = b;
  idle[92] = 0;
  // Day 0 would be refused for an absent player, but with the absent flag at 0 the record must
  // load.
  idle[94] = 0;
  EXPECT_TRUE(qzrec::record_from_bytes(p, idle.data(), idle.size()));
}

}  // namespace
