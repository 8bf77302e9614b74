// The rival boss: prices by start mode, the code, the informant's comings and goings, the record.
#include <set>

#include "engine/core/qzrandom.h"
#include "game/crime/zeboss.h"
#include "game/frame/zeglobal.h"
#include "tests/support/zemo_test.h"

namespace {

using namespace zemo_test;

// The fixture puts the global state the boss code works with in place before each test: a fixed
// random seed, so the draws repeat from run to run, and a fresh GameStatus dated 1 January 1935.
// The tests move that date themselves. It is owned here, and TearDown deletes it and nulls the
// pointer before the base class is torn down.
class BossTest : public MachineTest {
 protected:
  BossTest() : MachineTest("boss") {}
  void SetUp() override {
    MachineTest::SetUp();
    random_state = {7, 9};
    GameStatus = new GameStatusNode;
    GameStatus->date = Date(1, 1, 1935);
  }
  void TearDown() override {
    delete GameStatus;
    GameStatus = nullptr;
    MachineTest::TearDown();
  }
};

TEST_F(BossTest, PricesByStartMode) {
  // Rows are start modes, columns the four digits in buying order. Each row is the one above
  // shifted left by one price, with a dearer last digit added.
  const uint32_t prices[4][4] = {{175000, 500000, 1000000, 3000000},
                                 {500000, 1000000, 3000000, 5000000},
                                 {1000000, 3000000, 5000000, 10000000},
                                 {3000000, 5000000, 10000000, 20000000}};
  for (uint16_t mode = 0; mode < 4; ++mode) {
    PlayerBossNode b;
    b.GameStart(mode);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b.price[i], prices[mode][i]) << mode << " " << i;
  }
  expect_fatal([] { PlayerBossNode().GameStart(4); }, "Illegal GameStartMode PlayerEmployeesNode::@GameStart");
}

TEST_F(BossTest, CodesUseEveryDigit) {
  std::set<int> seen;
  // 200 codes give 800 digits, so a digit still unseen at the end points to a range that is too
  // narrow, not to bad luck.
  for (int n = 0; n < 200; ++n) {
    PlayerBossNode b;
    b.NewCode();
    for (uint8_t d : b.digit) {
      EXPECT_LE(d, 9);
      seen.insert(d);
    }
  }
  EXPECT_EQ(seen.size(), 10u);
}

// Over many days: a present informant leaves on about 69 days in 100, an absent one is away 1 to 5
// days and comes back on or after his return day.
TEST_F(BossTest, InformantComesAndGoes) {
  PlayerBossNode b;
  int present_days = 0, left = 0;
  for (int day = 0; day < 3000; ++day) {
    // Taken before NextDay, which may flip the flag; the day is judged by the state it began in.
    const bool was_present = b.informant_present;
    b.NextDay();
    if (was_present) {
      ++present_days;
      if (!b.informant_present) {
        ++left;
        const uint16_t away = GameStatus->date.DaysUntil(b.return_date);
        EXPECT_GE(away, 1) << day;
        EXPECT_LE(away, 5) << day;
      }
    } else {
      if (b.informant_present) {
        // Only an early return fails here; staying away past the return date would pass.
        EXPECT_TRUE(GameStatus->date.IsLaterOrEqual(b.return_date));
      }
    }
    // The date moves on after the checks, so the days away are counted from the same day NextDay
    // worked with.
    GameStatus->date.Increment();
  }
  // The band around 69 in 100 leaves room for chance: with 1000 present days, 601 to 779
  // departures pass.
  EXPECT_GT(left, present_days * 60 / 100);
  EXPECT_LT(left, present_days * 78 / 100);
}

TEST_F(BossTest, ReturnDayHasNoRoll) {
  PlayerBossNode b;
  b.informant_present = 0;
  b.return_date = GameStatus->date;
  // A copy of both state words; if they are unchanged after NextDay, no random number was drawn
  // and later draws keep their sequence.
  const random_state_t before = random_state;
  b.NextDay();
  EXPECT_EQ(b.informant_present, 1);
  EXPECT_EQ(random_state.s1, before.s1);
  EXPECT_EQ(random_state.s2, before.s2);
}

TEST_F(BossTest, RecordRoundTripAndDamage) {
  PlayerBossNode b;
  b.informant_present = 0;
  b.return_date = Date(4, 5, 1937);
  b.digit[0] = 0;
  b.digit[1] = 9;
  b.digit[2] = 9;
  b.digit[3] = 3;
  b.GameStart(3);
  b.digits_known = 2;
  b.willing = 1;
  const Bytes bytes = qzrec::record_bytes(b);
  ASSERT_EQ(bytes.size(), 44u);
  EXPECT_EQ(bytes[2], 4);
  EXPECT_EQ(bytes[10], 9);
  // The last price of mode 3, lowest byte first: 20000000 is 0x01312D00, stored as 00 2D 31 01.
  EXPECT_EQ(bytes[28] | bytes[29] << 8 | bytes[30] << 16 | bytes[31] << 24, 20000000);
  EXPECT_EQ(bytes[40], 2);
  EXPECT_EQ(bytes[41], 1);
  PlayerBossNode back;
  ASSERT_TRUE(qzrec::record_from_bytes(back, bytes.data(), bytes.size()));
  EXPECT_EQ(qzrec::record_bytes(back), bytes);
  // Each pair is an offset and a value the loader must refuse: a code digit of 10, five known
  // digits out of four, and a 2 in byte 8.
  const std::pair<size_t, uint8_t> damages[] = {{9, 10}, {40, 5}, {8, 2}};
  for (auto [at, v] : damages) {
    Bytes bad = bytes;
    bad[at] = v;
    PlayerBossNode kept;
    EXPECT_FALSE(qzrec::record_from_bytes(kept, bad.data(), bad.size())) << at;
  }
}

}  // namespace
