// The mouse and keyboard poll, the software cursor and the global hotkeys.
#include "engine/ui/qzmouse.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "engine/core/qzdpmi.h"
#include "engine/core/qzerror.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzfnt.h"
#include "engine/video/qzimg.h"
#include "engine/video/qzmode.h"
#include "engine/video/qzpic.h"
#include "engine/video/qzscrn.h"
#include "platform/pc.h"

// The mouse part turns driver calls into a position and button code kept in this one instance, and
// draws a software cursor from it. Both polls read the driver through read_mouse and move the
// cursor by erasing, recording the position and drawing; the waits and the label chooser loop on
// poll_input. Erase and draw share draw_x, draw_y, under_valid and the save-under image, so the
// old cursor must be erased before the next draw overwrites them. mouse_init builds the shapes and
// the driver state buffer that the DOS shell hotkey saves into.
input_state_t input_state;
int16_t keyboard_taken = 0;
int16_t input_field_active = 0;

namespace {

// ---------------------------------------------------------------- the built-in shapes
// '#' the light outline (253), 'o' the dark shadow (240), '.' transparent.
constexpr uint8_t kLight = 253, kShadow = 240;

struct Shape {
  uint16_t w, h;
  int16_t hot_x, hot_y;
  // The row literals join into one string with no separators, so the pixel at column x of row y is
  // rows[y * w + x]; with w 6, column 1 of row 2 is rows[13].
  const char* rows;   // h rows of w characters
};

// Shapes 1 to 6; shape 0 starts as shape 5.
constexpr Shape kShapes[MOUSE_SHAPES - 1] = {
    {6, 5, 0, 0,
     "###..."
     "##o..."
     "#.#o.."
     "...#o."
     "....#o"},
    {6, 6, 2, 2,
     "..#..."
     "..#o.."
     "#####."
     ".o#ooo"
     "..#o.."
     "...o.."},
    {6, 6, 2, 2,
     "#...#."
     ".#.#.o"
     "..#.o."
     ".#.#.."
     "#.o.#."
     ".o...o"},
    {8, 8, 3, 3,
     "...#...."
     "...#o..."
     "....o..."
     "##...##."
     ".oo...oo"
     "...#...."
     "...#o..."
     "....o..."},
    {7, 9, 0, 0,
     "#......"
     "##....."
     "#o#...."
     "#oo#..."
     "#ooo#.."
     "#oooo#."
     "#oo####"
     "##.#o#."
     "#...##."},
    {0, 0, 0, 0, ""},
};

image g_under;                         // the save-under image, for the whole program
// Ownership stays here and not in input_state.cursors, whose slots can be overwritten with a
// caller's image. Entry i belongs to shape i + 1.
image* g_owned[MOUSE_SHAPES - 1] = {};  // the images of shapes 1..6

// Poll results are tested on their low 16 bits as a signed number: 0x0000FF9C counts as -100.
int16_t s16(int32_t v) { return int16_t(v); }

// Each axis is a separate atomic load, so a pair of calls is not one snapshot of the origin.
uint16_t origin_x() { return std::atomic_ref<uint16_t>(draw_state.origin_x).load(); }
uint16_t origin_y() { return std::atomic_ref<uint16_t>(draw_state.origin_y).load(); }
int screen_w() { return int(screen_state.screen_width); }
int screen_h() { return int(screen_state.screen_height); }
// Driver x is the screen x shifted left by this amount: positions read are shifted right,
// positions and ranges sent are shifted left. With a shift of 1, driver x 638 is pixel 319.
int x_shift() { return video_mode.mouse_x_scale; }

pc::Regs mouse_call(uint16_t fn, uint16_t cx = 0, uint16_t dx = 0) {
  pc::Regs r;
  r.eax = fn;
  r.ecx = cx;
  r.edx = dx;
  pc::int86(0x33, r);
  return r;
}

// BIOS keyboard service: function 0 takes a key and waits if there is none, 1 looks without taking
// and sets the zero flag on an empty buffer, 2 returns the shift flags.
pc::Regs bios_key(uint8_t fn) {
  pc::Regs r;
  r.set_ah(fn);
  pc::int86(0x16, r);
  return r;
}

// Steps 1 and 2 of the polls: the hook, then the driver's position and buttons. False when the
// hook's result ends the poll.
bool read_mouse(int32_t& result, int& buttons) {
  if (input_state.hook) {
    const int32_t r = input_state.hook();
    // A hook result of -100 ends the poll, while -99 is dropped and the poll goes on. When it ends
    // here the position keeps its old value and buttons is left unset, so callers must return
    // without reading it.
    if (s16(r) <= POLL_HOOK_LIMIT) {
      result = r;
      return false;
    }
  }
  const pc::Regs r = mouse_call(0x03);
  input_state.x = int16_t(s16(int32_t(r.cx())) >> x_shift());
  input_state.y = s16(r.dx());
  buttons = r.bx() & 7;
  return true;
}

void move_cursor() {
  if (input_state.x == input_state.drawn_x && input_state.y == input_state.drawn_y) return;
  // The erase has to come before the draw, which computes a new draw_x and draw_y and grabs over
  // the saved pixels. The position is recorded even while the cursor is hidden.
  mouse_erase_cursor();
  input_state.drawn_x = input_state.x;
  input_state.drawn_y = input_state.y;
  mouse_draw_cursor();
}

void note_buttons(int buttons) {
  // A poll without buttons leaves the old value, so the last press stays readable until
  // mouse_clear_buttons.
  if (buttons) input_state.last_buttons = int16_t(buttons);
}

image* current_image() {
  const int n = input_state.shape;
  return n >= 0 && n < MOUSE_SHAPES ? input_state.cursors[n] : nullptr;
}

// One axis of the draw position: base + mouse - hot, and where that is negative the base with the
// clip offset.
void draw_axis(int base, int mouse, int hot, int16_t& pos, int& clip) {
  const int p = base + mouse - hot;
  // With base 0, mouse 1 and hot 3, p is -2: the cursor starts at 0 and its first 2 pixels on this
  // axis are skipped. With mouse 10, p is 7 and nothing is clipped.
  if (p < 0) {
    pos = int16_t(base);
    clip = -p;
  } else {
    pos = int16_t(p);
    clip = 0;
  }
}

// Steps 3 and 4 of the cursor draw, at the draw position already set.
void grab_and_draw(int clip_x, int clip_y) {
  image* img = current_image();
  if (!img) return;
  const int hot_x = input_state.hot[input_state.shape][0], hot_y = input_state.hot[input_state.shape][1];
  // Raw images can be drawn in part, so they are cut at the screen edges; other storage modes are
  // grabbed and drawn whole, without using the clip offsets.
  if (image_get_storage(img) == IMG_RAW) {
    int w = input_state.width - clip_x;
    int h = input_state.height - clip_y;
    // On a 320 pixel screen with mouse x 318, hot 3 and width 8, the cursor would end at 323, so w
    // becomes 5 and it covers columns 315 to 319.
    if (input_state.x + w - hot_x > screen_w()) w = screen_w() - input_state.x + hot_x;
    if (input_state.y + h - hot_y > screen_h()) h = screen_h() - input_state.y + hot_y;
    if (w <= 0 || h <= 0) return;
    // The background is grabbed before the cursor goes over it. If the grab fails the cursor is
    // not drawn, because nothing could take it off again.
    if (!g_under.get(uint16_t(input_state.draw_x), uint16_t(input_state.draw_y), uint16_t(w), uint16_t(h), IMG_RAW))
      return;
    input_state.under_valid = 1;
    img->put_part(input_state.draw_x, input_state.draw_y, int16_t(clip_x), int16_t(clip_y), int16_t(w), int16_t(h),
                  input_state.draw_mode);
    return;
  }
  if (!g_under.get(uint16_t(input_state.draw_x), uint16_t(input_state.draw_y), input_state.width, input_state.height,
                   uint8_t(video_mode.grab_mode)))
    return;
  input_state.under_valid = 1;
  img->put(input_state.draw_x, input_state.draw_y, input_state.draw_mode);
}

// The caller must pass n within 0 to MOUSE_SHAPES - 1, as it indexes the table unchecked. A null
// image gives size 0.
void take_shape(int16_t n) {
  input_state.shape = n;
  const image* img = input_state.cursors[n];
  input_state.width = img ? img->width : 0;
  input_state.height = img ? img->height : 0;
}

void free_state_buffer() {
  if (input_state.state_segment) real_free(input_state.state_selector);
  // The zero segment makes a second call harmless and turns mouse_save_state and
  // mouse_restore_state into no-ops.
  input_state.state_selector = input_state.state_segment = 0;
  input_state.state_size = 0;
}

// Takes the hotkey out of the buffer unless the peek already did.
void take_hotkey(int32_t key) {
  const pc::Regs r = bios_key(0x01);
  // key_peek removes the key on its second consecutive find, so the buffer is looked at again and
  // only a matching key is taken; otherwise the key typed after the hotkey could be lost.
  if (!r.zflag && r.ax() == uint16_t(key)) bios_key(0x00);
  input_state.peeks = 0;
}

// Hotkeys inside the poll.
void hotkeys() {
  // key_peek also drops keys that are not hotkeys on the second poll that finds one waiting. A
  // screen that wants the keys must therefore set keyboard_taken or input_field_active.
  const int32_t key = key_peek();
  switch (key) {
    case KEY_ALT_X:
      exit_with_message(0, "User abort");
      return;
    case KEY_ALT_D: {
      // Taken out first, so the poll after the shell does not start it again.
      take_hotkey(key);
      const int16_t was = input_state.shown;
      if (was) mouse_hide();
      // The state is saved before the shell because mouse_reset puts the driver back to its
      // defaults; the restore must follow the reset.
      mouse_save_state();
      shell_to_dos();
      mouse_reset();
      mouse_restore_state();
      if (was) mouse_show();
      return;
    }
    case KEY_ALT_P:
      take_hotkey(key);
      screen_grab();
      return;
    default:
      return;
  }
}

// A rectangle's grabbed background, for choose_label.
struct Label {
  image background;
  int16_t x = 0, y = 0;
  // Stays false when the text has no size or the grab failed, and label_remove then leaves the
  // screen alone.
  bool drawn = false;
};

void label_remove(Label& l) {
  if (!l.drawn) return;
  mouse_erase_cursor();
  l.background.put(l.x, l.y, 0);
  l.drawn = false;
  mouse_draw_cursor();
}

void label_show(Label& l, font& f, const char* text, label_pos at) {
  // The cursor comes off first, or its pixels would be grabbed as label background and put back
  // later as a stray cursor.
  mouse_erase_cursor();
  const uint16_t w = uint16_t(f.text_width(text)), h = uint16_t(f.text_height(text));
  l.x = at.x;
  l.y = at.y;
  l.drawn = w && h && l.background.get(uint16_t(at.x), uint16_t(at.y), w, h, uint8_t(video_mode.grab_mode));
  f.print(at.x, at.y, "%s", text);
  mouse_draw_cursor();
}

}  // namespace

