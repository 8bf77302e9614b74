// Image and sprite drawing: grabs, the sprite encoder, the draws per frame-buffer model and storage
// mode, and the drawing methods of image.
#include "engine/video/qzimgdrw.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/qzerror.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzimg.h"
#include "engine/video/qzscrn.h"
#include "platform/vga.h"

namespace {

constexpr uint32_t kWindowSize = 0x10000;
constexpr int kMaxExtent = 0x7FFF;

// The layouts in which a byte holds four columns' worth of one plane.
bool planar_layout(gfx_target t) { return t == gfx_target::ModeX || t == gfx_target::Planes; }

uint8_t* host(int p) { return reinterpret_cast<uint8_t*>(draw_state.host_planes[p & 3]); }

// How source pixels reach the surface.
enum class Op { Opaque, Transparent, Erase };

bool extent_ok(int w, int h) { return w > 0 && h > 0 && w <= kMaxExtent && h <= kMaxExtent; }

// [first, first + n) within size bytes. Checked builds end the program on a rectangle outside the
// surface; other builds leave it undrawn rather than write past host memory.
bool fits(int64_t first, uint64_t n, uint64_t size) {
  if (first >= 0 && uint64_t(first) <= size && n <= size - uint64_t(first)) return true;
#ifdef ZEMO_CHECKED
  gfx_range_fault(uint64_t(first), n, size);
#endif
  return false;
}

// The offset of line y's column 0 (bytes of one plane in the planar layouts, of the window for mode
// X and the chained screen), after checking that every byte of the w x h rectangle at (x, y) lies
// in the surface's memory.
bool place(gfx_target t, int x, int y, int w, int h, int64_t& row0) {
  const int64_t bpl = draw_state.bytes_per_line;
  const int64_t rows = int64_t(h - 1) * bpl;
  const int64_t line = int64_t(y) * bpl;
  const int64_t first_byte = planar_layout(t) ? int64_t(x) >> 2 : int64_t(x);
  const int64_t row_bytes = planar_layout(t) ? ((int64_t(x) + w - 1) >> 2) - first_byte + 1 : int64_t(w);
  switch (t) {
    case gfx_target::ModeX:
    case gfx_target::Chain4:
      row0 = int64_t(draw_state.base) - int64_t(pc::vga::kWindowFirst) + line;
      return fits(row0 + first_byte, uint64_t(rows + row_bytes), kWindowSize);
    case gfx_target::HostLinear:
    case gfx_target::Planes:
      row0 = line;
      return host(0) && fits(row0 + first_byte, uint64_t(rows + row_bytes), draw_state.host_plane_bytes);
    case gfx_target::Banked:
      row0 = line;
      return fits(row0 + first_byte, uint64_t(rows + row_bytes), uint64_t(1) << 32);
    case gfx_target::None: return false;
  }
  return false;
}

uint8_t* plane_at(gfx_target t, int64_t col) {
  return t == gfx_target::ModeX ? pc::vga::plane(int(col & 3)) : host(int(col & 3));
}

// A byte of the chained screen at window offset o, in its linear view (every fourth byte from it is
// the same plane's next group).
uint8_t* chained(uint32_t o) { return pc::vga::chained() + o; }

// A damaged image: the coded error of a record that contradicts itself.
void damaged() {
  SET_ERROR_LOCATION();
  set_error_class(ERR_FORMAT);
  fail_named("image");
}

// ---------------------------------------------------------------- runs of pixels
inline uint64_t load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

inline uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// A copy of the short runs image rows are made of: 8-byte moves, the last one overlapping the one
// before, and 4-byte and single moves below 8 (a string move's start-up costs more than these).
inline void copy_run(uint8_t* d, const uint8_t* s, size_t n) {
  if (n >= 8) {
    if (n > 64) {
      std::memcpy(d, s, n);
      return;
    }
    for (size_t i = 0; i + 8 < n; i += 8) store64(d + i, load64(s + i));
    store64(d + n - 8, load64(s + n - 8));
  } else if (n >= 4) {
    store32(d, load32(s));
    store32(d + n - 4, load32(s + n - 4));
  } else {
    for (size_t i = 0; i < n; ++i) d[i] = s[i];
  }
}

// The same for a run of colour 0.
inline void clear_run(uint8_t* d, size_t n) {
  if (n >= 8) {
    if (n > 64) {
      std::memset(d, 0, n);
      return;
    }
    for (size_t i = 0; i + 8 < n; i += 8) store64(d + i, 0);
    store64(d + n - 8, 0);
  } else if (n >= 4) {
    store32(d, 0);
    store32(d + n - 4, 0);
  } else {
    for (size_t i = 0; i < n; ++i) d[i] = 0;
  }
}

// n bytes from s to d. The selecting loops have no branches, so that the compiler takes them a
// vector at a time.
void run(uint8_t* d, const uint8_t* s, size_t n, Op op) {
  switch (op) {
    case Op::Opaque: copy_run(d, s, n); return;
    case Op::Transparent:
      for (size_t i = 0; i < n; ++i) d[i] = s[i] ? s[i] : d[i];
      return;
    case Op::Erase:
      for (size_t i = 0; i < n; ++i) d[i] = s[i] ? 0 : d[i];
      return;
  }
}

// n pixels, the destination stepping by dstep bytes and the source by sstep.
void strided(uint8_t* d, size_t dstep, const uint8_t* s, size_t sstep, size_t n, Op op) {
  switch (op) {
    case Op::Opaque:
      for (size_t k = 0; k < n; ++k) d[k * dstep] = s[k * sstep];
      return;
    // Without branches: the pattern of colour 0 in a figure does not predict well.
    case Op::Transparent:
      for (size_t k = 0; k < n; ++k) {
        const uint8_t v = s[k * sstep];
        d[k * dstep] = v ? v : d[k * dstep];
      }
      return;
    case Op::Erase:
      for (size_t k = 0; k < n; ++k) d[k * dstep] = s[k * sstep] ? 0 : d[k * dstep];
      return;
  }
}

// One pixel through the banked window.
void banked_pixel(uint32_t offset, uint8_t v, Op op) {
  if (op == Op::Opaque) gfx_banked_put(draw_state.base, offset, v);
  else if (v) gfx_banked_put(draw_state.base, offset, op == Op::Transparent ? v : 0);
}

// ---------------------------------------------------------------- blocks per model
// A raw block of w x h pixels whose rows lie stride bytes apart, at (x, y). The planar layouts take
// it one plane at a time (the map mask set once per plane); the others row by row.
void raw_block(const uint8_t* src, size_t stride, int x, int y, int w, int h, Op op) {
  const gfx_target t = gfx_current_target();
  int64_t row0 = 0;
  if (!place(t, x, y, w, h, row0)) return;
  const uint32_t bpl = draw_state.bytes_per_line;
  switch (t) {
    case gfx_target::ModeX:
    case gfx_target::Planes:
      for (int g = 0; g < 4 && g < w; ++g) {
        const int64_t col = int64_t(x) + g;
        if (t == gfx_target::ModeX) gfx_map_mask(uint8_t(1u << (col & 3)));
        uint8_t* d = plane_at(t, col) + row0 + (col >> 2);
        const uint8_t* s = src + g;
        const size_t n = img_group_columns(uint16_t(w), g);
        for (int r = 0; r < h; ++r, d += bpl, s += stride) strided(d, 1, s, 4, n, op);
      }
      return;
    case gfx_target::Chain4:
      for (int r = 0; r < h; ++r) {
        const uint32_t o = uint32_t(row0 + x + int64_t(r) * bpl);
        const uint8_t* s = src + size_t(r) * stride;
        if (op == Op::Opaque) {
          gfx_chain4_write(o, s, size_t(w));
          continue;
        }
        for (int j = 0; j < 4 && j < w; ++j) strided(chained(o + j), 4, s + j, 4, img_group_columns(uint16_t(w), j), op);
      }
      return;
    case gfx_target::HostLinear: {
      uint8_t* d = host(0) + row0 + x;
      for (int r = 0; r < h; ++r, d += bpl) run(d, src + size_t(r) * stride, size_t(w), op);
      return;
    }
    case gfx_target::Banked:
      for (int r = 0; r < h; ++r) {
        const uint32_t o = uint32_t(row0 + x + int64_t(r) * bpl);
        const uint8_t* s = src + size_t(r) * stride;
        if (op == Op::Opaque) gfx_banked_write(draw_state.base, o, s, size_t(w));
        else if (op == Op::Transparent) gfx_banked_write_transparent(draw_state.base, o, s, size_t(w));
        else
          for (int k = 0; k < w; ++k) banked_pixel(o + uint32_t(k), s[k], op);
      }
      return;
    case gfx_target::None: return;
  }
}

// The stored groups of a planar image: group i holds the columns x + i, x + i + 4, ... In the planar
// layouts each of its rows is one run in plane (x + i) mod 4; elsewhere every fourth byte.
void planar_block(const uint8_t* data, int x, int y, int w, int h, Op op) {
  const gfx_target t = gfx_current_target();
  int64_t row0 = 0;
  if (!place(t, x, y, w, h, row0)) return;
  const uint32_t bpl = draw_state.bytes_per_line;
  const uint8_t* s = data;
  for (int i = 0; i < 4; ++i) {
    const size_t n = *s++;
    if (n == 0) continue;
    const int64_t col = int64_t(x) + i;
    switch (t) {
      case gfx_target::ModeX:
      case gfx_target::Planes: {
        if (t == gfx_target::ModeX) gfx_map_mask(uint8_t(1u << (col & 3)));
        uint8_t* d = plane_at(t, col) + row0 + (col >> 2);
        for (int r = 0; r < h; ++r, d += bpl, s += n) run(d, s, n, op);
        break;
      }
      case gfx_target::Chain4:
        for (int r = 0; r < h; ++r, s += n) strided(chained(uint32_t(row0 + col + int64_t(r) * bpl)), 4, s, 1, n, op);
        break;
      case gfx_target::HostLinear:
        for (int r = 0; r < h; ++r, s += n) strided(host(0) + row0 + col + int64_t(r) * bpl, 4, s, 1, n, op);
        break;
      case gfx_target::Banked:
        for (int r = 0; r < h; ++r, s += n) {
          const uint32_t o = uint32_t(row0 + col + int64_t(r) * bpl);
          for (size_t k = 0; k < n; ++k) banked_pixel(o + uint32_t(4 * k), s[k], op);
        }
        break;
      case gfx_target::None: return;
    }
  }
}

// A packed sprite on the mode X screen; a transparent run only moves on, or writes colour 0 when
// opaque. Every count and run is checked against the width and the data before it is used: false
// at the first that does not fit (what came before it is drawn), or when bytes are left over.
bool sprite_block(const uint8_t* data, uint32_t size, int64_t row0, int x, int w, int h, bool opaque) {
  const uint32_t bpl = draw_state.bytes_per_line;
  uint32_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    if (pos >= size) return false;
    const uint32_t n = data[pos++];
    if (n != img_group_columns(uint16_t(w), i)) return false;
    if (n == 0) continue;
    const int64_t col = int64_t(x) + i;
    gfx_map_mask(uint8_t(1u << (col & 3)));
    uint8_t* d = pc::vga::plane(int(col & 3)) + row0 + (col >> 2);
    for (int r = 0; r < h; ++r, d += bpl) {
      if (pos >= size) return false;
      bool solid = data[pos++] != 0;
      uint32_t k = 0;
      do {
        if (pos >= size) return false;
        const uint32_t len = data[pos++];
        if (len == 0 || len > n - k) return false;
        if (solid) {
          if (len > size - pos) return false;
          copy_run(d + k, data + pos, len);
          pos += len;
        } else if (opaque) {
          clear_run(d + k, len);
        }
        k += len;
        solid = !solid;
      } while (k < n);
    }
  }
  return pos == size;
}

