// Menus: items, showing and hiding, the hit test, dragging, the wait loops; the standard menu.
#include "engine/ui/qzmenu1.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/qzerror.h"
#include "engine/core/qzfile.h"
#include "engine/core/qzres.h"
#include "engine/core/qzstdfnc.h"
#include "engine/ui/qzmenu2.h"
#include "engine/ui/qzmenu3.h"
#include "engine/ui/qzmenu5.h"
#include "engine/ui/qzmenu6.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzmode.h"
#include "engine/video/qzscrn.h"

// Hooks for the animation items, each tested for null before its call. Without them those items
// are not drawn, ticked or stopped, and add_animation() fails.
menu_anim_ops_t menu_anim_ops;
// Shared by all menus, so a delay shortened in one menu carries on in the next until a poll finds
// no input and resets it.
menu_repeat_t menu_repeat;
menu std_menu;

namespace {

int16_t origin_x() { return int16_t(draw_state.origin_x); }
int16_t origin_y() { return int16_t(draw_state.origin_y); }
int16_t screen_w() { return int16_t(screen_state.screen_width); }
int16_t screen_h() { return int16_t(screen_state.screen_height); }

// The drag outline's saved pixels, indexed by screen coordinate.
inline constexpr int DRAG_ROW = 2000;
// Outline pixels at or beyond these limits are neither saved nor put back.
inline constexpr int DRAG_COLUMN = 1200;
uint8_t drag_top[DRAG_ROW], drag_bottom[DRAG_ROW];
uint8_t drag_left[DRAG_COLUMN], drag_right[DRAG_COLUMN];

// The texts of one kind: its "add", "add2" and "kill" messages.
struct kind_texts {
  const char* add;
  const char* add2;
  const char* kill;
};
constexpr kind_texts boxtext_texts = {"bti add", "bti add2", "bti kill"};
constexpr kind_texts boxtextlist_texts = {"btli add", "btli add2", "btli kill"};
constexpr kind_texts input_texts = {"ini add", "ini add2", "ini kill"};
constexpr kind_texts boximage_texts = {"bii add", "bii add2", "bii kill"};
constexpr kind_texts textlist_texts = {"tli add", "tli add2", "tli kill"};
constexpr kind_texts imagelist_texts = {"ili add", "ili add2", "ili kill"};
constexpr kind_texts animation_texts = {"ani add", "ani add2", "ani kill"};

template <typename T>
T* new_item() {
  return new (std::nothrow) T();
}

template <typename T, typename Make>
void add_items(std::vector<T*>& list, int16_t n, const kind_texts& texts, Make make) {
  // A count of 0 or less does nothing; menu_init() relies on it when called again, as 24 - 24 is
  // 0.
  if (n <= 0) return;
  try {
    // Room for all n is made first, so the push_back calls below need no memory and a new item
    // cannot be lost to their failure.
    list.reserve(list.size() + size_t(n));
  } catch (const std::bad_alloc&) {
    SET_ERROR_LOCATION();
    coded_error(ERR_MEMORY, "%s", texts.add);
    return;
  }
  for (int16_t i = 0; i < n; ++i) {
    T* item = make();
    if (!item) {
      SET_ERROR_LOCATION();
      coded_error(ERR_MEMORY, "%s", texts.add2);
      // Items appended before the failure stay in the list.
      return;
    }
    list.push_back(item);
  }
}

template <typename T>
void kill_item(std::vector<T*>& list, int16_t index) {
  // An index outside the list is ignored. After a removal the later items move down by one index.
  if (index < 0 || size_t(index) >= list.size()) return;
  delete list[size_t(index)];
  list.erase(list.begin() + index);
  if (list.empty()) list.shrink_to_fit();
}

template <typename T>
void destroy_all(std::vector<T*>& list) {
  for (T* item : list) delete item;
  list.clear();
  list.shrink_to_fit();
}

template <typename T>
int16_t find_in(const std::vector<T*>& list, int16_t id) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i]->id == id) return int16_t(i);
  return -1;
}

template <typename T>
void remove_id(std::vector<T*>& list, int16_t id) {
  // Removes every match, not just the first. After an erase i stays, because the next item has
  // moved into its place.
  for (size_t i = 0; i < list.size();) {
    if (list[i]->id == id) {
      delete list[i];
      list.erase(list.begin() + long(i));
    } else {
      ++i;
    }
  }
}

