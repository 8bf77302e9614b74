// Standard dialogs and menu builders.
#include "engine/ui/qzmenu5.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/qzerror.h"
#include "engine/ui/qzinput.h"
#include "engine/ui/qzmenu1.h"
#include "engine/ui/qzmenu2.h"
#include "engine/ui/qzmenu3.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzfnt.h"

namespace {

// These four helpers read the screen and draw state at each call, so a changed mode or drawing
// origin takes effect in the next layout. They narrow to 16 bits to match the menu coordinates.
int16_t screen_w() { return int16_t(screen_state.screen_width); }
int16_t screen_h() { return int16_t(screen_state.screen_height); }
int16_t origin_x() { return int16_t(draw_state.origin_x); }
int16_t origin_y() { return int16_t(draw_state.origin_y); }

// The parts of the dialog being shown: the box texts point at the buttons' texts while it runs.
dialog_part dialog_lines[DIALOG_PARTS];
dialog_part dialog_buttons[DIALOG_PARTS];
// Both dialogs share these buffers and the part arrays above, so only one dialog can run at a
// time: a second one started meanwhile would overwrite the texts the first is still showing.
char dialog_text[DIALOG_TEXT_SIZE];
char dialog_button_text[DIALOG_TEXT_SIZE];

// One more than the number of bars, so empty parts count: "A||B" gives 3 and an empty string 1.
// The count stops at INT16_MAX instead of wrapping negative, which would slip past the limit check
// in split_dialog_text.
int16_t count_parts(const char* text) {
  int16_t n = 1;
  for (const char* p = text; *p; ++p)
    if (*p == '|' && n < INT16_MAX) ++n;
  return n;
}

// Takes the colour prefix off in place. For "~200~Text" atoi stops at the second '~' and gives
// 200, then "Text" moves to the front of the buffer. The prefix "~~" has no digits and gives
// colour 0, not the dialog's colour.
void take_colour(dialog_part& part) {
  part.colour = -1;
  if (part.text[0] != '~') return;
  const char* close = std::strchr(part.text + 1, '~');
  if (!close) return;   // no closing '~': the part stands as it is
  // The mask keeps the result in 0 to 255, so it can't collide with the -1 that means no colour:
  // "~300~" becomes 44.
  part.colour = int16_t(std::atoi(part.text + 1) & 0xFF);
  // Source and destination overlap, which memmove allows and memcpy does not. The extra byte
  // carries the terminator along.
  std::memmove(part.text, close + 1, std::strlen(close + 1) + 1);
}

// The standard menu with its 24 box texts, whether or not menu_init has run.
void ensure_std_menu() {
  const int16_t have = std_menu.boxtext_count();
  // Adds just the missing items, so repeated dialogs don't make the menu grow. alert_menu indexes
  // all STD_MENU_ITEMS box texts and relies on this having run.
  if (have < STD_MENU_ITEMS) std_menu.add_boxtext(int16_t(STD_MENU_ITEMS - have));
}

struct text_measure {
  int16_t width = 0;    // the widest part
  int16_t height = 0;   // the tallest part
};
// Width and height are maxima taken separately and may come from different parts. With n = 0 both
// stay 0, which alert_menu uses when it has no buttons.
text_measure measure(const font& f, const dialog_part* parts, int16_t n) {
  text_measure m;
  for (int16_t i = 0; i < n; ++i) {
    m.width = std::max<int16_t>(m.width, int16_t(f.text_width(parts[i].text)));
    m.height = std::max<int16_t>(m.height, int16_t(f.text_height(parts[i].text)));
  }
  return m;
}

// The lines centred in width t from the inner corner + 3.
void print_lines(font& f, int16_t t, int16_t lh, int16_t lines, uint8_t colour) {
  // Printing goes straight to the screen, so the position is built from the drawing origin, the
  // menu's outer corner and its frame. The menu must already be placed, sized and shown.
  const int x = origin_x() + std_menu.outer_x + std_menu.frame_w() + 3;
  const int y = origin_y() + std_menu.outer_y + std_menu.frame_h() + 3;
  for (int16_t i = 0; i < lines; ++i) {
    const dialog_part& p = dialog_lines[i];
    // Lines are lh + 1 pixels apart, the same step the callers use for the box height. The "%s"
    // keeps a percent sign in the text from being read as a format.
    f.print_aligned_colour(x, y + (lh + 1) * i, p.colour >= 0 ? uint8_t(p.colour) : colour, t, FONT_ALIGN_CENTRE, "%s",
                           p.text);
  }
}

void need_font(const font* f, const char* who) {
  if (!f) {
    SET_ERROR_LOCATION();
    fatal_error("%s without a font", who);
  }
}

// ---------------------------------------------------------------- builders

struct item_desc {
  // One builder item, read from the variadic list before the menu is touched. Fields that the
  // item's type doesn't use stay zero.
  int16_t type;
  int16_t id;
  uint8_t colour;
  int16_t column, row;
  const char* text;                       // buttons, labels, toggles
  int16_t count;                          // cycling lists
  const char* texts[BOXTEXTLIST_MAX];
  int16_t max_length;                     // input fields
  char* buffer;
  uint16_t allowed;
};

struct builder_names {
  const char* low_id;
  const char* twice;
};
constexpr builder_names make_menu_names = {"make_menu with id < 1", "make_menu id's double"};
constexpr builder_names make_2d_names = {"make_2d_menu with id < 1", "make_2d_menu id's double"};
constexpr builder_names make_list_names = {"make_2d_menu_list with id < 2 (List = 1)", "make_2d_menu_list id's double"};

// The builders clamp the count to DIALOG_PARTS right after this call, so their fixed arrays can't
// overrun even if fatal_error comes back.
void too_many(int count) {
  if (count > DIALOG_PARTS) {
    SET_ERROR_LOCATION();
    fatal_error("Too many buttons in button_menu (max: %d)", DIALOG_PARTS);
  }
}

// Compares each id with those before it, which is cheap for at most 24 items. The lowest id is 1
// for the plain builders and 2 for make_2d_menu_list, where the text list itself takes id 1.
void check_ids(const item_desc* d, int16_t n, int16_t lowest, const builder_names& names) {
  for (int16_t i = 0; i < n; ++i) {
    if (d[i].id < lowest) {
      SET_ERROR_LOCATION();
      fatal_error("%s", names.low_id);
    }
    for (int16_t j = 0; j < i; ++j) {
      if (d[j].id == d[i].id) {
        SET_ERROR_LOCATION();
        fatal_error("%s", names.twice);
      }
    }
  }
}

void bad_type(const char* who, int16_t type) {
  SET_ERROR_LOCATION();
  fatal_error("%s with illegal type (%d)", who, type);
}

// The grid descriptions: type, id, colour, column, row, text.
void read_grid(va_list& ap, item_desc* d, int16_t n, const char* who) {
  // The reads must follow the order of the arguments exactly, since a variadic list carries no
  // types. The caller starts and ends ap.
  for (int16_t i = 0; i < n; ++i) {
    item_desc& e = d[i];
    e = item_desc{};
    // Small integers are promoted to int when passed through "...", so they have to be fetched as
    // int and narrowed afterwards.
    e.type = int16_t(va_arg(ap, int));
    e.id = int16_t(va_arg(ap, int));
    e.colour = uint8_t(va_arg(ap, int));
    e.column = int16_t(va_arg(ap, int));
    e.row = int16_t(va_arg(ap, int));
    e.text = va_arg(ap, const char*);
    if (e.type != MAKE_BUTTON && e.type != MAKE_LABEL && e.type != MAKE_TOGGLE) bad_type(who, e.type);
    if (e.column < 0 || e.row < 0) {
      SET_ERROR_LOCATION();
      fatal_error("%s with column or row < 0", who);
    }
  }
}

// Anything that is neither a label nor a toggle becomes a push button; build_items handles lists
// and input fields before it gets here.
uint8_t box_type(int16_t make_type) {
  return make_type == MAKE_LABEL ? MITEM_PLAIN : make_type == MAKE_TOGGLE ? MITEM_TOGGLE : MITEM_PUSH;
}

// A missing font or text measures 0, so such an item still gets the 2 pixels of padding that
// shared_size adds.
int16_t text_w(const font* f, const char* t) { return f && t ? int16_t(f->text_width(t)) : 0; }
int16_t text_h(const font* f, const char* t) { return f && t ? int16_t(f->text_height(t)) : 0; }

// The shared size: the widest and tallest text + 2; an input field is font width x max length + 2
// by font height + 2.
void shared_size(const font* f, const item_desc* d, int16_t n, int16_t& w, int16_t& h) {
  // The result is the inner size, and the callers add the frames. An input field with a font 8
  // pixels wide and a max length of 10 needs 82 pixels. A cycling list counts each of its texts,
  // so its size needn't change as it turns. Without items the size is 0 by 0.
  w = h = 0;
  for (int16_t i = 0; i < n; ++i) {
    const item_desc& e = d[i];
    if (e.type == MAKE_INPUT) {
      w = std::max<int16_t>(w, int16_t((f ? f->max_width : 0) * e.max_length + 2));
      h = std::max<int16_t>(h, int16_t((f ? f->height() : 0) + 2));
    } else if (e.type == MAKE_CYCLE) {
      for (int16_t k = 0; k < e.count; ++k) {
        w = std::max<int16_t>(w, int16_t(text_w(f, e.texts[k]) + 2));
        h = std::max<int16_t>(h, int16_t(text_h(f, e.texts[k]) + 2));
      }
    } else {
      w = std::max<int16_t>(w, int16_t(text_w(f, e.text) + 2));
      h = std::max<int16_t>(h, int16_t(text_h(f, e.text) + 2));
    }
  }
}

// The menu emptied and given the items of the descriptions at their positions.
void build_items(menu& m, font* f, boxstyle* style, const item_desc* d, int16_t n, const int16_t* xs,
                 const int16_t* ys, int16_t w, int16_t h) {
  // The items are counted by kind first, so that each list of the menu is extended once, before
  // references into it are taken.
  int16_t boxes = 0, cycles = 0, inputs = 0;
  for (int16_t i = 0; i < n; ++i) {
    if (d[i].type == MAKE_CYCLE) {
      ++cycles;
    } else if (d[i].type == MAKE_INPUT) {
      ++inputs;
    } else {
      ++boxes;
    }
  }
  m.add_boxtext(boxes);
  m.add_boxtextlist(cycles);
  m.add_input(inputs);
  // Each kind has its own running index: button, cycle, button fill boxtexts[0], boxtextlists[0]
  // and boxtexts[1]. They start at 0, so the menu must have been emptied by restart_menu first.
  size_t b = 0, c = 0, in = 0;
  for (int16_t i = 0; i < n; ++i) {
    const item_desc& e = d[i];
    if (e.type == MAKE_CYCLE) {
      boxtextlistmitem& item = *m.boxtextlists[c++];
      item.assign(style, xs[i], ys[i], w, h, f, e.colour, 0, 1, FONT_ALIGN_CENTRE);
      item.set_count(e.count);
      for (int16_t k = 0; k < e.count; ++k) item.set_entry(k, e.texts[k]);
      // An empty list has no entry 0 to select.
      if (e.count > 0) item.set_selected(0);
      item.id = e.id;
    } else if (e.type == MAKE_INPUT) {
      inputmitem& item = *m.inputs[in++];
      item.assign(f, style, xs[i], ys[i], w, h, e.buffer, uint16_t(e.max_length), e.colour, uint8_t(e.allowed));
      item.id = e.id;
    } else {
      boxtextmitem& item = *m.boxtexts[b++];
      item.assign(style, xs[i], ys[i], w, h, box_type(e.type), f, e.colour, 0, 1, FONT_ALIGN_CENTRE, e.text);
      item.id = e.id;
    }
  }
}

// The extent is the highest index plus one, so unused columns and rows still take up room: items
// in columns 0 and 3 alone make 4 columns. Without items both are 0.
void grid_extent(const item_desc* d, int16_t n, int16_t& columns, int16_t& rows) {
  columns = rows = 0;
  for (int16_t i = 0; i < n; ++i) {
    columns = std::max<int16_t>(columns, int16_t(d[i].column + 1));
    rows = std::max<int16_t>(rows, int16_t(d[i].row + 1));
  }
}

// Empties M for a new layout and gives it STYLE (or the default style), which it returns.
boxstyle* restart_menu(menu& m, boxstyle* style) {
  const int16_t movable = m.movable;   // clear() drops it; the caller's setting stays
  m.clear();
  m.movable = movable;
  // The builders read the frame size from the returned style at once, so either the caller's style
  // or the default one must exist.
  boxstyle* s = style ? style : menu_styles.default_style;
  m.set_boxstyles(s, s);
  return s;
}

}  // namespace

