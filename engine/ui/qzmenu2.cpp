// Box styles, the item base class and the simple items (text input, box text, box image).
#include "engine/ui/qzmenu2.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/qzerror.h"
#include "engine/core/qzfile.h"
#include "engine/core/qzres.h"
#include "engine/core/qzstdfnc.h"
#include "engine/ui/qzflcsnd.h"
#include "engine/ui/qzinput.h"
#include "engine/ui/qzmouse.h"
#include "engine/ui/qzmrec.h"
#include "engine/video/qzcopy.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzfnt.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzimg.h"
#include "engine/video/qzscrn.h"

// ---------------------------------------------------------------- engine-wide state

boxstyle menu_default_style(1);
// With a bevel of 0 this style draws no lines, fill does nothing and an item's draw_background
// skips the colour, so what lies under the item shows through.
boxstyle menu_flat_style(0);
images menu_standard_images;
// Items given no style of their own take default_style from this table at the moment of assign or
// set_boxstyle. Changing the entry later does not touch items already set up, since they keep the
// pointer.
menu_style_table menu_styles = {&menu_default_style, &menu_flat_style, &menu_standard_images};
menu_state_t menu_state;

namespace {

// Accepts null, so callers can pass a frame slot that was never allocated.
bool has_data(const image* img) { return img && img->mode != IMG_EMPTY && img->data; }

int16_t origin_x() { return int16_t(draw_state.origin_x); }
int16_t origin_y() { return int16_t(draw_state.origin_y); }

// Lines are separated by '|', so "a|b" counts 2 and an empty text still counts 1. The text must
// not be null.
int lines_of(const char* text) {
  int n = 1;
  for (const char* p = text; *p; ++p) n += *p == '|';
  return n;
}

// clear() comes first because it zeroes the mode and the bevel that are set next. It also frees
// frame images the style may have taken on.
void reset_style(boxstyle& s, int16_t bevel) {
  s.clear();
  s.mode = BOXSTYLE_BEVEL;
  s.bevel = s.frame_w = s.frame_h = bevel;
  s.set_colors(MENU_LIGHT, MENU_FACE, MENU_SHADOW);
}

}  // namespace

uint8_t enable_menu_sounds(uint8_t on) {
  menu_state.sounds_on = on;
  return on;
}

// Silent unless a hook is installed and the sounds are switched on.
void menu_click(uint8_t sound) {
  if (menu_click_sound_hook && menu_state.sounds_on) menu_click_sound_hook(sound);
}

// Null is accepted and removes the library. A library that is not open is reported as an error and
// the one set before stays in use.
void set_menu_aniresource(qzres* library) {
  if (library && !library->is_open()) {
    SET_ERROR_LOCATION();
    coded_error(ERR_RESOURCE, "Aniresource not opened (menu_init)");
    return;
  }
  menu_state.ani_library = library;
}

void set_menu_anibackground(screenbase* background) { menu_state.ani_background = background; }

// The click hook and the two styles live outside menu_state and are reset one by one. The style
// table is rebuilt last, so entries that were replaced point at the built-in styles again.
void menu_state_reset() {
  menu_state = menu_state_t{};
  menu_click_sound_hook = nullptr;
  reset_style(menu_default_style, 1);
  reset_style(menu_flat_style, 0);
  menu_standard_images.clear();
  menu_styles = {&menu_default_style, &menu_flat_style, &menu_standard_images};
}

// Copies the w by h rectangle at (sx, sy) of the surface to (tx, ty) on the screen. The target
// includes the display origin and the source does not, which is why callers subtract the origin
// for one and not for the other. Only linear surfaces with a first plane are copied; otherwise the
// screen stays as it is.
void put_screenbase_rect(screenbase& sb, int16_t sx, int16_t sy, int16_t w, int16_t h, int16_t tx, int16_t ty) {
  if (w <= 0 || h <= 0 || sb.type != SCREEN_LINEAR || !sb.planes[0]) return;
  if (screen_state.model == MODEL_MODEX || screen_state.model == MODEL_BANKED) {
    gfx_put_screenbase_unaligned(sx, sy, w, h, tx, ty, sb.surface());
    return;
  }
  // The chained screen has no unaligned copy of its own: pixel by pixel, inside the surface only.
  if (screen_state.model != MODEL_LINEAR || draw_state.model != MODEL_LINEAR) return;
  for (int r = 0; r < h; ++r) {
    const int y = sy + r;
    // Rows and columns outside the surface are skipped, not clamped, so the matching screen pixels
    // keep their old content. With sx = -2 the first two columns of the target are left alone.
    if (y < 0 || y >= sb.height) continue;
    for (int c = 0; c < w; ++c) {
      const int x = sx + c;
      if (x < 0 || x >= sb.width) continue;
      gfx_put_pixel(tx + c, ty + r, sb.planes[0][size_t(y) * sb.width + size_t(x)]);
    }
  }
}

