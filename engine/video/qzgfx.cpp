// Drawing primitives in the four frame-buffer models, and the display registers.
#include "engine/video/qzgfx.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/core/qzerror.h"
#include "engine/video/qzpal.h"
#include "platform/pc.h"
#include "platform/vga.h"

namespace {

// VGA registers here come in index and data pairs at neighbouring ports. The sequencer and
// graphics controller are written with one 16-bit write, the CRTC with two 8-bit writes.
constexpr uint16_t kSeq = 0x3C4, kGc = 0x3CE, kCrtcIndex = 0x3D4, kCrtcData = 0x3D5;
// The attribute controller takes index and data in turn through 0x3C0. Reading the input status at
// 0x3DA resets it to expect an index, which is why that read comes before each attribute sequence
// below.
constexpr uint16_t kAttr = 0x3C0, kAttrRead = 0x3C1, kInputStatus = 0x3DA, kDacWrite = 0x3C8, kDacData = 0x3C9;
constexpr uint8_t kRetraceBit = 0x08;
constexpr uint32_t kWindowSize = 0x10000;

// The low two bits choose the plane, so callers may pass an x coordinate as it is; a negative x
// also lands on the right plane.
uint8_t* host(int p) { return reinterpret_cast<uint8_t*>(draw_state.host_planes[p & 3]); }

// Offsets are computed wide: a negative coordinate gives a huge offset, which the checks reject.
inline uint64_t offset_of(int64_t x, int64_t y, uint32_t bpl) { return uint64_t(y * int64_t(bpl) + x); }

inline bool host_ok(uint64_t off, uint64_t n) { return gfx_in_range(off, n, draw_state.host_plane_bytes); }
// The subtraction is unsigned: an address below 0xA0000 wraps to a huge offset and is rejected
// like one behind the window.
inline bool window_ok(uint64_t linear, uint64_t n) { return gfx_in_range(linear - 0xA0000u, n, kWindowSize); }

// Rows first, first + stride, ... of n bytes each lie in [first, last row's end).
inline uint64_t rows_span(uint64_t stride, int h, uint64_t n) { return uint64_t(h - 1) * stride + n; }

// The scroll interrupt writes the display origin too.
void store_origin(uint16_t& field, uint16_t v) { std::atomic_ref<uint16_t>(field).store(v); }
uint16_t load_origin(uint16_t& field) { return std::atomic_ref<uint16_t>(field).load(); }

// Mode X writes plane by plane; the mask last written is kept so a line sets it only on a change.
struct modex_mask {
  // -1 equals no 8-bit mask, so the first set always reaches the register. Each line needs a fresh
  // object, because other drawing changes the register without telling this cache.
  int current = -1;
  void set(uint8_t m) {
    if (current != m) gfx_map_mask(m);
    current = m;
  }
};

// Planes from x to the end of its byte: x & 3 = 1 gives 0x0E, planes 1 to 3.
inline uint8_t left_mask(int x) { return uint8_t((0x0F << (x & 3)) & 0x0F); }
// Planes from the start of the byte up to x: x & 3 = 1 gives 0x03, planes 0 and 1.
inline uint8_t right_mask(int x) { return uint8_t((2 << (x & 3)) - 1); }

// ---------------------------------------------------------------- runs of pixels per model
// n >= 1 pixels from (x, y) to the right.
void span(int x, int n, int y, uint8_t c) {
  // The checks below test the run against the whole buffer or window, not against the line, and a
  // run that fails is dropped entirely rather than clipped.
  const uint32_t bpl = draw_state.bytes_per_line;
  switch (gfx_current_target()) {
    case gfx_target::ModeX: {
      // Four neighbouring pixels share one address, one in each plane. For x = 5 and n = 10 the
      // run ends at 14 and covers bytes 1 to 3: mask 0x0E, then 0x0F for the middle, then 0x07,
      // which is 3 + 4 + 3 pixels.
      const int xe = x + n - 1;
      const uint64_t row = uint64_t(draw_state.base) + offset_of(0, y, bpl);
      const uint64_t b0 = row + uint64_t(int64_t(x) >> 2), b1 = row + uint64_t(int64_t(xe) >> 2);
      if (!window_ok(b0, b1 - b0 + 1)) return;
      const uint8_t lm = left_mask(x), rm = right_mask(xe);
      // Both ends lie in one byte, so only planes in both masks may be written: pixels 5 and 6
      // give 0x0E & 0x07 = 0x06.
      if (b0 == b1) {
        gfx_map_mask(lm & rm);
        pc::vga::write8(uint32_t(b0), c);
        return;
      }
      gfx_map_mask(lm);
      pc::vga::write8(uint32_t(b0), c);
      // With only two bytes there is no middle, and the fill and its mask change are skipped.
      if (b1 - b0 >= 2) {
        gfx_map_mask(0x0F);
        pc::vga::fill(uint32_t(b0 + 1), c, size_t(b1 - b0 - 1));
      }
      gfx_map_mask(rm);
      pc::vga::write8(uint32_t(b1), c);
      return;
    }
    case gfx_target::Chain4: {
      const uint64_t off = uint64_t(draw_state.base - 0xA0000u) + offset_of(x, y, bpl);
      // The range is tested before the offset is narrowed to 32 bits; a huge offset cut short
      // could otherwise look valid.
      if (gfx_in_range(off, uint64_t(n), kWindowSize)) gfx_chain4_fill(uint32_t(off), c, size_t(n));
      return;
    }
    case gfx_target::HostLinear: {
      const uint64_t off = offset_of(x, y, bpl);
      if (host_ok(off, uint64_t(n))) std::memset(host(0) + off, c, size_t(n));
      return;
    }
    case gfx_target::Planes: {
      const int xe = x + n - 1;
      for (int p = 0; p < 4; ++p) {
        // The first pixel at or after x that belongs to plane p. For x = 5 and plane 0 this is 5 +
        // 3 = 8; a run ending at 10 then has one pixel there, while plane 1 has two, 5 and 9.
        const int first = x + ((p - x) & 3);
        if (first > xe) continue;
        const uint64_t off = offset_of(int64_t(first) >> 2, y, bpl), count = uint64_t((xe - first) / 4 + 1);
        if (host_ok(off, count)) std::memset(host(p) + off, c, size_t(count));
      }
      return;
    }
    case gfx_target::Banked: {
      const uint64_t off = offset_of(x, y, bpl);
      // The limit is the 32-bit offset of the banked functions; they split it into bank and window
      // position themselves.
      if (gfx_in_range(off, uint64_t(n), uint64_t(1) << 32)) gfx_banked_fill(draw_state.base, uint32_t(off), c, size_t(n));
      return;
    }
    case gfx_target::None: return;
  }
}

// One pixel, with the mode X mask cached across calls of one line.
void plot(int x, int y, uint8_t c, modex_mask& mask) {
  // The offset is worked out anew for each pixel, so lines of any slope can share this function.
  // Only the ModeX case uses the mask.
  const uint32_t bpl = draw_state.bytes_per_line;
  switch (gfx_current_target()) {
    case gfx_target::ModeX: {
      const uint64_t a = uint64_t(draw_state.base) + offset_of(int64_t(x) >> 2, y, bpl);
      if (!window_ok(a, 1)) return;
      mask.set(uint8_t(1u << (x & 3)));
      pc::vga::write8(uint32_t(a), c);
      return;
    }
    case gfx_target::Chain4: {
      const uint64_t a = uint64_t(draw_state.base) + offset_of(x, y, bpl);
      if (window_ok(a, 1)) pc::vga::write8(uint32_t(a), c);
      return;
    }
    case gfx_target::HostLinear: {
      const uint64_t off = offset_of(x, y, bpl);
      if (host_ok(off, 1)) host(0)[off] = c;
      return;
    }
    case gfx_target::Planes: {
      const uint64_t off = offset_of(int64_t(x) >> 2, y, bpl);
      if (host_ok(off, 1)) host(x)[off] = c;
      return;
    }
    case gfx_target::Banked: {
      const uint64_t off = offset_of(x, y, bpl);
      if (gfx_in_range(off, 1, uint64_t(1) << 32)) gfx_banked_put(draw_state.base, uint32_t(off), c);
      return;
    }
    case gfx_target::None: return;
  }
}

// The Bresenham loop of the banked model's draw_line: from (x0, y0) towards (x1, y1).
void banked_line(int x0, int y0, int x1, int y1, uint8_t c) {
  // plot requires a mask object even where its target does not use one.
  modex_mask mask;
  // This case must stay apart: with dx and dy both 0 the inner loop below would start at e = 0,
  // subtract 0 and never end.
  if (x0 == x1 && y0 == y1) {
    plot(x0, y0, c, mask);
    return;
  }
  const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  const int sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
  int x = x0, y = y0;
  // The longer axis advances once per pixel and e decides when the other follows. From (0,0) to
  // (1,2), e starts at 0 and the pixels are (0,0), (1,1), (1,2). The ends are not sorted, so
  // direction matters: from (1,2) to (0,0) the middle pixel is (0,1).
  if (dx < dy) {
    int e = 2 * dx - dy;
    for (int i = 0; i <= dy; ++i) {
      plot(x, y, c, mask);
      while (e >= 0) {
        e -= 2 * dy;
        x += sx;
      }
      e += 2 * dx;
      y += sy;
    }
  } else {
    int e = 2 * dy - dx;
    // The count includes both ends, so dx + 1 pixels are drawn.
    for (int i = 0; i <= dx; ++i) {
      plot(x, y, c, mask);
      while (e >= 0) {
        e -= 2 * dx;
        y += sy;
      }
      e += 2 * dy;
      x += sx;
    }
  }
}

// ---------------------------------------------------------------- retrace
bool in_retrace() { return pc::inp(kInputStatus) & kRetraceBit; }
// Returns at once when a retrace is already running, possibly near its end. gfx_wait_retrace first
// lets such a retrace pass.
void wait_retrace_start() {
  while (!in_retrace()) {
  }
}

void write_crtc(uint8_t index, uint8_t v) {
  pc::outp(kCrtcIndex, index);
  pc::outp(kCrtcData, v);
}

// The CRTC start address, then the pixel panning in the next retrace (steps 3 and 5 of the display
// start).
void crtc_display_start(uint32_t start, uint8_t pan) {
  // The start address is written outside the retrace and taken over by the CRTC at the next one,
  // while the panning acts when written. Writing the panning in that same retrace lets both change
  // for the same frame.
  gfx_wait_retrace_end();
  {
    // Interrupts stay off so that no handler can select another CRTC register between an index and
    // its data. The block ends before the wait, which may last almost a whole frame.
    pc::InterruptsOff off;
    write_crtc(0x0C, uint8_t(start >> 8));
    write_crtc(0x0D, uint8_t(start));
  }
  wait_retrace_start();
  pc::InterruptsOff off;
  pc::inp(kInputStatus);   // the attribute controller's flip-flop to the index
  // An index written without bit 5 blanks the display, hence the closing write of 0x20. Interrupts
  // stay off to the end, since a handler touching this port would swap index and data.
  pc::outp(kAttr, 0x13);
  pc::outp(kAttr, pan);
  pc::outp(kAttr, 0x20);   // the display back on
}

// The visible screen must fit wholly inside the virtual one: with 320 of 640 pixels visible, x may
// be 0 to 320. Negative values are rejected before the unsigned sums, where they would wrap.
bool display_start_allowed(int x, int y) {
  return x >= 0 && y >= 0 && uint64_t(x) + screen_state.screen_width <= draw_state.virtual_width &&
         uint64_t(y) + screen_state.screen_height <= draw_state.virtual_height;
}

// Both states hold a copy of the origin; changing one without the other would let drawing and
// display disagree.
void set_origin(int x, int y) {
  store_origin(draw_state.origin_x, uint16_t(x));
  store_origin(draw_state.origin_y, uint16_t(y));
  store_origin(screen_state.origin_x, uint16_t(x));
  store_origin(screen_state.origin_y, uint16_t(y));
}

// first counts entries in the table and dac_start names the first DAC register, so a part of a
// table can go anywhere. first = 16 and count = 2 sends bytes 48 to 53.
void upload_dac(int first, int count, const uint8_t* table, int dac_start) {
  if (count <= 0) return;
  // The DAC register number is written once and advances by itself after every three data bytes. A
  // handler writing to the DAC in between would send the remaining colours to the wrong registers.
  pc::InterruptsOff off;
  pc::outp(kDacWrite, uint8_t(dac_start));
  const uint8_t* p = table + size_t(first) * 3;
  for (int i = 0; i < count * 3; ++i) pc::outp(kDacData, p[i]);
}

}  // namespace

