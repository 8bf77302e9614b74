// Digital output: the DMA ring the card plays and the refill that hands its played part back to the
// voice mixer. Without a sound card no transfer ever starts, so the refill finds nothing to do.
#pragma once

#include <cstdint>

// State the refill shares with the interrupt paths.
struct sound_hw_state_t {
  uint8_t digital_active = 0;      // a transfer runs
  uint8_t refill_enabled = 0;      // the refill works and single-cycle transfers restart
  uint32_t ring_length = 0;        // bytes of the running transfer
  uint32_t refill_pos = 0;         // play position at the last refill
  uint32_t silence_pattern = 0;    // 0 for 16-bit output, else 0x80808080
  uint32_t hook_accumulator = 0;   // PIT clocks gathered by sound_timer_hook
  uint32_t refill_nesting = 0;     // keeps the refill from running twice at once
};
extern sound_hw_state_t sound_hw_state;

// DigitalStart succeeded for a ring card or the RAP-10.
extern uint8_t digital_running;

// The refill, entered from the timer paths at 18.2 Hz.
void dma_refill_tick();
// Stops the card's transfer and unhooks the interrupts.
void DigitalStop();