// ---------------------------------------------------------------- polling

int32_t poll_input() {
  int32_t hooked;
  int buttons;
  if (!read_mouse(hooked, buttons)) return hooked;
  // Ctrl on its own counts as a press from here on: it enters last_buttons and the hold count.
  // Left with Ctrl gives 5.
  if (bios_key(0x02).al() & 0x04) buttons += 4;   // Ctrl
  move_cursor();
  note_buttons(buttons);
  if (!keyboard_taken && !input_field_active) hotkeys();
  if (buttons) {
    input_state.held = int16_t(buttons);
    // The first ten polls of a press return 0 while hold counts from 1 to 10; from the eleventh on
    // the buttons are returned at once.
    if (input_state.hold >= POLL_HOLD) return buttons;
    ++input_state.hold;
    return 0;
  }
  if (input_state.hold) {
    // A short click is reported here, once, on the first poll after release. A long hold also gets
    // this one last report, because hold is still 10.
    input_state.hold = 0;
    return input_state.held;
  }
  return 0;
}

int32_t poll_mouse() {
  int32_t hooked;
  int buttons;
  if (!read_mouse(hooked, buttons)) return hooked;
  note_buttons(buttons);
  // While the cursor sits in a page drawn for a given origin it is not moved. Once the current
  // origin differs from that one the flag is cleared, and cursor moves resume with the next poll.
  if (!input_state.scrolled) {
    move_cursor();
  } else if (origin_x() != uint16_t(input_state.scrolled_x) || origin_y() != uint16_t(input_state.scrolled_y)) {
    input_state.scrolled = 0;
  }
  return buttons;
}

