// Surface copies: the real screen to and from off-screen surfaces, surface to surface, the latched
// copy inside video memory.
#include "engine/video/qzcopy.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/video/qzgfx.h"
#include "platform/pc.h"
#include "platform/vga.h"

namespace {

// Moves rectangles of pixels between surfaces in memory and video memory, which may be mode X
// planes, a banked buffer or a chained linear window. Nothing is clipped: each copy first tests
// the whole source and destination rectangle and returns without a report if either fails, so the
// loops after it run unchecked. Conversions between linear bytes and planes go through one shared
// scratch buffer. The copies to and from the real screen use screen_state, but the transparent
// copy to video memory uses draw_state. The mode X paths leave the map mask or read map on the
// last plane they selected.
constexpr uint16_t kGc = 0x3CE;

// The sum is signed and 64 bits wide; a negative result turns into a huge unsigned offset, which
// the range tests then see as the start.
inline uint64_t offset_of(int64_t x, int64_t y, uint32_t bpl) { return uint64_t(y * int64_t(bpl) + x); }
// The last row counts only its n bytes, so a rectangle may end exactly at the end of a buffer:
// stride 80, h = 3 and n = 10 span 170 bytes, not 240. h must be at least 1, since h - 1 would
// wrap for 0.
inline uint64_t rows_span(uint64_t stride, int h, uint64_t n) { return uint64_t(h - 1) * stride + n; }
// An address below 0xA0000 wraps to a huge offset in the subtraction instead of looking like a
// small one.
inline bool window_ok(uint64_t linear, uint64_t n) { return gfx_in_range(linear - 0xA0000u, n, 0x10000u); }

// [x, x + n) in rows y .. y + h - 1 of one plane of the surface.
bool surface_ok(const gfx_surface& s, int64_t x, int64_t y, int h, uint64_t n) {
  // The rectangle is tested as one span, from its first byte to its last, against the size of one
  // plane.
  return gfx_in_range(offset_of(x, y, s.bytes_per_line), rows_span(s.bytes_per_line, h, n),
                      uint64_t(s.bytes_per_line) * s.height);
}

// For a planes surface x is a byte column, that is the pixel column divided by 4; a linear surface
// keeps its pixels in plane 0. There is no check here, so surface_ok has to come first.
uint8_t* at(const gfx_surface& s, int p, int64_t x, int64_t y) {
  return s.planes[p] + offset_of(x, y, s.bytes_per_line);
}

// Only plane 0 is looked at, so a planes surface must have all four pointers set whenever the
// first one is.
bool has_planes(const gfx_surface& s) { return s.planes[0] != nullptr; }

// Scratch rows for the plane conversions.
uint8_t* scratch(size_t n) {
  // The buffer only grows and keeps old contents. A later call may move it, so a returned pointer
  // holds only until the next call, and two users at the same time would overwrite each other.
  static std::vector<uint8_t> buf;
  if (buf.size() < n) buf.resize(n);
  return buf.data();
}

// Linear bytes to plane rows: out[p][i] = src[4i + p] for i < n. A plain loop over restrict
// pointers, which the compiler turns into vector shuffles.
void split_planes(const uint8_t* __restrict src, size_t n, uint8_t* __restrict p0, uint8_t* __restrict p1,
                  uint8_t* __restrict p2, uint8_t* __restrict p3) {
  for (size_t i = 0; i < n; ++i) {
    p0[i] = src[4 * i];
    p1[i] = src[4 * i + 1];
    p2[i] = src[4 * i + 2];
    p3[i] = src[4 * i + 3];
  }
}

// Plane rows to linear bytes: dst[4i + p] = in[p][i] for i < n.
void join_planes(const uint8_t* __restrict p0, const uint8_t* __restrict p1, const uint8_t* __restrict p2,
                 const uint8_t* __restrict p3, size_t n, uint8_t* __restrict dst) {
  for (size_t i = 0; i < n; ++i) {
    dst[4 * i] = p0[i];
    dst[4 * i + 1] = p1[i];
    dst[4 * i + 2] = p2[i];
    dst[4 * i + 3] = p3[i];
  }
}

// One row of a plane to mode X video memory in transfers of the measured bus width.
void move_row(uint32_t dst, const uint8_t* src, size_t n, uint8_t bus_width) {
  if (bus_width == 4) {
    pc::vga::write_block(dst, src, n);
    return;
  }
  // Words are built low byte first, and an odd last byte falls through to the byte loop: 5 bytes
  // at width 2 go out as two words and one byte. Widths other than 2 and 4 use bytes throughout.
  size_t i = 0;
  if (bus_width == 2)
    for (; i + 2 <= n; i += 2) pc::vga::write16(dst + uint32_t(i), uint16_t(src[i] | src[i + 1] << 8));
  for (; i < n; ++i) pc::vga::write8(dst + uint32_t(i), src[i]);
}

// The mode X rectangle of n bytes per row at byte column bx, line y of the real screen.
bool screen_window_ok(int64_t bx, int64_t y, int h, uint64_t n) {
  const uint32_t bpl = screen_state.bytes_per_line;
  return window_ok(uint64_t(screen_state.base) + offset_of(bx, y, bpl), rows_span(bpl, h, n));
}

bool banked_ok(int64_t x, int64_t y, int h, uint64_t n, uint32_t bpl) {
  // The limit is 4 GB because the callers narrow the offset to uint32_t before passing it on.
  return gfx_in_range(offset_of(x, y, bpl), rows_span(bpl, h, n), uint64_t(1) << 32);
}

// The chained linear screen: the offset of (x, y) from 0xA0000 when the rectangle lies in the window.
bool chain4_ok(int64_t x, int64_t y, int h, uint64_t n, uint64_t& off) {
  const uint32_t bpl = screen_state.bytes_per_line;
  // off is set even when the test fails, so a caller may use it only after a true result.
  off = uint64_t(screen_state.base - 0xA0000u) + offset_of(x, y, bpl);
  return gfx_base_is_video(screen_state.base) && gfx_in_range(off, rows_span(bpl, h, n), 0x10000u);
}

template <bool Transparent>
void copy_rect(const gfx_surface& dst, const gfx_surface& src, int sx, int sy, int w, int h, int dx, int dy) {
  if (!has_planes(dst) || !has_planes(src) || w <= 0 || h <= 0) return;
  const bool src_linear = src.type == MODEL_LINEAR, dst_linear = dst.type == MODEL_LINEAR;
  if ((!src_linear && src.type != MODEL_PLANES) || (!dst_linear && dst.type != MODEL_PLANES)) return;
  if (src_linear && dst_linear) {
    if (!surface_ok(src, sx, sy, h, uint64_t(w)) || !surface_ok(dst, dx, dy, h, uint64_t(w))) return;
    for (int r = 0; r < h; ++r) {
      const uint8_t* s = at(src, 0, sx, sy + r);
      uint8_t* d = at(dst, 0, dx, dy + r);
      // Zero is the see-through value: those destination pixels keep what they had.
      if constexpr (Transparent) {
        for (int i = 0; i < w; ++i)
          if (s[i]) d[i] = s[i];
      } else {
        // memmove lets the two rows overlap, as in a sideways move within one surface.
        std::memmove(d, s, size_t(w));
      }
    }
    return;
  }
  // As soon as planes are involved, the copy works in groups of four pixels. Both columns are
  // rounded down and the width loses its remainder: sx = 7 starts at 4, and w = 10 gives n = 2, so
  // 8 pixels are copied.
  sx &= ~3;
  dx &= ~3;
  const int n = w / 4;
  if (n == 0) return;
  // The units differ by layout: a linear row needs 4 n bytes from pixel sx, a plane row n bytes
  // from byte column sx / 4.
  const bool src_ok = src_linear ? surface_ok(src, sx, sy, h, uint64_t(n) * 4) : surface_ok(src, sx / 4, sy, h, uint64_t(n));
  const bool dst_ok = dst_linear ? surface_ok(dst, dx, dy, h, uint64_t(n) * 4) : surface_ok(dst, dx / 4, dy, h, uint64_t(n));
  if (!src_ok || !dst_ok) return;
  for (int r = 0; r < h; ++r) {
    // Rows from a planes source are copied whole in both instantiations; zero bytes are left out
    // only when the source is linear.
    if (!src_linear && !dst_linear) {
      for (int p = 0; p < 4; ++p) std::memmove(at(dst, p, dx / 4, dy + r), at(src, p, sx / 4, sy + r), size_t(n));
    } else if (!src_linear) {
      join_planes(at(src, 0, sx / 4, sy + r), at(src, 1, sx / 4, sy + r), at(src, 2, sx / 4, sy + r),
                  at(src, 3, sx / 4, sy + r), size_t(n), at(dst, 0, dx, dy + r));
    } else {
      const uint8_t* s = at(src, 0, sx, sy + r);
      for (int p = 0; p < 4; ++p) {
        uint8_t* d = at(dst, p, dx / 4, dy + r);
        for (int i = 0; i < n; ++i) {
          const uint8_t v = s[4 * i + p];
          if (!Transparent || v) d[i] = v;
        }
      }
    }
  }
}

// The unaligned copy on a mode X frame buffer at base with bytes per line bpl: pass k writes the
// destination columns dst x + k, dst x + k + 4, ... from the source columns src x + k, ...
template <bool Transparent>
void unaligned_modex(const gfx_surface& sb, int sx, int sy, int w, int h, int dx, int dy, uint32_t base, uint32_t bpl) {
  // The shift rounds toward minus infinity, so a negative column keeps the right byte, where a
  // division would round toward zero.
  const uint64_t first = uint64_t(base) + offset_of(int64_t(dx) >> 2, dy, bpl);
  // This counts the plane bytes the row touches, including partly covered ones: dx = 3 and w = 6
  // cover columns 3 to 8, which are bytes 0 to 2, so 3.
  const uint64_t bytes = uint64_t(((int64_t(dx) + w - 1) >> 2) - (int64_t(dx) >> 2) + 1);
  if (!surface_ok(sb, sx, sy, h, uint64_t(w)) || !window_ok(first, rows_span(bpl, h, bytes))) return;
  uint8_t* row = scratch(size_t(w / 4 + 1));
  // Going plane by plane needs only one mask change for each pass instead of one for each pixel.
  // The test against w leaves out passes that would have no column.
  for (int k = 0; k < 4 && k < w; ++k) {
    const int col = dx + k;
    // The first w % 4 passes get one column more: w = 6 gives counts of 2, 2, 1 and 1. The count
    // never exceeds w / 4 + 1, the size asked of scratch.
    const int count = w / 4 + (w % 4 > k ? 1 : 0);
    gfx_map_mask(uint8_t(1u << (col & 3)));
    for (int r = 0; r < h; ++r) {
      const uint8_t* s = at(sb, 0, sx + k, sy + r);
      // The byte column comes from col, not dx, because a pass can cross into the next byte: dx =
      // 3 and k = 1 give column 4, which is plane 0 of byte 1.
      const uint32_t d = uint32_t(uint64_t(base) + offset_of(int64_t(col) >> 2, dy + r, bpl));
      if constexpr (Transparent) {
        // Bytes are written one at a time so that video memory under a zero pixel is not touched.
        for (int i = 0; i < count; ++i)
          if (s[4 * i]) pc::vga::write8(d + uint32_t(i), s[4 * i]);
      } else {
        for (int i = 0; i < count; ++i) row[i] = s[4 * i];
        pc::vga::write_block(d, row, size_t(count));
      }
    }
  }
}

template <bool Transparent>
void unaligned_banked(const gfx_surface& sb, int sx, int sy, int w, int h, int dx, int dy, uint32_t base, uint32_t bpl) {
  if (!surface_ok(sb, sx, sy, h, uint64_t(w)) || !banked_ok(dx, dy, h, uint64_t(w), bpl)) return;
  for (int r = 0; r < h; ++r) {
    const uint32_t off = uint32_t(offset_of(dx, dy + r, bpl));
    if constexpr (Transparent) gfx_banked_write_transparent(base, off, at(sb, 0, sx, sy + r), size_t(w));
    else gfx_banked_write(base, off, at(sb, 0, sx, sy + r), size_t(w));
  }
}

}  // namespace

