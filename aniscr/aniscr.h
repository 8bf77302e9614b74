// Animation scenes: a world picture larger than the screen shown in mode X on two pages in video
// memory, one shown while the other is rebuilt from the background and the objects; hardware
// panning by the timer interrupt when the mouse touches the screen's edges or a point is followed;
// a fixed panel at the bottom through the split screen; screen-fixed objects, texts and areas on top.
// The pace is the timer's: one interrupt per retrace, a frame due every seventh (10 a second).
#pragma once

#include <cstdint>
#include <memory>

#include "aniscr/aniobj.h"
#include "aniscr/anitext.h"
#include "aniscr/anitypes.h"
#include "engine/video/qzpal.h"

class font;
class image;
class picture;
class screenbase;

// Edge zone of edge_scroll, screen coordinates.
enum : int { ZONE_TOP = 0, ZONE_BOTTOM = 1, ZONE_LEFT = 2, ZONE_RIGHT = 3, ZONE_BAND = 4 };

// Screen-layer state: screen-fixed objects and texts are drawn only in the second still frame.
enum : int16_t { LAYER_SCROLLING = 0, LAYER_FIRST_STILL = 1, LAYER_STILL = 2 };

// The scene. Its object table is the base class (aniobj.h); the P, XB and XF commands of the scripts
// address the table ani_system_objects points to, which the owner of the system's scene sets.
class aniscr : public ani_table {
 public:
  int16_t own_pages = 0;   // 1: background and foreground were made by the scene and are freed by kill
  ani_text_node* texts = nullptr;
  ani_overlay* overlays = nullptr;
  uint16_t overlay_count = 0;
  uint16_t overlay_capacity = 0;
  uint16_t floor_count = 0;
  ani_floor* floors = nullptr;
  int16_t scroll_speed = 2;   // pixels per retrace beyond the slow band
  ani_area* areas = nullptr;
  palette pal;                // uploaded by on
  screenbase* background = nullptr;   // the source of every page rebuild, world-sized
  screenbase* foreground = nullptr;   // drawn over objects that ask for it, colour 0 transparent

  // The view. The timer interrupt reads and writes its part of it in the scroll control record
  // (scroll position, deltas, limits, stride, shown and built page); the rest is the program's.
  uint16_t world_width = 640, world_height = 400;
  int16_t margin_x = 0, margin_y = 0;
  int16_t panel_lines = 0;    // video lines 0.. shown at the bottom by the split screen
  uint16_t page_width = 320, page_height = 200;
  // [0], [1] the first video line of page 0 and 1; [2] = -page height, [3] = +page height.
  int16_t page_top[4] = {0, 200, -200, 200};
  int16_t page_origin_x[2] = {}, page_origin_y[2] = {};   // world position of each page's top-left pixel
  int16_t view_x = 52, view_y = 50;   // the visible window inside the shown page, 0 .. 2 x margin
  int16_t shift_x = 0, shift_y = 0;   // how far the last rebuild moved the view inside the page
  int16_t request_x = 0, request_y = 0;   // panning asked for, pixels per retrace
  int16_t layer_state = LAYER_SCROLLING;
  image* marker = nullptr;            // drawn above marked objects; set directly by the screen
  int16_t zone[5] = {20, 180, 20, 300, 10};   // top, bottom, left, right, slow band
  int16_t next_area_id = ANI_FIRST_AREA_ID;

  aniscr();
  // A scene on pictures of its own, panel 0, page origins 0, the view at the margins, the default
  // floors (aniscr_with_pages).
  aniscr(int16_t background_id, int16_t foreground_id, uint16_t world_w, uint16_t world_h, int16_t margin_x,
         int16_t margin_y);
  // kill, then the palette goes.
  ~aniscr();
  aniscr(const aniscr&) = delete;
  aniscr& operator=(const aniscr&) = delete;