void set_poll_hook(poll_hook_t hook) { input_state.hook = hook; }
int16_t poll_hook_installed() { return input_state.hook ? 1 : 0; }
int16_t mouse_last_buttons() { return input_state.last_buttons; }
void mouse_clear_buttons() { input_state.last_buttons = 0; }
int16_t mouse_x() { return input_state.x; }
int16_t mouse_y() { return input_state.y; }

// ---------------------------------------------------------------- waiting

int32_t mouse_wait_release() {
  for (;;) {
    const int32_t r = poll_input();
    // Negative hook codes end the wait too and reach the caller.
    if (s16(r) <= 0) return r;
  }
}

int32_t wait_click() {
  // A press already being reported is waited out first, so that it does not count as the new
  // click.
  mouse_wait_release();
  for (;;) {
    const int32_t r = poll_input();
    if (s16(r) != 0) return r;
  }
}

int32_t wait_click_release() {
  const int32_t r = wait_click();
  mouse_wait_release();
  return r;
}

int32_t wait_move_or_click() {
  const int16_t x0 = input_state.x, y0 = input_state.y;
  for (;;) {
    const int32_t r = poll_input();
    // A click or hook code wins over a move seen in the same poll; the return of 0 means the mouse
    // moved.
    if (s16(r) != 0) return r;
    if (input_state.x != x0 || input_state.y != y0) return 0;
  }
}

