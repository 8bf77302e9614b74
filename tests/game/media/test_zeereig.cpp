// The events' amounts, rates and the governor's choice.
#include <gtest/gtest.h>

#include <cstdint>

#include "game/media/zeereig.h"

namespace {

TEST(EventAmounts, LossOnTheWholeProduct) {
  struct Case {
    int32_t balance, percent, loss;
  } cases[] = {
      {1000, 20, 200},   {1000, 49, 490},   {999, 33, 329},        {0, 49, 0},
      {-5000, 49, 0},    {1, 20, 0},        {INT32_MAX, 49, 1052266987},   // 64-bit product
      {100000000, 30, 30000000},
  };
  for (const Case& c : cases) EXPECT_EQ(EventLoss(c.balance, c.percent), c.loss) << c.balance << " " << c.percent;
}

TEST(EventAmounts, RatesAndFines) {
  struct Rate {
    uint16_t mode;
    int32_t raid, book, black;   // of 1000
  } rates[] = {{0, 200, 50, 100}, {1, 400, 100, 200}, {2, 600, 150, 300}, {3, 800, 200, 400}};
  for (const Rate& r : rates) {
    const EventRates e = EventRatesFor(r.mode);
    EXPECT_EQ(EventFine(1000, e.raid), r.raid) << r.mode;
    EXPECT_EQ(EventFine(1000, e.audit_book), r.book) << r.mode;
    EXPECT_EQ(EventFine(1000, e.audit_black), r.black) << r.mode;
  }
  // Cut toward zero; a balance at or below 0 gives no fine; large values stay within 32 bits.
  EXPECT_EQ(EventFine(19, 0.05f), 0);
  EXPECT_EQ(EventFine(39, 0.05f), 1);
  EXPECT_EQ(EventFine(0, 0.4f), 0);
  EXPECT_EQ(EventFine(-1000, 0.4f), 0);
  EXPECT_EQ(EventFine(int64_t(INT32_MAX) * 4, 0.8f), INT32_MAX);
  EXPECT_EQ(EventFine(int64_t(INT32_MAX) * 2, 0.4f), 1717986943);   // the rate as an f32: 0.400000006
}

TEST(EventAmounts, ElectionWinner) {
  struct Case {
    float scores[4];
    int16_t winner;
  } cases[] = {
      {{0, 0, 0, 0}, -1},
      {{1000000.0f, 0, 0, 0}, -1},                   // the threshold itself is not enough
      {{1000001.0f, 0, 0, 0}, 0},
      {{2e6f, 3e6f, 3e6f, 1e6f}, 1},                 // ties go to the lower slot
      {{-2e8f, -3e8f, -1e9f, 5e6f}, 3},
      {{-2e8f, -3e8f, -1e9f, -2e8f}, -1},            // nothing above the start value
  };
  for (const Case& c : cases) EXPECT_EQ(ElectionWinner(c.scores), c.winner) << c.scores[0] << " " << c.scores[1];
}

}  // namespace
