// The UltraSound's GF1 by port I/O: ports, detection, reset, latches, the interrupt with its
// critical section, timers and voice allocation; and the card memory: bank test, the block pool
// whose headers live in card memory, and uploads by port and by DMA.
#include "sound/gus.h"

#include <algorithm>
#include <cstring>

#include "engine/core/qzdpmi.h"
#include "engine/core/qztimer.h"
#include "platform/pc.h"
#include "sound/digital.h"
#include "sound/sbdsp.h"
#include "sound/sndcfg.h"

// Drives the GF1 chip: registers, interrupt, DMA and the allocation of voices and card memory.
// GusOpen detects the card, installs the interrupt, resets the chip, programs the latches and sets
// up DMA and memory, in that order. gus_state is shared between ordinary code and the interrupt,
// so allocation and memory calls run between GusCriticalEnter and GusCriticalLeave; an interrupt
// arriving there sets flag 2 and its work runs on leaving. Long uploads proceed in chunks, each
// started by the completion of the one before. GusClose undoes the interrupt once the last user
// has left.
GusState gus_state;

namespace {

// Output rate by active voice count, starting at 14: 44100 * 14 / voices, so 15 voices give 41160
// and 28 give 22050.
constexpr uint32_t kRates[19] = {44100, 41160, 38587, 36317, 34300, 32494, 30870, 29400, 28063, 26843,
                                 25725, 24696, 23746, 22866, 22050, 21289, 20580, 19916, 19293};

// By IRQ: latch code, vector (0 code: not usable).
struct IrqEntry {
  uint8_t code, vector;
};
constexpr IrqEntry kIrqTable[16] = {{0, 0},    {0, 0}, {1, 0x0A}, {3, 0x0B}, {0, 0},    {2, 0x0D},
                                    {0, 0},    {4, 0x0F}, {0, 0}, {0, 0},    {0, 0},    {5, 0x73},
                                    {6, 0x74}, {0, 0},    {0, 0}, {7, 0x77}};
// By DMA channel: latch code, page port.
struct DmaEntry {
  uint8_t code;
  uint16_t page;
};
constexpr DmaEntry kDmaTable[8] = {{0, 0}, {1, 0x83}, {0, 0}, {2, 0x82}, {0, 0}, {3, 0x8B}, {4, 0x89}, {5, 0x8A}};

// Code 0 stands for both an out-of-range number and a line the card cannot use, so callers need a
// single test.
uint8_t irq_code(uint8_t irq) { return irq < 16 ? kIrqTable[irq].code : 0; }
uint8_t dma_code(uint8_t ch) { return ch < 8 ? kDmaTable[ch].code : 0; }

// The private stacks of the tick service and the interrupt, locked with the driver.
alignas(16) uint8_t gus_stacks[2048];

// An interrupt from the second controller must be acknowledged there and at the first one, through
// which it is cascaded.
void eoi(uint8_t irq) {
  if (irq > 7) pc::outp(0xA0, 0x20);
  pc::outp(0x20, 0x20);
}

// The second handler runs only if the first returns 0, and an empty first slot means neither runs.
void call_pair(GusHandler (&h)[2], int32_t arg) {
  if (!h[0]) return;
  if (!h[0](arg) && h[1]) h[1](arg);
}

// A handler pair for a voice cause; the chip's second report of a voice is swallowed.
void call_voice(GusHandler (&h)[2], int32_t v, uint32_t& mask) {
  if (mask & (1u << v)) {
    mask &= ~(1u << v);
    return;
  }
  int32_t handled = 0;
  if (h[0]) handled = h[0](v);
  if (!handled && h[1]) handled = h[1](v);
  // The bit is set only when a handler accepted the event; an event nobody handled is offered
  // again on its next report.
  if (handled) mask |= 1u << v;
}

void irq_install() {
  GusState& g = gus_state;
  pc::InterruptsOff off;
  g.vector = kIrqTable[g.gf1_irq].vector;
  // The old vector is kept for irq_remove, and the new handler is in place before the line is
  // unmasked below.
  g.saved_vector = pc::irq::get_vector(g.vector);
  pc::irq::set_vector(g.vector, gus_irq_isr);
  if (g.vector >= 0x2F) {
    // An interrupt taken in real mode is reflected through vector 1Fh to the same handler.
    g.saved_1f = pc::irq::get_vector(0x1F);
    pc::irq::set_vector(0x1F, gus_irq_isr);
  }
  const uint16_t port = g.gf1_irq > 7 ? 0xA1 : 0x21;
  // Clears this line's mask bit and leaves the others alone: IRQ 11 is bit 3 at port 0xA1.
  pc::outp(port, uint8_t(pc::inp(port) & ~(1u << (g.gf1_irq & 7))));
  pc::inp(g.dram_port);
}

void irq_remove() {
  GusState& g = gus_state;
  // Vector 0 marks the interrupt as not installed, so a repeated call does nothing.
  if (!g.vector) return;
  // IRQ 2 is the line the second controller arrives on; masking it would also cut off IRQ 8 to 15.
  if (g.gf1_irq != 2) {
    const uint16_t port = g.gf1_irq > 7 ? 0xA1 : 0x21;
    pc::outp(port, uint8_t(pc::inp(port) | (1u << (g.gf1_irq & 7))));
  }
  pc::irq::set_vector(g.vector, g.saved_vector);
  if (g.vector >= 0x2F) pc::irq::set_vector(0x1F, g.saved_1f);
  g.saved_vector = g.saved_1f = nullptr;
  g.vector = 0;
}

// Block headers in card memory (15 bytes): u32 size, i32 next, i32 previous, i16 reserved, u8 flags.
struct BlockHeader {
  uint32_t size;
  int32_t next, prev;
  uint8_t flags;
};
// Data starts 32 bytes after its header. Blocks are multiples of 32 long, so data addresses are
// always 32-byte aligned, and 0 can never be one and is free to mean failure.
constexpr uint32_t kDataOffset = 32;

uint32_t peek32(uint32_t a) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(GusDramPeek(a + i)) << (8 * i);
  return v;
}
void poke32(uint32_t a, uint32_t v) {
  for (int i = 0; i < 4; ++i) GusDramPoke(a + i, uint8_t(v >> (8 * i)));
}
BlockHeader header_read(uint32_t a) {
  return {peek32(a), int32_t(peek32(a + 4)), int32_t(peek32(a + 8)), GusDramPeek(a + 14)};
}
// The fields go out byte by byte, low byte first, as header_read expects them; bytes 12 and 13 are
// cleared.
void header_write(uint32_t a, const BlockHeader& h) {
  poke32(a, h.size);
  poke32(a + 4, uint32_t(h.next));
  poke32(a + 8, uint32_t(h.prev));
  GusDramPoke(a + 12, 0);
  GusDramPoke(a + 13, 0);
  GusDramPoke(a + 14, h.flags);
}