// ---------------------------------------------------------------- placement

void place_menu(int16_t& x, int16_t& y, int16_t w, int16_t h, const boxstyle* style) {
  // w and h are inner sizes, so the frame is subtracted separately below. With a 640-pixel screen,
  // w 200 and a frame of 4, centring gives 220 - 4 = 216, and the right edge gives 640 - 200 - 8 =
  // 432, where the outer width of 208 ends exactly at 640.
  const int16_t sw = screen_w(), sh = screen_h();
  if (w >= sw || h >= sh) {
    SET_ERROR_LOCATION();
    fatal_error("Menu too big!");
    return;
  }
  const int16_t fw = style ? style->frame_w : 0, fh = style ? style->frame_h : 0;
  if (x == PLACE_LEFT) {
    x = 0;
  } else if (x == PLACE_CENTRE) {
    x = int16_t((sw - w) / 2 - fw);
  } else if (x == PLACE_RIGHT) {
    x = int16_t(sw - w - 2 * fw);
  }
  if (y == PLACE_TOP) {
    y = 0;
  } else if (y == PLACE_CENTRE) {
    y = int16_t((sh - h) / 2 - fh);
  } else if (y == PLACE_BOTTOM) {
    y = int16_t(sh - h - 2 * fh);
  }
}

void menu::place_beside(const menu& other, int16_t x_code, int16_t y_code, int16_t gap) {
  // Works on outer rectangles, so frames are already included and this menu must have its size
  // before the call. With the other at x 100 and 50 wide, this one 40 wide and a gap of 4, left
  // gives 56, centred 105 and right 154. Centring ignores the gap.
  const int16_t ox = other.outer_x, oy = other.outer_y, ow = other.outer_w, oh = other.outer_h;
  const int16_t mw = outer_w, mh = outer_h;
  // A value that is no placement code passes through as a plain position.
  int16_t nx = x_code, ny = y_code;
  if (x_code == PLACE_LEFT) {
    nx = int16_t(ox - mw - gap);
  } else if (x_code == PLACE_CENTRE) {
    nx = int16_t(ox + (ow - mw) / 2);
  } else if (x_code == PLACE_RIGHT) {
    nx = int16_t(ox + ow + gap);
  }
  if (y_code == PLACE_TOP) {
    ny = int16_t(oy - gap - mh);
  } else if (y_code == PLACE_CENTRE) {
    ny = int16_t(oy + (oh - mh) / 2);
  } else if (y_code == PLACE_BOTTOM) {
    ny = int16_t(oy + oh + gap);
  }
  // keep_on_screen moves a position left of or above the screen to 0 anyway; doing it first keeps a
  // small negative result from being read as a placement code.
  place(std::max<int16_t>(nx, 0), std::max<int16_t>(ny, 0));
  keep_on_screen();
}

