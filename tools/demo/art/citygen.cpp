// The seeded city: streets around 36 blocks, lots in rows, houses by the quarter's character, and
// the map resources drawn for it.
#include "tools/demo/art/citygen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>

#include "aniscr/aniobj.h"
#include "engine/video/qzimg.h"
#include "engine/video/qzpal.h"
#include "game/city/map.h"
#include "game/city/mapview.h"
#include "tools/demo/art/builders.h"
#include "tools/demo/art/tree.h"

namespace demo {

namespace {

constexpr uint32_t kDefaultSeed = 1935;
// Roads, x and y: two each way in every quarter and one along the city's east and south edges. A
// ring of pavement runs round every block inside the roads.
constexpr int kRoadX[] = {1, 26, 51, 76, 101, 126, 150};
constexpr int kRoadY[] = {1, 16, 31, 46, 61, 76, 90};
// The harbour basin: open water from this row down, west of this column. The blocks above it are
// piers with one row of lots and a quay along the water.
constexpr int kBasinY = 85, kBasinEast = 100;
bool pier_block(int bx, int by) { return by == 5 && kRoadX[bx + 1] - 1 <= kBasinEast; }
// Blocks with a square (Markt, Zentrum, Altstadt) and with a park (Nordheim, Ostend) in their
// bottom row of lots.
constexpr int kSquareBlocks[][2] = {{1, 3}, {3, 2}, {4, 3}};
constexpr int kParkBlocks[][2] = {{1, 1}, {4, 0}};
constexpr int kSquareW = 9, kParkW = 10;
template <size_t N>
bool listed(const int (&blocks)[N][2], int bx, int by) {
  for (const auto& b : blocks)
    if (b[0] == bx && b[1] == by) return true;
  return false;
}

// What each quarter holds: lot width, the house types it builds, the share of empty lots.
struct Quarter {
  int lot_w;
  std::vector<int> types;
  int empty_percent;
};
// Row by row, west to east: the villas of the north, the old town, the harbour in the south.
const Quarter kQuarters[9] = {
    {4, {5, 6, 9, 20, 31, 2}, 12},            // Nordheim: flats
    {6, {2, 4, 34, 38, 39}, 10},              // Villenviertel: villas, the richest ground
    {4, {5, 6, 9, 20, 31, 3}, 14},            // Ostend: flats
    {4, {7, 14, 15, 17, 8, 10, 11}, 12},      // Markt: shops and trades
    {3, {13, 16, 18, 21, 22, 23, 24, 25, 26, 33, 40, 41, 35, 36}, 6},   // Zentrum: business
    {4, {7, 14, 15, 17, 29, 32, 37}, 12},     // Altstadt
    {4, {12, 19, 28, 27, 30}, 16},            // Hafen: warehouses
    {4, {12, 19, 28, 27, 30, 37}, 18},        // Docks
    {6, {5, 6, 9, 2, 3, 30}, 22},             // Vorstadt: the cheapest ground
};
// The headquarters' quarters, one for each of the types 42-45.
constexpr int kHeadquarterQuarter[4] = {3, 5, 6, 8};

// The image group of a lot's frame tiles by quarter: gardens in the villas and the suburb, wharf
// planks in the harbour, paving elsewhere. Group 7 holds the squares.
int ground_group(int q) { return q == 1 || q == 8 ? 9 : q == 6 || q == 7 ? 8 : 3; }

bool is_warehouse(int t) { return t == 12 || t == 19 || t == 28; }
int group_of_type(int t) { return t >= 42 ? 16 : 10 + (t - 2) / 8; }

// The house size for a type on a lot of w x body cells.
std::pair<int, int> house_size(int type, int w, int body, std::mt19937& rng) {
  int hw = std::max(2, w - int(rng() % 2));
  int hh = std::max(2, body - 1 - int(rng() % 2));
  if (w >= 6) hw = 5 + int(rng() % 2);
  if (is_warehouse(type)) hw = 3, hh = std::min(4, body);
  if (type == 46) hw = w, hh = body;
  return {std::min(hw, w), std::min(hh, body)};
}

}  // namespace

City generate_city(map& m, uint32_t seed) {
  std::mt19937 rng(seed);
  City city;
  std::map<std::tuple<int, int, int>, int> image_of;   // (type, w, h) -> index in houses
  std::map<int, int> next_number;                      // per group

  auto street = [&](int x, int y, uint8_t kind, int8_t tile) { m.set_street(x, y, street_cell{kind, tile}); };
  auto road = [&](int x, int y, int8_t tile) { street(x, y, STREET_ROAD, tile); };
  auto water = [](int x, int y) { return x <= kBasinEast && y >= kBasinY; };
  // The harbour basin, then the roads: the vertical ones first, then the horizontal ones with
  // their crossings; a road runs into the basin no further than its quay.
  for (int y = kBasinY; y <= MAP_HEIGHT; ++y)
    for (int x = 1; x <= kBasinEast; ++x) road(x, y, y == kBasinY ? TILE_WATER_QUAY : TILE_WATER);
  for (int x : kRoadX)
    for (int y = 1; y <= MAP_HEIGHT; ++y)
      if (!water(x, y)) road(x, y, TILE_ROAD_V);
  for (int y : kRoadY)
    for (int x = 1; x <= MAP_WIDTH; ++x)
      if (!water(x, y))
        road(x, y, std::find(std::begin(kRoadX), std::end(kRoadX), x) != std::end(kRoadX) ? TILE_CROSSING : TILE_ROAD_H);
  // Ships and barges moored in the basin.
  for (const auto& [sx, sy, img] : {std::tuple{6, 87, 4}, {33, 86, 5}, {58, 88, 4}, {84, 86, 5}, {18, 89, 5}})
    m.set_overlay(sx, sy, int16_t(img));

  int16_t next_id = 1;
  bool hq_placed[4] = {};
  bool public_placed = false;
  // The lots of one row of a block, west to east over x0..x1.
  auto lay_lots = [&](int q, int lot_w, int x0, int x1, int ly, int lh) {
    const Quarter& qu = kQuarters[q];
    for (int lx = x0; lx <= x1;) {
      int lw = lot_w;
      if (x1 - lx + 1 < 2 * lw) lw = x1 - lx + 1;
      const int16_t id = next_id++;
      for (int yy = ly; yy < ly + lh; ++yy)
        for (int xx = lx; xx < lx + lw; ++xx) {
          ground_cell g;
          g.group = uint8_t(ground_group(q));
          g.image = (xx == lx && yy == ly) ? GROUND_HEADER : 0;
          g.w = uint8_t(lw);
          g.h = uint8_t(lh);
          g.id = id;
          m.set_ground(xx, yy, g);
          house_cell hc;
          hc.id = id;
          m.set_house(xx, yy, hc);
        }
      ++city.lots;
      // Its house.
      int type = 0;
      const int body = lh - 1;
      for (int k = 0; k < 4; ++k)
        if (!hq_placed[k] && q == kHeadquarterQuarter[k] && lw >= 4 && body >= 4) {
          type = 42 + k;
          hq_placed[k] = true;
          break;
        }
      if (!type) {
        if (int(rng() % 100) < qu.empty_percent)
          type = 1;
        else if ((q == 4 || q == 1) && (rng() % 40 == 0 || !public_placed))
          type = 46, public_placed = true;
        else
          type = qu.types[rng() % qu.types.size()];
      }
      if (type != 1) {
        auto [hw, hh] = house_size(type, lw, body, rng);
        if (type >= 42 && type <= 45) hw = std::min(4, lw), hh = std::min(4, body);
        const auto key = std::make_tuple(type, hw, hh);
        auto it = image_of.find(key);
        if (it == image_of.end()) {
          HouseImage hi;
          hi.group = group_of_type(type);
          hi.number = next_number[hi.group]++;
          hi.type = type;
          hi.w = hw;
          hi.h = hh;
          city.houses.push_back(hi);
          it = image_of.emplace(key, int(city.houses.size()) - 1).first;
        }
        const HouseImage& hi = city.houses[size_t(it->second)];
        house_cell hc;
        hc.group = uint8_t(hi.group);
        hc.image = uint8_t(hi.number);
        hc.w = uint8_t(hw);
        hc.h = uint8_t(hh);
        hc.id = id;
        m.set_house(lx, ly, hc);
      }
      lx += lw;
    }
  };

  for (int by = 0; by < 6; ++by)
    for (int bx = 0; bx < 6; ++bx) {
      const bool pier = pier_block(bx, by);
      // The pavement ring and the block inside it.
      const int xl = kRoadX[bx] + 1, xr = kRoadX[bx + 1] - 1;
      const int yt = kRoadY[by] + 1, yb = pier ? kBasinY - 1 : kRoadY[by + 1] - 1;
      const int x0 = xl + 1, x1 = xr - 1, y0 = yt + 1, y1 = yb - 1;
      for (int x = xl; x <= xr; ++x) {
        road(x, yt, x == xl ? TILE_WALK_TL : x == xr ? TILE_WALK_TR : TILE_WALK_TOP);
        road(x, yb, x == xl ? TILE_WALK_BL : x == xr ? TILE_WALK_BR : TILE_WALK_BOTTOM);
      }
      for (int y = yt + 1; y < yb; ++y) road(xl, y, TILE_WALK_LEFT), road(xr, y, TILE_WALK_RIGHT);
      ++city.blocks;

      const int q = ((y0 - 1) / MAP_QUARTER_H) * 3 + (x0 - 1) / MAP_QUARTER_W;
      const int lot_w = pier ? 3 : kQuarters[q].lot_w;
      // Open ground in the bottom row of lots: a square on the street, or a park behind the
      // pavement (walkers keep to the pavement: an area is entered only across a cell without a
      // walk, which they would step on before turning back).
      int open0 = 0, open1 = -1;
      const bool square = listed(kSquareBlocks, bx, by), park = listed(kParkBlocks, bx, by);
      const int open_top = y1 - 5;
      if (square) {
        open0 = x0 + (x1 - x0 + 1 - kSquareW) / 2, open1 = open0 + kSquareW - 1;
        for (int y = open_top; y <= y1; ++y)
          for (int x = open0; x <= open1; ++x)
            street(x, y, STREET_PEDESTRIAN, int8_t(y < y1 - 2 ? TILE_AREA_COBBLES : -1));
        street(open0, y1 - 2, STREET_SQUARE, TILE_SQUARE);   // the square's picture covers its three rows
        m.set_overlay(open0 + 1, open_top, 7), m.set_overlay(open1 - 1, open_top, 7);
        ++city.squares;
      } else if (park) {
        open1 = x1, open0 = x1 - kParkW + 1;
        const int mid = (open0 + open1) / 2;
        for (int y = open_top; y <= y1; ++y)
          for (int x = open0; x <= open1; ++x) {
            int8_t tile = TILE_AREA_LAWN;
            if (y == y1 - 1) tile = x == mid ? TILE_AREA_PATH_CROSS : TILE_AREA_PATH_H;
            else if (x == mid) tile = TILE_AREA_PATH_V;
            else if (y == open_top + 1 && (x == open0 + 1 || x == open0 + 2)) tile = TILE_AREA_POND;
            else if (y == open_top + 2 && (x == open0 + 1 || x == open0 + 2)) tile = TILE_AREA_POND;
            else if (rng() % 5 == 0) tile = TILE_AREA_FLOWERS;
            street(x, y, STREET_PEDESTRIAN, tile);
            if (tile == TILE_AREA_LAWN && rng() % 3 == 0) m.set_overlay(x, y, int16_t(rng() % 3));
          }
        ++city.parks;
      }
      // Lots in rows between the pavements.
      for (int ly = y0; ly <= y1;) {
        int lh = 7;
        if (y1 - ly + 1 < 14 && y1 - ly + 1 >= 7) lh = y1 - ly + 1 >= 10 ? (y1 - ly + 1) / 2 : y1 - ly + 1;
        if (y1 - ly + 1 < lh) lh = y1 - ly + 1;
        if (lh < 3) break;
        if (open1 >= open0 && ly + lh - 1 == y1) {
          if (open0 > x0) lay_lots(q, lot_w, x0, open0 - 1, ly, lh);
          if (open1 < x1) lay_lots(q, lot_w, open1 + 1, x1, ly, lh);
        } else {
          lay_lots(q, lot_w, x0, x1, ly, lh);
        }
        ly += lh;
      }
    }
  std::stable_sort(city.houses.begin(), city.houses.end(),
                   [](const HouseImage& a, const HouseImage& b) { return a.group != b.group ? a.group < b.group : a.number < b.number; });
  return city;
}

// ---------------------------------------------------------------- drawing

namespace {

// A house seen from above and in front: roof, then the lit facade; light from the top left.
Canvas draw_house(const HouseImage& h, uint32_t seed) {
  const int w = h.w * MAP_CELL, ht = h.h * MAP_CELL;
  Canvas c(w, ht);
  std::mt19937 rng(seed * 7919u + uint32_t(h.type * 131 + h.w * 17 + h.h));
  if (h.type == 46) {   // public ground: a park
    for (int y = 0; y < ht; ++y)
      for (int x = 0; x < w; ++x) c.set(x, y, ramp(112, 120, 0.4 + 0.2 * ((x + y) % 3 == 0), x, y));
    for (int k = 0; k < h.w * h.h; ++k) {
      const int tx = 3 + int(rng() % uint32_t(std::max(1, w - 6))), ty = 3 + int(rng() % uint32_t(std::max(1, ht - 6)));
      for (int j = -3; j <= 3; ++j)
        for (int i = -3; i <= 3; ++i)
          if (i * i + j * j <= 9) c.set(tx + i, ty + j, ramp(112, 127, 0.7 - 0.1 * (i + j), tx + i, ty + j));
    }
    return c;
  }
  int body1 = 80, body2 = 100;                       // brick
  if (h.type >= 13 && h.type <= 26) body1 = 128, body2 = 150;   // stone offices
  if (is_warehouse(h.type) || h.type == 27 || h.type == 30) body1 = 213, body2 = 222;   // timber and tar
  if (h.type >= 42) body1 = 176, body2 = 188;        // headquarters: violet neon
  if (h.type == 2 || h.type == 4 || h.type == 34 || h.type == 38 || h.type == 39) body1 = 140, body2 = 158;
  const int roof = std::max(4, ht / 3);
  for (int y = 0; y < roof; ++y)
    for (int x = 0; x < w; ++x) {
      const double t = 0.75 - 0.5 * double(y) / roof - (x < 2 ? -0.2 : 0) - (x >= w - 2 ? 0.3 : 0);
      c.set(x, y, ramp(2, 9, t, x, y));
    }
  // art deco set-back on the roof edge
  for (int x = 0; x < w; ++x) c.set(x, roof - 1, uint8_t(body2));
  for (int y = roof; y < ht; ++y)
    for (int x = 0; x < w; ++x) {
      double t = 0.55 - 0.35 * double(y - roof) / std::max(1, ht - roof);
      if (x < 2) t += 0.3;
      if (x >= w - 2) t -= 0.3;
      c.set(x, y, ramp(body1, body2, t, x, y));
    }
  for (int y = roof + 2; y < ht - 5; y += 4)
    for (int x = 3; x < w - 3; x += 4)
      if (rng() % 100 < 55) {
        const uint8_t lit = ramp(56, 76, double(rng() % 100) / 100.0, x, y);
        c.set(x, y, lit), c.set(x + 1, y, lit), c.set(x, y + 1, lit), c.set(x + 1, y + 1, lit);
      } else {
        c.set(x, y, 17), c.set(x + 1, y, 17), c.set(x, y + 1, 18), c.set(x + 1, y + 1, 18);
      }
  // the door, and a neon sign on the headquarters
  c.rect(w / 2 - 1, ht - 4, 3, 4, 213);
  c.rect(w / 2, ht - 3, 1, 3, 60);
  if (h.type >= 42) c.rect(2, roof + 1, w - 4, 1, uint8_t(208 + (h.type - 42) % 4));
  return c;
}

// Open water in the cycling colours: a dark ground (224..226) with ripples of the rotating ones
// (227..231) and a rare glint (232).
uint8_t water_px(int x, int y) {
  const int r = (x * 5 + y * 11 + (x * y) % 7) % 23;
  if (r == 0) return 232;
  if ((x + 2 * y) % 6 == 0 || (x * 3 + y) % 11 == 0) return uint8_t(227 + (x / 3 + y) % 5);
  return uint8_t(224 + (x + y * 3) % 3);
}

// A road, pavement or water tile. Pavements are flagstones with the kerb on the road side and a
// lamp at the outer corner; roads asphalt with a dashed middle line; crossings with zebra stripes
// and signal lights in the blinking colours.
Canvas street_tile(int tile) {
  Canvas c(MAP_CELL, MAP_CELL);
  constexpr int E = MAP_CELL - 1;
  if (tile == TILE_WATER || tile == TILE_WATER_QUAY) {
    for (int y = 0; y < MAP_CELL; ++y)
      for (int x = 0; x < MAP_CELL; ++x) c.set(x, y, water_px(x, y));
    if (tile == TILE_WATER_QUAY) {   // the quay wall's stones and its shadow on the water
      for (int x = 0; x < MAP_CELL; ++x) c.set(x, 0, x % 4 == 0 ? 130 : 138), c.set(x, 1, 132), c.set(x, 2, 224);
      c.rect(5, 0, 2, 1, 213);   // a bollard
    }
    return c;
  }
  if (tile >= TILE_WALK_BOTTOM && tile <= TILE_WALK_TL) {
    for (int y = 0; y < MAP_CELL; ++y)
      for (int x = 0; x < MAP_CELL; ++x)
        c.set(x, y, (x % 6 == 5 || y % 6 == 5) ? 141 : ramp(145, 153, 0.35 + 0.1 * ((x * 5 + y * 3) % 4), x, y));
    const bool bottom = tile == TILE_WALK_BOTTOM || tile == TILE_WALK_BR || tile == TILE_WALK_BL;
    const bool top = tile == TILE_WALK_TOP || tile == TILE_WALK_TR || tile == TILE_WALK_TL;
    const bool right = tile == TILE_WALK_RIGHT || tile == TILE_WALK_BR || tile == TILE_WALK_TR;
    const bool left = tile == TILE_WALK_LEFT || tile == TILE_WALK_BL || tile == TILE_WALK_TL;
    // the kerb stones, lit on the top and left and in shadow on the bottom and right
    if (bottom) c.rect(0, E - 1, MAP_CELL, 1, 157), c.rect(0, E, MAP_CELL, 1, 3);
    if (top) c.rect(0, 0, MAP_CELL, 1, 158);
    if (right) c.rect(E - 1, 0, 1, MAP_CELL, 157), c.rect(E, 0, 1, MAP_CELL, 3);
    if (left) c.rect(0, 0, 1, MAP_CELL, 158);
    if (tile >= TILE_WALK_BR) {   // the corner lamp: a post with its light
      const int lx = right ? E - 3 : 2, ly = bottom ? E - 3 : 2;
      c.rect(lx, ly, 2, 2, 3);
      c.set(lx, ly, 62);
    }
    return c;
  }
  for (int y = 0; y < MAP_CELL; ++y)
    for (int x = 0; x < MAP_CELL; ++x) c.set(x, y, ramp(5, 8, 0.3 + 0.4 * (((x * 7 + y * 3) % 5) / 5.0), x, y));
  if (tile == TILE_ROAD_V)
    for (int y = 1; y < MAP_CELL; y += 6) c.rect(6, y, 1, 3, 150);
  if (tile == TILE_ROAD_H)
    for (int x = 1; x < MAP_CELL; x += 6) c.rect(x, 6, 3, 1, 150);
  if (tile == TILE_CROSSING) {
    // zebra stripes on the four sides and the signal lights (blinking colours) at two corners
    for (int k = 2; k < MAP_CELL - 2; k += 2) {
      c.rect(k, 0, 1, 2, 150), c.rect(k, MAP_CELL - 2, 1, 2, 150);
      c.rect(0, k, 2, 1, 150), c.rect(MAP_CELL - 2, k, 2, 1, 150);
    }
    c.set(0, 0, 235), c.set(E, E, 237);
  }
  return c;
}

// A pedestrian-area tile of group 3: lawn, gravel paths, flower beds, a pond, cobbles.
Canvas area_tile(int tile) {
  Canvas c(MAP_CELL, MAP_CELL);
  for (int y = 0; y < MAP_CELL; ++y)
    for (int x = 0; x < MAP_CELL; ++x) {
      uint8_t col = ramp(114, 122, 0.35 + 0.25 * (((x * 3 + y * 7) % 5) / 5.0), x, y);   // lawn
      const bool h = std::abs(y - 6) <= 2, v = std::abs(x - 6) <= 2;
      if ((tile == TILE_AREA_PATH_H && h) || (tile == TILE_AREA_PATH_V && v) || (tile == TILE_AREA_PATH_CROSS && (h || v)))
        col = ramp(148, 156, 0.3 + 0.15 * ((x * 7 + y * 5) % 3), x, y);   // gravel
      if (tile == TILE_AREA_POND) col = water_px(x, y);
      if (tile == TILE_AREA_COBBLES) col = ((x / 3 + y / 3) & 1) ? 136 : 132;
      c.set(x, y, col);
    }
  if (tile == TILE_AREA_FLOWERS)   // a round bed in the red, orange and magenta of the palette
    for (int y = 2; y < 10; ++y)
      for (int x = 2; x < 10; ++x)
        if ((x - 6) * (x - 6) + (y - 6) * (y - 6) <= 12) c.set(x, y, (x + y) % 3 == 0 ? 208 : (x * y) % 3 == 0 ? 210 : 211);
  return c;
}

// The square (image 6 of group 7): 9 x 3 cells of cobbles in a ring pattern round a fountain basin
// whose water takes the cycling colours; kerbed on its street side.
Canvas square_picture() {
  const int w = 9 * MAP_CELL, h = 3 * MAP_CELL;
  Canvas c(w, h);
  const double cx = w / 2.0, cy = h / 2.0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double dx = (x - cx) / 2.0, dy = y - cy, r = std::sqrt(dx * dx + dy * dy);
      uint8_t col = ((x / 3 + y / 3) & 1) ? 137 : 133;
      if (int(r) % 6 == 0) col = 146;   // rings of light stone
      if (r < 9) col = water_px(x, y);
      else if (r < 10.5) col = 152;   // the basin's rim
      c.set(x, y, col);
    }
  c.rect(0, h - 1, w, 1, 150);
  return c;
}

// An overlay image of group 4, drawn over everything (and over the traffic): 0..2 tree crowns,
// 4 a steamer and 5 a barge moored in the basin, 7 a planter; 3 and 6 a bench and a buoy.
Canvas overlay_image(int n) {
  if (n <= 2) {   // a round crown lit from the top left
    const int d = 12 + 2 * n;
    Canvas c(d, d);
    const double r = d / 2.0 - 0.5;
    for (int y = 0; y < d; ++y)
      for (int x = 0; x < d; ++x) {
        const double dx = x - r, dy = y - r;
        if (dx * dx + dy * dy > r * r) continue;
        c.set(x, y, ramp(112 + n, 126, 0.75 - 0.35 * (dx + dy) / r - 0.1 * ((x * 3 + y) % 3), x, y));
      }
    return c;
  }
  if (n == 4 || n == 5) {   // a hull, its deck and (on the steamer) a funnel
    const int w = n == 4 ? 60 : 36, h = n == 4 ? 18 : 12;
    Canvas c(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int bow = std::abs(y - h / 2) * 2;
        if (x > w - 1 - bow || x < bow / 3) continue;
        const bool edge = y == 0 || y == h - 1 || x == w - 1 - bow;
        c.set(x, y, edge ? 2 : n == 4 ? ramp(14, 20, 0.5, x, y) : ramp(214, 219, 0.4 + 0.1 * (y % 3), x, y));
      }
    c.rect(4, 3, w - 12 - h / 2, h - 6, n == 4 ? 141 : 213);   // deck
    if (n == 4) c.rect(w / 2 - 4, 4, 6, 6, 208), c.rect(w / 2 - 4, 4, 6, 2, 2);   // funnel
    else for (int k = 6; k < w - 10; k += 6) c.rect(k, 4, 4, 4, 222);   // cargo
    return c;
  }
  Canvas c(MAP_CELL, MAP_CELL);
  if (n == 7) {   // a planter with a shrub
    c.rect(3, 6, 6, 5, 96);
    for (int y = 1; y < 8; ++y)
      for (int x = 2; x < 10; ++x)
        if ((x - 6) * (x - 6) + (y - 4) * (y - 4) <= 10) c.set(x, y, ramp(113, 125, 0.8 - 0.06 * (x + y), x, y));
  } else if (n == 3) {   // a bench
    c.rect(2, 5, 8, 2, 216), c.rect(2, 7, 1, 2, 3), c.rect(9, 7, 1, 2, 3);
  } else {   // a buoy
    c.rect(4, 4, 4, 4, 208), c.rect(4, 6, 4, 1, 253);
  }
  return c;
}

// The five still images around a square: four lanterns on its corners, a statue in its middle.
Canvas square_decor(int n) {
  Canvas c(MAP_CELL, MAP_CELL);
  if (n < 4) {
    c.rect(5, 4, 2, 8, 3);                     // the post
    c.rect(3, 1, 6, 4, 2);                     // the lantern
    c.rect(4, 2, 4, 2, uint8_t(58 + n % 2));   // its light
  } else {
    c.rect(3, 7, 6, 5, 140);                   // the plinth
    c.rect(4, 8, 4, 3, 146);
    c.rect(5, 1, 2, 6, 212), c.rect(4, 3, 4, 1, 212);   // a bronze figure
    c.set(5, 0, 212);
  }
  return c;
}

// The frame tiles of a lot (0, 1 top edge, 2, 3 bottom edge, 4 / 6 top corners, 5 / 7 bottom
// corners, 8 / 9 left and right edges, 10 inside) in one of three styles: 0 paving with a kerb,
// 1 a garden with a hedge, 2 a wharf of planks with bollards on its bottom edge.
Canvas lot_tile(int style, int n) {
  Canvas c(MAP_CELL, MAP_CELL);
  const bool top = n == 0 || n == 1 || n == 4 || n == 6, bottom = n == 2 || n == 3 || n == 5 || n == 7;
  const bool left = n == 4 || n == 5 || n == 8, right = n == 6 || n == 7 || n == 9;
  for (int y = 0; y < MAP_CELL; ++y)
    for (int x = 0; x < MAP_CELL; ++x) {
      uint8_t col;
      if (style == 0)   // a cobbled yard
        col = ((x / 3 + y / 3) & 1) ? ramp(131, 134, 0.5, x, y) : ramp(128, 131, 0.6, x, y);
      else if (style == 1)   // lawn
        col = ramp(113, 121, 0.35 + 0.25 * (((x * 3 + y * 7) % 5) / 5.0), x, y);
      else   // planks
        col = y % 4 == 3 ? 214 : ramp(216, 221, 0.4 + 0.1 * ((x + y * 5) % 3), x, y);
      c.set(x, y, col);
    }
  const uint8_t edge = style == 0 ? 88 : style == 1 ? 112 : 213;   // a yard wall, a hedge, a timber edge
  const int depth = style == 1 ? 2 : 1;
  if (top) c.rect(0, 0, MAP_CELL, depth, edge);
  if (left) c.rect(0, 0, depth, MAP_CELL, edge);
  if (right) c.rect(MAP_CELL - depth, 0, depth, MAP_CELL, edge);
  if (bottom) {
    if (style == 2) {   // a timber edge with a bollard
      c.rect(0, MAP_CELL - 2, MAP_CELL, 2, 213);
      if (n == 2 || n == 3) c.rect(5, MAP_CELL - 4, 2, 2, 3);
    } else {
      c.rect(0, MAP_CELL - depth, MAP_CELL, depth, edge);
    }
  }
  if (style == 1 && (n == 1 || n == 3)) c.rect(5, depth + 2, 3, 3, 123);   // a shrub
  if (style == 0 && n == 0) c.rect(5, 1, 2, 2, 56);                        // a lamp on the kerb
  return c;
}

// A small tile of the resources that the map view draws: cobbles, lamps, markers.
Canvas misc_tile(int group, int n) {
  Canvas c(MAP_CELL, MAP_CELL);
  for (int y = 0; y < MAP_CELL; ++y)
    for (int x = 0; x < MAP_CELL; ++x) c.set(x, y, ramp(128 + (group % 4) * 4, 140 + (group % 4) * 4, ((x + n) % 4) / 4.0, x, y));
  c.rect(4, 4, 4, 4, uint8_t(48 + (n * 5 + group) % 30));
  c.set(4, 4, 79);
  return c;
}


std::vector<uint8_t> list_bytes(const std::vector<Canvas>& cs, const std::vector<int>& extras) {
  ImageSource s;
  s.images = cs;
  s.extras = extras;
  s.extras.resize(cs.size(), 0);
  images list;
  fill_list(s, list);
  ScratchStream out;
  if (!out.f || list.write(out.f) != 1) throw ArtError{"mapres: an image list cannot be written"};
  return out.bytes();
}

// One step of a sequence: the image shown and the offset the object moves by.
struct Step {
  int image, dx, dy;
};

std::vector<uint8_t> anires_steps(const std::vector<Canvas>& cs, const std::vector<std::vector<Step>>& sequences) {
  ImageSource s;
  s.images = cs;
  s.extras.assign(cs.size(), 0);
  images list;
  fill_list(s, list);
  std::vector<std::unique_ptr<asq>> seqs;
  std::vector<asq*> table;
  for (const auto& steps : sequences) {
    auto q = std::make_unique<asq>();
    q->count = int16_t(steps.size());
    q->steps = new asq_step[steps.size()];
    for (size_t i = 0; i < steps.size(); ++i) {
      q->steps[i].index = int16_t(steps[i].image);
      q->steps[i].dx = int16_t(steps[i].dx);
      q->steps[i].dy = int16_t(steps[i].dy);
      q->steps[i].img = list.get(q->steps[i].index);
    }
    table.push_back(q.get());
    seqs.push_back(std::move(q));
  }
  ScratchStream out;
  if (!out.f || qza_write(out.f, list, table.data(), uint16_t(table.size()), nullptr) != 1)
    throw ArtError{"mapres: an anim resource cannot be written"};
  return out.bytes();
}

// The images split evenly over the sequences (at least one image each), played in place.
std::vector<uint8_t> anires_bytes(const std::vector<Canvas>& cs, int sequences) {
  const int n = std::max(1, int(cs.size()) / sequences);
  std::vector<std::vector<Step>> table(static_cast<size_t>(sequences));
  for (int k = 0; k < sequences; ++k)
    for (int i = 0; i < n; ++i) table[size_t(k)].push_back({(k * n + i) % int(cs.size()), 0, 0});
  return anires_steps(cs, table);
}

// The moves of the traffic: sequences 0..3 straight on left, right, up, down, 4..11 the turns (down
// after left, up after left, down after right, up after right, left after up, right after up, left
// after down, right after down), each crossing one cell of 12 pixels in `steps` steps. A kind's list
// holds two images per direction (left, right, up, down); pedestrians add two standing images.
std::vector<std::vector<Step>> traffic_sequences(int steps, bool standing) {
  static const int kTurnTo[8] = {4, 3, 4, 3, 1, 2, 1, 2};
  static const int kTurnFrom[8] = {1, 1, 2, 2, 3, 3, 4, 4};
  const int dx[5] = {0, -1, 1, 0, 0}, dy[5] = {0, 0, 0, -1, 1};
  const int px = MAP_CELL / steps;
  std::vector<std::vector<Step>> out;
  for (int n = 0; n < 12; ++n) {
    const int to = n < 4 ? n + 1 : kTurnTo[n - 4];
    const int from = n < 4 ? to : kTurnFrom[n - 4];
    std::vector<Step> q;
    for (int i = 0; i < steps; ++i) {
      // A turn shows the old heading on its first step.
      const int d = i == 0 ? from : to;
      q.push_back({(d - 1) * 2 + i % 2, dx[to] * px, dy[to] * px});
    }
    out.push_back(q);
  }
  if (standing) {
    out.resize(4);
    out.push_back({{8, 0, 0}, {8, 0, 0}, {8, 0, 0}, {9, 0, 0}, {9, 0, 0}});
  }
  return out;
}

// A vehicle kind: cars, taxis, lorries, buses, police, in its colours; two images per heading.
std::vector<Canvas> vehicle_kind(int k) {
  static const uint8_t kBody[9] = {88, 24, 100, 140, 196, 180, 60, 120, 150};
  const uint8_t body = kBody[k % 9], roof = uint8_t(body + 6);
  const int length = k % 7 == 3 ? 12 : k % 5 == 2 ? 11 : 9;   // buses and lorries are longer
  std::vector<Canvas> out;
  for (int d = 1; d <= 4; ++d)
    for (int s = 0; s < 2; ++s) {
      const bool horizontal = d <= 2;
      Canvas c(horizontal ? length : 6, horizontal ? 6 : length);
      const int w = c.w, h = c.h;
      c.rect(0, 0, w, h, body);
      c.rect(horizontal ? 2 : 1, horizontal ? 1 : 2, horizontal ? w - 4 : 4, horizontal ? 4 : h - 4, roof);
      if (k % 9 == 6) c.rect(horizontal ? w / 2 - 1 : 2, horizontal ? 2 : h / 2 - 1, 2, 2, 208 + s * 33);   // police light
      // head lamps in front, tail lights behind
      const uint8_t lamp = 247, tail = 208;
      if (d == 1) c.set(0, 1, lamp), c.set(0, 4, lamp), c.set(w - 1, 1, tail), c.set(w - 1, 4, tail);
      if (d == 2) c.set(w - 1, 1, lamp), c.set(w - 1, 4, lamp), c.set(0, 1, tail), c.set(0, 4, tail);
      if (d == 3) c.set(1, 0, lamp), c.set(4, 0, lamp), c.set(1, h - 1, tail), c.set(4, h - 1, tail);
      if (d == 4) c.set(1, h - 1, lamp), c.set(4, h - 1, lamp), c.set(1, 0, tail), c.set(4, 0, tail);
      if (s) c.set(horizontal ? w / 2 : 0, horizontal ? 0 : h / 2, 3);
      out.push_back(std::move(c));
    }
  return out;
}

// A pedestrian kind: hat, coat and legs in its colours; two steps per heading and two standing.
std::vector<Canvas> pedestrian_kind(int k) {
  static const uint8_t kCoat[9] = {20, 84, 132, 180, 196, 214, 100, 116, 150};
  const uint8_t coat = uint8_t(kCoat[k % 9] + (k / 9) % 4), hat = uint8_t(k % 3 == 0 ? 2 : k % 3 == 1 ? 213 : 176);
  std::vector<Canvas> out;
  for (int f = 0; f < 10; ++f) {
    Canvas c(4, 8);
    c.rect(1, 0, 2, 1, hat);
    c.rect(1, 1, 2, 1, 166);
    c.rect(0, 2, 4, 4, coat);
    const bool step = f < 8 && f % 2;
    c.set(step ? 0 : 1, 6, 2), c.set(step ? 3 : 2, 7, 2), c.set(step ? 0 : 1, 7, 2);
    if (f == 9) c.set(3, 2, 166);   // a wave of the hand
    out.push_back(std::move(c));
  }
  return out;
}

// A marker icon of 16 x 9 pixels: 1..4 an action mark of colour 0..3; 5..24 the owner m (0 none,
// 1..4 colour + 1) of a lot for sale, under construction, being demolished, owned; 30..39 the block
// owners (31..34 type-3 blocks, 36..39 type-2 blocks or one's own).
Canvas marker_icon(int n) {
  static const uint8_t kColour[5] = {14, 208, 209, 210, 211};
  Canvas c(16, 9);
  const auto frame = [&](uint8_t face) {
    c.rect(1, 0, 14, 9, 2);
    c.rect(2, 1, 12, 7, face);
  };
  if (n >= 1 && n <= 4) {   // a planned action: a crosshair
    const uint8_t col = kColour[n];
    for (int i = 3; i < 13; ++i) c.set(i, 4, col);
    for (int j = 0; j < 9; ++j) c.set(8, j, col);
    for (int a = 0; a < 16; ++a)
      for (int b = 0; b < 9; ++b) {
        const int dx = a - 8, dy = (b - 4) * 2;
        if (dx * dx + dy * dy >= 20 && dx * dx + dy * dy <= 34) c.set(a, b, col);
      }
  } else if (n >= 5 && n <= 24) {
    const int kind = (n - 5) / 5, m = (n - 5) % 5;
    frame(kColour[m]);
    const uint8_t ink = m == 0 ? 253 : 1;
    if (kind == 0) {   // for sale: a price tag
      c.rect(5, 3, 6, 3, ink);
      c.set(4, 4, ink);
    } else if (kind == 1) {   // construction: a crane
      c.rect(6, 2, 1, 6, ink);
      c.rect(4, 2, 7, 1, ink);
      c.set(10, 3, ink);
    } else if (kind == 2) {   // demolition: a cross
      for (int i = 0; i < 5; ++i) c.set(6 + i, 2 + i, ink), c.set(10 - i, 2 + i, ink);
    } else {   // owned: a house
      c.rect(5, 4, 6, 3, ink);
      c.set(6, 3, ink), c.set(7, 2, ink), c.set(8, 2, ink), c.set(9, 3, ink);
    }
  } else if (n >= 30 && n <= 39) {
    const int m = n % 5;
    frame(kColour[m]);
    // type-3 blocks show one bar, type-2 blocks two
    c.rect(4, 3, 8, 1, 253);
    if (n >= 35) c.rect(4, 5, 8, 1, 253);
  }
  return c;
}

uint32_t seed_of(const ArtEntry& e) {
  auto it = e.req.find("seed");
  return it == e.req.end() ? kDefaultSeed : uint32_t(std::strtoul(it->second.c_str(), nullptr, 10));
}


}  // namespace

