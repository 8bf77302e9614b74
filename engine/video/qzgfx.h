// Drawing primitives on the current surface (draw_state): pixels, lines, rectangles, clear, in the
// four frame-buffer models; the display start, retrace waits, DAC upload, plane selects, the split
// screen and the bus width test. Coordinates are frame-buffer coordinates of the current surface;
// nothing clips. Checked builds (ZEMO_CHECKED) end the program with fatal_error on an access outside
// the surface or the video window instead of writing past it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/video/qzdraw.h"

// ---------------------------------------------------------------- primitives
void gfx_put_pixel(int x, int y, uint8_t colour);
uint8_t gfx_get_pixel(int x, int y);
void gfx_hline(uint8_t colour, int x0, int x1, int y);   // x0..x1 in either order, both included
void gfx_vline(int x, int y0, int y1, uint8_t colour);   // y0..y1 in either order, both included
void gfx_line(int x0, int y0, int x1, int y1, uint8_t colour);
// h lines of w pixels from (x, y) down; nothing when w or h is not in 1..32767.
void gfx_fill_rect(int x, int y, int w, int h, uint8_t colour);
// Colour 0 over the visible area (mode X, banked) or the whole buffer (linear, four plane buffers).
void gfx_clear();
// length pixels from (x, y) to the right (vertical 0) or down (vertical 1); -n: the n pixels ending at
// x (or y); 0: nothing.
void draw_hv_line(int x, int y, int16_t length, int vertical, uint8_t colour);
// The outline of a w x h rectangle.
void draw_rectangle(int x, int y, int w, int h, uint8_t colour);
// gfx_line, except on the banked model, which has a Bresenham loop of its own starting at (x0, y0).
void draw_line(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t colour);

// ---------------------------------------------------------------- display
// Makes (x, y) the screen's top-left corner (saved model 0 or 3); refused when the screen would
// reach past the virtual size.
void set_display_start(int x, int y);
// The same in mode X only, uploading 256 raw colours (768 bytes) in the same retrace; 1 when done.
int set_display_start_palette(int x, int y, const uint8_t* colours);
class palette;
int set_display_start_palette(int x, int y, const palette& pal);   // its colours, without levels
void gfx_wait_retrace();       // until the next vertical retrace begins
void gfx_wait_retrace_end();   // until a retrace is in progress, then until it ends
// count colours of table (3 bytes each, 6-bit) from entry first to DAC entries dac_start.., with
// interrupts off; gfx_set_dac waits for the retrace first.
void gfx_set_dac(int first, int count, const uint8_t* table, int dac_start);
void gfx_set_dac_nowait(int first, int count, const uint8_t* table, int dac_start);
void gfx_select_plane(int n);        // map mask = 1 << (n mod 4)
void gfx_select_read_plane(int n);   // read map select = n mod 4
void gfx_split_screen(int line);
void vga_bus_test();                 // sets draw_state.bus_width

// ---------------------------------------------------------------- accessors for drawing code
// Used by the primitives, the surface copies and every other loop that writes video memory.

// Map mask (sequencer index 2) and read map select (graphics controller index 4).
void gfx_map_mask(uint8_t mask);
void gfx_read_map(uint8_t plane);

// The banked access rule: gfx_set_bank sets bank and window through VESA 4F05h unless the drawing
// state's cache already holds them. The runs start at a 32-bit frame-buffer offset, are split at each
// window end (the bank advancing by the bank step) and use the write window at window address `base`,
// or the read window at the read base.
void gfx_set_bank(int16_t bank, int32_t window);
void gfx_banked_fill(uint32_t base, uint32_t offset, uint8_t colour, size_t n);
void gfx_banked_write(uint32_t base, uint32_t offset, const uint8_t* src, size_t n);
void gfx_banked_write_transparent(uint32_t base, uint32_t offset, const uint8_t* src, size_t n);   // skips 0
void gfx_banked_read(uint32_t offset, uint8_t* dst, size_t n);
// One pixel through the banked rule.
void gfx_banked_put(uint32_t base, uint32_t offset, uint8_t colour);
uint8_t gfx_banked_get(uint32_t offset);

// The chained (linear) VGA screen: runs at byte offset `offset` from 0xA0000. The chain-4 layout puts
// byte o in plane o mod 4 at plane offset o & ~3; these write the video memory's chained view
// directly, as a store with all planes enabled in write mode 0 does (the chained mode keeps that
// setting).
void gfx_chain4_fill(uint32_t offset, uint8_t colour, size_t n);
void gfx_chain4_write(uint32_t offset, const uint8_t* src, size_t n);
void gfx_chain4_read(uint32_t offset, uint8_t* dst, size_t n);

// Bounds checks of checked builds: true when [offset, offset + n) lies within size bytes; otherwise
// fatal_error (and false, should it return). Release builds check nothing.
bool gfx_range_fault(uint64_t offset, uint64_t n, uint64_t size);
#ifdef ZEMO_CHECKED
inline bool gfx_in_range(uint64_t offset, uint64_t n, uint64_t size) {
  return offset <= size && n <= size - offset ? true : gfx_range_fault(offset, n, size);
}
#else
inline constexpr bool gfx_in_range(uint64_t, uint64_t, uint64_t) { return true; }
#endif
// A VGA window access at linear address `linear` of n bytes: within the 64 KB from 0xA0000.
inline bool gfx_window_in_range(uint32_t linear, uint64_t n) {
  return gfx_in_range(uint64_t(linear) - 0xA0000u, n, 0x10000u);
}
// The real screen's model 1 frame buffer is in the VGA window; a linear screenbase's is host memory.
inline bool gfx_base_is_video(uint32_t base) { return base >= 0xA0000u && base < 0xC0000u; }
// Where the current surface's bytes are.
enum class gfx_target { ModeX, Chain4, HostLinear, Planes, Banked, None };
inline gfx_target gfx_current_target() {
  switch (draw_state.model) {
    case MODEL_MODEX: return gfx_target::ModeX;
    case MODEL_LINEAR: return gfx_base_is_video(draw_state.base) ? gfx_target::Chain4 : gfx_target::HostLinear;
    case MODEL_PLANES: return gfx_target::Planes;
    case MODEL_BANKED: return gfx_target::Banked;
    default: return gfx_target::None;
  }
}
