// The RAP-10: digital output from two planes over two 16-bit DMA channels, started and stopped by
// wave-channel messages, and its mixer through system-exclusive messages and the line-volume port.
#include "platform/pc.h"
#include "sound/cards.h"
#include "sound/digital.h"
#include "sound/sndcfg.h"

// Runs a RAP-10 by writing its ports and sending it byte messages. Rap10Start settles mono or
// stereo from the two configured DMA channels, sizes the buffers, programs the DMA controller and
// only then sends the wave-on message. The control word stays in rap10_state because Rap10Stop
// writes it again with one more bit. Locks taken by the start are released when it fails or by the
// stop.
rap10_state_t rap10_state;

namespace {

constexpr int kLineWaitReads = 65535;

uint16_t mpu() { return sound_config.mpu_port; }

// Every message starts after a read of the control word's port.
void send(const uint8_t* bytes, size_t n) {
  pc::inpw(uint16_t(mpu() + 6));
  for (size_t i = 0; i < n; ++i) pc::outp(mpu(), bytes[i]);
}

uint8_t rate_code(uint16_t rate) {
  switch (rate) {
    case 44100: return 2;
    case 11025: return 0;
    default: return 1;
  }
}

void wave_message(uint8_t on, int32_t channels, uint8_t x) {
  uint8_t m[] = {0xF0, 0x41, 0x10, 0x56, 0x12, 0x02, 0x00, uint8_t(10 * channels + 1), on, 0x7F, 0x7F,
                 on ? rate_code(rap10_state.rate) : uint8_t(0), 0x40, 0x00, 0x40, x, 0, 0xF7};
  if (channels == 2) {
    m[5] = 0x03;
    m[7] = 0x01;
  }
  // The checksum covers the 11 bytes from m[5] to m[15], so the stereo changes above must come
  // first.
  m[16] = RolandChecksum(m + 5, 11);
  send(m, sizeof m);
}

}  // namespace

// Makes the bytes and the checksum add up to a multiple of 128: a sum of 130 gives 126. The outer
// modulo turns 128 into 0, so the result stays below 128.
uint8_t RolandChecksum(const uint8_t* bytes, int32_t n) {
  uint32_t sum = 0;
  for (int32_t i = 0; i < n; ++i) sum += bytes[i];
  return uint8_t((128 - sum % 128) % 128);
}

void Rap10WaveStart(int32_t channels, uint8_t x) { wave_message(1, channels, x); }
void Rap10WaveStop(int32_t channels, uint8_t x) { wave_message(0, channels, x); }

void Rap10WaveVolume(uint8_t x) {
  pc::InterruptsOff off;
  uint8_t m[] = {0xF0, 0x41, 0x10, 0x56, 0x12, 0x02, 0x00, 0x00, x, 0, 0xF7};
  m[9] = RolandChecksum(m + 5, 4);
  send(m, sizeof m);
}

void Rap10MidiVolume(uint8_t x) {
  pc::InterruptsOff off;
  const uint8_t m[] = {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x11, x, 0xF7};
  send(m, sizeof m);
}

// The busy wait is bounded so that a card that stays busy cannot hang the mixer.
void Rap10LineVolume(uint8_t x) {
  pc::outp(uint16_t(mpu() + 3), 8);
  for (int i = 0; i < kLineWaitReads && (pc::inpw(uint16_t(mpu() + 8)) & 0x400); ++i) {}
  pc::outp(uint16_t(mpu() + 2), x);
}

// Wave and MIDI levels are halved, so 127 becomes 63, while the line level goes out whole; other
// sources are ignored.
void Rap10MixerSet(int32_t source, int32_t value) {
  switch (source) {
    case 1: Rap10WaveVolume(uint8_t(value / 2)); break;
    case 2: Rap10MidiVolume(uint8_t(value / 2)); break;
    case 4: Rap10LineVolume(uint8_t(value)); break;
    default: break;
  }
}

// Channels 5 to 7 count in words. Address 0x54320 is sent as word-address bytes 0x90 and 0xA1 with
// page 0x05, and the count as words - 1. The channel is masked first and unmasked last, so it
// cannot run half programmed.
void Rap10DmaProgram(uint8_t channel, uint32_t address, uint32_t words, uint8_t mode) {
  static constexpr uint8_t kAddress[3] = {0xC4, 0xC8, 0xCC}, kCount[3] = {0xC6, 0xCA, 0xCE};
  static constexpr uint8_t kPage[3] = {0x8B, 0x89, 0x8A};
  const int k = channel - 5;
  if (k < 0 || k > 2) return;
  pc::InterruptsOff off;
  pc::outp(0xD4, uint8_t((channel & 3) | 4));
  pc::outp(0xD8, 0);
  pc::outp(kAddress[k], uint8_t(address >> 1));
  pc::outp(kAddress[k], uint8_t(address >> 9));
  pc::outp(kPage[k], uint8_t(address >> 16));
  pc::outp(0xD8, 0);
  pc::outp(kCount[k], uint8_t(words - 1));
  pc::outp(kCount[k], uint8_t((words - 1) >> 8));
  pc::outp(0xD6, uint8_t(mode | (channel & 3)));
  pc::outp(0xD4, uint8_t(channel & 3));
}