// A planar block of w x h: the size and the four count bytes of the width.
bool planar_consistent(const uint8_t* data, uint32_t size, int w, int h) {
  if (w > IMG_MAX_GROUPED_WIDTH || uint64_t(size) < uint64_t(w) * uint64_t(h) + 4) return false;
  uint64_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    const uint16_t n = img_group_columns(uint16_t(w), i);
    if (data[pos] != n) return false;
    pos += 1 + uint64_t(n) * uint64_t(h);
  }
  return true;
}

// Opaque, transparent and erasing draws of a whole image, for the combinations each has.
void draw_image(const uint8_t* data, int x, int y, int w, int h, uint8_t storage, uint32_t size, Op op) {
  if (!data || !extent_ok(w, h)) return;
  const gfx_target t = gfx_current_target();
  switch (storage) {
    case IMG_RAW: {
      const bool listed = op == Op::Erase ? t == gfx_target::Chain4 || t == gfx_target::HostLinear
                                          : t != gfx_target::Planes && t != gfx_target::None;
      if (!listed) return;
      if (uint64_t(size) < uint64_t(w) * uint64_t(h)) return damaged();
      raw_block(data, size_t(w), x, y, w, h, op);
      return;
    }
    case IMG_PLANAR:
      if (op == Op::Erase || t == gfx_target::None || (t == gfx_target::Planes && op != Op::Transparent)) return;
      if (!planar_consistent(data, size, w, h)) return damaged();
      planar_block(data, x, y, w, h, op);
      return;
    case IMG_SPRITE: {
      if (op == Op::Erase || t != gfx_target::ModeX) return;
      int64_t row0 = 0;
      if (!place(t, x, y, w, h, row0)) return;
      if (!sprite_block(data, size, row0, x, w, h, op == Op::Opaque)) damaged();
      return;
    }
    default: return;
  }
}