// Linear address of host memory the DMA controller reaches, or kFarHost.
constexpr uint32_t kFarHost = 0x1000000;
// Only host memory below 640K qualifies for DMA here; for other buffers GusDmaUpload falls back to
// port writes.
uint32_t host_linear(const uint8_t* p) {
  const uint8_t* arena = pc::low(0, 1);
  if (p < arena || p >= arena + 0xA0000) return kFarHost;
  return uint32_t(p - arena);
}

// Expects dma_busy to be 1 already, otherwise GusDmaNextChunk returns without starting anything.
// The chunk size is zeroed because that function first adds it to the finished total.
void dma_start(uint32_t host, uint32_t length, uint32_t dram, uint8_t control, uint16_t direction) {
  GusState& g = gus_state;
  g.dma_host = host;
  g.dma_left = length;
  g.dma_direction = direction;
  g.dma_chunk = g.dma_done = 0;
  // A 16-bit channel needs the card address in its word form and the width bit in the control
  // value.
  if (direction & 1 && g.playback_dma >= 4) {
    dram = GusDma16Address(dram) & 0xFFFFFF;
    control |= 4;
  }
  g.dma_dram = dram;
  // Adds the enable and completion-interrupt bits, the same pair GusDmaStop takes away.
  g.dma_control = uint8_t(control | 0x21);
  GusDmaNextChunk(direction);
}

}  // namespace

// ---------------------------------------------------------------- glue

int32_t gus_ports_rebase(uint16_t base) {
  // Returns 1 for a base outside 0x210 to 0x260 and leaves the ports as they were; 0 means
  // success.
  if (base < 0x210 || base > 0x260) return 1;
  GusState& g = gus_state;
  g.base = base;
  g.mix_port = base;
  g.irq_status_port = uint16_t(base + 0x006);
  g.timer_control_port = uint16_t(base + 0x008);
  g.timer_data_port = uint16_t(base + 0x009);
  g.echo_port = uint16_t(base + 0x00A);
  g.latch_port = uint16_t(base + 0x00B);
  g.reg_control_port = uint16_t(base + 0x00F);
  g.voice_select_port = uint16_t(base + 0x102);
  g.reg_select_port = uint16_t(base + 0x103);
  g.data_low_port = uint16_t(base + 0x104);
  g.data_high_port = uint16_t(base + 0x105);
  g.dram_port = uint16_t(base + 0x107);
  return 0;
}

// Port reads take bus time, so ten of them give a short wait that depends little on processor
// speed.
void gus_port_delay() {
  for (int i = 0; i < 10; ++i) pc::inp(gus_state.dram_port);
}

int32_t gus_ranges_lock() {
  const uintptr_t ranges[][2] = {{reinterpret_cast<uintptr_t>(gus_stacks), sizeof gus_stacks},
                                 {reinterpret_cast<uintptr_t>(&gus_state), sizeof gus_state},
                                 {reinterpret_cast<uintptr_t>(&gus_blocks), sizeof gus_blocks},
                                 {reinterpret_cast<uintptr_t>(&gus_patches), sizeof gus_patches}};
  int done = 0;
  for (const auto& r : ranges) {
    if (!dpmi_lock_region(r[0], uint32_t(r[1]))) {
      // If one range cannot be locked, those already locked are released, so the caller sees all
      // or nothing.
      for (int i = 0; i < done; ++i) dpmi_unlock_region(ranges[i][0], uint32_t(ranges[i][1]));
      return 0;
    }
    ++done;
  }
  return 1;
}

void gus_ranges_unlock() {
  // Has to name the same four ranges as gus_ranges_lock.
  dpmi_unlock_region(reinterpret_cast<uintptr_t>(gus_stacks), sizeof gus_stacks);
  dpmi_unlock_region(reinterpret_cast<uintptr_t>(&gus_state), sizeof gus_state);
  dpmi_unlock_region(reinterpret_cast<uintptr_t>(&gus_blocks), sizeof gus_blocks);
  dpmi_unlock_region(reinterpret_cast<uintptr_t>(&gus_patches), sizeof gus_patches);
}

void gus_irq_body() { GusDeferredWork(); }

// ---------------------------------------------------------------- registers

void gus_select(int32_t voice) { pc::outp(gus_state.voice_select_port, uint8_t(voice)); }
// Selecting the register and writing the data are two steps, so an access by the interrupt in
// between would redirect the data.
void gus_write8(uint8_t reg, uint8_t value) {
  pc::outp(gus_state.reg_select_port, reg);
  pc::outp(gus_state.data_high_port, value);
}
void gus_write16(uint8_t reg, uint16_t value) {
  pc::outp(gus_state.reg_select_port, reg);
  pc::outpw(gus_state.data_low_port, value);
}
uint8_t gus_read8(uint8_t reg) {
  pc::outp(gus_state.reg_select_port, reg);
  return pc::inp(gus_state.data_high_port);
}
uint16_t gus_read16(uint8_t reg) {
  pc::outp(gus_state.reg_select_port, reg);
  return pc::inpw(gus_state.data_low_port);
}
// For the control registers the chip itself updates while a voice runs: a write can be lost to
// such an update, so it is repeated after a delay.
void gus_write_twice(uint8_t reg, uint8_t value) {
  gus_write8(reg, value);
  gus_port_delay();
  gus_write8(reg, value);
}
// The high half goes to the given register and the low half to the next one.
void gus_write_address(uint8_t reg_high, uint32_t address) {
  gus_write16(reg_high, gus_addr_high(address));
  gus_write16(uint8_t(reg_high + 1), gus_addr_low(address));
}

