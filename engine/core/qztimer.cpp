// The sound drivers' timer layer: the sequencer's IRQ 0 handler and the tick the engine's handler
// calls. Code from timer_code_begin to timer_code_end and every variable here run at interrupt time
// and are locked with the sound timer group.
#include "engine/core/qztimer.h"

#include <cstddef>

#include "engine/core/qzdpmi.h"
#include "platform/pc.h"

namespace {
void timer_code_begin() {}
}  // namespace

std::atomic<int32_t> timer_period{0};
std::atomic<uint16_t> sequencer_divisor{5950};
std::atomic<int32_t> seq_now{0};
std::atomic<uint32_t> sound_clock{0};
std::atomic<uint32_t> sound_clock2{0};
std::atomic<uint8_t> songs_active{0};
std::atomic<uint16_t> sequencer_nesting{0};
void (*sequencer_tick_callback)() = nullptr;
void (*sound_timer_callback)() = nullptr;
uint8_t timer_uses_mpu401 = 0;
uint8_t timer_uses_awe32 = 0;
uint8_t timer_stack[kTimerStackSize];

namespace {

struct timer_state_t {
  std::atomic<uint8_t> installed{0};
  std::atomic<pc::irq::Handler> previous{nullptr};   // the INT 08h handler timer_isr chains to
  uint16_t chain_accumulator = 0;                     // PIT clocks towards the next chained BIOS tick
  uint32_t tick_accumulator = 0;                      // engine's PIT clocks towards the next sequencer tick
};
timer_state_t timer_state;

// The PIT's reading of a divisor: 0 counts 65536 clocks.
uint32_t divisor_clocks() {
  uint16_t d = sequencer_divisor.load();
  return d ? d : 65536u;
}

// SequencerTick under the nesting guard: a tick that arrives while one runs (or while a driver is
// in a critical section) is skipped. The host runs it on the interrupted thread's own stack.
void run_sequencer_tick() {
  if (sequencer_nesting.fetch_add(1) == 0) {
    if (auto tick = sequencer_tick_callback) tick();
  }
  sequencer_nesting.fetch_sub(1);
}

void timer_code_end();

// The layer's interrupt-time ranges, registered once before its first lock.
void register_ranges() {
  static bool done = false;
  if (done) return;
  done = true;
  register_lock_code(LOCK_GROUP_SOUND, timer_code_begin, timer_code_end);
  register_lock_range(LOCK_GROUP_SOUND, &timer_state, sizeof timer_state);
  register_lock_range(LOCK_GROUP_SOUND, &timer_period, sizeof timer_period);
  register_lock_range(LOCK_GROUP_SOUND, &sequencer_divisor, sizeof sequencer_divisor);
  register_lock_range(LOCK_GROUP_SOUND, &seq_now, sizeof seq_now);
  register_lock_range(LOCK_GROUP_SOUND, &sound_clock, sizeof sound_clock);
  register_lock_range(LOCK_GROUP_SOUND, &sound_clock2, sizeof sound_clock2);
  register_lock_range(LOCK_GROUP_SOUND, &songs_active, sizeof songs_active);
  register_lock_range(LOCK_GROUP_SOUND, &sequencer_nesting, sizeof sequencer_nesting);
  register_lock_range(LOCK_GROUP_SOUND, &sequencer_tick_callback, sizeof sequencer_tick_callback);
  register_lock_range(LOCK_GROUP_SOUND, &sound_timer_callback, sizeof sound_timer_callback);
  register_lock_range(LOCK_GROUP_SOUND, timer_stack, sizeof timer_stack);
}

void unlock_all_groups() {
  unlock_sound_ranges();
  unlock_mpu_code();
  unlock_awe_ranges();
}

}  // namespace

void timer_program_pit(uint16_t divisor) {
  pc::InterruptsOff off;
  pc::outp(0x43, 0x36);
  pc::outp(0x40, uint8_t(divisor));
  pc::outp(0x40, uint8_t(divisor >> 8));
}

void timer_isr() {
  seq_now.fetch_add(1);
  uint32_t d = divisor_clocks();
  sound_clock.fetch_add(d);
  sound_clock2.fetch_add(d);
  // Chain to the previous handler once every 65536 PIT clocks: it keeps the BIOS time and
  // acknowledges the interrupt. Otherwise acknowledge IRQ 0 here.
  uint32_t acc = timer_state.chain_accumulator;
  bool borrow = acc < d;
  timer_state.chain_accumulator = uint16_t(acc - d);
  pc::irq::Handler previous = timer_state.previous.load();
  if (borrow && previous)
    pc::irq::chain(previous);
  else
    pc::outp(0x20, 0x60);
  pc::sti();
  if (songs_active.load()) run_sequencer_tick();
}

void timer_tick() {
  int32_t period = timer_period.load();
  sound_clock.fetch_add(uint32_t(period));
  sound_clock2.fetch_add(uint32_t(period));
  if (!timer_state.installed.load()) return;
  bool due = false;
  {
    pc::InterruptsOff off;
    timer_state.tick_accumulator += uint32_t(period);
    uint32_t d = divisor_clocks();
    while (timer_state.tick_accumulator >= d) {
      seq_now.fetch_add(1);
      timer_state.tick_accumulator -= d;
      due = true;
    }
  }
  if (due) run_sequencer_tick();
}

uint8_t timer_install() {
  pc::InterruptsOff off;
  if (timer_state.installed.load()) return 1;
  register_ranges();
  bool locked = lock_sound_ranges() && (!timer_uses_mpu401 || lock_mpu_code()) &&
                (!timer_uses_awe32 || lock_awe_ranges());
  if (!locked) {
    unlock_all_groups();
    return 0;
  }
  timer_state.tick_accumulator = 0;
  if (timer_period.load() == 0) {
    timer_state.previous.store(pc::irq::get_vector(0x08));
    pc::irq::set_vector(0x08, timer_isr);
    timer_program_pit(sequencer_divisor.load());
  }
  timer_state.installed.store(1);
  return 1;
}

void timer_remove() {
  pc::InterruptsOff off;
  if (!timer_state.installed.load()) return;
  if (timer_period.load() == 0) {
    pc::irq::set_vector(0x08, timer_state.previous.load());
    timer_program_pit(0xFFFF);
    timer_state.previous.store(nullptr);
  }
  unlock_all_groups();
  timer_state.installed.store(0);
}

void timer_set_rate(uint16_t divisor) {
  sequencer_divisor.store(divisor);
  // Only while timer_isr owns IRQ 0: neither the engine's rate nor the BIOS's is touched.
  if (timer_period.load() == 0 && timer_state.installed.load()) timer_program_pit(divisor);
}

uint8_t timer_installed() { return timer_state.installed.load(); }
pc::irq::Handler timer_previous_handler() { return timer_state.previous.load(); }
void timer_set_previous_handler(pc::irq::Handler h) { timer_state.previous.store(h); }

namespace {
void timer_code_end() {}
}  // namespace