void gfx_put_screenbase(int sx, int sy, int w, int h, int dx, int dy, const gfx_surface& sb) {
  // Both columns are rounded down to a multiple of 4, so that a pixel's plane is the same on both
  // sides and whole plane bytes can be moved.
  sx &= ~3;
  dx &= ~3;
  if (!has_planes(sb) || screen_state.screen_width == 0 || w <= 0 || h <= 0) return;
  const int n = w / 4;   // bytes per plane row; the linear copies move n 32-bit words
  if (n == 0) return;
  const uint32_t bpl = screen_state.bytes_per_line;
  const uint32_t base = screen_state.base;
  if (sb.type == MODEL_PLANES && screen_state.model == MODEL_MODEX) {
    if (!surface_ok(sb, sx / 4, sy, h, uint64_t(n)) || !screen_window_ok(dx / 4, dy, h, uint64_t(n))) return;
    const uint8_t bus = draw_state.bus_width;
    // When rows follow each other without a gap on both sides, the plane goes out in a single
    // transfer: 320 x 200 pixels at 80 bytes per line is one run of 16000 bytes for each plane.
    const bool one_block = bus == 4 && uint32_t(n) == bpl && n == sb.bytes_per_line;
    const uint32_t d0 = uint32_t(uint64_t(base) + offset_of(dx / 4, dy, bpl));
    for (int p = 0; p < 4; ++p) {
      gfx_map_mask(uint8_t(1u << p));
      if (one_block) {
        move_row(d0, at(sb, p, sx / 4, sy), size_t(n) * size_t(h), bus);
        continue;
      }
      for (int r = 0; r < h; ++r) move_row(d0 + uint32_t(r) * bpl, at(sb, p, sx / 4, sy + r), size_t(n), bus);
    }
    return;
  }
  if (sb.type != MODEL_LINEAR) return;
  const uint64_t bytes = uint64_t(n) * 4;
  if (!surface_ok(sb, sx, sy, h, bytes)) return;
  switch (screen_state.model) {
    case MODEL_MODEX: {
      if (!screen_window_ok(dx / 4, dy, h, uint64_t(n))) return;
      // Split the rows into the four planes first, then write each plane with its mask set once.
      const size_t plane_bytes = size_t(n) * size_t(h);
      // The buffer holds four areas of plane_bytes, one after another; row r of plane p starts at
      // p * plane_bytes + r * n.
      uint8_t* buf = scratch(plane_bytes * 4);
      for (int r = 0; r < h; ++r) {
        uint8_t* row = buf + size_t(r) * size_t(n);
        split_planes(at(sb, 0, sx, sy + r), size_t(n), row, row + plane_bytes, row + 2 * plane_bytes,
                     row + 3 * plane_bytes);
      }
      const uint32_t d0 = uint32_t(uint64_t(base) + offset_of(dx / 4, dy, bpl));
      for (int p = 0; p < 4; ++p) {
        gfx_map_mask(uint8_t(1u << p));
        const uint8_t* src = buf + size_t(p) * plane_bytes;
        // The split rows are already packed without gaps, so only the screen's line length decides
        // whether one write is enough.
        if (uint32_t(n) == bpl) {
          pc::vga::write_block(d0, src, plane_bytes);
          continue;
        }
        for (int r = 0; r < h; ++r) pc::vga::write_block(d0 + uint32_t(r) * bpl, src + size_t(r) * size_t(n), size_t(n));
      }
      return;
    }
    case MODEL_BANKED: {
      if (!banked_ok(dx, dy, h, bytes, bpl)) return;
      for (int r = 0; r < h; ++r)
        gfx_banked_write(base, uint32_t(offset_of(dx, dy + r, bpl)), at(sb, 0, sx, sy + r), size_t(bytes));
      return;
    }
    case MODEL_LINEAR: {
      uint64_t off;
      if (!chain4_ok(dx, dy, h, bytes, off)) return;
      // A single write is possible only if neither the screen nor the surface has bytes between
      // rows; otherwise they would be copied along or shift the picture.
      if (bytes == bpl && bytes == sb.bytes_per_line) {
        gfx_chain4_write(uint32_t(off), at(sb, 0, sx, sy), size_t(bytes) * size_t(h));
        return;
      }
      for (int r = 0; r < h; ++r) gfx_chain4_write(uint32_t(off + uint64_t(r) * bpl), at(sb, 0, sx, sy + r), size_t(bytes));
      return;
    }
    default: return;
  }
}