// Every item of every kind, in the order text input, box text, box text list, box image, text
// list, image list, animation.
template <typename F>
void for_each_item(const menu& m, F f) {
  for (auto* i : m.inputs) f(*i);
  for (auto* i : m.boxtexts) f(*i);
  for (auto* i : m.boxtextlists) f(*i);
  for (auto* i : m.boximages) f(*i);
  for (auto* i : m.textlists) f(*i);
  for (auto* i : m.imagelists) f(*i);
  for (auto* i : m.animations) f(*i);
}

int16_t item_style_index(const mitem& item, int16_t kind) {
  // kind has to match the item's list, as the casts are unchecked.
  switch (kind) {
    case KIND_INPUT: return static_cast<const inputmitem&>(item).style_index;
    case KIND_BOXTEXT:
    case KIND_BOXTEXTLIST: return static_cast<const boxtextmitem&>(item).style_index;
    case KIND_BOXIMAGE: return static_cast<const boximagemitem&>(item).style_index;
    case KIND_TEXTLIST: return static_cast<const textlistmitem&>(item).style_index;
    case KIND_IMAGELIST: return static_cast<const imagelistmitem&>(item).style_index;
    default: return menu_anim_ops.style_index ? menu_anim_ops.style_index(item) : 0;
  }
}

// One round of the repeat timing: the delay, and every third step 20 ms less (down to 1 ms).
void repeat_step() {
  // A negative delay would turn into a huge unsigned wait, hence the 0. From 100 ms the rounds
  // wait three times 100, three times 80 and so on to 20, then 1 ms.
  delay_ms(uint32_t(std::max<int16_t>(menu_repeat.delay, 0)));
  if (++menu_repeat.counter >= 3) {
    menu_repeat.counter = 0;
    menu_repeat.delay = int16_t(std::max(menu_repeat.delay - 20, 1));
  }
}

void repeat_reset() {
  menu_repeat.delay = menu_repeat.reset;
  menu_repeat.counter = 0;
}

}  // namespace

// ---------------------------------------------------------------- construction and items

menu::~menu() {
  // clear() leaves the saved background alone, so it is released separately.
  clear();
  saved.clear();
}

// Puts nothing back on the screen: shown simply becomes 0, so a visible menu has to be hidden
// first if its background is to return. The style and background pointers are dropped, not
// deleted, and the sizes and outer position stay.
void menu::clear() {
  destroy_all(inputs);
  destroy_all(boxtexts);
  destroy_all(boxtextlists);
  destroy_all(boximages);
  destroy_all(textlists);
  destroy_all(imagelists);
  destroy_all(animations);
  style = nullptr;
  background = nullptr;
  background_image = nullptr;
  x = y = 0;
  style_index = 0;
  movable = 0;
  shown = 0;
  header.set_name("");
}

void menu::add_boxtext(int16_t n) { add_items(boxtexts, n, boxtext_texts, new_item<boxtextmitem>); }
void menu::add_boxtextlist(int16_t n) { add_items(boxtextlists, n, boxtextlist_texts, new_item<boxtextlistmitem>); }
void menu::add_input(int16_t n) { add_items(inputs, n, input_texts, new_item<inputmitem>); }
void menu::add_boximage(int16_t n) { add_items(boximages, n, boximage_texts, new_item<boximagemitem>); }
void menu::add_textlist(int16_t n) { add_items(textlists, n, textlist_texts, new_item<textlistmitem>); }
void menu::add_imagelist(int16_t n) { add_items(imagelists, n, imagelist_texts, new_item<imagelistmitem>); }
// The items come from the create hook; with no hook its null ends in the "ani add2" error.
void menu::add_animation(int16_t n) {
  add_items(animations, n, animation_texts,
            []() -> mitem* { return menu_anim_ops.create ? menu_anim_ops.create() : nullptr; });
}

