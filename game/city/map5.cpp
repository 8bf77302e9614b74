// The map view's rules.
#include "game/city/map5.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "engine/core/qzerror.h"
#include "engine/video/qzimg.h"
#include "engine/video/qzpal.h"
#include "engine/video/qzscrn.h"

// Holds the map view's rules as functions that work on what they are given; the colour cycle alone
// keeps counters of its own. They choose the marker of a lot, the lot under a click and the effect
// of a view code on the selection. For traffic they form a chain: a street tile becomes a class,
// the class a list of exits, and the old and new direction an animation sequence.
// map_render_quarter paints a whole quarter in passes whose order decides what covers what.
int16_t map_marker_icon(const ground_entry& lot, int16_t mode, int16_t colour, int32_t arg,
                        const uint8_t block_owners[2][50]) {
  const int16_t m = lot.owner;   // owner colour + 1, 0 none
  const uint8_t actions = lot.flags & 0x0F;
  const bool own_action = colour >= 0 && colour < 4 && (actions & (1 << colour));
  switch (mode) {
    case MAPVIEW_CATEGORY:
      // The category is a bit set tested against the mask. Going through uint16_t keeps a negative
      // value from spreading its sign into the upper half of the mask.
      if ((uint32_t(uint16_t(lot.category)) & uint32_t(arg)) == 0) return -1;
      return own_action ? int16_t(colour + 1) : int16_t(m + 20);
    case MAPVIEW_OWNED:
      return m ? int16_t(m + 20) : int16_t(-1);
    case MAPVIEW_MINE:
      return m == colour + 1 ? int16_t(m + 20) : int16_t(-1);
    case MAPVIEW_LOCATIONS:
      // Actions come before job flags, and job flags before the owner. The player's own action
      // wins over the others; otherwise the lowest colour is shown. With action bits 1010 and
      // colour 0 the loop stops at c = 1 and gives icon 2.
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
      // Colour 4 shows each owned block, with separate icons for the two arrays: b = 2 gives 32 in
      // array 0 and 37 in array 1. A single player's own blocks take b + 35 in both.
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
    // The counter runs down after the colour is written, so the second entry shows its first
    // colour for 20 steps and its second for 5. Reloading here keeps the counter ready for the
    // next call.
    if (--counter_[i] <= 0) {
      phase_[i] ^= 1;
      counter_[i] = phase_[i] ? kMapBlinks[i].frames_b : kMapBlinks[i].frames_a;
    }
  }
  // Every third step colours 228..232 move down by one place and the old 227 goes to 232. The
  // first colour is saved beforehand because the move overwrites it, and memmove is needed since
  // the ranges overlap.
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

// Each row is a list ending in 0 with at most four exits, which is why the callers' option arrays
// have four places. A class outside 1..11, such as a border class 91..94, gets the empty list.
const int16_t* vehicle_exits(int16_t cls) {
  static const int16_t kExits[12][5] = {{0},          {1, 2, 0},    {3, 4, 0},    {1, 2, 3, 4, 0},
                                        {2, 3, 4, 0}, {1, 3, 4, 0}, {1, 2, 3, 0}, {1, 2, 4, 0},
                                        {1, 3, 0},    {2, 3, 0},    {1, 4, 0},    {2, 4, 0}};
  return kExits[cls >= 1 && cls <= 11 ? cls : 0];
}

// Going straight on gives the direction minus one. A full reversal is drawn like going straight:
// from 4 to 3 gives 2.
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

// The point (500, 60) asks for (350, -30) and gets (260, 0).
void map_centre_view(int32_t x, int32_t y, int16_t& view_x, int16_t& view_y) {
  view_x = int16_t(std::clamp<int32_t>(x - 150, 0, 260));
  view_y = int16_t(std::max<int32_t>(y - 90, 0));
}

// The selection changes only for a new mode and for closing. A location id goes straight back to
// the caller with the selection untouched, and an unknown code or 0 gives an empty step, so the
// loop goes on. Codes -2 and -3 both drop the quarter, but only -2 also returns -1, which tells
// the caller to leave.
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
      // Pressing the button of the mode already shown gives neither sound nor rebuild.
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

namespace {

// The strip w x 12 pixels at (x, y) of page 1 copied into page 2.
void copy_strip(screenbase& from, screenbase& to, int x, int y, int w) {
  for (int r = 0; r < MAP_CELL; r++) {
    const int yy = y + r;
    if (yy < 0 || yy >= MAP_PAGE_H) continue;
    const int x0 = std::max(x, 0), x1 = std::min(x + w, MAP_PAGE_W);
    if (x1 <= x0) continue;
    std::memcpy(to.planes[0] + size_t(yy) * MAP_PAGE_W + size_t(x0), from.planes[0] + size_t(yy) * MAP_PAGE_W + size_t(x0),
                size_t(x1 - x0));
  }
}

void put(image* img, int x, int y) {
  if (img) img->put(int16_t(x), int16_t(y), 1);
}

// One row of a lot frame: first, between (alternating a, b from x1 + 1), last.
void frame_row(const map& m, int group, int x1, int x2, int y, int px0, int py0, int first, int a, int b, int last) {
  // A frame from x1 = 1 to x2 = 5 draws first, a, b, a, last. A frame one cell wide draws first
  // alone.
  put(m.group_image(group, first), px0 + x1 * MAP_CELL, py0 + y * MAP_CELL);
  for (int x = x1 + 1; x < x2; x++)
    put(m.group_image(group, (x - x1) % 2 ? a : b), px0 + x * MAP_CELL, py0 + y * MAP_CELL);
  if (x2 > x1) put(m.group_image(group, last), px0 + x2 * MAP_CELL, py0 + y * MAP_CELL);
}

}  // namespace

void map_render_quarter(const map& m, int col, int row, screenbase& page1, screenbase& page2, image* shade) {
  if (col < 0 || col > 2 || row < 0 || row > 2) {
    SET_ERROR_LOCATION();
    fatal_error("Illegales Stadtviertel (map::generate_pics)");
    return;
  }
  std::memset(page1.planes[0], 0, size_t(MAP_PAGE_W) * MAP_PAGE_H);
  std::memset(page2.planes[0], 0, size_t(MAP_PAGE_W) * MAP_PAGE_H);
  // Cells count from 1: with 50 columns to a quarter, column 1 starts at cell 51, and px0 = -612
  // brings that cell to pixel 0.
  const int ox = col * MAP_QUARTER_W + 1, oy = row * MAP_QUARTER_H + 1;
  // Cells of the quarter in pixels of the page: (x - ox) x 12.
  const int px0 = -ox * MAP_CELL, py0 = -oy * MAP_CELL;
  const auto lot_of = [&](int16_t id) -> const ground_entry* { return id > 0 && id < MAP_LOTS ? &m.lots[id] : nullptr; };
  // Such a house is left out of page 2 in pass 1 and drawn through the shade in pass 3.
  const auto hidden_house = [&](const ground_entry* e) { return e && (e->stage == 1 || (e->flags & 0x20)); };
  page1.on();
  // Pass 1: from the bottom row up, the lot headers' top rows and the houses, with their strips.
  for (int y = oy + MAP_QUARTER_H - 1; y >= oy; y--)
    for (int x = ox; x < ox + MAP_QUARTER_W; x++) {
      const ground_cell g = m.ground(x, y);
      const ground_entry* e = lot_of(g.id);
      if (g.image == GROUND_HEADER && g.w) {
        frame_row(m, g.group, x, x + g.w - 1, y, px0, py0, 4, 0, 1, 6);
        if (e && e->stage == 0) {
          page1.off();
          copy_strip(page1, page2, px0 + x * MAP_CELL, py0 + y * MAP_CELL, g.w * MAP_CELL);
          page1.on();
        }
      }
      const house_cell h = m.house(x, y);
      if (h.image != MAP_NONE && !hidden_house(lot_of(h.id))) {
        image* img = m.group_image(h.group, h.image);
        put(img, px0 + x * MAP_CELL, py0 + y * MAP_CELL);
        // The strip is one cell high and is taken right after the draw, before houses further up
        // are painted. The page is switched off around the direct copy of its memory.
        page1.off();
        copy_strip(page1, page2, px0 + x * MAP_CELL, py0 + y * MAP_CELL, img ? img->width : h.w * MAP_CELL);
        page1.on();
      }
    }
  // Pass 2: the streets.
  for (int y = oy; y < oy + MAP_QUARTER_H; y++)
    for (int x = ox; x < ox + MAP_QUARTER_W; x++) {
      const street_cell s = m.street(x, y);
      if (s.tile >= 0 && s.kind != MAP_NONE) put(m.group_image(s.kind, s.tile), px0 + x * MAP_CELL, py0 + y * MAP_CELL);
    }
  // Pass 3: whole lot frames, then the houses (shaded while they are built or pulled down).
  for (int y = oy; y < oy + MAP_QUARTER_H; y++)
    for (int x = ox; x < ox + MAP_QUARTER_W; x++) {
      const ground_cell g = m.ground(x, y);
      if (g.image == GROUND_HEADER && g.w) {
        // A lot of height 5 at y = 10 ends at y2 = 14: a top row, three middle rows and a bottom
        // row. A height of 0 or 1 leaves the top row alone.
        const int x2 = x + g.w - 1, y2 = y + std::max<int>(g.h, 1) - 1;
        frame_row(m, g.group, x, x2, y, px0, py0, 4, 0, 1, 6);
        for (int yy = y + 1; yy < y2; yy++) frame_row(m, g.group, x, x2, yy, px0, py0, 8, 10, 10, 9);
        if (y2 > y) frame_row(m, g.group, x, x2, y2, px0, py0, 5, 2, 3, 7);
      }
      const house_cell h = m.house(x, y);
      if (h.image == MAP_NONE) continue;
      image* img = m.group_image(h.group, h.image);
      if (!img) continue;
      if (hidden_house(lot_of(h.id)) && shade) {
        image cut;
        cut.cut_out(*img, *shade);
        put(&cut, px0 + x * MAP_CELL, py0 + y * MAP_CELL);
      } else {
        put(img, px0 + x * MAP_CELL, py0 + y * MAP_CELL);
      }
    }
  // Pass 4: the overlay, into both pages.
  for (screenbase* p : {&page1, &page2}) {
    // On the first turn page 1 is still on from pass 3 and has to go off before the loop's page
    // goes on.
    page1.off();
    p->on();
    for (int y = oy; y < oy + MAP_QUARTER_H; y++)
      for (int x = ox; x < ox + MAP_QUARTER_W; x++) {
        const int16_t v = m.overlay(x, y);
        if (v >= 0) put(m.group_image(4, v), px0 + x * MAP_CELL, py0 + y * MAP_CELL);
      }
    p->off();
  }
}

// The position in this table is also the sequence number add_markers uses in the house animations,
// so the order must match that resource.
const map_house_animation kHouseAnimations[10] = {
    {10, 23, 3, 3}, {16, 7, 3, 4},  {19, 1, 6, 8}, {13, 5, 2, 5},  {13, 0, 2, 19},
    {10, 17, 0, 8}, {14, 21, 9, 6}, {12, 3, 0, 6}, {21, 2, 30, 10}, {10, 28, 0, 4},
};

int16_t house_animation_of(uint8_t group, uint8_t image) {
  for (int16_t i = 0; i < 10; i++)
    if (kHouseAnimations[i].group == group && kHouseAnimations[i].image == image) return i;
  return -1;
}

void site_list_name(char* out, size_t size, int width, int height, int stage, bool demolition) {
  // A 36 x 48 site in stage 3 of its demolition gives 36X48A03.QZI.
  std::snprintf(out, size, "%02dX%02d%c%02d.QZI", width, height, demolition ? 'A' : 'B', stage);
}

int16_t pedestrian_class(const street_cell& c) {
  // The pedestrian street is class 5 whatever its tile, so it is tested before the tile is looked
  // at. For other kinds the two tables run in parallel: tile 6 stands at position 5 and gives
  // class 7.
  if (c.kind == STREET_PEDESTRIAN) return 5;
  if (c.kind == MAP_NONE || c.tile < 0) return 0;
  static constexpr int8_t kTiles[] = {0, 1, 2, 3, 4, 6, 5, 7, 22, 23, 24, 25};
  static constexpr int16_t kClasses[] = {1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13};
  for (size_t i = 0; i < std::size(kTiles); i++)
    if (kTiles[i] == c.tile) return kClasses[i];
  return 0;
}

int16_t vehicle_class(const street_cell& c) {
  if (c.kind == MAP_NONE || c.tile < 0) return 0;
  // The position plus one is the class, so the order counts: tile 9 is class 1, along the x axis,
  // and tile 8 is class 2, along the y axis.
  static constexpr int8_t kTiles[] = {9, 8, 10, 13, 15, 12, 14, 18, 19, 20, 21};
  for (size_t i = 0; i < std::size(kTiles); i++)
    if (kTiles[i] == c.tile) return int16_t(i + 1);
  return 0;
}

bool pedestrian_stands(int16_t kind) {
  for (int16_t k : {6, 9, 15, 16, 23, 24, 25, 32, 33, 34, 35, 41, 42, 44, 50, 51, 53})
    if (k == kind) return true;
  return false;
}
