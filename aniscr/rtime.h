// The engine's timer interrupt: IRQ 0 at 36.4 Hz normally, once per vertical retrace while a
// scrolling scene is shown (hardware scrolling through the CRTC start address and pixel panning),
// keeping the BIOS tick count at 18.2 Hz whatever the rate, and driving the sound timer layer.
// The main program never waits on the handler: it polls the flags of the scroll control record.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/irq.h"

// PIT clocks between two interrupts.
inline constexpr int32_t kIntPeriodNormal = 0x8000;   // 36.4 Hz
inline constexpr int32_t kIntPeriodFrame = 17045;     // one 70 Hz video frame
inline constexpr uint16_t kRetraceOneShot = 0x4000;   // 13.7 ms: ends just before the next retrace

// The scroll control record, shared between the handler and the main program. Every field is a
// single 16-bit store either side makes without disabling interrupts, so each is atomic.
struct scroll_control_t {
  std::atomic<int16_t> frame_countdown{1};   // interrupts left to the next frame
  std::atomic<int16_t> frame_reload{7};      // 70 interrupts a second: a frame 10 times a second
  std::atomic<int16_t> shown_page{0};        // bit 0: the second set of vertical limits
  std::atomic<int16_t> page_built{1};        // scenes' flag between drawing and flipping
  std::atomic<int16_t> scroll_y{0};          // lines
  std::atomic<int16_t> scroll_x{0};          // pixels
  std::atomic<int16_t> dx{0};                // added to x and y at every interrupt in scroll mode
  std::atomic<int16_t> dy{0};
  std::atomic<int16_t> y_min_a{0};           // vertical limits for shown page 0 ...
  std::atomic<int16_t> y_max_a{100};
  std::atomic<int16_t> y_min_b{300};         // ... and for shown page 1
  std::atomic<int16_t> y_max_b{400};
  std::atomic<int16_t> x_max{104};
  std::atomic<int16_t> bytes_per_line{106};  // display stride
  std::atomic<int16_t> retrace_passed{0};    // set at each interrupt in scroll mode
  std::atomic<int16_t> frame_due{0};         // set when the countdown runs out; the program clears it
  std::atomic<int16_t> scroll_mode{0};       // bit 0: scrolling and frame timing on
  std::atomic<uint16_t> bios_accumulator{0}; // PIT clocks not yet turned into BIOS ticks
};
extern scroll_control_t scroll_control;

// PIT clocks between two interrupts of scroll_timer_isr: 0 while it is not installed. Always
// written together with the sound timer layer's copy (timer_period), so use int_set_period.
extern std::atomic<int32_t> int_period;
void int_set_period(int32_t period);
// 1 while scroll_timer_isr owns INT 08h.
extern std::atomic<int16_t> int_installed;
// The INT 08h handler int_off restores.
extern pc::irq::Handler int_saved_vector;

// Published by int_prep: the fields scenes and screens poll and set.
extern std::atomic<int16_t>* shown_page_ptr;
extern std::atomic<int16_t>* page_built_ptr;
extern std::atomic<int16_t>* retrace_passed_ptr;
extern std::atomic<int16_t>* frame_due_ptr;
extern std::atomic<int16_t>* scroll_mode_ptr;

// The handler of IRQ 0.
void scroll_timer_isr();

int16_t int_prep();
// Lock or unlock the record, the handler and the scroll-position copies; a failure is fatal.
int16_t lock_int_mem();
int16_t unlock_int_mem();
void int_on();
void int_off();
// int_off, then the DOS time of day from the real-time clock.
void int_kill();
// Frame mode (one interrupt per retrace, scrolling on) and back to 36.4 Hz.
void ani_int_on();
void ani_int_off();
// PIT channel 0, mode 3: divisor 0x8000 (36.4 Hz), or 0 (65536, 18.2 Hz).
void timer_double_rate();
void timer_normal_rate();