// ---------------------------------------------------------------- record helpers

bool menu_read_bytes(std::FILE* stream, void* out, size_t n) {
  SET_ERROR_LOCATION();
  set_error_class(ERR_READWRITE);
  if (stream && std::fread(out, 1, n, stream) == n) return true;
  fail_on_error();
  return false;
}

bool menu_write_bytes(std::FILE* stream, const void* data, size_t n) {
  SET_ERROR_LOCATION();
  set_error_class(ERR_READWRITE);
  if (stream && std::fwrite(data, 1, n, stream) == n) return true;
  fail_on_error();
  return false;
}

// Stored low byte first whatever the machine: bytes 34 12 (hex) give 0x1234. On failure v keeps
// its former value.
bool menu_read_s16(std::FILE* stream, int16_t& v) {
  uint8_t b[2];
  if (!menu_read_bytes(stream, b, 2)) return false;
  v = int16_t(get_le16(b));
  return true;
}

bool menu_read_u8(std::FILE* stream, uint8_t& v) { return menu_read_bytes(stream, &v, 1); }

bool menu_write_s16(std::FILE* stream, int16_t v) {
  uint8_t b[2];
  put_le16(b, uint16_t(v));
  return menu_write_bytes(stream, b, 2);
}

bool menu_write_u8(std::FILE* stream, uint8_t v) { return menu_write_bytes(stream, &v, 1); }

// ---------------------------------------------------------------- boxstyle

boxstyle::boxstyle(int16_t bevel_width) : bevel(bevel_width), frame_w(bevel_width), frame_h(bevel_width) {}

boxstyle::~boxstyle() {
  for (image*& i : frames) {
    delete i;
    i = nullptr;
  }
}

// Frees the frame images and zeroes mode and sizes, but the three colours stay. Callers that want
// other colours set them afterwards.
void boxstyle::clear() {
  for (image*& i : frames) {
    delete i;
    i = nullptr;
  }
  mode = 0;
  bevel = 0;
  frame_w = 0;
  frame_h = 0;
}

// Takes copies of the images, so the list can change or go away later. A list shorter than
// BOXSTYLE_IMAGES_MAX leaves the remaining frames as freshly made images. If an allocation fails,
// mode and frame size are still 0 from clear().
void boxstyle::assign(images& list) {
  clear();
  for (image*& i : frames) {
    i = new (std::nothrow) image;
    if (!i) {
      SET_ERROR_LOCATION();
      coded_error(ERR_MEMORY, "image::assign");
      return;
    }
  }
  const int n = std::min<int>(BOXSTYLE_IMAGES_MAX, list.count());
  for (int i = 0; i < n; ++i) frames[i]->copy(*list.get(int16_t(i)));
  mode = BOXSTYLE_IMAGES;
  // The first image gives the frame size for all sides, so corners and edges are placed by its
  // width and height.
  frame_w = int16_t(frames[0]->width);
  frame_h = int16_t(frames[0]->height);
  // An image frame needs a non-zero bevel too, because fill and the items' background drawing take
  // 0 to mean that no face colour is painted.
  bevel = std::max(frame_w, frame_h);
}

void boxstyle::set_colors(int16_t l, int16_t f, int16_t s) {
  light = l;
  face = f;
  shadow = s;
}

void boxstyle::fill(int16_t x, int16_t y, int16_t w, int16_t h) {
  if (bevel != 0 && w > 0 && h > 0) gfx_fill_rect(x, y, w, h, uint8_t(face));
}

