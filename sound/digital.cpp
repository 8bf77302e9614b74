// Digital output through the DMA ring: start, stop, the card interrupt and the refill.
#include "sound/digital.h"

#include <algorithm>
#include <cstring>

#include "engine/core/qzdpmi.h"
#include "engine/core/qztimer.h"
#include "platform/pc.h"
#include "sound/acmus.h"
#include "sound/cards.h"
#include "sound/gus.h"
#include "sound/monterey.h"
#include "sound/pcmvoice.h"
#include "sound/sbdsp.h"
#include "sound/sndcfg.h"
#include "sound/wss.h"

// Starts, feeds and stops digital output for several kinds of sound card. DigitalStart picks a
// path from sound_devices, obtains or reuses the DMA ring, fills it with silence and starts the
// transfer; DigitalStop undoes the card's part but leaves the ring allocated until
// DmaBufferRelease. While a ring plays, the card interrupt acknowledges the hardware and restarts
// transfers that do not auto-initialise, and a timer path (interrupt 1Ch or sound_timer_hook)
// enters dma_refill_tick. These paths meet in sound_hw_state, where digital_active and
// refill_enabled decide what the interrupts may do.
sound_hw_state_t sound_hw_state;
sound_ring_t sound_ring;
uint8_t digital_running = 0;

namespace {

// Ring sizes, largest first; an OS/2 box skips the first of each ladder.
constexpr uint32_t kVdsSizes[] = {61440, 32768, 16384, 8192, 4096, 2048, 1024};
constexpr uint32_t kDosSizes[] = {61440, 32768, 16384, 8192};
constexpr uint32_t kRap10Sizes[] = {65536, 32768, 16384};

// The real-mode reflection stub: int 1Fh; iret, then the interrupt 66h dispatcher's room.
constexpr uint8_t kStubImage[30] = {0xCD, 0x1F, 0xCF};
constexpr uint32_t kStubBytes = sizeof kStubImage;

alignas(16) uint8_t refill_stack[1024];

struct LockRange {
  uintptr_t address;
  uint32_t size;
};

// The ranges sound_ranges_lock takes, in order; those not present are skipped.
int lock_ranges(LockRange (&out)[8]) {
  const sound_hw_state_t& hw = sound_hw_state;
  int n = 0;
  // Unlocking rebuilds this list and counts from its start, so vds_descriptor and stub_segment
  // must not change while ranges are held, or the count would cover different ranges.
  if (hw.vds_descriptor) out[n++] = {reinterpret_cast<uintptr_t>(pc::low(hw.vds_descriptor, 48)), 48};
  if (hw.stub_segment)
    out[n++] = {reinterpret_cast<uintptr_t>(pc::low(uint32_t(hw.stub_segment) * 16, kStubBytes)), kStubBytes};
  out[n++] = {reinterpret_cast<uintptr_t>(&sound_hw_state), sizeof sound_hw_state};
  out[n++] = {reinterpret_cast<uintptr_t>(pcm_voices_data()), pcm_voices_size()};
  out[n++] = {reinterpret_cast<uintptr_t>(&sound_config), sizeof sound_config};
  out[n++] = {reinterpret_cast<uintptr_t>(refill_stack), sizeof refill_stack};
  return n;
}

uint8_t irq_line() { return sound_config.sb_irq == 2 ? 9 : sound_config.sb_irq; }

void end_of_interrupt() {
  const uint8_t irq = irq_line();
  if (irq > 7) {
    pc::outp(0xA0, uint8_t(0x60 | (irq & 7)));
    pc::outp(0x20, 0x62);
  } else {
    pc::outp(0x20, uint8_t(0x60 | irq));
  }
}

// Takes the first size that can be had, trying Virtual DMA Services before plain DOS memory. VDS
// needs bit 5 of the BIOS byte at 47Bh and neither no_vds nor os2_box set, so an OS/2 box goes
// straight to the DOS ladder, from its second size.
bool allocate_ring(const uint32_t* vds, size_t nv, const uint32_t* dos, size_t nd) {
  const size_t first = sound_config.os2_box ? 1 : 0;
  for (size_t i = first; i < nv; ++i)
    if (!sound_config.no_vds && !sound_config.os2_box && (pc::peek8(0x47B) & 0x20) && DmaBufferAllocate(vds[i]))
      return true;
  for (size_t i = first; i < nd; ++i)
    if (DmaBufferAllocateDos(dos[i])) return true;
  return false;
}

void ring_fill(uint8_t value, uint32_t bytes) {
  if (sound_ring.linear && bytes) std::memset(pc::low(sound_ring.linear, bytes), value, bytes);
}

// DigitalStop turns translation back on while the VDS ring stays allocated, so a start that reuses
// the ring has to turn it off again. An sb_dma16 of 0 means there is no second channel to handle.
void redisable_translation() {
  if (!sound_ring.vds) return;
  vds_disable_translation(sound_config.sb_dma);
  if (sound_config.sb_dma16) vds_disable_translation(sound_config.sb_dma16);
}

// The stereo preamble: a short single-cycle transfer, then a wait of the given BIOS ticks.
void preamble(uint32_t physical, uint32_t linear, uint32_t bytes, int32_t ticks) {
  sound_config_t& c = sound_config;
  const uint16_t auto_init = c.dma_auto_init;
  c.dma_auto_init = 0;
  // With auto-init and the refill both off, the card interrupt ends this transfer instead of
  // restarting it. The caller must set refill_enabled again before the real ring starts.
  sound_hw_state.refill_enabled = 0;
  sound_hw_state.ring_transfer_linear = linear;
  digital_ring_start(physical, bytes, kOutputRate, 1);
  // Waits the full time whether or not the interrupt arrives, so a lost one cannot hang the start.
  // At 18.2 ticks a second, 12 ticks are about 0.66 s and 36 about 2 s.
  const int32_t start = int32_t(pc::peek32(pc::kBiosTickCount));
  while (ticks_elapsed(start) < ticks) pc::poll();
  c.dma_auto_init = auto_init;
}

}  // namespace