uint32_t GusRateOfVoices(int32_t voices) {
  voices = std::clamp(voices, 14, 32);
  return kRates[voices - 14];
}
uint32_t GusVoiceRate() { return GusRateOfVoices(gus_state.active_voices); }

// ---------------------------------------------------------------- detection, open, close

int32_t GusDetect(uint16_t base) {
  // Writes two opposite bit patterns and expects both back at another port, so a constant value on
  // an empty bus does not pass for a card.
  pc::outp(uint16_t(base + 0x008), 0xAA);
  if (pc::inp(uint16_t(base + 0x00A)) != 0xAA) return 0;
  pc::outp(uint16_t(base + 0x008), 0x55);
  return pc::inp(uint16_t(base + 0x00A)) == 0x55 ? 1 : 0;
}

void GusQuiet() {
  const GusState& g = gus_state;
  // Stops DMA, timers and sampling first, then reads the status registers to drop what is still
  // pending. The 32 reads at the end empty the voice interrupt queue, one for each possible voice.
  gus_write8(0x41, 0);
  gus_write8(0x45, 0);
  gus_write8(0x49, 0);
  pc::inp(g.irq_status_port);
  gus_read8(0x41);
  gus_read8(0x49);
  pc::outp(g.reg_select_port, 0x8F);
  for (int i = 0; i < 32; ++i) pc::inp(g.data_high_port);
}

void GusReset(int32_t voices) {
  GusState& g = gus_state;
  // The voice count is held to 14 to 24, although GusRateOfVoices accepts up to 32.
  voices = std::clamp(voices, 14, 24);
  pc::InterruptsOff off;
  g.active_voices = 32;
  gus_write8(0x4C, 0);
  gus_port_delay();
  gus_port_delay();
  gus_write8(0x4C, 1);
  gus_port_delay();
  gus_port_delay();
  // All 32 voices are active while they are being cleared; the requested count is set only
  // afterwards.
  gus_write8(0x0E, 31 | 0xC0);
  GusQuiet();
  for (int v = 0; v < kGusVoices; ++v) {
    gus_select(v);
    gus_write8(0x00, 3);
    gus_write8(0x0D, 3);
    gus_port_delay();
    // Stopping the voice and its ramp is repeated after a delay, because the chip may rewrite
    // these control registers while they are active.
    gus_write8(0x00, 3);
    gus_write8(0x0D, 3);
    for (uint8_t r = 0x02; r <= 0x05; ++r) gus_write16(r, 0);
    gus_write8(0x06, 0x3F);
    gus_write8(0x07, 5);
    gus_write8(0x08, 0xFB);
    gus_write16(0x09, 0x0500);
    gus_write16(0x0A, 0);
    gus_write16(0x0B, 0x6000);
  }
  GusQuiet();
  g.active_voices = uint16_t(voices);
  gus_write8(0x0E, uint8_t((voices - 1) | 0xC0));
  GusQuiet();
  // Output and interrupts are turned on last, after the second round of GusQuiet, so no stale
  // event gets through.
  gus_write8(0x4C, 7);
  gus_port_delay();
  gus_port_delay();
}

void GusLatchesProgram() {
  GusState& g = gus_state;
  // The first code takes bits 0 to 2 and the second bits 3 to 5; bit 6 replaces the second when
  // both share a line. IRQ 11 with MIDI on IRQ 5 gives 5 | 2 << 3 = 0x15.
  g.irq_latch = uint8_t(irq_code(g.gf1_irq) |
                        (g.midi_irq == g.gf1_irq ? 0x40 : irq_code(g.midi_irq) << 3));
  g.dma_latch = uint8_t(dma_code(g.playback_dma) |
                        (g.playback_dma == g.record_dma ? 0x40 : dma_code(g.record_dma) << 3));
  pc::InterruptsOff off;
  const uint8_t m = g.mix_control;
  pc::outp(g.reg_control_port, 5);
  pc::outp(g.mix_port, m);
  pc::outp(g.latch_port, 0);
  pc::outp(g.reg_control_port, 0);
  pc::outp(g.mix_port, m);
  // Bit 0x40 of the mix control decides which latch the next write to the latch port reaches:
  // clear for DMA, set for IRQ. Each latch write therefore depends on the mix write just before
  // it.
  pc::outp(g.latch_port, uint8_t(g.dma_latch | 0x80));
  pc::outp(g.mix_port, uint8_t(m | 0x40));
  pc::outp(g.latch_port, g.irq_latch);
  pc::outp(g.mix_port, m);
  pc::outp(g.latch_port, g.dma_latch);
  pc::outp(g.mix_port, uint8_t(m | 0x40));
  pc::outp(g.latch_port, g.irq_latch);
  pc::outp(g.reg_control_port, 0);
  g.mix_control = uint8_t(m | 0x08);
  pc::outp(g.mix_port, g.mix_control);
  pc::outp(g.reg_control_port, 0);
}

void GusCriticalReset() { gus_state.critical_depth = 0; }

