// The engine's input: the mouse and keyboard poll with Ctrl as a fourth button, the hold delay and
// the global hotkeys (Alt-P screenshot, Alt-D DOS shell, Alt-X abort), the software cursor with its
// seven shapes and save-under, ranges and the push stack, the waits, the label chooser and a few
// low-level helpers.
#pragma once

#include <cstddef>
#include <cstdint>

class font;
class image;

// Poll codes: the driver's button bits (1 left, 2 right, 4 middle) plus 4 while Ctrl is held; a value
// of -100 or less is the idle hook's, passed through.
enum : int32_t { POLL_NONE = 0, POLL_LEFT = 1, POLL_RIGHT = 2, POLL_BOTH = 3, POLL_MIDDLE = 4 };
inline constexpr int32_t POLL_HOOK_LIMIT = -100;
inline constexpr int POLL_HOLD = 10;   // polls a button gives 0 before it counts as held

// The global hotkeys (BIOS key codes).
inline constexpr uint16_t KEY_ALT_P = 0x1900;
inline constexpr uint16_t KEY_ALT_D = 0x2000;
inline constexpr uint16_t KEY_ALT_X = 0x2D00;

inline constexpr int MOUSE_SHAPES = 7;
inline constexpr int MOUSE_STACK = 7;
inline constexpr int16_t MOUSE_NOT_DRAWN = 999;   // last drawn position after mouse_init
enum : int16_t { MOUSE_SHAPE_GAME = 0, MOUSE_SHAPE_START = 5, MOUSE_SHAPE_USER = 6 };

using poll_hook_t = int32_t (*)();

struct mouse_stack_entry {
  int16_t x, y;
  int16_t x1, y1, x2, y2;
  int16_t shape;
};

// The input state, one instance for the whole program.
struct input_state_t {
  int16_t x = 0, y = 0;                    // mouse position, screen pixels
  int16_t drawn_x = MOUSE_NOT_DRAWN, drawn_y = MOUSE_NOT_DRAWN;
  int16_t draw_x = 0, draw_y = 0;          // top-left of the cursor and its save-under in the frame buffer
  int16_t shown = 0;
  int16_t shape = MOUSE_SHAPE_START;
  uint16_t width = 0, height = 0;          // of the current shape's image
  uint8_t draw_mode = 1;
  image* cursors[MOUSE_SHAPES] = {};
  int16_t hot[MOUSE_SHAPES][2] = {};
  image* under = nullptr;                  // the screen pixels under the cursor
  uint8_t under_valid = 0;                 // under holds what a drawn cursor covers
  int16_t x1 = 0, y1 = 0, x2 = 319, y2 = 199;
  int16_t depth = 0;
  mouse_stack_entry stack[MOUSE_STACK] = {};
  int16_t last_buttons = 0;
  int16_t hold = 0;                        // polls the buttons have been held
  int16_t held = 0;                        // the last button set seen while held
  poll_hook_t hook = nullptr;
  int16_t hidden_over = 0;
  int16_t scrolled = 0;                    // the cursor was drawn into a page built for this origin
  int16_t scrolled_x = 0, scrolled_y = 0;
  uint16_t state_selector = 0, state_segment = 0;   // the driver state buffer in conventional memory
  uint16_t state_size = 0;
  int16_t peeks = 0;                       // consecutive key_peek calls that found a key
};
extern input_state_t input_state;

// Set by a game screen that reads the keyboard itself / by the text input while a field is edited:
// the poll then leaves the keyboard (and its hotkeys) alone.
extern int16_t keyboard_taken;
extern int16_t input_field_active;

// ---------------------------------------------------------------- polling
int32_t poll_input();
// The raw button bits (no Ctrl, no hold logic, no keyboard) or a hook result; moves the cursor.
int32_t poll_mouse();
void set_poll_hook(poll_hook_t hook);
int16_t poll_hook_installed();
int16_t mouse_last_buttons();
void mouse_clear_buttons();
int16_t mouse_x();
int16_t mouse_y();

// ---------------------------------------------------------------- waiting
int32_t mouse_wait_release();
int32_t wait_click();
int32_t wait_click_release();
int32_t wait_move_or_click();
int32_t wait_leave_or_click(int16_t d);

// ---------------------------------------------------------------- the cursor
int16_t mouse_init();
// Tests: frees what mouse_init built and returns the state to program start.
void mouse_reset_state();
int16_t mouse_show();
void mouse_hide();
int16_t mouse_shown();
void mouse_draw_cursor();
void mouse_erase_cursor();
// A frame-buffer rectangle: hides the cursor when it overlaps it.
void mouse_hide_over(int16_t x, int16_t y, int16_t w, int16_t h);
int16_t mouse_unhide();
int16_t mouse_set_shape(int16_t n);
int16_t mouse_set_cursor(image* img, int16_t hot_x, int16_t hot_y);
int16_t mouse_set_user_cursor(image* img, int16_t hot_x, int16_t hot_y);
uint8_t mouse_set_draw_mode(int16_t mode);
void mouse_set_range(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
int32_t mouse_set_position(int16_t x, int16_t y);
int32_t mouse_set_window(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void mouse_set_ratio(int16_t h, int16_t v);
int16_t mouse_push();
void mouse_pop();
int16_t mouse_in_rect(int16_t x, int16_t y, int16_t w, int16_t h);
void mouse_redraw_scrolled(int16_t page_x, int16_t page_y, int16_t origin_x, int16_t origin_y);
void mouse_save_state();
void mouse_restore_state();
void mouse_reset();

// ---------------------------------------------------------------- label chooser
struct label_rect {
  int16_t x0, y0, x1, y1;
};
struct label_pos {
  int16_t x, y;
};
// Index + 1 of the rectangle chosen with a code sharing a bit with accept, 0 when a code sharing a
// bit with cancel came. A hovered rectangle (strictly inside) shows its text at its label position.
int16_t choose_label(int16_t accept, int16_t cancel, int16_t count, const label_rect* rects, const char* const* texts,
                     const label_pos* positions, font* f, int16_t debug);

// Hides the cursor for the scope when it is shown, and shows it again at the end.
class cursor_off {
 public:
  cursor_off() : shown_(mouse_shown() != 0) {
    if (shown_) mouse_hide();
  }
  ~cursor_off() {
    if (shown_) mouse_show();
  }
  cursor_off(const cursor_off&) = delete;
  cursor_off& operator=(const cursor_off&) = delete;

 private:
  bool shown_;
};

// ---------------------------------------------------------------- low level
// The waiting key's BIOS code, 0 when none; the second of two consecutive peeks that find a key takes
// it out of the buffer.
int32_t key_peek();
// The storage mode of an image.
uint8_t image_get_storage(const image* img);
// 1 when the drive (0 current, 1 A:, ...) answers the removable-media query, or the remote query
// with AL non-zero; else 0.
int16_t drive_test(int16_t drive);
// Byte runs: a control byte c <= 130 is followed by c literal bytes, c > 130 by one byte written
// c - 128 times. Stops when src_len source bytes are consumed or dst_size bytes are written, whichever
// comes first, and never reads past src_len. Returns the bytes written.
size_t rle_unpack_bytes(const uint8_t* src, uint8_t* dst, size_t src_len, size_t dst_size);