// (x, y, w, h) is the inner rectangle; the frame is drawn around it and the inside is not touched.
// An item's outer size therefore adds the frame width twice.
void boxstyle::draw(int16_t x, int16_t y, int16_t w, int16_t h, int16_t pressed) {
  if (w <= 0 || h <= 0) return;
  cursor_off hidden;
  if (mode == BOXSTYLE_IMAGES) {
    // The pressed look is a second set of images in the same array, starting at FRAME_PRESSED. The
    // position constants index into whichever set is chosen.
    image* const* g = frames + (pressed ? FRAME_PRESSED : 0);
    const int fw = frame_w, fh = frame_h;
    if (g[FRAME_TOP_LEFT]) g[FRAME_TOP_LEFT]->put(int16_t(x - fw), int16_t(y - fh), 0);
    if (g[FRAME_TOP_RIGHT]) g[FRAME_TOP_RIGHT]->put(int16_t(x + w), int16_t(y - fh), 0);
    if (g[FRAME_BOTTOM_LEFT]) g[FRAME_BOTTOM_LEFT]->put(int16_t(x - fw), int16_t(y + h), 0);
    if (g[FRAME_BOTTOM_RIGHT]) g[FRAME_BOTTOM_RIGHT]->put(int16_t(x + w), int16_t(y + h), 0);
    // Edges from their top-left corner; put_part keeps the part inside the edge image.
    if (g[FRAME_TOP]) g[FRAME_TOP]->put_part(x, int16_t(y - fh), 0, 0, w, int16_t(fh), 1);
    if (g[FRAME_BOTTOM]) g[FRAME_BOTTOM]->put_part(x, int16_t(y + h), 0, 0, w, int16_t(fh), 1);
    if (g[FRAME_LEFT]) g[FRAME_LEFT]->put_part(int16_t(x - fw), y, 0, 0, int16_t(fw), h, 1);
    if (g[FRAME_RIGHT]) g[FRAME_RIGHT]->put_part(int16_t(x + w), y, 0, 0, int16_t(fw), h, 1);
    return;
  }
  // Pressing swaps the light and the shadow colour, which makes the box look sunken.
  const uint8_t a = uint8_t(pressed ? shadow : light);
  const uint8_t b = uint8_t(pressed ? light : shadow);
  // Each pass draws one ring further out. For x = 10, y = 10, w = 20, h = 5 the first ring has its
  // top at y 9 from x 9 to 30, its left side at x 9 from y 10 to 15, its bottom at y 15 from x 10
  // to 30 and its right side at x 30 from y 10 to 14. The lines meet without overlapping, so the
  // upper right and lower left corners take the colour of the top and left lines.
  for (int i = 0; i < bevel; ++i) {
    draw_hv_line(x - i - 1, y - i - 1, int16_t(w + 2 * i + 2), 0, a);
    draw_hv_line(x - i - 1, y - i, int16_t(h + 2 * i + 1), 1, a);
    draw_hv_line(x - i, y + h + i, int16_t(w + 2 * i + 1), 0, b);
    draw_hv_line(x + w + i, y - i, int16_t(h + 2 * i), 1, b);
  }
}

// Reads a style only if the next byte is BOXSTYLE_RECORD. Otherwise the byte goes back to the
// stream, the result is 0 and the caller can try the same position as something else.
int32_t boxstyle::read(std::FILE* stream) {
  SET_ERROR_LOCATION();
  set_error_class(ERR_VERSION);
  const int type = stream ? std::fgetc(stream) : EOF;
  if (type != BOXSTYLE_RECORD) {
    if (type != EOF) std::ungetc(type, stream);
    return 0;
  }
  uint8_t b[BOXSTYLE_FIELDS];
  if (!menu_read_bytes(stream, b, sizeof b)) return 0;
  // Cleared only once the whole record has been read, so a short record leaves the old style
  // intact. The fields are filled in afterwards because clear() would wipe them.
  clear();
  qzrec::record_reader fields(b, sizeof b);
  sync(fields, *this);
  if (mode != BOXSTYLE_IMAGES) return 1;
  for (image*& i : frames) {
    i = new (std::nothrow) image;
    if (!i) {
      SET_ERROR_LOCATION();
      coded_error(ERR_MEMORY, "image::load");
      return 0;
    }
  }
  // A record that fails ends the images; the rest stay empty and the style counts as read.
  for (image* i : frames)
    if (!i->read(stream)) break;
  return 1;
}

