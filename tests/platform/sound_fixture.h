// What the sound hardware tests share: a machine with chosen cards, and the port-level steps a
// driver takes (DSP writes and reads with their polls, DMA programming, an IRQ handler that counts).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/irq.h"
#include "platform/pc.h"
#include "platform/sound_hw.h"

namespace sound_test {

inline constexpr uint16_t kBase = 0x220;

inline void dsp_write(uint8_t v, uint16_t base = kBase) {
  for (int i = 0; i < 65535 && (pc::inp(uint16_t(base + 0x0C)) & 0x80); ++i) {
  }
  pc::outp(uint16_t(base + 0x0C), v);
}
inline int dsp_read(uint16_t base = kBase) {
  for (int i = 0; i < 512; ++i)
    if (pc::inp(uint16_t(base + 0x0E)) & 0x80) return pc::inp(uint16_t(base + 0x0A));
  return -1;
}
inline bool dsp_reset(uint16_t base = kBase) {
  pc::outp(uint16_t(base + 6), 1);
  for (int i = 0; i < 20; ++i) pc::inp(uint16_t(base + 6));
  pc::outp(uint16_t(base + 6), 0);
  for (int i = 0; i < 32; ++i)
    if (dsp_read(base) == 0xAA) return true;
  return false;
}
inline void mixer_write(uint8_t index, uint8_t v, uint16_t base = kBase) {
  pc::outp(uint16_t(base + 4), index);
  pc::outp(uint16_t(base + 5), v);
}
inline uint8_t mixer_read(uint8_t index, uint16_t base = kBase) {
  pc::outp(uint16_t(base + 4), index);
  return pc::inp(uint16_t(base + 5));
}

// A DMA channel set to move `bytes` from `physical` to a device, as a driver programs it.
inline void dma_program(int ch, uint32_t physical, uint32_t bytes, bool auto_init) {
  static constexpr uint16_t kPage[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};
  const bool word = ch >= 4;
  const uint32_t addr = word ? physical >> 1 : physical;
  const uint32_t count = (word ? bytes / 2 : bytes) - 1;
  const uint16_t mask = word ? 0xD4 : 0x0A, mode = word ? 0xD6 : 0x0B, ff = word ? 0xD8 : 0x0C;
  const uint16_t aport = word ? uint16_t(0xC0 + 4 * (ch - 4)) : uint16_t(2 * ch);
  const uint16_t cport = word ? uint16_t(aport + 2) : uint16_t(aport + 1);
  pc::outp(mask, uint8_t((ch & 3) | 4));
  pc::outp(mode, uint8_t(0x48 | (auto_init ? 0x10 : 0) | (ch & 3)));
  pc::outp(kPage[ch], uint8_t(word ? (addr >> 16) << 1 : addr >> 16));
  pc::outp(ff, 0);
  pc::outp(aport, uint8_t(addr));
  pc::outp(aport, uint8_t(addr >> 8));
  pc::outp(cport, uint8_t(count));
  pc::outp(cport, uint8_t(count >> 8));
  pc::outp(mask, uint8_t(ch & 3));
}
inline uint16_t dma_remaining(int ch) {
  const bool word = ch >= 4;
  const uint16_t port = word ? uint16_t(0xC2 + 4 * (ch - 4)) : uint16_t(2 * ch + 1);
  pc::outp(word ? 0xD8 : 0x0C, 0);
  const uint8_t lo = pc::inp(port);
  return uint16_t(lo | pc::inp(port) << 8);
}

// Card interrupts: the handler acknowledges as the driver does (mixer 82h on an SB16, else the
// 8-bit read) and counts.
inline int g_irqs = 0;
inline bool g_sb16_ack = true;
inline void card_isr() {
  ++g_irqs;
  if (g_sb16_ack) {
    const uint8_t st = mixer_read(0x82);
    if (st & 2) pc::inp(kBase + 0x0F);
    if (st & 1) pc::inp(kBase + 0x0E);
  } else {
    pc::inp(kBase + 0x0E);
  }
  pc::outp(0x20, 0x65);   // specific EOI, IRQ 5
}

class SoundHw : public testing::Test {
 protected:
  void SetUp() override {
    pc::boot();
    pc::set_deterministic(true);
    g_irqs = 0;
    g_sb16_ack = true;
    saved_ = pc::irq::get_vector(0x0D);
  }
  void TearDown() override {
    pc::irq::set_vector(0x0D, saved_);
    pc::sound::set_cards(pc::sound::kDefaultCards);
  }
  void cards(const char* text) { pc::sound::set_cards(text); }
  void hook_irq5() {
    pc::irq::set_vector(0x0D, card_isr);
    pc::outp(0x21, uint8_t(pc::inp(0x21) & ~0x20));
  }
  // Fills `n` bytes at `physical` with f(i).
  template <class F>
  void fill(uint32_t physical, uint32_t n, F f) {
    for (uint32_t i = 0; i < n; ++i) pc::poke8(physical + i, uint8_t(f(i)));
  }
  void run_for(uint64_t clocks) { pc::run_until(pc::now() + clocks); }

  pc::irq::Handler saved_ = nullptr;
};

// Zero crossings upward of one channel of interleaved stereo frames [from, to): a tone's frequency.
inline double frequency(const std::vector<int16_t>& st, int ch, size_t from, size_t to, double rate) {
  int ups = 0;
  size_t first = 0, last = 0;
  for (size_t i = from + 1; i < to; ++i) {
    if (st[2 * (i - 1) + ch] < 0 && st[2 * i + ch] >= 0) {
      if (ups == 0) first = i;
      last = i;
      ++ups;
    }
  }
  return ups > 1 ? (ups - 1) * rate / double(last - first) : 0;
}

}  // namespace sound_test