int16_t split_dialog_text(const char* text, dialog_part* parts, int16_t max) {
  if (!text) return 0;
  // The parts are counted before anything is written, so too long a text leaves the array
  // untouched.
  if (count_parts(text) > max) return -1;
  int16_t n = 0;
  const char* p = text;
  for (;;) {
    const char* end = std::strchr(p, '|');
    const size_t len = end ? size_t(end - p) : std::strlen(p);
    dialog_part& part = parts[n++];
    // The cut comes before the colour is taken off, so the characters of a "~200~" prefix count
    // towards the 63 that are kept.
    const size_t keep = std::min(len, sizeof part.text - 1);
    std::memcpy(part.text, p, keep);
    part.text[keep] = '\0';
    take_colour(part);
    if (!end) break;
    p = end + 1;
  }
  return n;
}

// ---------------------------------------------------------------- alert_menu

int16_t alert_menu(int16_t x, int16_t y, font* f, boxstyle* style, screenbase* background, int32_t cancel_code,
                   uint8_t colour, const char* format, const char* buttons, ...) {
  need_font(f, "alert_menu");
  ensure_std_menu();
  boxstyle* s = style ? style : menu_styles.default_style;
  std_menu.style = s;

  // With no buttons nb stays 0, which drops the button row from the layout and lets whatever poll
  // code comes first close the box.
  int16_t nb = 0;
  if (buttons && buttons[0]) {
    std::snprintf(dialog_button_text, sizeof dialog_button_text, "%s", buttons);
    nb = split_dialog_text(dialog_button_text, dialog_buttons, DIALOG_PARTS);
    if (nb < 0) {
      SET_ERROR_LOCATION();
      fatal_error("Too many buttons in alert_menu (max: %d)", DIALOG_PARTS);
      return 0;
    }
  }
  const text_measure bm = measure(*f, dialog_buttons, nb);
  int16_t bw = int16_t(bm.width + 2), bh = int16_t(bm.height + 2);

  va_list ap;
  // The arguments of format come after buttons, the last named parameter, even though format
  // stands before it.
  va_start(ap, buttons);
  dialog_text[0] = '\0';
  if (format) std::vsnprintf(dialog_text, sizeof dialog_text, format, ap);
  va_end(ap);
  // An empty text ends the call before anything is shown or the mouse state is changed, so nothing
  // has to be undone.
  if (!dialog_text[0]) return 0;
  const int16_t lines = split_dialog_text(dialog_text, dialog_lines, DIALOG_PARTS);
  if (lines < 0) {
    SET_ERROR_LOCATION();
    fatal_error("Too many textlines in alert_menu (max: %d)", DIALOG_PARTS);
    return 0;
  }
  const text_measure lm = measure(*f, dialog_lines, lines);
  int16_t t = lm.width;
  const int16_t lh = lm.height;

  std_menu.set_boxstyles(s, s);
  const int16_t fw = s->frame_w, fh = s->frame_h;
  // Each button takes its width, its frame on both sides and 1 pixel of spacing, plus 1 pixel for
  // the row. It is computed in 32 bits so that many wide buttons reach the width check without
  // wrapping.
  const int32_t row = int32_t(bw + 1 + 2 * fw) * nb + 1;
  if (row > screen_w()) {
    SET_ERROR_LOCATION();
    fatal_error("alert_menu too wide!");
    return 0;
  }
  int16_t margin = 0, height;
  if (nb) {
    t = std::max<int16_t>(t, int16_t(row));
    // Buttons are stretched to fill a wider text, and the margin centres what the division leaves
    // over. With two buttons, a frame of 2 and t = 120, bw = 59 - 1 - 4 = 54 and margin = (120 -
    // 118 + 1) / 2 = 1.
    bw = int16_t((t - 1) / nb - 1 - 2 * fw);
    margin = int16_t((t - nb * (bw + 1 + 2 * fw) + 1) / 2);
    height = int16_t((lh + 1) * lines + 4 + 2 * fh + bh + 2);
  } else {
    height = int16_t((lh + 1) * lines + 4);
  }
  std_menu.set_size(int16_t(t + 4), height);
  std_menu.place(x, y);

  // Measured from the bottom: the button's lower frame ends 1 pixel above the inner edge, whatever
  // the number of lines.
  const int16_t button_y = int16_t(height - 1 - fh - bh);
  // All the items are visited, not just the first nb, because the standard menu is shared and an
  // earlier dialog may have left more buttons active.
  for (int16_t i = 0; i < STD_MENU_ITEMS; ++i) {
    boxtextmitem& b = *std_menu.boxtexts[size_t(i)];
    if (i < nb) {
      const dialog_part& p = dialog_buttons[i];
      b.assign(s, int16_t(2 + margin + fw + (bw + 1 + 2 * fw) * i), button_y, bw, bh, MITEM_PUSH, f,
               p.colour >= 0 ? uint8_t(p.colour) : colour, 0, 1, FONT_ALIGN_CENTRE, p.text);
      // Ids start at 1, which leaves 0 free as the result for a cancelled dialog.
      b.id = int16_t(i + 1);
      b.state = 0;
      b.set_active(1);
    } else {
      b.set_active(0);
    }
  }

  std_menu.set_background(background, background);
  // The lines of text are not menu items, so they are printed after show, which would otherwise
  // draw over them. The mouse cursor is hidden while that happens and comes back only if it was
  // visible before.
  std_menu.show(1);
  const bool cursor = mouse_shown() != 0;
  if (cursor) mouse_hide();
  // Paired with mouse_pop at the end, around the changes to the mouse range and position. A new
  // way out of the loop must still reach that call.
  mouse_push();
  print_lines(*f, t, lh, lines, colour);
  mouse_set_range(std_menu.outer_x, std_menu.outer_y, int16_t(std_menu.outer_x + std_menu.outer_w - 1),
                  int16_t(std_menu.outer_y + std_menu.outer_h - 1));
  // Starts the mouse in the middle of the first button.
  if (nb)
    mouse_set_position(int16_t(std_menu.outer_x + 2 + margin + fw + bw / 2),
                       int16_t(std_menu.outer_y + height - 1 - fh - bh + bh / 2));
  if (cursor) mouse_show();
  // Waits until a button still held from an earlier click is let go, so that it doesn't answer the
  // dialog at once.
  mouse_wait_release();

  int16_t result = 0;
  for (;;) {
    const int32_t code = wait_click();
    // The cancel code is tested first, so it gives 0 in a box without buttons too, and with
    // buttons it wins over whatever is under the mouse.
    if (code == cancel_code) {
      result = 0;
      break;
    }
    if (!nb) {
      result = int16_t(code);
      break;
    }
    // A click that hits no button gives no positive id, and the loop waits for the next one.
    const int16_t r = std_menu.check();
    if (r > 0) {
      result = r;
      break;
    }
  }
  mouse_wait_release();
  mouse_pop();
  std_menu.hide();
  return result;
}