int32_t Rap10Start() {
  rap10_state_t& s = rap10_state;
  sound_config_t& c = sound_config;
  if (!sound_ranges_lock()) {
    sound_ranges_unlock();
    return 0;
  }
  s.rate = 22050;
  c.out_stereo = 1;
  s.control = 0x0840;
  bool mono = false;
  if (c.sb_dma == 5) {
    if (c.sb_dma16 == 6) s.control |= 0x2000;
    else if (c.sb_dma16 == 7) s.control |= 0x3000;
    else s.control |= 0x1000, mono = true;
  } else if (c.sb_dma == 6) {
    if (c.sb_dma16 == 7) s.control |= 0x5000;
    else s.control |= 0x4000, mono = true;
  } else {
    s.control |= 0x6000, mono = true;
  }
  if (mono) c.out_stereo = c.out_16bit = 0;
  // Finds the largest power of two that fits the ring, from code 6 for 64 KB down to 0 for 1 KB. A
  // 20000-byte ring gives 16384 and code 4; in stereo each plane then gets 8192 bytes, code 3 and
  // 4096 words.
  int code = 6;
  uint32_t size = 65536;
  while (size > sound_ring.size && code > 0) size >>= 1, --code;
  if (size > sound_ring.size) {
    sound_ranges_unlock();
    return 0;
  }
  s.buffer1 = sound_ring.linear;
  s.words = size / 2;
  if (!mono) {
    // Code 0 cannot be halved, so stereo needs a ring of at least 2 KB.
    if (code == 0) {
      sound_ranges_unlock();
      return 0;
    }
    --code;
    size /= 2;
    s.buffer2 = sound_ring.linear + size;
    s.words /= 2;
  }
  s.size_code = uint8_t(code);
  pc::outpw(uint16_t(mpu() + 6), s.control);
  s.mode = uint8_t(code << 4 | 0x80);
  pc::outp(uint16_t(mpu() + 5), s.mode);
  if (mono) {
    Rap10DmaProgram(c.sb_dma, s.buffer1, s.words, 0x18);
    s.mode = uint8_t((s.mode | 0x02) & ~0x08);
    pc::outp(uint16_t(mpu() + 5), s.mode);
    pc::inpw(uint16_t(mpu() + 6));
    Rap10WaveStart(1, 0x40);
  } else {
    Rap10DmaProgram(c.sb_dma, s.buffer1, s.words, 0x18);
    Rap10DmaProgram(c.sb_dma16, s.buffer2, s.words, 0x18);
    s.mode = uint8_t(c.out_16bit ? s.mode | 0x0F : (s.mode | 0x03) & ~0x0C);
    pc::outp(uint16_t(mpu() + 5), s.mode);
    pc::inpw(uint16_t(mpu() + 6));
    pc::inpw(uint16_t(mpu() + 6));
    Rap10WaveStart(2, 0x40);
  }
  sound_hw_state_t& hw = sound_hw_state;
  hw.ring_transfer_linear = sound_ring.linear;
  hw.refill_enabled = 1;
  hw.ring_stereo = c.out_stereo;
  hw.refill_pos = 0;
  hw.ring_length = size;
  // Set after the ring fields, since SampleVoicePlay accepts voices once this is on.
  hw.digital_active = 1;
  s.running = 1;
  return 1;
}

void Rap10Stop() {
  rap10_state_t& s = rap10_state;
  const sound_config_t& c = sound_config;
  sound_hw_state.digital_active = 0;
  s.running = 0;
  Rap10WaveStop(c.out_stereo ? 2 : 1, 0x40);
  // Channel numbers 5 to 7 already carry the mask bit, 4, above the two channel bits.
  pc::outp(0xD4, c.sb_dma);
  if (c.sb_dma16) pc::outp(0xD4, c.sb_dma16);
  pc::outpw(uint16_t(mpu() + 6), uint16_t(s.control | 0x20));
  pc::outp(uint16_t(mpu() + 5), 0);
  sound_ranges_unlock();
}
