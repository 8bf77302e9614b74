// The menu list and the menu screen.
#include "engine/ui/qzmenu4.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/qzerror.h"
#include "engine/core/qzfile.h"
#include "engine/ui/qzmenu2.h"
#include "engine/ui/qzmenu3.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzfnt.h"
#include "engine/video/qzgfx.h"
#include "platform/pc.h"

// Shared between the menu screen and its window list: names[i] and slots[i] describe the same
// hidden menu. init gives the text list a pointer to names, so a refill changes its rows at once
// and only the count has to be passed on.
hidden_menu_table_t hidden_menus;

// ---------------------------------------------------------------- menus

menus::~menus() { clear(); }

// Deletes the menus this list owns, so pointers got from get or at are dead afterwards.
// shrink_to_fit asks for the array's memory back too.
void menus::clear() {
  for (menu* m : list_) delete m;
  list_.clear();
  list_.shrink_to_fit();
  header.clear();
}

menu* menus::get(int16_t nr) {
  if (nr < 0 || nr >= count()) {
    SET_ERROR_LOCATION();
    fatal_error("Trying to access unknown menu (nr: %d max :%d)", nr, count());
    return nullptr;
  }
  return list_[size_t(nr)];
}

menu* menus::at(int16_t nr) {
  if (nr < 0 || nr >= count()) {
    SET_ERROR_LOCATION();
    fatal_error("Trying to access unknown menu (nr: %d max :%d)", nr, count());
    return nullptr;
  }
  return list_[size_t(nr)];
}

// Appends n empty menus and returns the index of the first: with 3 menus present, add(2) returns 3
// and creates 3 and 4. For n <= 0 nothing is added and the count is returned.
int16_t menus::add(int16_t n) {
  const int16_t first = count();
  if (n <= 0) return first;
  try {
    // Reserving first means no push_back below has to reallocate, so none can throw while a new
    // menu is held only by m.
    list_.reserve(list_.size() + size_t(n));
  } catch (const std::bad_alloc&) {
    SET_ERROR_LOCATION();
    coded_error(ERR_MEMORY, "menu add");
    return first;
  }
  for (int16_t i = 0; i < n; ++i) {
    menu* m = new (std::nothrow) menu();
    if (!m) {
      SET_ERROR_LOCATION();
      coded_error(ERR_MEMORY, "menu add2");
      return first;
    }
    list_.push_back(m);
  }
  return first;
}

void menus::kill(int16_t nr) {
  if (list_.empty()) return;
  if (nr < 0 || nr >= count()) {
    SET_ERROR_LOCATION();
    fatal_error("Trying to kill unknown menu (nr: %d max: %d)", nr, count());
    return;
  }
  delete list_[size_t(nr)];
  // Later menus move down one: after kill(1), the former menu 2 is menu 1, so indexes held
  // elsewhere must be adjusted.
  list_.erase(list_.begin() + nr);
  if (list_.empty()) list_.shrink_to_fit();
}

void menus::free_stored_texts() {
  for (menu* m : list_) m->free_stored_texts();
}

// ---------------------------------------------------------------- menu_screen

int16_t DefaultMenuRestore() { return 0; }
// With both defaults at 0, add neither applies a saved position nor shows the menu.
int16_t DefaultMenuMode() { return 0; }

namespace {

int16_t screen_w() { return int16_t(screen_state.screen_width); }
int16_t screen_h() { return int16_t(screen_state.screen_height); }

}  // namespace

// Marking x alone is enough, because add tests only saved_x_ before it uses a saved position.
menu_screen::menu_screen() { std::fill(std::begin(saved_x_), std::end(saved_x_), MENU_NO_POSITION); }

// A position is the depth in order_, 0 being the front; a slot is the fixed index into menus_ and
// shown_. Raising a menu changes its position but never its slot.
menu* menu_screen::at_position(int16_t p) const {
  return p >= 0 && p < count_ ? menus_[order_[p]] : nullptr;
}

int16_t menu_screen::position_of(const menu* m) const {
  for (int16_t p = 0; p < count_; ++p)
    if (menus_[order_[p]] == m) return p;
  return -1;
}

