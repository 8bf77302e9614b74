// Animated menu items, the gauge over box texts, menu arrays.
#include "engine/ui/qzanim.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/qzerror.h"
#include "engine/core/qzfile.h"
#include "engine/core/qzres.h"
#include "engine/ui/qzmenu1.h"
#include "engine/ui/qzmenu2.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzmode.h"
#include "engine/video/qzscrn.h"

namespace {

// Plays films inside menu items, paints the gauge over box texts and allocates menu text tables.
// The menus reach an animitem through the hooks that menu_anim_install sets: draw keeps the screen
// under the film in saved and shows frame 0, tick counts rounds and changes frames, and stop puts
// saved back. The menu methods that take an id look the item up first and touch the screen only
// while the menu is shown. Screen positions include the display origin, which is taken off where a
// surface without one is addressed.
int16_t origin_x() { return int16_t(draw_state.origin_x); }
int16_t origin_y() { return int16_t(draw_state.origin_y); }

void fail_kind(const char* message, int16_t id) {
  SET_ERROR_LOCATION();
  fatal_error(message, int(id));
}

// Columns [c, c + n) of an item's inner rectangle as its background: the background surface, the
// background image, or the face colour (the shadow colour while pressed) of a bevelled style.
void restore_columns(const mitem& i, int16_t mx0, int16_t my0, int c, int n) {
  // l and t include the display origin and the background surface does not: with mx0 = 340, i.x =
  // 10, c = 5 and an origin of 320, the column is 355 on the screen and 35 in the background.
  const int16_t l = int16_t(mx0 + i.x + c), t = int16_t(my0 + i.y);
  if (i.background) {
    put_screenbase_rect(*i.background, int16_t(l - origin_x()), int16_t(t - origin_y()), int16_t(n), i.h, l, t);
  } else if (i.background_image) {
    i.background_image->put_part(l, t, int16_t(i.x + c), i.y, int16_t(n), i.h, 0);
  } else if (i.style && i.style->bevel > 0 && i.h > 0) {
    // An item with no background and no bevelled style reaches none of the branches, so its
    // columns stay as the screen shows them.
    gfx_fill_rect(l, t, n, i.h, uint8_t(i.state == 1 ? i.style->shadow : i.style->face));
  }
}

// A column count from the gauge's arithmetic, truncated towards 0; NaN counts 0.
int columns(float v) {
  if (std::isnan(v)) return 0;
  // The clamp comes before the conversion because converting a float outside the range of int is
  // undefined: an infinite v gives 32767, and -0.9 gives 0.
  return int(std::clamp(v, -32768.0f, 32767.0f));
}

}  // namespace

// ---------------------------------------------------------------- animation items

void animitem::assign(boxstyle* s, int16_t nx, int16_t ny, int16_t nw, int16_t nh, uint8_t t, int16_t ndx,
                      int16_t ndy) {
  mitem::assign(s, nx, ny, nw, nh, t);
  dx = ndx;
  dy = ndy;
}

void animitem::set_cel(int16_t ndx, int16_t ndy, const char* name) {
  const char* s = name ? name : "";
  // The length is tested before anything changes, so a refused name leaves the item with its
  // former film and counters.
  if (std::strlen(s) > size_t(ANIM_NAME_MAX)) {
    SET_ERROR_LOCATION();
    fatal_error("%s", "aniname too long");
    return;
  }
  std::memset(film, 0, sizeof film);
  std::memcpy(film, s, std::strlen(s));
  tick_counter = current_frame = start_counter = 0;
  finished = 0;
  dx = ndx;
  dy = ndy;
  load();
}

int32_t animitem::load() {
  qzres* library = menu_state.ani_library;
  if (!library) {
    SET_ERROR_LOCATION();
    set_error_class(ERR_RESOURCE);
    return fail_named("Animation resource for menues not defined");
  }
  if (!library->is_open() || !library->exists_ext(film, "CEL")) {
    SET_ERROR_LOCATION();
    set_error_class(ERR_RESOURCE);
    return fail_on_error();
  }
  SET_ERROR_LOCATION();
  file_stream f(library->seek_name_ext(film, "CEL"));
  if (!f) return 0;
  const int32_t frames = cel.load(f);
  f.close();
  return frames > 0 ? 1 : 0;
}

bool animitem::on_screen(int16_t px, int16_t py) const {
  const int ox = origin_x(), oy = origin_y();
  const int sw = int(screen_state.screen_width), sh = int(screen_state.screen_height);
  // The far edges are strict: with an origin of 0, a screen 320 wide and a film 20 wide, px = 299
  // passes (319 < 320) and px = 300 does not.
  return px >= ox && py >= oy && px + cel.width() < ox + sw && py + cel.height() < oy + sh;
}

