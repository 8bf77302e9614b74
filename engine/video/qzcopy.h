// Rectangle copies between the real screen and off-screen surfaces and between two surfaces,
// converting between the planar layout of mode X and the linear one. The real screen is addressed
// through screen_state whatever surface is current (the transparent copy draws on the current
// surface). Nothing clips; checked builds end with fatal_error on an access outside a surface.
#pragma once

#include <cstdint>

#include "engine/video/qzdraw.h"

// What the copies use of an off-screen surface: a screenbase's width, bytes per line, height, the
// four plane addresses (a linear surface uses plane 0 only, the whole block) and its type.
// Each plane holds bytes_per_line x height bytes.
struct gfx_surface {
  uint16_t width = 0;
  uint16_t bytes_per_line = 0;   // width for linear surfaces, width / 4 for planar ones
  uint16_t height = 0;
  uint8_t* planes[4] = {};
  uint8_t type = 0;              // MODEL_LINEAR (1) or MODEL_PLANES (2); others are not copied
};

// Surface to the real screen (mode X, linear or banked); source and destination x are rounded down
// to multiples of 4 and w is taken in steps of 4.
void gfx_put_screenbase(int src_x, int src_y, int w, int h, int dst_x, int dst_y, const gfx_surface& sb);
// Real screen (mode X, banked, linear) to the surface; both x rounded down to multiples of 4.
void gfx_get_screenbase(int screen_x, int screen_y, int w, int h, int dst_x, int dst_y, const gfx_surface& sb);
// A linear surface to the real screen (mode X, banked) at any x.
void gfx_put_screenbase_unaligned(int src_x, int src_y, int w, int h, int dst_x, int dst_y, const gfx_surface& sb);
// The same onto the current surface (mode X, banked), source bytes 0 not written.
void gfx_put_screenbase_transparent(int src_x, int src_y, int w, int h, int dst_x, int dst_y,
                                    const gfx_surface& sb);
// Surface to surface, either layout; x rounded down to multiples of 4 unless both are linear.
void gfx_copy_rect(const gfx_surface& dst, const gfx_surface& src, int src_x, int src_y, int w, int h, int dst_x,
                   int dst_y);
// The same, destination bytes kept where a linear source has 0.
void gfx_copy_rect_transparent(const gfx_surface& dst, const gfx_surface& src, int src_x, int src_y, int w, int h,
                               int dst_x, int dst_y);
// One pixel of a linear or planar surface; other types: nothing (0).
uint8_t gfx_screenbase_get_pixel(int x, int y, const gfx_surface& sb);
void gfx_screenbase_put_pixel(int x, int y, uint8_t colour, const gfx_surface& sb);
// A screen-sized area of the mode X frame buffer to another position through the latches (write
// mode 1, all four planes at once).
void gfx_copy_screen_latched(int src_x, int src_y, int dst_x, int dst_y);