std::vector<Canvas> house_canvases(const City& c, int group) {
  std::vector<Canvas> out;
  for (const HouseImage& h : c.houses)
    if (h.group == group) out.push_back(draw_house(h, kDefaultSeed));
  return out;
}

std::vector<uint8_t> build_city_map(const ArtEntry& e) {
  map m;
  generate_city(m, seed_of(e));
  ScratchStream out;
  if (!out.f || m.write(out.f) != 1) throw ArtError{e.library + " " + e.id + ": the map cannot be written"};
  return out.bytes();
}

std::vector<uint8_t> build_city_resource(const ArtEntry& e, std::string& ext) {
  const int id = std::atoi(e.id.c_str());
  // Every resource of one seed draws on the same city.
  static std::map<uint32_t, City> cities;
  if (!cities.count(seed_of(e))) {
    auto m = std::make_unique<map>();
    cities[seed_of(e)] = generate_city(*m, seed_of(e));
  }
  const City& city = cities[seed_of(e)];
  ext = "QZI";
  for (int g = 0; g < MAP_GROUPS; ++g) {
    if (map_group_resources[g] != id) continue;
    std::vector<Canvas> cs;
    std::vector<int> extras;
    if (g >= 10 && g <= 16) {
      for (const HouseImage& h : city.houses)
        if (h.group == g) {
          cs.push_back(draw_house(h, seed_of(e)));
          extras.push_back(h.type);
        }
      if (cs.empty()) {   // a group without houses keeps one image of an empty lot
        cs.push_back(Canvas(MAP_CELL, MAP_CELL, 114));
        extras.push_back(1);
      }
    } else if (g == 1) {
      for (int t = 0; t < 24; ++t) cs.push_back(street_tile(t));
    } else if (g == 35) {
      for (int k = 0; k < 40; ++k) cs.push_back(marker_icon(k));
    } else if (g == 3 || g == 8 || g == 9) {
      for (int k = 0; k < 11; ++k) cs.push_back(lot_tile(g == 3 ? 0 : g == 9 ? 1 : 2, k));
      if (g == 3)
        for (int t = TILE_AREA_LAWN; t <= TILE_AREA_COBBLES; ++t) cs.push_back(area_tile(t));
    } else if (g == STREET_SQUARE) {
      for (int k = 0; k < TILE_SQUARE; ++k) cs.push_back(area_tile(TILE_AREA_COBBLES));
      cs.push_back(square_picture());
    } else if (g == 4) {
      for (int k = 0; k < 8; ++k) cs.push_back(overlay_image(k));
    } else {
      for (int k = 0; k < 8; ++k) cs.push_back(misc_tile(g, k));
    }
    return list_bytes(cs, extras);
  }
  switch (id) {
    case MAPRES_PALETTE: {
      ext = "QZC";
      const Palette p = read_palette_file(e.data_dir + "/palette.txt");
      palette pe;
      std::memcpy(pe.colours, p.rgb, PAL_BYTES);
      ScratchStream out;
      if (!out.f || pe.write(out.f) != 1) throw ArtError{"mapres 260: the palette cannot be written"};
      return out.bytes();
    }
    case MAPRES_EMPTY_HOUSE:
    case MAPRES_SHADE_MASK: {
      Canvas c(MAP_CELL, MAP_CELL, id == MAPRES_EMPTY_HOUSE ? 0 : 1);
      if (id == MAPRES_SHADE_MASK)
        for (int y = 0; y < MAP_CELL; ++y)
          for (int x = 0; x < MAP_CELL; ++x) c.set(x, y, ((x + y) & 1) ? 1 : 0);
      ImageSource s;
      s.images = {c};
      s.extras = {0};
      images list;
      fill_list(s, list);
      ScratchStream out;
      if (!out.f || list.get(0)->write(out.f) != 1) throw ArtError{"mapres: an image cannot be written"};
      return out.bytes();
    }
    case MAPRES_SQUARE_DECOR: {
      std::vector<Canvas> cs;
      for (int k = 0; k < 5; ++k) cs.push_back(square_decor(k));
      return list_bytes(cs, {});
    }
    case MAPRES_VEHICLES: ext = "QZA"; return anires_steps(vehicle_kind(0), traffic_sequences(3, false));
    case MAPRES_PEDESTRIANS: ext = "QZA"; return anires_steps(pedestrian_kind(0), traffic_sequences(6, true));
    case MAPRES_HOUSE_ANIMS: {
      ext = "QZA";
      std::vector<Canvas> cs;
      for (int k = 0; k < 20; ++k) {
        Canvas c(6, 6);
        c.rect(1, 1, 4, 4, uint8_t(k % 2 ? 76 : 52));
        cs.push_back(std::move(c));
      }
      return anires_bytes(cs, 10);
    }
    case MAPRES_SELECT_MARK: {
      // Four arrows pointing at the lot from the left, right, top and bottom, pulsing in two images.
      ext = "QZA";
      std::vector<Canvas> cs;
      for (int k = 0; k < 4; ++k)
        for (int f = 0; f < 2; ++f) {
          const bool across = k < 2;
          Canvas c(across ? 9 : 9, across ? 9 : 9);
          const uint8_t col = f ? 247 : 210;
          for (int i = 0; i < 9; ++i)
            for (int j = 0; j < 9; ++j) {
              // a triangle whose tip points at the lot
              const int a = k == 0 ? i : k == 1 ? 8 - i : k == 2 ? j : 8 - j;
              const int b = across ? j : i;
              if (std::abs(b - 4) <= (8 - a) / 2) c.set(i, j, col);
            }
          cs.push_back(std::move(c));
        }
      std::vector<std::vector<Step>> seqs;
      for (int k = 0; k < 4; ++k) seqs.push_back({{k * 2, 0, 0}, {k * 2, 0, 0}, {k * 2 + 1, 0, 0}, {k * 2 + 1, 0, 0}});
      return anires_steps(cs, seqs);
    }
    default: break;
  }
  if (id >= MAPRES_VEHICLE_KIND0 && id < MAPRES_VEHICLE_KIND0 + kVehicleKinds)
    return list_bytes(vehicle_kind(id - MAPRES_VEHICLE_KIND0), {});
  if (id >= MAPRES_PEDESTRIAN_KIND0 && id < MAPRES_PEDESTRIAN_KIND0 + kPedestrianKinds)
    return list_bytes(pedestrian_kind(id - MAPRES_PEDESTRIAN_KIND0), {});
  // A building site by house size in pixels and stage: "%02dX%02dB%02d.QZI" (construction: the
  // scaffold rises), "%02dX%02dA%02d.QZI" (demolition: the house comes down).
  int w = 0, h = 0, stage = 0;
  char kind = 0;
  if (std::sscanf(e.id.c_str(), "%2dX%2d%c%2d.QZI", &w, &h, &kind, &stage) == 4 && (kind == 'A' || kind == 'B') &&
      w > 0 && h > 0 && w <= 96 && h <= 96) {
    ext.clear();
    const int stages = kind == 'B' ? 10 : 6;
    const double done = double(std::min(stage, stages)) / stages;
    std::vector<Canvas> cs;
    for (int f = 0; f < 2; ++f) {
      Canvas c(w, h);
      const int built = kind == 'B' ? int(h * done) : int(h * (1.0 - done));
      for (int y = h - built; y < h; ++y)
        for (int x = 0; x < w; ++x) c.set(x, y, ramp(80, 100, 0.3 + 0.3 * ((x / 4 + y / 4) & 1), x, y));
      // scaffold poles and boards
      for (int x = 1; x < w; x += 6) c.rect(x, 0, 1, h, 214);
      for (int y = 3; y < h; y += 6) c.rect(0, y, w, 1, 216);
      // a working lamp that blinks
      c.rect(2 + (f * (w - 6)), 1, 2, 2, f ? 247 : 210);
      if (kind == 'A') c.rect(w / 2 - 2, h - 3 - f, 4, 2, 10);   // dust
      cs.push_back(std::move(c));
    }
    return list_bytes(cs, {});
  }
  throw ArtError{"mapres " + e.id + ": not a resource of the map"};
}

