// The map view at run time: the quarter pictures rendered into files, one quarter built as an
// animation scene over its two pages (markers by display mode, house and building-site animations,
// traffic, selection marks, five buttons), and the loop that runs it until a lot or a button is
// clicked.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "aniscr/aniobj.h"
#include "engine/core/qzres.h"
#include "engine/video/qzpal.h"
#include "engine/video/qzpic.h"
#include "game/city/map.h"
#include "game/city/map5.h"

// The base name of the quarter pictures.
inline constexpr const char* kMapPictureBase = "MAP\\MAP1";
// The traffic grids: the quarter's 50 x 30 cells with a border of one cell.
inline constexpr int MAP_TRAFFIC_W = MAP_QUARTER_W + 2, MAP_TRAFFIC_H = MAP_QUARTER_H + 2;
// Animation limits: vehicles, vehicle kinds, pedestrians, pedestrian kinds, construction sites and
// images, demolition sites and images.
inline constexpr int16_t kMapLimitMax[8] = {20, 8, 20, 8, 10, 10, 10, 10};
inline constexpr int16_t kVehicleKinds = 27, kPedestrianKinds = 54;
inline constexpr int16_t MAPRES_VEHICLE_KIND0 = 476, MAPRES_PEDESTRIAN_KIND0 = 526;

// Renders the quarter's two pictures "%s-%d%d1" / "%s-%d%d2" (base, column, row) with the map palette;
// with only_dirty a clean quarter is skipped. The dirty mark is cleared. A quarter outside 0..2 is fatal.
void map_generate_pics(map& m, int col, int row, const char* base, bool only_dirty);
// Every quarter marked in dirty[9] rendered with the base name "MAP\MAP1", the marks cleared.
void map_regenerate_pics(map& m, uint8_t* dirty);
// The quarters whose pictures are known to be out of date without a dirty mark (a new game, a load,
// a day end that rendered nothing): the next view of such a quarter renders it first.
void map_pictures_stale(const uint8_t* quarters);
void map_all_pictures_stale();

struct map_vehicle {
  int16_t gx = 0, gy = 0;        // traffic-grid cell
  int16_t dir = 0, prev = 0;     // the direction of the next move, of the last one
  uint8_t bit = 0;               // the occupancy bit it set in its cell
  bool waiting = false;
  int16_t object = 0;
};
struct map_pedestrian {
  int16_t gx = 0, gy = 0;
  int16_t code = 0;              // walking code 1..8, 0 standing
  int16_t object = 0;
};
struct map_button {
  int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  anires* anim = nullptr;
  int16_t object = 0;
};

class map_view {
 public:
  map_view();
  ~map_view();
  map_view(const map_view&) = delete;
  map_view& operator=(const map_view&) = delete;

  // Builds the view of a quarter (see the header comment); with flag every lot stays clickable.
  void build(map& m, int col, int row, int32_t block_array, int16_t mode, int16_t colour, int16_t flag, int16_t selected);
  // Runs the view until a lot is clicked (its id), the right button (-1) or button i (-(i + 1)).
  int16_t run_view();
  // The selectable lot under the screen point, or 0.
  int16_t hit_test(int16_t x, int16_t y) const;
  void show_buttons(int16_t on);
  void set_buttons(const map_button (&b)[5]);
  // Ends the scene, frees the traffic kinds, the site caches and the pages; forgets the quarter.
  void free_view();
  void set_animation_limits(const int16_t limits[8]);
  // The traffic's sequences and the kinds' image lists by resource id given directly, for a view
  // without a map resource library (benchmarks, tools). The view keeps the pointers; the lists the
  // function returns become the view's.
  void use_assets(anires* vehicles, anires* pedestrians, std::function<images*(int16_t)> kind_lists);
  // A new map: the view positions remembered per quarter go back to the top-left.
  void forget_positions();
  const int16_t* animation_limits() const { return limits_; }

  // Draws the lot's marker into page 1 (copied to page 2); 1 when drawn, else 0 and the lot is made
  // unselectable.
  int16_t draw_marker(map& m, int cx, int cy, int16_t id, int32_t arg, int16_t mode, int16_t colour);

