// What the animation objects and scripts share with the scene that holds them: the table limits
// and id ranges, the object modes, the area node and the floor record of the scene's lists, and the
// view of the page being built that an object draws itself into.
#pragma once

#include <cstdint>

class aniobject;
class asq;
class anires;
class ani_table;
class image;
class images;
class screenbase;

// The object table has 200 entries; the count reaching 200 is fatal ("too many"), so a scene holds at
// most 199 objects.
inline constexpr int16_t ANI_TABLE_SIZE = 200;
inline constexpr int16_t ANI_FIRST_OBJECT_ID = 1;
// Areas made by the scene's own calls count from here; areas made with an object carry its id.
inline constexpr int16_t ANI_FIRST_AREA_ID = 1000;
// A destination axis without a target.
inline constexpr uint16_t ANI_NO_TARGET = 999;
// The buffer a built or replaced script gets at least.
inline constexpr int ANI_SCRIPT_BUFFER = 200;

// Object modes.
enum : uint8_t {
  ANI_HALTED = 0,
  ANI_LOOPING = 1,
  ANI_ONCE = 2,     // play the sequence once, then run the next batch
  ANI_MOVING = 3,   // walk to the destination
  ANI_TIMED = 4,    // wait, or play for a time
};

// A clickable area; the scene's area list owns the nodes. It covers the columns x .. x + w and the
// lines y - h .. y, both ends included.
struct ani_area {
  int16_t x = 0;        // left column
  int16_t y = 0;        // bottom line
  int16_t w = 0;
  int16_t h = 0;
  int16_t id = 0;
  int16_t screen = 0;   // 0: world coordinates, 1: screen coordinates
  ani_area* next = nullptr;
};

// One floor of the floor table: where figures may stand and the stairs to the neighbouring floors.
struct ani_floor {
  static constexpr int kLinks = 4;
  int16_t link_count = 0;   // 0..4
  int16_t target[kLinks] = {};
  int16_t start_x[kLinks] = {};   // where a figure enters the stairs on this floor
  int16_t start_y[kLinks] = {};
  int16_t end_x[kLinks] = {};     // where it leaves them on the target floor
  int16_t end_y[kLinks] = {};
  int16_t sequence[kLinks] = {};  // the sequence it walks the stairs with
  int16_t x_min = 0, y_min = 0, x_max = 0, y_max = 0;   // y_max: the line figures stand on
};

// The first floor whose rectangle holds (x, y), both ends included; -1 if none.
inline int16_t ani_floor_at(const ani_floor* floors, uint16_t count, int x, int y) {
  if (!floors) return -1;
  for (uint16_t i = 0; i < count; i++) {
    const ani_floor& f = floors[i];
    if (x >= f.x_min && x <= f.x_max && y >= f.y_min && y <= f.y_max) return int16_t(i);
  }
  return -1;
}

// The page being built, as the objects' per-frame pass needs it. World objects draw at page
// coordinates (world x - origin x, world y - origin y + top); screen-fixed objects at
// (x + view x, y + top + view y).
struct ani_page {
  int16_t origin_x = 0, origin_y = 0;   // world position of the page's top-left pixel
  int16_t top = 0;                      // the page's first video line
  uint16_t width = 320, height = 200;   // page size
  int16_t view_x = 0, view_y = 0;       // the visible window inside the page
  screenbase* foreground = nullptr;     // drawn over objects that ask for it, colour 0 transparent
  image* marker = nullptr;              // drawn above objects whose marker is set
};
