// The engine's timer interrupt and hardware scrolling. The code from rtime_code_begin to
// rtime_code_end, the scroll control record and the display-origin copies are reached at
// interrupt time and locked by lock_int_mem.
#include "aniscr/rtime.h"

#include <algorithm>
#include <array>

#include "engine/core/qzdpmi.h"
#include "engine/core/qzerror.h"
#include "engine/core/qzrandom.h"
#include "engine/core/qztimer.h"
#include "engine/video/qzdraw.h"
#include "platform/pc.h"

namespace {
void rtime_code_begin() {}

constexpr uint16_t kCrtcIndex = 0x3D4, kCrtcData = 0x3D5, kInputStatus = 0x3DA, kAttribute = 0x3C0;
constexpr uint32_t kBiosTicksPerDay = 0x1800B0;
// A retrace wait gives up after two frames, should the display never signal one.
constexpr uint64_t kRetraceWaitLimit = 2 * kIntPeriodFrame;

void store_origin(uint16_t& field, int16_t v) { std::atomic_ref<uint16_t>(field).store(uint16_t(v)); }

// Waits for the vertical retrace (bit 3 of the input status). The read also resets the attribute
// controller's address flip-flop.
void wait_retrace() {
  uint64_t start = pc::now(), last = start;
  while (!(pc::inp(kInputStatus) & 0x08)) {
    uint64_t t = pc::now();
    if (t - start >= kRetraceWaitLimit) break;
    if (t == last) pc::poll();   // the read did not move the clock
    last = pc::now();
  }
}
}  // namespace

scroll_control_t scroll_control;
std::atomic<int32_t> int_period{0};
std::atomic<int16_t> int_installed{0};
pc::irq::Handler int_saved_vector = nullptr;

std::atomic<int16_t>* shown_page_ptr = nullptr;
std::atomic<int16_t>* page_built_ptr = nullptr;
std::atomic<int16_t>* retrace_passed_ptr = nullptr;
std::atomic<int16_t>* frame_due_ptr = nullptr;
std::atomic<int16_t>* scroll_mode_ptr = nullptr;

void int_set_period(int32_t period) {
  int_period.store(period);
  timer_period.store(period);
}

void scroll_timer_isr() {
  pc::cli();
  scroll_control_t& r = scroll_control;
  const bool scrolling = r.scroll_mode.load() & 1;
  int16_t x = 0;
  if (scrolling) {
    int16_t y = int16_t(r.scroll_y.load() + r.dy.load());
    const bool set_b = r.shown_page.load() & 1;
    const int16_t y_min = set_b ? r.y_min_b.load() : r.y_min_a.load();
    const int16_t y_max = set_b ? r.y_max_b.load() : r.y_max_a.load();
    if (y < y_min)
      y = y_min;
    else if (y >= y_max)
      y = y_max;
    r.scroll_y.store(y);
    store_origin(draw_state.origin_y, y);
    store_origin(screen_state.origin_y, y);

    x = int16_t(r.scroll_x.load() + r.dx.load());
    const int16_t x_max = r.x_max.load();
    if (x < 0)
      x = 0;
    else if (x >= x_max)
      x = x_max;
    r.scroll_x.store(x);
    store_origin(draw_state.origin_x, x);
    store_origin(screen_state.origin_x, x);

    const uint16_t start = uint16_t(y * r.bytes_per_line.load() + x / 4);
    pc::outp(kCrtcIndex, 0x0C);
    pc::outp(kCrtcData, uint8_t(start >> 8));
    pc::outp(kCrtcIndex, 0x0D);
    pc::outp(kCrtcData, uint8_t(start));
    wait_retrace();
  }
  pc::outp(0x20, 0x20);
  if (scrolling) {
    pc::outp(kAttribute, 0x13);               // horizontal pel panning
    pc::outp(kAttribute, uint8_t((x & 3) * 2));
    pc::outp(kAttribute, 0x20);               // display back on
    r.retrace_passed.store(1);
    if (r.frame_countdown.fetch_sub(1) - 1 == 0) {
      r.frame_countdown.store(r.frame_reload.load());
      r.frame_due.store(1);
    }
    // One-shot: the next interrupt comes shortly before the next retrace.
    pc::outp(0x43, 0x38);
    pc::outp(0x40, uint8_t(kRetraceOneShot));
    pc::outp(0x40, uint8_t(kRetraceOneShot >> 8));
  }
  pc::sti();

  // The BIOS time of day at 18.2 ticks a second, whatever the rate. The previous handler is never
  // called, so the midnight flag is not set (int_kill sets the DOS time again).
  const uint16_t acc = r.bios_accumulator.load();
  const uint16_t period = uint16_t(int_period.load());
  r.bios_accumulator.store(uint16_t(acc - period));
  if (acc < period) {
    uint32_t ticks = pc::peek32(pc::kBiosTickCount) + 1;
    if (ticks == kBiosTicksPerDay) ticks = 0;
    pc::poke32(pc::kBiosTickCount, ticks);
  }

  timer_tick();
  if (auto hook = sound_timer_callback) hook();
}