void gfx_get_screenbase(int x, int y, int w, int h, int dx, int dy, const gfx_surface& sb) {
  x &= ~3;
  dx &= ~3;
  if (!has_planes(sb) || screen_state.screen_width == 0 || w <= 0 || h <= 0) return;
  const int n = w / 4;
  if (n == 0) return;
  const uint32_t bpl = screen_state.bytes_per_line;
  const uint32_t base = screen_state.base;
  const uint64_t bytes = uint64_t(n) * 4;
  // A planes surface can be filled only from a mode X screen; the banked and linear cases further
  // down accept only a linear one.
  if (screen_state.model == MODEL_MODEX) {
    if (!screen_window_ok(x / 4, y, h, uint64_t(n))) return;
    const uint32_t s0 = uint32_t(uint64_t(base) + offset_of(x / 4, y, bpl));
    if (sb.type == MODEL_PLANES) {
      if (!surface_ok(sb, dx / 4, dy, h, uint64_t(n))) return;
      for (int p = 0; p < 4; ++p) {
        // Reads see one plane at a time, chosen by the read map, which is separate from the map
        // mask used for writes.
        gfx_read_map(uint8_t(p));
        for (int r = 0; r < h; ++r) pc::vga::read_block(s0 + uint32_t(r) * bpl, at(sb, p, dx / 4, dy + r), size_t(n));
      }
      return;
    }
    if (sb.type != MODEL_LINEAR || !surface_ok(sb, dx, dy, h, bytes)) return;
    const size_t plane_bytes = size_t(n) * size_t(h);
    uint8_t* buf = scratch(plane_bytes * 4);
    // Each plane is read completely before the next is selected, which takes four selections for
    // the whole rectangle; the rows are joined into linear bytes afterwards.
    for (int p = 0; p < 4; ++p) {
      gfx_read_map(uint8_t(p));
      uint8_t* dst = buf + size_t(p) * plane_bytes;
      if (uint32_t(n) == bpl) {
        pc::vga::read_block(s0, dst, plane_bytes);
        continue;
      }
      for (int r = 0; r < h; ++r) pc::vga::read_block(s0 + uint32_t(r) * bpl, dst + size_t(r) * size_t(n), size_t(n));
    }
    for (int r = 0; r < h; ++r) {
      const uint8_t* row = buf + size_t(r) * size_t(n);
      join_planes(row, row + plane_bytes, row + 2 * plane_bytes, row + 3 * plane_bytes, size_t(n),
                  at(sb, 0, dx, dy + r));
    }
    return;
  }
  if (sb.type != MODEL_LINEAR || !surface_ok(sb, dx, dy, h, bytes)) return;
  if (screen_state.model == MODEL_BANKED) {
    if (!banked_ok(x, y, h, bytes, bpl)) return;
    for (int r = 0; r < h; ++r) gfx_banked_read(uint32_t(offset_of(x, y + r, bpl)), at(sb, 0, dx, dy + r), size_t(bytes));
    // The write window follows to the same bank.
    gfx_set_bank(draw_state.bank, draw_state.write_window);
    return;
  }
  if (screen_state.model == MODEL_LINEAR) {
    // Not in the original set of cases: without it a saved chained screen would come back empty.
    uint64_t off;
    if (!chain4_ok(x, y, h, bytes, off)) return;
    for (int r = 0; r < h; ++r) gfx_chain4_read(uint32_t(off + uint64_t(r) * bpl), at(sb, 0, dx, dy + r), size_t(bytes));
  }
}