// ---------------------------------------------------------------- accessors
bool gfx_range_fault(uint64_t offset, uint64_t n, uint64_t size) {
  // The result is false in all cases, so a range check can return this call directly. The casts
  // give the arguments the exact type that %llu expects.
  SET_ERROR_LOCATION();
  fatal_error("Drawing outside the surface (offset %llu, %llu bytes, surface %llu bytes)",
              static_cast<unsigned long long>(offset), static_cast<unsigned long long>(n),
              static_cast<unsigned long long>(size));
  return false;
}

// The low byte selects sequencer register 2 and the high byte is its value: mask 0x05 goes out as
// 0x0502. Planes whose bit is 0 keep their contents on a write.
void gfx_map_mask(uint8_t mask) { pc::outpw(kSeq, uint16_t(0x02 | (mask & 0x0F) << 8)); }
// Selects the plane that CPU reads see, through graphics register 4. It is independent of the
// write mask, so reading and writing each need their own selection.
void gfx_read_map(uint8_t plane) { pc::outpw(kGc, uint16_t(0x04 | (plane & 3) << 8)); }

void gfx_set_bank(int16_t bank, int32_t window) {
  // Skips the BIOS call when the pair is already set. The cache holds just one pair, so
  // alternating between different read and write windows calls the BIOS at each change. Code that
  // moves a window by other means must keep these two fields correct.
  if (draw_state.bank == bank && draw_state.bank_window == window) return;
  pc::Regs r;
  r.eax = 0x4F05;
  r.ebx = uint32_t(window) & 0xFF;   // BH 0: set the window position
  r.edx = uint16_t(bank);
  pc::int86(0x10, r);
#ifdef ZEMO_CHECKED
  // 0x004F is the VESA answer for success. On failure the cached pair stays as it was, so the same
  // request is not taken as done next time.
  if (r.ax() != 0x004F) {
    SET_ERROR_LOCATION();
    fatal_error("Bank %d of window %d outside the video memory", int(bank), int(window));
    return;
  }
#endif
  draw_state.bank = bank;
  draw_state.bank_window = window;
}

