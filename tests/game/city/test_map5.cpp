// The map view's rules: marker icons by mode and lot state, the hit test at header and body cells,
// the map colours over 60 frames, the traffic's exits and turns, centring and button positions.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/video/qzpal.h"
#include "game/city/map5.h"

namespace {

// Gives a lot with just the fields map_marker_icon is tested on. The default category 8 and block
// 3 suit most rows: 8 lies in the masks used below, and block 3 is the one with entries in the
// owners table.
ground_entry lot_with(uint8_t owner, uint8_t flags, int16_t category = 8, uint8_t block = 3) {
  ground_entry e;
  e.owner = owner;
  e.flags = flags;
  e.category = category;
  e.block = block;
  return e;
}

TEST(MapView, MarkerIconByModeAndLotState) {
  uint8_t owners[2][50] = {};
  // Owners are stored as colour + 1, so 0 can mean unclaimed; the same holds for
  // ground_entry::owner, where 1 is colour 0.
  owners[0][3] = 2;   // block 3: colour 1 in array 0, colour 3 in array 1
  owners[1][3] = 4;
  struct row {
    const char* what;
    ground_entry lot;
    int16_t mode, colour;
    // Its meaning follows the mode: a mask of categories in mode 0 and the index of the owner
    // array in mode 5. The other rows pass 0.
    int32_t arg;
    int16_t icon;
  };
  // The expected icons follow sums. An action mark in bit n gives n + 1: 0x86 has bits 1 and 2,
  // and colour 2 gets its own mark, icon 3, instead of the lower one. Otherwise a base is added to
  // the stored owner: 5 for a sale, 10 for construction, 15 for demolition, 20 for plain
  // ownership, so 0xC0 with owner 2 gives 5 + 2 = 7, the sale going before the construction. In
  // mode 5, colour 4 accepts any claimed block, while another colour must match the owner.
  const row rows[] = {
      {"category in the mask", lot_with(2, 0, 8), 0, 0, 8 | 32, 22},
      {"category in the mask, own action", lot_with(2, 0x01, 8), 0, 0, 8, 1},
      {"category not in the mask", lot_with(2, 0, 64), 0, 0, 8, -1},
      {"owned", lot_with(3, 0), 1, 0, 0, 23},
      {"not owned", lot_with(0, 0), 1, 0, 0, -1},
      {"mine", lot_with(1, 0), 2, 0, 0, 21},
      {"someone else's", lot_with(2, 0), 2, 0, 0, -1},
      {"for sale before construction", lot_with(2, 0xC0), 3, 0, 0, 7},
      {"under construction", lot_with(2, 0x40), 3, 0, 0, 12},
      {"being demolished", lot_with(0, 0x20), 3, 0, 0, 15},
      {"owned only", lot_with(4, 0), 3, 0, 0, 24},
      {"nothing", lot_with(0, 0), 3, 0, 0, -1},
      {"own action over the others", lot_with(2, 0x86), 3, 2, 0, 3},
      {"another's action: the first colour", lot_with(2, 0x8C), 3, 0, 0, 3},
      {"market: for sale", lot_with(0, 0x80), 4, 0, 0, 5},
      {"market: owned", lot_with(2, 0x40), 4, 0, 0, 22},
      {"blocks, colour 4, array 0", lot_with(0, 0), 5, 4, 0, 32},
      {"blocks, colour 4, array 1", lot_with(0, 0), 5, 4, 1, 39},
      {"blocks, the owner's colour", lot_with(0, 0), 5, 1, 0, 37},
      {"blocks, another colour", lot_with(0, 0), 5, 0, 0, -1},
      {"blocks, unclaimed block", lot_with(0, 0, 8, 4), 5, 4, 0, -1},
  };
  for (const row& r : rows) EXPECT_EQ(map_marker_icon(r.lot, r.mode, r.colour, r.arg, owners), r.icon) << r.what;
}

TEST(MapView, HitTestPrefersTheLotBelowAHeader) {
  auto m = std::make_unique<map>();
  // A header cell of lot 7 at (10, 5) above a body cell of lot 8 at (10, 6).
  ground_cell header;
  // The size is what sets a header cell apart here; the body cells below keep the default w and h
  // and carry only the id.
  header.w = 3;
  header.h = 2;
  header.id = 7;
  m->set_ground(10, 5, header);
  ground_cell body;
  body.id = 8;
  m->set_ground(10, 6, body);
  m->set_ground(11, 5, body);
  struct row {
    uint8_t sel7, sel8;
    int cx, cy;
    int16_t id;
  };
  // On the header cell the selectable lot beneath wins, and lot 7 is the fallback when lot 8
  // cannot be selected. A body cell has no such fallback: (10, 6) with only lot 7 selectable gives
  // 0. Column 200 is past the map's edge and must give 0 too.
  const row rows[] = {
      {1, 1, 10, 5, 8}, {1, 0, 10, 5, 7}, {0, 0, 10, 5, 0}, {0, 1, 10, 6, 8},
      {1, 0, 10, 6, 0}, {0, 1, 11, 5, 8}, {1, 1, 200, 5, 0},
  };
  for (const row& r : rows) {
    // Both marks are set anew for each row, since the rows share one map.
    m->lots[7].selectable = r.sel7;
    m->lots[8].selectable = r.sel8;
    // The marks are cast to int because a uint8_t would be streamed as a character.
    EXPECT_EQ(map_hit_cell(*m, r.cx, r.cy), r.id) << r.cx << "," << r.cy << " " << int(r.sel7) << int(r.sel8);
  }
}

TEST(MapView, MapColoursOverSixtyFrames) {
  palette pal;
  // A colour takes three bytes, and the first of each now holds its distance from 224: 227 starts
  // with 3 and 232 with 8. Any later shift can be read from that one byte.
  for (int i = 224; i < 233; i++) pal.colours[3 * i] = uint8_t(i - 224);
  map_palette_cycle c;
  c.reset();
  std::vector<int> switches(6, 0);
  std::vector<int> last(6, -1);
  for (int f = 1; f <= 60; f++) {
    c.step(pal);
    for (int i = 0; i < 6; i++) {
      // Entries 233 to 238 belong to blinks 0 to 5. An entry equal to its blink's colour a counts
      // as phase 0, anything else as phase 1.
      const int phase = std::memcmp(&pal.colours[3 * (233 + i)], kMapBlinks[i].a, 3) == 0 ? 0 : 1;
      // The starting -1 keeps frame 1 from counting as a switch.
      if (last[i] >= 0 && phase != last[i]) switches[i]++;
      last[i] = phase;
    }
    // Every third frame 227..232 rotate by one and 224/225 swap.
    if (f == 3) {
      // Each entry takes the value of its upper neighbour, so 227 gets the 4 of 228 and 232 gets
      // the 3 that wrapped round from 227.
      EXPECT_EQ(pal.colours[3 * 227], 4);
      EXPECT_EQ(pal.colours[3 * 232], 3);
      EXPECT_EQ(pal.colours[3 * 224], 1);
      EXPECT_EQ(pal.colours[3 * 225], 0);
    }
  }
  // 60 frames: blink 0 (10/10) switches at 11, 21, .. 51; blink 1 (20/5) at 21, 26, 46, 51; blink 2
  // (10/3) at 11, 14, 24, 27, 37, 40, 50, 53; blink 3 (12/1) at 13, 14, 26, 27, 39, 40, 52, 53; blink 4
  // (14/2) at 15, 17, 31, 33, 47, 49; blink 5 (8/8) every 8 frames from 9 on.
  EXPECT_EQ(switches, (std::vector<int>{5, 4, 8, 8, 6, 7}));
  // Twenty rotations bring 227..232 round to the start with two more steps.
  EXPECT_EQ(pal.colours[3 * 227], 5);
  // Twenty swaps are an even number, so 224 and 225 are back in their first order.
  EXPECT_EQ(pal.colours[3 * 224], 0);
}

TEST(MapView, TrafficExitsTurnsAndLights) {
  // Exit lists end with 0, and this walk relies on it. A class without exits must therefore still
  // return a pointer to a 0, as class 12 does.
  const auto exits = [](const int16_t* e) {
    std::vector<int16_t> v;
    while (*e) v.push_back(*e++);
    return v;
  };
  // The vectors compare in order, so the sequence of the exits is fixed as well as their set.
  EXPECT_EQ(exits(vehicle_exits(1)), (std::vector<int16_t>{1, 2}));
  EXPECT_EQ(exits(vehicle_exits(3)), (std::vector<int16_t>{1, 2, 3, 4}));
  EXPECT_EQ(exits(vehicle_exits(7)), (std::vector<int16_t>{1, 2, 4}));
  EXPECT_EQ(exits(vehicle_exits(11)), (std::vector<int16_t>{2, 4}));
  EXPECT_TRUE(exits(vehicle_exits(12)).empty());
  // Classes 91 to 94 force directions 1 to 4; for an ordinary class such as 3 the answer 0 means
  // no direction is forced.
  for (int16_t cls = 91; cls <= 94; cls++) EXPECT_EQ(forced_direction(cls), cls - 90);
  EXPECT_EQ(forced_direction(3), 0);
  struct turn {
    int16_t from, to, sequence;
  };
  // Going straight on uses sequences 0 to 3 and the eight turns use 4 to 11, each number once. The
  // pairs 1 with 2 and 3 with 4 are not in the table. The first entry spells out its type because
  // the element type cannot be deduced from bare braces.
  for (const turn t : {turn{1, 1, 0}, {2, 2, 1}, {3, 3, 2}, {4, 4, 3}, {3, 1, 8}, {4, 1, 10}, {3, 2, 9}, {4, 2, 11},
                       {1, 3, 5}, {2, 3, 7}, {1, 4, 4}, {2, 4, 6}})
    EXPECT_EQ(vehicle_sequence(t.from, t.to), t.sequence) << t.from << " to " << t.to;
  EXPECT_EQ(exits(pedestrian_exits(5)), (std::vector<int16_t>{1, 6, 3, 8}));
  EXPECT_EQ(exits(pedestrian_exits(10)), exits(pedestrian_exits(6)));
  EXPECT_EQ(exits(pedestrian_exits(13)), (std::vector<int16_t>{6, 8}));
  // Reversing twice must give the code back, which makes the codes 1 to 8 fall into pairs such as
  // 1 with 2 and 7 with 8.
  for (int16_t code = 1; code <= 8; code++) EXPECT_EQ(pedestrian_reverse(pedestrian_reverse(code)), code);
  EXPECT_EQ(pedestrian_reverse(1), 2);
  EXPECT_EQ(pedestrian_reverse(8), 7);
  int16_t phase = 1;
  std::vector<int16_t> phases;
  // Each result is fed into the next call; the starting phase 1 is not recorded, so the list
  // begins with 2 and shows the wrap from 4 to 1.
  for (int i = 0; i < 5; i++) phases.push_back(phase = next_light_phase(phase));
  EXPECT_EQ(phases, (std::vector<int16_t>{2, 3, 4, 1, 2}));
}

TEST(MapView, CentringAndButtons) {
  struct row {
    int32_t x, y;
    int16_t vx, vy;
  };
  // The view starts 150 left of and 90 above the point, within limits: x 300 gives 150 and y 200
  // gives 110. x 100 would give -50 and stops at 0, x 590 would give 440 and stops at 260. x 410
  // and y 90 land exactly on a limit.
  for (const row r : {row{300, 200, 150, 110}, {100, 50, 0, 0}, {590, 350, 260, 260}, {410, 90, 260, 0}}) {
    int16_t vx, vy;
    map_centre_view(r.x, r.y, vx, vy);
    EXPECT_EQ(vx, r.vx) << r.x;
    EXPECT_EQ(vy, r.vy) << r.y;
  }
  EXPECT_TRUE(map_buttons_first(140));
  EXPECT_FALSE(map_buttons_first(141));
}

}  // namespace