// ---------------------------------------------------------------- input_menu

int16_t input_menu(int16_t x, int16_t y, int16_t field_width, font* f, boxstyle* style, screenbase* background,
                   char* buffer, int16_t max_length, uint8_t colour, uint16_t allowed, const char* format, ...) {
  need_font(f, "input_menu");
  ensure_std_menu();
  boxstyle* s = style ? style : menu_styles.default_style;
  std_menu.style = s;

  va_list ap;
  va_start(ap, format);
  dialog_text[0] = '\0';
  if (format) std::vsnprintf(dialog_text, sizeof dialog_text, format, ap);
  va_end(ap);
  if (!dialog_text[0]) return 0;
  const int16_t lines = split_dialog_text(dialog_text, dialog_lines, DIALOG_PARTS);
  if (lines < 0) {
    SET_ERROR_LOCATION();
    fatal_error("Too many textlines in input_menu (max: %d)", DIALOG_PARTS);
    return 0;
  }
  const text_measure lm = measure(*f, dialog_lines, lines);
  const int16_t lh = lm.height;
  const int16_t fw = s->frame_w, fh = s->frame_h;
  const int16_t height = int16_t((lh + 1) * lines + 6 + 2 * fh + f->height() + 4);
  // The width the framed field needs, with 1 pixel of padding on each side. If the text is wider,
  // the field grows with it: field_width 100 and a frame of 2 need 106, but a text of 150 makes t
  // 150 and the editing width 150 - 4 - 2 = 144.
  const int16_t frame = int16_t(field_width + 2 + 2 * fw);
  const int16_t t = std::max(lm.width, frame);

  std_menu.set_boxstyles(s, s);
  std_menu.set_size(int16_t(t + 6), height);
  std_menu.place(x, y);
  // Switches off the buttons an earlier alert_menu may have left in the shared menu.
  for (boxtextmitem* b : std_menu.boxtexts) b->set_active(0);

  std_menu.set_background(background, background);
  std_menu.show(1);
  const bool cursor = mouse_shown() != 0;
  if (cursor) mouse_hide();
  const int ox = origin_x(), oy = origin_y();
  const int field_y = std_menu.outer_y + fh + (lh + 1) * lines;
  // The field is drawn by hand and is not a menu item. Its x skips two frames, the menu's own and
  // the field's, and its y lies below the last line of text.
  s->draw(int16_t(ox + std_menu.outer_x + 2 * fw + 3), int16_t(oy + field_y + 5), int16_t(t - 2 * fw),
          int16_t(f->height() + 2), 0);
  print_lines(*f, t, lh, lines, colour);

  // text_input is given no colour, so the dialog's colour goes in through entry 0 of the font. The
  // font belongs to the caller, so the old entry is put back afterwards.
  const uint8_t saved = f->colours[0];
  f->set_colour(0, colour);
  int16_t r = 0;
  // Without a buffer or room for a character there is nothing to edit: the box closes again and
  // the result is 0.
  if (buffer && max_length > 0) {
    r = text_input(*f, buffer, allowed, int16_t(ox + std_menu.outer_x + 2 * fw + 4), int16_t(oy + field_y + 6),
                   max_length, int16_t(t - 2 * fw - 2), -1, 0);
  }
  f->set_colour(0, saved);

  if (cursor) mouse_show();
  std_menu.hide();
  // A result of 1 or more means text_input ran, so buffer is not null here.
  return r >= 1 ? int16_t(std::strlen(buffer)) : r;
}