  // ---------------------------------------------------------------- set-up (aniscr.cpp)
  // Pages on lent pictures. A world smaller than a page, odd or negative margins, a panel outside
  // 0..199 or pages beyond the virtual height of mode X are refused: fatal, naming the method.
  void create(screenbase* bg, screenbase* fg, uint16_t world_w, uint16_t world_h, int16_t margin_x,
              int16_t margin_y, int16_t origin_x, int16_t origin_y, int16_t panel);
  // The same on two linear pictures of the world's size made by the scene, the background id loaded
  // with the scene's palette, the foreground id loaded, scene timing on at once.
  void create_pages(int16_t background_id, int16_t foreground_id, uint16_t world_w, uint16_t world_h,
                    int16_t margin_x, int16_t margin_y, int16_t origin_x, int16_t origin_y, int16_t panel);
  void aniscr_with_pages(int16_t background_id, int16_t foreground_id, uint16_t world_w, uint16_t world_h,
                         int16_t margin_x, int16_t margin_y);
  // Refused when smaller than the world.
  void set_background(screenbase* bg);
  void set_foreground(screenbase* fg);
  void set_scroll_speed(int16_t pixels) { scroll_speed = pixels; }
  void set_scroll_zone(int16_t top, int16_t bottom, int16_t left, int16_t right, int16_t band);
  // Mode X with the split screen for the panel (when the scene timing is off), the background
  // picture id (own pages), the palette; screen-layer state 0.
  void set_mode(int16_t picture_id);
  void load_foreground(int16_t picture_id);
  void on();
  // As on, the view's top-left at the world point (clamped).
  void on_at(uint16_t world_x, uint16_t world_y);

  // ---------------------------------------------------------------- frames
  void update();
  void flip_page();
  void frame_hook() {}
  int16_t edge_scroll();
  int16_t follow_point(uint16_t world_x, uint16_t world_y);
  // Frames until the horizontal scroll position is a multiple of 4. With no horizontal request it
  // creeps towards the nearer multiple.
  void finish_scroll();
  void get_view_pos(int16_t& x, int16_t& y) const;
  void mouse_world_pos(uint16_t& x, uint16_t& y) const;
  void get_scroll_deltas(int16_t& dx, int16_t& dy) const;
  // Scene timing off (36.4 Hz) and everything of the scene deleted.
  void kill();

  // The page being built as the objects' per-frame pass sees it.
  ani_page built_page() const;
  int16_t shown_page() const;
  int16_t built_page_index() const;

  // ---------------------------------------------------------------- texts, overlays, areas, floors (anitext.cpp)
  // The text is printed as it stands (never as a format). It stays the caller's and must outlive
  // the node: kill and create drop every node.
  void add_text(const char* text, font* f, int16_t x, int16_t y, int16_t colour, uint16_t width, int16_t align);
  void add_overlay(int16_t image_id, int16_t x, int16_t y);
  // The same with an image the scene takes over.
  void add_overlay_image(image* img, int16_t x, int16_t y);
  void draw_overlays();
  ani_area* add_area_node(int16_t x, int16_t y, int16_t w, int16_t h, int16_t id, int16_t screen);
  ani_area* add_area_auto(int16_t x, int16_t y, int16_t w, int16_t h, int16_t screen);
  int16_t add_area(int16_t x, int16_t y, int16_t w, int16_t h);
  int16_t area_at_mouse() const;
  int16_t screen_area_at_mouse() const;
  int16_t area_at_mouse_except(int16_t id) const;
  int16_t area_at_point(int16_t x, int16_t y, int16_t id_a, int16_t id_b) const;
  int16_t object_area_hit(int16_t id_a, int16_t object_id, int16_t low, int16_t high) const;
  void set_default_floors();
  int16_t floor_at(int16_t x, int16_t y) const;

  // The builders that need the scene's floors, areas and view.
  int16_t walk_floors(int16_t id, uint16_t x, uint16_t y);
  int16_t walk_to_area(int16_t id, int16_t area_id);
  int16_t script_meet(int16_t a, int16_t b, uint16_t x, uint16_t y);

 private:
  void setup(screenbase* bg, screenbase* fg, uint16_t world_w, uint16_t world_h, int16_t margin_x, int16_t margin_y,
             int16_t origin_x, int16_t origin_y, int16_t panel);
  void make_own_pages(int16_t background_id, int16_t foreground_id);
  void timing_on();
  void delete_areas();
  void delete_overlays();
  void delete_texts();
  void free_floors();

  // The pictures the scene made for itself (own pages).
  std::unique_ptr<picture> own_background_;
  std::unique_ptr<picture> own_foreground_;
};

// Whether the pages of a scene fit mode X's video memory: panel + 2 x page height lines of the
// virtual width mode X gives the page width.
bool aniscr_pages_fit(uint16_t page_width, uint16_t page_height, int16_t panel);
