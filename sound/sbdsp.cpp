// Sound Blaster, Pro Audio Spectrum and DMA low-level layer.
#include "sound/sbdsp.h"

#include <cstring>

#include "platform/pc.h"
#include "sound/digital.h"
#include "sound/fmsynth.h"
#include "sound/sndcfg.h"
#include "sound/wss.h"

namespace {

// Drives the sound cards' digital output at port level: DSP and mixer access, sample rates, the
// PC's DMA controller, and the start and stop of playback on the card that sound_devices selects.
// dma_start_block is the main path: it stores the block's address and count in sound_hw_state,
// sets the rate, programs the masked DMA channel and calls the card's start routine, which works
// from the stored values. DmaBufferAllocate finds a ring in conventional memory that crosses no
// DMA boundary, directly or through Virtual DMA Services. Port and channel come from sound_config
// on each access, so that must be filled in first.
constexpr uint8_t kPageRegister[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};

uint16_t sb() { return sound_config.sb_port; }
uint8_t channel() { return sound_config.sb_dma; }
// Channels 4 to 7 belong to the second DMA controller, which counts in 16-bit words. This test
// therefore decides ports, address units and count units in the code below.
bool word_channel() { return channel() >= 4; }
uint8_t dsp_major() { return uint8_t(sound_hw_state.dsp_version >> 8); }

// The resident driver's register state table keeps every value written to a card port.
void pas_out(uint16_t port, uint8_t value, uint32_t table_offset) {
  pc::outp(port, value);
  // The copy is skipped while the table address is unknown or when the sum falls outside low
  // memory; the port itself is written in either case.
  if (sound_hw_state.pas_state_table && sound_hw_state.pas_state_table + table_offset < pc::kLowMemSize)
    pc::poke8(sound_hw_state.pas_state_table + table_offset, value);
}

// Both a failed interrupt simulation and a set carry flag count as failure. ES:DI receives the
// descriptor's paragraph and the offset within it.
bool vds_call(uint16_t ax, uint16_t bx, uint16_t dx, bool with_descriptor) {
  pc::RealModeRegs r;
  r.eax = ax;
  r.ebx = bx;
  r.edx = dx;
  if (with_descriptor) {
    r.es = uint16_t(sound_hw_state.vds_descriptor >> 4);
    r.edi = sound_hw_state.vds_descriptor & 15;
  }
  if (!pc::dpmi::simulate_real_int(0x4B, r)) return false;
  return !r.carry();
}

}  // namespace

// ---------------------------------------------------------------- DSP

void dsp_write(uint16_t port, uint8_t value) {
  // Bit 7 stays set while the DSP is busy. After 65535 polls the byte goes out anyway, so a dead
  // card delays the caller but cannot hang it.
  for (int i = 0; i < 65535 && (pc::inp(uint16_t(port + kDspWrite)) & 0x80); ++i) {}
  pc::outp(uint16_t(port + kDspWrite), value);
}

bool dsp_write_timed(uint16_t port, uint8_t value) {
  for (int i = 0; i < 512; ++i)
    if (!(pc::inp(uint16_t(port + kDspWrite)) & 0x80)) {
      pc::outp(uint16_t(port + kDspWrite), value);
      return true;
    }
  return false;
}

uint8_t dsp_read() {
  for (int i = 0; i < 65535; ++i)
    if (pc::inp(uint16_t(sb() + kDspReadStatus)) & 0x80) return pc::inp(uint16_t(sb() + kDspReadData));
  return 0;
}

bool dsp_read_timed(uint8_t& value) {
  value = 0;
  for (int i = 0; i < 512; ++i)
    if (pc::inp(uint16_t(sb() + kDspReadStatus)) & 0x80) {
      value = pc::inp(uint16_t(sb() + kDspReadData));
      return true;
    }
  return false;
}

int32_t dsp_reset() {
  const uint16_t reset = uint16_t(sb() + kDspReset);
  pc::outp(reset, sound_devices.wave_ess16 ? 3 : 1);
  // The reads only pass time, so that the reset line stays high long enough for the DSP to notice
  // it.
  for (int i = 0; i < 20; ++i) pc::inp(reset);
  pc::outp(reset, 0);
  // A DSP that has finished its reset sends AAh. Other bytes still queued are skipped, and each of
  // the 32 tries polls up to 512 times.
  for (int i = 0; i < 32; ++i) {
    uint8_t v;
    if (dsp_read_timed(v) && v == 0xAA) return 1;
  }
  return 0;
}