// Parts of raw sources.
void draw_part(const uint8_t* src, int x, int y, int w, int h, int skip, Op op) {
  if (!src || !extent_ok(w, h) || skip < 0) return;
  const gfx_target t = gfx_current_target();
  const bool listed = t == gfx_target::ModeX || t == gfx_target::Banked ||
                      (op == Op::Erase && (t == gfx_target::Chain4 || t == gfx_target::HostLinear));
  if (listed) raw_block(src, size_t(w) + size_t(skip), x, y, w, h, op);
}

// ---------------------------------------------------------------- grabs and the encoder
// A row of n plane bytes as the sprite encoding's flag byte and runs; out may be null (counting).
void encode_row(const uint8_t* px, uint32_t n, uint8_t* out, uint32_t& pos) {
  if (out) out[pos] = px[0];
  ++pos;
  uint32_t k = 0;
  while (k < n) {
    const uint32_t start = k;
    const bool solid = px[k] != 0;
    while (k < n && (px[k] != 0) == solid) ++k;
    if (out) out[pos] = uint8_t(k - start);
    ++pos;
    if (solid) {
      if (out) std::memcpy(out + pos, px + start, k - start);
      pos += k - start;
    }
  }
}

// Whether a raw image holds the pixels its size claims; a short one is damaged.
bool raw_pixels(const image& img) {
  if (img.mode != IMG_RAW || !img.data || img.width == 0 || img.height == 0) return false;
  if (uint64_t(img.size) >= uint64_t(img.width) * img.height) return true;
  damaged();
  return false;
}