namespace {

TEST(MapView, SelectionResultsAndSounds) {
  struct row {
    const char* what;
    map_selection before;
    int16_t code;
    bool simple;
    int16_t result;
    const char* sound;
    bool rebuild, close;
    map_selection after;
  };
  // The fields are quarter, mode and owner array, in that order.
  const map_selection loc{4, MAPVIEW_LOCATIONS, 1}, blocks0{4, MAPVIEW_BLOCKS, 0}, blocks1{4, MAPVIEW_BLOCKS, 1};
  // A positive code is a lot and comes back as the result; negative codes are buttons. Closing
  // sets the quarter to -1 but keeps mode and array, and only leaving returns -1, which tells it
  // from going back. Pressing the button of the blocks already shown changes nothing. In simple
  // mode -5 asks for a rebuild and leaves the selection as it was.
  const row rows[] = {
      {"a lot", loc, 17, false, 17, nullptr, false, false, loc},
      {"status button in mode 3", loc, -4, false, 0, nullptr, false, false, loc},
      {"status button in mode 5", blocks1, -4, false, 0, "78", true, false, {4, MAPVIEW_LOCATIONS, 1}},
      {"type-2 blocks", loc, -5, false, 0, "80", true, false, blocks1},
      {"type-2 blocks again", blocks1, -5, false, 0, nullptr, false, false, blocks1},
      {"type-3 blocks", blocks1, -6, false, 0, "79", true, false, blocks0},
      {"type-3 blocks again", blocks0, -6, false, 0, nullptr, false, false, blocks0},
      {"right button is back", loc, -1, false, 0, nullptr, false, true, {-1, MAPVIEW_LOCATIONS, 1}},
      {"back to the quarters", blocks0, -3, false, 0, nullptr, false, true, {-1, MAPVIEW_BLOCKS, 0}},
      {"leave", loc, -2, false, -1, "18", false, true, {-1, MAPVIEW_LOCATIONS, 1}},
      {"simple: a mode button rebuilds only", loc, -5, true, 0, nullptr, true, false, loc},
      {"simple: leave", loc, -2, true, -1, "18", false, true, {-1, MAPVIEW_LOCATIONS, 1}},
  };
  for (const row& r : rows) {
    // map_select_step changes the selection in place, so it works on a copy and the row stays
    // intact.
    map_selection s = r.before;
    const map_selection_step st = map_select_step(s, r.code, r.simple);
    EXPECT_EQ(st.result, r.result) << r.what;
    // EXPECT_STREQ accepts null pointers and matches null only with null, so nullptr in a row
    // demands that no sound is given.
    EXPECT_STREQ(st.sound, r.sound) << r.what;
    EXPECT_EQ(st.rebuild, r.rebuild) << r.what;
    EXPECT_EQ(st.close, r.close) << r.what;
    EXPECT_EQ(s.quarter, r.after.quarter) << r.what;
    EXPECT_EQ(s.mode, r.after.mode) << r.what;
    EXPECT_EQ(s.array, r.after.array) << r.what;
  }
  // Colour 4 is the one that makes map_marker_icon show claimed blocks whoever owns them; in the
  // locations mode the player's colour passes through unchanged.
  EXPECT_EQ(map_build_colour(MAPVIEW_BLOCKS, 2), 4);
  EXPECT_EQ(map_build_colour(MAPVIEW_LOCATIONS, 2), 2);
}

}  // namespace