uint8_t* ring_bytes() { return sound_ring.linear ? pc::low(sound_ring.linear, sound_ring.size) : nullptr; }

// Counts each region as it is locked, so that a failure releases just those already held. Call it
// with nothing held: the count restarts at 0 and would forget earlier locks.
int32_t sound_ranges_lock() {
  LockRange ranges[8];
  const int n = lock_ranges(ranges);
  sound_hw_state.ranges_locked = 0;
  for (int i = 0; i < n; ++i) {
    if (!dpmi_lock_region(ranges[i].address, ranges[i].size)) {
      sound_ranges_unlock();
      return 0;
    }
    ++sound_hw_state.ranges_locked;
  }
  return 1;
}

// A second call finds the count at 0 and releases nothing, which lets DigitalStop call it when no
// transfer was started.
void sound_ranges_unlock() {
  LockRange ranges[8];
  const int n = lock_ranges(ranges);
  const uint32_t held = sound_hw_state.ranges_locked;
  for (int i = 0; i < n && uint32_t(i) < held; ++i) dpmi_unlock_region(ranges[i].address, ranges[i].size);
  sound_hw_state.ranges_locked = 0;
}

// Length and physical address are stored before the transfer starts because the card interrupt
// restarts single-cycle blocks from them. ring_transfer_linear is not set here; the caller must do
// it first.
void digital_ring_start(uint32_t physical, uint32_t length, uint16_t rate, uint16_t stereo) {
  sound_hw_state_t& hw = sound_hw_state;
  hw.ring_length = length;
  hw.ring_stereo = stereo;
  hw.ring_transfer_physical = physical;
  hw.refill_pos = 0;
  {
    pc::InterruptsOff off;
    dma_start_block(physical, length, rate);
  }
  hw.digital_active = 1;
}

