// What the drawing benchmarks share: one quiet machine for the whole program, video BIOS calls,
// the draw state of the two 320 x 200 screens, and memcpy as the measure to compare with.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/video/qzdraw.h"
#include "platform/pc.h"
#include "platform/present.h"
#include "platform/vga.h"

namespace bench {

inline void int10(uint32_t eax, uint32_t ebx = 0) {
  pc::Regs r;
  r.eax = eax;
  r.ebx = ebx;
  pc::int86(0x10, r);
}

// Booted once, deterministic and without a window.
inline void machine() {
  static bool booted = false;
  if (booted) return;
  booted = true;
  pc::boot();
  pc::set_deterministic(true);
  pc::display::set_window_wanted(false);
}

// Mode 13h unchained to mode X (four planes, 80 bytes a line), drawn with a frame buffer of 800 lines.
inline void mode_x() {
  machine();
  int10(0x0013);
  pc::outpw(0x3C4, 0x0604);
  pc::outpw(0x3D4, 0x0014);
  pc::outpw(0x3D4, 0xE317);
  draw_state = draw_state_t{};
  draw_target::mode_x(320, 800, 320, 200).make_current();
}

// The chained mode 13h screen.
inline void mode_linear() {
  machine();
  int10(0x0013);
  draw_state = draw_state_t{};
  draw_target::linear(320, 200, 320, 200).make_current();
}

// memcpy of state.range(0) bytes.
inline void memcpy_bytes(benchmark::State& state) {
  std::vector<uint8_t> src(size_t(state.range(0)), 5), dst(size_t(state.range(0)));
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), dst.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// 256 colours that tell the indexes apart in a presented frame: red holds the low six bits, green
// the high two.
inline void index_palette() {
  for (int i = 0; i < 256; ++i) pc::vga::set_dac(uint8_t(i), uint8_t(i & 63), uint8_t(i >> 6), 0);
}

// The colour indexes of the picture the VGA shows, under index_palette.
inline std::vector<uint8_t> shown_indexes(int& w, int& h) {
  pc::video::Frame f;
  pc::video::present(f);
  w = f.width;
  h = f.height;
  std::vector<uint8_t> out(f.pixels.size());
  for (size_t i = 0; i < out.size(); ++i) {
    const uint32_t px = f.pixels[i];
    out[i] = uint8_t(((px >> 16) & 0xFF) >> 2 | (((px >> 8) & 0xFF) >> 2) << 6);
  }
  return out;
}

// Compares a w x h picture of colour indexes (rows of `stride`) with what it should be; a wrong pixel
// fails the benchmark, so a broken fast path cannot win. Call once, after the timed loop.
template <class Expected>
bool check_pixels(benchmark::State& state, const uint8_t* px, int w, int h, size_t stride, Expected&& expected) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t want = expected(x, y), got = px[size_t(y) * stride + size_t(x)];
      if (got == want) continue;
      char msg[96];
      std::snprintf(msg, sizeof msg, "wrong pixel at (%d, %d): %u, expected %u", x, y, got, want);
      state.SkipWithError(msg);
      return false;
    }
  return true;
}

// The same for the picture the VGA shows, which must be w x h.
template <class Expected>
bool check_shown(benchmark::State& state, int w, int h, Expected&& expected) {
  int fw = 0, fh = 0;
  const std::vector<uint8_t> px = shown_indexes(fw, fh);
  if (fw != w || fh != h) {
    state.SkipWithError("unexpected picture size");
    return false;
  }
  return check_pixels(state, px.data(), w, h, size_t(w), expected);
}

}  // namespace bench