void mixer_write(uint8_t index, uint8_t value) {
  // The index port selects the register for the next data access, so nothing may select another
  // one between the two writes.
  pc::outp(uint16_t(sb() + kMixerIndex), index);
  pc::outp(uint16_t(sb() + kMixerData), value);
}

uint8_t mixer_read(uint8_t index) {
  pc::outp(uint16_t(sb() + kMixerIndex), index);
  return pc::inp(uint16_t(sb() + kMixerData));
}

void dsp_detect() {
  sound_hw_state_t& hw = sound_hw_state;
  hw.dsp_version = 0;
  if (!dsp_reset()) return;
  uint8_t v = 0;
  // Command E0h makes the DSP return the inverse of the next byte, so AAh must come back as 55h.
  // Any failure leaves dsp_version at 0.
  if (!dsp_write_timed(sb(), 0xE0) || !dsp_write_timed(sb(), 0xAA) || !dsp_read_timed(v) || v != 0x55) return;
  dsp_write(sb(), 0xE1);
  const uint8_t major = dsp_read();
  const uint8_t minor = dsp_read();
  // With the major number in the high byte, 3.2 becomes 0x0302 and versions compare as plain
  // numbers.
  const uint16_t version = uint16_t(major << 8 | minor);
  if (version < 0x101) return;
  hw.dsp_version = version;
  if (major == 3) hw.sbpro_mixer_0e = mixer_read(0x0E);
  dsp_write(sb(), 0xD1);
  if (sound_config.sb_type >= 6 && !sound_config.sb16_keep_treble) {
    mixer_write(0x44, 0);
    mixer_write(0x45, 0);
  }
}

// ---------------------------------------------------------------- rates

int32_t dsp_time_constant(uint16_t rate) {
  const sound_config_t& c = sound_config;
  // DSP 4 in stereo takes the rate itself, so there is no time constant and dsp_set_rate switches
  // to command 41h on the -1.
  if (sound_hw_state.ring_stereo && dsp_major() >= 4) return -1;
  if (!rate) return -1;
  // The constant is 256 less the microseconds per sample, halved in stereo because two samples
  // share a period. With tune 0, 22050 Hz gives 256 - 45 = 211 in mono and 256 - 22 = 234 in
  // stereo.
  uint32_t q = (sound_hw_state.ring_stereo && c.sb_variant != 2) ? 500000u / rate : 1000000u / rate;
  if (sound_devices.wave_soundman) q += 2;
  return uint8_t(256 - q + uint32_t(c.tune));
}

void dsp_set_rate(uint16_t rate) {
  const int32_t tc = dsp_time_constant(rate);
  if (tc < 0) {
    // A zero rate also yields -1 and must not reach the card.
    if (!rate) return;
    // One tuning step is worth 4 Hz here, but one unit of the constant on the other path. Command
    // 41h takes its high byte first.
    const uint16_t r = uint16_t(rate + 4 * sound_config.tune);
    dsp_write(sb(), 0x41);
    dsp_write(sb(), uint8_t(r >> 8));
    dsp_write(sb(), uint8_t(r));
    return;
  }
  dsp_write(sb(), 0x40);
  dsp_write(sb(), uint8_t(tc));
}

void pas_set_rate(uint16_t rate) {
  if (!rate) return;
  // The card divides a 1193180 Hz clock, so 22050 Hz gives 54 in mono and 27 in stereo. The result
  // is only stored; pas_start_transfer loads it.
  const uint32_t base = sound_hw_state.ring_stereo ? 596590u : 1193180u;
  sound_hw_state.pas_divisor = uint16_t(base / rate + uint32_t(sound_config.tune));
}

void ess_write(uint8_t reg, uint8_t value) {
  dsp_write(sb(), reg);
  dsp_write(sb(), value);
}

uint8_t ess_read(uint8_t reg) {
  dsp_write(sb(), 0xC0);
  dsp_write(sb(), reg);
  return dsp_read();
}

