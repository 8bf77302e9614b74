// Packed blocks into and out of the drawing surfaces.
#include "engine/video/qzcmpvid.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "engine/core/qzcmprss.h"
#include "engine/core/qzerror.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzgfx.h"
#include "platform/vga.h"

namespace {

// Connects a row-by-row block decoder to four kinds of destination. Each unpacking function checks
// the mode, fills a small target struct on its own stack and gives it to CMP_unpack_rows with a
// matching row callback. The callback derives the place of row i from the start, the row length
// and the skip, then writes the row, clipping it or, for the interleaved target, refusing it.
// Packing runs the other way: a rectangle of pixels is gathered into a buffer and passed on as a
// whole. A mode that a function does not handle returns 1 before the stream is touched.
bool known_mode(int16_t mode) { return mode == CMP_RLE || mode == CMP_LZSS; }

// Each target gets a block's rows one after another with the block's bytes per row n.

// ---------------------------------------------------------------- every fourth byte
struct interleaved_target {
  uint8_t* destination;
  size_t capacity;
  int32_t row_skip;   // row i starts at 4 x n x i + row skip x i
  bool overrun = false;
};

void interleaved_row(void* context, int32_t y, const uint8_t* row, int32_t n) {
  auto& t = *static_cast<interleaved_target*>(context);
  // The callback returns nothing and so cannot stop the decoder; once overrun is set, the
  // remaining rows are dropped here and the error is reported once.
  if (t.overrun || n == 0) return;
  const int64_t first = int64_t(y) * (4 * int64_t(n) + t.row_skip);
  // The row ends at its last byte, not at a full group of four: n = 3 in row 0 touches offsets 0,
  // 4 and 8, so a capacity of 9 is enough.
  const int64_t last = first + 4 * int64_t(n - 1);
  if (first < 0 || last >= int64_t(t.capacity)) {
    t.overrun = true;
    SET_ERROR_LOCATION();
    fatal_error("Depack too long %ld", long(int64_t(y) * n + n));
    return;
  }
  uint8_t* d = t.destination + first;
  for (int32_t k = 0; k < n; ++k) d[4 * k] = row[k];
}

// ---------------------------------------------------------------- pixels
struct pixel_target {
  int x, y;
};

void pixel_row(void* context, int32_t i, const uint8_t* row, int32_t n) {
  const auto& t = *static_cast<const pixel_target*>(context);
  const int64_t py = int64_t(t.y) + i;
  if (py < 0 || py >= draw_state.virtual_height) return;
  for (int32_t k = 0; k < n; ++k) {
    // Columns only grow, so the first one past the right edge ends the row, while those left of 0
    // are skipped because later ones may still be visible.
    const int64_t px = int64_t(t.x) + 4 * int64_t(k);
    if (px >= draw_state.virtual_width) break;
    if (px >= 0) gfx_put_pixel(int(px), int(py), row[k]);
  }
}

// ---------------------------------------------------------------- banked frame buffer
struct banked_target {
  int64_t start;      // offset of the first row
  int32_t row_skip;   // row i starts at start + (n + row skip) x i
  int64_t size;       // bytes per line x virtual height
};

void banked_row(void* context, int32_t y, const uint8_t* row, int32_t n) {
  const auto& t = *static_cast<const banked_target*>(context);
  const int64_t off = t.start + int64_t(y) * (int64_t(n) + t.row_skip);
  int64_t from = 0, to = n;
  // With off = -3 and n = 10, from becomes 3, and bytes 3 to 9 land at offsets 0 to 6. A row
  // wholly outside the buffer ends with from >= to and writes nothing.
  if (off < 0) from = -off;
  if (off + to > t.size) to = t.size - off;
  if (from >= to) return;
  gfx_banked_write(draw_state.base, uint32_t(off + from), row + from, size_t(to - from));
}

// ---------------------------------------------------------------- mode X planes
struct planes_target {
  uint32_t destination;
  int32_t row_skip;   // row i starts at destination + (n / 4 + row skip) x i
  uint8_t plane_row[CMP_PLANES_MAX_ROW / 4];
};

void planes_row(void* context, int32_t y, const uint8_t* row, int32_t n) {
  auto& t = *static_cast<planes_target*>(context);
  constexpr int64_t kWindow = pc::vga::kWindowFirst, kEnd = kWindow + pc::vga::kPlaneSize;
  const int64_t at = int64_t(t.destination) + int64_t(y) * (int64_t(n / 4) + t.row_skip);
  for (int p = 0; p < 4 && p < n; ++p) {
    // The division rounds up, so the lower planes take the odd bytes: n = 6 gives planes 0 and 1
    // two bytes each and planes 2 and 3 one each.
    const int32_t count = (n - p + 3) / 4;
    for (int32_t k = 0; k < count; ++k) t.plane_row[k] = row[p + 4 * k];
    int64_t from = 0, to = count;
    if (at < kWindow) from = kWindow - at;
    if (at + to > kEnd) to = kEnd - at;
    if (from >= to) continue;
    gfx_select_plane(p);
    pc::vga::write_block(uint32_t(at + from), t.plane_row + from, size_t(to - from));
  }
}

}  // namespace