void gfx_put_screenbase_unaligned(int sx, int sy, int w, int h, int dx, int dy, const gfx_surface& sb) {
  // Columns are not rounded here and the full width is copied, but the source must be linear. A
  // chained linear screen matches neither branch and is left unchanged.
  if (!has_planes(sb) || sb.type != MODEL_LINEAR || screen_state.screen_width == 0 || w <= 0 || h <= 0) return;
  if (screen_state.model == MODEL_MODEX)
    unaligned_modex<false>(sb, sx, sy, w, h, dx, dy, screen_state.base, screen_state.bytes_per_line);
  else if (screen_state.model == MODEL_BANKED)
    unaligned_banked<false>(sb, sx, sy, w, h, dx, dy, screen_state.base, screen_state.bytes_per_line);
}

void gfx_put_screenbase_transparent(int sx, int sy, int w, int h, int dx, int dy, const gfx_surface& sb) {
  if (!has_planes(sb) || sb.type != MODEL_LINEAR || w <= 0 || h <= 0) return;
  // The destination is the current drawing surface, which need not be the visible screen.
  if (draw_state.model == MODEL_MODEX)
    unaligned_modex<true>(sb, sx, sy, w, h, dx, dy, draw_state.base, draw_state.bytes_per_line);
  else if (draw_state.model == MODEL_BANKED)
    unaligned_banked<true>(sb, sx, sy, w, h, dx, dy, draw_state.base, draw_state.bytes_per_line);
}

