// Video modes 0..15 (tweaked VGA modes with a virtual frame buffer, the chained 320x200 mode, VESA
// modes through a banked window), graphics start-up, the return to text mode, the chain-4 switch.
#pragma once

#include <cstdint>

inline constexpr int VIDEO_MODES = 16;
inline constexpr uint16_t MODEX_MAX_WIDTH = 1310;   // the widest virtual line of modes 1 to 8
inline constexpr int VESA_INFO_KEPT = 29;           // bytes kept of the VESA mode information block

// Grab modes: how the mouse layer stores the screen under its cursor.
enum : uint16_t { GRAB_PLANAR = 1, GRAB_RAW = 2 };

struct video_mode_desc {
  uint16_t width, height;   // the visible screen
  uint8_t model;            // MODEL_* of qzdraw.h
  uint16_t vesa_mode;       // VESA mode number, 0 for the VGA modes
  uint8_t misc;             // miscellaneous output of modes 2 to 8, 0 when not written
  int8_t crtc_pairs;        // row of the CRTC pair table, -1 for none
  int8_t crtc_full;         // row of the CRTC 00h..17h table, -1 for none
};
extern const video_mode_desc video_modes[VIDEO_MODES];

// The ten CRTC index/value pairs of modes 2 and 9, 10 and 11, in the order written.
inline constexpr int CRTC_PAIRS = 10;
extern const uint8_t crtc_pair_index[CRTC_PAIRS];
extern const uint8_t crtc_pair_values[3][CRTC_PAIRS];
// CRTC 00h..17h of modes 3 to 8 (13h is overwritten by the line offset).
extern const uint8_t crtc_full_values[6][24];

struct video_mode_state_t {
  uint16_t current_mode = 0;                 // the number last passed to set_video_mode
  uint16_t grab_mode = GRAB_RAW;             // GRAB_RAW in mode 0 and the VESA modes, GRAB_PLANAR in 1..8
  uint16_t mouse_x_scale = 1;                // power of two of the mouse x coordinates over pixels
  uint8_t vesa_info[VESA_INFO_KEPT] = {};    // start of the VESA mode information of the last VESA mode
  uint8_t initialised_once = 0;              // the bus was measured and the exit handler registered
};
extern video_mode_state_t video_mode;

// Starts graphics once (mode and virtual width as for set_video_mode); returns 1. Later calls while
// graphics are on change nothing. vexil_lib_init must have run.
int16_t graphics_init(int16_t mode, uint16_t virtual_width);
// Programs mode 0..15 and fills the drawing state and the saved real-screen state; nothing while
// graphics are off.
void set_video_mode(int16_t mode, uint16_t virtual_width);
// Text mode 03h when graphics are on; graphics off.
void restore_text_mode();
int16_t is_graphics_on();
// The exit handler graphics_init registers: back to text mode, so that exit messages show.
void graphics_atexit();
// Chain-4 on (model linear) or off (model mode X).
void set_chain4(int16_t on);

// The virtual width modes 1 to 8 use for a requested one: a multiple of 4, at least the screen width,
// at most MODEX_MAX_WIDTH.
uint16_t modex_virtual_width(uint16_t requested, uint16_t screen_width);

// Tests: graphics off and the module's state as at program start.
void video_mode_reset();