  // Traffic (public for the tests).
  void traffic_setup(map& m);
  void traffic_step();
  // One frame of the view as the loop draws it: the scene rebuilt, traffic, buttons, palette.
  void frame();

  int16_t quarter_col() const { return col_; }
  int16_t quarter_row() const { return row_; }
  const std::vector<map_vehicle>& vehicles() const { return vehicles_; }
  const std::vector<map_pedestrian>& pedestrians() const { return pedestrians_; }
  int16_t vehicle_class_at(int gx, int gy) const { return vclass_[gx][gy]; }
  int16_t pedestrian_class_at(int gx, int gy) const { return pclass_[gx][gy]; }
  uint8_t occupancy_at(int gx, int gy) const { return occupied_[gx][gy]; }
  int16_t light_phase() const { return phase_; }
  int16_t house_animations() const { return int16_t(house_objects_.size()); }
  int16_t site_animations() const { return sites_; }
  const map_button& button(int i) const { return buttons_[i]; }
  int16_t mark_object(int i) const { return marks_[i]; }
  picture& page(int n) { return n == 1 ? page1_ : page2_; }
  const palette& map_palette() const { return pal_; }
  // The vehicle's next cell; the direction a vehicle entering (gx, gy) coming with dir takes.
  int16_t choose_vehicle_exit(int gx, int gy, int16_t dir);
  int16_t choose_pedestrian_exit(int gx, int gy, int16_t code);

 private:
  bool open_res();
  void load_pictures(map& m);
  void add_markers(map& m, int32_t arg, int16_t mode, int16_t colour, bool fresh);
  void add_sites(map& m);
  void place_marks(map& m, int16_t selected);
  void place_vehicle(map_vehicle& v);
  void move_pedestrian(map_pedestrian& p);
  void buttons_follow();
  void cycle_palette();
  anires* kind_res(std::vector<std::unique_ptr<anires>>& kinds, std::vector<std::unique_ptr<images>>& lists,
                   const anires& seq, int16_t id);
  const anires& vehicle_seq() const { return given_vehicles_ ? *given_vehicles_ : vehicle_seq_; }
  const anires& pedestrian_seq() const { return given_pedestrians_ ? *given_pedestrians_ : pedestrian_seq_; }

  map* map_ = nullptr;
  int16_t col_ = -1, row_ = -1;
  int16_t origin_x_ = 0, origin_y_ = 0;
  int16_t pos_x_[9] = {}, pos_y_[9] = {};
  picture page1_, page2_;
  palette pal_;
  int16_t limits_[8];
  map_button buttons_[5];
  int16_t buttons_first_ = -1;   // 1 at the first positions, 0 at the second, -1 not placed
  qzres res_;
  image shade_;
  anires vehicle_seq_, pedestrian_seq_, house_anims_, select_marks_;
  images square_decor_;
  bool loaded_ = false;
  anires* given_vehicles_ = nullptr;
  anires* given_pedestrians_ = nullptr;
  std::function<images*(int16_t)> given_kinds_;
  std::vector<std::unique_ptr<anires>> vehicle_kinds_, pedestrian_kinds_;
  std::vector<std::unique_ptr<images>> vehicle_lists_, pedestrian_lists_;
  std::vector<std::unique_ptr<anires>> site_res_;
  std::vector<std::unique_ptr<images>> site_lists_;
  struct site_cache {
    int w, h, stage;
    anires* res;
  };
  std::vector<site_cache> build_cache_, demolish_cache_;
  std::vector<int16_t> house_objects_;
  std::vector<int16_t> still_objects_;
  int16_t sites_ = 0;
  int16_t marks_[4] = {};
  std::vector<map_vehicle> vehicles_;
  std::vector<map_pedestrian> pedestrians_;
  int16_t vclass_[MAP_TRAFFIC_W][MAP_TRAFFIC_H] = {};
  int16_t pclass_[MAP_TRAFFIC_W][MAP_TRAFFIC_H] = {};
  uint8_t occupied_[MAP_TRAFFIC_W][MAP_TRAFFIC_H] = {};
  int16_t step_ = 0, phase_ = 1;
  map_palette_cycle cycle_;
};

// The view of the map screens.
extern map_view MapView;
