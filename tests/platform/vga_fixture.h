// Shared set-up of the video device tests: a booted machine in mode 13h, and the port sequences
// programs use to reach the other 256-colour layouts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/pc.h"
#include "platform/present.h"
#include "platform/vga.h"

namespace vgatest {

constexpr uint32_t kA000 = pc::vga::kWindowFirst;

inline pc::Regs int10(uint32_t eax, uint32_t ebx = 0, uint32_t ecx = 0, uint32_t edx = 0) {
  pc::Regs r;
  r.eax = eax;
  r.ebx = ebx;
  r.ecx = ecx;
  r.edx = edx;
  pc::int86(0x10, r);
  return r;
}

inline void crtc_out(uint8_t index, uint8_t v) {
  pc::outp(0x3D4, index);
  pc::outp(0x3D5, v);
}

inline uint8_t crtc_in(uint8_t index) {
  pc::outp(0x3D4, index);
  return pc::inp(0x3D5);
}

inline void attr_out(uint8_t index, uint8_t v) {
  pc::inp(0x3DA);   // the flip-flop to the index
  pc::outp(0x3C0, index);
  pc::outp(0x3C0, v);
  pc::outp(0x3C0, 0x20);
}

inline void map_mask(uint8_t m) { pc::outpw(0x3C4, uint16_t(m << 8 | 0x02)); }
inline void read_map(uint8_t p) { pc::outpw(0x3CE, uint16_t(p << 8 | 0x04)); }
inline void gc_out(uint8_t index, uint8_t v) { pc::outpw(0x3CE, uint16_t(v << 8 | index)); }

// Mode 13h made unchained: chain-4 off, byte addressing, `line_bytes` bytes a line in each plane.
inline void unchain(uint8_t line_bytes = 80) {
  pc::outpw(0x3C4, 0x0604);
  crtc_out(0x11, crtc_in(0x11) & 0x7F);
  crtc_out(0x14, 0x00);
  crtc_out(0x17, 0xE3);
  crtc_out(0x13, uint8_t(line_bytes / 2));
}

// A palette with a distinct colour for every index.
inline void ramp_palette() {
  pc::outp(0x3C8, 0);
  for (int i = 0; i < 256; ++i) {
    pc::outp(0x3C9, uint8_t(i & 63));
    pc::outp(0x3C9, uint8_t((i >> 2) ^ 21));
    pc::outp(0x3C9, uint8_t(63 - (i >> 2)));
  }
}

inline uint32_t rgb_of(uint8_t index) {
  uint8_t r, g, b;
  pc::vga::get_dac(index, r, g, b);
  return 0xFF000000u | pc::video::dac_to_8bit(r) << 16 | pc::video::dac_to_8bit(g) << 8 | pc::video::dac_to_8bit(b);
}

class VgaTest : public testing::Test {
 protected:
  void SetUp() override {
    pc::boot();
    pc::set_deterministic(true);
    pc::display::set_window_wanted(false);
    pc::display::set_frames_dir("");
    pc::vga::set_vesa_config({});
    int10(0x0013);
  }
};

}  // namespace vgatest
