// The random generator and the time helpers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/core/qzerror.h"
#include "engine/core/qzrandom.h"
#include "engine/core/qzstdfnc.h"
#include "platform/pc.h"
#include "tests/support/zemo_test.h"

namespace fs = std::filesystem;

namespace {

class RandomTest : public zemo_test::MachineTest {
 protected:
  RandomTest() : MachineTest("eerr-rnd") {}

  void SetUp() override {
    MachineTest::SetUp();
    random_state = random_state_t{};
  }
  // The DOS date and time from here on (virtual time 0 may lie far back when tests share a process).
  static void set_clock(const pc::dos::Date& d, const pc::dos::Time& t) {
    pc::dos::set_clock_origin(d, {0, 0, 0, 0});
    pc::dos::set_time(t);
  }
};

// Each step worked out from the constants. From (1, 1): s1 = 40014 * 1, s2 = 40692 * 1,
// z = -678 -> (z + 2147483562) >> 16 = 32767; then s1 = 40014^2 = 1601120196, s2 = 40692^2 = 1655838864,
// z = -54718668 -> 2092764894 >> 16 = 31933; then s1 = 40014 * (1601120196 mod 53668 = 42752)
// - 12211 * 29833 = 1346387765, s2 = 40692 * 1840 - 3791 * 31376 + 2147483399 = 2103410263,
// z = -757022498 -> 1390461064 >> 16 = 21216.
// From (127, 23): s1 = 5081778, s2 = 935916, z = 4145862 >> 16 = 63.
// From (-5, -7): s1 = -200070 + 2147483563 = 2147283493, s2 = -284844 + 2147483399 = 2147198555,
// z = 84938 >> 16 = 1.
struct Step {
  int32_t s1, s2;
  int16_t value;
};
struct SeedCase {
  int32_t s1, s2;
  std::vector<Step> steps;
};

TEST_F(RandomTest, FirstValuesForFixedSeedsFollowTheConstants) {
  const SeedCase cases[] = {
      {1, 1, {{40014, 40692, 32767}, {1601120196, 1655838864, 31933}, {1346387765, 2103410263, 21216}}},
      {127, 23, {{5081778, 935916, 63}}},
      {-5, -7, {{2147283493, 2147198555, 1}}},
  };
  for (const SeedCase& c : cases) {
    random_state = {c.s1, c.s2};
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "seed " << c.s1 << "," << c.s2 << " step " << i);
      EXPECT_EQ(random_next(), c.steps[i].value);
      EXPECT_EQ(random_state.s1, c.steps[i].s1);
      EXPECT_EQ(random_state.s2, c.steps[i].s2);
    }
  }
}

TEST_F(RandomTest, ExtremeStatesStayInRange) {
  // Whatever a saved game holds, the step neither overflows (UBSan) nor leaves 0..32767.
  const int32_t states[] = {INT32_MIN, INT32_MAX, 0, -1, 2147483562, 2147483398};
  for (int32_t a : states)
    for (int32_t b : states) {
      random_state = {a, b};
      for (int i = 0; i < 3; ++i) {
        const int16_t v = random_next();
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 32767);
      }
    }
}

TEST_F(RandomTest, RangeRules) {
  random_state = {1, 1};   // first draw 32767
  EXPECT_EQ(random(1000), 32767 % 1000);
  EXPECT_EQ(random(1), 0);
  EXPECT_EQ(random(0), 0);
  EXPECT_EQ(random(-5), 1);
  EXPECT_EQ(random(INT32_MIN), 1);
  int32_t largest = 0;
  for (int i = 0; i < 2000; ++i) largest = std::max(largest, random(100000));
  EXPECT_LE(largest, 32767);
  EXPECT_GT(largest, 30000);   // the whole 15-bit range is reached
  for (int i = 0; i < 2000; ++i) {
    const int32_t v = random(6);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 6);
  }
}

TEST_F(RandomTest, SeedZeroBecomes127And23AndTwoDrawsFollow) {
  random_seed(0, 0);
  EXPECT_NE(log().find(") Random initialized with 127, 23\r\n"), std::string::npos) << log();
  // Two draws past (127, 23): s1 = 40014 * 5081778 mod (2^31 - 85) = 1478809970, s2 = 1577076089.
  EXPECT_EQ(random_state.s1, 1478809970);
  EXPECT_EQ(random_state.s2, 1577076089);
}

TEST_F(RandomTest, ClockSeedUsesTheLocalTime) {
  // Tuesday 5 March 1996, 14:07:09: s1 = 9 * 9 * 14 - 2 = 1132, s2 = (9 - 5) * 7 = 28.
  set_clock({1996, 3, 5, 2}, {14, 7, 9, 0});
  random_seed(-1, -1);
  EXPECT_NE(log().find("Random initialized with 1132, 28\r\n"), std::string::npos) << log();
  // One part from the clock, the other as given.
  set_clock({1996, 3, 5, 2}, {14, 7, 9, 0});
  random_seed(-1, 555);
  EXPECT_NE(log().find("Random initialized with 1132, 555\r\n"), std::string::npos) << log();
}

TEST_F(RandomTest, RestoredStateContinuesTheSameSequence) {
  random_seed(4711, 815);
  for (int i = 0; i < 10; ++i) random(100);
  const random_state_t saved = random_state;
  std::vector<int32_t> first;
  for (int i = 0; i < 20; ++i) first.push_back(random(1000));
  random_seed(1, 2);
  random_state = saved;
  for (int i = 0; i < 20; ++i) EXPECT_EQ(random(1000), first[size_t(i)]) << i;
}

TEST_F(RandomTest, StopwatchAndBusyWaitFollowTheVirtualClock) {
  stopwatch_start();
  pc::advance(pc::ms_to_clocks(1500));
  EXPECT_NEAR(stopwatch_seconds(), 1.5f, 0.011f);

  const uint64_t t0 = pc::now();
  EXPECT_EQ(busy_wait(50), 50);
  const uint64_t waited = pc::clocks_to_ms(pc::now() - t0);
  EXPECT_GE(waited, 490u);
  EXPECT_LE(waited, 510u);
  // The longest wait ends as well (deterministic mode runs the clock there).
  const uint64_t t1 = pc::now();
  busy_wait(32767);
  EXPECT_GE(pc::now() - t1, pc::ms_to_clocks(327660));
  EXPECT_EQ(busy_wait(0), 0);
  EXPECT_EQ(busy_wait(-3), -3);   // outside the range: returns at once
}

TEST_F(RandomTest, SyncDosClockTakesTheRealTimeClock) {
  set_clock({1996, 3, 5, 2}, {14, 7, 9, 0});
  pc::advance(pc::ms_to_clocks(2500));   // 14:07:11.50
  EXPECT_EQ(sync_dos_clock(), 1);
  const pc::dos::Time t = pc::dos::get_time();   // the clock's seconds in BCD, hundredths 0
  EXPECT_EQ(t.hour, 14);
  EXPECT_EQ(t.minute, 7);
  EXPECT_EQ(t.second, 11);
  EXPECT_LT(t.hundredths, 5);

  // The time cannot be read: the result is that of the date call, 0 when it succeeds.
  pc::dpmi::fail_call(pc::dpmi::Fn::SimulateRealInt, 1);
  EXPECT_EQ(sync_dos_clock(), 0);
  pc::dpmi::reset();
}

}  // namespace
