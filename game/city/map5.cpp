// The map view's rules.
#include "game/city/map5.h"

#include <algorithm>
#include <cstring>

#include "engine/video/qzpal.h"

int16_t map_marker_icon(const ground_entry& lot, int16_t mode, int16_t colour, int32_t arg,
                        const uint8_t block_owners[2][50]) {
  const int16_t m = lot.owner;   // owner colour + 1, 0 none
  const uint8_t actions = lot.flags & 0x0F;
  const bool own_action = colour >= 0 && colour < 4 && (actions & (1 << colour));
  switch (mode) {
    case MAPVIEW_CATEGORY:
      if ((uint32_t(uint16_t(lot.category)) & uint32_t(arg)) == 0) return -1;
      return own_action ? int16_t(colour + 1) : int16_t(m + 20);
    case MAPVIEW_OWNED:
      return m ? int16_t(m + 20) : int16_t(-1);
    case MAPVIEW_MINE:
      return m == colour + 1 ? int16_t(m + 20) : int16_t(-1);
    case MAPVIEW_LOCATIONS:
      if (actions) {
        if (own_action) return int16_t(colour + 1);
        for (int16_t c = 0; c < 4; c++)
          if (actions & (1 << c)) return int16_t(c + 1);
      }
      if (lot.flags & 0x80) return int16_t(m + 5);
      if (lot.flags & 0x40) return int16_t(m + 10);
      if (lot.flags & 0x20) return int16_t(m + 15);
      return m ? int16_t(m + 20) : int16_t(-1);
    case MAPVIEW_MARKET:
      if (lot.flags & 0x80) return int16_t(m + 5);
      return m ? int16_t(m + 20) : int16_t(-1);
    case MAPVIEW_BLOCKS: {
      if (!block_owners || arg < 0 || arg > 1 || lot.block >= 50) return -1;
      const int16_t b = block_owners[arg][lot.block];
      if (!b) return -1;
      if (colour == 4) return int16_t(b + arg * 5 + 30);
      return b == colour + 1 ? int16_t(b + 35) : int16_t(-1);
    }
    default:
      return -1;
  }
}

int16_t map_hit_cell(const map& m, int cx, int cy) {
  if (cx < 0 || cy < 0 || cx >= MAP_GRID_W || cy >= MAP_GRID_H) return 0;
  const auto selectable = [&](int16_t id) { return id > 0 && id < MAP_LOTS && m.lots[id].selectable; };
  const ground_cell g = m.ground(cx, cy);
  if (g.w != 0 && cy + 1 < MAP_GRID_H) {
    const int16_t below = m.ground(cx, cy + 1).id;
    if (selectable(below)) return below;
  }
  return selectable(g.id) ? g.id : int16_t(0);
}

const map_blink kMapBlinks[6] = {
    {{63, 63, 63}, {34, 34, 34}, 10, 10}, {{63, 63, 0}, {4, 60, 58}, 20, 5},  {{54, 54, 54}, {63, 12, 12}, 10, 3},
    {{50, 50, 50}, {0, 0, 0}, 12, 1},     {{60, 60, 60}, {10, 10, 10}, 14, 2}, {{58, 58, 58}, {0, 6, 58}, 8, 8},
};

void map_palette_cycle::reset() {
  for (int i = 0; i < 6; i++) {
    counter_[i] = kMapBlinks[i].frames_a;
    phase_[i] = 0;
  }
  frame_ = 0;
}

