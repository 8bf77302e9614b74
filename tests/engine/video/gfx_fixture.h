// The video modes the drawing tests need, set through int 10h and the ports with the drawing state
// filled by hand; host surfaces made current as screenbase::on does; presented frames.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <cstring>
#include <vector>

#include "engine/core/qzerror.h"
#include "engine/core/qzstdfnc.h"
#include "engine/video/qzcopy.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzgfx.h"
#include "platform/pc.h"
#include "platform/present.h"
#include "platform/vga.h"
#include "tests/support/zemo_test.h"

namespace gfx_test {

// A palette in which every index has its own colour.
inline void distinct_palette() {
  uint8_t table[768];
  for (int i = 0; i < 256; ++i) {
    table[3 * i] = uint8_t(i & 63);
    table[3 * i + 1] = uint8_t(i >> 2);
    table[3 * i + 2] = uint8_t((i * 7) & 63);
  }
  gfx_set_dac_nowait(0, 256, table, 0);
}

inline uint32_t argb(uint8_t index) {
  using pc::video::dac_to_8bit;
  return 0xFF000000u | dac_to_8bit(uint8_t(index & 63)) << 16 | dac_to_8bit(uint8_t(index >> 2)) << 8 |
         dac_to_8bit(uint8_t((index * 7) & 63));
}

inline void int10(uint32_t ax, uint32_t bx = 0) {
  pc::Regs r;
  r.eax = ax;
  r.ebx = bx;
  pc::int86(0x10, r);
}

inline void crtc(uint8_t index, uint8_t v) {
  pc::outp(0x3D4, index);
  pc::outp(0x3D5, v);
}

// The real screen's record from the drawing state, as a mode set leaves them.
inline void save_screen_state(int16_t display_shift = 0) {
  draw_target t = draw_target::current();
  t.origin_x = t.origin_y = 0;
  t.save_as_screen();
  screen_state.display_shift = display_shift;
}

// The drawing and screen state as at start, graphics on, a 32-bit bus.
inline void reset_drawing() {
  draw_state = draw_state_t{};
  screen_state = screen_state_t{};
  draw_state.graphics_on = 1;
  draw_state.bus_width = 4;
}
inline void reset_state() {
  pc::boot();
  pc::set_deterministic(true);
  reset_drawing();
}

// Chained 320 x 200 (model 1).
inline void mode_linear() {
  reset_state();
  int10(0x0013);
  draw_target::linear(320, 200, 320, 200).make_current();
  save_screen_state();
  distinct_palette();
}

// Unchained 320 x 200 with a virtual width of vw (model 0).
inline void mode_x(uint16_t vw = 320) {
  reset_state();
  int10(0x0013);
  pc::outpw(0x3C4, 0x0604);   // chain-4 and odd/even off
  crtc(0x14, 0x00);           // doubleword addressing off
  crtc(0x17, 0xE3);           // byte mode
  crtc(0x13, uint8_t(vw / 8));
  draw_target::mode_x(vw, uint16_t(256000u / vw), 320, 200).make_current();
  save_screen_state();
  distinct_palette();
}

// VESA 640 x 480 through the banked window (model 3) with the given window layout.
inline void mode_banked(uint32_t granularity_kb, bool separate_windows) {
  reset_state();
  pc::vga::set_vesa_config({granularity_kb, separate_windows});
  int10(0x4F02, 0x101);
  draw_target::banked(640, 480, 640, 65536 / 640 + 480, 0xA0000).make_current();
  draw_state.read_base = 0xA0000;
  draw_state.read_window = 0;
  draw_state.write_window = separate_windows ? 1 : 0;
  draw_state.granularity = int16_t(granularity_kb);
  draw_state.bank_step = int16_t(64 / granularity_kb);
  draw_state.bank = 1000;
  save_screen_state(DISPLAY_SHIFT_VESA);
  distinct_palette();
}

// A host surface with guard bytes behind its block.
struct HostSurface {
  static constexpr size_t kGuard = 64;
  std::vector<uint8_t> block;
  gfx_surface s;