// Only the list changes here; unlike remove_item() the kill methods neither hide nor redraw the
// menu.
void menu::kill_boxtext(int16_t index) { kill_item(boxtexts, index); }
void menu::kill_boxtextlist(int16_t index) { kill_item(boxtextlists, index); }
void menu::kill_input(int16_t index) { kill_item(inputs, index); }
void menu::kill_boximage(int16_t index) { kill_item(boximages, index); }
void menu::kill_textlist(int16_t index) { kill_item(textlists, index); }
void menu::kill_imagelist(int16_t index) { kill_item(imagelists, index); }
void menu::kill_animation(int16_t index) { kill_item(animations, index); }

void menu::remove_item(int16_t id) {
  header.clear();
  // Hiding comes before the removal, so that the stop hook still sees the animation items. The
  // menu stays hidden, and an id that no item has is no error.
  hide();
  remove_id(inputs, id);
  remove_id(boxtexts, id);
  remove_id(boxtextlists, id);
  remove_id(boximages, id);
  remove_id(textlists, id);
  remove_id(imagelists, id);
  remove_id(animations, id);
}

int16_t menu::locate_item(int16_t id, int16_t& index) const {
  const struct {
    int16_t kind;
    int16_t found;
  } order[] = {
      {KIND_INPUT, find_in(inputs, id)},         {KIND_BOXTEXT, find_in(boxtexts, id)},
      {KIND_BOXTEXTLIST, find_in(boxtextlists, id)}, {KIND_BOXIMAGE, find_in(boximages, id)},
      {KIND_TEXTLIST, find_in(textlists, id)},   {KIND_IMAGELIST, find_in(imagelists, id)},
      {KIND_ANIMATION, find_in(animations, id)},
  };
  // If two kinds share an id, the earlier one in this order wins, and within a kind the lower
  // index.
  for (const auto& o : order) {
    if (o.found >= 0) {
      index = o.found;
      return o.kind;
    }
  }
  SET_ERROR_LOCATION();
  fatal_error("Referencing illegal id (%d) in menu %s", id, name());
  index = 0;
  return 0;
}

mitem* menu::item_at(int16_t kind, int16_t index) const {
  // A negative index becomes a huge unsigned value and fails the same range test.
  const size_t i = size_t(index);
  switch (kind) {
    case KIND_INPUT: return i < inputs.size() ? inputs[i] : nullptr;
    case KIND_BOXTEXT: return i < boxtexts.size() ? boxtexts[i] : nullptr;
    case KIND_BOXTEXTLIST: return i < boxtextlists.size() ? boxtextlists[i] : nullptr;
    case KIND_BOXIMAGE: return i < boximages.size() ? boximages[i] : nullptr;
    case KIND_TEXTLIST: return i < textlists.size() ? textlists[i] : nullptr;
    case KIND_IMAGELIST: return i < imagelists.size() ? imagelists[i] : nullptr;
    case KIND_ANIMATION: return i < animations.size() ? animations[i] : nullptr;
    default: return nullptr;
  }
}

mitem* menu::find_item(int16_t id) const {
  int16_t index = 0;
  const int16_t kind = locate_item(id, index);
  return item_at(kind, index);
}

// Compares addresses, not contents; an item that is not in this menu gives 0.
int16_t menu::id_of(const mitem* item) const {
  int16_t id = 0;
  bool found = false;
  for_each_item(*this, [&](const mitem& i) {
    if (!found && &i == item) {
      id = i.id;
      found = true;
    }
  });
  return id;
}

int16_t menu::get_selected(int16_t id) const {
  int16_t index = 0;
  const int16_t kind = locate_item(id, index);
  switch (kind) {
    case KIND_BOXTEXT:
      // A box text or box image that is no toggle has no state to report and leaves the switch for
      // the fatal error, like an input or animation.
      if (boxtexts[size_t(index)]->type == MITEM_TOGGLE) return boxtexts[size_t(index)]->state;
      break;
    case KIND_BOXIMAGE:
      if (boximages[size_t(index)]->type == MITEM_TOGGLE) return boximages[size_t(index)]->state;
      break;
    case KIND_BOXTEXTLIST: return boxtextlists[size_t(index)]->current;
    case KIND_TEXTLIST: return textlists[size_t(index)]->selected;
    case KIND_IMAGELIST: return imagelists[size_t(index)]->selected;
    default: break;
  }
  SET_ERROR_LOCATION();
  fatal_error("menu::get_selected called for a non list");
  return -1;
}

