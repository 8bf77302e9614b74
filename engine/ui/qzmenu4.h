// The menu list (menus: the numbered menus of one menu file) and the menu screen (menu_screen: up
// to 128 menus on one screen with their front-to-back order). The screen raises a clicked menu,
// takes menus off in the right order when an overlapped one is hidden or raised, runs the event
// loop that routes clicks to the front menu under the mouse, drags, and animates the menus nothing
// covers; in window-list mode its MENULIST menu lists the menus put aside. Menu positions can be
// kept in a positions file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/core/qzfile.h"
#include "engine/ui/qzmenu1.h"

class font;
class menumiscs;

class menus {
 public:
  FileHeader header;

  menus() = default;
  ~menus();
  menus(const menus&) = delete;
  menus& operator=(const menus&) = delete;

  // Every menu destroyed, count 0, header cleared.
  void clear();
  // Fatal "Trying to access unknown menu (nr: %d max :%d)" for nr outside the list.
  menu* get(int16_t nr);
  menu* at(int16_t nr);
  int16_t count() const { return int16_t(list_.size()); }
  // n new empty menus; the number of the first.
  int16_t add(int16_t n);
  // Fatal "Trying to kill unknown menu (nr: %d max: %d)"; nothing for an empty list.
  void kill(int16_t nr);
  void free_stored_texts();

  // ---- Menu files (qzmenu6.cpp, which documents them).
  int16_t read(std::FILE* stream);
  int32_t save(std::FILE* stream);
  int16_t load(int16_t id, font* f0, font* f1, font* f2, menumiscs* misc, font* f3 = nullptr, font* f4 = nullptr,
               font* f5 = nullptr);
  int16_t load_stream(std::FILE* stream, font* f0, font* f1, font* f2, menumiscs* misc);
  int32_t write_header(const char* name);
  int16_t next_free_id() const;
  int16_t find_bad_name() const;
  int16_t find_unnamed_item() const;

 private:
  std::vector<menu*> list_;
};

inline constexpr int MENU_SCREEN_SLOTS = 128;
inline constexpr size_t MENU_POSITIONS_SIZE = 640;   // saved x, saved y (128 x 2 bytes each), saved shown
inline constexpr int16_t MENU_NO_POSITION = -1;

// What the game passes as restore and mode to menu_screen::add: both 0 (added hidden, no saved
// position).
int16_t DefaultMenuRestore();
int16_t DefaultMenuMode();

// The menus put aside, listed by the window list: their slots and names (engine-wide).
struct hidden_menu_table_t {
  int16_t count = 0;
  int16_t slots[MENU_SCREEN_SLOTS] = {};
  const char* names[MENU_SCREEN_SLOTS] = {};
};
extern hidden_menu_table_t hidden_menus;

class menu_screen {
 public:
  menu_screen();
  ~menu_screen() = default;
  menu_screen(const menu_screen&) = delete;
  menu_screen& operator=(const menu_screen&) = delete;

  // The window-list mode, the positions file (none: no saved positions), and in window-list mode the
  // MENULIST menu (f: its font).
  void init(font* f, uint8_t window_list_mode, const char* positions_file);
  // The menu's slot (its old one when it is on the screen already); the new menu goes to the back.
  // Fatal "Too many menus in menu_screen (max: %d)" beyond 128.
  int16_t add(menu* m, int16_t restore, int16_t mode);
  int16_t add_front(menu* m);
  int16_t add_shown(menu* m);
  void remove(menu* m);
  // 1 when the menu already showed correctly (moved to the front without drawing), 0 when drawn or
  // not on the screen.
  int16_t to_front(menu* m);
  void raise(menu* m);
  void hide(menu* m);
  void hide_all();
  void show_all();
  int16_t is_shown(const menu* m) const;
  menu* menu_at(int16_t x, int16_t y) const;
  menu* front() const;
  int16_t is_current(const menu* m) const;
  void redraw_item(menu* m, int16_t id);
  void keep_all_on_screen();
  // An item id, 0 (a click that raised or moved a menu, or hit nothing), -1 (the right button) or
  // -2 (a menu brought back through the window list).
  int16_t run();
  int32_t last_input() const { return last_input_; }
  void clear_positions();
  void save_positions(const char* file);
  void show_window_list();
  void close_window_list();

  int16_t count() const { return count_; }
  // The menu at a stack position (0 the front), none outside.
  menu* at_position(int16_t p) const;
  // The slot of a menu on the screen, -1 when it is not.
  int16_t slot_of(const menu* m) const;
  int16_t position_of(const menu* m) const;
  int16_t slot_shown(int16_t slot) const;
  int16_t current() const { return current_; }
  menu& menulist() { return menulist_; }
  int16_t saved_x(int16_t slot) const { return saved_x_[slot]; }
  int16_t saved_y(int16_t slot) const { return saved_y_[slot]; }
  uint8_t saved_shown(int16_t slot) const { return saved_shown_[slot]; }

 private:
  void lift(int16_t p);
  void redraw_lifted();
  void reset_lifted();
  void move_to_front(int16_t p);
  int16_t covered(int16_t p) const;
  // The hidden-menu table filled with the menus marked hidden (MENULIST excepted) and sorted by
  // name; its count.
  int16_t fill_hidden_table();

  uint8_t lifted_[MENU_SCREEN_SLOTS] = {};
  int16_t lifted_list_[MENU_SCREEN_SLOTS] = {};
  int16_t lifted_count_ = 0;
  int16_t current_ = -1;
  int16_t count_ = 0;
  uint8_t window_list_ = 0;
  int16_t order_[MENU_SCREEN_SLOTS] = {};
  uint8_t shown_[MENU_SCREEN_SLOTS] = {};
  menu* menus_[MENU_SCREEN_SLOTS] = {};
  menu menulist_;
  int16_t saved_x_[MENU_SCREEN_SLOTS];
  int16_t saved_y_[MENU_SCREEN_SLOTS] = {};
  uint8_t saved_shown_[MENU_SCREEN_SLOTS] = {};
  int32_t last_input_ = 0;
};