void ess_set_rate() {
  pc::InterruptsOff off;
  // The rate comes from sound_hw_state, which is why digital_set_rate stores it before calling.
  // The fallback also prevents a division by zero.
  const uint32_t rate = sound_hw_state.current_rate ? sound_hw_state.current_rate : kOutputRate;
  ess_write(0xB8, 4);
  ess_write(0xA8, uint8_t((ess_read(0xA8) & 0xFC) | 1));
  // Bit 7 selects the doubled clock for rates above 22000 Hz: 11025 Hz gives 128 - 36 = 92, and
  // 44100 Hz gives 256 - 18 = 238.
  ess_write(0xA1, rate <= 22000 ? uint8_t((128 - 397700 / rate) & 0x7F) : uint8_t((256 - 795500 / rate) | 0x80));
  ess_write(0xA2, uint8_t(256 - 205452 / rate));
  ess_transfer_setup();
}

void digital_set_rate(uint16_t rate) {
  sound_hw_state_t& hw = sound_hw_state;
  // A changed tune forces the card to be reprogrammed even at the same rate; otherwise an
  // unchanged rate returns at once.
  if (sound_config.tune != hw.tune_applied) hw.tune_applied = sound_config.tune;
  else if (rate == hw.current_rate) return;
  hw.current_rate = rate;
  if (sound_devices.wave_ess16) ess_set_rate();
  else if (sound_devices.wave_wss) WssSetRate();
  else if (sound_devices.wave_pas) pas_set_rate(rate);
  else dsp_set_rate(rate);
}

// ---------------------------------------------------------------- transfers

void dma_mask() {
  // Bits 0 and 1 name the channel within its controller and bit 2 masks it. Numbers 4 to 7 already
  // contain bit 2, so 5 masks channel 1 of the second controller.
  if (word_channel()) pc::outp(0xD4, channel());
  else pc::outp(0x0A, uint8_t(channel() | 4));
}

void dma_unmask() {
  if (word_channel()) pc::outp(0xD4, uint8_t(channel() & 3));
  else pc::outp(0x0A, channel());
}

void dma_start_block(uint32_t physical, uint32_t length, uint16_t rate) {
  sound_hw_state_t& hw = sound_hw_state;
  const uint8_t ch = channel();
  const bool word = word_channel();
  uint32_t address = physical, count = length;
  // Word channels take address and length in words: 16384 bytes at 0x30000 become address 0x18000
  // and count 8192.
  if (word) {
    address >>= 1;
    count >>= 1;
  }
  hw.dma_block_address = uint16_t(address);
  hw.dma_block_page = uint8_t(address >> 16);
  // The controller moves one unit more than its count, hence the minus one. A length of 0 would
  // wrap to FFFFh, a full 65536 units.
  hw.dma_count = uint16_t(count - 1);
  // This must follow the storing of dma_count, because ess_set_rate passes that count on to the
  // card.
  digital_set_rate(rate);
  // The channel stays masked while its registers change, so that no transfer uses a half-written
  // address. The start routines unmask it.
  dma_mask();
  // 48h means single transfers from memory to the device. 10h adds auto-init: the controller
  // reloads address and count at the end, so the ring repeats by itself.
  const uint8_t mode = uint8_t(0x48 | (sound_config.dma_auto_init ? 0x10 : 0) | (ch & 3));
  pc::outp(word ? 0xD6 : 0x0B, mode);
  // Word channels ignore bit 0 of the page. For 0x30000 the stored page is 1 and the register gets
  // 2; the remaining address bit travels as the top bit of the word address 0x8000.
  pc::outp(kPageRegister[ch & 7], word ? uint8_t(hw.dma_block_page << 1) : hw.dma_block_page);
  // Any write here resets the low/high flip-flop, so the byte pairs that follow start with the low
  // byte.
  pc::outp(word ? 0xD8 : 0x0C, 0);
  const uint16_t addr_port = word ? uint16_t(0xC0 + 4 * (ch - 4)) : uint16_t(2 * ch);
  const uint16_t count_port = word ? uint16_t(addr_port + 2) : uint16_t(addr_port + 1);
  pc::outp(addr_port, uint8_t(hw.dma_block_address));
  pc::outp(addr_port, uint8_t(hw.dma_block_address >> 8));
  pc::outp(count_port, uint8_t(hw.dma_count));
  pc::outp(count_port, uint8_t(hw.dma_count >> 8));
  if (sound_devices.wave_wss) {
    dma_unmask();
    WssPlaybackStart(hw.dma_count);
  } else if (sound_devices.wave_pas) {
    pas_start_transfer();
  } else if (sound_devices.wave_ess16) {
    dma_unmask();
    ess_start();
  } else {
    dsp_start_transfer();
  }
}