void animitem::draw(int16_t mx0, int16_t my0, int16_t mw, int16_t mh) {
  if (!active) return;
  // finished is not reset here, so a play-once film that has had its pass shows just frame 0 when
  // the menu comes up again, until set_cel or restart_animation clears the flag.
  tick_counter = current_frame = start_counter = 0;
  inside = 0;
  if (style && type != MITEM_PLAIN) style->draw(left(mx0), top(my0), w, h, state);
  // Loading has to come before the film's size is read below. It also brings back a film whose
  // frames were freed by stop or free_animations.
  if (cel.frame_count() == 0) load();

  const int16_t px = film_x(mx0), py = film_y(my0);
  const int fw = cel.width(), fh = cel.height();
  // Measured from the menu's origin, with strict far edges: for mw = 200 and x + dx = 155, a film
  // 44 wide is inside and one 45 wide is not. stop reads the flag later to decide whether to put
  // the screen back.
  inside = x + dx >= 0 && y + dy >= 0 && x + dx + fw < mw && y + dy + fh < mh ? 1 : 0;
  if (!inside && !on_screen(px, py)) {
    saved.clear();
    return;
  }
  // A grab that fails leaves nothing to put back.
  if (px < 0 || py < 0 ||
      !saved.get(uint16_t(px), uint16_t(py), uint16_t(fw), uint16_t(fh), uint8_t(video_mode.grab_mode)))
    saved.clear();
  // The film's delta frames show the background where they have colour 0: it gets the screen under
  // the film at the same place.
  // The page's origin is taken before the background becomes the drawing surface (its origin is 0).
  screenbase* bg = menu_state.ani_background;
  if (bg) {
    const int16_t bx = int16_t(px - origin_x()), by = int16_t(py - origin_y());
    bg->on();
    saved.put(bx, by, 0);
    bg->off();
  }
  cel.assign_background(bg);
  if (cel.frame_count() > 0) cel.draw(px, py, 0);
}

void animitem::tick(int16_t mx0, int16_t my0) {
  if (!active || (play_once == 1 && finished == 1)) return;
  // Rounds spent on the delay do not count towards a frame: with start_delay 3 and ticks_per_frame
  // 7, frame 1 is due on the tenth tick after draw.
  if (start_counter < start_delay) {
    ++start_counter;
    return;
  }
  if (++tick_counter < ticks_per_frame) return;
  tick_counter = 0;
  // With 4 frames the count runs 1, 2, 3 and then wraps to 0. The wrap falls through to the
  // drawing below, so a play-once film ends on frame 0, not on its last frame.
  if (++current_frame >= cel.frame_count()) {
    current_frame = 0;
    start_counter = 0;  // the start delay runs again before the next pass
    finished = 1;
  }
  const int16_t px = film_x(mx0), py = film_y(my0);
  // The counters have already advanced, so a film that is off the screen keeps its timing and is
  // merely not drawn.
  if (!on_screen(px, py)) return;
  mouse_hide_over(px, py, int16_t(cel.width()), int16_t(cel.height()));
  if (cel.frame_count() > 0) cel.draw(px, py, current_frame);
  mouse_unhide();
}

void animitem::stop(int16_t mx0, int16_t my0) {
  const int16_t px = film_x(mx0), py = film_y(my0);
  // The test needs the film's size, so the frames may be freed only after it. It matches the
  // condition under which draw shows a film.
  if (inside || on_screen(px, py)) saved.put(px, py, 0);
  saved.clear();
  if (free_on_stop) cel.free();
  erase(mx0, my0);
}

void menu_anim_install() {
  menu_anim_ops.create = []() -> mitem* { return new (std::nothrow) animitem; };
  // Items made before the install are record-only animitem_base and play nothing.
  menu_anim_ops.draw = [](mitem& i, int16_t mx0, int16_t my0, int16_t mw, int16_t mh) {
    if (auto* a = dynamic_cast<animitem*>(&i)) a->draw(mx0, my0, mw, mh);
  };
  menu_anim_ops.stop = [](mitem& i, int16_t mx0, int16_t my0) {
    if (auto* a = dynamic_cast<animitem*>(&i)) a->stop(mx0, my0);
  };
  menu_anim_ops.tick = [](mitem& i, int16_t mx0, int16_t my0) {
    if (auto* a = dynamic_cast<animitem*>(&i)) a->tick(mx0, my0);
  };
  menu_anim_ops.style_index = [](const mitem& i) -> int16_t {
    // The cast goes to the base record, not to animitem, so record-only items report their style
    // index too.
    const auto* a = dynamic_cast<const animitem_base*>(&i);
    return a ? a->style_index : 0;
  };
  menu_anim_load = [](animitem_base& i) -> int32_t {
    auto* a = dynamic_cast<animitem*>(&i);
    return a ? a->load() : 0;
  };
}

// ---------------------------------------------------------------- menu operations

void menu::free_animations() {
  for (mitem* i : animations)
    if (auto* a = dynamic_cast<animitem*>(i)) a->free();
}

