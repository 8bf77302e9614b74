// Box styles and menu items: the bevel or image frames (palette roles 253 light, 254 face, 255
// shadow), the item base class mitem with its hit test, backgrounds and press feedback, the text
// input, box text and box image items, their records in the menu files, and the engine-wide menu
// state (style table, standard images, click sounds, the animation library and background).
//
// Item coordinates are relative to the menu's inner origin. Every item operation takes that origin
// already moved by the display origin (mx0 = origin x + menu x, my0 likewise): drawing happens at
// mx0 + item x in frame-buffer coordinates, hit tests subtract the display origin again to compare
// with the mouse's screen position.
#pragma once

#include <cstdint>
#include <cstdio>

class font;
class image;
class images;
class qzres;
class screenbase;

// ---------------------------------------------------------------- box styles

enum : int16_t { BOXSTYLE_BEVEL = 0, BOXSTYLE_IMAGES = 1 };
inline constexpr uint8_t BOXSTYLE_RECORD = 64;   // type byte of the stored record
inline constexpr int BOXSTYLE_IMAGES_MAX = 16;
inline constexpr size_t BOXSTYLE_FIELDS = 14;    // mode .. frame height
enum : int16_t { MENU_LIGHT = 253, MENU_FACE = 254, MENU_SHADOW = 255 };

// Frame images, raised 0..7 and pressed 8..15, each group in this order.
enum : int {
  FRAME_TOP_LEFT = 0,
  FRAME_TOP_RIGHT,
  FRAME_BOTTOM_LEFT,
  FRAME_BOTTOM_RIGHT,
  FRAME_TOP,
  FRAME_BOTTOM,
  FRAME_LEFT,
  FRAME_RIGHT,
  FRAME_PRESSED = 8,
};

class boxstyle {
 public:
  image* frames[BOXSTYLE_IMAGES_MAX] = {};   // owned
  int16_t mode = BOXSTYLE_BEVEL;
  int16_t bevel = 1;        // line pairs of a bevel; with images the larger frame side; 0: no frame, no fill
  int16_t light = MENU_LIGHT;
  int16_t face = MENU_FACE;
  int16_t shadow = MENU_SHADOW;
  int16_t frame_w = 1;      // thickness left and right
  int16_t frame_h = 1;      // thickness top and bottom

  boxstyle() = default;
  // A bevel of the given width (frame width and height the same).
  explicit boxstyle(int16_t bevel_width);
  ~boxstyle();
  boxstyle(const boxstyle&) = delete;
  boxstyle& operator=(const boxstyle&) = delete;

  // Destroys the images; mode, bevel and frame sizes 0 (the colours stay).
  void clear();
  // Image frames: copies of the first 16 images of the list; the frame size from image 0.
  void assign(images& list);
  void set_colors(int16_t l, int16_t f, int16_t s);
  // The face colour over the rectangle (nothing without a bevel or for an empty rectangle).
  void fill(int16_t x, int16_t y, int16_t w, int16_t h);
  // The frame around the inner rectangle (x, y, w, h), raised or pressed.
  void draw(int16_t x, int16_t y, int16_t w, int16_t h, int16_t pressed);

  // The record: 1, or 0 when the next byte is not 64 (nothing consumed) or the record is cut short.
  int32_t read(std::FILE* stream);
  int32_t write(std::FILE* stream) const;
};

// ---------------------------------------------------------------- engine-wide menu state

// The default style (bevel 1), the flat style (bevel 0) and the standard images (STDMENUB.QZI,
// which menu_init reads; images 0..3 are the arrows left, right, up, down).
struct menu_style_table {
  boxstyle* default_style;
  boxstyle* flat_style;
  images* standard_images;
};
extern boxstyle menu_default_style;
extern boxstyle menu_flat_style;
extern images menu_standard_images;
extern menu_style_table menu_styles;

enum : int { ARROW_LEFT = 0, ARROW_RIGHT = 1, ARROW_UP = 2, ARROW_DOWN = 3 };

// The click-sound hook itself is menu_click_sound_hook (qzflcsnd.h), which set_menu_sounds installs.
struct menu_state_t {
  uint8_t sounds_on = 1;
  qzres* ani_library = nullptr;           // where animation items load their films
  screenbase* ani_background = nullptr;   // where animation items keep what lies under them
};
extern menu_state_t menu_state;

uint8_t enable_menu_sounds(uint8_t on);
// The click-sound hook with the sound number, when one is installed and the sounds are on.
void menu_click(uint8_t sound);
// A library that is given must be open: coded error of class 8 "Aniresource not opened (menu_init)".
void set_menu_aniresource(qzres* library);
void set_menu_anibackground(screenbase* background);
// Tests: the state of program start (no click hook, sounds on, no library or background, the
// styles' fields as constructed, no standard images).
void menu_state_reset();