void sbpro_set_stereo() {
  if (dsp_major() != 3) return;
  const sound_hw_state_t& hw = sound_hw_state;
  if (sound_config.sb_variant != 0) dsp_write(sb(), sound_config.out_16bit ? 0xAC : hw.ring_stereo ? 0xA8 : 0xA0);
  mixer_write(0x0E, hw.ring_stereo == 1 ? 0x22 : 0);
}

void dsp_start_transfer() {
  sound_hw_state_t& hw = sound_hw_state;
  const sound_config_t& c = sound_config;
  sbpro_set_stereo();
  // The channel must be open before the DSP gets its command, since the DSP requests data as soon
  // as the command is complete.
  dma_unmask();
  uint16_t n = hw.dma_count;
  if (hw.ring_stereo && dsp_major() >= 4) {
    const uint8_t auto6 = c.dma_auto_init ? 6 : 0;
    dsp_write(sb(), uint8_t((c.out_16bit ? 0xB0 : 0xC0) | auto6));
    dsp_write(sb(), c.out_16bit ? 0x30 : 0x20);
    // On a byte channel the DMA count is in bytes while the DSP counts 16-bit samples, so 16383
    // becomes 8191. On a word channel both units agree.
    if (c.out_16bit && !word_channel()) n = uint16_t(n >> 1);
    dsp_write(sb(), uint8_t(n));
    dsp_write(sb(), uint8_t(n >> 8));
  } else if (hw.ring_stereo && dsp_major() == 3) {
    // The high-speed commands 90h and 91h carry no length, so command 48h has to set it
    // beforehand.
    dsp_write(sb(), 0x48);
    dsp_write(sb(), uint8_t(n));
    dsp_write(sb(), uint8_t(n >> 8));
    dsp_write(sb(), c.dma_auto_init ? 0x90 : 0x91);
  } else {
    dsp_write(sb(), c.dma_auto_init ? 0x1C : 0x14);
    dsp_write(sb(), uint8_t(n));
    dsp_write(sb(), uint8_t(n >> 8));
  }
}

void pas_start_transfer() {
  sound_hw_state_t& hw = sound_hw_state;
  const uint8_t mono = hw.ring_stereo ? 0 : 0x20;
  pas_out(0xF8A, uint8_t(0x99 | mono), 0x12);
  dma_unmask();
  pas_out(0x138B, 0x36, 0x1A);
  pas_out(0x1388, uint8_t(hw.pas_divisor), 0x14);
  pas_out(0x1388, uint8_t(hw.pas_divisor >> 8), 0x15);
  pas_out(0x138B, 0x74, 0x1A);
  // This counter wants the full length, so the one taken off in dma_start_block is added back.
  // FFFFh is kept because the sum would wrap to 0.
  const uint16_t count = hw.dma_count == 0xFFFF ? 0xFFFF : uint16_t(hw.dma_count + 1);
  pas_out(0x1389, uint8_t(count), 0x16);
  pas_out(0x1389, uint8_t(count >> 8), 0x17);
  pc::outp(0x8389, uint8_t((pc::inp(0x8389) & 0xF3) | 3 | (sound_config.out_16bit ? 4 : 0)));
  pas_out(0xF8A, uint8_t(0x99 | mono), 0x12);
  pas_out(0xF8A, uint8_t(0x99 | mono | 0x40), 0x12);
  pas_out(0xB8A, 0xE9, 0x0E);
}

