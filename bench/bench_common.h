// What the drawing benchmarks share: one quiet machine for the whole program, video BIOS calls,
// the draw state of the two 320 x 200 screens, and memcpy as the measure to compare with.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/video/qzdraw.h"
#include "platform/pc.h"
#include "platform/present.h"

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

}  // namespace bench