  HostSurface(uint16_t w, uint16_t h, uint8_t type, uint8_t fill = 0) {
    const uint16_t bpl = type == MODEL_PLANES ? uint16_t(w / 4) : w;
    block.assign(size_t(w) * h + kGuard, fill);
    std::memset(block.data() + size_t(w) * h, 0xA5, kGuard);
    s.width = w;
    s.bytes_per_line = bpl;
    s.height = h;
    s.type = type;
    for (int p = 0; p < 4; ++p) s.planes[p] = block.data() + (type == MODEL_PLANES ? size_t(p) * h * bpl : 0);
  }
  bool guard_intact() const {
    for (size_t i = block.size() - kGuard; i < block.size(); ++i)
      if (block[i] != 0xA5) return false;
    return true;
  }
  uint8_t pixel(int x, int y) const { return gfx_screenbase_get_pixel(x, y, s); }
};

// The drawing state as screenbase::on leaves it for a surface, and back as screenbase::off does.
inline void surface_on(const HostSurface& hs) {
  const gfx_surface& s = hs.s;
  draw_target::host(s.type, s.planes, s.width, s.height, s.bytes_per_line, uint32_t(s.bytes_per_line) * s.height)
      .make_current();
}

inline void surface_off() { draw_target::screen().make_current(); }

inline pc::video::Frame frame() {
  pc::video::Frame f;
  pc::video::present(f);
  return f;
}

// Frame pixels as palette indices cannot be read back; compare against expected indices instead.
inline ::testing::AssertionResult frame_shows(const pc::video::Frame& f, int w, int h, const std::vector<uint8_t>& want) {
  if (f.width < w || f.height < h) return ::testing::AssertionFailure() << "frame " << f.width << "x" << f.height;
  int bad = 0;
  std::string first;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      const uint8_t c = x < w && y < h ? want[size_t(y) * w + x] : 0;
      if (f.at(x, y) != argb(c)) {
        if (!bad++) first = (std::ostringstream() << "(" << x << ", " << y << ") should be " << int(c)).str();
      }
    }
  if (!bad) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << bad << " pixels differ, first " << first;
}

// The colour index of every pixel of the presented frame (the test palette is one to one).
inline std::vector<uint8_t> shown(const pc::video::Frame& f) {
  static const std::vector<std::pair<uint32_t, uint8_t>> by_colour = [] {
    std::vector<std::pair<uint32_t, uint8_t>> v;
    for (int i = 0; i < 256; ++i) v.push_back({argb(uint8_t(i)), uint8_t(i)});
    std::sort(v.begin(), v.end());
    return v;
  }();
  std::vector<uint8_t> out(f.pixels.size());
  for (size_t i = 0; i < out.size(); ++i) {
    auto it = std::lower_bound(by_colour.begin(), by_colour.end(), std::pair{f.pixels[i], uint8_t(0)});
    out[i] = it != by_colour.end() && it->first == f.pixels[i] ? it->second : 0xEE;
  }
  return out;
}

// Writes colour fn(x, y) into the pixels of the real screen's visible area (or its whole frame
// buffer) straight into video memory, by the layout of the model.
template <class F>
void paint(F fn, bool whole_buffer = false) {
  const int vw = screen_state.virtual_width;
  const int w = whole_buffer ? vw : int(screen_state.screen_width);
  const int h = whole_buffer ? screen_state.virtual_height : int(screen_state.screen_height);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t c = uint8_t(fn(x, y));
      switch (screen_state.model) {
        case MODEL_MODEX: pc::vga::plane(x & 3)[y * (vw / 4) + x / 4] = c; break;
        case MODEL_LINEAR: {
          const int o = y * vw + x;
          pc::vga::plane(o & 3)[o & ~3] = c;
          break;
        }
        case MODEL_BANKED: pc::vga::svga_memory()[size_t(y) * vw + x] = c; break;
        default: break;
      }
    }
}

// The fatal path caught over a fresh drawing state: a C: drive for the debug log, the exit turned
// into an exception.
class FatalTest : public zemo_test::MachineTest {
 protected:
  explicit FatalTest(std::string prefix) : MachineTest(std::move(prefix)) {}
  void SetUp() override {
    MachineTest::SetUp();
    reset_drawing();
  }
  static int exit_status(const std::function<void()>& f) { return zemo_test::status_if_exits(f); }
};

#ifdef ZEMO_CHECKED
class CheckedTest : public FatalTest {
 protected:
  CheckedTest() : FatalTest("vdraw") {}
};
#endif

}  // namespace gfx_test