void dma_transfer_stop() {
  sound_hw_state_t& hw = sound_hw_state;
  if (!hw.digital_active) return;
  if (sound_devices.wave_wss) {
    WssPlaybackStop();
    hw.digital_active = 0;
    return;
  }
  if (sound_devices.wave_pas) {
    pc::InterruptsOff off;
    pas_out(0xB8A, 0x29, 0x0E);
    pas_out(0xF8A, 0x99, 0x12);
    dma_mask();
    pas_out(0xF8A, 0x39, 0x12);
    hw.digital_active = 0;
    return;
  }
  // In the high-speed mode used for stereo, DSP 3 ignores commands until it is reset, so the halt
  // below would go unheard.
  if (dsp_major() == 3 && hw.ring_stereo) dsp_reset();
  bool halted = false;
  // Interrupts are off only within a round, so playback can still end by itself in between; the
  // loop then stops with nothing to halt.
  for (int round = 0; round < 1000 && !halted; ++round) {
    pc::poll();
    if (!hw.digital_active) break;
    pc::InterruptsOff off;
    // The halt command goes in right after a byte the DSP is still taking.
    if (!(pc::inp(uint16_t(sb() + kDspWrite)) & 0x80)) continue;
    for (int i = 0; i < 3000; ++i)
      if (!(pc::inp(uint16_t(sb() + kDspWrite)) & 0x80)) break;
    pc::outp(uint16_t(sb() + kDspWrite), 0xD0);
    halted = true;
  }
  // Reached when 1000 rounds did not catch the DSP busy; the reset then ends the transfer.
  if (!halted && hw.digital_active) dsp_reset();
  pc::InterruptsOff off;
  hw.digital_active = 0;
  dma_mask();
  // Reading this port acknowledges an 8-bit DMA interrupt that may still be pending.
  pc::inp(uint16_t(sb() + kDspReadStatus));
}

void ess_detect() {
  sound_hw_state.dsp_version = 0;
  // No version is asked for. A card that resets and accepts C6h is recorded as 3.00, which makes
  // dsp_major() return 3.
  if (dsp_reset() && dsp_write_timed(sb(), 0xC6)) sound_hw_state.dsp_version = 0x300;
}

void ess_transfer_setup() {
  const uint16_t n = sound_hw_state.dma_count;
  ess_write(0xA4, uint8_t(n));
  ess_write(0xA5, uint8_t(n >> 8));
  ess_write(0xB6, 0);
  ess_write(0xB7, 0x71);
  ess_write(0xB7, 0xBC);
  ess_write(0xB1, uint8_t((ess_read(0xB1) & 0x0F) | 0x50));
  ess_write(0xB2, uint8_t((ess_read(0xB2) & 0x0F) | 0x50));
}

void ess_start() {
  pc::InterruptsOff off;
  for (int i = 0; i < 144000; ++i) pc::inp(sb());
  dsp_write(sb(), 0xD1);
  ess_write(0xB8, uint8_t(ess_read(0xB8) | 1));
}

void ess_stop() {
  pc::InterruptsOff off;
  ess_write(0xB8, uint8_t(ess_read(0xB8) & 0xFE));
  dma_mask();
  for (uint32_t i = 0; i < 15000000u && (pc::inp(uint16_t(sb() + kDspWrite)) & 0x10); ++i) {}
  for (int i = 0; i < 36000; ++i) pc::inp(sb());
  dsp_write(sb(), 0xD1);
  dsp_reset();
  sound_hw_state.digital_active = 0;
}

// ---------------------------------------------------------------- DMA controller

uint16_t dma_remaining() {
  // An interrupt handler using the controller between the flip-flop reset and the two reads could
  // swap the low and high bytes.
  pc::InterruptsOff off;
  const uint8_t ch = channel();
  const bool word = word_channel();
  pc::outp(word ? 0xD8 : 0x0C, 0);
  const uint16_t port = word ? uint16_t(0xC2 + 4 * (ch - 4)) : uint16_t(2 * ch + 1);
  const uint8_t lo = pc::inp(port);
  const uint8_t hi = pc::inp(port);
  return uint16_t(hi << 8 | lo);
}

int32_t dma_ring_position() {
  sound_hw_state_t& hw = sound_hw_state;
  // Set before the early returns, so the mark moves even when the position is unknown.
  hw.voice_start_mark = hw.refill_pos;
  if (!hw.digital_active) return -1;
  const uint16_t remaining = dma_remaining();
  if (remaining == 0xFFFF) return -1;
  // Word counts are turned back into bytes: with a 16384-byte ring on channel 5, 4096 words
  // remaining means 8192 bytes left and position 8192.
  const uint32_t left = uint32_t(remaining) << (word_channel() ? 1 : 0);
  return int32_t(hw.ring_length - left);
}

// ---------------------------------------------------------------- memory

uint32_t conv_block_alloc(uint32_t bytes, uint16_t& selector) {
  uint16_t segment = 0;
  // DOS allocates 16-byte paragraphs, so 100 bytes take 7. The selector, not the returned address,
  // is what conv_block_free needs later.
  const uint32_t paragraphs = (bytes + 15) / 16;
  if (paragraphs > 0xFFFF || !pc::dpmi::alloc_dos(uint16_t(paragraphs), segment, selector)) return 0;
  return uint32_t(segment) * 16;
}

