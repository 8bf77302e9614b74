// Small maps laid out by hand for the city's tests.
#pragma once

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

}  // namespace map_test