// ---------------------------------------------------------------- checks

bool check_city(map& m, std::string& err) {
  auto fail = [&](const std::string& rule, const std::string& detail) {
    err = rule + ": " + detail;
    return false;
  };
  std::string why;
  if (!m.number_blocks(&why)) return fail("blocks", why + " (at most 48)");
  if (!m.fill_lots(&why)) return fail("lots", why);
  int runs = 0;
  for (int x = 0; x < MAP_GRID_W; ++x)
    for (int y = 0; y < MAP_BLOCK_H; ++y) runs = std::max<int>(runs, m.run_at(x, y));
  if (runs > 255) return fail("runs", std::to_string(runs) + " street runs, at most 255");
  std::set<int> ids;
  std::map<int, int> per_block;
  int hq[4] = {}, public_ground = 0;
  for (int y = 1; y <= MAP_HEIGHT; ++y)
    for (int x = 1; x <= MAP_WIDTH; ++x) {
      if (m.ground(x, y).image != GROUND_HEADER) continue;
      const int id = m.ground(x, y + 1).id;
      if (!ids.insert(id).second) return fail("lot-id", "id " + std::to_string(id) + " twice");
      const ground_entry& e = m.lots[id];
      ++per_block[e.block];
      if (e.house_w) {
        if (e.house_type <= 0 || e.house_type > 46)
          return fail("house-type", "lot " + std::to_string(id) + " has house type " + std::to_string(e.house_type));
        if (e.house_type >= 42 && e.house_type <= 45) ++hq[e.house_type - 42];
        if (e.house_type == 46) ++public_ground;
        if (is_warehouse(e.house_type) && e.house_size > 13)
          return fail("warehouse", "lot " + std::to_string(id) + " has a warehouse of house size " +
                                       std::to_string(e.house_size) + ", at most 13");
      }
    }
  for (const auto& [b, n] : per_block)
    if (n < 6) return fail("block-lots", "block " + std::to_string(b) + " has " + std::to_string(n) + " lots, at least 6");
  for (int k = 0; k < 4; ++k)
    if (hq[k] != 1) return fail("headquarters", std::to_string(hq[k]) + " headquarters of type " + std::to_string(42 + k));
  if (!public_ground) return fail("public-ground", "no lot of house type 46");
  return true;
}