void menu::reset_list(int16_t id) {
  int16_t index = 0;
  const int16_t kind = locate_item(id, index);
  if (kind == KIND_TEXTLIST) {
    textlists[size_t(index)]->reset();
  } else if (kind == KIND_IMAGELIST) {
    imagelists[size_t(index)]->reset();
  } else {
    // A box text list lands here too, although get_selected() accepts it.
    SET_ERROR_LOCATION();
    fatal_error("Trying to reset a non list");
    return;
  }
  if (shown) redraw_item(id);
}

void menu::set_name(const char* n) {
  if (std::strlen(n) > size_t(MENU_NAME_MAX)) {
    SET_ERROR_LOCATION();
    fatal_error("Menuname '%s' too long (max 8)", n);
    return;
  }
  // The work is done on a copy, so the caller's text stays as it is. The extra byte keeps a name
  // of full length terminated.
  char buf[MENU_NAME_MAX + 1] = {};
  std::strncpy(buf, n, MENU_NAME_MAX);
  make_identifier(buf);
  header.set_name(buf);
}

const char* menu::name() const {
  // The text lives in the menu: the pointer dies with it, and another call writes the same buffer
  // again.
  header.name_string(name_);
  return name_;
}

void menu::free_stored_texts() {
  for (boxtextmitem* b : boxtexts)
    if (b->own_size) b->set_text(nullptr);
  for (boxtextlistmitem* b : boxtextlists)
    if (b->own_size) b->set_text(nullptr);
}

// ---------------------------------------------------------------- geometry

int16_t menu::frame_w() const { return style ? style->frame_w : 0; }
int16_t menu::frame_h() const { return style ? style->frame_h : 0; }
// Item positions are relative to the inner corner; this adds the display origin to get drawing
// coordinates.
int16_t menu::origin_mx() const { return int16_t(origin_x() + x); }
int16_t menu::origin_my() const { return int16_t(origin_y() + y); }

// px and py are the outer corner, x and y the inner one: with a frame 4 wide, px 10 gives x 14.
// The screen is not touched, so a visible menu is hidden before it is placed, as drag() does.
void menu::place(int16_t px, int16_t py) {
  place_menu(px, py, w, h, style);
  outer_x = px;
  outer_y = py;
  x = int16_t(px + frame_w());
  y = int16_t(py + frame_h());
}

void menu::set_size(int16_t nw, int16_t nh) {
  w = nw;
  h = nh;
  // With a frame 4 wide, nw 100 gives 108. The frame is that of the present style, so the menu
  // style is set before the size.
  outer_w = int16_t(nw + 2 * frame_w());
  outer_h = int16_t(nh + 2 * frame_h());
}

void menu::set(boxstyle* item_style, int16_t px, int16_t py, int16_t nw, int16_t nh) {
  set_item_boxstyles(item_style, -1);
  set_size(nw, nh);
  place(px, py);
}

void menu::set_boxstyles(boxstyle* item_style, boxstyle* menu_style) {
  style = menu_style;
  // The outer corner stays and the inner one moves when the new frame has another thickness. From
  // a frame of 4 to one of 6, outer_x 10 moves x from 14 to 16, and w 100 widens outer_w from 108
  // to 112.
  if (outer_w != w + 2 * frame_w() || outer_h != h + 2 * frame_h()) {
    x = int16_t(outer_x + frame_w());
    y = int16_t(outer_y + frame_h());
    outer_w = int16_t(w + 2 * frame_w());
    outer_h = int16_t(h + 2 * frame_h());
  }
  set_item_boxstyles(item_style, -1);
}

void menu::set_item_boxstyles(boxstyle* s, int16_t index) {
  // index -1 means every item; otherwise only items whose own style_index is equal get the style.
  auto apply = [&](auto& list, int16_t kind) {
    for (auto* item : list)
      if (index == -1 || item_style_index(*item, kind) == index) item->set_boxstyle(s);
  };
  apply(inputs, KIND_INPUT);
  apply(boxtexts, KIND_BOXTEXT);
  apply(boxtextlists, KIND_BOXTEXTLIST);
  apply(boximages, KIND_BOXIMAGE);
  apply(textlists, KIND_TEXTLIST);
  apply(imagelists, KIND_IMAGELIST);
  apply(animations, KIND_ANIMATION);
}

