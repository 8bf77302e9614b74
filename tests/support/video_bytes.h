// What the picture and film tests share: a test pattern drawn on and compared with the current
// surface, and FLC files built by hand (the 128-byte header, chunks of sub-chunks).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/video/qzflc.h"
#include "engine/video/qzgfx.h"
#include "tests/support/zemo_test.h"

namespace zemo_test {

// Runs and noise, never colour 0, so that every packing path is taken and a pixel left out shows.
inline uint8_t pattern(int x, int y) {
  if ((y / 3) % 2 == 0) return uint8_t(1 + (y * 7 + x / 9) % 200);
  return uint8_t(1 + (x * 31 + y * 17 + (x * y) % 13) % 255);
}

inline void draw_pattern(int x0, int y0, int w, int h) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) gfx_put_pixel(x0 + x, y0 + y, pattern(x, y));
}

// The pixels of a rectangle of the current surface that differ from the pattern.
inline int pattern_faults(int x0, int y0, int w, int h) {
  int bad = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bad += gfx_get_pixel(x0 + x, y0 + y) != pattern(x, y);
  return bad;
}

// The 128-byte FLC header: frames of w x h at 8 bits, flags 3, `speed` ms a frame.
inline Bytes flc_header(uint16_t frames, uint16_t w, uint16_t h, uint32_t speed = 70) {
  Bytes b;
  le32(b, 0);
  le16(b, FLC_MAGIC);
  le16(b, frames);
  le16(b, w);
  le16(b, h);
  le16(b, 8);
  le16(b, 3);
  le32(b, speed);
  b.resize(128, 0);
  return b;
}

// A sub-chunk; `size` < 0 gives its true size.
inline Bytes flc_sub(uint16_t type, const Bytes& data, int64_t size = -1) {
  Bytes b;
  le32(b, size < 0 ? uint32_t(data.size() + 6) : uint32_t(size));
  le16(b, type);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// A chunk with its 16-byte head and these sub-chunks; `size` < 0 gives its true size.
inline Bytes flc_chunk(uint16_t type, const std::vector<Bytes>& subs, int64_t size = -1) {
  Bytes body;
  for (const Bytes& s : subs) body.insert(body.end(), s.begin(), s.end());
  Bytes b;
  le32(b, size < 0 ? uint32_t(body.size() + 16) : uint32_t(size));
  le16(b, type);
  le16(b, uint16_t(subs.size()));
  b.resize(16, 0);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

}  // namespace zemo_test