int32_t boxstyle::write(std::FILE* stream) const {
  std::vector<uint8_t> b;
  qzrec::record_writer w(b);
  w.u8("record", BOXSTYLE_RECORD);
  // The same sync serves reading and writing, which keeps the field order of both identical. It
  // takes a non-const style, hence the cast; the writer only takes values from it.
  sync(w, const_cast<boxstyle&>(*this));
  if (!menu_write_bytes(stream, b.data(), b.size())) return 0;
  if (mode != BOXSTYLE_IMAGES) return 1;
  for (image* i : frames)
    if (has_data(i) && !i->write(stream)) return 0;
  return 1;
}

// ---------------------------------------------------------------- mitem

bool mitem::mouse_inside(int left, int top, int w, int h) {
  const int mx = mouse_x(), my = mouse_y();
  const int ox = origin_x(), oy = origin_y();
  return left - ox < mx && mx < left + w - ox && top - oy < my && my < top + h - oy;
}

// Blocks until the mouse button is up, so that one press counts as one click for the code that
// polls afterwards.
void mitem::click_and_release() const {
  menu_click(sound);
  mouse_wait_release();
}

int16_t mitem::check(int16_t mx0, int16_t my0) {
  return active && mouse_inside(left(mx0), top(my0), w, h) ? 1 : 0;
}

// The style has to be in place before set_size, which derives the outer size from the style's
// frame.
void mitem::assign(boxstyle* s, int16_t nx, int16_t ny, int16_t nw, int16_t nh, uint8_t t) {
  style = s ? s : menu_styles.default_style;
  x = nx;
  y = ny;
  set_size(nw, nh);
  type = t;
}

void mitem::set_boxstyle(boxstyle* s) {
  style = s ? s : menu_styles.default_style;
  set_size(w, h);
}

// While the item is pressed (state 1) the outer size is left as it was; only the inner size
// changes.
void mitem::set_size(int16_t nw, int16_t nh) {
  w = nw;
  h = nh;
  if (state != 1) calc_outer_size();
}

// With w = 100 and a frame 2 wide, outer_w becomes 104.
void mitem::calc_outer_size() {
  outer_w = int16_t(w + 2 * frame_w());
  outer_h = int16_t(h + 2 * frame_h());
}

// This changes the style object itself, so other items that point at the same style get the new
// colours too when they are next drawn.
void mitem::set_colors(int16_t l, int16_t f, int16_t s) {
  if (style) style->set_colors(l, f, s);
}

int16_t mitem::frame_w() const { return style ? style->frame_w : 0; }
int16_t mitem::frame_h() const { return style ? style->frame_h : 0; }

// A background surface has priority over a background image, and that over the plain colour. The
// surface is addressed in screen coordinates, hence the subtraction of the origin, while the image
// is addressed by the item's position in the menu. With none of them and a bevel of 0 nothing is
// painted.
void mitem::draw_background(int16_t mx0, int16_t my0) {
  const int16_t ox = origin_x(), oy = origin_y();
  if (background) {
    put_screenbase_rect(*background, int16_t(left(mx0) - ox), int16_t(top(my0) - oy), w, h, left(mx0), top(my0));
  } else if (background_image) {
    // Drawn with the display origin, as frames and fills are, so that both land on the same page.
    background_image->put_part(left(mx0), top(my0), x, y, w, h, 0);
  } else if (style && style->bevel > 0 && w > 0 && h > 0) {
    // A pressed item is filled with the shadow colour, so its state also shows inside the frame.
    gfx_fill_rect(left(mx0), top(my0), w, h, uint8_t(state == 1 ? style->shadow : style->face));
  }
}

// Like draw_background, but with the frame included, to take the item off the screen. The colour
// fill is the face even for a pressed item, because the result should look like empty menu area.
void mitem::erase(int16_t mx0, int16_t my0) {
  const int16_t fw = frame_w(), fh = frame_h();
  const int16_t ox = origin_x(), oy = origin_y();
  const int16_t l = int16_t(left(mx0) - fw), t = int16_t(top(my0) - fh);
  const int16_t ow = int16_t(w + 2 * fw), oh = int16_t(h + 2 * fh);
  if (background) {
    put_screenbase_rect(*background, int16_t(l - ox), int16_t(t - oy), ow, oh, l, t);
  } else if (background_image) {
    background_image->put_part(l, t, int16_t(x - fw), int16_t(y - fh), ow, oh, 0);
  } else if (style && style->bevel > 0 && ow > 0 && oh > 0) {
    gfx_fill_rect(l, t, ow, oh, uint8_t(style->face));
  }
}

