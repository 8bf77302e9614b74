// Packed blocks into and out of the drawing surfaces: every fourth byte of a linear surface, pixels of
// the current surface, the banked VESA frame buffer, the four mode X planes; and a block packed from a
// rectangle of the current surface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The decoders read one block at the stream's position and return 1, or 0 when a read fails (as
// CMP_unpack); modes other than those named read nothing and return 1.

// Modes 0 and 1: byte k of a row goes to destination + 4 k; after a row the destination advances by
// 4 x bytes per row + row_skip. RLE decodes at most the current virtual height's rows. A byte that
// would land outside [destination, destination + capacity) is fatal: "Depack too long %ld".
int32_t CMP_unpack_interleaved(int16_t mode, std::FILE* stream, uint8_t* destination, int32_t row_skip,
                               size_t capacity);
// RLE only: byte k of row i is drawn with gfx_put_pixel at (x + 4 k, y + i), at most the current
// virtual height's rows. Pixels outside the virtual width and height are left out.
int32_t CMP_unpack_pixels(int16_t mode, std::FILE* stream, int x, int y);
// Modes 0 and 1: into the banked frame buffer from offset y x bytes per line + x through the write
// window; after each row the offset advances by row_skip. Bytes outside the frame buffer (bytes per
// line x virtual height) are left out.
int32_t CMP_unpack_vesa(int16_t mode, int x, int y, std::FILE* stream, int32_t row_skip);
// RLE only, rows of at most 1280 bytes (a wider block returns 0): bytes p, p + 4, ... of each row go
// to plane p from the VGA window address destination on; the destination then advances by
// bytes per row / 4 + row_skip. Bytes outside the 64 KB window are left out.
int32_t CMP_unpack_planes(int16_t mode, std::FILE* stream, uint32_t destination, int32_t row_skip);

inline constexpr int32_t CMP_PLANES_MAX_ROW = 1280;

// A block of the w x h rectangle at (x, y) of the current surface, each byte read with gfx_get_pixel.
// 1, or 0 when a write fails.
int32_t CMP_pack_vesa(int16_t mode, std::FILE* stream, int x, int y, int w, int h);