void conv_block_free(uint16_t selector) { pc::dpmi::free_dos(selector); }

void vds_disable_translation(uint8_t ch) { vds_call(0x810B, ch, 0, false); }
void vds_enable_translation(uint8_t ch) { vds_call(0x810C, ch, 0, false); }

void vds_descriptor_alloc() {
  sound_hw_state_t& hw = sound_hw_state;
  if (hw.vds_descriptor) return;
  hw.vds_descriptor = conv_block_alloc(48, hw.vds_selector);
}

uint32_t vds_lock(uint32_t size, uint32_t linear, uint16_t flags) {
  sound_hw_state_t& hw = sound_hw_state;
  if (!hw.vds_descriptor) return 0;
  const uint32_t d = hw.vds_descriptor;
  pc::poke32(d, size);
  pc::poke32(d + 4, linear & 15);
  pc::poke16(d + 8, uint16_t(linear >> 4));
  pc::poke16(d + 10, 0);
  pc::poke32(d + 12, 0);
  // On failure VDS leaves the largest lockable size in the descriptor's first field, which is kept
  // for a second try. On success the physical address is at offset 12.
  if (!vds_call(0x8103, 0, flags, true)) {
    hw.vds_largest = pc::peek32(d);
    return 0;
  }
  return pc::peek32(d + 12);
}

void vds_unlock() {
  if (sound_hw_state.vds_descriptor) vds_call(0x8104, 0, 0, true);
}

uint32_t dma_boundary() {
  const sound_config_t& c = sound_config;
  // The 16-bit address counter does not carry into the page register, so a buffer must stay within
  // 64 KB, or 128 KB when counted in words. One byte channel among the two enforces the smaller
  // limit; sb_dma16 of 0 means none is set.
  return c.sb_dma >= 4 && (c.sb_dma16 == 0 || c.sb_dma16 >= 4) ? 0x20000u : 0x10000u;
}

int32_t DmaBufferAllocateDos(uint32_t size) {
  sound_ring_t& r = sound_ring;
  const uint32_t boundary = dma_boundary();
  uint16_t selector = 0;
  const uint32_t block = conv_block_alloc(2 * size + 4096, selector);
  if (!block) return 0;
  uint32_t start = (block + 4095) & ~4095u;
  // The block has room for page alignment and one such move. With a 64 KB boundary, 0x4000 bytes
  // at 0x2E000 would cross 0x30000, so the ring starts there instead.
  if (start % boundary + size > boundary) start = (start / boundary + 1) * boundary;
  if (!pc::dpmi::lock(reinterpret_cast<uintptr_t>(pc::low(start, size)), size)) {
    conv_block_free(selector);
    r.linear = r.physical = 0;
    return 0;
  }
  r.block_selector = selector;
  r.block_linear = block;
  r.block_size = 2 * size + 4096;
  r.linear = r.physical = start;
  r.size = size;
  return 1;
}

int32_t DmaBufferAllocateVds(uint32_t size) {
  sound_ring_t& r = sound_ring;
  sound_hw_state_t& hw = sound_hw_state;
  const uint32_t boundary = dma_boundary();
  uint16_t failed[10] = {};
  int failures = 0;
  int32_t ok = 0;
  for (int attempt = 0; attempt < 10 && !ok; ++attempt) {
    uint16_t selector = 0;
    const uint32_t block = conv_block_alloc(2 * size + 4096, selector);
    if (!block) break;
    uint32_t linear = (block + 4095) & ~4095u;
    uint32_t locked = 2 * size;
    uint32_t physical = vds_lock(locked, linear, 0);
    // If twice the size cannot be locked, the largest size VDS reported is tried, provided the
    // ring fits in it.
    if (!physical && size <= hw.vds_largest) {
      locked = hw.vds_largest;
      physical = vds_lock(locked, linear, 0);
    }
    // The ISA DMA controller reaches 24 address bits, so the ring has to lie below 16 MB.
    if (physical && physical < 0x1000000u) {
      uint32_t shift = 0;
      // With a 64 KB boundary, 0x8000 bytes at physical 0x12C000 need a shift of 0x4000, and the
      // locked region must then cover 0xC000 bytes.
      if (physical % boundary + size > boundary) shift = boundary - physical % boundary;
      if (locked >= shift + size) {
        r.linear = linear + shift;
        r.physical = physical + shift;
        r.size = size;
        r.vds = 1;
        r.block_selector = selector;
        r.block_linear = block;
        r.block_size = 2 * size + 4096;
        ok = 1;
        break;
      }
    }
    if (physical) vds_unlock();
    // Rejected blocks stay allocated until the loop ends; freed at once, the same block could
    // simply be handed out again.
    failed[failures++] = selector;
  }
  for (int i = 0; i < failures; ++i) conv_block_free(failed[i]);
  return ok;
}

