// Menus: a framed rectangle holding items of seven kinds. A shown menu keeps the screen under its
// outer rectangle and puts it back when hidden; it draws its background, frame and items, answers
// one hit test per click with the id of the item hit (the kinds checked in a fixed order), can be
// dragged with an outline, and offers the wait loops with key repeat. Also the standard menu of 24
// box texts that the standard dialogs build in, and menu_init.
//
// The menu's rectangle is kept in screen coordinates; drawing adds the display origin, and the
// items receive (origin + x, origin + y) as their menu origin.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/qzfile.h"
#include "engine/video/qzimg.h"

class boxstyle;
class mitem;
class inputmitem;
class boxtextmitem;
class boxtextlistmitem;
class boximagemitem;
class textlistmitem;
class imagelistmitem;
class qzres;
class screenbase;
class font;
class images;
class menumiscs;

inline constexpr int MENU_NAME_MAX = 8;
inline constexpr int STD_MENU_ITEMS = 24;   // box texts of the standard menu: the dialogs' limit

// The animation item is built by the module that plays menu films; it installs these operations.
// Until then a menu holds no animation items (adding them is refused as an allocation failure) and
// the menu code skips the calls.
struct menu_anim_ops_t {
  mitem* (*create)() = nullptr;
  // mx0, my0: the menu origin with the display origin; w, h: the menu's inner size.
  void (*draw)(mitem& item, int16_t mx0, int16_t my0, int16_t w, int16_t h) = nullptr;
  void (*stop)(mitem& item, int16_t mx0, int16_t my0) = nullptr;
  void (*tick)(mitem& item, int16_t mx0, int16_t my0) = nullptr;
  int16_t (*style_index)(const mitem& item) = nullptr;
};
extern menu_anim_ops_t menu_anim_ops;

// Key repeat of poll_select and wait_select_repeat (engine-wide).
struct menu_repeat_t {
  int16_t delay = 100;   // ms
  int16_t reset = 100;   // the delay after a release
  int16_t counter = 0;   // steps at the current delay
};
extern menu_repeat_t menu_repeat;

class menu {
 public:
  // The menu file's 24-byte header, in its order.
  int16_t x = 0, y = 0;             // inner corner, inside the frame
  int16_t w = 0, h = 0;             // inner size
  int16_t movable = 1;              // only movable menus can be dragged
  int16_t style_index = 0;          // the menu miscellany's style of the frame
  int16_t outer_x = 0, outer_y = 0, outer_w = 0, outer_h = 0;   // frame included
  int16_t editor_word_a = 50;       // kept for the menu editor, not interpreted
  int16_t editor_word_b = 12;

  image saved;                      // the screen under the outer rectangle while shown
  boxstyle* style = nullptr;        // the frame; none: no frame
  ObjectHeader header;              // its name is the menu's name (at most 8 characters)

  // The seven item arrays, owned, in the order of the menu files' kinds 2..8.
  std::vector<boxtextmitem*> boxtexts;
  std::vector<boxtextlistmitem*> boxtextlists;
  std::vector<inputmitem*> inputs;
  std::vector<boximagemitem*> boximages;
  std::vector<textlistmitem*> textlists;
  std::vector<imagelistmitem*> imagelists;
  std::vector<mitem*> animations;   // animation items (menu_anim_ops)

  int16_t shown = 0;
  int16_t last_hit = 0;             // id of the last check's hit, 0 none
  screenbase* background = nullptr;        // the inner area is copied from the same rectangle of it
  image* background_image = nullptr;       // drawn as the inner area

  menu() = default;
  ~menu();
  menu(const menu&) = delete;
  menu& operator=(const menu&) = delete;

  // Every item destroyed; style, backgrounds none; x, y, style index, movable, shown 0; name empty.
  // Size and outer rectangle stay; nothing is drawn.
  void clear();

  // n new items of a kind; a failed allocation is a coded error of class 1 ("bti add", "bti add2"...).
  void add_boxtext(int16_t n);
  void add_boxtextlist(int16_t n);
  void add_input(int16_t n);
  void add_boximage(int16_t n);
  void add_textlist(int16_t n);
  void add_imagelist(int16_t n);
  void add_animation(int16_t n);
  // Destroys the item at index; later ones move down. An index outside the array does nothing.
  void kill_boxtext(int16_t index);
  void kill_boxtextlist(int16_t index);
  void kill_input(int16_t index);
  void kill_boximage(int16_t index);
  void kill_textlist(int16_t index);
  void kill_imagelist(int16_t index);
  void kill_animation(int16_t index);

  int16_t boxtext_count() const { return int16_t(boxtexts.size()); }
  int16_t boxtextlist_count() const { return int16_t(boxtextlists.size()); }
  int16_t input_count() const { return int16_t(inputs.size()); }
  int16_t boximage_count() const { return int16_t(boximages.size()); }
  int16_t textlist_count() const { return int16_t(textlists.size()); }
  int16_t imagelist_count() const { return int16_t(imagelists.size()); }
  int16_t animation_count() const { return int16_t(animations.size()); }

