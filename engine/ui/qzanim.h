// Animated menu items and menu arrays. An animitem plays a CEL film of the menu-animation library
// inside a menu: the first frame when the menu is shown, one tick per round of the menu screen's
// loop (menu::animate), the screen under it put back when the menu is hidden. generate_menu_array
// allocates the text table of a text list with its optional byte tables in one block.
//
// The animation item's stored record is animitem_base (qzmenu6.h); the menu methods of this module
// (free_animations, assign_animation, restart_animation, draw_bar) are declared in qzmenu1.h and
// boxtextmitem::draw_bar in qzmenu2.h. The click-sound list (soundfiles, "ICONS.SRF") is in
// qzflcsnd.h.
#pragma once

#include <cstdint>

#include "engine/ui/qzmenu6.h"
#include "engine/video/qzcel.h"
#include "engine/video/qzimg.h"

inline constexpr int ANIM_NAME_MAX = 8;  // characters of a film name
inline constexpr int16_t ANIM_TICKS_PER_FRAME = 7;

class animitem : public animitem_base {
 public:
  celbase cel;  // the film NAME.CEL of the menu-animation library
  int16_t tick_counter = 0;
  int16_t current_frame = 0;
  int16_t start_counter = 0;  // ticks waited of the start delay
  uint8_t inside = 0;         // the film lies inside the menu's inner area
  uint8_t finished = 0;       // the film has passed its last frame
  image saved;                // the screen under the film between a draw and the next stop

  animitem() = default;

  // mitem::assign, then the film's offsets inside the inner rectangle.
  void assign(boxstyle* s, int16_t x, int16_t y, int16_t w, int16_t h, uint8_t type, int16_t dx, int16_t dy);
  // Another film: fatal "aniname too long" for a name above 8 characters; the counters and the
  // finished flag 0, the offsets, then load.
  void set_cel(int16_t dx, int16_t dy, const char* name);
  // NAME.CEL from the menu-animation library (error class 8). No library: fail_named("Animation
  // resource for menues not defined"); a library that is not open or has no such entry:
  // fail_on_error. 1 when the film was loaded, else 0 (below the severe exit level).
  int32_t load();
  // Shown with the menu (mx0, my0 the menu origin with the display origin; mw, mh the menu's inner
  // size): the counters 0, the frame, the film loaded when it has no frames, the screen under it
  // kept, frame 0 drawn. A film not inside the menu that is not wholly on the screen is not drawn.
  void draw(int16_t mx0, int16_t my0, int16_t mw, int16_t mh);
  // One round: the start delay, then a frame change every ticks_per_frame ticks; a play-once film
  // stops after its pass. The frame is drawn only when the film lies wholly on the screen.
  void tick(int16_t mx0, int16_t my0);
  // Hidden with the menu: the screen under the film put back, the film freed when free_on_stop is
  // set, the outer area restored.
  void stop(int16_t mx0, int16_t my0);
  // Frees the film's frames.
  void free() { cel.free(); }

 private:
  // The film's rectangle in frame-buffer coordinates and whether it lies wholly on the screen.
  int16_t film_x(int16_t mx0) const { return int16_t(mx0 + x + dx); }
  int16_t film_y(int16_t my0) const { return int16_t(my0 + y + dy); }
  bool on_screen(int16_t px, int16_t py) const;
};

// Makes the menus build their animation items as animitem and play them (menu_anim_ops,
// menu_anim_load). The program's start-up calls it beside menu_init, which leaves the hooks alone
// so that the menus need nothing of this module.
void menu_anim_install();

// One block for a text list: n pointers, n cells of cell_width bytes (uninitialised), then a table
// of n bytes when bytes is given and another when bytes2 is given; pointer i points at cell i. The
// block belongs to the caller (free_menu_array). n of 0 or less, or no table: every given out
// pointer null. Fatal "generate_menu_array failed" when the block cannot be had. Returns n.
int32_t generate_menu_array(char*** table, uint8_t** bytes, uint8_t** bytes2, int32_t n, int32_t cell_width);
void free_menu_array(char** table);