int32_t GusOpen(const GusSettings& s) {
  GusState& g = gus_state;
  // Further opens only count up; their settings are ignored and the card keeps the first ones.
  if (g.open_count > 0) {
    ++g.open_count;
    return GUS_OK;
  }
  g.flags = 0;
  {
    pc::InterruptsOff off;
    if (!GusDetect(uint16_t(s.base))) return GUS_NO_CARD;
    g.settings = s;
    g.mix_control = 3;
    pc::outp(uint16_t(s.base), g.mix_control);
    if (gus_ports_rebase(uint16_t(s.base))) return GUS_BAD_BASE;
    GusCriticalReset();
    for (int i = 0; i < 2; ++i) g.dma_handlers[i] = g.wave_handlers[i] = g.ramp_handlers[i] = g.timer_handlers[i] = nullptr;
    g.timer_control = g.timer_start_bits = 0;
    // Both IRQs are checked before the interrupt is installed, since irq_install takes its vector
    // straight from the table.
    if (!irq_code(s.gf1_irq) || !irq_code(s.midi_irq)) return GUS_BAD_IRQ;
    g.gf1_irq = s.gf1_irq;
    g.midi_irq = s.midi_irq;
    irq_install();
    g.playback_dma = s.playback_dma;
    g.record_dma = s.record_dma;
    GusReset(s.voices);
    GusLatchesProgram();
    // From here on GusClose has something to undo. The steps below can still fail, and this bit
    // lets it remove the interrupt even with an open count of 0.
    g.flags |= 1;
  }
  g.alloc_mask = 0;
  for (GusVoiceSlot& slot : g.slots) slot = GusVoiceSlot{};
  int32_t e = GusDmaChannelsSetup();
  if (!e) e = GusDramDetect();
  if (!e) {
    g.timer_control = g.timer_start_bits = 0;
    e = GusDigitalInit();
  }
  if (!e) e = GusMidiInit();
  if (e) return e;
  // Line output stays off during the whole setup and is enabled only once everything has
  // succeeded.
  g.mix_control = uint8_t(g.mix_control & ~2);
  pc::outp(g.mix_port, g.mix_control);
  ++g.open_count;
  return GUS_OK;
}

void GusVoicesFadeAll() {
  const GusState& g = gus_state;
  for (int v = 0; v < g.active_voices; ++v) {
    gus_select(v);
    // Stops any ramp still running so that the volume read next is stable.
    gus_write_twice(0x0D, 3);
    const uint8_t top = uint8_t(gus_read16(0x89) >> 8);
    // Voices already near silence need no ramp; their stop bits stay set, so the wait below passes
    // them at once. The ramps start together and are awaited afterwards, which makes the voices
    // fade side by side.
    if (top > 5) {
      gus_write8(0x07, 5);
      gus_write8(0x06, 1);
      gus_write_twice(0x0D, 0x40);
    }
  }
  for (int v = 0; v < g.active_voices; ++v) {
    gus_select(v);
    // A ramp from full volume at rate 1 ends well within this bound.
    for (int i = 0; i < 200000 && !(gus_read8(0x8D) & 3); ++i) {
    }
    gus_write_twice(0x00, 3);
  }
}

int32_t GusClose() {
  GusState& g = gus_state;
  GusPatchesRelease();
  if (!(g.flags & 1)) return GUS_NOT_OPEN;
  // The card is taken down only when the last user closes. A count of 0 also falls through, which
  // covers a GusOpen that failed halfway.
  if (g.open_count > 0) --g.open_count;
  if (g.open_count > 0) return GUS_OK;
  {
    pc::InterruptsOff off;
    // The fade comes before the interrupt is removed and polls the ramp state, so it works with
    // interrupts off.
    GusVoicesFadeAll();
    GusQuiet();
    irq_remove();
  }
  g.flags = uint16_t(g.flags & ~1);
  return GUS_OK;
}

void GusMixLineIn() {
  gus_state.mix_control = uint8_t(gus_state.mix_control & ~1);
  pc::outp(gus_state.mix_port, gus_state.mix_control);
}

// ---------------------------------------------------------------- critical section and interrupt

void GusCriticalEnter() {
  ++gus_state.critical_depth;
  sequencer_nesting.fetch_add(1);
}

void GusCriticalLeave() {
  GusState& g = gus_state;
  pc::InterruptsOff off;
  if (g.critical_depth) --g.critical_depth;
  sequencer_nesting.fetch_sub(1);
  if (g.critical_depth == 0) {
    while (g.flags & 2) {
      // The flag is cleared before the work runs, so an interrupt arriving meanwhile sets it again
      // and causes another round instead of being lost.
      g.flags = uint16_t(g.flags & ~2);
      GusDeferredWork();
    }
  }
}

void gus_irq_isr() {
  GusState& g = gus_state;
  // Acknowledged at the start, so the controller can deliver the next interrupt while this one is
  // still being served.
  eoi(g.gf1_irq);
  if (g.critical_depth > 0) {
    g.flags |= 2;
    return;
  }
  sequencer_nesting.fetch_add(1);
  // Raising the depth makes a nested interrupt take the early return above; the loop then picks up
  // its flag.
  ++g.critical_depth;
  do {
    g.flags = uint16_t(g.flags & ~2);
    gus_irq_body();
  } while (g.flags & 2);
  --g.critical_depth;
  sequencer_nesting.fetch_sub(1);
}