// ---------------------------------------------------------------- builders

int16_t make_menu(menu& m, int16_t x, int16_t y, font* f, boxstyle* style, int16_t orientation, int16_t gap,
                  int count, ...) {
  too_many(count);
  const int16_t n = int16_t(std::clamp(count, 0, DIALOG_PARTS));
  item_desc d[DIALOG_PARTS] = {};
  va_list ap;
  va_start(ap, count);
  for (int16_t i = 0; i < n; ++i) {
    item_desc& e = d[i];
    e = item_desc{};
    e.type = int16_t(va_arg(ap, int));
    e.id = int16_t(va_arg(ap, int));
    e.colour = uint8_t(va_arg(ap, int));
    // The type decides how many more arguments belong to this item. After an unknown type the rest
    // of the list can't be located, so the default case gives up instead of skipping the item.
    switch (e.type) {
      case MAKE_BUTTON:
      case MAKE_LABEL:
      case MAKE_TOGGLE: e.text = va_arg(ap, const char*); break;
      case MAKE_CYCLE:
        e.count = int16_t(va_arg(ap, int));
        // Checked before the texts are fetched, because e.texts holds just BOXTEXTLIST_MAX
        // pointers.
        if (e.count < 0 || e.count > BOXTEXTLIST_MAX) {
          va_end(ap);
          SET_ERROR_LOCATION();
          fatal_error("Boxtextlist to long (max: 8)");
          return 0;
        }
        for (int16_t k = 0; k < e.count; ++k) e.texts[k] = va_arg(ap, const char*);
        break;
      case MAKE_INPUT:
        e.max_length = int16_t(va_arg(ap, int));
        e.buffer = va_arg(ap, char*);
        e.allowed = uint16_t(va_arg(ap, int));
        break;
      default:
        va_end(ap);
        bad_type("make_menu", e.type);
        return 0;
    }
  }
  va_end(ap);
  // Reading and checking come before restart_menu, so the early returns above leave the caller's
  // menu as it was.
  check_ids(d, n, 1, make_menu_names);

  boxstyle* s = restart_menu(m, style);
  const int16_t fw = s->frame_w, fh = s->frame_h;
  int16_t w, h;
  shared_size(f, d, n, w, h);
  int16_t xs[DIALOG_PARTS] = {}, ys[DIALOG_PARTS] = {};
  for (int16_t i = 0; i < n; ++i) {
    // Positions are those of the inner boxes, so each step adds two frames and a gap. In a column
    // with gap 4, frame 2 and h 10, items start at 6, 24 and 42, and the menu height is 4 + 3 * 18
    // = 58. Orientations other than 1 give a row.
    if (orientation == 1) {
      xs[i] = int16_t(gap + fw);
      ys[i] = int16_t(gap + fh + i * (gap + h + 2 * fh));
    } else {
      xs[i] = int16_t(gap + fw + i * (gap + w + 2 * fw));
      ys[i] = int16_t(gap + fh);
    }
  }
  build_items(m, f, s, d, n, xs, ys, w, h);
  if (orientation == 1) {
    m.set_size(int16_t(w + 2 * gap + 2 * fw), int16_t(gap + n * (h + gap + 2 * fh)));
  } else {
    m.set_size(int16_t(gap + n * (w + gap + 2 * fw)), int16_t(h + 2 * gap + 2 * fh));
  }
  // The size is set first, because centred, right and bottom codes depend on it.
  m.place(x, y);
  return n;
}