int32_t wait_leave_or_click(int16_t d) {
  const int x0 = input_state.x, y0 = input_state.y;
  for (;;) {
    const int32_t r = poll_input();
    if (s16(r) != 0) return r;
    const int x = input_state.x, y = input_state.y;
    // The box is open at both ends: with x0 100 and d 3, x from 98 to 102 stays inside, and 97 or
    // 103 ends the wait. With d 0 the first poll ends it.
    if (!(x0 - d < x && x < x0 + d && y0 - d < y && y < y0 + d)) return 0;
  }
}

// ---------------------------------------------------------------- the cursor

int16_t mouse_init() {
  if (mouse_call(0x00).ax() != 0xFFFF) {
    SET_ERROR_LOCATION();
    set_error_class(ERR_STANDARD);
    fail_named("No mouse or Microsoft incompatible mouse installed");
    return 0;
  }
  const uint16_t size = mouse_call(0x15).bx();
  if (size == 0) return 0;
  // Released first so that a repeated mouse_init does not leak the earlier buffer. The new one
  // lies in conventional memory because the driver is given a real-mode segment for it.
  free_state_buffer();
  real_alloc(input_state.state_selector, input_state.state_segment, size);
  input_state.state_size = size;

  for (int i = 0; i < MOUSE_SHAPES - 1; ++i) {
    if (!g_owned[i]) g_owned[i] = new (std::nothrow) image;
    if (!g_owned[i]) return 0;
    const Shape& s = kShapes[i];
    // Sized for the largest built-in shape, 8 by 8; a bigger entry in kShapes needs a bigger
    // buffer.
    uint8_t pixels[64];
    for (int p = 0; p < s.w * s.h; ++p)
      pixels[p] = s.rows[p] == '#' ? kLight : s.rows[p] == 'o' ? kShadow : 0;
    if (s.w && s.h) g_owned[i]->set_data(pixels, s.w, s.h, IMG_RAW);
    input_state.cursors[i + 1] = g_owned[i];
    input_state.hot[i + 1][0] = s.hot_x;
    input_state.hot[i + 1][1] = s.hot_y;
  }
  // Shape 0 shares the image of the start shape until mouse_set_cursor replaces it. Only g_owned
  // deletes it, so the sharing causes no double delete.
  input_state.cursors[0] = input_state.cursors[MOUSE_SHAPE_START];
  input_state.hot[0][0] = input_state.hot[MOUSE_SHAPE_START][0];
  input_state.hot[0][1] = input_state.hot[MOUSE_SHAPE_START][1];
  input_state.under = &g_under;

  input_state.shown = 0;
  input_state.under_valid = 0;
  take_shape(MOUSE_SHAPE_START);
  input_state.drawn_x = input_state.drawn_y = MOUSE_NOT_DRAWN;
  input_state.draw_mode = 1;
  // Comes last because it polls and may draw, which uses the shape and hot spots set above. With
  // shown at 0 nothing appears yet.
  mouse_set_window(0, 0, int16_t(screen_w() - 1), int16_t(screen_h() - 1));
  return 1;
}