void GusDeferredWork() {
  GusState& g = gus_state;
  // Handlers run with interrupts enabled, and the caller's state is restored at the end.
  // GusDmaWait, for one, calls with them off.
  const bool was = pc::interrupts_enabled();
  ++g.critical_depth;
  sequencer_nesting.fetch_add(1);
  for (;;) {
    uint8_t status = pc::inp(g.irq_status_port);
    // With a separate MIDI interrupt the two MIDI bits are not served here; left in, they would
    // keep the loop from ending.
    if (g.midi_irq != g.gf1_irq) status &= uint8_t(~3);
    if (status == 0 && !(g.flags & 4)) break;
    pc::sti();
    if ((status & 0x80) || (g.flags & 4)) {
      const uint8_t d = gus_read8(0x41);
      // Flag 4 makes the playback DMA handlers run even if the chip does not report completion.
      if ((d & 0x40) || (g.flags & 4)) {
        g.flags = uint16_t(g.flags & ~4);
        call_pair(g.dma_handlers, 1);
      }
      if (gus_read8(0x49) & 0x40) call_pair(g.dma_handlers, 0);
    }
    for (int t = 0; t < 2; ++t) {
      const uint8_t bit = uint8_t(4 << t);
      if (!(status & bit)) continue;
      // Dropping the timer's enable bit and setting it again acknowledges its interrupt. A handler
      // that returns nonzero is removed and not called again.
      gus_write8(0x45, uint8_t(g.timer_control & ~bit));
      gus_write8(0x45, g.timer_control);
      if (g.timer_handlers[t] && g.timer_handlers[t](0)) g.timer_handlers[t] = nullptr;
    }
    if (status & 0x60) {
      uint32_t wave_mask = 0, ramp_mask = 0;
      for (;;) {
        uint8_t e;
        {
          pc::InterruptsOff off;
          e = gus_read8(0x8F);
        }
        // The two top bits are active low: both set means the queue is empty. One entry can report
        // a wave end and a ramp end for the same voice.
        if ((e & 0xC0) == 0xC0) break;
        const int v = e & 31;
        if (!(e & 0x80)) call_voice(g.wave_handlers, v, wave_mask);
        if (!(e & 0x40)) call_voice(g.ramp_handlers, v, ramp_mask);
        pc::inp(g.irq_status_port);
      }
    }
  }
  --g.critical_depth;
  sequencer_nesting.fetch_sub(1);
  if (!was) pc::cli();
}

// ---------------------------------------------------------------- callbacks, timers, voices

int32_t GusCallbackRegister(int32_t cause, GusHandler handler) {
  GusState& g = gus_state;
  GusHandler* slots = cause == GUS_CAUSE_DMA ? g.dma_handlers : cause == GUS_CAUSE_WAVE ? g.wave_handlers : g.ramp_handlers;
  pc::InterruptsOff off;
  // Each cause has two slots, filled in order. A cause other than DMA or wave is taken as ramp.
  for (int i = 0; i < 2; ++i)
    if (!slots[i]) {
      slots[i] = handler;
      return GUS_OK;
    }
  return GUS_SLOT_TAKEN;
}

int32_t GusCallbackClear(int32_t cause, GusHandler handler) {
  GusState& g = gus_state;
  GusHandler* slots = cause == GUS_CAUSE_DMA ? g.dma_handlers : cause == GUS_CAUSE_WAVE ? g.wave_handlers : g.ramp_handlers;
  pc::InterruptsOff off;
  for (int i = 0; i < 2; ++i)
    if (slots[i] == handler) slots[i] = nullptr;
  return GUS_OK;
}

int32_t GusTimerCallbackSet(int32_t timer, GusHandler handler) {
  if (timer != 1 && timer != 2) return GUS_BAD_TIMER;
  GusHandler& slot = gus_state.timer_handlers[timer - 1];
  pc::InterruptsOff off;
  // A null handler clears the slot; a new one is refused while another is registered.
  if (handler && slot) return GUS_SLOT_TAKEN;
  slot = handler;
  return GUS_OK;
}

int32_t GusTimer2Start(GusHandler handler, uint8_t count) {
  GusState& g = gus_state;
  // The slot is claimed first, so a refused call leaves the running timer and its count untouched.
  if (GusTimerCallbackSet(2, handler)) return GUS_SLOT_TAKEN;
  gus_write8(0x47, count);
  g.timer_control |= 8;
  gus_write8(0x45, g.timer_control);
  g.timer_start_bits |= 2;
  pc::outp(g.timer_control_port, 4);
  pc::outp(g.timer_data_port, g.timer_start_bits);
  return GUS_OK;
}

void GusTimer2Stop() {
  GusState& g = gus_state;
  GusTimerCallbackSet(2, nullptr);
  g.timer_control = uint8_t(g.timer_control & ~8);
  g.timer_start_bits = uint8_t(g.timer_start_bits & ~2);
  gus_write8(0x45, g.timer_control);
}

// Takes the lowest free voice, or else steals one. A larger priority number is stolen sooner, the
// oldest goes first among equals, and 0 is never stolen. With priorities 0, 2, 2 and serials 5, 9,
// 7 the third voice is taken. Returns -1 if there is none.
int32_t GusVoiceAlloc(uint32_t priority, GusStealCallback steal) {
  GusState& g = gus_state;
  GusCriticalEnter();
  int32_t taken = -1;
  for (int v = 0; v < g.active_voices; ++v)
    if (!(g.alloc_mask & (1u << v))) {
      taken = v;
      break;
    }
  if (taken < 0) {
    int victim = -1;
    for (int v = 0; v < g.active_voices; ++v) {
      const GusVoiceSlot& s = g.slots[v];
      if (s.priority < 1) continue;
      if (victim < 0 || s.priority > g.slots[victim].priority ||
          (s.priority == g.slots[victim].priority && s.serial < g.slots[victim].serial))
        victim = v;
    }
    if (victim >= 0) {
      // The owner is told before the slot is overwritten with the new owner's data, and still
      // inside the critical section.
      if (g.slots[victim].steal) g.slots[victim].steal(victim);
      taken = victim;
    }
  }
  if (taken >= 0) {
    g.alloc_mask |= 1u << taken;
    g.slots[taken] = {g.serial_counter++, priority, steal};
  }
  GusCriticalLeave();
  return taken;
}

void GusVoiceFree(int32_t voice) {
  if (voice >= 0 && voice < kGusVoices) gus_state.alloc_mask &= ~(1u << voice);
}

void GusVoicePriorityRaise(int32_t voice, uint32_t amount) {
  if (voice >= 0 && voice < kGusVoices) gus_state.slots[voice].priority += amount;
}