int16_t menu_screen::slot_of(const menu* m) const {
  const int16_t p = position_of(m);
  return p < 0 ? -1 : order_[p];
}

int16_t menu_screen::slot_shown(int16_t slot) const {
  return slot >= 0 && slot < MENU_SCREEN_SLOTS ? shown_[slot] : 0;
}

// Must run before the menus are added, since add takes the saved positions loaded here. The window
// list itself becomes an ordinary member through add, so the loops over order_ meet it as well.
void menu_screen::init(font* f, uint8_t window_list_mode, const char* positions_file) {
  window_list_ = window_list_mode;
  if (positions_file) {
    std::FILE* file = pc::dos::fopen(positions_file, "rb");
    if (file) {
      uint8_t b[MENU_POSITIONS_SIZE];
      // A short or damaged file gives no positions: only a whole one is taken.
      if (std::fread(b, 1, sizeof b, file) == sizeof b) {
        for (int i = 0; i < MENU_SCREEN_SLOTS; ++i) {
          // The file holds three blocks indexed by slot: for slot 3, x is at byte 6, y at 262 and
          // the shown flag at 515.
          saved_x_[i] = int16_t(get_le16(b + 2 * i));
          saved_y_[i] = int16_t(get_le16(b + 256 + 2 * i));
          saved_shown_[i] = b[512 + i];
        }
      }
      std::fclose(file);
    }
  }
  if (!window_list_) return;
  boxstyle* s = menu_styles.default_style;
  menulist_.set_boxstyles(s, s);
  menulist_.set_size(100, 194);
  menulist_.place(PLACE_CENTRE, PLACE_CENTRE);
  menulist_.add_textlist(1);
  textlistmitem& list = *menulist_.textlists[0];
  images& arrows = *menu_styles.standard_images;
  const int16_t arrow_w = arrows.count() > ARROW_UP ? int16_t(arrows.get(ARROW_UP)->get_width()) : 0;
  // The width leaves room for the arrows and both frame sides: with arrows 10 wide and a frame of
  // 2 it is 96 - 10 - 2 - 4 = 80.
  list.assign(s, 2, 2, int16_t(96 - arrow_w - 2 - 2 * s->frame_w), 190, 1, 1, 0, hidden_menus.names, nullptr,
              f ? f->height() : 0, FONT_ALIGN_LEFT, 241, 244, f, nullptr);
  list.set_single_press(1);
  list.id = 1;
  menulist_.set_name("MENULIST");
  add(&menulist_, DefaultMenuRestore(), DefaultMenuMode());
}

// Puts a menu behind all others and returns its slot; one already present just gives its old slot.
// Mode 1 only sets the shown flag, leaving the drawing to show_all, mode 2 draws it in front, and
// mode 3 does so only if the saved flag was 1.
int16_t menu_screen::add(menu* m, int16_t restore, int16_t mode) {
  const int16_t old = slot_of(m);
  if (old >= 0) return old;
  if (count_ >= MENU_SCREEN_SLOTS) {
    SET_ERROR_LOCATION();
    fatal_error("Too many menus in menu_screen (max: %d)", MENU_SCREEN_SLOTS);
    return -1;
  }
  int16_t slot = 0;
  while (std::find(order_, order_ + count_, slot) != order_ + count_) ++slot;
  order_[count_] = slot;
  menus_[slot] = m;
  shown_[slot] = 0;
  if (restore && saved_x_[slot] != MENU_NO_POSITION) {
    int16_t nx = saved_x_[slot], ny = saved_y_[slot];
    // Pulls a menu back from the right edge: on a 640 wide screen, a menu 200 wide saved at 500
    // goes to 440.
    if (nx + m->outer_w > screen_w()) nx = int16_t(screen_w() - m->outer_w);
    if (ny + m->outer_h > screen_h()) ny = int16_t(screen_h() - m->outer_h);
    // A damaged file must not put a menu left of or above the screen (nothing clips).
    m->place(std::max<int16_t>(nx, 0), std::max<int16_t>(ny, 0));
    // A saved position is used once; a later menu in this slot does not inherit it.
    saved_x_[slot] = MENU_NO_POSITION;
    // Counted before to_front, which finds the menu by searching the first count_ positions.
    ++count_;
    if (mode == 1) {
      shown_[slot] = 1;
    } else if (mode == 2) {
      to_front(m);
    }
    if (saved_shown_[slot] == 1) {
      if (mode == 3) {
        to_front(m);
      } else {
        shown_[slot] = 1;
      }
    }
    return slot;
  }
  ++count_;
  if (restore) {
    if (mode == 1) {
      shown_[slot] = 1;
    } else if (mode == 2) {
      to_front(m);
    }
  }
  return slot;
}