// ---------------------------------------------------------------- the quarter pictures

#include "engine/video/qzscrn.h"
#include "map_fixture.h"
#include "tests/support/zemo_test.h"

namespace {

// A list of n images of w x h, image i in colour base + i with a frame of colour base + 30.
images* tiles(int n, uint16_t w, uint16_t h, uint8_t base) {
  images* list = new images(int16_t(n));
  for (int i = 0; i < n; i++) {
    std::vector<uint8_t> px(size_t(w) * h, uint8_t(base + i));
    // Only the top row and left column take the frame colour. Samples must avoid them, since lists
    // can share a number: the lot frames' 40 + 30 is also the house colour 70.
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
        if (x == 0 || y == 0) px[size_t(y) * w + size_t(x)] = uint8_t(base + 30);
    list->get(int16_t(i))->set_data(px.data(), w, h, IMG_RAW);
  }
  // The list comes from new, so the caller must see to its ownership.
  return list;
}

// A small quarter 1/1 (cells 51..100 x 31..60): two lots with houses, one in stage 1, a street, an
// overlay mark.
std::unique_ptr<map> synthetic_quarter() {
  auto m = std::make_unique<map>();
  m->set_group(0, tiles(11, 12, 12, 40));   // lot frame tiles
  m->set_group(1, tiles(22, 12, 12, 10));   // street tiles
  m->set_group(4, tiles(1, 12, 12, 90));    // overlay
  // 24 pixels are two cells of 12, matching the 2 x 2 houses placed below.
  m->set_group(10, tiles(1, 24, 24, 70));   // houses
  const int ox = 51, oy = 31;
  map_test::lot(*m, ox + 2, oy + 2, 4, 3, 5);
  map_test::lot(*m, ox + 10, oy + 2, 4, 3, 6);
  for (int id : {5, 6}) {
    house_cell h;
    h.group = 10;
    h.image = 0;
    h.w = 2;
    h.h = 2;
    h.id = int16_t(id);
    // The house stands one cell in from the lot's corner both ways, which leaves the frame's top
    // row and left column uncovered for the samples.
    m->set_house(ox + (id == 5 ? 3 : 11), oy + 3, h);
  }
  // The lots are otherwise alike, so differences between their pictures come from the stage.
  m->lots[6].stage = 1;
  for (int y = oy; y < oy + 10; y++) map_test::road(*m, ox + 8, y, 9);
  m->set_overlay(ox + 20, oy + 5, 0);
  return m;
}

pc::video::Frame frame_of(const screenbase& s) {
  pc::video::Frame f;
  f.width = 600;
  f.height = 360;
  for (int y = 0; y < 360; y++)
    for (int x = 0; x < 600; x++) {
      // Rows are MAP_PAGE_W apart, so the offset must use the page width and not the 600 pixels
      // copied, which are 50 cells of 12.
      const uint8_t c = s.planes[0][size_t(y) * MAP_PAGE_W + size_t(x)];
      // Blue keeps the colour number itself, so two numbers never become the same pixel; red and
      // green only spread them for the eye. Number 70 gives red 30, green 226, blue 70.
      f.pixels.push_back(0xFF000000u | uint32_t(c * 37 % 256) << 16 | uint32_t(c * 91 % 256) << 8 | uint32_t(c));
    }
  return f;
}

class QuarterPictures : public zemo_test::MachineTest {
 protected:
  QuarterPictures() : MachineTest("quarter") {}
};

TEST_F(QuarterPictures, FourPassesIntoBothPages) {
  auto m = synthetic_quarter();
  screenbase p1, p2;
  p1.generate(MAP_PAGE_W, MAP_PAGE_H, SCREEN_LINEAR);
  p2.generate(MAP_PAGE_W, MAP_PAGE_H, SCREEN_LINEAR);
  // The mask holds colours 1 and 31 and no 0, so it is set over the whole house.
  std::unique_ptr<images> shade(tiles(1, 24, 24, 1));
  map_render_quarter(*m, 1, 1, p1, p2, shade->get(0));
  // Callers pass cell * 12 + 5, a point inside the cell and off the tile's edge: cell 2 is read at
  // pixel 29.
  const auto at = [](const screenbase& s, int x, int y) { return s.planes[0][size_t(y) * MAP_PAGE_W + size_t(x)]; };
  // Lot 5 (stage 0): its frame's top row in both pages, the rest of the frame only in page 1.
  EXPECT_EQ(at(p1, 2 * 12 + 5, 2 * 12 + 5), 40 + 4);
  EXPECT_EQ(at(p2, 2 * 12 + 5, 2 * 12 + 5), 40 + 4);
  EXPECT_EQ(at(p1, 3 * 12 + 5, 2 * 12 + 5), 40 + 0);
  EXPECT_EQ(at(p1, 4 * 12 + 5, 2 * 12 + 5), 40 + 1);
  EXPECT_EQ(at(p1, 5 * 12 + 5, 2 * 12 + 5), 40 + 6);
  EXPECT_EQ(at(p1, 2 * 12 + 5, 4 * 12 + 5), 40 + 5);
  EXPECT_EQ(at(p2, 2 * 12 + 5, 4 * 12 + 5), 0);
  // Its house over the frame in page 1, its top strip in page 2.
  EXPECT_EQ(at(p1, 3 * 12 + 5, 3 * 12 + 5), 70);
  EXPECT_EQ(at(p2, 3 * 12 + 5, 3 * 12 + 5), 70);
  // Lot 6 is in stage 1: no strip in page 2, its house shaded (cut out where the mask is set) in page 1.
  EXPECT_EQ(at(p2, 10 * 12 + 5, 2 * 12 + 5), 0);
  EXPECT_EQ(at(p2, 11 * 12 + 5, 3 * 12 + 5), 0);
  EXPECT_NE(at(p1, 11 * 12 + 5, 3 * 12 + 5), 70);
  // The street in page 1 only; the overlay in both.
  EXPECT_EQ(at(p1, 8 * 12 + 5, 5 * 12 + 5), 10 + 9);
  EXPECT_EQ(at(p2, 8 * 12 + 5, 5 * 12 + 5), 0);
  EXPECT_EQ(at(p1, 20 * 12 + 5, 5 * 12 + 5), 90);
  EXPECT_EQ(at(p2, 20 * 12 + 5, 5 * 12 + 5), 90);
  // The whole pages are compared as well, which covers the pixels between the samples.
  EXPECT_EQ(frame_of(p1), zemo_test::golden(zemo_test::data_path("quarter11-1.png"), frame_of(p1)));
  EXPECT_EQ(frame_of(p2), zemo_test::golden(zemo_test::data_path("quarter11-2.png"), frame_of(p2)));
  // Quarters are 50 cells wide on a map of 150, so column 3 is the first illegal one.
  expect_fatal([&] { map_render_quarter(*m, 3, 0, p1, p2, nullptr); }, "Illegales Stadtviertel (map::generate_pics)");
}

}  // namespace

