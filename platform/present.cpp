// Decoding the VGA's picture from its registers into a 32-bit frame.
#include "platform/present.h"

#include <algorithm>
#include <cstring>

#include "platform/vga.h"

namespace pc::video {
namespace {

constexpr int kMaxSide = 2048;   // registers out of all reason still give a bounded picture

// How the CRTC turns its address counter into a plane offset.
enum class Addressing { Byte, Word13, Word15, Doubleword };

template <Addressing A>
inline uint32_t plane_offset(uint32_t m) {
  if constexpr (A == Addressing::Byte) return m & 0xFFFF;
  if constexpr (A == Addressing::Word13) return ((m << 1) | ((m >> 13) & 1)) & 0xFFFF;
  if constexpr (A == Addressing::Word15) return ((m << 1) | ((m >> 15) & 1)) & 0xFFFF;
  return ((m << 2) | ((m >> 14) & 3)) & 0xFFFF;
}

// Two pixels in one store: the loops below are bound by their stores.
inline void store2(uint32_t* out, uint32_t a, uint32_t b) {
  const uint64_t v = uint64_t(a) | uint64_t(b) << 32;
  std::memcpy(out, &v, 8);
}

inline void linear_row(uint32_t* out, const uint8_t* src, int n, const uint32_t* lut) {
  int x = 0;
  for (; x + 8 <= n; x += 8) {
    uint64_t v;
    std::memcpy(&v, src + x, 8);
    store2(out + x, lut[v & 0xFF], lut[(v >> 8) & 0xFF]);
    store2(out + x + 2, lut[(v >> 16) & 0xFF], lut[(v >> 24) & 0xFF]);
    store2(out + x + 4, lut[(v >> 32) & 0xFF], lut[(v >> 40) & 0xFF]);
    store2(out + x + 6, lut[(v >> 48) & 0xFF], lut[v >> 56]);
  }
  for (; x < n; ++x) out[x] = lut[src[x]];
}

// One line of a 256-colour planar mode: each character clock fetches the four planes at one offset,
// four pixels in plane order; `pan` pixels at the left are skipped.
template <Addressing A>
void planar_row(uint32_t* out, int width, uint32_t ma, int pan, const vga::PlaneView& v, const uint32_t* lut) {
  int x = 0;
  uint32_t k = ma;
  if (pan) {
    for (int j = pan; j < 4 && x < width; ++j) out[x++] = lut[v.at(j, plane_offset<A>(k))];
    ++k;
  }
  const uint32_t groups = uint32_t(width - x) / 4;
  constexpr uint32_t kStep = A == Addressing::Byte ? 1 : A == Addressing::Doubleword ? 4 : 2;
  const uint32_t a0 = plane_offset<A>(k);
  // Where the chained bytes are kept linear, the groups of a doubleword line are one run of it.
  const bool chained_run = v.chain && kStep == 4 && !(a0 & 3);
  if (groups && plane_offset<A>(k + groups - 1) == a0 + (groups - 1) * kStep && (!v.chain || chained_run)) {
    // The usual case: the line neither wraps at 64 KB nor crosses a rotated address bit.
    if (chained_run) {
      linear_row(out + x, v.chain + a0, int(groups * 4), lut);
      x += int(groups * 4);
    } else {
      const uint8_t *q0 = v.planes[0] + a0, *q1 = v.planes[1] + a0, *q2 = v.planes[2] + a0, *q3 = v.planes[3] + a0;
      for (uint32_t n = 0; n < groups; ++n, x += 4) {
        store2(out + x, lut[*q0], lut[*q1]);
        store2(out + x + 2, lut[*q2], lut[*q3]);
        q0 += kStep, q1 += kStep, q2 += kStep, q3 += kStep;
      }
    }
    k += groups;
  } else {
    for (; x + 4 <= width; x += 4, ++k) {
      const uint32_t a = plane_offset<A>(k);
      out[x] = lut[v.at(0, a)];
      out[x + 1] = lut[v.at(1, a)];
      out[x + 2] = lut[v.at(2, a)];
      out[x + 3] = lut[v.at(3, a)];
    }
  }
  for (int j = 0; x < width; ++j) out[x++] = lut[v.at(j, plane_offset<A>(k))];
}

// The 256 colours as pixels, rebuilt only when the DAC or the pel mask changed (one cache for each
// thread that presents).
const uint32_t* colour_table(const vga::Registers& r) {
  struct Cache {
    bool valid = false;
    uint32_t generation = 0;
    uint32_t lut[256];
  };
  thread_local Cache cache;
  if (!cache.valid || cache.generation != r.dac_generation) {
    for (int i = 0; i < 256; ++i) {
      const uint8_t* c = r.dac[i & r.pel_mask];
      cache.lut[i] = 0xFF000000u | dac_to_8bit(c[0]) << 16 | dac_to_8bit(c[1]) << 8 | dac_to_8bit(c[2]);
    }
    cache.valid = true;
    cache.generation = r.dac_generation;
  }
  return cache.lut;
}

// The geometry every mode shares: lines, doubling, the split screen.
struct Geometry {
  int height;
  uint32_t rep;            // scan lines per picture line
  uint32_t line_compare;   // the last scan line above the split
};

// In a text mode the maximum scan line is the height of a character cell, not a repeat.
Geometry geometry(const vga::Registers& r, bool text) {
  const uint8_t* c = r.crtc;
  const uint32_t scans = (c[0x12] | ((c[0x07] >> 1) & 1) << 8 | ((c[0x07] >> 6) & 1) << 9) + 1u;
  const uint32_t rep = (text ? 1u : (c[0x09] & 0x1F) + 1u) * ((c[0x09] & 0x80) ? 2u : 1u);
  const uint32_t lc = c[0x18] | ((c[0x07] >> 4) & 1) << 8 | ((c[0x09] >> 6) & 1) << 9;
  return Geometry{std::min<int>(int((scans + rep - 1) / rep), kMaxSide), rep, lc};
}

// The address counter and panning of picture line y: counted from the start address above the
// split, from 0 below it (where panning stops if the attribute mode control asks so).
inline void line_start(const Geometry& geo, int y, uint32_t start, uint32_t offset, int pan, bool split_no_pan,
                       uint32_t& ma, int& line_pan) {
  const uint32_t s = uint32_t(y) * geo.rep;
  if (s <= geo.line_compare) {
    ma = start + uint32_t(y) * offset;
    line_pan = pan;
  } else {
    ma = (s - geo.line_compare - 1) / geo.rep * offset;
    line_pan = split_no_pan ? 0 : pan;
  }
}

template <Addressing A>
void planar_picture(Frame& f, const Geometry& geo, uint32_t start, uint32_t offset, int pan, bool split_no_pan,
                    const uint32_t* lut) {
  const vga::PlaneView v = vga::plane_view();
  for (int y = 0; y < f.height; ++y) {
    uint32_t ma;
    int p;
    line_start(geo, y, start, offset, pan, split_no_pan, ma, p);
    planar_row<A>(f.pixels.data() + size_t(y) * f.width, f.width, ma, p, v, lut);
  }
}

}  // namespace

bool present(Frame& f) {
  vga::Registers r;
  vga::snapshot(r);
  const uint8_t* c = r.crtc;
  const bool graphics = (r.gc[6] & 1) && (r.attr[0x10] & 1);
  const Geometry geo = geometry(r, !r.svga && !graphics);
  const bool colour256 = r.attr[0x10] & 0x40;
  const int chars = c[0x01] + 1;
  const int pan = (r.attr[0x13] & 0x0F) >> 1 & 3;
  const bool split_no_pan = r.attr[0x10] & 0x20;

  int width;
  if (r.svga || (graphics && colour256)) width = r.svga ? chars * 8 : chars * 4;
  else width = chars * ((r.seq[1] & 1) ? 8 : 9);
  f.width = std::min(width, kMaxSide);
  f.height = geo.height;
  f.pixels.resize(size_t(f.width) * size_t(f.height));

  if (!r.svga && !(graphics && colour256)) {
    std::fill(f.pixels.begin(), f.pixels.end(), 0xFF000000u);
    return false;
  }
  const uint32_t* lut = colour_table(r);

  if (r.svga) {
    const uint32_t units = uint32_t(r.svga_start_high) << 16 | uint32_t(c[0x0C]) << 8 | c[0x0D];
    const uint32_t start = units * 4 + uint32_t(pan);
    const uint32_t pitch = (uint32_t(r.svga_offset_high) << 8 | c[0x13]) * 8;
    const uint8_t* mem = vga::svga_memory();
    const uint32_t size = vga::svga_memory_size();
    for (int y = 0; y < f.height; ++y) {
      uint32_t base;
      int p;
      line_start(geo, y, 0, pitch, pan, split_no_pan, base, p);
      base += uint32_t(y) * geo.rep <= geo.line_compare ? start : uint32_t(p);
      uint32_t* out = f.pixels.data() + size_t(y) * f.width;
      const int n = base < size ? int(std::min<uint32_t>(uint32_t(f.width), size - base)) : 0;
      if (n) linear_row(out, mem + base, n, lut);
      std::fill(out + n, out + f.width, 0xFF000000u);
    }
    return true;
  }

  const uint32_t start = (uint32_t(c[0x0C]) << 8 | c[0x0D]) + ((c[0x08] >> 5) & 3);
  const uint32_t offset = uint32_t(c[0x13]) * 2;
  if (c[0x14] & 0x40) planar_picture<Addressing::Doubleword>(f, geo, start, offset, pan, split_no_pan, lut);
  else if (c[0x17] & 0x40) planar_picture<Addressing::Byte>(f, geo, start, offset, pan, split_no_pan, lut);
  else if (c[0x17] & 0x20) planar_picture<Addressing::Word15>(f, geo, start, offset, pan, split_no_pan, lut);
  else planar_picture<Addressing::Word13>(f, geo, start, offset, pan, split_no_pan, lut);
  return true;
}

Rect picture_rect(int ww, int wh, int frame_w) {
  int dw = 0;
  for (int k = 1; frame_w > 0 && frame_w * k <= ww && frame_w * k * 3 / 4 <= wh; ++k) dw = frame_w * k;
  if (dw == 0) dw = std::max(0, std::min(ww, wh * 4 / 3));
  const int dh = dw * 3 / 4;
  return Rect{(ww - dw) / 2, (wh - dh) / 2, dw, dh};
}

Rect window_for_mode(int frame_w, int area_w, int area_h) {
  if (frame_w <= 0) return Rect{};
  if (frame_w > area_w || frame_w * 3 / 4 > area_h) {
    const Rect r = picture_rect(area_w, area_h, 0);
    return Rect{0, 0, r.w, r.h};
  }
  int k = 1;
  while (frame_w * (k + 1) <= area_w && frame_w * (k + 1) * 3 / 4 <= area_h) ++k;
  return Rect{0, 0, frame_w * k, frame_w * k * 3 / 4};
}

}  // namespace pc::video
