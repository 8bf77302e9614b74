// The map screens driven by scripted clicks over the demo city: the quarter menu, the view of a
// quarter with its buttons and modes, the selection of a lot, the traffic by animation level, and the
// view in its status and block modes against goldens.
#include <gtest/gtest.h>

#include <string>

#include "aniscr/rtime.h"
#include "engine/ui/qzmouse.h"
#include "game/city/map.h"
#include "game/city/map5.h"
#include "game/city/mapview.h"
#include "game/city/zemap.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeoption.h"
#include "game/frame/zepresent.h"
#include "platform/present.h"
#include "tests/game/economy/screen_fixture.h"

namespace {

using screen_test::ScreenTest;
namespace fs = std::filesystem;

// The buttons stand with their feet on line 193 while the view is at the top, on line 45 once it is
// scrolled to 141 or below.
int button_x(int i) { return 5 + 45 * i + 20; }
constexpr int kButtonY = 187, kLowButtonY = 39;
// The centre of quarter q on the city plan of the quarter menu.
int plan_x(int q) { return 60 + (q % 3) * 100; }
int plan_y(int q) { return 49 + (q / 3) * 60; }

class MapScreenTest : public ScreenTest {
 protected:
  // The scene runs on the engine's timer.
  void SetUp() override {
    ScreenTest::SetUp();
    int_prep();
    int_on();
  }
  void TearDown() override {
    int_off();
    ScreenTest::TearDown();
  }
  // A lot of the quarter whose body cell lies inside the first view, clear of the edges and the
  // buttons: its id and the screen point of that cell.
  static int16_t lot_in_view(int quarter, int& sx, int& sy) {
    const int ox = (quarter % 3) * MAP_QUARTER_W + 1, oy = (quarter / 3) * MAP_QUARTER_H + 1;
    for (int16_t id = 1; id < MAP_LOTS; ++id) {
      const ground_entry& e = Map->lots[id];
      if (!e.x || Map->quarter_of(id) != quarter) continue;
      sx = (e.x - ox) * MAP_CELL + 6;
      sy = (e.y + 1 - oy) * MAP_CELL + 6;
      if (sx > 20 && sx < 300 && sy > 60 && sy < 140) return id;
    }
    return 0;
  }
  int select(const std::string& script, int& quarter, int& mode, int& array, bool pick = false) {
    play(script);
    int r = 0;
    try {
      pick ? OpenMapPickScreen() : OpenMapScreen();
      r = SelectMapLocation(quarter, mode, array, true);
      CloseMapScreen();
    } catch (const zemo_test::Exited& e) {
      ADD_FAILURE() << "the map screen ended the program (" << e.status << "): " << error_state.deferred;
    }
    return r;
  }
};

TEST_F(MapScreenTest, AClickOnALotReturnsItsId) {
  int sx = 0, sy = 0;
  const int16_t id = lot_in_view(0, sx, sy);
  ASSERT_GT(id, 0);
  int quarter = 0, mode = MAPVIEW_LOCATIONS, array = 1;
  Script s;
  s.t = 2000;   // the traffic runs a while first
  s.click(sx, sy);
  EXPECT_EQ(select(s.text, quarter, mode, array), id);
  EXPECT_EQ(quarter, 0);
  EXPECT_EQ(mode, MAPVIEW_LOCATIONS);
}

TEST_F(MapScreenTest, QuarterMenuButtonsAndModes) {
  // Each script starts at the quarter menu (quarter -1) in the status mode with block array 1.
  struct Case {
    const char* what;
    // "q N" a quarter on the plan, "b N" button N, "B N" button N of the view scrolled down, "down"
    // the mouse at the bottom edge until the view is at its foot, "lot" a lot, "right".
    std::vector<std::string> steps;
    int result;                       // 0: the lot's id
    int quarter, mode, array;
  };
  const Case cases[] = {
      {"right button in the quarter menu", {"right"}, -1, -1, 3, 1},
      {"a quarter, then a lot", {"q 4", "lot"}, 0, 4, 3, 1},
      {"leave", {"q 2", "b 0"}, -1, -1, 3, 1},
      {"back to the quarter menu, another quarter, a lot", {"q 1", "b 1", "q 5", "lot"}, 0, 5, 3, 1},
      {"the right button in the view goes back to the menu", {"q 1", "right", "right"}, -1, -1, 3, 1},
      {"status mode again changes nothing", {"q 3", "b 2", "lot"}, 0, 3, 3, 1},
      {"type-2 block owners", {"q 3", "b 3", "lot"}, 0, 3, 5, 1},
      {"type-3 block owners, then status", {"q 3", "b 4", "b 2", "lot"}, 0, 3, 3, 0},
      {"scrolled down, the buttons stand higher", {"q 3", "down", "B 3", "B 0"}, -1, -1, 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Script s;
    s.t = 1500;   // after the fade
    int q = -1, lot_quarter = 0;
    for (const std::string& step : c.steps) {
      if (step == "right") {
        s.right();
      } else if (step[0] == 'q') {
        lot_quarter = std::stoi(step.substr(2));
        s.click(plan_x(lot_quarter), plan_y(lot_quarter));
      } else if (step == "down") {
        s.add("mouse 160 199", 4000);
        s.add("mouse 160 100");
      } else if (step[0] == 'b' || step[0] == 'B') {
        s.click(button_x(std::stoi(step.substr(2))), step[0] == 'b' ? kButtonY : kLowButtonY);
      } else {
        int sx = 0, sy = 0;
        q = lot_in_view(lot_quarter, sx, sy);
        ASSERT_GT(q, 0);
        s.click(sx, sy);
      }
    }
    int quarter = -1, mode = MAPVIEW_LOCATIONS, array = 1;
    EXPECT_EQ(select(s.text, quarter, mode, array), c.result ? c.result : q);
    EXPECT_EQ(quarter, c.quarter);
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(array, c.array);
  }
}

TEST_F(MapScreenTest, TrafficByAnimationLevel) {
  // Level 0 fills the demo quarter with vehicles; level 3 places no traffic and no animations.
  for (uint16_t level : {0, 3}) {
    SCOPED_TRACE(level);
    Options->map_level = level;
    SetMapAnimationLevel();
    int quarter = 4, mode = MAPVIEW_LOCATIONS, array = 1;
    Script s;
    s.click(button_x(0), kButtonY);
    play(s.text);
    OpenMapScreen();
    int16_t vehicles = -1, houses = -1;
    MapView.build(*Map, 1, 1, 1, MAPVIEW_LOCATIONS, 0, 1, 0);
    vehicles = int16_t(MapView.vehicles().size());
    houses = MapView.house_animations();
    EXPECT_EQ(SelectMapLocation(quarter, mode, array, false), -1);
    CloseMapScreen();
    if (level == 3) {
      EXPECT_EQ(vehicles, 0);
      EXPECT_EQ(houses, 0);
      EXPECT_EQ(MapView.pedestrians().size(), 0u);
    } else {
      EXPECT_GT(vehicles, 5);
    }
  }
}

TEST_F(MapScreenTest, BuildingSitesShowTheirStageFromTheDemoSiteLists) {
  // One house of the centre quarter under construction and one being pulled down: each finds its
  // site list by size and stage in the map resources and runs as an animation.
  Options->map_level = 0;
  SetMapAnimationLevel();
  std::vector<int16_t> lots;
  for (int16_t id = 1; id < MAP_LOTS && lots.size() < 2; ++id) {
    const ground_entry& e = Map->lots[id];
    if (e.x && e.house_w && e.house_h && Map->quarter_of(id) == 4) lots.push_back(id);
  }
  ASSERT_EQ(lots.size(), 2u);
  const ground_entry saved[2] = {Map->lots[lots[0]], Map->lots[lots[1]]};
  Map->lots[lots[0]].flags |= 0x40;
  Map->lots[lots[0]].stage = 3;
  Map->lots[lots[1]].flags |= 0x20;
  Map->lots[lots[1]].stage = 2;
  OpenMapScreen();
  MapView.build(*Map, 1, 1, 1, MAPVIEW_LOCATIONS, 0, 1, 0);
  EXPECT_EQ(MapView.site_animations(), 2);
  CloseMapScreen();
  Map->lots[lots[0]] = saved[0];
  Map->lots[lots[1]] = saved[1];
}

TEST_F(MapScreenTest, VehiclesKeepToTheStreetsAndNeverShareALane) {
  // 300 frames of the centre quarter: each vehicle stands on a street cell (or a border cell that
  // sends it back), its lane bit is set there, no two vehicles share a cell's lane, and they move.
  OpenMapScreen();
  MapView.build(*Map, 1, 1, 1, MAPVIEW_LOCATIONS, 0, 1, 0);
  ASSERT_GT(MapView.vehicles().size(), 5u);
  std::vector<std::pair<int16_t, int16_t>> start;
  for (const map_vehicle& v : MapView.vehicles()) start.push_back({v.gx, v.gy});
  size_t moved = 0;
  for (int f = 0; f < 300; ++f) {
    MapView.frame();
    std::vector<std::vector<uint8_t>> lanes(MAP_TRAFFIC_W, std::vector<uint8_t>(MAP_TRAFFIC_H, 0));
    for (const map_vehicle& v : MapView.vehicles()) {
      ASSERT_GT(MapView.vehicle_class_at(v.gx, v.gy), 0) << "frame " << f << " at " << v.gx << "," << v.gy;
      EXPECT_TRUE(MapView.occupancy_at(v.gx, v.gy) & v.bit) << "frame " << f;
      EXPECT_FALSE(lanes[size_t(v.gx)][size_t(v.gy)] & v.bit) << "two vehicles in one lane, frame " << f;
      lanes[size_t(v.gx)][size_t(v.gy)] |= v.bit;
    }
  }
  for (size_t k = 0; k < start.size(); ++k)
    if (start[k] != std::make_pair(MapView.vehicles()[k].gx, MapView.vehicles()[k].gy)) ++moved;
  EXPECT_GT(moved, start.size() / 2);
  CloseMapScreen();
}

TEST_F(MapScreenTest, PedestriansKeepToTheirWalks) {
  // 300 frames of the quarters with the park, the square and the harbour: pedestrians are placed on
  // the pavements (classes 1 to 4), each stands on a cell of a walk in every frame, a walker's code
  // is an exit of that cell, and most walkers move.
  Options->map_level = 0;
  SetMapAnimationLevel();
  OpenMapScreen();
  for (int q : {0, 4, 6}) {
    SCOPED_TRACE(q);
    MapView.build(*Map, q % 3, q / 3, 1, MAPVIEW_LOCATIONS, 0, 1, 0);
    ASSERT_GE(MapView.pedestrians().size(), 15u);
    std::vector<std::pair<int16_t, int16_t>> start;
    size_t walkers = 0;
    for (const map_pedestrian& p : MapView.pedestrians()) {
      const int16_t c = MapView.pedestrian_class_at(p.gx, p.gy);
      EXPECT_TRUE(c >= 1 && c <= 4) << "placed on class " << c << " at " << p.gx << "," << p.gy;
      start.push_back({p.gx, p.gy});
      if (p.code) ++walkers;
    }
    ASSERT_GT(walkers, 5u);
    for (int f = 0; f < 300; ++f) {
      MapView.frame();
      for (const map_pedestrian& p : MapView.pedestrians()) {
        const int16_t c = MapView.pedestrian_class_at(p.gx, p.gy);
        ASSERT_GT(c, 0) << "frame " << f << " at " << p.gx << "," << p.gy;
        if (!p.code) continue;
        bool exit = false;
        for (const int16_t* e = pedestrian_exits(c); *e; ++e) exit = exit || *e == p.code;
        EXPECT_TRUE(exit) << "code " << p.code << " on class " << c << ", frame " << f;
      }
    }
    size_t moved = 0;
    for (size_t k = 0; k < start.size(); ++k)
      if (start[k] != std::make_pair(MapView.pedestrians()[k].gx, MapView.pedestrians()[k].gy)) ++moved;
    EXPECT_GT(moved, walkers / 2);
  }
  CloseMapScreen();
}

TEST_F(MapScreenTest, TheDayEndRendersTheChangedQuarters) {
  // The passive presenter writes nothing and leaves the quarter for its next view to render; the
  // screen presenter writes both pictures of each quarter changed or not rendered since the new game.
  const fs::path corner = root / "MAP" / "MAP1-221.QZP";
  const fs::path centre1 = root / "MAP" / "MAP1-111.QZP", centre2 = root / "MAP" / "MAP1-112.QZP";
  Map->quarter_dirty[8] = 1;
  Presenter passive;
  passive.RegeneratePics(Map->quarter_dirty);
  EXPECT_FALSE(fs::exists(corner));
  EXPECT_EQ(Map->quarter_dirty[8], 0);
  OpenMapScreen();
  MapView.build(*Map, 2, 2, 1, MAPVIEW_LOCATIONS, 0, 1, 0);
  CloseMapScreen();
  EXPECT_TRUE(fs::exists(corner));
  EXPECT_FALSE(fs::exists(centre1));
  Map->quarter_dirty[4] = 1;
  ScreenPresenter screens;
  screens.RegeneratePics(Map->quarter_dirty);
  EXPECT_TRUE(fs::exists(centre1) && fs::exists(centre2));
  EXPECT_EQ(Map->quarter_dirty[4], 0);
}

// Page 1 of the view as the screen shows it: the 600 x 360 quarter in the map palette.
pc::video::Frame view_page() {
  pc::video::Frame f;
  f.width = MAP_QUARTER_W * MAP_CELL;
  f.height = MAP_QUARTER_H * MAP_CELL;
  const uint8_t* c = MapView.map_palette().colours;
  const auto level = [](uint8_t v) { return uint32_t((v << 2) | (v >> 4)); };
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      const uint8_t i = MapView.page(1).planes[0][size_t(y) * MAP_PAGE_W + size_t(x)];
      f.pixels.push_back(0xFF000000u | level(c[3 * i]) << 16 | level(c[3 * i + 1]) << 8 | level(c[3 * i + 2]));
    }
  return f;
}

TEST_F(MapScreenTest, TheViewInStatusAndBlockModes) {
  // Quarter 3 with the player's headquarters: a lot for sale, one built, one pulled down, one with an
  // action, lots of each colour, and the blocks claimed by each colour in both arrays.
  int16_t ids[8] = {};
  int n = 0;
  for (int16_t id = 1; id < MAP_LOTS && n < 8; ++id)
    if (Map->lots[id].x && Map->quarter_of(id) == 3 && Map->lots[id].x < 26 && Map->lots[id].y < 46) ids[n++] = id;
  ASSERT_EQ(n, 8);
  Map->lots[ids[0]].flags |= 0x80;
  Map->lots[ids[1]].flags |= 0x40;
  Map->lots[ids[2]].flags |= 0x20;
  Map->lots[ids[3]].flags |= 0x02;
  for (int k = 0; k < 4; ++k) Map->lots[ids[4 + k]].owner = uint8_t(k + 1);
  for (int b = 0; b < 50; ++b) Map->block_owners[1][b] = uint8_t(b % 5), Map->block_owners[0][b] = uint8_t((b + 2) % 5);
  struct Case {
    const char* golden;
    int16_t mode, colour;
    int32_t array;
  } cases[] = {{"map_view_status.png", MAPVIEW_LOCATIONS, 0, 1}, {"map_view_blocks.png", MAPVIEW_BLOCKS, 4, 1}};
  OpenMapScreen();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    MapView.build(*Map, 0, 1, c.array, c.mode, c.colour, 1, 0);
    const pc::video::Frame got = view_page();
    const pc::video::Frame want = zemo_test::golden(std::string(ZEMO_TEST_DATA) + "/" + c.golden, got);
    EXPECT_TRUE(want == got) << "the view differs from data/" << c.golden;
  }
  CloseMapScreen();
}

}  // namespace