void sound_int1c_install() {
  sound_hw_state_t& hw = sound_hw_state;
  // A nonzero timer_period leaves the refill to sound_timer_hook. The hooked test keeps a second
  // call from saving our own handler as the old one, which would make sound_int1c_isr chain to
  // itself.
  if (timer_period.load(std::memory_order_relaxed) != 0 || hw.int1c_hooked) return;
  hw.saved_int1c = pc::irq::get_vector(0x1C);
  pc::irq::set_vector(0x1C, sound_int1c_isr);
  hw.int1c_hooked = 1;
}

void sound_int1c_remove() {
  sound_hw_state_t& hw = sound_hw_state;
  if (!hw.int1c_hooked) return;
  pc::irq::set_vector(0x1C, hw.saved_int1c);
  hw.saved_int1c = nullptr;
  hw.int1c_hooked = 0;
}

uint16_t sb_digital_start() {
  sound_hw_state_t& hw = sound_hw_state;
  const sound_devices_t& d = sound_devices;
  // Silence is 0 for signed 16-bit samples and 80h, the midpoint, for unsigned 8-bit ones,
  // repeated to fill the four bytes the refill writes at a time.
  hw.silence_pattern = sound_config.out_16bit ? 0 : 0x80808080u;
  hw.dsp_version = 0;
  if (!d.wave_wss) {
    if (d.wave_ess16) ess_detect();
    else if (d.wave_pas) pas_init();
    else dsp_detect();
  } else {
    const int32_t ok = d.wave_soundscape ? SoundScapeStart() : WssStart();
    // 0x100 only marks success here; its major number 1 also keeps these cards out of the version
    // 3 preamble in DigitalStart.
    hw.dsp_version = ok ? 0x100 : 0;
  }
  if (!hw.dsp_version) return 0;

  // The stub survives a stop and is built once. A failed allocation does not end the start:
  // stub_segment stays 0 and lock_ranges leaves the stub out.
  if (!hw.stub_segment) {
    uint16_t selector = 0;
    const uint32_t linear = conv_block_alloc(32, selector);
    if (linear) {
      std::memcpy(pc::low(linear, kStubBytes), kStubImage, kStubBytes);
      hw.stub_segment = uint16_t(linear >> 4);
      hw.stub_selector = selector;
    }
  }
  if (d.wave_pas) pas_stub_setup();
  vds_descriptor_alloc();
  // Has to follow the stub and descriptor allocation, since only ranges present now are locked,
  // and precede the hooks, since the handlers use this memory.
  if (!sound_ranges_lock()) {
    hw.dsp_version = 0;
    return 0;
  }

  hw.digital_active = 0;
  hw.current_rate = 0;
  hw.refill_enabled = 0;
  hw.refill_pos = 0xFFFFFFFFu;
  const uint8_t irq = irq_line();
  hw.irq_vector = irq >= 8 ? uint8_t(0x68 + irq) : uint8_t(8 + irq);
  sound_int1c_install();
  hw.saved_irq_handler = pc::irq::get_vector(hw.irq_vector);
  pc::irq::set_vector(hw.irq_vector, sound_irq_isr);
  // True for the second controller's lines only. Their handler also goes on 1Fh, the interrupt the
  // real-mode stub raises; sb_digital_stop repeats this test to restore it.
  if (hw.irq_vector > 0x2E) {
    hw.saved_1f_handler = pc::irq::get_vector(0x1F);
    pc::irq::set_vector(0x1F, sound_irq_isr);
  }
  {
    pc::InterruptsOff off;
    const uint16_t port = irq > 7 ? 0xA1 : 0x21;
    hw.saved_pic_mask = pc::inp(port);
    // The line is opened last, once its handler is in place.
    pc::outp(port, uint8_t(hw.saved_pic_mask & ~(1u << (irq & 7))));
  }
  return hw.dsp_version;
}