namespace {
// Runs through the banked window: f(window offset, index into the run, count) for each piece up to a
// window end. Reaching the window end always moves to the next bank, even when the run ends there.
template <class F>
void banked_runs(uint32_t offset, size_t n, int32_t window, F&& f) {
  if (n == 0) return;
  // bank_step is the number of bank units in 64 KB. With a step of 16, offset 0x2FFF0 gives bank
  // 32 and window position 0xFFF0; a run of 0x20 bytes writes 0x10 there and 0x10 at position 0 of
  // bank 48.
  int16_t bank = int16_t((offset >> 16) * uint32_t(draw_state.bank_step));
  uint32_t in = offset & 0xFFFF;
  gfx_set_bank(bank, window);
  size_t done = 0;
  for (;;) {
    // A piece never crosses the window end, so the position can reach kWindowSize but not pass it,
    // and the equality test below is enough.
    const size_t k = std::min<size_t>(n - done, kWindowSize - in);
    f(in, done, k);
    done += k;
    in += uint32_t(k);
    if (in == kWindowSize) {
      bank = int16_t(bank + draw_state.bank_step);
      gfx_set_bank(bank, window);
      in = 0;
    }
    if (done == n) return;
  }
}
}  // namespace

void gfx_banked_fill(uint32_t base, uint32_t offset, uint8_t colour, size_t n) {
  // The lambda ignores the index into the run, as every byte gets the same colour.
  banked_runs(offset, n, draw_state.write_window, [&](uint32_t in, size_t, size_t k) {
    if (window_ok(uint64_t(base) + in, k)) pc::vga::fill(base + in, colour, k);
  });
}

