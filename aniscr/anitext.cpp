// The scene's texts, overlays, areas and floors.
#include "aniscr/anitext.h"

#include <algorithm>
#include <initializer_list>
#include <new>

#include "aniscr/aniscr.h"
#include "engine/core/qzerror.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzimg.h"

namespace {

// Seven stairs: a link is (target, start x, start y, end x, end y, sequence).
struct link_row {
  int16_t target, sx, sy, ex, ey, seq;
};

// Each link takes the next slot of the parallel arrays, so link_count ends as the number of valid
// entries. The arrays have room for 4 links; the unused slots stay zero.
constexpr ani_floor make_floor(int16_t y_min, int16_t y_max, std::initializer_list<link_row> links) {
  ani_floor f;
  f.x_min = 32;
  f.x_max = 301;
  f.y_min = y_min;
  f.y_max = y_max;
  for (const link_row& l : links) {
    const int i = f.link_count++;
    f.target[i] = l.target;
    f.start_x[i] = l.sx;
    f.start_y[i] = l.sy;
    f.end_x[i] = l.ex;
    f.end_y[i] = l.ey;
    f.sequence[i] = l.seq;
  }
  return f;
}

bool holds(const ani_area& a, int x, int y) { return x >= a.x && x <= a.x + a.w && y >= a.y - a.h && y <= a.y; }

}  // namespace

const ani_floor ani_default_floors[ANI_DEFAULT_FLOORS] = {
    make_floor(73, 103, {{1, 234, 103, 298, 143, 6}}),
    make_floor(113, 143, {{0, 276, 143, 230, 103, 7}, {2, 232, 143, 298, 183, 6}}),
    make_floor(153, 183, {{1, 276, 183, 230, 143, 7}, {3, 232, 183, 298, 223, 6}}),
    make_floor(193, 223, {{2, 276, 223, 230, 183, 7}}),
};

// ---------------------------------------------------------------- texts

void aniscr::add_text(const char* text, font* f, int16_t x, int16_t y, int16_t colour, uint16_t width,
                      int16_t align) {
  // A missing text or font adds no node.
  if (!text || !f) return;
  ani_text_node* n = new (std::nothrow) ani_text_node;
  if (!n) {
    SET_ERROR_LOCATION();
    fatal_error("ftx alloc");
    return;
  }
  n->x = x;
  n->y = y;
  n->colour = colour;
  n->width = width;
  n->alignment = align;
  n->text = text;
  n->fnt = f;
  // tail points at the link to fill, first the list head itself, so an empty list needs no special
  // case and the order of adding is kept.
  ani_text_node** tail = &texts;
  while (*tail) tail = &(*tail)->next;
  *tail = n;
}

// The next pointer is read before its node goes. Only the nodes are freed; the strings and fonts
// are left alone.
void aniscr::delete_texts() {
  while (texts) {
    ani_text_node* n = texts->next;
    delete texts;
    texts = n;
  }
}

// ---------------------------------------------------------------- overlays

void aniscr::add_overlay(int16_t image_id, int16_t x, int16_t y) {
  image* img = new image;
  img->load(image_id);
  add_overlay_image(img, x, y);
}

// The list takes over the image: delete_overlays deletes it, so the caller must not.
void aniscr::add_overlay_image(image* img, int16_t x, int16_t y) {
  if (!img) return;
  if (overlay_count >= overlay_capacity) {
    const uint16_t capacity = uint16_t(overlay_capacity + ANI_OVERLAY_STEP);
    ani_overlay* grown = new ani_overlay[capacity];
    // This copies the image pointers, so deleting the old array afterwards leaves the images
    // alive. On the first call the range is empty and the old array null.
    std::copy(overlays, overlays + overlay_count, grown);
    delete[] overlays;
    overlays = grown;
    overlay_capacity = capacity;
  }
  overlays[overlay_count++] = ani_overlay{img, x, y};
}

void aniscr::draw_overlays() {
  // Overlay lines count from the top of the page, so the first video line of the page being built
  // is added: y = 150 with a top of 200 draws at 350.
  const int16_t top = page_top[built_page_index()];
  for (uint16_t i = 0; i < overlay_count; ++i)
    overlays[i].img->put_bottom(overlays[i].x, int16_t(overlays[i].y + top));
}

void aniscr::delete_overlays() {
  for (uint16_t i = 0; i < overlay_count; ++i) delete overlays[i].img;
  delete[] overlays;
  overlays = nullptr;
  // The capacity must drop to 0 with the array, or the next add would write through the null
  // pointer instead of allocating.
  overlay_count = overlay_capacity = 0;
}

