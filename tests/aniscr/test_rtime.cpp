// The engine's timer interrupt: rates, BIOS tick bookkeeping, hardware scrolling, hand-over of IRQ 0.
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "aniscr/rtime.h"
#include "engine/core/qzerror.h"
#include "engine/core/qzstdfnc.h"
#include "engine/core/qztimer.h"
#include "engine/video/qzdraw.h"
#include "platform/bus.h"
#include "platform/irq.h"
#include "platform/pc.h"
#include "tests/support/zemo_test.h"

namespace {

using zemo_test::run_irq0;

// Stands in for the VGA ports the handler uses and records what it does with them.
struct VgaSpy {
  // Writes and status reads share one list, so a test can check the order of work across different
  // ports and not just the final register values.
  std::vector<std::pair<uint16_t, int>> events;   // port, value written (-1: a status read)
  int not_ready = 0;                               // status reads without the retrace bit to come
  uint8_t crtc_index = 0;
  // The index is masked with 0x1F before use, so it stays inside these 0x20 registers whatever
  // byte is written to 0x3D4.
  uint8_t crtc[0x20] = {};
  // Raw bytes written to 0x3C0. That port takes register index and data by turns, so both kinds of
  // byte stand here in the order they were sent.
  std::vector<uint8_t> attribute;
  // Register 0Ch holds the high byte and 0Dh the low byte. A start of 1061 (0x0425) arrives as
  // 0x04 and 0x25.
  uint16_t start() const { return uint16_t(crtc[0x0C] << 8 | crtc[0x0D]); }
};
// Global because the port callbacks below capture nothing; SetUp replaces it with a fresh one for
// the next test.
VgaSpy g_vga;

int g_hook_calls = 0;
void count_hook() { ++g_hook_calls; }
// Counts calls through vector 1Ch, which the engine's own handler is expected to leave at zero.
int g_1c = 0;
void count_1c() { ++g_1c; }

// Thrown from the exit hook so that a fatal exit unwinds back into the test, carrying its status,
// instead of ending the test process.
struct ExitCalled : std::runtime_error {
  int status;
  explicit ExitCalled(int s) : std::runtime_error("exit"), status(s) {}
};

class Rtime : public testing::Test {
 protected:
  void SetUp() override {
    // The clock value and the test's name keep the directories of different tests apart, so one
    // test does not read the log of another.
    dir_ = std::filesystem::temp_directory_path() /
           ("rtime_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    pc::dos::set_root(dir_.string());
    pc::boot();
    pc::set_deterministic(true);
    pc::bus::map_ports(
        0x3C0, 0x3C0, [](uint16_t) -> uint8_t { return 0; },
        [](uint16_t p, uint8_t v) {
          g_vga.events.emplace_back(p, v);
          g_vga.attribute.push_back(v);
        });
    // 0x3D4 selects a register and 0x3D5 writes the selected one, so the data byte lands wherever
    // the last index pointed.
    pc::bus::map_ports(
        0x3D4, 0x3D5, [](uint16_t) -> uint8_t { return 0; },
        [](uint16_t p, uint8_t v) {
          g_vga.events.emplace_back(p, v);
          if (p == 0x3D4)
            g_vga.crtc_index = v & 0x1F;
          else
            g_vga.crtc[g_vga.crtc_index] = v;
        });
    // The count is compared before it is decremented: with not_ready = 5, five reads give 0x00 and
    // the sixth gives the retrace bit 0x08. At zero or below the retrace is seen at once.
    pc::bus::map_ports(
        0x3DA, 0x3DA,
        [](uint16_t p) -> uint8_t {
          g_vga.events.emplace_back(p, -1);
          return g_vga.not_ready-- > 0 ? 0x00 : 0x08;
        },
        [](uint16_t, uint8_t) {});
    // Reset after the boot, so that port writes made before this point do not show up in a test's
    // events.
    g_vga = VgaSpy{};
    g_hook_calls = 0;
    g_1c = 0;
    sound_timer_callback = count_hook;
    // This is the handler int_prep is expected to find and save, unless a test installs the sound
    // timer layer first.
    pc::irq::set_vector(0x08, pc::irq::bios_timer_isr);
    pc::irq::set_vector(0x1C, count_1c);
  }
  void TearDown() override {
    // The handler goes first, since it would otherwise still change the record while reset_record
    // writes it. If the sound layer is installed, int_off hands IRQ 0 to timer_isr, so
    // timer_remove has to follow to bring the BIOS handler back.
    int_off();
    reset_record();
    timer_remove();
    sound_timer_callback = nullptr;
    pc::set_exit_hook(nullptr);
    pc::set_console_sink(nullptr);
    pc::dpmi::fail_call(pc::dpmi::Fn::Lock, 0);
    std::error_code ec;
    // The overload with an error code does not throw, so a directory that cannot be removed does
    // not disturb the teardown.
    std::filesystem::remove_all(dir_, ec);
  }
  // Back to the values at program start, for the next test in this process.
  static void reset_record() {
    // A default-constructed record supplies the initial values. Atomics cannot be assigned as a
    // whole struct, hence the copy field by field.
    const scroll_control_t fresh;
    scroll_control_t& r = scroll_control;
    std::atomic<int16_t>* fields[] = {&r.frame_countdown, &r.frame_reload, &r.shown_page, &r.page_built, &r.scroll_y,
                                      &r.scroll_x,        &r.dx,           &r.dy,         &r.y_min_a,    &r.y_max_a,
                                      &r.y_min_b,         &r.y_max_b,      &r.x_max,      &r.bytes_per_line,
                                      &r.retrace_passed,  &r.frame_due,    &r.scroll_mode};
    // Matched with the list above by index: a field added to one must be added to the other at the
    // same place.
    const std::atomic<int16_t>* initial[] = {
        &fresh.frame_countdown, &fresh.frame_reload, &fresh.shown_page, &fresh.page_built, &fresh.scroll_y,
        &fresh.scroll_x,        &fresh.dx,           &fresh.dy,         &fresh.y_min_a,    &fresh.y_max_a,
        &fresh.y_min_b,         &fresh.y_max_b,      &fresh.x_max,      &fresh.bytes_per_line,
        &fresh.retrace_passed,  &fresh.frame_due,    &fresh.scroll_mode};
    for (size_t i = 0; i < std::size(fields); ++i) fields[i]->store(initial[i]->load());
    // Kept out of the lists because it holds values beyond int16_t, such as the 52034 in
    // FrameModeBookkeeping.
    r.bios_accumulator = 0;
  }
  // A failed ASSERT returns from this function alone: int_on is skipped, but the calling test
  // carries on.
  static void install() {
    ASSERT_EQ(int_prep(), 1);
    int_on();
  }
  // The names this module logged, in order.
  std::vector<std::string> logged() const {
    std::vector<std::string> out;
    std::ifstream f(pc::dos::host_path("OUT"));
    std::string line;
    const std::string names[] = {"int prep", "int on",   "int on2",    "int off",     "int off ts0",   "int off ts1",
                                 "int kill", "ani int on", "ani int off", "lock int mem", "unlock int mem"};
    while (std::getline(f, line)) {
      // getline removes the line feed but leaves a carriage return, which would make the exact
      // comparison below fail.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      size_t text = line.find(") ");   // after the "(H: .. F: .. L: ..) " prefix
      if (text == std::string::npos) continue;
      // The whole text after the prefix must match, so "int on2" is not taken for "int on" and
      // other modules' lines are dropped.
      for (const std::string& n : names)
        if (line.substr(text + 2) == n) out.push_back(n);
    }
    return out;
  }
  std::filesystem::path dir_;
};

TEST_F(Rtime, RecordStartsWithItsInitialValues) {
  const scroll_control_t& r = scroll_control;
  // In the order of the list below: the limits of set A are 0..100, those of set B 300..400, the x
  // maximum is 104 and the stride 106.
  const int16_t expected[] = {1, 7, 0, 1, 0, 0, 0, 0, 0, 100, 300, 400, 104, 106, 0, 0, 0};
  const int16_t actual[] = {r.frame_countdown, r.frame_reload, r.shown_page, r.page_built, r.scroll_y,
                            r.scroll_x,        r.dx,           r.dy,         r.y_min_a,    r.y_max_a,
                            r.y_min_b,         r.y_max_b,      r.x_max,      r.bytes_per_line,
                            r.retrace_passed,  r.frame_due,    r.scroll_mode};
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(actual[i], expected[i]) << "field " << i + 1;
  EXPECT_EQ(r.bios_accumulator.load(), 0);
  EXPECT_EQ(int_period.load(), 0);
  EXPECT_EQ(int_installed.load(), 0);
}

TEST_F(Rtime, PrepPublishesTheFlagsAndOnInstallsAt36Hz) {
  install();
  EXPECT_EQ(shown_page_ptr, &scroll_control.shown_page);
  EXPECT_EQ(page_built_ptr, &scroll_control.page_built);
  EXPECT_EQ(retrace_passed_ptr, &scroll_control.retrace_passed);
  EXPECT_EQ(frame_due_ptr, &scroll_control.frame_due);
  EXPECT_EQ(scroll_mode_ptr, &scroll_control.scroll_mode);
  EXPECT_EQ(int_saved_vector, &pc::irq::bios_timer_isr);
  EXPECT_EQ(pc::irq::get_vector(0x08), &scroll_timer_isr);
  EXPECT_EQ(int_installed.load(), 1);
  // 0x8000 is half the BIOS divisor of 65536, which doubles the rate from 18.2 to 36.4 Hz.
  EXPECT_EQ(int_period.load(), 0x8000);
  EXPECT_EQ(timer_period.load(), 0x8000);
  EXPECT_EQ(pc::irq::pit_mode(), 3);
  EXPECT_EQ(pc::irq::pit_divisor(), 0x8000u);
}

// At 36.4 Hz two interrupts make one BIOS tick; the BIOS handler and 1Ch are not called.
TEST_F(Rtime, At36HzTwoInterruptsMakeOneBiosTick) {
  install();
  const uint32_t ticks = pc::peek32(pc::kBiosTickCount);
  const uint32_t clock = sound_clock;
  run_irq0(728);
  // 728 * 0x8000 is exactly 364 * 65536 clocks, so the count does not depend on what the
  // accumulator held at the start.
  EXPECT_EQ(pc::peek32(pc::kBiosTickCount) - ticks, 364u);
  EXPECT_EQ(g_1c, 0);
  EXPECT_EQ(g_hook_calls, 728);
  EXPECT_EQ(sound_clock - clock, 728u * 0x8000);
  // Nothing left in service means the handler acknowledged the interrupt controller itself, as it
  // does not pass on to the BIOS handler that would do so.
  EXPECT_EQ(pc::irq::pic_in_service(0), 0);
  EXPECT_TRUE(g_vga.events.empty()) << "no port work outside scroll mode";
}

// Frame mode: a one-shot per retrace counted as 17045 clocks; a frame due every 7 interrupts.
TEST_F(Rtime, FrameModeBookkeeping) {
  install();
  ani_int_on();
  EXPECT_EQ(int_period.load(), kIntPeriodFrame);
  EXPECT_EQ(timer_period.load(), kIntPeriodFrame);
  EXPECT_EQ(scroll_control.scroll_mode.load(), 1);
  // A known start makes the borrows and the remainder below exact.
  scroll_control.bios_accumulator = 0;
  const uint32_t ticks = pc::peek32(pc::kBiosTickCount);
  const uint32_t clock = sound_clock;
  int frames = 0;
  for (int i = 0; i < 70; ++i) {
    run_irq0(1);
    EXPECT_EQ(scroll_control.retrace_passed.load(), 1);
    // Cleared by hand so that the next pass proves the handler set it again.
    scroll_control.retrace_passed = 0;
    if (scroll_control.frame_due.exchange(0)) ++frames;
  }
  EXPECT_EQ(frames, 10);
  // 70 * 17045 = 1193150 clocks: 19 borrows from an empty accumulator, 52034 clocks left over.
  EXPECT_EQ(pc::peek32(pc::kBiosTickCount) - ticks, 19u);
  // The accumulator counts down and gains 65536 at each borrow: 19 * 65536 - 1193150 = 52034.
  EXPECT_EQ(scroll_control.bios_accumulator.load(), 52034);
  EXPECT_EQ(sound_clock - clock, 70u * kIntPeriodFrame);
  // Mode 4 fires once per load. The chip gets 0x4000 (16384) clocks while 17045 are booked, which
  // leaves 661 for the wait for the retrace.
  EXPECT_EQ(pc::irq::pit_mode(), 4);
  EXPECT_EQ(pc::irq::pit_divisor(), 0x4000u);

  ani_int_off();
  EXPECT_EQ(scroll_control.scroll_mode.load(), 0);
  EXPECT_EQ(int_period.load(), 0x8000);
  EXPECT_EQ(pc::irq::pit_mode(), 3);
  EXPECT_EQ(pc::irq::pit_divisor(), 0x8000u);
}

TEST_F(Rtime, TickCountWrapsAtOneDayWithoutTheMidnightFlag) {
  install();
  pc::poke8(pc::irq::kBiosMidnightFlag, 0);
  // The last tick of a day: a day has 0x1800B0 ticks, so the next one must wrap to 0.
  pc::poke32(pc::kBiosTickCount, 0x1800AF);
  scroll_control.bios_accumulator = 0;   // the next interrupt borrows
  run_irq0(1);
  EXPECT_EQ(pc::peek32(pc::kBiosTickCount), 0u);
  EXPECT_EQ(pc::peek8(pc::irq::kBiosMidnightFlag), 0);
}

// The page selects the limits, 0 for set A and 1 for set B. The expected start is y * 106 + x / 4
// and the expected panning (x % 4) * 2, both from the clamped position: x = 53 gives 13 and 2.
struct ScrollCase {
  int16_t page, y, dy, x, dx;
  int16_t want_y, want_x;
  uint16_t want_start;
  uint8_t want_panning;
};

// One interrupt in scroll mode: clamped position in the record and both copies, start address and
// pel panning on the ports (stride 106, limits 0..100 / 300..400, x maximum 104 unless said).
TEST_F(Rtime, ScrollClampsAndPanning) {
  const ScrollCase cases[] = {
      {0, 98, 5, 0, 0, 100, 0, 100 * 106, 0},        // at the maximum of set A
      {1, 98, 5, 0, 0, 300, 0, 300 * 106, 0},        // below the minimum of set B
      {1, 398, 5, 0, 0, 400, 0, 400 * 106, 0},       // above the maximum of set B
      {0, 5, -10, 0, 0, 0, 0, 0, 0},                 // below the minimum of set A
      {0, 10, 0, 7, 0, 10, 7, 10 * 106 + 1, 6},      // x = 7: start + 1, panning 6
      {0, 10, 0, 2, -5, 10, 0, 10 * 106, 0},         // negative x gives 0
      {0, 10, 0, 100, 10, 10, 104, 10 * 106 + 26, 0},  // at or above the x maximum
      {0, 20, 3, 50, 3, 23, 53, 23 * 106 + 13, 2},
  };
  install();
  ani_int_on();
  for (const ScrollCase& c : cases) {
    {
      // The five fields must reach the handler as one set; an interrupt between the stores would
      // move and clamp a mixture of two cases. The block ends before run_irq0, which needs
      // interrupts on again.
      pc::InterruptsOff off;
      scroll_control.shown_page = c.page;
      scroll_control.scroll_y = c.y;
      scroll_control.dy = c.dy;
      scroll_control.scroll_x = c.x;
      scroll_control.dx = c.dx;
    }
    g_vga.attribute.clear();
    run_irq0(1);
    SCOPED_TRACE(testing::Message() << "page " << c.page << " y " << c.y << "+" << c.dy << " x " << c.x << "+" << c.dx);
    EXPECT_EQ(scroll_control.scroll_y.load(), c.want_y);
    EXPECT_EQ(scroll_control.scroll_x.load(), c.want_x);
    EXPECT_EQ(draw_state.origin_y, uint16_t(c.want_y));
    EXPECT_EQ(screen_state.origin_y, uint16_t(c.want_y));
    EXPECT_EQ(draw_state.origin_x, uint16_t(c.want_x));
    EXPECT_EQ(screen_state.origin_x, uint16_t(c.want_x));
    EXPECT_EQ(g_vga.start(), c.want_start);
    // 0x13 selects the pel panning register, the value follows, and 0x20 as the closing index
    // gives the palette back to the display so that the picture stays visible.
    EXPECT_EQ(g_vga.attribute, (std::vector<uint8_t>{0x13, c.want_panning, 0x20}));
  }
}

TEST_F(Rtime, StartAddressIsSixteenBit) {
  install();
  ani_int_on();
  {
    pc::InterruptsOff off;
    scroll_control.y_max_a = 800;
    scroll_control.scroll_y = 700;
    scroll_control.scroll_x = 0;
  }
  run_irq0(1);
  // 700 * 106 = 74200 exceeds 16 bits and wraps to 8664.
  EXPECT_EQ(g_vga.start(), uint16_t(700 * 106));
}

// The start address goes out before the retrace wait, the panning after it.
TEST_F(Rtime, PanningWaitsForTheRetrace) {
  install();
  ani_int_on();
  g_vga.events.clear();
  g_vga.not_ready = 5;
  run_irq0(1);
  std::vector<uint16_t> ports;
  for (auto& e : g_vga.events) ports.push_back(e.first);
  // Two index and data pairs for the start address, then five reads without retrace and a sixth
  // with it, then the panning. Reading 0x3DA also resets the attribute port to expect an index, so
  // a read has to come before the first write to 0x3C0.
  const std::vector<uint16_t> want = {0x3D4, 0x3D5, 0x3D4, 0x3D5, 0x3DA, 0x3DA, 0x3DA,
                                      0x3DA, 0x3DA, 0x3DA, 0x3C0, 0x3C0, 0x3C0};
  EXPECT_EQ(ports, want);

  // A display that never shows a retrace does not hang the handler.
  g_vga.not_ready = 1 << 30;
  g_vga.attribute.clear();
  const uint64_t t = pc::now();
  run_irq0(1);
  // The panning is written even when the wait gives up.
  EXPECT_EQ(g_vga.attribute.size(), 3u);
  // The bound is 16384 + 3 * 17045 = 67519, room for the one-shot and a limited wait.
  EXPECT_LT(pc::now() - t, 0x4000u + 3 * kIntPeriodFrame);
}

TEST_F(Rtime, OffGivesIrq0BackToTheBiosAt18Hz) {
  install();
  int_off();
  EXPECT_EQ(pc::irq::get_vector(0x08), &pc::irq::bios_timer_isr);
  EXPECT_EQ(int_installed.load(), 0);
  EXPECT_EQ(int_period.load(), 0);
  EXPECT_EQ(timer_period.load(), 0);
  EXPECT_EQ(pc::irq::pit_divisor(), 65536u);
  EXPECT_EQ(logged(), (std::vector<std::string>{"int prep", "int on", "int on2", "int off", "int off ts0"}));
}

// With the sound timer layer installed, int_off hands IRQ 0 to timer_isr at the sequencer's rate,
// chaining to the handler the engine had saved.
TEST_F(Rtime, OffHandsIrq0ToTheSoundTimerLayer) {
  install();
  ASSERT_EQ(timer_install(), 1);
  EXPECT_EQ(pc::irq::get_vector(0x08), &scroll_timer_isr) << "the engine keeps IRQ 0 while installed";
  const int32_t seq = seq_now;
  run_irq0(4);
  // 4 * 32768 = 131072 clocks make 22 whole sequencer steps of 5950, with 172 clocks left over.
  EXPECT_EQ(seq_now - seq, 4 * 0x8000 / 5950) << "sequencer time through timer_tick";
  int_off();
  EXPECT_EQ(pc::irq::get_vector(0x08), &timer_isr);
  EXPECT_EQ(timer_previous_handler(), &pc::irq::bios_timer_isr);
  EXPECT_EQ(pc::irq::pit_divisor(), 5950u);
  EXPECT_EQ(logged().back(), "int off ts1");
  const uint32_t ticks = pc::peek32(pc::kBiosTickCount);
  // 12 * 5950 = 71400 clocks, more than one BIOS period of 65536, so at least one tick falls in
  // whatever the phase.
  run_irq0(12);
  EXPECT_GE(pc::peek32(pc::kBiosTickCount) - ticks, 1u) << "timer_isr chains to the BIOS handler";
  EXPECT_EQ(pc::irq::pic_in_service(0), 0);
  timer_remove();
  EXPECT_EQ(pc::irq::get_vector(0x08), &pc::irq::bios_timer_isr);
}

// The engine saves the BIOS handler, not timer_isr, when the sound timer layer has IRQ 0 first.
TEST_F(Rtime, PrepTakesTheHandlerTheSoundLayerSaved) {
  ASSERT_EQ(timer_install(), 1);
  ASSERT_EQ(pc::irq::get_vector(0x08), &timer_isr);
  install();
  EXPECT_EQ(int_saved_vector, &pc::irq::bios_timer_isr);
  int_off();
  EXPECT_EQ(pc::irq::get_vector(0x08), &timer_isr);
  EXPECT_EQ(timer_previous_handler(), &pc::irq::bios_timer_isr);
}

TEST_F(Rtime, DoubleCallsChangeNothing) {
  // The call is still logged, which is why "ani int on" heads the list expected at the end.
  ani_int_on();   // not installed: nothing
  EXPECT_EQ(scroll_control.scroll_mode.load(), 0);
  install();
  int_on();
  EXPECT_EQ(int_prep(), 1) << "a second prep keeps the vector to restore";
  EXPECT_EQ(int_saved_vector, &pc::irq::bios_timer_isr);
  ani_int_on();
  ani_int_on();
  EXPECT_EQ(int_period.load(), kIntPeriodFrame);
  int_off();
  // Set by hand while nothing is installed, to show that the second int_off clears it although it
  // has no vector to restore.
  scroll_control.frame_due = 1;
  int_off();
  EXPECT_EQ(scroll_control.frame_due.load(), 0) << "int_off always clears frame due";
  EXPECT_EQ(pc::irq::get_vector(0x08), &pc::irq::bios_timer_isr);
  int_kill();
  // The repeated calls log their entry line but not the follow-up: "int on2" and "int off ts0"
  // appear once, for the calls that really switched the handler.
  EXPECT_EQ(logged(), (std::vector<std::string>{"ani int on", "int prep", "int on", "int on2", "int on", "int prep",
                                                "ani int on", "ani int on", "int off", "int off ts0", "int off",
                                                "int kill"}));
}

TEST_F(Rtime, LockIntMemLocksWhatTheHandlerTouches) {
  EXPECT_EQ(lock_int_mem(), 1);
  auto locked = pc::dpmi::locked_ranges();
  // The bytes must lie within a single locked range; two adjoining ranges that cover them together
  // do not count.
  auto covers = [&](const void* p, size_t n) {
    auto a = reinterpret_cast<uintptr_t>(p);
    for (auto& r : locked)
      if (r.address <= a && a + n <= r.address + r.size) return true;
    return false;
  };
  EXPECT_TRUE(covers(&scroll_control, sizeof scroll_control));
  EXPECT_TRUE(covers(&int_period, sizeof int_period));
  EXPECT_TRUE(covers(&draw_state.origin_x, 2));
  EXPECT_TRUE(covers(&screen_state.origin_y, 2));
  // Checks the handler's first byte, as the length of its code is not known here.
  EXPECT_TRUE(covers(reinterpret_cast<const void*>(&scroll_timer_isr), 1));
  EXPECT_EQ(unlock_int_mem(), 1);
  EXPECT_TRUE(pc::dpmi::locked_ranges().empty());
  EXPECT_EQ(logged(), (std::vector<std::string>{"lock int mem", "unlock int mem"}));
}

TEST_F(Rtime, LockFailureIsFatal) {
  std::string console;
  pc::set_console_sink([&](std::string_view t) { console += t; });
  pc::set_exit_hook([](int status) { throw ExitCalled(status); });
  pc::dpmi::fail_call(pc::dpmi::Fn::Lock, 2);
  // Stays -1 if lock_int_mem returns normally, so a missing exit fails the check below.
  int status = -1;
  try {
    lock_int_mem();
  } catch (const ExitCalled& e) {
    status = e.status;
  }
  EXPECT_EQ(status, 1);
  EXPECT_NE(console.find("lockmem failed"), std::string::npos) << console;
  // The message has to reach the log file as well as the console.
  std::ifstream f(pc::dos::host_path("OUT"));
  std::stringstream log;
  log << f.rdbuf();
  EXPECT_NE(log.str().find("ERROR: lockmem failed"), std::string::npos) << log.str();
}

}  // namespace
