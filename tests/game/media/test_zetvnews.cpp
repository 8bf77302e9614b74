// The TV news queue in the events' record and the clip of each item.
#include <gtest/gtest.h>

#include "engine/core/qzrandom.h"
#include "game/media/zeereig.h"
#include "game/media/zetvnews.h"
#include "tests/game/game_fixture.h"

namespace {

class TvNewsTest : public game_test::GameTest {
 protected:
  TvNewsTest() : GameTest("gtv") {}
  void SetUp() override {
    GameTest::SetUp();
    make_clock(2);
  }
  // Offers items until one is taken.
  static void push(EreignisNode& e, uint8_t kind, int16_t value, uint8_t flag) {
    const uint16_t before = e.tv_count;
    while (e.tv_count == before) PushTvNewsItem(&e, kind, value, flag);
  }
};

TEST_F(TvNewsTest, QueueAndPurge) {
  EreignisNode e;
  // About half of the offers get in.
  int taken = 0;
  for (int i = 0; i < 200; ++i) {
    e.tv_count = 0;
    PushTvNewsItem(&e, 1, 0, 1);
    taken += e.tv_count;
  }
  EXPECT_GT(taken, 70);
  EXPECT_LT(taken, 130);

  e.tv_count = 0;
  push(e, 1, 2, 1);   // day d
  GameStatus->NextDay();
  push(e, 2, 3, 0);   // d + 1
  push(e, 3, 1, 7);
  push(e, 4, 0, 1);
  push(e, 5, 2, 1);
  EXPECT_TRUE(e.HasTvNews());
  // A sixth item is never taken and draws no number.
  const random_state_t before = random_state;
  PushTvNewsItem(&e, 6, 0, 1);
  EXPECT_EQ(e.tv_count, 5);
  EXPECT_EQ(random_state.s1, before.s1);
  EXPECT_EQ(random_state.s2, before.s2);

  e.tv_seen[1] = 1;
  GameStatus->current = 1;
  EXPECT_TRUE(e.SeenTvToday());
  e.PurgeTvNews();   // on d + 1 all stay; the seen marks go
  EXPECT_EQ(e.tv_count, 5);
  EXPECT_FALSE(e.SeenTvToday());
  GameStatus->NextDay();   // d + 2: the first item goes, the others move up with all their parts
  e.PurgeTvNews();
  ASSERT_EQ(e.tv_count, 4);
  const uint8_t kinds[4] = {2, 3, 4, 5};
  const int16_t values[4] = {3, 1, 0, 2};
  const uint8_t flags[4] = {0, 7, 1, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(e.tv_kind[i], kinds[i]);
    EXPECT_EQ(e.tv_value[i], values[i]);
    EXPECT_EQ(e.tv_flag[i], flags[i]);
    EXPECT_TRUE(e.tv_date[i].IsEqual(Date(2, 1, 1935)));
  }
  EXPECT_EQ(e.tv_kind[4], 0);
  GameStatus->NextDay();
  e.PurgeTvNews();
  EXPECT_FALSE(e.HasTvNews());
  // The queue's layout: count at 12, kinds from 14, dates from 20, values from 50, flags from 60.
  e.tv_count = 0;
  push(e, 12, 3, 9);
  const zemo_test::Bytes b = qzrec::record_bytes(e);
  EXPECT_EQ(b[12], 1);
  EXPECT_EQ(b[14], 12);
  EXPECT_EQ(b[20], 4);   // day 4.1.1935
  EXPECT_EQ(b[50], 3);
  EXPECT_EQ(b[60], 9);
}

TEST_F(TvNewsTest, ClipTable) {
  struct Case {
    uint8_t kind;
    int16_t value;
    uint8_t flag;
    int r, headline;
    int16_t film;
    const char* headline_sample;
    const char* report;
  } cases[] = {
      {0, 0, 1, 0, 1, 39, "HDLNPCC\\01", "TVNEWS\\NEWSK8A"},
      {0, 3, 0, 1, 14, 42, "HDLNNCOC\\14", "TVNEWS\\NEWSK9B"},
      {1, 1, 1, 1, 7, 29, "HDLNPDS\\07", "TVNEWS\\NEWSK10B"},
      {2, 2, 2, 1, 12, 41, "HDLNNLC\\12", "TVNEWS\\NEWSK13B"},
      {6, 3, 1, 0, 3, 25, "HDLNPCOC\\03", "TVNEWS\\NEWSK20A"},
      {6, 0, 0, 0, 3, 43, "HDLNNCC\\03", "TVNEWS\\NEWSK21A"},
      {7, 3, 0, 0, 1, 45, "", "TVNEWS\\CASINCOC"},
      {7, 1, 0, 1, 1, 45, "", "TVNEWS\\CASINODS"},
      {8, 3, 0, 0, 1, 44, "", "TVNEWS\\LAGERCOC"},
      {9, 2, 0, 0, 1, 46, "", "TVNEWS\\HQUATLC"},
      {10, 0, 0, 1, 1, 33, "", "TVNEWS\\SRAZZCCB"},
      {10, 3, 0, 0, 1, 33, "", "TVNEWS\\SRAZCOCA"},
      {11, 1, 0, 0, 1, 4, "", "TVNEWS\\PRAZZDS"},
      {11, 3, 0, 1, 1, 5, "", "TVNEWS\\PRAZZCOC"},
      {12, 3, 0, 0, 1, 47, "", "TVNEWS\\K43D"},
      {12, 11, 0, 1, 1, 50, "", "TVNEWS\\K43L"},
      {13, 2, 0, 0, 1, 37, "", "TVNEWS\\K44LC"},
      {14, 0, 0, 0, 1, 35, "", "TVNEWS\\K45CC"},
      {15, 9, 0, 0, 1, 32, "", "TVNEWS\\K47MY"},
      {16, 3, 0, 0, 1, 27, "", "TVNEWS\\K49COC"},
      {17, 0, 0, 0, 1, 14, "", "TVNEWS\\K50"},
      {18, 0, 0, 0, 1, 34, "", "TVNEWS\\K51"},
  };
  for (const Case& c : cases) {
    TvNewsClip clip;
    ASSERT_TRUE(TvNewsChoose(c.kind, c.value, c.flag, c.r, c.headline, clip)) << int(c.kind);
    EXPECT_EQ(clip.film, c.film) << int(c.kind) << " " << c.value;
    EXPECT_EQ(clip.headline, c.headline_sample) << int(c.kind);
    EXPECT_EQ(clip.report, c.report) << int(c.kind);
  }
  // Unknown kinds, gang codes and variants are skipped.
  struct Bad {
    uint8_t kind;
    int16_t value;
  } bad[] = {{19, 0}, {255, 0}, {3, 4}, {3, -1}, {8, 4}, {12, 12}, {12, -1}};
  for (const Bad& c : bad) {
    TvNewsClip clip;
    EXPECT_FALSE(TvNewsChoose(c.kind, c.value, 1, 0, 1, clip)) << int(c.kind) << " " << c.value;
  }
}

TEST_F(TvNewsTest, Pacing) {
  // One second of a 44.1 kHz 16-bit stereo headline, of a 22.05 kHz report; no sound ends at once.
  EXPECT_EQ(TvNewsSampleEnd(500, 176400, true), 700u);
  EXPECT_EQ(TvNewsSampleEnd(500, 22050, false), 600u);
  EXPECT_EQ(TvNewsSampleEnd(500, 0, false), 500u);
  EXPECT_EQ(TvNewsSampleEnd(0, 4000000000u, false), 18140589u);   // no overflow
  // Ten frames a second, with or without sound.
  EXPECT_EQ(TvNewsFramesDue(100, 100), 0u);
  EXPECT_EQ(TvNewsFramesDue(100, 109), 0u);
  EXPECT_EQ(TvNewsFramesDue(100, 110), 1u);
  EXPECT_EQ(TvNewsFramesDue(100, 200), 10u);
}

}  // namespace