int16_t menu_screen::add_front(menu* m) {
  const int16_t slot = add(m, 1, DefaultMenuMode());
  to_front(m);
  return slot;
}

// Sets the flag without drawing; the menu appears at the next show_all.
int16_t menu_screen::add_shown(menu* m) {
  const int16_t slot = add(m, DefaultMenuRestore(), DefaultMenuMode());
  if (slot >= 0) shown_[slot] = 1;
  return slot;
}

// hide comes first because it needs the menu still listed in order_. The menu object is not
// deleted, and its slot becomes free for the next add.
void menu_screen::remove(menu* m) {
  hide(m);
  const int16_t p = position_of(m);
  if (p < 0) return;
  const int16_t slot = order_[p];
  std::copy(order_ + p + 1, order_ + count_, order_ + p);
  --count_;
  menus_[slot] = nullptr;
  shown_[slot] = 0;
  if (current_ == slot) current_ = -1;
}

void menu_screen::reset_lifted() {
  std::fill(std::begin(lifted_), std::end(lifted_), 0);
  lifted_count_ = 0;
}

// Takes down the menu at p after every shown menu that overlaps it from the front, directly or
// through another. If 1 covers 2 and 0 covers 1, lift(2) hides 0, 1, 2 and lists the slots of 1,
// then 0, so redrawing puts 0 back last. Marks go by position: call reset_lifted first and leave
// order_ alone until it is done.
void menu_screen::lift(int16_t p) {
  menu& target = *menus_[order_[p]];
  for (int16_t j = int16_t(p - 1); j >= 0; --j) {
    menu& front_menu = *menus_[order_[j]];
    if (!lifted_[j] && shown_[order_[j]] && front_menu.overlaps(target, 1)) {
      lifted_[j] = 1;
      lifted_list_[lifted_count_++] = order_[j];
      lift(j);
    }
  }
  target.hide();
}

// The menu that lift was called for is not in the list, so it stays down until the caller shows
// it.
void menu_screen::redraw_lifted() {
  for (int16_t i = 0; i < lifted_count_; ++i) menus_[lifted_list_[i]]->show(1);
}

// Slots 4, 1, 7 with p = 2 become 7, 4, 1; the others keep their relative order.
void menu_screen::move_to_front(int16_t p) {
  const int16_t slot = order_[p];
  std::copy_backward(order_, order_ + p, order_ + p + 1);
  order_[0] = slot;
}

int16_t menu_screen::covered(int16_t p) const {
  const menu& m = *menus_[order_[p]];
  for (int16_t j = 0; j < p; ++j)
    if (shown_[order_[j]] && menus_[order_[j]]->overlaps(m, 0)) return 1;
  return 0;
}

// Returns 1 only if the menu was already shown with nothing over it, so nothing needed drawing. 0
// means it was just drawn, or is not a member; run then does not pass the click on to its items.
int16_t menu_screen::to_front(menu* m) {
  const int16_t p = position_of(m);
  if (p < 0) return 0;
  const int16_t slot = order_[p];
  if (p == 0 && shown_[slot]) return 1;
  if (!shown_[slot]) {
    move_to_front(p);
    m->show(1);
    shown_[slot] = 1;
    return 0;
  }
  const int16_t was_covered = covered(p);
  if (was_covered) {
    // The menus above are put back without m, which is then drawn last, over them.
    reset_lifted();
    lift(p);
    redraw_lifted();
  }
  move_to_front(p);
  shown_[slot] = 1;
  if (was_covered) {
    m->show(1);
    return 0;
  }
  return 1;
}

