// The mouse driver of the virtual PC: interrupt 33h functions 00h (reset), 03h (position and
// buttons), 04h (set position), 07h/08h (ranges), 0Fh (mickey ratio), 15h (state size), 16h/17h
// (save and restore the state, ES:DX in real mode, EDX in protected mode).
// Its horizontal coordinates are the screen pixel times 2 in the VGA modes and times 4 in the VESA
// modes, its vertical ones the pixel line. It is fed by the input script's mouse events (headless)
// and by the window's pointer (host_*), both taken at function 03h, at most one button change a call
// so that a press and a release that arrive together are both seen.
#pragma once

#include <cstdint>

namespace pc::mouse {

inline constexpr uint16_t kStateSize = 32;   // bytes of the state block of functions 15h..17h

// The window's pointer, in pixels of the shown picture (any thread). Buttons: 0 left, 1 right, 2 middle.
void host_motion(int x, int y);
void host_button(int button, bool down);
// The picture pixel under point (x, y) of the window, whose picture of frame_w x frame_h pixels is
// shown scaled into the rectangle (px, py, pw, ph): clamped to the picture's edge when the point lies
// beside it. False when there is no picture.
bool picture_point(int x, int y, int px, int py, int pw, int ph, int frame_w, int frame_h, int& out_x, int& out_y);

// Registers interrupt 33h and resets the driver (a boot step).
void init();

// Tests.
struct State {
  int x, y;                          // driver coordinates
  int min_x, max_x, min_y, max_y;    // the range
  int ratio_h, ratio_v;              // mickeys per 8 pixels
  uint8_t buttons;                   // bit 0 left, 1 right, 2 middle
  int resets;                        // function 00h calls since reset()
};
State state();
void reset();                              // power-on state, installed, host events dropped
void set_installed(bool on);               // false: function 00h answers AX 0 (no driver)
void set_state_size(uint16_t bytes);       // what function 15h reports (the block is kStateSize at most)

}  // namespace pc::mouse
