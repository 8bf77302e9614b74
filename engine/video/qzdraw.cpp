// The drawing state records and the drawing target.
#include "engine/video/qzdraw.h"

#include <atomic>

#include "platform/vga.h"

// Holds the two global surface records and moves surface descriptions in and out of them as
// draw_target values. The factory functions fill a value for one memory layout; screen and current
// read a value from a record, and make_current and save_as_screen write one back. The origin
// fields are accessed atomically because the scroll interrupt shares them. plane_of turns a base
// address or a host pointer into usable memory, both for a target and for the current record.
draw_state_t draw_state;
screen_state_t screen_state;

namespace {

// A plain read could race with the interrupt's store, so both records' origins are read through
// here.
uint16_t load_origin(uint16_t& o) { return std::atomic_ref<uint16_t>(o).load(); }

}  // namespace

draw_target draw_target::mode_x(uint16_t vw, uint16_t vh, uint32_t width, uint32_t height, uint32_t base) {
  draw_target t;
  t.model = MODEL_MODEX;
  t.base = base;
  t.virtual_width = vw;
  t.virtual_height = vh;
  // One address covers four pixels, one per plane, so pixel widths are divided by 4: vw 384 and
  // width 320 give 96 bytes per line and a skip of 16.
  t.bytes_per_line = vw / 4u;
  t.line_skip = vw / 4u - width / 4u;
  t.screen_width = width;
  t.screen_height = height;
  return t;
}

draw_target draw_target::linear(uint32_t width, uint32_t height, uint32_t bytes_per_line, uint16_t vh, uint32_t base) {
  draw_target t;
  t.model = MODEL_LINEAR;
  t.base = base;
  t.bytes_per_line = bytes_per_line;
  t.virtual_width = uint16_t(bytes_per_line);
  t.virtual_height = vh;
  t.screen_width = width;
  t.screen_height = height;
  return t;
}

draw_target draw_target::banked(uint32_t width, uint32_t height, uint32_t bytes_per_line, uint16_t vh, uint32_t base) {
  // The geometry is that of the linear layout, one byte a pixel; only the model tells the drawing
  // code to go through the bank window.
  draw_target t = linear(width, height, bytes_per_line, vh, base);
  t.model = MODEL_BANKED;
  return t;
}

draw_target draw_target::host(uint8_t model, uint8_t* const planes[4], uint32_t width, uint32_t height,
                              uint32_t bytes_per_line, uint32_t plane_bytes) {
  draw_target t;
  t.model = model;
  t.base = 0;   // the primitives find host memory in host_planes while base is 0
  t.bytes_per_line = bytes_per_line;
  t.virtual_width = uint16_t(bytes_per_line);
  t.virtual_height = uint16_t(height);
  t.screen_width = width;
  t.screen_height = height;
  // Only the addresses are kept, so the buffers must outlive the target and any record it is
  // copied into.
  for (int p = 0; p < 4; ++p) t.host_planes[p] = reinterpret_cast<uintptr_t>(planes[p]);
  t.host_plane_bytes = plane_bytes;
  return t;
}

draw_target draw_target::screen() {
  draw_target t;
  t.model = screen_state.model;
  t.base = screen_state.base;
  t.bytes_per_line = screen_state.bytes_per_line;
  t.line_skip = screen_state.line_skip;
  t.screen_width = screen_state.screen_width;
  t.screen_height = screen_state.screen_height;
  t.virtual_width = screen_state.virtual_width;
  t.virtual_height = screen_state.virtual_height;
  t.origin_x = load_origin(screen_state.origin_x);
  t.origin_y = load_origin(screen_state.origin_y);
  return t;
}

// The result is a copy, so later changes to draw_state do not reach it; draw_target_scope relies
// on this to put the old surface back.
draw_target draw_target::current() {
  draw_target t;
  t.model = draw_state.model;
  t.base = draw_state.base;
  t.bytes_per_line = draw_state.bytes_per_line;
  t.line_skip = draw_state.line_skip;
  for (int p = 0; p < 4; ++p) {
    t.planes[p] = draw_state.planes[p];
    t.host_planes[p] = draw_state.host_planes[p];
  }
  t.host_plane_bytes = draw_state.host_plane_bytes;
  t.screen_width = draw_state.screen_width;
  t.screen_height = draw_state.screen_height;
  t.virtual_width = draw_state.virtual_width;
  t.virtual_height = draw_state.virtual_height;
  t.origin_x = load_origin(draw_state.origin_x);
  t.origin_y = load_origin(draw_state.origin_y);
  return t;
}

void draw_target::make_current(bool keep_screen_origin) const {
  draw_state.model = model;
  draw_state.base = base;
  draw_state.bytes_per_line = bytes_per_line;
  draw_state.line_skip = line_skip;
  for (int p = 0; p < 4; ++p) {
    draw_state.planes[p] = planes[p];
    draw_state.host_planes[p] = host_planes[p];
  }
  draw_state.host_plane_bytes = host_plane_bytes;
  draw_state.screen_width = screen_width;
  draw_state.screen_height = screen_height;
  draw_state.virtual_width = virtual_width;
  draw_state.virtual_height = virtual_height;
  if (keep_screen_origin && on_video()) return;
  std::atomic_ref<uint16_t>(draw_state.origin_x).store(origin_x);
  std::atomic_ref<uint16_t>(draw_state.origin_y).store(origin_y);
}

void draw_target::save_as_screen() const {
  screen_state.model = model;
  screen_state.base = base;
  screen_state.bytes_per_line = bytes_per_line;
  screen_state.line_skip = uint16_t(line_skip);
  screen_state.screen_width = screen_width;
  screen_state.screen_height = screen_height;
  screen_state.virtual_width = virtual_width;
  screen_state.virtual_height = virtual_height;
  std::atomic_ref<uint16_t>(screen_state.origin_x).store(origin_x);
  std::atomic_ref<uint16_t>(screen_state.origin_y).store(origin_y);
}

namespace {

// Base 0 selects the host pointer, and a base inside the VGA window becomes an offset into plane
// p. Any other base, or a null host pointer, gives nullptr and 0 bytes. The index is masked, so p
// 5 means plane 1.
uint8_t* plane_of(uint32_t base, const uintptr_t* host_planes, uint32_t host_bytes, int p, uint32_t* bytes) {
  uint32_t n = 0;
  uint8_t* at = nullptr;
  if (base == 0) {
    at = reinterpret_cast<uint8_t*>(host_planes[p & 3]);
    n = at ? host_bytes : 0;
  } else if (base >= pc::vga::kWindowFirst && base - pc::vga::kWindowFirst < pc::vga::kPlaneSize) {
    at = pc::vga::plane(p & 3) + (base - pc::vga::kWindowFirst);
    // Only the bytes from base to the end of the plane count: a base 0x4000 into the window leaves
    // kPlaneSize - 0x4000.
    n = pc::vga::kPlaneSize - (base - pc::vga::kWindowFirst);
  }
  if (bytes) *bytes = n;
  return at;
}

}  // namespace

uint8_t* draw_target::plane(int p) const { return plane_of(base, host_planes, host_plane_bytes, p, nullptr); }

uint32_t draw_target::plane_bytes() const {
  uint32_t n = 0;
  // Plane 0 can answer for the others because video planes share one offset and host planes one
  // byte count.
  plane_of(base, host_planes, host_plane_bytes, 0, &n);
  return n;
}

uint8_t* current_plane(int p, uint32_t* bytes) {
  return plane_of(draw_state.base, draw_state.host_planes, draw_state.host_plane_bytes, p, bytes);
}
