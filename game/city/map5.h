// The map view's rules: the marker icon a lot shows in each display mode, the lot a click hits, the
// blinking and rotating map colours, the traffic's exits, turns and light phase, and the view's
// centring and button positions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/city/map.h"

class palette;

// Display modes of the map view.
enum : int16_t { MAPVIEW_CATEGORY = 0, MAPVIEW_OWNED = 1, MAPVIEW_MINE = 2, MAPVIEW_LOCATIONS = 3, MAPVIEW_MARKET = 4,
                 MAPVIEW_BLOCKS = 5 };

// The icon (of image group 35) a lot shows in the mode, or -1 when it shows none. `arg` is the
// category mask (mode 0) or the block-owner array (mode 5); colour 4 in mode 5 shows every owner.
int16_t map_marker_icon(const ground_entry& lot, int16_t mode, int16_t colour, int32_t arg,
                        const uint8_t block_owners[2][50]);

// The selectable lot under the cell: a lot header prefers the selectable lot below it; 0 none.
int16_t map_hit_cell(const map& m, int cx, int cy);

// Blinking colours 233..238 and the rotation of 227..232 (every third frame) with 224/225 swapped.
class map_palette_cycle {
 public:
  static constexpr int kBlinkFirst = 233;
  void reset();
  // One frame: the colours of pal change; true when any changed.
  bool step(palette& pal);

 private:
  int16_t counter_[6] = {};
  uint8_t phase_[6] = {};
  int32_t frame_ = 0;
};
// The two colours and their durations in frames of each blinking colour.
struct map_blink {
  uint8_t a[3], b[3];
  int16_t frames_a, frames_b;
};
extern const map_blink kMapBlinks[6];

// Traffic. Directions 1 left, 2 right, 3 up, 4 down.
inline constexpr int16_t kTrafficSteps = 18;   // a light phase per 18 steps
// The exits of a vehicle class 1..11 (0-terminated).
const int16_t* vehicle_exits(int16_t cls);
// A forced border class 91..94 gives direction class - 90; 0 for other classes.
inline int16_t forced_direction(int16_t cls) { return cls >= 91 && cls <= 94 ? int16_t(cls - 90) : 0; }
// The animation sequence of a vehicle going `to` after coming `from`: 0..3 straight on, 4..11 turns.
int16_t vehicle_sequence(int16_t from, int16_t to);
// The exits of a pedestrian class 1..13 (0-terminated) and the reverse of a walking code 1..8.
const int16_t* pedestrian_exits(int16_t cls);
inline int16_t pedestrian_reverse(int16_t code) { return code & 1 ? int16_t(code + 1) : int16_t(code - 1); }
// The light phase 1..4 after the step counter wraps.
inline int16_t next_light_phase(int16_t phase) { return phase >= 4 ? 1 : int16_t(phase + 1); }

// The view's top-left when centred on a point: x - 150 within 0..260, y - 90 at least 0.
void map_centre_view(int32_t x, int32_t y, int16_t& view_x, int16_t& view_y);
// The buttons stand at their first position while the view's vertical position is below 141.
inline bool map_buttons_first(int16_t view_y) { return view_y < 141; }

// The map screens' selection: what one result of the map view does to the quarter, mode and block
// array kept between the calls. View codes: a location id > 0, -1 the right button (counted as -3),
// -2 leave, -3 back to the quarter menu, -4 .. -6 the mode buttons.
struct map_selection {
  int16_t quarter = -1;
  int16_t mode = MAPVIEW_LOCATIONS;
  int16_t array = 1;
};
struct map_selection_step {
  int16_t result = 0;            // returned to the caller: a location id, -1, or 0 (the loop goes on)
  const char* sound = nullptr;   // the menu sound played
  bool rebuild = false;          // the view is built again with the current mode
  bool close = false;            // the view is closed (the quarter menu comes next unless left)
};
// simple: the loop without mode buttons (they only rebuild the view).
map_selection_step map_select_step(map_selection& s, int16_t code, bool simple);
// The colour a view is built with: 4 (every owner) in the block mode, else the player's.
inline int16_t map_build_colour(int16_t mode, int16_t player_colour) {
  return mode == MAPVIEW_BLOCKS ? int16_t(4) : player_colour;
}

class screenbase;

// The quarter pictures: the quarter (column, row 0..2) of the map drawn in four passes into page 1
// (houses over streets, what the view shows) and page 2 (what the scene restores from), both linear
// 648 x 408 surfaces; the caller saves their 600 x 360 regions. `shade` cuts out the houses of lots in
// stage 1 or being demolished (none: drawn plain). A quarter outside 0..2 is fatal.
inline constexpr int MAP_PAGE_W = 648, MAP_PAGE_H = 408;
void map_render_quarter(const map& m, int col, int row, screenbase& page1, screenbase& page2, image* shade);

// The house animations (mapres 789, in this order) by house image group and image, with the offset
// of the animation on the house.
struct map_house_animation {
  uint8_t group, image;
  int16_t dx, dy;
};
extern const map_house_animation kHouseAnimations[10];
// The index of the house's animation, -1 none.
int16_t house_animation_of(uint8_t group, uint8_t image);
// The name of a building site's image list in mapres: "%02dX%02dB%02d.QZI" (construction) or
// "%02dX%02dA%02d.QZI" (demolition) by house width and height in pixels and stage.
void site_list_name(char* out, size_t size, int width, int height, int stage, bool demolition);
// Traffic classes of a street cell: pedestrians (0 none, 1..13), vehicles (0 none, 1..11).
int16_t pedestrian_class(const street_cell& c);
int16_t vehicle_class(const street_cell& c);
// Pedestrian kinds (0..53 from resource 526) that only stand, placed one time in three.
bool pedestrian_stands(int16_t kind);
