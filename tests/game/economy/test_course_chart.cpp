// The stock exchange's course chart drawn from a hand-made history, against a golden picture.
#include <gtest/gtest.h>

#include "engine/video/qzdraw.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzimg.h"
#include "engine/video/qzpal.h"
#include "game/economy/zeboerse.h"
#include "platform/present.h"
#include "tests/game/economy/screen_fixture.h"

namespace {

using screen_test::ScreenTest;

using CourseChartTest = ScreenTest;

TEST_F(CourseChartTest, BothScalesTheMarkerAndAFlatHistory) {
  // A rise and a dip over 60 days; today's course above yesterday's.
  STOCKNODE s;
  s.low = 100;
  s.high = 400;
  for (int d = 0; d < kStockHistory; ++d) s.history[d] = int16_t(d < 30 ? 180 + 3 * d : 270 - 2 * (d - 30));
  s.history[5] = 140;
  s.course = 230;
  STOCKNODE flat = s;
  for (int16_t& h : flat.history) h = 250;
  flat.course = 250;
  struct Chart {
    const STOCKNODE& stock;
    bool fixed;
    int16_t marker;
    int16_t x, y;
  } charts[] = {{s, false, 0, 8, 8}, {s, true, 300, 168, 8}, {s, false, 120, 8, 108}, {flat, false, 0, 168, 108}};
  set_display_start_palette(0, 0, DialogPalette);   // the game colours of charts and frames
  gfx_clear();
  for (const Chart& c : charts) {
    image chart;
    DrawCourseChart(c.stock, 110, 60, c.fixed, c.marker, chart);
    ASSERT_EQ(chart.get_width(), 112);
    ASSERT_EQ(chart.get_height(), 62);
    chart.put(c.x, c.y, 0);
  }
  pc::video::Frame got;
  pc::video::present(got);
  const pc::video::Frame want = zemo_test::golden(std::string(ZEMO_TEST_DATA) + "/course_chart.png", got);
  ASSERT_EQ(want.width, got.width);
  ASSERT_EQ(want.height, got.height);
  EXPECT_TRUE(want.pixels == got.pixels) << "the charts differ from data/course_chart.png";
}

}  // namespace
