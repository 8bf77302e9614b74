// The mouse driver: interrupt 33h fed by the input script and the window's pointer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input_script.h"
#include "platform/mouse.h"
#include "platform/pc.h"
#include "platform/vga.h"

namespace {

// The tests feed the driver from a timed script or from the window's pointer calls and read the
// result back through interrupt 33h, as a program would. Reply keeps the low 16 bits of the four
// registers that carry the answers. Script times are relative to a base taken in SetUp, so a test
// plays its script, runs the clock to a point and then polls. State that the interrupt does not
// return is read directly from the driver.
struct Reply {
  uint16_t ax, bx, cx, dx;
};

Reply int33(uint16_t fn, uint16_t cx = 0, uint16_t dx = 0) {
  pc::Regs r;
  r.eax = fn;
  r.ecx = cx;
  r.edx = dx;
  pc::int86(0x33, r);
  return Reply{r.ax(), r.bx(), r.cx(), r.dx()};
}

class Mouse : public testing::Test {
 protected:
  void SetUp() override {
    pc::boot();
    pc::set_deterministic(true);
    pc::mouse::init();
    pc::vga::set_svga_active(false);
    // Ten milliseconds ahead, so that even an event at 1 is still to come when its script is
    // loaded.
    base_ = pc::clocks_to_ms(pc::now()) + 10;
    pc::input::play({});
  }
  void TearDown() override {
    pc::input::play({});
    pc::mouse::reset();
    pc::vga::set_svga_active(false);
  }
  // Times in the script count from base_.
  void play(const std::string& script) {
    std::vector<pc::input::Event> ev;
    std::string error;
    // A failed ASSERT leaves only play(); the test body goes on without the new script.
    ASSERT_TRUE(pc::input::parse(script, ev, error)) << error;
    for (auto& e : ev) e.ms += base_;
    pc::input::play(ev);
  }
  void to(uint64_t ms) { pc::run_until(pc::ms_to_clocks(base_ + ms)); }
  uint64_t base_ = 0;
};

TEST_F(Mouse, ResetAnswersAndRestoresTheDefaults) {
  // Moves range and position off their defaults first, so that the reset has something to undo.
  int33(0x07, 100, 200);
  int33(0x04, 150, 150);
  const Reply r = int33(0x00);
  EXPECT_EQ(r.ax, 0xFFFF);
  EXPECT_EQ(r.bx, 3);
  const pc::mouse::State s = pc::mouse::state();
  EXPECT_EQ(s.min_x, 0);
  EXPECT_EQ(s.max_x, 639);
  EXPECT_EQ(s.max_y, 199);
  EXPECT_EQ(s.x, 320);
  EXPECT_EQ(s.y, 100);

  pc::mouse::set_installed(false);
  EXPECT_EQ(int33(0x00).ax, 0);
}

TEST_F(Mouse, ScriptEventsArriveOnTimeOneButtonChangeAPoll) {
  play("at 10 mouse 100 50\nat 20 click left 30 40\nat 300 press right\nat 300 release right\n");
  to(5);
  Reply r = int33(0x03);
  EXPECT_EQ(r.cx, 320);   // nothing has come yet
  EXPECT_EQ(r.bx, 0);
  to(25);
  // One poll takes the moves up to and including the first button change; a further change waits
  // for the next poll.
  r = int33(0x03);   // both moves and the press
  EXPECT_EQ(r.bx, 1);
  EXPECT_EQ(r.cx, 60);   // pixel 30 in driver units
  EXPECT_EQ(r.dx, 40);
  EXPECT_EQ(int33(0x03).bx, 1);   // held until the release at 120
  to(120);
  EXPECT_EQ(int33(0x03).bx, 0);
  to(300);
  EXPECT_EQ(int33(0x03).bx, 2);   // a press and a release at the same time: both seen
  EXPECT_EQ(int33(0x03).bx, 0);
}

TEST_F(Mouse, RangesClampThePosition) {
  int33(0x07, 200, 100);   // given in either order
  int33(0x08, 10, 20);
  // The starting position 320, 100 is pulled into the new ranges at once, giving 200, 20.
  Reply r = int33(0x03);
  EXPECT_EQ(r.cx, 200);
  EXPECT_EQ(r.dx, 20);
  int33(0x04, 50, 15);
  r = int33(0x03);
  EXPECT_EQ(r.cx, 100);
  EXPECT_EQ(r.dx, 15);
  play("at 1 mouse 319 199\n");
  to(2);
  r = int33(0x03);
  EXPECT_EQ(r.cx, 200);
  EXPECT_EQ(r.dx, 20);
}

TEST_F(Mouse, PixelsAreTwoUnitsInVgaModesAndFourInVesaModes) {
  // The default limit of 639 would cut off the 1204 expected below.
  int33(0x07, 0, 4000);
  play("at 1 mouse 300 7\nat 3 mouse 301 8\n");
  to(2);
  EXPECT_EQ(int33(0x03).cx, 600);
  pc::vga::set_svga_active(true);
  to(4);
  EXPECT_EQ(int33(0x03).cx, 1204);
}

TEST_F(Mouse, WindowPointerEvents) {
  pc::mouse::host_motion(10, 20);
  pc::mouse::host_button(0, true);
  pc::mouse::host_motion(11, 21);
  pc::mouse::host_button(0, false);
  // The first poll stops at the press, so it shows 10 * 2 = 20 and not yet the second motion,
  // which comes with the release.
  Reply r = int33(0x03);
  EXPECT_EQ(r.bx, 1);
  EXPECT_EQ(r.cx, 20);
  EXPECT_EQ(r.dx, 20);
  r = int33(0x03);
  EXPECT_EQ(r.bx, 0);
  EXPECT_EQ(r.cx, 22);
  EXPECT_EQ(r.dx, 21);
}

TEST(MousePicturePoint, WindowPointsToPicturePixels) {
  // The window point, the picture's place and size in the window, the frame size and the expected
  // pixel. Row three: 50 - 80 is negative and clamps to 0, and 10 * 200 / 600 rounds down to 3.
  struct Case {
    int x, y, px, py, pw, ph, fw, fh;
    int want_x, want_y;
  } cases[] = {
      {480, 360, 0, 0, 960, 720, 320, 200, 160, 100},   // three times the frame width, 4:3
      {959, 719, 0, 0, 960, 720, 320, 200, 319, 199},
      {50, 10, 80, 0, 800, 600, 320, 200, 0, 3},         // in the black bar left of the picture
      {879, 599, 80, 0, 800, 600, 320, 200, 319, 199},
      {2000, -5, 80, 0, 800, 600, 640, 480, 639, 0},
  };
  for (const Case& c : cases) {
    int x = -1, y = -1;
    ASSERT_TRUE(pc::mouse::picture_point(c.x, c.y, c.px, c.py, c.pw, c.ph, c.fw, c.fh, x, y));
    EXPECT_EQ(x, c.want_x) << c.x << "," << c.y;
    EXPECT_EQ(y, c.want_y) << c.x << "," << c.y;
  }
  int x, y;
  // A picture of no size has no pixel to point at, so the call reports false.
  EXPECT_FALSE(pc::mouse::picture_point(1, 1, 0, 0, 0, 0, 320, 200, x, y));
}

TEST_F(Mouse, StateSavedAndRestoredThroughRealModeCalls) {
  EXPECT_EQ(int33(0x15).bx, pc::mouse::kStateSize);
  uint16_t seg, sel;
  // DOS memory comes in 16-byte paragraphs, so the size is rounded up. The segment goes into ES
  // for the calls, the selector frees the block.
  ASSERT_TRUE(pc::dpmi::alloc_dos((pc::mouse::kStateSize + 15) / 16, seg, sel));
  int33(0x07, 20, 300);
  int33(0x08, 5, 150);
  int33(0x0F, 4, 9);
  int33(0x04, 222, 111);
  pc::RealModeRegs rm;
  rm.eax = 0x16;
  rm.es = seg;
  ASSERT_TRUE(pc::dpmi::simulate_real_int(0x33, rm));
  // Resetting between save and restore proves that the values come back from the buffer.
  int33(0x00);
  EXPECT_EQ(pc::mouse::state().x, 320);
  rm = pc::RealModeRegs{};
  rm.eax = 0x17;
  rm.es = seg;
  ASSERT_TRUE(pc::dpmi::simulate_real_int(0x33, rm));
  const pc::mouse::State s = pc::mouse::state();
  EXPECT_EQ(s.x, 222);
  EXPECT_EQ(s.y, 111);
  EXPECT_EQ(s.min_x, 20);
  EXPECT_EQ(s.max_x, 300);
  EXPECT_EQ(s.min_y, 5);
  EXPECT_EQ(s.max_y, 150);
  EXPECT_EQ(s.ratio_h, 4);
  EXPECT_EQ(s.ratio_v, 9);
  pc::dpmi::free_dos(sel);

  pc::mouse::set_state_size(0);
  EXPECT_EQ(int33(0x15).bx, 0);
}

}  // namespace
