// The sound drivers' timer layer. While the engine's scroll handler (aniscr/rtime.h) does not own
// IRQ 0, timer_isr does, at the MIDI sequencer's rate; while it does, the engine's handler calls
// timer_tick at every interrupt. Both drive the same sequencer tick, so music keeps its tempo
// whichever handler runs. Everything here is touched at interrupt time and is page-locked by
// timer_install (the sound timer group of qzdpmi).
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/irq.h"

// ---------------------------------------------------------------- shared with the sound drivers
// PIT clocks between two interrupts of the engine's handler, the copy the sound drivers read;
// 0 while the engine's handler does not own the timer. The engine writes it together with its own.
extern std::atomic<int32_t> timer_period;
// PIT clocks per sequencer tick (timer_set_rate); 5950 at start, about 200 ticks a second.
// 0 stands for 65536, as on the PIT.
extern std::atomic<uint16_t> sequencer_divisor;
// Sequencer time: one count per sequencer tick.
extern std::atomic<int32_t> seq_now;
// PIT clocks since start; the drivers divide it by 11931 for hundredths of a second.
extern std::atomic<uint32_t> sound_clock;
// A second PIT clock counter of the same kind, for the drivers' own accounting.
extern std::atomic<uint32_t> sound_clock2;
// 1 while any song slot is in use (set by the sequencer); the sequencer tick runs only then.
extern std::atomic<uint8_t> songs_active;
// Nesting counter of the sequencer tick: a tick that finds it non-zero is skipped. Drivers raise it
// around their critical sections.
extern std::atomic<uint16_t> sequencer_nesting;

// Installed by the sound library (sound_init), so that this layer does not depend on it:
// the sequencer's SequencerTick and the sample refill hook sound_timer_hook. nullptr: nothing to call.
extern void (*sequencer_tick_callback)();
extern void (*sound_timer_callback)();

// Set from the sound configuration: timer_install also locks these drivers' ranges.
extern uint8_t timer_uses_mpu401;
extern uint8_t timer_uses_awe32;

// ---------------------------------------------------------------- the layer
// 1 when installed; 0 when its ranges could not be locked (nothing is left locked then).
uint8_t timer_install();
void timer_remove();
// Stores the sequencer divisor; programs PIT channel 0 with it only while this layer owns IRQ 0.
void timer_set_rate(uint16_t divisor);
// The layer's IRQ 0 handler.
void timer_isr();
// Called by the engine's handler at each of its interrupts.
void timer_tick();

// 1 while timer_install is in effect.
uint8_t timer_installed();
// The INT 08h handler the layer chains to (saved when it took IRQ 0, or handed over by the engine).
pc::irq::Handler timer_previous_handler();
void timer_set_previous_handler(pc::irq::Handler h);

// PIT channel 0 in mode 3 (control byte 36h) with the divisor (0 = 65536), interrupts disabled.
void timer_program_pit(uint16_t divisor);

// The private stack the sequencer tick is meant to run on; locked with the layer.
inline constexpr uint32_t kTimerStackSize = 1024;
extern uint8_t timer_stack[kTimerStackSize];