// A rectangle of a linear screenbase to the real screen at any x.
void put_screenbase_rect(screenbase& sb, int16_t sx, int16_t sy, int16_t w, int16_t h, int16_t tx, int16_t ty);

// ---------------------------------------------------------------- items

// Item types.
enum : uint8_t {
  MITEM_PUSH = 0,      // pressed around the click
  MITEM_TOGGLE = 1,    // pressed or released with each click
  MITEM_PASSIVE = 2,   // a hit without press feedback (the lists give their own)
  MITEM_PLAIN = 3,     // passive without frame
  MITEM_REPEAT = 4,    // list arrows: no feedback, a 10 ms pause
};

// Item kinds (menu::locate_item, the menu files).
enum : int16_t {
  KIND_BOXTEXT = 2,
  KIND_BOXTEXTLIST = 3,
  KIND_INPUT = 4,
  KIND_BOXIMAGE = 5,
  KIND_TEXTLIST = 6,
  KIND_IMAGELIST = 7,
  KIND_ANIMATION = 8,
};

// Menu record versions: the base record is 21 bytes in '(' and 22 (with the click sound) in ')' and
// '*'; '*' adds the colours to the text-list record. Writers write '*'.
enum : uint8_t { MENU_VERSION_OLD = '(', MENU_VERSION_SOUND = ')', MENU_VERSION = '*' };
inline constexpr int MITEM_NAME = 9;   // 8 characters and the terminator
inline size_t mitem_base_size(uint8_t version) { return version == MENU_VERSION_OLD ? 21 : 22; }

class mitem {
 public:
  // The base record's fields, in its order.
  int16_t id = 0;            // hits are reported for ids above 0
  uint8_t type = MITEM_PLAIN;
  uint8_t state = 0;         // 0 up or off, 1 down or on
  int16_t x = 0, y = 0;      // the inner rectangle, relative to the menu's inner origin
  int16_t w = 0, h = 0;
  char name[MITEM_NAME] = {};   // for the header generator only
  uint8_t sound = 0;         // the click-sound number

  int16_t outer_w = 0, outer_h = 0;   // inner size plus the frame
  uint8_t active = 1;        // an inactive item is neither drawn nor hit
  boxstyle* style = nullptr;           // shared
  screenbase* background = nullptr;    // full-screen surface the inner area is restored from
  image* background_image = nullptr;   // as large as the menu's inner area

  mitem() = default;
  virtual ~mitem() = default;
  mitem(const mitem&) = delete;
  mitem& operator=(const mitem&) = delete;

  // > 0 hit (the id, or 1), 0 missed, < 0 (lists) used without a selection. The base: 1 when
  // active and the mouse lies strictly inside the inner rectangle.
  virtual int16_t check(int16_t mx0, int16_t my0);

  void assign(boxstyle* s, int16_t x, int16_t y, int16_t w, int16_t h, uint8_t type);
  void set_boxstyle(boxstyle* s);   // none: the default style; the outer size follows
  // The inner size; the outer size follows unless the item is pressed (state 1).
  void set_size(int16_t w, int16_t h);
  void calc_outer_size();
  void set_position(int16_t nx, int16_t ny) { x = nx, y = ny; }
  void set_type(uint8_t t) { type = t; }
  void set_state(uint8_t s) { state = s; }
  void set_active(uint8_t a) { active = a; }
  // The colours of the item's (shared) style.
  void set_colors(int16_t l, int16_t f, int16_t s);
  int16_t frame_w() const;   // 0 without a style
  int16_t frame_h() const;

  // The inner area from the background surface, the background image or the style's colour.
  void draw_background(int16_t mx0, int16_t my0);
  // The same over the outer rectangle, frame included.
  void erase(int16_t mx0, int16_t my0);
  // Push buttons and toggles: the state flips, the frame follows; the inner area is filled when
  // force is 1 or the style has a bevel.
  void press(int16_t mx0, int16_t my0, int16_t force);
  // Push buttons and toggles: the state, and the frame drawn in it when redraw is not 0.
  void show_state(int16_t mx0, int16_t my0, int16_t redraw, uint8_t s);

 protected:
  // The first pixel of the inner rectangle in frame-buffer coordinates.
  int16_t left(int16_t mx0) const { return int16_t(mx0 + x); }
  int16_t top(int16_t my0) const { return int16_t(my0 + y); }
  // The mouse strictly inside (left, top, w, h) given in frame-buffer coordinates.
  static bool mouse_inside(int left, int top, int w, int h);
  // The click: sound, then the wait for the release.
  void click_and_release() const;
};

// The one-line text input field.
class inputmitem : public mitem {
 public:
  uint8_t colour = 0;          // plane 0 of the font
  uint8_t allowed = 72;        // text_input's filter flags
  uint16_t max_length = 0;     // the buffer's capacity, 0..255
  font* fnt = nullptr;
  char* buffer = nullptr;      // the caller's
  int16_t font_index = 0;      // the menu files' font slot
  int16_t style_index = 0;     // the menu miscellany's style
  uint8_t reserved = 0;        // the record's last byte, written back unchanged

