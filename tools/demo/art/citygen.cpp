// The seeded city: streets around 36 blocks, lots in rows, houses by the quarter's character, and
// the map resources drawn for it.
#include "tools/demo/art/citygen.h"

#include <algorithm>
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
// Vertical streets (x) and horizontal streets (y): two of each per quarter.
constexpr int kStreetX[] = {1, 26, 51, 76, 101, 126};
constexpr int kStreetY[] = {1, 16, 31, 46, 61, 76};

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

// The image group of a lot's frame tiles by quarter: gardens in the villas and the suburb, quays
// with water in the harbour, paving elsewhere.
int ground_group(int q) { return q == 1 || q == 8 ? 7 : q == 6 || q == 7 ? 8 : 3; }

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

  auto road = [&](int x, int y, int8_t tile) { m.set_street(x, y, street_cell{STREET_ROAD, tile}); };
  // Streets: the vertical ones first, then the horizontal ones with their crossings.
  for (int x : kStreetX)
    for (int y = 1; y <= MAP_HEIGHT - 1; ++y) road(x, y, TILE_ROAD_V);
  for (int y : kStreetY)
    for (int x = 1; x <= MAP_WIDTH - 1; ++x)
      road(x, y, std::find(std::begin(kStreetX), std::end(kStreetX), x) != std::end(kStreetX) ? TILE_CROSSING
                                                                                               : TILE_ROAD_H);

  int16_t next_id = 1;
  bool hq_placed[4] = {};
  bool public_placed = false;
  for (int by = 0; by < 6; ++by)
    for (int bx = 0; bx < 6; ++bx) {
      const int x0 = kStreetX[bx] + 1, x1 = bx < 5 ? kStreetX[bx + 1] - 1 : MAP_WIDTH - 1;
      const int y0 = kStreetY[by] + 1, y1 = by < 5 ? kStreetY[by + 1] - 1 : MAP_HEIGHT - 1;
      const int q = ((y0 - 1) / MAP_QUARTER_H) * 3 + (x0 - 1) / MAP_QUARTER_W;
      const Quarter& qu = kQuarters[q];
      // The block is numbered from the street on its left.
      road(kStreetX[bx], (y0 + y1) / 2, TILE_SEED_RIGHT);
      for (int ly = y0; ly <= y1;) {
        int lh = 7;
        if (y1 - ly + 1 < 14 && y1 - ly + 1 >= 7) lh = y1 - ly + 1 >= 10 ? (y1 - ly + 1) / 2 : y1 - ly + 1;
        if (y1 - ly + 1 < lh) lh = y1 - ly + 1;
        if (lh < 3) break;
        for (int lx = x0; lx <= x1;) {
          int lw = qu.lot_w;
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

Canvas street_tile(int tile) {
  Canvas c(MAP_CELL, MAP_CELL);
  for (int y = 0; y < MAP_CELL; ++y)
    for (int x = 0; x < MAP_CELL; ++x) c.set(x, y, ramp(5, 8, 0.3 + 0.4 * (((x * 7 + y * 3) % 5) / 5.0), x, y));
  const bool v = tile == TILE_ROAD_V || tile == TILE_SEED_RIGHT, hz = tile == TILE_ROAD_H || tile == TILE_SEED_UP;
  // kerbs and the dashed middle line
  if (v) {
    c.rect(0, 0, 1, MAP_CELL, 11), c.rect(MAP_CELL - 1, 0, 1, MAP_CELL, 11);
    for (int y = 1; y < MAP_CELL; y += 6) c.rect(6, y, 1, 3, 150);
  }
  if (hz) {
    c.rect(0, 0, MAP_CELL, 1, 11), c.rect(0, MAP_CELL - 1, MAP_CELL, 1, 11);
    for (int x = 1; x < MAP_CELL; x += 6) c.rect(x, 6, 3, 1, 150);
  }
  if (tile == TILE_SEED_RIGHT || tile == TILE_SEED_UP) c.rect(v ? 0 : 5, v ? 5 : 0, v ? 2 : 2, 2, 60);   // a street lamp
  if (tile == TILE_CROSSING) {
    // zebra stripes on the four sides and the signal lights (blinking colours) at two corners
    for (int k = 2; k < MAP_CELL - 2; k += 2) {
      c.rect(k, 0, 1, 2, 150), c.rect(k, MAP_CELL - 2, 1, 2, 150);
      c.rect(0, k, 2, 1, 150), c.rect(MAP_CELL - 2, k, 2, 1, 150);
    }
    c.set(0, 0, 235), c.set(MAP_CELL - 1, MAP_CELL - 1, 237);
  }
  if (!v && !hz && tile != TILE_CROSSING) {   // squares and pedestrian areas: cobbles
    for (int y = 0; y < MAP_CELL; ++y)
      for (int x = 0; x < MAP_CELL; ++x) c.set(x, y, ((x / 3 + y / 3) & 1) ? 134 : 130);
  }
  return c;
}

// The frame tiles of a lot (0, 1 top edge, 2, 3 bottom edge, 4 / 6 top corners, 5 / 7 bottom
// corners, 8 / 9 left and right edges, 10 inside) in one of three styles: 0 paving with a kerb,
// 1 a garden with a hedge, 2 a quay of planks whose bottom edge is harbour water.
Canvas lot_tile(int style, int n) {
  Canvas c(MAP_CELL, MAP_CELL);
  const bool top = n == 0 || n == 1 || n == 4 || n == 6, bottom = n == 2 || n == 3 || n == 5 || n == 7;
  const bool left = n == 4 || n == 5 || n == 8, right = n == 6 || n == 7 || n == 9;
  for (int y = 0; y < MAP_CELL; ++y)
    for (int x = 0; x < MAP_CELL; ++x) {
      uint8_t col;
      if (style == 0)   // flagstones with joints
        col = (x % 6 == 0 || y % 6 == ((x / 6) % 2) * 3) ? 130 : ramp(133, 140, 0.3 + 0.1 * ((x * 5 + y * 3) % 4), x, y);
      else if (style == 1)   // lawn
        col = ramp(113, 121, 0.35 + 0.25 * (((x * 3 + y * 7) % 5) / 5.0), x, y);
      else   // planks
        col = y % 4 == 3 ? 214 : ramp(216, 221, 0.4 + 0.1 * ((x + y * 5) % 3), x, y);
      c.set(x, y, col);
    }
  const uint8_t edge = style == 0 ? 150 : style == 1 ? 112 : 213;
  const int depth = style == 1 ? 2 : 1;
  if (top) c.rect(0, 0, MAP_CELL, depth, edge);
  if (left) c.rect(0, 0, depth, MAP_CELL, edge);
  if (right) c.rect(MAP_CELL - depth, 0, depth, MAP_CELL, edge);
  if (bottom) {
    if (style == 2) {   // harbour water below the quay (the rotating water colours)
      for (int y = 5; y < MAP_CELL; ++y)
        for (int x = 0; x < MAP_CELL; ++x) c.set(x, y, uint8_t(224 + (x + 2 * y) % 8));
      c.rect(0, 4, MAP_CELL, 1, 212);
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

std::vector<uint8_t> anires_bytes(const std::vector<Canvas>& cs, int sequences) {
  ImageSource s;
  s.images = cs;
  s.extras.assign(cs.size(), 0);
  images list;
  fill_list(s, list);
  std::vector<std::unique_ptr<asq>> seqs;
  std::vector<asq*> table;
  for (int k = 0; k < sequences; ++k) {
    auto q = std::make_unique<asq>();
    const int n = std::max(1, int(cs.size()) / sequences);
    q->count = int16_t(n);
    q->steps = new asq_step[size_t(n)];
    for (int i = 0; i < n; ++i) {
      q->steps[i].index = int16_t((k * n + i) % int(cs.size()));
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
    } else if (g == 3 || g == 7 || g == 8) {
      for (int k = 0; k < 11; ++k) cs.push_back(lot_tile(g == 3 ? 0 : g == 7 ? 1 : 2, k));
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
      for (int k = 0; k < 5; ++k) cs.push_back(misc_tile(27 + k, k));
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
        c.rect(px, py, cell, cell, 5);
        if (cell >= 3) c.set(px + cell / 2, py + cell / 2, 236);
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