// The source columns (or rows) under the centres of n destination pixels over a source of m.
std::vector<int> samples(int m, int n) {
  std::vector<int> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[size_t(i)] = int((int64_t(2 * i + 1) * m) / (int64_t(2) * n));
  return v;
}

// A raw image scaled to dw x dh: colour 0 transparent through the model's block loop, or every
// pixel through the pixel writer.
void draw_scaled(int x, int y, const image& img, int dw, int dh, bool transparent) {
  if (!extent_ok(dw, dh)) return;
  const gfx_target t = gfx_current_target();
  int64_t row0 = 0;
  if (t == gfx_target::None || !place(t, x, y, dw, dh, row0)) return;
  const std::vector<int> cols = samples(img.width, dw), rows = samples(img.height, dh);
  std::vector<uint8_t> block(size_t(dw) * size_t(dh));
  uint8_t* d = block.data();
  for (int j = 0; j < dh; ++j) {
    const uint8_t* s = img.data + size_t(rows[size_t(j)]) * img.width;
    for (int i = 0; i < dw; ++i) *d++ = s[cols[size_t(i)]];
  }
  if (transparent) {
    raw_block(block.data(), size_t(dw), x, y, dw, dh, Op::Transparent);
    return;
  }
  for (int j = 0; j < dh; ++j)
    for (int i = 0; i < dw; ++i) gfx_put_pixel(x + i, y + j, block[size_t(j) * size_t(dw) + size_t(i)]);
}

// The part (sx, sy, w, h) of a raw image cut to the image, the destination moving with a cut left or
// top edge; false when nothing is left.
struct part {
  int x, y, w, h, skip;
  const uint8_t* first;
};
bool image_part(const image& img, int x, int y, int sx, int sy, int w, int h, part& p) {
  if (!raw_pixels(img)) return false;
  if (sx < 0) w += sx, x -= sx, sx = 0;
  if (sy < 0) h += sy, y -= sy, sy = 0;
  w = std::min(w, int(img.width) - sx);
  h = std::min(h, int(img.height) - sy);
  if (w <= 0 || h <= 0) return false;
  p = {x, y, w, h, int(img.width) - w, img.data + size_t(sy) * img.width + size_t(sx)};
  return true;
}

}  // namespace