namespace {

TEST(MapView, HouseAnimationsSiteNamesAndTrafficClasses) {
  // The answer is an index into kHouseAnimations for a group and image. As 0 is a valid index, -1
  // stands for no animation.
  EXPECT_EQ(house_animation_of(10, 23), 0);
  EXPECT_EQ(house_animation_of(13, 0), 4);
  EXPECT_EQ(house_animation_of(10, 28), 9);
  EXPECT_EQ(house_animation_of(13, 1), -1);
  EXPECT_EQ(kHouseAnimations[8].dx, 30);
  char name[32];
  // The name joins width, height, a letter (B for false, A for true) and the number padded to two
  // digits, so 3 becomes 03.
  site_list_name(name, sizeof name, 48, 36, 3, false);
  EXPECT_STREQ(name, "48X36B03.QZI");
  site_list_name(name, sizeof name, 24, 108, 10, true);
  EXPECT_STREQ(name, "24X108A10.QZI");
  struct row {
    street_cell cell;
    int16_t pedestrian, vehicle;
  };
  // A road tile has either a pedestrian or a vehicle class here, never both, while tile 9 of the
  // pedestrian kind has both. An empty cell has neither.
  const row rows[] = {
      {{STREET_ROAD, 0}, 1, 0},  {{STREET_ROAD, 4}, 6, 0},  {{STREET_ROAD, 6}, 7, 0},   {{STREET_ROAD, 5}, 8, 0},
      {{STREET_ROAD, 24}, 12, 0}, {{STREET_ROAD, 25}, 13, 0}, {{STREET_ROAD, 9}, 0, 1},  {{STREET_ROAD, 8}, 0, 2},
      {{STREET_ROAD, 13}, 0, 4}, {{STREET_ROAD, 21}, 0, 11}, {{STREET_PEDESTRIAN, 9}, 5, 1}, {{MAP_NONE, -1}, 0, 0},
  };
  for (const row& r : rows) {
    EXPECT_EQ(pedestrian_class(r.cell), r.pedestrian) << int(r.cell.tile);
    EXPECT_EQ(vehicle_class(r.cell), r.vehicle) << int(r.cell.tile);
  }
  int standing = 0;
  // The total over codes 0 to 53 guards the whole set at once; the two checks after it fix the
  // ends of the range.
  for (int16_t k = 0; k < 54; k++) standing += pedestrian_stands(k) ? 1 : 0;
  EXPECT_EQ(standing, 17);
  EXPECT_TRUE(pedestrian_stands(53));
  EXPECT_FALSE(pedestrian_stands(0));
}

}  // namespace