bool map_palette_cycle::step(palette& pal) {
  bool changed = false;
  for (int i = 0; i < 6; i++) {
    if (counter_[i] <= 0) counter_[i] = phase_[i] ? kMapBlinks[i].frames_b : kMapBlinks[i].frames_a;
    const uint8_t* c = phase_[i] ? kMapBlinks[i].b : kMapBlinks[i].a;
    uint8_t* dst = &pal.colours[3 * (kBlinkFirst + i)];
    if (std::memcmp(dst, c, 3) != 0) {
      std::memcpy(dst, c, 3);
      changed = true;
    }
    if (--counter_[i] <= 0) {
      phase_[i] ^= 1;
      counter_[i] = phase_[i] ? kMapBlinks[i].frames_b : kMapBlinks[i].frames_a;
    }
  }
  if (++frame_ % 3 == 0) {
    uint8_t first[3];
    std::memcpy(first, &pal.colours[3 * 227], 3);
    std::memmove(&pal.colours[3 * 227], &pal.colours[3 * 228], 3 * 5);
    std::memcpy(&pal.colours[3 * 232], first, 3);
    uint8_t t[3];
    std::memcpy(t, &pal.colours[3 * 224], 3);
    std::memcpy(&pal.colours[3 * 224], &pal.colours[3 * 225], 3);
    std::memcpy(&pal.colours[3 * 225], t, 3);
    changed = true;
  }
  return changed;
}

const int16_t* vehicle_exits(int16_t cls) {
  static const int16_t kExits[12][5] = {{0},          {1, 2, 0},    {3, 4, 0},    {1, 2, 3, 4, 0},
                                        {2, 3, 4, 0}, {1, 3, 4, 0}, {1, 2, 3, 0}, {1, 2, 4, 0},
                                        {1, 3, 0},    {2, 3, 0},    {1, 4, 0},    {2, 4, 0}};
  return kExits[cls >= 1 && cls <= 11 ? cls : 0];
}

int16_t vehicle_sequence(int16_t from, int16_t to) {
  if (from == to || from < 1 || from > 4) return int16_t(to - 1);
  // Turns: left after up 8, after down 10; right after up 9, after down 11; up after left 5, after
  // right 7; down after left 4, after right 6.
  switch (to) {
    case 1:
      return from == 3 ? 8 : from == 4 ? 10 : 0;
    case 2:
      return from == 3 ? 9 : from == 4 ? 11 : 1;
    case 3:
      return from == 1 ? 5 : from == 2 ? 7 : 2;
    case 4:
      return from == 1 ? 4 : from == 2 ? 6 : 3;
    default:
      return 0;
  }
}

const int16_t* pedestrian_exits(int16_t cls) {
  static const int16_t kExits[14][5] = {{0},          {1, 2, 0}, {5, 6, 0}, {3, 4, 0}, {7, 8, 0},
                                        {1, 6, 3, 8, 0}, {1, 3, 0}, {2, 7, 0}, {5, 4, 0}, {6, 8, 0},
                                        {1, 3, 0},    {2, 7, 0}, {5, 4, 0}, {6, 8, 0}};
  return kExits[cls >= 1 && cls <= 13 ? cls : 0];
}

void map_centre_view(int32_t x, int32_t y, int16_t& view_x, int16_t& view_y) {
  view_x = int16_t(std::clamp<int32_t>(x - 150, 0, 260));
  view_y = int16_t(std::max<int32_t>(y - 90, 0));
}

map_selection_step map_select_step(map_selection& s, int16_t code, bool simple) {
  map_selection_step r;
  if (code > 0) {
    r.result = code;
    return r;
  }
  if (code == -1) code = -3;
  if (code >= -6 && code <= -4 && simple) {
    r.rebuild = true;
    return r;
  }
  switch (code) {
    case -4:
      if (s.mode == MAPVIEW_LOCATIONS) return r;
      s.mode = MAPVIEW_LOCATIONS;
      r.sound = "78";
      r.rebuild = true;
      return r;
    case -5:
      if (s.mode == MAPVIEW_BLOCKS && s.array == 1) return r;
      s.mode = MAPVIEW_BLOCKS;
      s.array = 1;
      r.sound = "80";
      r.rebuild = true;
      return r;
    case -6:
      if (s.mode == MAPVIEW_BLOCKS && s.array == 0) return r;
      s.mode = MAPVIEW_BLOCKS;
      s.array = 0;
      r.sound = "79";
      r.rebuild = true;
      return r;
    case -3:
      s.quarter = -1;
      r.close = true;
      return r;
    case -2:
      s.quarter = -1;
      r.close = true;
      r.sound = "18";
      r.result = -1;
      return r;
    default:
      return r;
  }
}