// Unlike to_front, this redraws the menu even when it is already in front and uncovered.
void menu_screen::raise(menu* m) {
  const int16_t p = position_of(m);
  if (p < 0) return;
  const int16_t slot = order_[p];
  if (shown_[slot]) {
    reset_lifted();
    lift(p);
    redraw_lifted();
  }
  move_to_front(p);
  m->show(1);
  shown_[slot] = 1;
}

// The menu keeps its place in order_, so positions held by a caller stay valid; run relies on this
// when it closes the window list.
void menu_screen::hide(menu* m) {
  const int16_t p = position_of(m);
  if (p < 0) return;
  reset_lifted();
  const int16_t slot = order_[p];
  if (shown_[slot] == 1) {
    lift(p);
    if (p > 0) redraw_lifted();
    shown_[slot] = 0;
  }
}

// Clears the screen but leaves the shown_ flags alone, so show_all can bring the same menus back.
void menu_screen::hide_all() {
  for (int16_t p = 0; p < count_; ++p)
    if (menus_[order_[p]]->shown) menus_[order_[p]]->hide();
}

void menu_screen::show_all() {
  // From back to front, so that nearer menus are drawn over farther ones.
  for (int16_t p = int16_t(count_ - 1); p >= 0; --p) {
    if (shown_[order_[p]] == 1) {
      menu& m = *menus_[order_[p]];
      m.shown = 0;
      m.show(1);
    }
  }
}

int16_t menu_screen::is_shown(const menu* m) const {
  const int16_t slot = slot_of(m);
  return slot >= 0 && shown_[slot] == 1 ? 1 : 0;
}

// The first match from the front is the topmost menu at the point; the window list is passed over.
menu* menu_screen::menu_at(int16_t x, int16_t y) const {
  for (int16_t p = 0; p < count_; ++p) {
    menu* m = menus_[order_[p]];
    if (m != &menulist_ && shown_[order_[p]] && m->contains(x, y)) return m;
  }
  return nullptr;
}

menu* menu_screen::front() const { return count_ > 0 && shown_[order_[0]] ? menus_[order_[0]] : nullptr; }

int16_t menu_screen::is_current(const menu* m) const {
  const int16_t slot = slot_of(m);
  return slot >= 0 && slot == current_ ? 1 : 0;
}

void menu_screen::redraw_item(menu* m, int16_t id) {
  if (slot_of(m) >= 0) m->redraw_item(id);
}

void menu_screen::keep_all_on_screen() {
  for (int16_t p = 0; p < count_; ++p) menus_[order_[p]]->keep_on_screen();
}

void menu_screen::clear_positions() { std::fill(std::begin(saved_x_), std::end(saved_x_), MENU_NO_POSITION); }

void menu_screen::save_positions(const char* file) {
  if (!file) return;
  // Slots without a menu keep the values they hold, so a loaded position that no menu has claimed
  // yet is written back.
  for (int16_t p = 0; p < count_; ++p) {
    const int16_t slot = order_[p];
    saved_x_[slot] = menus_[slot]->outer_x;
    saved_y_[slot] = menus_[slot]->outer_y;
    saved_shown_[slot] = shown_[slot];
  }
  uint8_t b[MENU_POSITIONS_SIZE];
  for (int i = 0; i < MENU_SCREEN_SLOTS; ++i) {
    put_le16(b + 2 * i, uint16_t(saved_x_[i]));
    put_le16(b + 256 + 2 * i, uint16_t(saved_y_[i]));
    b[512 + i] = saved_shown_[i];
  }
  std::FILE* f = pc::dos::fopen(file, "wb");
  if (!f) return;
  std::fwrite(b, 1, sizeof b, f);
  std::fclose(f);
}

// Lists the menus not shown, except the window list, and returns their number. Names and slots are
// swapped together, so the row picked in the list still leads to its menu. strcmp sorts by byte
// value, putting capitals before small letters.
int16_t menu_screen::fill_hidden_table() {
  hidden_menus.count = 0;
  for (int16_t p = 0; p < count_; ++p) {
    const int16_t slot = order_[p];
    if (shown_[slot] || menus_[slot] == &menulist_) continue;
    hidden_menus.slots[hidden_menus.count] = slot;
    hidden_menus.names[hidden_menus.count] = menus_[slot]->name();
    ++hidden_menus.count;
  }
  const int16_t n = hidden_menus.count;
  for (int16_t pass = 0; pass < n - 1; ++pass) {
    for (int16_t i = 0; i < n - 1; ++i) {
      if (std::strcmp(hidden_menus.names[i], hidden_menus.names[i + 1]) > 0) {
        std::swap(hidden_menus.names[i], hidden_menus.names[i + 1]);
        std::swap(hidden_menus.slots[i], hidden_menus.slots[i + 1]);
      }
    }
  }
  return n;
}