bool verify_city_map(const ArtEntry& e, const std::vector<uint8_t>& bytes, const std::string& game_dir,
                     std::string& err) {
  const std::string who = e.library + " " + e.id + ": ";
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(memory_stream(bytes), std::fclose);
  auto m = std::make_unique<map>();
  if (!f || !m->read_layers(f.get(), false)) {
    err = who + "load: not a map file of version 222 9 with blocks of 57152, 171656 and 28576 bytes";
    return false;
  }
  // The house images of the tree's map resources.
  for (int g = 0; g < MAP_GROUPS; ++g) {
    if (!map_group_resources[g]) continue;
    std::vector<uint8_t> lb;
    std::string why;
    if (!read_tree_entry(game_dir, "mapres", std::to_string(map_group_resources[g]), lb, why)) {
      err = who + "mapres: " + why;
      return false;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> lf(memory_stream(lb), std::fclose);
    auto* list = new images;
    if (!lf || list->read(lf.get()) != 1) {
      delete list;
      err = who + "mapres: group " + std::to_string(g) + " is not an image list";
      return false;
    }
    m->set_group(g, list);
  }
  std::string why;
  if (!check_city(*m, why)) {
    err = who + why;
    return false;
  }
  // The counts the texts of street and block names are sized by.
  int runs = 0, lots = 0;
  for (int x = 0; x < MAP_GRID_W; ++x)
    for (int y = 0; y < MAP_BLOCK_H; ++y) runs = std::max<int>(runs, m->run_at(x, y));
  map_location loc;
  for (int16_t id = m->next_location(1, loc); id; id = m->next_location(0, loc)) ++lots;
  const std::pair<const char*, int> counts[] = {{"blocks", m->get_block_count()}, {"runs", runs}, {"lots", lots}};
  for (const auto& [key, value] : counts) {
    auto it = e.req.find(key);
    if (it != e.req.end() && std::atoi(it->second.c_str()) != value) {
      err = who + key + ": " + std::to_string(value) + ", not " + it->second;
      return false;
    }
  }
  return true;
}

void draw_city_map(Canvas& c, int x, int y, int cell, uint32_t seed) {
  auto m = std::make_unique<map>();
  const City city = generate_city(*m, seed);
  for (int g = 10; g <= 16; ++g) {
    auto* list = new images;
    ImageSource s;
    for (const HouseImage& h : city.houses)
      if (h.group == g) s.images.push_back(draw_house(h, seed)), s.extras.push_back(h.type);
    fill_list(s, *list);
    m->set_group(g, list);
  }
  c.blit(render_city(*m, cell), x, y, false);
}

Canvas render_city(const map& m, int cell) {
  Canvas c(MAP_WIDTH * cell, MAP_HEIGHT * cell, 17);
  for (int y = 1; y <= MAP_HEIGHT; ++y)
    for (int x = 1; x <= MAP_WIDTH; ++x) {
      const int px = (x - 1) * cell, py = (y - 1) * cell;
      const street_cell s = m.street(x, y);
      if (s.kind == STREET_ROAD && s.tile >= 0) {
        const bool walk = s.tile <= TILE_WALK_TL, wet = s.tile == TILE_WATER || s.tile == TILE_WATER_QUAY;
        c.rect(px, py, cell, cell, walk ? 136 : wet ? 226 : 5);
        if (cell >= 3 && !walk && !wet) c.set(px + cell / 2, py + cell / 2, 236);
        continue;
      }
      if (s.kind == STREET_PEDESTRIAN || s.kind == STREET_SQUARE) {
        const bool green = s.kind == STREET_PEDESTRIAN && s.tile >= TILE_AREA_LAWN && s.tile <= TILE_AREA_FLOWERS;
        c.rect(px, py, cell, cell, green ? 118 : s.tile == TILE_AREA_POND ? 226 : 134);
        continue;
      }
      const ground_cell g = m.ground(x, y);
      if (g.id) c.rect(px, py, cell, cell, ramp(112, 116, 0.5, x, y));
    }
  // The houses over the ground.
  for (int y = 1; y <= MAP_HEIGHT; ++y)
    for (int x = 1; x <= MAP_WIDTH; ++x) {
      const int px = (x - 1) * cell, py = (y - 1) * cell;
      const house_cell h = m.house(x, y);
      if (int8_t(h.image) >= 0 && h.w && h.h) {
        const image* img = m.group_image(h.group, h.image);
        for (int j = 0; j < h.h * cell; ++j)
          for (int i = 0; i < h.w * cell; ++i) {
            uint8_t col = 130;
            if (img && img->data && img->mode == IMG_RAW)
              col = img->data[size_t(j * img->height / (h.h * cell)) * img->width + size_t(i * img->width / (h.w * cell))];
            c.set(px + i, py + j, col);
          }
      }
    }
  return c;
}

}  // namespace demo
