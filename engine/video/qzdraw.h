// The drawing state: the one current surface every drawing routine writes to, and the saved state
// of the real screen. The timer interrupt's scroll mode writes the display origin of both (through
// std::atomic_ref, the only field it touches); everything else belongs to the main program.
#pragma once

#include <cstdint>

// Memory models (the model byte).
enum : uint8_t {
  MODEL_MODEX = 0,     // unchained VGA: four planes behind one 64 KB window
  MODEL_LINEAR = 1,    // one byte per pixel, lines one after another
  MODEL_PLANES = 2,    // four plane buffers in memory, buffer p holds the columns x mod 4 = p
  MODEL_BANKED = 3,    // VESA 256-colour mode through a 64 KB window
  MODEL_PACKED = 4,    // a screenbase stored as packed blocks: not drawable
  MODEL_NONE = 99,     // before the first video mode is set
};

// The display-start shift that selects the VESA display-start function instead of the CRTC.
inline constexpr int16_t DISPLAY_SHIFT_VESA = 0xFF;

struct draw_state_t {
  uint32_t bytes_per_line = 0;    // distance of two lines within one plane
  uint32_t line_skip = 0;         // mode X: bytes per line - screen width / 4; else 0
  uint32_t base = 0xA0000;        // linear address of the frame buffer or of the first plane
  uint8_t graphics_on = 0;        // set by graphics_init, cleared by restore_text_mode
  uint16_t origin_x = 0;          // frame-buffer position shown at the screen's top-left corner
  uint16_t origin_y = 0;
  uint8_t model = MODEL_NONE;
  uint8_t bus_width = 1;          // bytes of one 32-bit store that reach VGA plane 0 (4, 2, 1 or 0)
  uint16_t virtual_width = 0;     // frame-buffer size in pixels and lines
  uint16_t virtual_height = 0;
  uint32_t planes[4] = {0xA0000, 0xA0000, 0xA0000, 0xA0000};   // model 2's plane buffers
  int16_t bank = 1000;            // last bank set through the VESA window function; 1000: none yet
  int16_t granularity = 0;        // VESA window granularity in KB
  int16_t bank_step = 1;          // 64 / granularity: banks per 64 KB step
  int32_t bank_window = 0;        // window (0 = A, 1 = B) the bank was last set for
  uint32_t screen_width = 0;      // visible size of the current surface
  uint32_t screen_height = 0;
  int32_t read_window = 0;        // VESA windows for reading and for writing
  int32_t write_window = 0;
  uint32_t read_base = 0;         // linear address of the read window

  // Off-screen surfaces live in host memory, whose addresses do not fit base and planes: while one
  // is current (screenbase::on) these hold its plane addresses (plane 0: the whole block of a linear
  // surface) and the bytes behind each plane, and base and planes hold 0. The primitives take model 1
  // as the real screen only while base lies in the VGA window.
  uintptr_t host_planes[4] = {};
  uint32_t host_plane_bytes = 0;
};

struct screen_state_t {
  uint32_t screen_width = 0;
  uint32_t screen_height = 0;
  uint32_t bytes_per_line = 0;
  uint16_t line_skip = 0;
  uint16_t origin_x = 0;
  uint16_t origin_y = 0;
  uint32_t base = 0xA0000;
  uint8_t model = MODEL_NONE;
  int16_t display_shift = 0;      // CRTCDIV / 8 - 1, or DISPLAY_SHIFT_VESA
  uint16_t virtual_width = 0;
  uint16_t virtual_height = 0;
};

extern draw_state_t draw_state;
extern screen_state_t screen_state;