void menu::keep_on_screen() {
  const int16_t sw = screen_w(), sh = screen_h();
  // A menu past the right edge is moved flush with it: on a 640 screen, outer_x 500 and outer_w
  // 200 give 440. Otherwise a negative position becomes 0.
  const int16_t nx = sw < outer_x + outer_w ? int16_t(sw - outer_w) : std::max<int16_t>(outer_x, 0);
  const int16_t ny = sh < outer_y + outer_h ? int16_t(sh - outer_h) : std::max<int16_t>(outer_y, 0);
  place(nx, ny);
}

int16_t menu::overlaps(const menu& other, int16_t shown_only) const {
  if (shown_only && !(shown && other.shown)) return 0;
  // The edges are inclusive, so menus that only touch do not overlap: one covering 0 to 9 and one
  // from 10 on fail at 9 >= 10.
  return outer_x + outer_w - 1 >= other.outer_x && other.outer_x + other.outer_w - 1 >= outer_x &&
                 outer_y + outer_h - 1 >= other.outer_y && other.outer_y + other.outer_h - 1 >= outer_y
             ? 1
             : 0;
}

int16_t menu::contains(int16_t px, int16_t py) const {
  return shown && outer_x <= px && px < outer_x + outer_w && outer_y <= py && py < outer_y + outer_h ? 1 : 0;
}

int16_t menu::corner_hit(int16_t px, int16_t py) const {
  // A square of 4 by 4 pixels: with outer_x 0 and outer_w 100, px 96 to 99. Unlike contains() it
  // does not ask whether the menu is shown.
  return outer_x + outer_w - 5 < px && px < outer_x + outer_w && outer_y + outer_h - 5 < py &&
                 py < outer_y + outer_h
             ? 4
             : 0;
}

// ---------------------------------------------------------------- drawing

void menu::draw_all() {
  const int16_t ox = origin_x(), oy = origin_y();
  // The first one set is used: screen base, image, then the style's fill. With none of them the
  // old screen contents stay under the items.
  if (background) {
    put_screenbase_rect(*background, x, y, w, h, int16_t(ox + x), int16_t(oy + y));
  } else if (background_image) {
    // With the display origin, as the frame and the items are drawn.
    background_image->put(int16_t(ox + x), int16_t(oy + y), 0);
  } else if (style) {
    style->fill(int16_t(ox + x), int16_t(oy + y), w, h);
  }
  if (style) style->draw(int16_t(ox + x), int16_t(oy + y), w, h, 0);
  const int16_t mx0 = origin_mx(), my0 = origin_my();
  // Where items overlap, later kinds cover earlier ones, while check() gives the click to the
  // earlier kind.
  for (inputmitem* i : inputs) i->draw(mx0, my0);
  for (boxtextmitem* i : boxtexts) i->draw(mx0, my0);
  for (boxtextlistmitem* i : boxtextlists) i->draw(mx0, my0);
  for (boximagemitem* i : boximages) i->draw(mx0, my0);
  for (textlistmitem* i : textlists) i->draw(mx0, my0);
  for (imagelistmitem* i : imagelists) i->draw(mx0, my0);
  if (menu_anim_ops.draw)
    for (mitem* i : animations) menu_anim_ops.draw(*i, mx0, my0, w, h);
}

void menu::show(int16_t save_background) {
  // A second grab would save the menu itself as its background. Only the value 1 has this guard; 0
  // draws without saving.
  if (save_background == 1 && shown) return;
  shown = 1;
  cursor_off hidden;
  if (save_background)
    saved.get(uint16_t(origin_x() + outer_x), uint16_t(origin_y() + outer_y), uint16_t(outer_w), uint16_t(outer_h),
              uint8_t(video_mode.grab_mode));
  draw_all();
}

void menu::show_at(int16_t px, int16_t py, int16_t save_background) {
  place(px, py);
  show(save_background);
}

void menu::hide() {
  if (!shown) return;
  shown = 0;
  cursor_off hidden;
  if (menu_anim_ops.stop)
    for (mitem* i : animations) menu_anim_ops.stop(*i, origin_mx(), origin_my());
  // Uses the present origin and outer corner, so neither may change between show() and hide().
  // Without a saved background the menu's pixels stay on the screen.
  if (saved.mode != IMG_EMPTY) saved.put(int16_t(origin_x() + outer_x), int16_t(origin_y() + outer_y), 0);
  saved.clear();
}