bool gfx_get_image(uint8_t* dst, int x, int y, int w, int h, uint8_t storage) {
  if (!dst || !extent_ok(w, h)) return false;
  const gfx_target t = gfx_current_target();
  const bool grouped = t == gfx_target::ModeX || t == gfx_target::Chain4 || t == gfx_target::HostLinear;
  const bool listed = storage == IMG_RAW      ? t != gfx_target::Planes && t != gfx_target::None
                      : storage == IMG_PLANAR ? grouped && w <= IMG_MAX_GROUPED_WIDTH
                                              : false;
  int64_t row0 = 0;
  if (!listed || !place(t, x, y, w, h, row0)) return false;
  const uint32_t bpl = draw_state.bytes_per_line;
  if (storage == IMG_RAW) {
    switch (t) {
      case gfx_target::ModeX:
        for (int g = 0; g < 4 && g < w; ++g) {
          const int64_t col = int64_t(x) + g;
          gfx_read_map(uint8_t(col & 3));
          const uint8_t* s = pc::vga::plane(int(col & 3)) + row0 + (col >> 2);
          const size_t n = img_group_columns(uint16_t(w), g);
          for (int r = 0; r < h; ++r, s += bpl) strided(dst + size_t(r) * w + g, 4, s, 1, n, Op::Opaque);
        }
        return true;
      case gfx_target::Chain4:
        for (int r = 0; r < h; ++r) gfx_chain4_read(uint32_t(row0 + x + int64_t(r) * bpl), dst + size_t(r) * w, size_t(w));
        return true;
      case gfx_target::HostLinear:
        for (int r = 0; r < h; ++r) std::memcpy(dst + size_t(r) * w, host(0) + row0 + x + int64_t(r) * bpl, size_t(w));
        return true;
      case gfx_target::Banked:
        for (int r = 0; r < h; ++r) gfx_banked_read(uint32_t(row0 + x + int64_t(r) * bpl), dst + size_t(r) * w, size_t(w));
        // The write window follows to the bank read last, which the drawing state records.
        gfx_set_bank(draw_state.bank, draw_state.write_window);
        return true;
      default: return false;
    }
  }
  uint8_t* d = dst;
  for (int i = 0; i < 4; ++i) {
    const uint16_t n = img_group_columns(uint16_t(w), i);
    *d++ = uint8_t(n);
    if (n == 0) continue;
    const int64_t col = int64_t(x) + i;
    for (int r = 0; r < h; ++r, d += n) {
      const int64_t o = row0 + int64_t(r) * bpl;
      switch (t) {
        case gfx_target::ModeX:
          if (r == 0) gfx_read_map(uint8_t(col & 3));
          std::memcpy(d, pc::vga::plane(int(col & 3)) + o + (col >> 2), n);
          break;
        case gfx_target::Chain4: strided(d, 1, chained(uint32_t(o + col)), 4, n, Op::Opaque); break;
        default: strided(d, 1, host(0) + o + col, 4, n, Op::Opaque); break;
      }
    }
  }
  return true;
}

uint32_t gfx_encode_sprite(uint8_t* dst, int x, int y, int w, int h, int write) {
  if (gfx_current_target() != gfx_target::ModeX || !extent_ok(w, h) || w > IMG_MAX_GROUPED_WIDTH || (write && !dst))
    return 0;
  int64_t row0 = 0;
  if (!place(gfx_target::ModeX, x, y, w, h, row0)) return 0;
  uint8_t* out = write ? dst : nullptr;
  const uint32_t bpl = draw_state.bytes_per_line;
  uint32_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    const uint16_t n = img_group_columns(uint16_t(w), i);
    if (out) out[pos] = uint8_t(n);
    ++pos;
    if (n == 0) continue;
    const int64_t col = int64_t(x) + i;
    gfx_read_map(uint8_t(col & 3));
    const uint8_t* s = pc::vga::plane(int(col & 3)) + row0 + (col >> 2);
    for (int r = 0; r < h; ++r, s += bpl) encode_row(s, n, out, pos);
  }
  return write ? 0 : pos;
}

void gfx_put_image(const uint8_t* data, int x, int y, int w, int h, uint8_t storage, uint32_t size) {
  draw_image(data, x, y, w, h, storage, size, Op::Opaque);
}

