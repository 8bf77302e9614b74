// Small maps laid out by hand for the city's tests.
#pragma once

#include <vector>

#include "engine/video/qzimg.h"
#include "game/city/map.h"

namespace map_test {

inline void road(map& m, int x, int y, int tile) { m.set_street(x, y, street_cell{STREET_ROAD, int8_t(tile)}); }

// A lot with its header at (x, y): every cell carries the id.
inline void lot(map& m, int x, int y, int w, int h, int16_t id) {
  for (int yy = y; yy < y + h; ++yy)
    for (int xx = x; xx < x + w; ++xx) {
      ground_cell g;
      g.group = 0;
      g.image = xx == x && yy == y ? GROUND_HEADER : 0;
      g.w = uint8_t(w);
      g.h = uint8_t(h);
      g.id = id;
      m.set_ground(xx, yy, g);
      house_cell c;
      c.id = id;
      m.set_house(xx, yy, c);
    }
}

inline void house(map& m, int x, int y, int size, uint8_t image, int16_t id) {
  house_cell h;
  h.group = 10;
  h.image = image;
  h.w = h.h = uint8_t(size);
  h.id = id;
  m.set_house(x, y, h);
}

// Streets around x 1..10, y 1..10 and down x = 5: two blocks. Lot 17 empty, lot 5 with the
// headquarters of colour 1 (type 43), lot 300 with a public building (type 11); all in quarter 0.
inline map* hand_map() {
  auto* m = new map;
  for (int y = 1; y <= 10; ++y)
    for (int x : {1, 5, 10}) road(*m, x, y, 8);
  for (int x = 1; x <= 10; ++x)
    for (int y : {1, 10}) road(*m, x, y, (x == 1 || x == 5 || x == 10) ? 10 : 9);
  road(*m, 5, 6, 3);   // the seeds of the two blocks
  road(*m, 3, 10, 0);
  lot(*m, 2, 2, 3, 4, 17);
  lot(*m, 2, 6, 3, 4, 5);
  lot(*m, 6, 2, 4, 8, 300);
  house(*m, 2, 6, 2, 1, 5);
  house(*m, 6, 2, 3, 0, 300);
  auto* houses = new images(2);
  std::vector<uint8_t> px(36 * 36, 7);
  houses->get(0)->set_data(px.data(), 36, 36, IMG_RAW);
  houses->get(0)->extra = 11;
  houses->get(1)->set_data(px.data(), 24, 24, IMG_RAW);
  houses->get(1)->extra = 43;
  m->set_group(10, houses);
  m->build_blocks();
  m->build_lots();
  return m;
}

}  // namespace map_test
