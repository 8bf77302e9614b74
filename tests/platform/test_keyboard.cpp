// The keyboard BIOS: the queue in the BIOS data area, interrupt 16h and its waits.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/input_script.h"
#include "platform/pc.h"

namespace {

uint16_t bios(uint8_t fn, bool* zf = nullptr) {
  pc::Regs r;
  r.set_ah(fn);
  pc::int86(0x16, r);
  if (zf) *zf = r.zflag;
  return r.ax();
}

class Keyboard : public testing::Test {
 protected:
  void SetUp() override {
    pc::boot();
    pc::set_deterministic(true);
    pc::input::play({});   // no script; the idle minute counts from now
    pc::keyboard::clear();
    pc::keyboard::set_shift_flags(0);
  }
};

TEST_F(Keyboard, PeekLeavesTheKeyAndWaitTakesIt) {
  bool zf = false;
  EXPECT_EQ(bios(0x01, &zf), 0);
  EXPECT_TRUE(zf);
  pc::keyboard::push(0x2D, 0x00);   // Alt-X
  pc::keyboard::push(0x1E, 'a');
  EXPECT_EQ(bios(0x01, &zf), 0x2D00);
  EXPECT_FALSE(zf);
  EXPECT_EQ(bios(0x01), 0x2D00);
  EXPECT_EQ(bios(0x00), 0x2D00);
  EXPECT_EQ(bios(0x11), 0x1E61);
  EXPECT_EQ(bios(0x10), 0x1E61);
  EXPECT_EQ(bios(0x01, &zf), 0);
  EXPECT_TRUE(zf);
  // The BIOS data area shows the queue: head and tail meet again.
  EXPECT_EQ(pc::peek16(0x41A), pc::peek16(0x41C));
}

TEST_F(Keyboard, TheQueueLivesInTheBiosDataArea) {
  pc::keyboard::push(0x1C, 0x0D);
  const uint16_t head = pc::peek16(0x41A);
  EXPECT_EQ(pc::peek16(0x400 + head), 0x1C0D);
  EXPECT_EQ(pc::peek16(0x41C), head + 2);
  // A program that empties the queue by moving the head to the tail.
  pc::poke16(0x41A, pc::peek16(0x41C));
  bool zf = false;
  bios(0x01, &zf);
  EXPECT_TRUE(zf);
}

TEST_F(Keyboard, KeysBeyondTheFifteenOfTheBufferWaitAndKeepTheirOrder) {
  for (int i = 0; i < 40; ++i) pc::keyboard::push(uint8_t(i), uint8_t(100 + i));
  for (int i = 0; i < 40; ++i) ASSERT_EQ(bios(0x00), uint16_t(i << 8 | (100 + i))) << i;
  bool zf = false;
  bios(0x01, &zf);
  EXPECT_TRUE(zf);
  pc::keyboard::push(1, 2);
  pc::keyboard::clear();
  bios(0x01, &zf);
  EXPECT_TRUE(zf);
}

TEST_F(Keyboard, ShiftFlagsComeFromTheBiosDataArea) {
  pc::keyboard::set_shift_flags(0x04);   // Ctrl
  EXPECT_EQ(pc::peek8(0x417), 0x04);
  EXPECT_EQ(bios(0x02) & 0xFF, 0x04);
  pc::poke8(0x417, 0x0C);
  EXPECT_EQ(bios(0x02) & 0xFF, 0x0C);
}

TEST_F(Keyboard, WaitingRunsTheClockUntilAScriptedKeyArrives) {
  const uint64_t start = pc::now();
  pc::input::Event e;
  e.ms = pc::clocks_to_ms(start) + 2000;
  e.kind = pc::input::Event::Kind::Key;
  e.scan = 0x01;
  e.ascii = 0x1B;
  pc::input::play({e});
  EXPECT_EQ(bios(0x00), 0x011B);
  EXPECT_GE(pc::now(), pc::ms_to_clocks(e.ms));
  EXPECT_LT(pc::now(), pc::ms_to_clocks(e.ms + 5));
}

TEST_F(Keyboard, AWaitWithNoInputLeftEndsTheRunAfterAMinute) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        pc::input::play({});
        bios(0x00);
      },
      testing::ExitedWithCode(1), "platform: no more input: the program waited 60 s for input");
  // The minute is virtual time, and peeks count as waiting too.
  EXPECT_EXIT(
      {
        pc::input::play({});
        const uint64_t start = pc::now();
        for (;;) {
          bool zf = false;
          bios(0x01, &zf);
          if (pc::now() - start > pc::ms_to_clocks(59900)) std::fputs("[59.9 s]", stderr);
          pc::advance(pc::ms_to_clocks(100));
        }
      },
      testing::ExitedWithCode(1), "\\[59.9 s\\].*waited 60 s");
}

// Realtime: the script plays on the interrupt thread; its keys reach a waiting program and its quit
// ends the run on the main thread, at the program's next keyboard call.
TEST_F(Keyboard, RealtimeScriptsDeliverKeysAndQuitToTheMainThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  pc::set_deterministic(false);
  auto at_ms_from_now = [](uint64_t ms, pc::input::Event e) {
    e.ms = pc::clocks_to_ms(pc::now()) + ms;
    return e;
  };
  pc::input::Event key;
  key.kind = pc::input::Event::Kind::Key;
  key.scan = 0x1C;
  key.ascii = 0x0D;
  pc::input::play({at_ms_from_now(30, key)});
  EXPECT_EQ(bios(0x00), 0x1C0D);
  EXPECT_TRUE(pc::input::finished());
  EXPECT_EXIT(
      {
        pc::set_deterministic(false);
        static std::thread::id main_id = std::this_thread::get_id();
        pc::atexit([] { std::fputs(std::this_thread::get_id() == main_id ? "[main]" : "[other]", stderr); });
        pc::input::Event quit;
        quit.kind = pc::input::Event::Kind::Quit;
        pc::input::play({at_ms_from_now(20, quit)});
        for (;;) bios(0x01);
      },
      testing::ExitedWithCode(0), "\\[main\\]");
  pc::set_deterministic(true);
}

}  // namespace
