// Digital output, as on a machine without a sound card: no ring, no transfer.
#include "sound/digital.h"

#include "engine/core/qztimer.h"
#include "sound/acmus.h"
#include "sound/sndcfg.h"

sound_hw_state_t sound_hw_state;
uint8_t digital_running = 0;

void dma_refill_tick() {
  sound_hw_state_t& hw = sound_hw_state;
  if (++hw.refill_nesting == 1 && hw.digital_active && hw.refill_enabled) {
    // The silence fill and the voice advance belong to a running transfer; none runs here.
  }
  --hw.refill_nesting;
}

void sound_timer_hook() {
  sound_hw_state_t& hw = sound_hw_state;
  hw.hook_accumulator += uint32_t(timer_period.load(std::memory_order_relaxed));
  if (hw.hook_accumulator >= 0x10000) {
    // One refill per 65536 PIT clocks, 18.2 a second, whatever the engine timer's rate.
    hw.hook_accumulator &= 0xFFFF;
    if (!sound_devices.use_gravis) dma_refill_tick();
  }
}

void DigitalStop() { digital_running = 0; }