// ---------------------------------------------------------------- card memory

uint8_t GusDramPeek(uint32_t address) {
  // The address is set in two parts, low 16 bits and then the bits above, before the data port
  // reaches that byte.
  gus_write16(0x43, uint16_t(address));
  gus_write8(0x44, uint8_t(address >> 16));
  return pc::inp(gus_state.dram_port);
}

void GusDramPoke(uint32_t address, uint8_t value) {
  gus_write16(0x43, uint16_t(address));
  gus_write8(0x44, uint8_t(address >> 16));
  pc::outp(gus_state.dram_port, value);
}

void GusDramPokeBlock(const uint8_t* data, uint32_t address, uint32_t length, uint8_t control) {
  // An impossible bank value forces the high address to be written for the first byte; after that
  // it is written only when a 64K boundary is crossed.
  uint32_t high = 0xFFFFFFFF;
  for (uint32_t i = 0; i < length; ++i) {
    const uint32_t a = address + i;
    if ((a >> 16) != high) {
      high = a >> 16;
      gus_write8(0x44, uint8_t(high));
    }
    gus_write16(0x43, uint16_t(a));
    uint8_t b = data[i];
    // Flipping bit 7 converts between signed and unsigned samples. For 16-bit data only the odd
    // bytes, the high halves, are flipped.
    if ((control & 0x80) && (!(control & 0x40) || (i & 1))) b ^= 0x80;
    pc::outp(gus_state.dram_port, b);
  }
}

int32_t GusDramBankTest(uint32_t a) {
  const uint32_t d = a ^ 0x20;
  const uint8_t save_a = GusDramPeek(a), save_d = GusDramPeek(d);
  for (uint8_t p : {uint8_t(0x55), uint8_t(0x00), uint8_t(0xAA), uint8_t(0xFF)}) {
    GusDramPoke(a, p);
    // A different value goes to a second address before reading back, so a value merely lingering
    // on the bus is not taken for memory.
    GusDramPoke(d, p == 0 ? 0x55 : 0);
    if (GusDramPeek(a) != p) return 0;
  }
  // Looks for mirrors of lower banks. The tested byte still holds 0xFF; if writing 0xAA to the
  // same offset of a lower bank changes it, both addresses reach one cell and the bank does not
  // exist.
  for (uint32_t i = 0; i < (a >> 18); ++i) {
    const uint32_t h = (a & 0x3FFFF) | (i << 18);
    const uint8_t save_h = GusDramPeek(h);
    GusDramPoke(h, 0xAA);
    GusDramPoke(d, 0);
    if (GusDramPeek(a) == 0xAA) {
      GusDramPoke(a, save_a);
      GusDramPoke(d, save_d);
      return 0;
    }
    // Must be restored, because in GusDramDetect this address holds the header of a bank already
    // accepted.
    GusDramPoke(h, save_h);
  }
  GusDramPoke(a, save_a);
  GusDramPoke(d, save_d);
  return 1;
}

int32_t GusDramDetect() {
  GusState& g = gus_state;
  g.bank_mask = 0;
  for (uint32_t bank = 0; bank < 4; ++bank) {
    const uint32_t a = bank * 0x40000;
    if (!GusDramBankTest(a)) continue;
    g.bank_mask |= uint16_t(1u << bank);
    // Each bank starts as one free 256K block with no neighbours, so chains never cross a bank and
    // neighbours in a chain are adjacent in memory.
    header_write(a, {0x40000, -1, -1, 0});
  }
  if (!g.bank_mask) return GUS_NO_CARD_MEMORY;
  GusDramPoke(30, 0);
  GusDramPoke(31, 0);
  return GUS_OK;
}

uint32_t GusDramAlloc(uint32_t size) {
  GusState& g = gus_state;
  if (size > 0x40000) return 0;
  // Rounds up to 32 and adds the header granule: 100 bytes become 128 + 32 = 160.
  const uint32_t need = ((size + 31) & 0xFFFFE0) + kDataOffset;
  uint32_t result = 0;
  GusCriticalEnter();
  for (uint32_t bank = 0; bank < 4 && !result; ++bank) {
    if (!(g.bank_mask & (1u << bank))) continue;
    int32_t at = int32_t(bank * 0x40000);
    // A chain is never longer than the bank has granules.
    for (int guard = 0; at >= 0 && guard < 0x40000 / 64 + 1; ++guard) {
      BlockHeader h = header_read(uint32_t(at));
      if (!(h.flags & 1) && h.size >= need) {
        h.flags |= 1;
        // The rest becomes a block of its own only if it holds a header and at least 32 bytes of
        // data; a smaller rest stays with this allocation.
        if (h.size - need > 63) {
          const uint32_t split = uint32_t(at) + need;
          header_write(split, {h.size - need, h.next, at, 0});
          // The block after the split must point back to the new one, or a later merge in
          // GusDramFree would follow the wrong link.
          if (h.next >= 0) {
            BlockHeader n = header_read(uint32_t(h.next));
            n.prev = int32_t(split);
            header_write(uint32_t(h.next), n);
          }
          h.size = need;
          h.next = int32_t(split);
        }
        header_write(uint32_t(at), h);
        result = uint32_t(at) + kDataOffset;
        break;
      }
      at = h.next;
    }
  }
  GusCriticalLeave();
  return result;
}