// Flips the state and redraws frame and inside; calling it twice returns to the first state. Other
// types return untouched. The background covers the item's content, so the derived items draw
// their text or image again afterwards. force 1 repaints the inside even when the style has no
// bevel.
void mitem::press(int16_t mx0, int16_t my0, int16_t force) {
  if (type != MITEM_PUSH && type != MITEM_TOGGLE) return;
  state = state == 1 ? 0 : 1;
  cursor_off hidden;
  if (style) style->draw(left(mx0), top(my0), w, h, state);
  if (force == 1 || (style && style->bevel > 0)) draw_background(mx0, my0);
}

// Sets the state outright instead of flipping it. With redraw only the frame is drawn again;
// inside and content keep their old look until the item is drawn.
void mitem::show_state(int16_t mx0, int16_t my0, int16_t redraw, uint8_t s) {
  if (type != MITEM_PUSH && type != MITEM_TOGGLE) return;
  state = s;
  if (redraw && style) style->draw(left(mx0), top(my0), w, h, state);
}

// ---------------------------------------------------------------- inputmitem

void inputmitem::assign(font* f, boxstyle* s, int16_t nx, int16_t ny, int16_t nw, int16_t nh, char* b, uint16_t max,
                        uint8_t c, uint8_t flags) {
  fnt = f;
  if (f) nw = std::max<int16_t>(nw, int16_t(f->height() + 2));
  mitem::assign(s, nx, ny, nw, nh, MITEM_PLAIN);
  colour = c;
  buffer = b;
  max_length = max;
  allowed = flags;
}

// Runs the whole input while the click is handled: the field is emptied, text_input edits the
// buffer in place, then the item is drawn again with the result. It returns 1 only when text_input
// gives a positive result, so an item without buffer, font or length reports no hit.
int16_t inputmitem::check(int16_t mx0, int16_t my0) {
  if (!mitem::check(mx0, my0)) return 0;
  // Centres one line of text: with h = 20 and a font 12 high the text starts 4 pixels down.
  const int16_t dy = fnt ? int16_t((h - fnt->height()) / 2) : 0;
  menu_click(sound);
  {
    cursor_off hidden;
    draw_background(mx0, my0);
  }
  if (!buffer || !fnt || max_length == 0) return 0;
  // Other items may use the same font, so its colour 0 is put back once the input ends.
  const uint8_t saved = fnt->colours[0];
  fnt->set_colour(0, colour);
  const int16_t got = text_input(*fnt, buffer, allowed, int16_t(left(mx0) + 1), int16_t(top(my0) + dy),
                                 int16_t(max_length), w, -1, 0);
  fnt->set_colour(0, saved);
  {
    cursor_off hidden;
    draw(mx0, my0);
  }
  return got > 0 ? 1 : 0;
}

// The background also wipes the previous text, so an empty buffer leaves an empty field. Text that
// fits is centred; text that does not starts at the left.
void inputmitem::draw(int16_t mx0, int16_t my0) {
  if (!active) return;
  if (style) style->draw(left(mx0), top(my0), w, h, state);
  draw_background(mx0, my0);
  if (!fnt || !buffer || !buffer[0]) return;
  const int ty = top(my0) + (h - fnt->text_height(buffer)) / 2;
  if (fnt->text_width(buffer) > w) {
    // Too wide: as many characters from the start as leave two pixels free.
    const uint8_t saved = fnt->colours[0];
    fnt->set_colour(0, colour);
    int run = 0;
    for (const char* p = buffer; *p; ++p) {
      const int cw = fnt->char_width(uint8_t(*p));
      // With w = 40 and characters 8 wide, four are drawn: after them run is 32, and 32 + 8
      // reaches the limit of 38.
      if (run + cw >= w - 2) break;
      fnt->draw_char(left(mx0) + 1 + run, ty, uint8_t(*p));
      run += cw;
    }
    fnt->set_colour(0, saved);
  } else {
    fnt->print_aligned_colour(left(mx0) + 1, ty, colour, w, FONT_ALIGN_CENTRE, "%s", buffer);
  }
}