void gfx_banked_write(uint32_t base, uint32_t offset, const uint8_t* src, size_t n) {
  banked_runs(offset, n, draw_state.write_window, [&](uint32_t in, size_t i, size_t k) {
    if (window_ok(uint64_t(base) + in, k)) pc::vga::write_block(base + in, src + i, k);
  });
}

void gfx_banked_write_transparent(uint32_t base, uint32_t offset, const uint8_t* src, size_t n) {
  banked_runs(offset, n, draw_state.write_window, [&](uint32_t in, size_t i, size_t k) {
    if (!window_ok(uint64_t(base) + in, k)) return;
    // Source bytes of 0 leave the screen as it is, so pixels are written one by one instead of as
    // a block.
    for (size_t j = 0; j < k; ++j)
      if (src[i + j]) pc::vga::write8(base + in + uint32_t(j), src[i + j]);
  });
}

void gfx_banked_read(uint32_t offset, uint8_t* dst, size_t n) {
  // Reading uses its own base and window, since a card may offer different windows for reading and
  // writing. Bytes of dst whose piece fails the check keep their old values.
  const uint32_t base = draw_state.read_base;
  banked_runs(offset, n, draw_state.read_window, [&](uint32_t in, size_t i, size_t k) {
    if (window_ok(uint64_t(base) + in, k)) pc::vga::read_block(base + in, dst + i, k);
  });
}

void gfx_banked_put(uint32_t base, uint32_t offset, uint8_t colour) {
  // Only the bank of this one pixel is selected; unlike the runs, the last byte of a window does
  // not move on to the next bank.
  gfx_set_bank(int16_t((offset >> 16) * uint32_t(draw_state.bank_step)), draw_state.write_window);
  const uint64_t a = uint64_t(base) + (offset & 0xFFFF);
  if (window_ok(a, 1)) pc::vga::write8(uint32_t(a), colour);
}

uint8_t gfx_banked_get(uint32_t offset) {
  gfx_set_bank(int16_t((offset >> 16) * uint32_t(draw_state.bank_step)), draw_state.read_window);
  const uint64_t a = uint64_t(draw_state.read_base) + (offset & 0xFFFF);
  return window_ok(a, 1) ? pc::vga::read8(uint32_t(a)) : 0;
}

void gfx_chain4_fill(uint32_t offset, uint8_t colour, size_t n) {
  // The offset counts from the start of the window at 0xA0000, not from draw_state.base; callers
  // add the difference before calling.
  if (gfx_in_range(offset, n, kWindowSize)) std::memset(pc::vga::chained() + offset, colour, n);
}

void gfx_chain4_write(uint32_t offset, const uint8_t* src, size_t n) {
  if (gfx_in_range(offset, n, kWindowSize)) std::memcpy(pc::vga::chained() + offset, src, n);
}

void gfx_chain4_read(uint32_t offset, uint8_t* dst, size_t n) {
  if (gfx_in_range(offset, n, kWindowSize)) std::memcpy(dst, pc::vga::chained() + offset, n);
}

// ---------------------------------------------------------------- primitives
void gfx_put_pixel(int x, int y, uint8_t colour) {
  // The mask object lives for one pixel, so in mode X each call writes the register again. Lines
  // share one object between their pixels instead.
  modex_mask mask;
  plot(x, y, colour, mask);
}