// Takes the address GusDramAlloc returned; 0 is ignored. Merging with a free neighbour on either
// side means two free blocks never stay next to each other.
void GusDramFree(uint32_t data_address) {
  if (data_address < kDataOffset) return;
  GusCriticalEnter();
  uint32_t at = data_address - kDataOffset;
  BlockHeader h = header_read(at);
  if (h.prev >= 0) {
    BlockHeader p = header_read(uint32_t(h.prev));
    if (!(p.flags & 1)) {
      p.size += h.size;
      p.next = h.next;
      if (h.next >= 0) {
        BlockHeader n = header_read(uint32_t(h.next));
        n.prev = h.prev;
        header_write(uint32_t(h.next), n);
      }
      // After merging backwards the combined block starts at the previous header, and the forward
      // merge below continues from there.
      at = uint32_t(h.prev);
      h = p;
    }
  }
  if (h.next >= 0) {
    const BlockHeader n = header_read(uint32_t(h.next));
    if (!(n.flags & 1)) {
      h.size += n.size;
      h.next = n.next;
      if (n.next >= 0) {
        BlockHeader after = header_read(uint32_t(n.next));
        after.prev = int32_t(at);
        header_write(uint32_t(n.next), after);
      }
    }
  }
  h.flags = uint8_t(h.flags & ~1);
  header_write(at, h);
  GusCriticalLeave();
}

uint32_t GusDramFreeTotal() {
  const GusState& g = gus_state;
  uint32_t total = 0;
  GusCriticalEnter();
  for (uint32_t bank = 0; bank < 4; ++bank) {
    if (!(g.bank_mask & (1u << bank))) continue;
    int32_t at = int32_t(bank * 0x40000);
    for (int guard = 0; at >= 0 && guard < 0x40000 / 64 + 1; ++guard) {
      const BlockHeader h = header_read(uint32_t(at));
      // Block sizes include their headers, so the total is more than can be handed out as data.
      if (!(h.flags & 1)) total += h.size;
      at = h.next;
    }
  }
  GusCriticalLeave();
  return total;
}

uint32_t GusDramBlockSize(uint32_t data_address) {
  if (data_address < kDataOffset) return 0;
  GusCriticalEnter();
  // Gives the whole block size with its header, not the size asked for: a request for 100 bytes
  // reports 160, or 192 when a small rest was kept.
  const uint32_t size = peek32(data_address - kDataOffset);
  GusCriticalLeave();
  return size;
}

// Keeps the 256K bank bits and halves the offset within the bank: 0x48000 becomes 0x40000 | 0x4000
// = 0x44000.
uint32_t GusDma16Address(uint32_t address) { return (address & ~0x3FFFFu) | ((address >> 1) & 0x1FFFF); }

// ---------------------------------------------------------------- DMA

int32_t GusDmaChannelsSetup() {
  GusState& g = gus_state;
  const uint8_t channels[2] = {g.playback_dma, g.record_dma};
  for (int i = 0; i < 2; ++i) {
    const uint8_t ch = channels[i];
    if (!dma_code(ch)) return GUS_BAD_DMA;
    GusDmaChannel& c = g.dma[i];
    c.channel = ch;
    c.mask_on = uint8_t((ch & 3) | 4);
    c.mask_off = uint8_t(ch & 3);
    c.mode_write = uint8_t((ch & 3) | 0x48);
    c.mode_read = uint8_t((ch & 3) | 0x44);
    c.page_port = kDmaTable[ch].page;
    // Channels 0 to 3 belong to the 8-bit controller and 4 to 7 to the 16-bit one, whose registers
    // lie two ports apart: channel 5 uses 0xC4 for address and 0xC6 for count.
    if (ch < 4) {
      c.mask_port = 0x0A;
      c.mode_port = 0x0B;
      c.flipflop_port = 0x0C;
      c.address_port = uint16_t(2 * ch);
      c.count_port = uint16_t(c.address_port + 1);
    } else {
      c.mask_port = 0xD4;
      c.mode_port = 0xD6;
      c.flipflop_port = 0xD8;
      c.address_port = uint16_t(0xC0 + 4 * (ch & 3));
      c.count_port = uint16_t(c.address_port + 2);
    }
  }
  // Completion of one chunk starts the next through this handler, which GusOpen has made room for
  // by clearing the slots.
  if (GusCallbackRegister(GUS_CAUSE_DMA, GusDmaNextChunk)) return GUS_SLOT_TAKEN;
  g.dma_busy = 0;
  return GUS_OK;
}

// Both starts the first chunk and serves as the completion handler. It returns 1 while another
// chunk follows and 0 when idle or finished, which lets call_pair go on to the second handler.
int32_t GusDmaNextChunk(int32_t) {
  GusState& g = gus_state;
  if (!g.dma_busy) return 0;
  g.dma_done += g.dma_chunk;
  if (g.dma_left == 0) {
    g.dma_busy = 0;
    return 0;
  }
  const int direction = g.dma_direction & 1;
  const GusDmaChannel& c = g.dma[direction ? 0 : 1];
  const uint32_t low = g.dma_host & 0xFFFF, page = g.dma_host >> 16;
  // The controller cannot carry into the page register, so a chunk ends at the 64K boundary. From
  // 0x1F000 with 0x3000 bytes left, the first chunk is 0x1000 and the second 0x2000.
  const uint32_t chunk = std::min(g.dma_left, 0x10000 - low);
  uint8_t a_lo, a_hi;
  uint16_t count;
  if (c.channel >= 4) {
    // A 16-bit channel counts words: the address is halved with the lowest page bit moved into its
    // top, and the count is words minus one, so 0x1000 bytes give 0x7FF.
    a_lo = uint8_t(low >> 1);
    a_hi = uint8_t((page << 7) | (low >> 9));
    count = uint16_t((chunk - 2) / 2);
  } else {
    a_lo = uint8_t(low);
    a_hi = uint8_t(low >> 8);
    count = uint16_t(chunk - 1);
  }
  {
    pc::InterruptsOff off;
    // Each chunk starts at its own card address: the chip does not go on from the last transfer.
    gus_write16(0x42, uint16_t(g.dma_dram >> 4));
    // The channel is masked while its registers change and unmasked before the card is told to
    // start.
    pc::outp(c.mask_port, c.mask_on);
    pc::outp(c.mode_port, (g.dma_control & 2) ? c.mode_read : c.mode_write);
    // Resets the controller's byte pointer so that the next write is taken as the low byte.
    pc::outp(c.flipflop_port, 0);
    pc::outp(c.address_port, a_lo);
    pc::outp(c.address_port, a_hi);
    pc::outp(c.page_port, uint8_t(page));
    pc::outp(c.flipflop_port, 0);
    pc::outp(c.count_port, uint8_t(count));
    pc::outp(c.count_port, uint8_t(count >> 8));
    pc::outp(c.mask_port, c.mask_off);
    gus_write8(direction ? 0x41 : 0x49, g.dma_control);
  }
  g.dma_chunk = chunk;
  g.dma_left -= chunk;
  g.dma_dram += c.channel >= 4 ? chunk / 2 : chunk;
  // Moving to the next page is right whenever data remains, because such a chunk ended exactly at
  // the boundary. After the last chunk the value is not used.
  g.dma_host = ((page + 1) << 16) | ((low + chunk) & 0xFFFF);
  return 1;
}