void menu::redraw() {
  if (!shown) return;
  cursor_off hidden;
  draw_all();
}

void menu::redraw_item(int16_t id) {
  if (!shown) return;
  const int16_t mx0 = origin_mx(), my0 = origin_my();
  // Hides the cursor for the item's rectangle only; each branch below that runs it goes on to
  // mouse_unhide() at the end.
  const auto over = [&](const mitem& i) { mouse_hide_over(int16_t(mx0 + i.x), int16_t(my0 + i.y), i.w, i.h); };
  int16_t k;
  if ((k = find_in(inputs, id)) >= 0) {
    inputmitem& i = *inputs[size_t(k)];
    over(i);
    i.erase(mx0, my0);
    i.draw(mx0, my0);
  } else if ((k = find_in(boxtexts, id)) >= 0) {
    boxtextmitem& i = *boxtexts[size_t(k)];
    over(i);
    i.erase(mx0, my0);
    i.draw(mx0, my0);
  } else if ((k = find_in(boxtextlists, id)) >= 0) {
    boxtextlistmitem& i = *boxtextlists[size_t(k)];
    over(i);
    i.erase(mx0, my0);
    i.draw(mx0, my0);
  } else if ((k = find_in(boximages, id)) >= 0) {
    boximagemitem& i = *boximages[size_t(k)];
    over(i);
    i.erase(mx0, my0);
    i.draw(mx0, my0);
  } else if ((k = find_in(textlists, id)) >= 0) {
    textlistmitem& i = *textlists[size_t(k)];
    over(i);
    i.redraw(mx0, my0);
  } else if ((k = find_in(imagelists, id)) >= 0) {
    imagelistmitem& i = *imagelists[size_t(k)];
    over(i);
    i.erase(mx0, my0);
    i.draw(mx0, my0);
  } else if ((k = find_in(animations, id)) >= 0) {
    mitem& i = *animations[size_t(k)];
    over(i);
    if (menu_anim_ops.stop) menu_anim_ops.stop(i, mx0, my0);
    i.erase(mx0, my0);
    if (menu_anim_ops.draw) menu_anim_ops.draw(i, mx0, my0, w, h);
  } else {
    // Leaves without mouse_unhide(), since over() has not run for an unknown id.
    return;
  }
  mouse_unhide();
}

void menu::update_item(int16_t id) {
  if (!shown) return;
  const int16_t mx0 = origin_mx(), my0 = origin_my();
  int16_t k;
  if (find_in(inputs, id) >= 0 || find_in(boxtexts, id) >= 0 || find_in(boxtextlists, id) >= 0 ||
      find_in(boximages, id) >= 0) {
    redraw_item(id);
  } else if ((k = find_in(textlists, id)) >= 0) {
    textlistmitem& i = *textlists[size_t(k)];
    mouse_hide_over(int16_t(mx0 + i.x), int16_t(my0 + i.y), i.w, i.h);
    i.update(mx0, my0);
    mouse_unhide();
  } else if ((k = find_in(imagelists, id)) >= 0) {
    cursor_off hidden;
    imagelistmitem& i = *imagelists[size_t(k)];
    i.erase(mx0, my0);
    i.draw(mx0, my0);
  } else if ((k = find_in(animations, id)) >= 0) {
    cursor_off hidden;
    mitem& i = *animations[size_t(k)];
    if (menu_anim_ops.stop) menu_anim_ops.stop(i, mx0, my0);
    i.erase(mx0, my0);
    if (menu_anim_ops.draw) menu_anim_ops.draw(i, mx0, my0, w, h);
  }
}

void menu::animate() {
  if (!shown || !menu_anim_ops.tick) return;
  for (mitem* i : animations) menu_anim_ops.tick(*i, origin_mx(), origin_my());
}

// ---------------------------------------------------------------- hit tests

