// The game clock and the guarded blocks.
#include <gtest/gtest.h>

#include "engine/core/qzrandom.h"
#include "game/frame/zestatus.h"
#include "tests/game/game_fixture.h"

namespace {

using zemo_test::Bytes;
using zemo_test::contents;
using zemo_test::stream_of;

class ClockTest : public game_test::GameTest {
 protected:
  ClockTest() : GameTest("gclock") {}
};

TEST_F(ClockTest, ResetAndTexts) {
  make_clock();
  EXPECT_EQ(GameStatus->humans, 1);
  EXPECT_EQ(GameStatus->hour, 9.0f);
  EXPECT_STREQ(GameStatus->date_text, "Dienstag, 1.1.1935");
  EXPECT_STREQ(GameStatus->time_text, "09:00 Uhr");
  GameStatus->NextDay();
  EXPECT_STREQ(GameStatus->date_text, "Mittwoch, 2.1.1935");
  // The size is part of the saved format: with a guard of four bytes on each side it makes the 116
  // bytes expected of the guarded block.
  EXPECT_EQ(qzrec::record_size(*GameStatus), 108u);
}

TEST_F(ClockTest, NextPlayer) {
  // True means that the round is complete and player 0 is next. With one human that happens on
  // every call.
  make_clock(1);
  EXPECT_TRUE(GameStatus->NextPlayer());
  EXPECT_EQ(GameStatus->current, 0);
  GameStatus->humans = 3;
  // Moves the clock to 11:00, so that the 9.0 checked below shows that the next player starts the
  // day afresh.
  GameStatus->AddTime(2.0f);
  EXPECT_FALSE(GameStatus->NextPlayer());
  EXPECT_EQ(GameStatus->current, 1);
  EXPECT_EQ(GameStatus->hour, 9.0f);
  EXPECT_FALSE(GameStatus->NextPlayer());
  EXPECT_EQ(GameStatus->current, 2);
  EXPECT_TRUE(GameStatus->NextPlayer());
  EXPECT_EQ(GameStatus->current, 0);
}

TEST_F(ClockTest, DayOverOnTheGlobalClock) {
  make_clock();
  GameStatusNode other;   // not consulted
  // 9 + 11.75 is 20.75, just before the end of the day; the next quarter hour reaches 21.0, which
  // already counts as over. Quarters are exact in a float, so the equality check holds.
  GameStatus->AddTime(11.75f);
  EXPECT_FALSE(other.IsDayOver());
  GameStatus->AddTime(0.25f);
  EXPECT_EQ(GameStatus->hour, 21.0f);
  EXPECT_TRUE(other.IsDayOver());
  EXPECT_STREQ(GameStatus->time_text, "21:00 Uhr");
}

TEST_F(ClockTest, GuardedBlockRefusesBadGuardsAndCuts) {
  make_clock();
  std::FILE* f = std::tmpfile();
  ASSERT_TRUE(GameStatus->SaveGameState(f));
  const Bytes good = contents(f);
  std::fclose(f);
  ASSERT_EQ(good.size(), 116u);
  EXPECT_EQ(Bytes(good.begin(), good.begin() + 4), (Bytes{0xAA, 0xAA, 0xAA, 0xAA}));

  // The cases damage the last byte of each guard, at 3 and 115, and cut the block in each of its
  // three parts.
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"first guard AB", [&] { Bytes b = good; b[3] = 0xAB; return b; }()},
      {"second guard AB", [&] { Bytes b = good; b[115] = 0xAB; return b; }()},
      {"ends in the second guard", Bytes(good.begin(), good.end() - 2)},
      {"ends in the first guard", Bytes(good.begin(), good.begin() + 3)},
      {"ends in the record", Bytes(good.begin(), good.begin() + 50)},
  };
  for (const Case& c : cases) {
    GameStatusNode back;
    std::FILE* in = stream_of(c.bytes);
    EXPECT_FALSE(back.LoadGameState(in)) << c.what;
    std::fclose(in);
  }
  GameStatusNode back;
  std::FILE* in = stream_of(good);
  ASSERT_TRUE(back.LoadGameState(in));
  std::fclose(in);
  EXPECT_EQ(qzrec::record_bytes(back), qzrec::record_bytes(*GameStatus));
}

TEST_F(ClockTest, DamagedFieldsAreRefused) {
  make_clock(2);
  // With two humans the valid values are 0 and 1, so the 2 poked in below is the first one out of
  // range.
  GameStatus->current = 1;
  const Bytes good = qzrec::record_bytes(*GameStatus);
  // Works on a copy of the good record, so every case differs in one place only. The bytes go in
  // lowest first: 0x6B, 0x07 is 0x076B, the year 1899.
  auto poke = [&](size_t at, std::initializer_list<uint8_t> v) {
    Bytes b = good;
    for (const uint8_t x : v) b.at(at++) = x;
    return b;
  };
  // Day 30 is refused only together with month 2. The last two cases fill the text fields to their
  // ends with x, leaving no terminating zero.
  const Bytes cases[] = {
      poke(0, {4}),                 // mode
      poke(12, {0}),                // humans 0
      poke(12, {5}),                // humans 5
      poke(14, {2}),                // current not below humans
      poke(16, {0, 0, 0xC0, 0x7F}), // hour NaN
      poke(20, {0}),                // day 0
      poke(20, {30, 0, 2, 0}),      // 30.2
      poke(24, {0x6B, 0x07}),       // year 1899
      poke(26, {2}),                // game over 2
      [&] { Bytes b = good; std::fill(b.begin() + 27, b.begin() + 67, 'x'); return b; }(),
      [&] { Bytes b = good; std::fill(b.begin() + 67, b.end(), 'x'); return b; }(),
  };
  for (const Bytes& b : cases) {
    GameStatusNode back;
    EXPECT_FALSE(qzrec::record_from_bytes(back, b.data(), b.size()));
  }
  // The undamaged record must load, otherwise the refusals above would prove nothing.
  GameStatusNode back;
  EXPECT_TRUE(qzrec::record_from_bytes(back, good.data(), good.size()));
}

}  // namespace