void gfx_put_transparent(const uint8_t* data, int x, int y, int w, int h, uint8_t storage, uint32_t size) {
  draw_image(data, x, y, w, h, storage, size, Op::Transparent);
}

void gfx_put_part(const uint8_t* src, int x, int y, int w, int h, int skip) {
  draw_part(src, x, y, w, h, skip, Op::Opaque);
}

void gfx_put_part_transparent(const uint8_t* src, int x, int y, int w, int h, int skip) {
  draw_part(src, x, y, w, h, skip, Op::Transparent);
}

void gfx_erase(const uint8_t* data, int x, int y, int w, int h, uint8_t storage, uint32_t size) {
  draw_image(data, x, y, w, h, storage, size, Op::Erase);
}

void gfx_erase_part(const uint8_t* src, int x, int y, int w, int h, int skip) {
  draw_part(src, x, y, w, h, skip, Op::Erase);
}

void gfx_put_scaled(int x, int y, const image& img, float fx, float fy) {
  if (!(fx > 0.0f) || !(fy > 0.0f) || !raw_pixels(img)) return;
  const double sw = double(img.width) * fx, sh = double(img.height) * fy;
  if (!(sw < kMaxExtent + 0.5) || !(sh < kMaxExtent + 0.5)) return;
  draw_scaled(x, y, img, int(std::lround(sw)), int(std::lround(sh)), true);
}

// ---------------------------------------------------------------- image

void image::put(int16_t x, int16_t y, int16_t draw_mode) {
  if (mode == IMG_EMPTY || !data) return;
  if (draw_mode == 0) gfx_put_image(data, x, y, width, height, mode, size);
  else if (draw_mode == 1) gfx_put_transparent(data, x, y, width, height, mode, size);
}

void image::put_transparent(int16_t x, int16_t y) { put(x, y, 1); }

void image::put_bottom(int16_t x, int16_t y) {
  if (mode == IMG_EMPTY || !data) return;
  gfx_put_transparent(data, x, int(y) - int(height) + 1, width, height, mode, size);
}

void image::put_part(int16_t x, int16_t y, int16_t src_x, int16_t src_y, int16_t w, int16_t h, int16_t draw_mode) {
  if (mode != IMG_RAW || (draw_mode != 0 && draw_mode != 1)) return;
  part p;
  if (!image_part(*this, x, y, src_x, src_y, w, h, p)) return;
  if (draw_mode == 0) gfx_put_part(p.first, p.x, p.y, p.w, p.h, p.skip);
  else gfx_put_part_transparent(p.first, p.x, p.y, p.w, p.h, p.skip);
}

void image::erase(int16_t x, int16_t y) {
  if (mode == IMG_RAW && data) gfx_erase(data, x, y, width, height, mode, size);
}

void image::erase_part(int16_t x, int16_t y, int16_t src_x, int16_t src_y, int16_t w, int16_t h) {
  if (mode != IMG_RAW) return;
  part p;
  if (image_part(*this, x, y, src_x, src_y, w, h, p)) gfx_erase_part(p.first, p.x, p.y, p.w, p.h, p.skip);
}

void image::cut_out(image& source, image& mask) {
  if (source.mode == IMG_EMPTY || !source.data || source.width == 0 || source.height == 0) return;
  const uint16_t w = source.width, h = source.height;
  screenbase scratch;
  if (!scratch.generate(w, h, SCREEN_LINEAR)) return;
  // The caller's surface stays current afterwards, be it the screen or another screenbase.
  const draw_target_scope previous;
  scratch.on();
  gfx_clear();
  source.put(0, 0, 0);
  if (mask.mode == IMG_RAW)
    mask.erase_part(0, 0, 0, 0, int16_t(std::min(w, mask.width)), int16_t(std::min(h, mask.height)));
  get(0, 0, w, h, IMG_RAW);
  scratch.off();
}

void image::put_scaled(int16_t x, int16_t y, int16_t draw_mode, int16_t percent_x, int16_t percent_y) {
  if ((draw_mode != 0 && draw_mode != 1) || percent_x <= 0 || percent_y <= 0 || !raw_pixels(*this)) return;
  const int dw = int(width) * percent_x / 100, dh = int(height) * percent_y / 100;
  draw_scaled(x, y, *this, dw, dh, draw_mode == 1);
}