int32_t CMP_unpack_interleaved(int16_t mode, std::FILE* stream, uint8_t* destination, int32_t row_skip,
                               size_t capacity) {
  if (!known_mode(mode)) return 1;
  SET_ERROR_LOCATION();
  // A row of n bytes spreads over 4 n - 3 bytes of the destination.
  const int32_t widest = int32_t(std::min<size_t>(capacity / 4 + 1, INT32_MAX));
  // LZSS gets no useful row limit here, so the capacity check in interleaved_row is what keeps a
  // long block inside the destination.
  const int32_t rows = mode == CMP_RLE ? int32_t(draw_state.virtual_height) : INT32_MAX;
  interleaved_target t{destination, capacity, row_skip};
  return CMP_unpack_rows(mode, stream, rows, widest, interleaved_row, &t);
}

int32_t CMP_unpack_pixels(int16_t mode, std::FILE* stream, int x, int y) {
  if (mode != CMP_RLE) return 1;
  SET_ERROR_LOCATION();
  pixel_target t{x, y};
  return CMP_unpack_rows(mode, stream, int32_t(draw_state.virtual_height), INT32_MAX, pixel_row, &t);
}

int32_t CMP_unpack_vesa(int16_t mode, int x, int y, std::FILE* stream, int32_t row_skip) {
  if (!known_mode(mode)) return 1;
  SET_ERROR_LOCATION();
  const int64_t size = int64_t(draw_state.bytes_per_line) * draw_state.virtual_height;
  // The offset is computed in 64 bits and may be negative; banked_row then cuts off the part
  // before the buffer.
  banked_target t{int64_t(y) * draw_state.bytes_per_line + x, row_skip, size};
  // No row is wider than the frame buffer.
  const int32_t widest = int32_t(std::clamp<int64_t>(size, 1, INT32_MAX));
  return CMP_unpack_rows(mode, stream, INT32_MAX, widest, banked_row, &t);
}

int32_t CMP_unpack_planes(int16_t mode, std::FILE* stream, uint32_t destination, int32_t row_skip) {
  if (mode != CMP_RLE) return 1;
  SET_ERROR_LOCATION();
  planes_target t{destination, row_skip, {}};
  // The row limit passed here matches plane_row: 1280 bytes split over four planes need 320 bytes
  // for each.
  return CMP_unpack_rows(mode, stream, INT32_MAX, CMP_PLANES_MAX_ROW, planes_row, &t);
}

int32_t CMP_pack_vesa(int16_t mode, std::FILE* stream, int x, int y, int w, int h) {
  if (!known_mode(mode)) return 1;
  SET_ERROR_LOCATION();
  w = std::max(w, 0);
  h = std::max(h, 0);
  // Negative sizes have become 0 by now, so they give an empty buffer, and the product is taken in
  // size_t so that it does not overflow an int.
  std::vector<uint8_t> rect(size_t(w) * size_t(h));
  for (int i = 0; i < h; ++i)
    for (int k = 0; k < w; ++k) rect[size_t(i) * size_t(w) + size_t(k)] = gfx_get_pixel(x + k, y + i);
  return CMP_pack_rows(mode, stream, rect.data(), w, h, 0);
}