void sb_digital_stop() {
  sound_hw_state_t& hw = sound_hw_state;
  const sound_devices_t& d = sound_devices;
  if (d.wave_ess16) {
    ess_stop();
  } else {
    dma_transfer_stop();
    if (d.wave_soundscape) SoundScapeStop();
    else if (d.wave_wss) WssDriverRelease();
    if (!d.wave_wss && !d.wave_pas) {
      dsp_write(sound_config.sb_port, 0xD3);
      if ((hw.dsp_version >> 8) == 3) mixer_write(0x0E, hw.sbpro_mixer_0e);
    }
  }
  {
    pc::InterruptsOff off;
    const uint8_t irq = irq_line();
    const uint16_t port = irq > 7 ? 0xA1 : 0x21;
    // Gives our line its earlier state: with IRQ 5 masked at the start, saved B8h and now 98h,
    // (98h | 20h) & B8h is B8h again. Had it been open before, the final AND would keep it open.
    pc::outp(port, uint8_t((pc::inp(port) | (1u << (irq & 7))) & hw.saved_pic_mask));
    if (hw.irq_vector) pc::irq::set_vector(hw.irq_vector, hw.saved_irq_handler);
    if (hw.irq_vector > 0x2E) pc::irq::set_vector(0x1F, hw.saved_1f_handler);
    hw.saved_irq_handler = hw.saved_1f_handler = nullptr;
    hw.irq_vector = 0;
    sound_int1c_remove();
  }
  // Follows the unhooking, because the handlers need these ranges locked for as long as they can
  // run.
  sound_ranges_unlock();
  hw.saved_int1c = nullptr;
}

int32_t DigitalStart() {
  sound_hw_state_t& hw = sound_hw_state;
  const sound_devices_t& d = sound_devices;
  digital_running = 0;
  if (d.use_gravis) {
    // The UltraSound plays from its own memory: a 16 KB transfer buffer and the sound clock.
    if (!gus_blocks.buffer_linear) {
      uint16_t selector = 0;
      const uint32_t linear = conv_block_alloc(0x4000, selector);
      if (!linear) return 0;
      if (!dpmi_lock_region(reinterpret_cast<uintptr_t>(pc::low(linear, 0x4000)), 0x4000)) {
        conv_block_free(selector);
        return 0;
      }
      // Recorded only once the block is both allocated and locked, since gus_buffer_release undoes
      // both for any nonzero buffer_linear.
      gus_blocks.buffer_linear = linear;
      gus_blocks.buffer_selector = selector;
    }
    if (!GusStart() || !GusDigitalStart()) {
      gus_buffer_release();
      return 0;
    }
    gus_int1c_install();
    // digital_running stays 0 on this path, so DigitalStop must test use_gravis before that flag.
    hw.digital_active = 1;
    return 1;
  }
  if (d.wave_rap10) {
    if (!sound_ring.linear) {
      if (!allocate_ring(kRap10Sizes, 3, kRap10Sizes, 3)) return 0;
    } else {
      redisable_translation();
    }
    ring_fill(0, sound_ring.size);
    if (!Rap10Start()) {
      DigitalShutdown();
      return 0;
    }
    hw.silence_pattern = 0;
    sound_int1c_install();
    digital_running = 1;
    return 1;
  }
  if (d.use_monterey) {
    // Its ring is stopped through DigitalStop like the others, before the shutdown's last step.
    if (!MontereyDigitalStart()) return 0;
    digital_running = 1;
    return 1;
  }

  // The IRQ and DMA channels are checked before anything is programmed with them.
  const sound_config_t& c = sound_config;
  if (c.sb_irq < 2 || c.sb_irq > 15 || c.sb_dma == 4 || c.sb_dma > 7 || c.sb_dma16 == 4 || c.sb_dma16 > 7)
    return 0;
  const uint16_t version = sb_digital_start();
  if (!version) {
    digital_running = 0;
    return 0;
  }
  if (!sound_ring.linear) allocate_ring(kVdsSizes, 7, kDosSizes, 4);
  else redisable_translation();
  // Set before the ring is checked, so that DigitalStop takes the sb_digital_stop branch and
  // unhooks what sb_digital_start installed.
  digital_running = 1;
  if (!sound_ring.linear) {
    DigitalStop();
    DigitalShutdown();
    return 0;
  }
  ring_fill(c.out_16bit ? 0 : 128, sound_ring.size);
  // The ESS in 16-bit mode answers as version 3 but is no Pro: its preamble transfer would keep
  // running with a 2-byte block under the ring.
  if ((version >> 8) == 3 && c.out_stereo && !d.wave_ess16) preamble(sound_ring.physical, sound_ring.linear, 2, 12);
  if (d.wave_soundscape) preamble(0, 0, 16, 36);
  // Both are set again because a preamble leaves the refill off and its own address behind, 0 for
  // the SoundScape.
  hw.refill_enabled = 1;
  hw.ring_transfer_linear = sound_ring.linear;
  digital_ring_start(sound_ring.physical, sound_ring.size, kOutputRate, c.out_stereo ? 1 : 0);
  return 1;
}