int16_t menu::check() {
  if (!shown) return 0;
  // Keeps a cursor that was already off from being switched on by the press.
  const bool cursor = mouse_shown() != 0;
  last_hit = 0;
  const int16_t mx0 = origin_mx(), my0 = origin_my();
  const auto pressed = [&](auto& item) {
    if (cursor) mouse_hide();
    item.press(mx0, my0);
    if (cursor) mouse_show();
    last_hit = item.id;
    return item.id;
  };
  for (inputmitem* i : inputs)
    if (i->check(mx0, my0) > 0) return last_hit = i->id;
  for (boxtextmitem* i : boxtexts)
    if (i->check(mx0, my0) > 0) return pressed(*i);
  for (boxtextlistmitem* i : boxtextlists)
    if (i->check(mx0, my0) > 0) return last_hit = i->id;
  for (boximagemitem* i : boximages)
    if (i->check(mx0, my0) > 0) return pressed(*i);
  for (textlistmitem* i : textlists) {
    const int16_t r = i->check(mx0, my0);
    if (r > 0) return last_hit = i->id;
    // A negative result is passed on as -1 with last_hit left at 0, so wait_select() keeps
    // waiting.
    if (r < 0) return -1;
  }
  for (imagelistmitem* i : imagelists) {
    const int16_t r = i->check(mx0, my0);
    if (r > 0) return last_hit = i->id;
    if (r < 0) return i->id;   // an arrow: reported, not kept as the last hit
  }
  for (mitem* i : animations) {
    if (i->check(mx0, my0) > 0) {
      menu_click(i->sound);
      return last_hit = i->id;
    }
  }
  return 0;
}

int16_t menu::item_under_mouse() const {
  if (!shown) return 0;
  const int16_t mx0 = origin_mx(), my0 = origin_my();
  int16_t id = 0;
  for_each_item(*this, [&](mitem& i) {
    // The qualified call runs the plain mitem test, not the item kind's own check(); the first hit
    // is kept.
    if (!id && i.mitem::check(mx0, my0) > 0) id = i.id;
  });
  return id;
}

int16_t menu::wait_select(int32_t stop_code) {
  int16_t result = 0;
  // Without this a button still held from before could count as a choice.
  mouse_wait_release();
  for (;;) {
    const int32_t code = wait_click();
    // The stop code returns the last result, which is 0 or -1, since a positive one has already
    // ended the loop.
    if (code == stop_code) break;
    result = check();
    if (result > 0) break;
  }
  mouse_wait_release();
  return result;
}

int32_t menu::poll_select(int32_t stop_code, int16_t& hit, int16_t repeat) {
  hit = 0;
  const int32_t code = poll_input();
  if (code == stop_code) return code;
  if (code != 0) {
    hit = check();
    if (repeat) repeat_step();
  } else {
    repeat_reset();
  }
  return code;
}

int16_t menu::wait_select_repeat(int32_t stop_code, int16_t repeat) {
  int16_t result = 0;
  for (;;) {
    // Polls instead of waiting for a click, so a held button calls check() again and again, with
    // repeat_step() setting the pace when repeat is set. Unlike wait_select() it does not wait for
    // a release at either end.
    const int32_t code = poll_input();
    if (code == stop_code) break;
    if (code != 0) {
      result = check();
      if (repeat) repeat_step();
    } else {
      repeat_reset();
    }
    if (result > 0) break;
  }
  return result;
}

// ---------------------------------------------------------------- dragging