int32_t inputmitem::read(std::FILE* stream, uint8_t version) {
  return menu_read_record(stream, *this, version, "inputmitem");
}

int32_t inputmitem::write(std::FILE* stream) const { return menu_write_record(stream, *this); }

// ---------------------------------------------------------------- boxtextmitem

boxtextmitem::~boxtextmitem() {
  // own_size is non-zero only for a block made by store_text. Text handed in through set_text
  // belongs to the caller and is not freed.
  if (own_size) delete[] text;
}

void boxtextmitem::assign(boxstyle* s, int16_t nx, int16_t ny, int16_t nw, int16_t nh, uint8_t t, font* f,
                          uint8_t c, int16_t m, int16_t o, int8_t a, const char* txt) {
  mitem::assign(s, nx, ny, nw, nh, t);
  alignment = a;
  margin = m;
  offset = o;
  set_text(txt);
  colour = c;
  fnt = f;
}

// Keeps the pointer, not a copy, so the text must live as long as the item shows it. A copy made
// earlier by store_text is freed here. Null is allowed and means that draw prints no text.
void boxtextmitem::set_text(const char* t) {
  if (own_size) delete[] text;
  own_size = 0;
  // The caller's text is only read.
  text = const_cast<char*>(t);
}

// Makes the item's own copy; null is stored as an empty text. If the allocation fails, the item
// keeps the text it had.
void boxtextmitem::store_text(const char* t) {
  if (!t) t = "";
  // The owned size is 16 bits wide: a longer text is cut to what it can hold.
  const size_t length = std::min<size_t>(std::strlen(t), 0xFFFE);
  const size_t need = length + 1;
  // own_size is the capacity of the block, not the length of the text: a block of 10 takes later
  // texts of up to 9 characters without a new allocation. It is 0 for a caller's text, so such a
  // text is replaced by a new block and never written over.
  if (own_size < need) {
    char* block = new (std::nothrow) char[need];
    if (!block) {
      SET_ERROR_LOCATION();
      coded_error(ERR_MEMORY, "boxtextmitem::store_text");
      return;
    }
    // Copied before the old block goes: the text may lie in it.
    std::memcpy(block, t, length);
    block[length] = '\0';
    if (own_size) delete[] text;
    text = block;
    own_size = uint16_t(need);
    return;
  }
  // memmove, because the new text may be a part of the block it is copied into.
  std::memmove(text, t, length);
  text[length] = '\0';
}

// Replaces the offset, and for wrapped text the margin, that assign stored. Font and text must be
// present, which draw checks before calling.
void boxtextmitem::layout_text() {
  if (alignment == FONT_ALIGN_WRAP) {
    margin = 1;
    offset = 1;
  } else {
    // Centres the lines vertically: with h = 40 and two lines of 12 the offset is 8. Text taller
    // than the item starts at the top instead of above it.
    offset = int16_t(std::max(0, (h - lines_of(text) * fnt->height()) / 2));
  }
}

// Uses the margin and offset as they stand; press calls it without a new layout and relies on the
// last one. Subtracting state moves the text one pixel to the left while the item is pressed.
void boxtextmitem::print_text(int16_t mx0, int16_t my0) {
  // The text is data, never a format.
  fnt->print_aligned_colour(left(mx0) + margin - state, top(my0) + offset, colour, w - 2 * margin, alignment, "%s",
                            text);
}

void boxtextmitem::draw(int16_t mx0, int16_t my0) {
  if (!active) return;
  if (style && type != MITEM_PLAIN) style->draw(left(mx0), top(my0), w, h, state);
  draw_background(mx0, my0);
  if (!fnt || !text) return;
  layout_text();
  print_text(mx0, my0);
}