void menu::assign_animation(int16_t id, int16_t ndx, int16_t ndy, const char* name) {
  int16_t k = 0;
  animitem* a = locate_item(id, k) == KIND_ANIMATION ? dynamic_cast<animitem*>(animations[size_t(k)]) : nullptr;
  if (!a) return fail_kind("Trying to assign animation to a non ani item (%d)", id);
  const int16_t mx0 = origin_mx(), my0 = origin_my();
  // stop must run while the item still holds the old film, because saved and the film's position
  // belong to it. The mouse stays hidden over the item until the new film is drawn.
  if (shown) {
    mouse_hide_over(int16_t(mx0 + a->x - a->frame_w()), int16_t(my0 + a->y - a->frame_h()), a->outer_w, a->outer_h);
    a->stop(mx0, my0);
  }
  a->set_cel(ndx, ndy, name);
  if (shown) {
    a->draw(mx0, my0, w, h);
    mouse_unhide();
  }
}

void menu::restart_animation(int16_t id) {
  int16_t k = 0;
  animitem* a = locate_item(id, k) == KIND_ANIMATION ? dynamic_cast<animitem*>(animations[size_t(k)]) : nullptr;
  if (!a) return fail_kind("Trying to reset a non animation (%d)", id);
  // Clearing the flag is enough: the end of a pass left the counters at 0, so the next tick begins
  // with the start delay.
  a->finished = 0;
}

void menu::draw_bar(int16_t id, uint8_t colour, float from, float to, float total) {
  int16_t k = 0;
  if (locate_item(id, k) != KIND_BOXTEXT) return fail_kind("Boxes only allowed in textitems (%d)", id);
  if (shown) boxtexts[size_t(k)]->draw_bar(origin_mx(), origin_my(), colour, from, to, total);
}

// ---------------------------------------------------------------- the gauge

void boxtextmitem::draw_bar(int16_t mx0, int16_t my0, uint8_t colour, float from, float to, float total) {
  if (!active) return;
  // A total of 0 keeps these values, which restores the whole width and so wipes the gauge.
  int lead = w, bar = 0, rest = 0;
  if (total != 0.0f) {
    // With w = 200, from = 25, to = 75 and total = 100, lead is 50, bar is 100 and rest is 50.
    lead = columns(float(w) * (from / total));
    bar = columns((to - from) / total * float(w));
    rest = w - bar - lead;
  }
  mouse_hide_over(left(mx0), top(my0), w, h);
  // The three parts from the left, each cut to the columns the item has left.
  int c = 0;
  const auto part = [&](int n, bool fill) {
    // Overlong parts are cut and negative ones skipped. With w = 100 and total = 100, from = 75
    // and to = 125 give 75, 50 and -25: the bar is cut to 25 columns and the rest dropped. from =
    // -25 and to = 50 give -25, 75 and 50: the bar starts at column 0 and the rest is cut to 25.
    n = std::min(n, w - c);
    if (n <= 0 || h <= 0) return;
    if (fill)
      gfx_fill_rect(left(mx0) + c, top(my0), n, h, colour);
    else
      restore_columns(*this, mx0, my0, c, n);
    c += n;
  };
  part(lead, false);
  part(bar, true);
  part(rest, false);
  mouse_unhide();
}

// ---------------------------------------------------------------- menu arrays

int32_t generate_menu_array(char*** table, uint8_t** bytes, uint8_t** bytes2, int32_t n, int32_t cell_width) {
  if (n <= 0 || !table) {
    if (table) *table = nullptr;
    if (bytes) *bytes = nullptr;
    if (bytes2) *bytes2 = nullptr;
    return n;
  }
  void* block = nullptr;
  // The pointers come first, which keeps them aligned and makes the table's address the block's
  // address. With 8-byte pointers, n = 3, cell_width = 20 and both byte tables, the cells start at
  // 24, bytes at 84 and bytes2 at 87, for 90 bytes in all.
  const size_t pointers = sizeof(char*) * size_t(n);
  // A negative width counts as 0 here so that the product cannot wrap; the allocation is then
  // skipped and the call ends in the fatal error.
  const size_t cells = size_t(n) * size_t(std::max(cell_width, 0));
  if (cell_width >= 0) block = std::malloc(pointers + cells + (bytes ? size_t(n) : 0) + (bytes2 ? size_t(n) : 0));
  if (!block) {
    SET_ERROR_LOCATION();
    fatal_error("%s", "generate_menu_array failed");
    return n;
  }
  char** t = static_cast<char**>(block);
  uint8_t* cell0 = static_cast<uint8_t*>(block) + pointers;
  uint8_t* after = cell0 + cells;
  for (int32_t i = 0; i < n; ++i) t[i] = reinterpret_cast<char*>(cell0 + size_t(i) * size_t(cell_width));
  *table = t;
  if (bytes) {
    *bytes = after;
    after += n;
  }
  if (bytes2) *bytes2 = after;
  return n;
}

// Cells and byte tables lie in the same block, so they end with the table and must not be freed on
// their own. Null is allowed.
void free_menu_array(char** table) { std::free(table); }