int32_t GusDmaUpload(const uint8_t* host, uint32_t length, uint32_t dram, uint8_t control, uint16_t direction) {
  GusState& g = gus_state;
  uint32_t linear = host_linear(host);
  // Word transfers need an even host address. With an even card address, aligning the card side
  // would leave the host odd, so the whole block goes by port.
  if (g.playback_dma >= 4 && (linear & 1) && !(dram & 1)) {
    GusDramPokeBlock(host, dram, length, control);
    return GUS_OK;
  }
  if (dram & 31) {
    // Writes bytes by port up to the next 32-byte card boundary, as the DMA address register drops
    // the low four bits. For 0x1234 that is 12 bytes.
    const uint32_t head = std::min(length, 32 - (dram & 31));
    GusDramPokeBlock(host, dram, head, control);
    host += head;
    dram += head;
    length -= head;
    if (linear != kFarHost) linear += head;
  }
  if (length < 32) {
    GusDramPokeBlock(host, dram, length, control);
    return GUS_OK;
  }
  const int32_t running = g.dma_busy;
  // Set before dma_start, which needs it. If a transfer was already running, this block goes by
  // port instead of waiting and the flag stays with that transfer.
  g.dma_busy = 1;
  if (running || linear >= kFarHost) {
    GusDramPokeBlock(host, dram, length, control);
    if (!running) g.dma_busy = 0;
    return GUS_OK;
  }
  // Returns while the transfer is still going on, so the host buffer must stay intact until
  // GusDmaIdle or GusDmaWait reports the end.
  dma_start(linear, length, dram, control, direction);
  return GUS_OK;
}

int32_t GusDmaWait() {
  GusState& g = gus_state;
  // Interrupts are off, so the loop reads the status and calls GusDeferredWork itself to start
  // further chunks. The bounded count turns a stalled transfer into GUS_DMA_TIMEOUT.
  pc::InterruptsOff off;
  for (int i = 0; i < 120000 && g.dma_busy; ++i) {
    if ((pc::inp(g.irq_status_port) & 0x80) || (g.flags & 4)) GusDeferredWork();
    while (g.flags & 2) {
      g.flags = uint16_t(g.flags & ~2);
      GusDeferredWork();
    }
    pc::inp(g.dram_port);
  }
  return g.dma_busy ? GUS_DMA_TIMEOUT : GUS_OK;
}

int32_t GusDmaIdle() { return gus_state.dma_busy ? 0 : 1; }

void GusDmaStop() {
  GusState& g = gus_state;
  if (!g.dma_busy) return;
  // Cleared first, so a completion arriving late finds nothing to continue.
  g.dma_busy = 0;
  const int direction = g.dma_direction & 1;
  const GusDmaChannel& c = g.dma[direction ? 0 : 1];
  pc::outp(c.mask_port, c.mask_on);
  g.dma_control = uint8_t(g.dma_control & ~0x21);
  gus_write8(direction ? 0x41 : 0x49, g.dma_control);
}

// ---------------------------------------------------------------- start and shutdown

int32_t GusDigitalStart() {
  if (!gus_ranges_lock()) return 0;
  gus_state.ranges_locked = 1;
  for (int j = 0; j < kGusDigitalBlocks; ++j) gus_blocks.card[j] = GusDramAlloc(kGusBlockBytes);
  // The first block is enough for success; blocks that did not fit stay 0 and GusShutdown skips
  // them.
  return gus_blocks.card[0] ? 1 : 0;
}

void GusShutdown() {
  GusState& g = gus_state;
  GusClose();
  for (int j = 0; j < kGusDigitalBlocks; ++j) {
    if (gus_blocks.card[j]) GusDramFree(gus_blocks.card[j]);
    gus_blocks.card[j] = 0;
  }
  // Unlocking comes last, after the interrupt that uses these ranges has been dealt with by
  // GusClose.
  if (g.ranges_locked) gus_ranges_unlock();
  g.ranges_locked = 0;
  // The card is closed: a later start opens it again.
  g.started = 0;
}

void gus_int1c_install() {
  sound_hw_state_t& hw = sound_hw_state;
  // Hooks the tick vector only when no timer period is set, and only once; a second hook would
  // save this handler as its own predecessor.
  if (timer_period.load(std::memory_order_relaxed) != 0 || hw.int1c_hooked) return;
  hw.saved_int1c = pc::irq::get_vector(0x1C);
  pc::irq::set_vector(0x1C, gus_int1c_isr);
  hw.int1c_hooked = 1;
}

void gus_int1c_isr() {
  pc::sti();
  // Advances both clocks only while the timer is not installed, then passes the tick on to the
  // previous handler if there was one.
  if (!timer_installed()) {
    sound_clock.fetch_add(0x10000);
    sound_clock2.fetch_add(0x10000);
  }
  if (sound_hw_state.saved_int1c) pc::irq::chain(sound_hw_state.saved_int1c);
}