void DigitalStop() {
  const sound_devices_t& d = sound_devices;
  if (d.use_gravis) {
    sound_int1c_remove();
    sound_hw_state.digital_active = 0;
  } else if (!digital_running) {
    sound_ranges_unlock();
  } else if (d.wave_rap10) {
    Rap10Stop();
    sound_int1c_remove();
  } else if (d.use_monterey) {
    MontereyDigitalStop();
  } else {
    sb_digital_stop();
  }
  if (sound_ring.vds) {
    vds_enable_translation(sound_config.sb_dma);
    if (sound_config.sb_dma16) vds_enable_translation(sound_config.sb_dma16);
  }
  digital_running = 0;
}

void gus_buffer_release() {
  if (!gus_blocks.buffer_linear) return;
  dpmi_unlock_region(reinterpret_cast<uintptr_t>(pc::low(gus_blocks.buffer_linear, 0x4000)), 0x4000);
  conv_block_free(gus_blocks.buffer_selector);
  gus_blocks.buffer_linear = 0;
  gus_blocks.buffer_selector = 0;
}

// Call it after DigitalStop: sound_ranges_unlock finds the stub and descriptor through the fields
// cleared here. Each block is unlocked before it is freed, the ring by the service that locked it.
void DmaBufferRelease() {
  gus_buffer_release();
  sound_ring_t& r = sound_ring;
  if (r.linear) {
    if (r.vds) vds_unlock();
    else pc::dpmi::unlock(reinterpret_cast<uintptr_t>(pc::low(r.linear, r.size)), r.size);
  }
  if (r.block_selector) conv_block_free(r.block_selector);
  r = sound_ring_t{};
  sound_hw_state_t& hw = sound_hw_state;
  if (hw.stub_selector) conv_block_free(hw.stub_selector);
  if (hw.vds_selector) conv_block_free(hw.vds_selector);
  hw.stub_selector = hw.stub_segment = 0;
  hw.vds_selector = 0;
  hw.vds_descriptor = 0;
}