  // The name cleared, the menu hidden, every item with the id taken out (and destroyed).
  void remove_item(int16_t id);
  // The kind (2..8) of the first item with the id, searched input, boxtext, box text list, box
  // image, text list, image list, animation; fatal "Referencing illegal id (%d) in menu %s" when
  // there is none.
  int16_t locate_item(int16_t id, int16_t& index) const;
  // The item of that kind and index (the results of locate_item).
  mitem* item_at(int16_t kind, int16_t index) const;
  mitem* find_item(int16_t id) const;   // locate_item's item
  // The id of the item at that address, or 0.
  int16_t id_of(const mitem* item) const;
  // Toggle box text or box image: its state; box text list: its entry; text or image list: the
  // selected entry (-1 none). Fatal "menu::get_selected called for a non list" for anything else.
  int16_t get_selected(int16_t id) const;
  // Fatal "Trying to reset a non list" unless a text or image list.
  void reset_list(int16_t id);
  // Fatal "Menuname '%s' too long (max 8)"; the name becomes an identifier.
  void set_name(const char* name);
  // The name as a terminated string (the menu's own buffer, valid while the menu lives).
  const char* name() const;
  // Frees the box-text copies kept by store_text; those items have no text afterwards.
  void free_stored_texts();

  int16_t get_x() const { return x; }
  int16_t get_y() const { return y; }
  int16_t get_width() const { return w; }
  int16_t get_height() const { return h; }
  int16_t frame_w() const;   // of the menu's style, 0 without one
  int16_t frame_h() const;

  // The outer corner at (x, y), placement codes resolved (place_menu).
  void place(int16_t px, int16_t py);
  void set_size(int16_t nw, int16_t nh);
  void set(boxstyle* item_style, int16_t px, int16_t py, int16_t nw, int16_t nh);
  void set_boxstyles(boxstyle* item_style, boxstyle* menu_style);
  // For the items whose style index is index (every item for -1): mitem::set_boxstyle.
  void set_item_boxstyles(boxstyle* s, int16_t index);
  void keep_on_screen();
  // Next to another menu: x -1 left of it, -2 centred, -3 right of it; y -4 above, -2 centred,
  // -5 below; other values stand. Moved back onto the screen afterwards.
  void place_beside(const menu& other, int16_t x_code, int16_t y_code, int16_t gap);
  int16_t overlaps(const menu& other, int16_t shown_only) const;
  int16_t contains(int16_t px, int16_t py) const;
  int16_t corner_hit(int16_t px, int16_t py) const;

  void show(int16_t save_background);
  void show_at(int16_t px, int16_t py, int16_t save_background);
  void hide();
  void redraw();
  void redraw_item(int16_t id);
  void update_item(int16_t id);
  void drag();
  // The animation items' next tick, when shown.
  void animate();
  // ---- Animation items and the gauge (qzanim.cpp, which documents them).
  void free_animations();
  void assign_animation(int16_t id, int16_t dx, int16_t dy, const char* name);
  void restart_animation(int16_t id);
  void draw_bar(int16_t id, uint8_t colour, float from, float to, float total);

  // The id hit, 0 none (or not shown), -1 when a text list used the click.
  int16_t check();
  int16_t item_under_mouse() const;
  int16_t was_hit() const { return last_hit > 0 ? 1 : 0; }
  int16_t wait_select(int32_t stop_code);
  int32_t poll_select(int32_t stop_code, int16_t& hit, int16_t repeat);
  int16_t wait_select_repeat(int32_t stop_code, int16_t repeat);

  // ---- Menu files and the per-id item operations (qzmenu6.cpp, which documents them).
  int32_t read(std::FILE* stream);
  int32_t write(std::FILE* stream);
  int32_t load(int16_t id, font* f0, font* f1, font* f2, menumiscs* misc, font* f3 = nullptr, font* f4 = nullptr,
               font* f5 = nullptr);
  int32_t load_file(const char* name, font* f0, font* f1, font* f2, menumiscs* misc, font* f3 = nullptr,
                    font* f4 = nullptr, font* f5 = nullptr);
  int32_t write_defines(std::FILE* stream);
  int16_t all_items_named() const;
  int16_t name_free(const char* item_name) const;
  void assign_inputbuffer(int16_t id, char* buffer, uint16_t max_length);
  void store_text(int16_t id, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void assign_text(int16_t id, const char* text);
  void assign_textlist(int16_t id, const char* const* texts, int16_t count, const uint8_t* visibility,
                       int8_t alignment, uint8_t* marks);
  void assign_function(int16_t id, void (*function)(int32_t entry, int32_t pressed));
  void assign_image(int16_t id, image* img, int16_t x_code, int16_t y_code);
  void assign_imagelist(int16_t id, images* list, const uint8_t* visibility);
  void assign_selected(int16_t id, int16_t selected);
  void set_active(int16_t id, int16_t on);
  void set_color(int16_t id, uint8_t colour);
  void set_col(int16_t id, uint8_t colour);
  void set_loc(int16_t id, int16_t value);
  int16_t get_item_x(int16_t id) const;
  int16_t get_item_y(int16_t id) const;
  int16_t get_item_width(int16_t id) const;
  int16_t get_item_height(int16_t id) const;
  void set_item_size(int16_t id, int16_t nw, int16_t nh);
  void set_item_background(int16_t id, screenbase* sb);
  void set_pressed(int16_t id, uint8_t state);
  void set_background(screenbase* item_sb, screenbase* menu_sb);
  void set_background_image(image* item_img, image* menu_img);
  void set_colors(int16_t light, int16_t face, int16_t shadow);
  void set_text_colour_all(uint8_t colour);

 private:
  void draw_all();
  mutable char name_[ObjectHeader::kNameSize + 1] = {};
  int16_t origin_mx() const;   // display origin + x
  int16_t origin_my() const;
};

// The standard menu of the dialogs: 24 box texts after menu_init.
extern menu std_menu;

// Reads the standard images ("STDMENUB.QZI" of the main resource library, else the file
// "stdmenub"), gives the standard menu its 24 box texts, keeps the animation library and
// background. 1.
int16_t menu_init(qzres* ani_library, screenbase* ani_background);
// Tests: the standard menu emptied, the standard images dropped, the repeat state as at start.
void menu_module_reset();