int16_t make_2d_menu(menu& m, int16_t x, int16_t y, font* f, boxstyle* style, int16_t gap, int count, ...) {
  too_many(count);
  const int16_t n = int16_t(std::clamp(count, 0, DIALOG_PARTS));
  item_desc d[DIALOG_PARTS] = {};
  va_list ap;
  va_start(ap, count);
  read_grid(ap, d, n, "make_2d_menu");
  va_end(ap);
  check_ids(d, n, 1, make_2d_names);

  boxstyle* s = restart_menu(m, style);
  const int16_t fw = s->frame_w, fh = s->frame_h;
  int16_t w, h, columns, rows;
  shared_size(f, d, n, w, h);
  grid_extent(d, n, columns, rows);
  int16_t xs[DIALOG_PARTS] = {}, ys[DIALOG_PARTS] = {};
  for (int16_t i = 0; i < n; ++i) {
    // The cell alone decides the position: empty cells stay as blank space, and two items given
    // the same cell overlap.
    xs[i] = int16_t(gap + fw + d[i].column * (gap + w + 2 * fw));
    ys[i] = int16_t(gap + fh + d[i].row * (gap + h + 2 * fh));
  }
  build_items(m, f, s, d, n, xs, ys, w, h);
  m.set_size(int16_t(gap + columns * (gap + w + 2 * fw)), int16_t(gap + rows * (gap + h + 2 * fh)));
  m.place(x, y);
  return n;
}