void mouse_reset_state() {
  for (image*& img : g_owned) {
    delete img;
    img = nullptr;
  }
  g_under.clear();
  // Must run before the state is overwritten, since the selector to free is stored in it.
  free_state_buffer();
  input_state = input_state_t{};
  keyboard_taken = 0;
  input_field_active = 0;
}

int16_t mouse_show() {
  if (input_state.shown) return 0;
  input_state.shown = 1;
  mouse_draw_cursor();
  return 1;
}

void mouse_hide() {
  if (!input_state.shown) return;
  // The erase does nothing once shown is 0, so the flag is cleared after it. mouse_show sets the
  // flag before drawing for the same reason.
  mouse_erase_cursor();
  input_state.shown = 0;
  input_state.under_valid = 0;
}

int16_t mouse_shown() { return input_state.shown; }

void mouse_draw_cursor() {
  if (!input_state.shown || !current_image()) return;
  const int16_t n = input_state.shape;
  int clip_x, clip_y;
  draw_axis(origin_x(), input_state.x, input_state.hot[n][0], input_state.draw_x, clip_x);
  draw_axis(origin_y(), input_state.y, input_state.hot[n][1], input_state.draw_y, clip_y);
  if (input_state.x >= screen_w() || input_state.y >= screen_h()) return;
  grab_and_draw(clip_x, clip_y);
}

void mouse_erase_cursor() {
  // Only what a draw grabbed goes back: a cursor that was not drawn (off the screen, no image) has
  // nothing to restore.
  if (!input_state.shown || !input_state.under_valid) return;
  g_under.put(input_state.draw_x, input_state.draw_y, 0);
  input_state.under_valid = 0;
}

void mouse_hide_over(int16_t x, int16_t y, int16_t w, int16_t h) {
  // The rectangle is brought from frame-buffer to screen coordinates, where the mouse position
  // lives. The test counts touching edges as overlap: a rectangle from 40 with width 10 meets a
  // cursor starting at 50.
  const int rx = x - origin_x(), ry = y - origin_y();
  const int n = input_state.shape;
  const int cx = input_state.x - input_state.hot[n][0], cy = input_state.y - input_state.hot[n][1];
  const int cw = input_state.width, ch = input_state.height;
  if (rx <= cx + cw && cx <= rx + w && ry <= cy + ch && cy <= ry + h) {
    mouse_hide();
    input_state.hidden_over = 1;
  }
}

int16_t mouse_unhide() {
  if (!input_state.hidden_over) return 0;
  input_state.hidden_over = 0;
  return mouse_show();
}

int16_t mouse_set_shape(int16_t n) {
  if (n < 0 || n >= MOUSE_SHAPES) return 0;
  mouse_erase_cursor();
  input_state.under_valid = 0;
  take_shape(n);
  mouse_draw_cursor();
  return 1;
}

// The pointer itself is stored and no ownership is taken, so the image must outlive its use as a
// cursor. With a null image the shape is still selected but nothing is drawn.
int16_t mouse_set_cursor(image* img, int16_t hot_x, int16_t hot_y) {
  mouse_erase_cursor();
  input_state.cursors[MOUSE_SHAPE_GAME] = img;
  input_state.hot[MOUSE_SHAPE_GAME][0] = hot_x;
  input_state.hot[MOUSE_SHAPE_GAME][1] = hot_y;
  return mouse_set_shape(MOUSE_SHAPE_GAME);
}

int16_t mouse_set_user_cursor(image* img, int16_t hot_x, int16_t hot_y) {
  mouse_erase_cursor();
  input_state.cursors[MOUSE_SHAPE_USER] = img;
  input_state.hot[MOUSE_SHAPE_USER][0] = hot_x;
  input_state.hot[MOUSE_SHAPE_USER][1] = hot_y;
  return mouse_set_shape(MOUSE_SHAPE_USER);
}