// ---------------------------------------------------------------- areas

ani_area* aniscr::add_area_node(int16_t x, int16_t y, int16_t w, int16_t h, int16_t id, int16_t screen) {
  ani_area* a = new ani_area;
  a->x = x;
  a->y = y;
  a->w = w;
  a->h = h;
  a->id = id;
  a->screen = screen;
  ani_area** tail = &areas;
  while (*tail) tail = &(*tail)->next;
  *tail = a;
  // The node already belongs to the list; the pointer is valid only until delete_areas.
  return a;
}

// The counter moves on with every call and delete_areas does not reset it.
ani_area* aniscr::add_area_auto(int16_t x, int16_t y, int16_t w, int16_t h, int16_t screen) {
  return add_area_node(x, y, w, h, next_area_id++, screen);
}

int16_t aniscr::add_area(int16_t x, int16_t y, int16_t w, int16_t h) { return add_area_auto(x, y, w, h, 0)->id; }

void aniscr::delete_areas() {
  while (areas) {
    ani_area* n = areas->next;
    delete areas;
    areas = n;
  }
}

// Every lookup walks the whole list and keeps the last match: a later area wins over an earlier one.
int16_t aniscr::area_at_mouse() const {
  uint16_t x, y;
  mouse_world_pos(x, y);
  // 0 stands for no area, so an area with id 0 could not be told from a miss.
  int16_t found = 0;
  for (const ani_area* a = areas; a; a = a->next)
    if (!a->screen && holds(*a, x, y)) found = a->id;
  return found;
}

int16_t aniscr::screen_area_at_mouse() const {
  const int x = mouse_x(), y = mouse_y();
  int16_t found = 0;
  for (const ani_area* a = areas; a; a = a->next)
    if (a->screen && holds(*a, x, y)) found = a->id;
  return found;
}

int16_t aniscr::area_at_mouse_except(int16_t id) const {
  uint16_t x, y;
  mouse_world_pos(x, y);
  int16_t found = 0;
  for (const ani_area* a = areas; a; a = a->next)
    if (a->id != id && holds(*a, x, y)) found = a->id;
  return found;
}

// Two ids can be left out because an area made with an object carries the object's id:
// object_area_hit passes the moving object's own id here so that it does not hit itself.
int16_t aniscr::area_at_point(int16_t x, int16_t y, int16_t id_a, int16_t id_b) const {
  int16_t found = 0;
  for (const ani_area* a = areas; a; a = a->next)
    if (a->id != id_a && a->id != id_b && holds(*a, x, y)) found = a->id;
  return found;
}

int16_t aniscr::object_area_hit(int16_t id_a, int16_t object_id, int16_t low, int16_t high) const {
  const aniobject* o = get_object(object_id);
  if (!o) return 0;
  const int16_t found = area_at_point(int16_t(o->x), int16_t(o->y), id_a, object_id);
  // The range is tested on the single match found, not during the search: with low 10 and high 20,
  // a later area 1000 over area 15 gives 0.
  if (found < low || found > high) return 0;
  debug_log("HIT ");
  return found;
}

// ---------------------------------------------------------------- floors

void aniscr::set_default_floors() {
  // The old table goes first, since the pointer is overwritten next. The scene gets a heap copy
  // because free_floors deletes whatever floors points to.
  free_floors();
  floors = new ani_floor[ANI_DEFAULT_FLOORS];
  std::copy(ani_default_floors, ani_default_floors + ANI_DEFAULT_FLOORS, floors);
  floor_count = ANI_DEFAULT_FLOORS;
}

int16_t aniscr::floor_at(int16_t x, int16_t y) const { return ani_floor_at(floors, floor_count, x, y); }

void aniscr::free_floors() {
  delete[] floors;
  // With null and 0 a repeated call does nothing, and floor_at answers -1.
  floors = nullptr;
  floor_count = 0;
}

// ---------------------------------------------------------------- builders on the scene's lists

int16_t aniscr::walk_floors(int16_t id, uint16_t x, uint16_t y) {
  return ani_table::walk_floors(id, x, y, floors, floor_count, view_y);
}

int16_t aniscr::walk_to_area(int16_t id, int16_t area_id) { return ani_table::walk_to_area(id, area_id, areas); }

int16_t aniscr::script_meet(int16_t a, int16_t b, uint16_t x, uint16_t y) {
  return ani_table::script_meet(a, b, x, y, floors, floor_count);
}