int32_t DmaBufferAllocate(uint32_t size) {
  sound_ring_t& r = sound_ring;
  r.vds = 0;
  r.linear = r.physical = 0;
  const sound_config_t& c = sound_config;
  // Bit 5 of this BIOS data byte announces VDS. Once it is used, a failure does not fall back to
  // the DOS path, where linear and physical addresses are taken as equal.
  if (!c.no_vds && !c.os2_box && (pc::peek8(0x47B) & 0x20)) {
    if (DmaBufferAllocateVds(size)) {
      vds_disable_translation(c.sb_dma);
      if (c.sb_dma16) vds_disable_translation(c.sb_dma16);
      return 1;
    }
    return 0;
  }
  return DmaBufferAllocateDos(size);
}

// ---------------------------------------------------------------- Pro Audio Spectrum driver

void pas_init() {
  pc::RealModeRegs r;
  r.eax = 0xBC00;
  r.ebx = 0x3F3F;
  if (!pc::dpmi::simulate_real_int(0x2F, r)) return;
  // Without the resident driver's signature nothing is changed; with it, the driver's IRQ and DMA
  // channel replace the configured ones.
  if (((r.ebx ^ r.ecx ^ r.edx) & 0xFFFF) != 0x4D56) return;
  r = pc::RealModeRegs{};
  r.eax = 0xBC02;
  pc::dpmi::simulate_real_int(0x2F, r);
  sound_hw_state.pas_state_table = (r.edx & 0xFFFF) * 16 + (r.ebx & 0xFFFF);
  r = pc::RealModeRegs{};
  r.eax = 0xBC04;
  pc::dpmi::simulate_real_int(0x2F, r);
  sound_config.sb_irq = uint8_t(r.ecx);
  sound_config.sb_dma = uint8_t(r.ebx);
  sound_hw_state.dsp_version = 0x200;
  pas_out(0xB8B, uint8_t(pc::inp(0xB8B) | 8), 0x0F);
}

void pas_stub_setup() {
  // The resident driver's entry points reach the stub only in real mode: nothing to point at here.
}

// ---------------------------------------------------------------- other services

int32_t fm_detect() {
  FmSelectBank(0);
  const uint16_t status = sound_config.opl_port;
  auto wait_status = [&](uint8_t want) {
    for (int i = 0; i < 64; ++i)
      if ((pc::inp(status) & 0xE0) == want) return true;
    return false;
  };
  fm_write(0x01, 0x00);
  fm_write(0x04, 0x60);
  fm_write(0x04, 0x80);
  if (!wait_status(0)) return 1;
  // Timer 1 loaded with FFh overflows after one step, so the status must soon show C0h. Result 1
  // means the flags did not clear, 2 that the timer did not fire.
  fm_write(0x02, 0xFF);
  fm_write(0x04, 0x21);
  if (!wait_status(0xC0)) return 2;
  fm_write(0x04, 0x60);
  fm_write(0x04, 0x80);
  return 0;
}

int32_t ticks_elapsed(int32_t earlier) {
  if (earlier == -1) return -1;
  uint32_t now = pc::peek32(pc::kBiosTickCount);
  // The BIOS count restarts after 1800B0h ticks: from 1800A0h to 10h gives 20h. A span of a day or
  // more cannot be told from a shorter one.
  if (now < uint32_t(earlier)) now += 0x1800B0u;
  return int32_t(now - uint32_t(earlier));
}

uint16_t get_dos_version() {
  pc::Regs r;
  r.eax = 0x3000;
  pc::int86(0x21, r);
  // DOS returns the major number in the low byte and the minor in the high one, so 6.22 reads
  // 1606h.
  return r.ax();
}

uint8_t port_read(uint16_t port) { return pc::inp(port); }
void port_write(uint16_t port, uint8_t value) { pc::outp(port, value); }