void gfx_copy_rect(const gfx_surface& dst, const gfx_surface& src, int sx, int sy, int w, int h, int dx, int dy) {
  copy_rect<false>(dst, src, sx, sy, w, h, dx, dy);
}

void gfx_copy_rect_transparent(const gfx_surface& dst, const gfx_surface& src, int sx, int sy, int w, int h, int dx,
                               int dy) {
  copy_rect<true>(dst, src, sx, sy, w, h, dx, dy);
}

uint8_t gfx_screenbase_get_pixel(int x, int y, const gfx_surface& sb) {
  if (!has_planes(sb)) return 0;
  if (sb.type == MODEL_LINEAR) return surface_ok(sb, x, y, 1, 1) ? *at(sb, 0, x, y) : 0;
  // The low two bits of x pick the plane and the rest the byte: x = 6 is plane 2, byte 1.
  // Positions that fail the check read as 0, which a caller cannot tell from colour 0.
  if (sb.type == MODEL_PLANES) return surface_ok(sb, int64_t(x) >> 2, y, 1, 1) ? *at(sb, x & 3, int64_t(x) >> 2, y) : 0;
  return 0;
}

void gfx_screenbase_put_pixel(int x, int y, uint8_t colour, const gfx_surface& sb) {
  if (!has_planes(sb)) return;
  if (sb.type == MODEL_LINEAR) {
    if (surface_ok(sb, x, y, 1, 1)) *at(sb, 0, x, y) = colour;
  } else if (sb.type == MODEL_PLANES) {
    // Positions that fail the check are ignored, matching the read above.
    if (surface_ok(sb, int64_t(x) >> 2, y, 1, 1)) *at(sb, x & 3, int64_t(x) >> 2, y) = colour;
  }
}

