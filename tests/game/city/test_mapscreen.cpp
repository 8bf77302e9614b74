// The map screens driven by scripted clicks over the demo city: the quarter menu, the view of a
// quarter and the selection of a lot.
#include <gtest/gtest.h>

#include <string>

#include "aniscr/rtime.h"
#include "game/city/map.h"
#include "game/city/mapview.h"
#include "game/city/zemap.h"
#include "game/frame/zeglobal.h"
#include "tests/game/economy/screen_fixture.h"

namespace {

using screen_test::ScreenTest;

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
  // A lot of quarter 0 whose body cell lies inside the first view, clear of the edges and buttons:
  // its id and the screen point of that cell.
  int16_t lot_in_view(int& sx, int& sy) {
    for (int16_t id = 1; id < MAP_LOTS; ++id) {
      const ground_entry& e = Map->lots[id];
      if (!e.x || Map->quarter_of(id) != 0) continue;
      sx = (e.x - 1) * MAP_CELL + 6;
      sy = e.y * MAP_CELL + 6;
      if (sx > 20 && sx < 300 && sy > 20 && sy < 140) return id;
    }
    return 0;
  }
  int select(const std::string& script, int& quarter, int& mode, int& array, bool simple = false) {
    play(script);
    int r = 0;
    try {
      OpenMapScreen();
      r = simple ? SelectMapLocationSimple(quarter, mode, array, true) : SelectMapLocation(quarter, mode, array, true);
      CloseMapScreen();
    } catch (const zemo_test::Exited& e) {
      ADD_FAILURE() << "the map screen ended the program (" << e.status << "): " << error_state.deferred;
    }
    return r;
  }
};

TEST_F(MapScreenTest, AClickOnALotReturnsItsId) {
  int sx = 0, sy = 0;
  const int16_t id = lot_in_view(sx, sy);
  ASSERT_GT(id, 0);
  int quarter = 0, mode = MAPVIEW_LOCATIONS, array = 1;
  Script s;
  s.click(sx, sy);
  EXPECT_EQ(select(s.text, quarter, mode, array), id);
  EXPECT_EQ(quarter, 0);
  EXPECT_EQ(mode, MAPVIEW_LOCATIONS);
}

}  // namespace