  inputmitem() = default;

  // The width is raised to at least the font's height + 2; type 3.
  void assign(font* f, boxstyle* s, int16_t x, int16_t y, int16_t w, int16_t h, char* buffer, uint16_t max_length,
              uint8_t colour, uint8_t allowed);
  void set_buffer(char* b, uint16_t max) { buffer = b, max_length = max; }
  // A hit edits the buffer; 1 when text was entered.
  int16_t check(int16_t mx0, int16_t my0) override;
  void draw(int16_t mx0, int16_t my0);

  // Kind 4 record.
  int32_t read(std::FILE* stream, uint8_t version);
  int32_t write(std::FILE* stream) const;
};

class boxtextmitem : public mitem {
 public:
  uint16_t own_size = 0;       // bytes of the owned copy; 0: the text is the caller's
  char* text = nullptr;        // '|' breaks lines
  font* fnt = nullptr;
  int16_t margin = 0;          // the text field is w - 2 margin wide
  int16_t offset = 0;          // vertical, recomputed at each draw
  uint8_t colour = 255;
  int8_t alignment = -2;       // font::print_aligned_colour's code
  int16_t font_index = 0;
  int16_t style_index = 0;
  int16_t text_id = -1;        // the menu miscellany's text (ids above 0)

  boxtextmitem() = default;
  ~boxtextmitem() override;

  virtual void assign(boxstyle* s, int16_t x, int16_t y, int16_t w, int16_t h, uint8_t type, font* f, uint8_t colour,
                      int16_t margin, int16_t offset, int8_t alignment, const char* text);
  // Points at the caller's text, freeing an owned copy.
  void set_text(const char* t);
  // Keeps a copy, reusing the owned block when it is large enough.
  void store_text(const char* t);
  void draw(int16_t mx0, int16_t my0);
  // The feedback after a hit: pressed frame, click sound, release wait.
  void press(int16_t mx0, int16_t my0);
  // The gauge (qzanim.cpp): from / total of the width restored, (to - from) / total filled with the
  // colour, the rest restored; a total of 0 restores the whole width. The text is not drawn again.
  void draw_bar(int16_t mx0, int16_t my0, uint8_t colour, float from, float to, float total);

  void set_colour(uint8_t c) { colour = c; }
  void set_font(font* f) { fnt = f; }
  void set_layout(int16_t m, int16_t o, int8_t a) { margin = m, offset = o, alignment = a; }
  void set_alignment(int8_t a) { alignment = a; }

  // Kind 2 record.
  int32_t read(std::FILE* stream, uint8_t version);
  int32_t write(std::FILE* stream) const;

 protected:
  // The text at the stored margin and offset (the layout of draw).
  void print_text(int16_t mx0, int16_t my0);
  // Margin and offset for the text: 1 and 1 for word wrap, else the lines centred vertically.
  void layout_text();
};

// Position codes of set_image: x -1 left, -2 centred, -3 right; y -4 top, -2 centred, -5 bottom.
enum : int16_t { PLACE_LEFT = -1, PLACE_CENTRE = -2, PLACE_RIGHT = -3, PLACE_TOP = -4, PLACE_BOTTOM = -5 };

class boximagemitem : public mitem {
 public:
  image* img = nullptr;       // not owned
  int16_t dx = 0, dy = 0;     // the image inside the inner rectangle
  int16_t style_index = 0;
  int16_t image_index = 0;    // in the menu miscellany's first image list

  boximagemitem() = default;

  void assign(boxstyle* s, int16_t x, int16_t y, int16_t w, int16_t h, uint8_t type, int16_t dx, int16_t dy,
              image* img);
  // The image and its offsets, given as offsets or as position codes in the item's size.
  void set_image(image* i, int16_t x_code, int16_t y_code);
  void draw(int16_t mx0, int16_t my0);
  void press(int16_t mx0, int16_t my0);

  // Kind 5 record.
  int32_t read(std::FILE* stream, uint8_t version);
  int32_t write(std::FILE* stream) const;

 private:
  void draw_image(int16_t mx0, int16_t my0);
};

// ---------------------------------------------------------------- record helpers
// Little-endian fields of the menu files; each returns false after the failure path of a short
// transfer (error class 2).
bool menu_read_bytes(std::FILE* stream, void* out, size_t n);
bool menu_write_bytes(std::FILE* stream, const void* data, size_t n);
bool menu_read_s16(std::FILE* stream, int16_t& v);
bool menu_read_u8(std::FILE* stream, uint8_t& v);
bool menu_write_s16(std::FILE* stream, int16_t v);
bool menu_write_u8(std::FILE* stream, uint8_t v);