uint8_t mouse_set_draw_mode(int16_t mode) {
  input_state.draw_mode = uint8_t(mode);
  return input_state.draw_mode;
}

void mouse_set_range(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  mouse_erase_cursor();
  input_state.x1 = x1;
  input_state.y1 = y1;
  input_state.x2 = x2;
  input_state.y2 = y2;
  // The limits are stored in pixels, as mouse_push keeps them, and only the horizontal ones are
  // scaled for the driver.
  mouse_call(0x07, uint16_t(x1 << x_shift()), uint16_t(x2 << x_shift()));
  mouse_call(0x08, uint16_t(y1), uint16_t(y2));
  mouse_draw_cursor();
}

int32_t mouse_set_position(int16_t x, int16_t y) {
  mouse_call(0x04, uint16_t(x << x_shift()), uint16_t(y));
  // The poll reads the position back from the driver and moves the cursor there. It is a full
  // poll, so it can also run a hotkey or return a button or hook code.
  return poll_input();
}

int32_t mouse_set_window(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  mouse_set_range(x1, y1, x2, y2);
  const int div = 1 << x_shift();
  // Both axes use the horizontal scale. For a window of 0 to 319 by 0 to 199, a shift of 1 puts
  // the mouse at 159, 99 and a shift of 0 at 319, 199.
  return mouse_set_position(int16_t(x1 + (x2 - x1) / div), int16_t(y1 + (y2 - y1) / div));
}

void mouse_set_ratio(int16_t h, int16_t v) { mouse_call(0x0F, uint16_t(h), uint16_t(v)); }

int16_t mouse_push() {
  // A full stack stores nothing and returns 0; a caller that then pops anyway would take an outer
  // caller's entry.
  if (input_state.depth >= MOUSE_STACK) return 0;
  input_state.stack[input_state.depth++] = mouse_stack_entry{input_state.x,  input_state.y,  input_state.x1,
                                                             input_state.y1, input_state.x2, input_state.y2,
                                                             input_state.shape};
  return 1;
}

void mouse_pop() {
  if (input_state.depth <= 0) return;
  const mouse_stack_entry e = input_state.stack[--input_state.depth];
  const int16_t was = input_state.shown;
  // Hidden throughout, so the three changes below do not each redraw the cursor. The range goes
  // before the position because the driver keeps the position inside the current range.
  if (was) mouse_hide();
  mouse_set_range(e.x1, e.y1, e.x2, e.y2);
  mouse_set_position(e.x, e.y);
  mouse_set_shape(e.shape);
  if (was) mouse_show();
}

int16_t mouse_in_rect(int16_t x, int16_t y, int16_t w, int16_t h) {
  const int mx = input_state.x, my = input_state.y;
  // The right and bottom edges are outside: x 10 with w 5 covers 10 to 14.
  return x <= mx && mx < x + w && y <= my && my < y + h ? 1 : 0;
}

void mouse_redraw_scrolled(int16_t page_x, int16_t page_y, int16_t origin_x, int16_t origin_y) {
  if (!input_state.shown || !current_image()) return;
  input_state.scrolled_x = origin_x;
  input_state.scrolled_y = origin_y;
  input_state.scrolled = 1;
  const int16_t n = input_state.shape;
  int clip_x, clip_y;
  draw_axis(page_x, input_state.x, input_state.hot[n][0], input_state.draw_x, clip_x);
  draw_axis(page_y, input_state.y, input_state.hot[n][1], input_state.draw_y, clip_y);
  // The old save-under is dropped and not put back: it was taken at the earlier draw position, and
  // draw_x and draw_y now point into the new page.
  input_state.under_valid = 0;
  grab_and_draw(clip_x, clip_y);
}

void mouse_save_state() {
  if (!input_state.state_segment) return;
  pc::RealModeRegs rm;
  rm.eax = 0x16;
  rm.es = input_state.state_segment;
  rm.edx = 0;
  real_interrupt(0x33, rm);
}