// Loops until there is something to report: -1 for the right button, -2 after a choice in the
// window list, a positive result from the front menu's check, or 0 when a menu was raised or
// dragged or there is no hidden menu to list. A negative check result keeps the loop going.
int16_t menu_screen::run() {
  current_ = -1;
  for (;;) {
    const int32_t code = poll_input();
    last_input_ = code;
    if (code == POLL_RIGHT) {
      mouse_wait_release();
      return -1;
    }
    int16_t p = -1;
    for (int16_t j = 0; j < count_; ++j) {
      if (shown_[order_[j]] && menus_[order_[j]]->contains(mouse_x(), mouse_y())) {
        p = j;
        break;
      }
    }
    if (p != -1) {
      if (code != 0 && menus_[order_[0]] == &menulist_ && p != 0) {
        hide(&menulist_);   // a click elsewhere closes the window list
      }
      menu* m = menus_[order_[p]];
      if (window_list_ && (code == POLL_BOTH || code == POLL_MIDDLE) && shown_[order_[p]]) {
        hide(m);
        mouse_wait_release();
      } else if (code == POLL_LEFT) {
        if (!to_front(m)) {
          current_ = order_[0];
          return 0;
        }
        current_ = order_[0];
        menu& f = *menus_[order_[0]];
        const int16_t r = f.check();
        if (r > 0) {
          if (window_list_ == 1 && &f == &menulist_) {
            if (!menulist_.was_hit()) return 0;
            hide(&menulist_);
            const int16_t sel = menulist_.get_selected(1);
            if (sel >= 0 && sel < hidden_menus.count) to_front(menus_[hidden_menus.slots[sel]]);
            current_ = -1;
            // Waits so that the press which chose the row does not also act on the menu just
            // shown.
            mouse_wait_release();
            return -2;
          }
          return r;
        }
        if (r == 0) {
          current_ = order_[0];
          f.drag();
          return 0;
        }
      }
    } else if (window_list_ && (code == POLL_BOTH || code == POLL_MIDDLE)) {
      if (!fill_hidden_table()) return 0;
      menulist_.textlists[0]->set_count(hidden_menus.count);
      to_front(&menulist_);
      mouse_wait_release();
    }
    gfx_wait_retrace();
    for (int16_t j = 0; j < count_; ++j) {
      menu& m = *menus_[order_[j]];
      if (!shown_[order_[j]] || !m.shown) continue;
      // A menu with a shown one over it is not animated, as its drawing would land on top of the
      // nearer menu.
      bool under = false;
      for (int16_t i = 0; i < j && !under; ++i)
        under = shown_[order_[i]] && menus_[order_[i]]->overlaps(m, 0);
      if (!under) m.animate();
    }
  }
}

// Runs the list on its own until a choice or a cancel. It is shown directly, without entering
// order_ or shown_ as open, and hidden before to_front draws the chosen menu.
void menu_screen::show_window_list() {
  if (!window_list_) return;
  if (!fill_hidden_table()) return;
  menulist_.textlists[0]->set_count(hidden_menus.count);
  mouse_wait_release();
  menulist_.show(1);
  for (;;) {
    const int16_t r = menulist_.wait_select(POLL_RIGHT);
    if (r == 0) {
      menulist_.hide();
      return;
    }
    if (r > 0) {
      const bool hit = menulist_.was_hit();
      menulist_.hide();
      const int16_t sel = menulist_.get_selected(1);
      if (hit && sel >= 0 && sel < hidden_menus.count) to_front(menus_[hidden_menus.slots[sel]]);
      return;
    }
  }
}

void menu_screen::close_window_list() {
  if (window_list_ == 1 && count_ > 0 && menus_[order_[0]] == &menulist_) hide(&menulist_);
}