// Gives 0 for a position outside the surface and for no target, which a caller cannot tell from a
// pixel of colour 0.
uint8_t gfx_get_pixel(int x, int y) {
  const uint32_t bpl = draw_state.bytes_per_line;
  switch (gfx_current_target()) {
    case gfx_target::ModeX: {
      const uint64_t a = uint64_t(draw_state.base) + offset_of(int64_t(x) >> 2, y, bpl);
      if (!window_ok(a, 1)) return 0;
      // The plane must be selected before the read, because all four planes answer at the same
      // address.
      gfx_read_map(uint8_t(x & 3));
      return pc::vga::read8(uint32_t(a));
    }
    case gfx_target::Chain4: {
      const uint64_t a = uint64_t(draw_state.base) + offset_of(x, y, bpl);
      return window_ok(a, 1) ? pc::vga::read8(uint32_t(a)) : 0;
    }
    case gfx_target::HostLinear: {
      const uint64_t off = offset_of(x, y, bpl);
      return host_ok(off, 1) ? host(0)[off] : 0;
    }
    case gfx_target::Planes: {
      const uint64_t off = offset_of(int64_t(x) >> 2, y, bpl);
      return host_ok(off, 1) ? host(x)[off] : 0;
    }
    case gfx_target::Banked: {
      const uint64_t off = offset_of(x, y, bpl);
      return gfx_in_range(off, 1, uint64_t(1) << 32) ? gfx_banked_get(uint32_t(off)) : 0;
    }
    case gfx_target::None: return 0;
  }
  return 0;
}

void gfx_hline(uint8_t colour, int x0, int x1, int y) {
  // Both ends are drawn and may come in either order; sorting them guarantees the run of at least
  // one pixel that span needs.
  if (x0 > x1) std::swap(x0, x1);
  span(x0, x1 - x0 + 1, y, colour);
}

void gfx_vline(int x, int y0, int y1, uint8_t colour) {
  if (y0 > y1) std::swap(y0, y1);
  const int n = y1 - y0 + 1;
  const uint32_t bpl = draw_state.bytes_per_line;
  switch (gfx_current_target()) {
    case gfx_target::ModeX: {
      const uint64_t a = uint64_t(draw_state.base) + offset_of(int64_t(x) >> 2, y0, bpl);
      // One check covers the whole column: with 80 bytes a line, 3 rows span 2 x 80 + 1 = 161
      // bytes. After it the loop needs no further test.
      if (!window_ok(a, rows_span(bpl, n, 1))) return;
      // x is the same in every row, so one mask serves the whole column.
      gfx_map_mask(uint8_t(1u << (x & 3)));
      for (int i = 0; i < n; ++i) pc::vga::write8(uint32_t(a + uint64_t(i) * bpl), colour);
      return;
    }
    case gfx_target::Chain4: {
      const uint64_t a = uint64_t(draw_state.base) + offset_of(x, y0, bpl);
      if (!window_ok(a, rows_span(bpl, n, 1))) return;
      for (int i = 0; i < n; ++i) pc::vga::write8(uint32_t(a + uint64_t(i) * bpl), colour);
      return;
    }
    case gfx_target::HostLinear:
    case gfx_target::Planes: {
      // The two host layouts differ only in the plane and in the byte within the line; the walk
      // down the column is the same.
      const bool planes = gfx_current_target() == gfx_target::Planes;
      const uint64_t off = planes ? offset_of(int64_t(x) >> 2, y0, bpl) : offset_of(x, y0, bpl);
      if (!host_ok(off, rows_span(bpl, n, 1))) return;
      uint8_t* p = host(planes ? x : 0) + off;
      for (int i = 0; i < n; ++i, p += bpl) *p = colour;
      return;
    }
    case gfx_target::Banked: {
      const uint64_t off = offset_of(x, y0, bpl);
      if (!gfx_in_range(off, rows_span(bpl, n, 1), uint64_t(1) << 32)) return;
      const uint32_t base = draw_state.base;
      int16_t bank = int16_t((uint32_t(off) >> 16) * uint32_t(draw_state.bank_step));
      uint32_t in = uint32_t(off) & 0xFFFF;
      gfx_set_bank(bank, draw_state.write_window);
      for (int i = 0; i < n; ++i) {
        if (window_ok(uint64_t(base) + in, 1)) pc::vga::write8(base + in, colour);
        in += bpl;
        // One subtraction is enough as long as a line is no longer than the window. From 0xFFC0 a
        // line of 320 bytes leads to 0x10100, which becomes 0x100 in the next bank.
        if (in >= kWindowSize) {
          in -= kWindowSize;
          bank = int16_t(bank + draw_state.bank_step);
          gfx_set_bank(bank, draw_state.write_window);
        }
      }
      return;
    }
    case gfx_target::None: return;
  }
}