void sound_irq_isr() {
  sound_hw_state_t& hw = sound_hw_state;
  const sound_devices_t& d = sound_devices;
  const uint16_t sb = sound_config.sb_port;
  if (hw.digital_active) {
    bool ours = true;
    if (d.wave_wss) {
      WssIrqAck();
    } else if (d.wave_pas) {
      const uint8_t v = pc::inp(0xB89);
      if (!(v & 8)) ours = false;
      else {
        pc::outp(0xB89, v);
        if (hw.pas_state_table) pc::poke8(hw.pas_state_table + 0x0D, v);
      }
    } else if (d.wave_ess16) {
      pc::inp(uint16_t(sb + kDspReadStatus));
    } else if ((hw.dsp_version >> 8) >= 4) {
      // DSP 4 and later report the source in mixer register 82h, bit 0 for 8-bit and bit 1 for
      // 16-bit transfers, each with its own acknowledge port.
      const uint8_t status = mixer_read(0x82);
      if (sound_config.out_16bit) {
        if (status & 2) pc::inp(uint16_t(sb + kDspAck16));
        else ours = false;
      } else {
        if (status & 1) pc::inp(uint16_t(sb + kDspReadStatus));
        else ours = false;
      }
    } else {
      // Older DSPs have no such register, so the DMA counter stands in: one that has run past 0
      // reads 0xFFFF, the mark of a finished block.
      if (dma_remaining() == 0xFFFF) pc::inp(uint16_t(sb + kDspReadStatus));
      else ours = false;
    }
    if (ours) {
      if (sound_config.dma_auto_init) {
        if (sound_config.tune != hw.tune_applied && !d.wave_ess16) digital_set_rate(hw.current_rate);
      } else {
        dma_mask();
        hw.digital_active = 0;
        if (hw.refill_enabled) {
          dma_start_block(hw.ring_transfer_physical, hw.ring_length, hw.current_rate);
          hw.digital_active = 1;
        }
      }
    }
  }
  end_of_interrupt();
}

void dma_refill_tick() {
  sound_hw_state_t& hw = sound_hw_state;
  // A tick that interrupts a running one counts to 2 and only undoes its own increment.
  if (++hw.refill_nesting == 1 && hw.digital_active && hw.refill_enabled && hw.ring_length) {
    const bool monterey = sound_devices.use_monterey;
    const uint16_t remaining = monterey ? 0 : dma_remaining();
    if (remaining != 0xFFFF) {
      // Channels 4 to 7 count words. With a 32768-byte ring on channel 5, 4096 remaining are 8192
      // bytes, so the play position is 24576.
      const uint32_t left = uint32_t(remaining) << (sound_config.sb_dma >= 4 ? 1 : 0);
      uint32_t p = monterey ? uint32_t(std::max(0, MontereyPlayPosition()))
                            : left > hw.ring_length ? 0 : hw.ring_length - left;
      // The silence loop moves in steps of 4 and stops only on equality, so the position and the
      // ring length must both be multiples of 4.
      p &= ~3u;
      if (p > hw.ring_length) p = hw.ring_length;
      // Silence from the last refill position up to the play position, wrapping at the ring's end.
      const uint32_t end = p % hw.ring_length;
      // The mark 0xFFFFFFFF starts at the end position and silences nothing. From 16000 to 400 in
      // a 16384-byte ring, the loop clears 16000 to 16383, then 0 to 399.
      uint32_t a = hw.refill_pos >= hw.ring_length ? end : hw.refill_pos;
      uint8_t* ring = pc::low(hw.ring_transfer_linear, hw.ring_length);
      const uint32_t pattern = hw.silence_pattern;
      while (a != end) {
        std::memcpy(ring + a, &pattern, 4);
        a += 4;
        if (a >= hw.ring_length) a = 0;
      }
      hw.refill_pos = p;
      VoicesAdvanceAll(p);
    }
  }
  --hw.refill_nesting;
}

void sound_int1c_isr() {
  if (timer_period.load(std::memory_order_relaxed) != 0) return;
  // Ends IRQ 0 before the work, so that the controller does not hold back other lines during the
  // refill.
  pc::outp(0x20, 0x60);
  if (!timer_installed()) {
    sound_clock.fetch_add(0x10000);
    sound_clock2.fetch_add(0x10000);
  }
  dma_refill_tick();
  if (sound_hw_state.saved_int1c) pc::irq::chain(sound_hw_state.saved_int1c);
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