void menu::drag() {
  // The grip: the distance of the mouse from the outer corner. Mouse at 150 and outer corner at
  // 100 give 50.
  const int16_t a = int16_t(mouse_x() - (x - frame_w()));
  const int16_t b = int16_t(mouse_y() - (y - frame_h()));
  if (!shown || !movable) return;
  const int16_t sw = screen_w(), sh = screen_h();
  const bool cursor = mouse_shown() != 0;
  mouse_push();
  if (cursor) mouse_hide();
  // Limits the mouse so that the outer corner stays between 0 and the screen size less the menu
  // size. With a 50, width 640 and outer_w 200 the mouse may go from 50 to 490, the corner from 0
  // to 440.
  mouse_set_range(a, b, int16_t(a + sw - outer_w), int16_t(b + sh - outer_h));
  const int ox = origin_x(), oy = origin_y();
  int16_t last_x = mouse_x(), last_y = mouse_y();
  // The outline follows the mouse while a button is held (the poll counts the held polls).
  while (input_state.hold) {
    // All four edges are saved before the first line is drawn, or the outline itself would be
    // saved. The loops start and stop so that each corner belongs to one edge.
    const int cx = mouse_x() - a, cy = mouse_y() - b;
    const int r = cx + outer_w - 1, t = cy + outer_h - 1;
    const auto row_ok = [](int i) { return i >= 0 && i < DRAG_ROW; };
    const auto col_ok = [](int i) { return i >= 0 && i < DRAG_COLUMN; };
    for (int i = cx; i <= r; ++i)
      if (row_ok(i)) drag_top[i] = gfx_get_pixel(ox + i, oy + cy);
    for (int i = cy + 1; i <= t; ++i)
      if (col_ok(i)) drag_left[i] = gfx_get_pixel(ox + cx, oy + i);
    for (int i = cx + 1; i <= r; ++i)
      if (row_ok(i)) drag_bottom[i] = gfx_get_pixel(ox + i, oy + t);
    for (int i = cy + 1; i <= t - 1; ++i)
      if (col_ok(i)) drag_right[i] = gfx_get_pixel(ox + r, oy + i);
    draw_hv_line(ox + cx, oy + cy, outer_w, 0, MENU_LIGHT);
    draw_hv_line(ox + cx, oy + cy + 1, int16_t(outer_h - 1), 1, MENU_LIGHT);
    draw_hv_line(ox + cx + 1, oy + t, int16_t(outer_w - 1), 0, MENU_LIGHT);
    draw_hv_line(ox + r, oy + cy + 1, int16_t(outer_h - 2), 1, MENU_LIGHT);
    last_x = mouse_x();
    last_y = mouse_y();
    // The outline stays until the mouse moves or the button is released; the poll is what updates
    // hold.
    do {
      poll_input();
    } while (input_state.hold && mouse_x() == last_x && mouse_y() == last_y);
    // Back in the reverse order of saving, so that the corners get their first pixels back.
    for (int i = cy + 1; i <= t - 1; ++i)
      if (col_ok(i)) gfx_put_pixel(ox + r, oy + i, drag_right[i]);
    for (int i = cx + 1; i <= r; ++i)
      if (row_ok(i)) gfx_put_pixel(ox + i, oy + t, drag_bottom[i]);
    for (int i = cy + 1; i <= t; ++i)
      if (col_ok(i)) gfx_put_pixel(ox + cx, oy + i, drag_left[i]);
    for (int i = cx; i <= r; ++i)
      if (row_ok(i)) gfx_put_pixel(ox + i, oy + cy, drag_top[i]);
  }
  // hide() needs the old outer corner to put the background back, so it runs before place();
  // show(1) then grabs the new place.
  hide();
  place(int16_t(mouse_x() - a), int16_t(mouse_y() - b));
  show(1);
  mouse_pop();
  mouse_set_position(last_x, last_y);
  if (cursor) mouse_show();
}

// ---------------------------------------------------------------- module

int16_t menu_init(qzres* ani_library, screenbase* ani_background) {
  // The images come from the open main library, else from a file of their own. A resource that
  // yields no stream is skipped here.
  if (main_resource.is_open()) {
    SET_ERROR_LOCATION();
    file_stream f(main_resource.seek_file("STDMENUB.QZI"));
    if (f) {
      menu_standard_images.read(f);
      f.close();
    }
  } else {
    SET_ERROR_LOCATION();
    menu_standard_images.load_file("stdmenub");
  }
  // A second call keeps the standard menu at its 24 items.
  std_menu.add_boxtext(int16_t(STD_MENU_ITEMS - std_menu.boxtext_count()));
  set_menu_aniresource(ani_library);
  set_menu_anibackground(ani_background);
  std::memset(menu_editor_block, 0, sizeof menu_editor_block);
  return 1;
}

void menu_module_reset() {
  std_menu.clear();
  // clear() leaves the saved background, the sizes and the outer position, and sets movable to 0,
  // so these are set here.
  std_menu.saved.clear();
  std_menu.movable = 1;
  std_menu.w = std_menu.h = std_menu.outer_x = std_menu.outer_y = std_menu.outer_w = std_menu.outer_h = 0;
  menu_standard_images.clear();
  menu_repeat = menu_repeat_t{};
}