void gfx_line(int x0, int y0, int x1, int y1, uint8_t colour) {
  const int dx = std::abs(x1 - x0);
  if (dx == 0) return gfx_vline(x0, y0, y1, colour);
  const int dy = std::abs(y1 - y0);
  if (dy == 0) return gfx_hline(colour, x0, x1, y0);
  modex_mask mask;
  // The ends are sorted along the longer axis, so a line covers the same pixels whichever end is
  // given first, unlike banked_line.
  if (dy >= dx) {
    if (y0 > y1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    const int sx = x1 > x0 ? 1 : -1;
    // d holds the error for the next step: incr2 is added when x moves, incr1 when it stays. From
    // (0,0) to (2,4) d starts at 0 and the columns of the five rows are 0, 1, 1, 2, 2.
    const int incr1 = 2 * dx, incr2 = 2 * (dx - dy);
    int d = 2 * dx - dy, x = x0;
    for (int y = y0; y <= y1; ++y) {
      plot(x, y, colour, mask);
      if (d >= 0) {
        d += incr2;
        x += sx;
      } else {
        d += incr1;
      }
    }
  } else {
    if (x0 > x1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    const int sy = y1 > y0 ? 1 : -1;
    const int incr1 = 2 * dy, incr2 = 2 * (dy - dx);
    int d = 2 * dy - dx, y = y0;
    // x changes at every pixel here, so in mode X each one needs a new mask; in the steep case
    // above, pixels under each other reuse it.
    for (int x = x0; x <= x1; ++x) {
      plot(x, y, colour, mask);
      if (d >= 0) {
        d += incr2;
        y += sy;
      } else {
        d += incr1;
      }
    }
  }
}

void gfx_fill_rect(int x, int y, int w, int h, uint8_t colour) {
  // Empty, negative and very large sizes draw nothing; the rectangle is not cut down to fit.
  if (w <= 0 || h <= 0 || w > 0x7FFF || h > 0x7FFF) return;
  const uint32_t bpl = draw_state.bytes_per_line;
  switch (gfx_current_target()) {
    case gfx_target::ModeX: {
      // The map mask is written as column by column: the left bytes' mask, the right bytes' mask,
      // then all planes for the middle (a mask of all four planes joins its column to the middle);
      // the rows are then filled in one pass with the edge columns masked.
      const int xe = x + w - 1;
      const uint64_t row0 = uint64_t(draw_state.base) + offset_of(0, y, bpl);
      const uint64_t b0 = uint64_t(int64_t(x) >> 2), b1 = uint64_t(int64_t(xe) >> 2);
      // The whole rectangle is checked at once, so a single byte outside the window drops all of
      // it.
      if (!window_ok(row0 + b0, rows_span(bpl, h, b1 - b0 + 1))) return;
      const uint8_t lm = left_mask(x), rm = right_mask(xe);
      if (b0 == b1) {
        gfx_map_mask(lm & rm);
        for (int i = 0; i < h; ++i) pc::vga::write8(uint32_t(row0 + uint64_t(i) * bpl + b0), colour);
        return;
      }
      // For x = 1 and w = 8 the pixels end at 8 in bytes 0 to 2, and the masks written are 0x0E,
      // 0x01 and 0x0F. For x = 0 and w = 8 both edge masks are full and only 0x0F is written.
      if (lm != 0x0F) gfx_map_mask(lm);
      if (rm != 0x0F) gfx_map_mask(rm);
      if (b1 - b0 >= 2 || lm == 0x0F || rm == 0x0F) gfx_map_mask(0x0F);
      pc::vga::fill_rows(uint32_t(row0 + b0), colour, size_t(b1 - b0 + 1), size_t(h), bpl, lm, 0x0F, rm);
      return;
    }
    case gfx_target::Chain4:
    case gfx_target::HostLinear:
    case gfx_target::Banked:
      // A row as wide as the line ends where the next begins, so all rows form one unbroken run.
      if (uint32_t(w) == bpl) {
        // Whole lines: one run.
        const uint64_t off = offset_of(x, y, bpl), n = uint64_t(w) * uint64_t(h);
        if (gfx_current_target() == gfx_target::Chain4) {
          const uint64_t o = uint64_t(draw_state.base - 0xA0000u) + off;
          if (gfx_in_range(o, n, kWindowSize)) gfx_chain4_fill(uint32_t(o), colour, size_t(n));
        } else if (gfx_current_target() == gfx_target::HostLinear) {
          if (host_ok(off, n)) std::memset(host(0) + off, colour, size_t(n));
        } else if (gfx_in_range(off, n, uint64_t(1) << 32)) {
          gfx_banked_fill(draw_state.base, uint32_t(off), colour, size_t(n));
        }
        return;
      }
      [[fallthrough]];
    case gfx_target::Planes:
      // Here each row is checked by span on its own, so rows inside the surface are drawn even
      // when others are rejected.
      for (int i = 0; i < h; ++i) span(x, w, y + i, colour);
      return;
    case gfx_target::None: return;
  }
}

void gfx_clear() {
  const uint32_t sw = draw_state.screen_width, sh = draw_state.screen_height, bpl = draw_state.bytes_per_line;
  if (sw == 0 || sh == 0) return;
  switch (gfx_current_target()) {
    case gfx_target::ModeX: {
      // A plane holds a quarter of the visible pixels: 320 pixels are 80 bytes a row, and
      // line_skip is the distance from there to the next row.
      const uint32_t n = sw / 4, step = n + draw_state.line_skip;
      const uint64_t start =
          uint64_t(draw_state.base) + offset_of(load_origin(draw_state.origin_x) / 4, load_origin(draw_state.origin_y), bpl);
      // Mode X clears the visible part at the current display origin. The check spans all rows,
      // which lets the fills below go without one.
      if (n == 0 || !window_ok(start, rows_span(step, int(sh), n))) return;
      for (int p = 0; p < 4; ++p) {
        gfx_map_mask(uint8_t(1u << p));
        if (step == n) {
          pc::vga::fill(uint32_t(start), 0, size_t(n) * sh);
        } else {
          for (uint32_t i = 0; i < sh; ++i) pc::vga::fill(uint32_t(start + uint64_t(i) * step), 0, n);
        }
      }
      return;
    }
    case gfx_target::Chain4:
      // Chained and host surfaces are cleared from their start as packed rows of the screen width,
      // without regard to the origin.
      gfx_chain4_fill(draw_state.base - 0xA0000u, 0, size_t(sw) * sh);
      return;
    case gfx_target::HostLinear:
      if (host_ok(0, uint64_t(sw) * sh)) std::memset(host(0), 0, size_t(sw) * sh);
      return;
    case gfx_target::Planes: {
      const uint64_t n = uint64_t(sw) * sh / 4;
      for (int p = 0; p < 4; ++p)
        if (host_ok(0, n)) std::memset(host(p), 0, size_t(n));
      return;
    }
    case gfx_target::Banked: {
      // As in mode X, clearing starts at the display origin, and bytes of a line beyond the screen
      // width are kept.
      const uint64_t start = offset_of(load_origin(draw_state.origin_x), load_origin(draw_state.origin_y), bpl);
      if (!gfx_in_range(start, rows_span(bpl, int(sh), sw), uint64_t(1) << 32)) return;
      if (sw == bpl) {
        gfx_banked_fill(draw_state.base, uint32_t(start), 0, size_t(sw) * sh);
        return;
      }
      for (uint32_t i = 0; i < sh; ++i) gfx_banked_fill(draw_state.base, uint32_t(start + uint64_t(i) * bpl), 0, sw);
      return;
    }
    case gfx_target::None: return;
  }
}

void draw_hv_line(int x, int y, int16_t length, int vertical, uint8_t colour) {
  // Held as int, because negating -32768 would not fit into 16 bits.
  int n = length;
  if (n == 0) return;
  if (n < 0) {
    n = -n;
    // A negative length runs up or left and still includes the given point: length -3 at 10 covers
    // 8 to 10.
    if (vertical) y = y - n + 1;
    else x = x - n + 1;
  }
  if (vertical) gfx_vline(x, y, y + n - 1, colour);
  else gfx_hline(colour, x, x + n - 1, y);
}

void draw_rectangle(int x, int y, int w, int h, uint8_t colour) {
  if (w <= 0 || h <= 0) return;
  gfx_hline(colour, x, x + w - 1, y);
  gfx_hline(colour, x, x + w - 1, y + h - 1);
  // Two rows or fewer have no sides left to draw. For h = 1 the ends y + 1 and y - 1 would be
  // swapped by gfx_vline and pixels above and below the rectangle drawn.
  if (h <= 2) return;
  gfx_vline(x, y + 1, y + h - 2, colour);
  gfx_vline(x + w - 1, y + 1, y + h - 2, colour);
}

void draw_line(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t colour) {
  // The two algorithms can choose different pixels for the same ends, and in the banked model the
  // order of the ends counts too.
  if (draw_state.model == MODEL_BANKED) banked_line(x0, y0, x1, y1, uint8_t(colour));
  else gfx_line(x0, y0, x1, y1, uint8_t(colour));
}

// ---------------------------------------------------------------- display
void set_display_start(int x, int y) {
  // A start that would show anything outside the virtual screen is ignored, and the old origin
  // stays.
  if (!display_start_allowed(x, y)) return;
  set_origin(x, y);
  const uint32_t bpl = screen_state.bytes_per_line;
  switch (screen_state.model) {
    case MODEL_MODEX:
      // The address moves in steps of four pixels and the panning supplies the rest, two units a
      // pixel. With 80 bytes a line, x = 5 and y = 2 give address 161 and panning 2.
      crtc_display_start((uint32_t(y) * bpl + uint32_t(x) / 4) & 0xFFFF, uint8_t((x & 3) * 2));
      return;
    case MODEL_BANKED:
      if (screen_state.display_shift == DISPLAY_SHIFT_VESA) {
        pc::Regs r;
        // VESA function 0x4F07 takes the first pixel in CX and the first line in DX, so no address
        // or panning is worked out here.
        r.eax = 0x4F07;
        r.ebx = 0;
        r.ecx = uint32_t(x);
        r.edx = uint32_t(y);
        pc::int86(0x10, r);
        return;
      }
      // The address unit depends on the card, hence the extra shift; masking with 31 keeps the
      // shift count within the 32-bit value.
      crtc_display_start((uint32_t(y) * bpl + ((uint32_t(x) / 4) >> (screen_state.display_shift & 31))) & 0xFFFF,
                         uint8_t((x & 3) * 4));
      return;
    default: return;
  }
}

int set_display_start_palette(int x, int y, const uint8_t* colours) {
  // 0 means that nothing was changed, neither the display start nor the colours.
  if (screen_state.model != MODEL_MODEX || !display_start_allowed(x, y)) return 0;
  set_origin(x, y);
  // This call returns while the retrace it waited for is under way, so the upload must follow
  // directly for picture and colours to change together.
  crtc_display_start((uint32_t(y) * screen_state.bytes_per_line + uint32_t(x) / 4) & 0xFFFF, uint8_t((x & 3) * 2));
  // Contrast and brightness are not applied: the raw colours in this retrace.
  upload_dac(0, 256, colours, 0);
  return 1;
}

int set_display_start_palette(int x, int y, const palette& pal) { return set_display_start_palette(x, y, pal.colours); }

void gfx_wait_retrace() {
  // Letting a running retrace pass first means the caller starts with a full one, not with its
  // remainder.
  while (in_retrace()) {
  }
  wait_retrace_start();
}

void gfx_wait_retrace_end() {
  // Called during a retrace, this waits for the end of that one; called outside, for the end of
  // the next.
  wait_retrace_start();
  while (in_retrace()) {
  }
}

void gfx_set_dac(int first, int count, const uint8_t* table, int dac_start) {
  // Tested before the wait, so an empty request does not cost up to a frame of time.
  if (count <= 0) return;
  wait_retrace_start();
  upload_dac(first, count, table, dac_start);
}

void gfx_set_dac_nowait(int first, int count, const uint8_t* table, int dac_start) {
  // Does not wait, so the timing is up to the caller: changes made while the picture is being
  // drawn may show part of a frame in old and part in new colours.
  upload_dac(first, count, table, dac_start);
}

void gfx_select_plane(int n) { gfx_map_mask(uint8_t(1u << (n & 3))); }
void gfx_select_read_plane(int n) { gfx_read_map(uint8_t(n & 3)); }

void gfx_split_screen(int line) {
  {
    pc::InterruptsOff off;
    write_crtc(0x18, uint8_t(line));
    // The register is selected first because the read in the next line happens before write_crtc
    // sets the index. Its other bits belong to other timings and must be kept.
    pc::outp(kCrtcIndex, 0x07);
    write_crtc(0x07, uint8_t((pc::inp(kCrtcData) & ~0x10) | ((line >> 4) & 0x10)));
    pc::outp(kCrtcIndex, 0x09);
    write_crtc(0x09, uint8_t((pc::inp(kCrtcData) & ~0x40) | ((line >> 3) & 0x40)));
  }
  wait_retrace_start();
  pc::InterruptsOff off;
  // Brings the attribute port back to expecting an index. The read through 0x3C1 below does not
  // disturb that order, so the write after it is taken as data.
  pc::inp(kInputStatus);
  pc::outp(kAttr, 0x10 | 0x20);   // mode control, the display kept on
  const uint8_t mode = pc::inp(kAttrRead);
  pc::outp(kAttr, uint8_t(mode | 0x20));   // no panning below the split line
}

void vga_bus_test() {
  // Only mode X is measured; the other models are given a width of 4 without a test.
  if (draw_state.model != MODEL_MODEX) {
    draw_state.bus_width = 4;
    return;
  }
  const uint32_t a = draw_state.base;
  gfx_map_mask(0x01);
  // The bytes land in memory as 0x11, 0x55, 0xAA, 0xFF. Only plane 0 is written, which overwrites
  // pixels 0, 4, 8 and 12 from the base, and they are not restored.
  pc::vga::write32(a, 0xFFAA5511u);
  gfx_read_map(0);
  uint8_t width = 0;
  // The width is how many bytes arrived in order, as 1, 2 or 4; three correct bytes still count as
  // 2, and 0 means not even the first came back.
  if (pc::vga::read8(a) == 0x11) {
    width = 1;
    if (pc::vga::read8(a + 1) == 0x55) {
      width = 2;
      if (pc::vga::read8(a + 2) == 0xAA && pc::vga::read8(a + 3) == 0xFF) width = 4;
    }
  }
  draw_state.bus_width = width;
}