void mouse_restore_state() {
  if (!input_state.state_segment) return;
  pc::RealModeRegs rm;
  rm.eax = 0x17;
  rm.es = input_state.state_segment;
  rm.edx = 0;
  real_interrupt(0x33, rm);
}

void mouse_reset() {
  mouse_hide();
  mouse_call(0x00);
}

// ---------------------------------------------------------------- label chooser

int16_t choose_label(int16_t accept, int16_t cancel, int16_t count, const label_rect* rects, const char* const* texts,
                     const label_pos* positions, font* f, int16_t debug) {
  // Also a possible index value, so count must not exceed 255.
  constexpr int kNone = 255;
  int highlighted = kNone;
  Label label;
  for (;;) {
    if (debug && f) {
      f->print_colour(0, 0, 0, "%3d/%3d", input_state.x, input_state.y);
      f->print_colour(0, 0, 254, "%3d/%3d", input_state.x, input_state.y);
    }
    int hovered = kNone;
    // Where rectangles overlap, the lowest index wins.
    for (int i = 0; i < count && hovered == kNone; ++i) {
      const label_rect& r = rects[i];
      if (r.x0 < input_state.x && input_state.x < r.x1 && r.y0 < input_state.y && input_state.y < r.y1) hovered = i;
    }
    if (hovered != kNone && hovered != highlighted) {
      // The label of the rectangle left behind goes first, so its background is not lost.
      label_remove(label);
      highlighted = hovered;
      if (f) label_show(label, *f, texts[hovered] ? texts[hovered] : "", positions[hovered]);
    } else if (hovered == kNone && highlighted != kNone) {
      label_remove(label);
      highlighted = kNone;
    }
    const int16_t code = s16(poll_input());
    if (code == 0) continue;
    // Cancel is tested first: with accept 1 and cancel 2, a code of 3 cancels.
    if (code & cancel) {
      label_remove(label);
      return 0;
    }
    if (!(code & accept)) {
      label_remove(label);
      // Forgetting the highlight makes the next pass show the label again if the mouse is still
      // inside.
      highlighted = kNone;
      continue;
    }
    // An accepting click outside the rectangles is ignored and the loop goes on. On a choice the
    // label is left on the screen.
    if (highlighted != kNone) return int16_t(highlighted + 1);
  }
}

// ---------------------------------------------------------------- low level

int32_t key_peek() {
  const pc::Regs r = bios_key(0x01);
  if (r.zflag) {
    input_state.peeks = 0;
    return 0;
  }
  // One key press is thus returned by two calls in a row and then leaves the buffer.
  if (++input_state.peeks >= 2) {
    bios_key(0x00);
    input_state.peeks = 0;
  }
  return r.ax();
}

uint8_t image_get_storage(const image* img) { return img ? img->mode : uint8_t(IMG_EMPTY); }

int16_t drive_test(int16_t drive) {
  pc::Regs r;
  r.eax = 0x4408;
  r.ebx = uint8_t(drive);
  pc::int86(0x21, r);
  if (!r.cflag) return 1;
  // Starts from fresh registers because the first query wrote its results, including the carry
  // flag, into r.
  r = pc::Regs{};
  r.eax = 0x4409;
  r.ebx = uint8_t(drive);
  pc::int86(0x21, r);
  return !r.cflag && r.al() != 0 ? 1 : 0;
}

size_t rle_unpack_bytes(const uint8_t* src, uint8_t* dst, size_t src_len, size_t dst_size) {
  size_t in = 0, out = 0;
  while (in < src_len && out < dst_size) {
    const uint8_t c = src[in++];
    if (c <= 130) {
      // The bytes 2, 65, 66, 133, 7 unpack to 65, 66 and five 7s. The copy is cut to what both
      // buffers hold, but in advances by the full c, so a literal run cut short by the source ends
      // the loop.
      const size_t n = std::min({size_t(c), src_len - in, dst_size - out});
      std::copy(src + in, src + in + n, dst + out);
      in += c;
      out += n;
    } else {
      if (in >= src_len) break;
      const uint8_t v = src[in++];
      const size_t n = std::min(size_t(c - 128), dst_size - out);
      std::fill(dst + out, dst + out + n, v);
      out += n;
    }
  }
  return out;
}