// A push item goes down, waits for the release and comes up again. A toggle flips once and stays.
// A repeat item passes through mitem::press unchanged and returns without waiting for the release.
void boxtextmitem::press(int16_t mx0, int16_t my0) {
  if (type != MITEM_PUSH && type != MITEM_TOGGLE && type != MITEM_REPEAT) return;
  // Only a style with a bevel makes mitem::press repaint the inside here, since force is 0.
  // Without one the text is still on the screen and is not printed a second time.
  const bool redraw_text = fnt && text && style && style->bevel != 0;
  mitem::press(mx0, my0, 0);
  if (redraw_text) {
    cursor_off hidden;
    print_text(mx0, my0);
  }
  if (type == MITEM_REPEAT) {
    // The short pause limits how fast a held button can repeat, as the caller may come back at
    // once with the button still down.
    delay_ms(10);
    return;
  }
  click_and_release();
  if (type == MITEM_PUSH) {
    mitem::press(mx0, my0, 0);
    if (redraw_text) {
      cursor_off hidden;
      print_text(mx0, my0);
    }
  }
}

int32_t boxtextmitem::read(std::FILE* stream, uint8_t version) {
  return menu_read_record(stream, *this, version, "boxtextmitem");
}

int32_t boxtextmitem::write(std::FILE* stream) const { return menu_write_record(stream, *this); }

// ---------------------------------------------------------------- boximagemitem

void boximagemitem::assign(boxstyle* s, int16_t nx, int16_t ny, int16_t nw, int16_t nh, uint8_t t, int16_t ndx,
                           int16_t ndy, image* i) {
  mitem::assign(s, nx, ny, nw, nh, t);
  dx = ndx;
  dy = ndy;
  img = i;
}

// Resolves the placement codes against the item's present size: in an item 100 wide an image 40
// wide gets dx 30 when centred and 60 at the right. mitem::set_size does not recompute these
// offsets, so the size should be set first. An image larger than the item gives negative offsets.
void boximagemitem::set_image(image* i, int16_t x_code, int16_t y_code) {
  img = i;
  // Without an image there is no size to work with, so the values are stored as they come.
  if (!i) {
    dx = x_code;
    dy = y_code;
    return;
  }
  const int iw = i->width, ih = i->height;
  switch (x_code) {
    case PLACE_LEFT: dx = 0; break;
    case PLACE_CENTRE: dx = int16_t((w - iw) / 2); break;
    case PLACE_RIGHT: dx = int16_t(w - iw); break;
    default: dx = x_code; break;
  }
  switch (y_code) {
    case PLACE_TOP: dy = 0; break;
    case PLACE_CENTRE: dy = int16_t((h - ih) / 2); break;
    case PLACE_BOTTOM: dy = int16_t(h - ih); break;
    default: dy = y_code; break;
  }
}

void boximagemitem::draw_image(int16_t mx0, int16_t my0) {
  if (img) img->put(int16_t(left(mx0) + dx), int16_t(top(my0) + dy), 1);
}

void boximagemitem::draw(int16_t mx0, int16_t my0) {
  if (!active) return;
  draw_background(mx0, my0);
  if (style && type != MITEM_PLAIN) style->draw(left(mx0), top(my0), w, h, state);
  // A toggle shows its image only while it is on.
  if (type != MITEM_TOGGLE || state == 1) draw_image(mx0, my0);
}

// Follows the same course as the box text's press, but forces the background each time, because
// the old image has to be wiped even under a style without a bevel. A toggle that goes off thus
// ends up without its image, as draw would show it.
void boximagemitem::press(int16_t mx0, int16_t my0) {
  if (type != MITEM_PUSH && type != MITEM_TOGGLE && type != MITEM_REPEAT) return;
  mitem::press(mx0, my0, 1);
  if (img && state == 1) {
    cursor_off hidden;
    draw_image(mx0, my0);
  }
  if (type == MITEM_REPEAT) {
    delay_ms(10);
    return;
  }
  click_and_release();
  // Coming up again has repainted the inside, so the image is drawn once more although the state
  // is now 0.
  if (type == MITEM_PUSH) {
    mitem::press(mx0, my0, 1);
    cursor_off hidden;
    draw_image(mx0, my0);
  }
}

int32_t boximagemitem::read(std::FILE* stream, uint8_t version) {
  return menu_read_record(stream, *this, version, "boximagemitem");
}

int32_t boximagemitem::write(std::FILE* stream) const { return menu_write_record(stream, *this); }