void gfx_copy_screen_latched(int sx, int sy, int dx, int dy) {
  if (screen_state.model != MODEL_MODEX) return;
  const uint32_t bpl = screen_state.bytes_per_line, n = screen_state.screen_width / 4;
  // Rows lie n + line_skip bytes apart here, and this step is used for both the check and the
  // row-by-row copy.
  const uint32_t step = n + screen_state.line_skip;
  const int h = int(screen_state.screen_height);
  if (n == 0 || h == 0) return;
  // One byte address stands for four pixels, so the low two bits of sx and dx are dropped: sx = 6
  // copies from pixel 4.
  const uint64_t s = uint64_t(screen_state.base) + offset_of(int64_t(sx) >> 2, sy, bpl);
  const uint64_t d = uint64_t(screen_state.base) + offset_of(int64_t(dx) >> 2, dy, bpl);
  if (!window_ok(s, rows_span(step, h, n)) || !window_ok(d, rows_span(step, h, n))) return;
  pc::outpw(kGc, 0x4105);   // write mode 1: each byte written stores the latches
  // Each read fills the latches of all four planes, and with every plane enabled one write stores
  // them all, so a byte moved carries four pixels.
  gfx_map_mask(0x0F);
  if (screen_state.line_skip == 0) {
    pc::vga::copy_block(uint32_t(d), uint32_t(s), size_t(bpl) * size_t(h));
  } else {
    for (int r = 0; r < h; ++r)
      pc::vga::copy_block(uint32_t(d + uint64_t(r) * step), uint32_t(s + uint64_t(r) * step), n);
  }
  // Back to write mode 0 with the other mode bits as before; otherwise later writes would go on
  // storing the latches instead of the bytes given.
  pc::outpw(kGc, 0x4005);
}