int16_t int_prep() {
  debug_log("int prep");
  shown_page_ptr = &scroll_control.shown_page;
  page_built_ptr = &scroll_control.page_built;
  retrace_passed_ptr = &scroll_control.retrace_passed;
  frame_due_ptr = &scroll_control.frame_due;
  scroll_mode_ptr = &scroll_control.scroll_mode;
  scroll_control.scroll_mode.store(0);
  // Once installed, the saved vector is the one to restore: a second call must not replace it
  // with the engine's own handler.
  if (!int_installed.load()) {
    int_saved_vector = timer_installed() && int_period.load() == 0 ? timer_previous_handler()
                                                                   : pc::irq::get_vector(0x08);
  }
  return 1;
}

namespace {
void rtime_code_end();

struct lock_range_t {
  uintptr_t address;
  uint32_t size;
};

template <class T>
lock_range_t range_of(const T& object) {
  return {reinterpret_cast<uintptr_t>(&object), uint32_t(sizeof object)};
}

// What the handler reaches: its code, the record, the period and flag, the display-origin copies.
std::array<lock_range_t, 6> int_mem_ranges() {
  const auto a = reinterpret_cast<uintptr_t>(rtime_code_begin), b = reinterpret_cast<uintptr_t>(rtime_code_end);
  return {{{std::min(a, b), uint32_t(std::max(a, b) - std::min(a, b) + 1)},
           range_of(scroll_control),
           range_of(int_period),
           range_of(int_installed),
           range_of(draw_state),
           range_of(screen_state)}};
}
}  // namespace

int16_t lock_int_mem() {
  debug_log("lock int mem");
  for (const lock_range_t& r : int_mem_ranges()) {
    SET_ERROR_LOCATION();
    if (!lock_mem(r.address, r.size)) fatal_error("lockmem failed");
  }
  return 1;
}

int16_t unlock_int_mem() {
  debug_log("unlock int mem");
  for (const lock_range_t& r : int_mem_ranges()) {
    SET_ERROR_LOCATION();
    if (!unlock_mem(r.address, r.size)) fatal_error("lockmem failed");
  }
  return 1;
}

void int_on() {
  debug_log("int on");
  if (int_installed.load()) return;
  debug_log("int on2");
  pc::InterruptsOff off;
  int_set_period(kIntPeriodNormal);
  scroll_control.frame_due.store(0);
  scroll_control.retrace_passed.store(0);
  scroll_control.scroll_mode.store(0);
  pc::irq::set_vector(0x08, scroll_timer_isr);
  timer_double_rate();
  int_installed.store(1);
}

void int_off() {
  debug_log("int off");
  if (int_installed.load()) {
    pc::InterruptsOff off;
    int_set_period(0);
    if (timer_installed()) {
      // The sound timer layer takes IRQ 0 back at its own rate.
      timer_set_previous_handler(int_saved_vector);
      pc::irq::set_vector(0x08, timer_isr);
      timer_program_pit(sequencer_divisor.load());
      debug_log("int off ts1");
    } else {
      pc::irq::set_vector(0x08, int_saved_vector);
      timer_normal_rate();
      debug_log("int off ts0");
    }
    int_installed.store(0);
  }
  scroll_control.frame_due.store(0);
}

void int_kill() {
  debug_log("int kill");
  if (int_installed.load()) int_off();
  sync_dos_clock();
}

void ani_int_on() {
  debug_log("ani int on");
  pc::InterruptsOff off;
  if (scroll_control.scroll_mode.load() == 0 && int_installed.load()) {
    int_set_period(kIntPeriodFrame);
    scroll_control.scroll_mode.store(1);
  }
}

void ani_int_off() {
  debug_log("ani int off");
  pc::InterruptsOff off;
  if ((scroll_control.scroll_mode.load() & 1) && int_installed.load()) {
    int_set_period(kIntPeriodNormal);
    scroll_control.scroll_mode.store(0);
    timer_double_rate();
  }
}

void timer_double_rate() { timer_program_pit(0x8000); }
void timer_normal_rate() { timer_program_pit(0); }

namespace {
void rtime_code_end() {}
}  // namespace