int16_t make_2d_menu_list(menu& m, int16_t list_w, int16_t list_h, int16_t entries, const char* const* texts,
                          const uint8_t* visibility, int16_t row_height, int8_t alignment, uint8_t colour,
                          uint8_t highlight, images* arrows, int16_t x, int16_t y, font* f, boxstyle* style,
                          int16_t gap, int count, ...) {
  too_many(count);
  const int16_t n = int16_t(std::clamp(count, 0, DIALOG_PARTS));
  item_desc d[DIALOG_PARTS] = {};
  va_list ap;
  va_start(ap, count);
  read_grid(ap, d, n, "make_2d_menu_list");
  va_end(ap);
  check_ids(d, n, 2, make_list_names);

  boxstyle* s = restart_menu(m, style);
  const int16_t fw = s->frame_w, fh = s->frame_h;
  int16_t w, h, columns, rows;
  shared_size(f, d, n, w, h);
  grid_extent(d, n, columns, rows);

  images& arrow_list = arrows ? *arrows : *menu_styles.standard_images;
  // An image list too short to hold the up arrow counts as width 0, and get is not called on it.
  const int16_t arrow_w = arrow_list.count() > ARROW_UP ? int16_t(arrow_list.get(ARROW_UP)->get_width()) : 0;
  int16_t width = int16_t(gap + columns * (gap + w + 2 * fw));
  // The list and its arrow column stand side by side, each with its own frame, hence four frame
  // widths.
  const int16_t list_width = int16_t(list_w + arrow_w + 2 * gap + 4 * fw + 2);
  // If the grid is narrower than the list, its buttons are widened. With a list_width of 230, two
  // columns, gap 4 and frame 2, w becomes 222 / 2 - 4 - 4 = 103. The test on columns prevents a
  // division by zero, and the max below covers a menu without buttons.
  if (width < list_width && columns > 0) {
    width = list_width;
    w = int16_t((width - 2 * gap) / columns - gap - 2 * fw);
  }
  width = std::max(width, list_width);
  // The lower edge of the list's frame, from which the grid rows are offset. With list_h 100, gap
  // 4 and frame 2 it is 108, and the first row starts at 114.
  const int16_t below = int16_t(list_h + gap + 2 * fh);
  int16_t xs[DIALOG_PARTS] = {}, ys[DIALOG_PARTS] = {};
  for (int16_t i = 0; i < n; ++i) {
    // Must come after the widening above, since the column step uses the final w.
    xs[i] = int16_t(gap + fw + d[i].column * (gap + w + 2 * fw));
    ys[i] = int16_t(below + gap + fh + d[i].row * (gap + h + 2 * fh));
  }
  build_items(m, f, s, d, n, xs, ys, w, h);
  m.add_textlist(1);
  textlistmitem& list = *m.textlists[0];
  list.assign(s, int16_t(gap + fw), int16_t(gap + fh), list_w, list_h, 1, 1, entries, texts, visibility, row_height,
              alignment, colour, highlight, f, arrows);
  // Fixed at 1, which can't clash with a button because check_ids demanded 2 or more.
  list.id = 1;
  m.set_size(width, int16_t(below + gap + rows * (gap + h + 2 * fh)));
  m.place(x, y);
  return n;
}
