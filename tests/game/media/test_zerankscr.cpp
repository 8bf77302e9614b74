// The ranking and the comparison screens: the carriers' and walkers' scripts for growing and
// shrinking bars, the gauges and arrows, a right click closing either screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "game/frame/zeoption.h"
#include "game/frame/zerating.h"
#include "game/media/zeereig.h"
#include "game/media/zerankscr.h"
#include "tests/game/media/paper_fixture.h"

namespace {

using zemo_test::Bytes;

class RankingTest : public paper_test::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    std::vector<std::pair<int16_t, Bytes>> entries;
    for (int16_t id : {96, 98, 100, 102, 104, 106, 147, 149})
      entries.emplace_back(id, paper_test::anires_bytes(8, 10, 12, uint8_t(id)));
    entries.emplace_back(107, paper_test::list_bytes(4, 16, 20, 20));
    entries.emplace_back(112, paper_test::list_bytes(15, 30, 30, 30));
    entries.emplace_back(128, paper_test::list_bytes(17, 30, 30, 60));
    open_res(ResAni1, "ANIS", entries, ".QZA");
    new_game(1);
  }

  // The scene's objects by script.
  static std::map<std::string, int16_t> scripts() {
    std::map<std::string, int16_t> m;
    for (uint16_t i = 0; i < Scene.count; ++i) m[Scene.objects[i]->script] = Scene.objects[i]->id;
    return m;
  }
  static std::string block(int column_x, int row_y) {
    char b[32];
    std::snprintf(b, sizeof b, "S%03d%03d H O000 H K0 H", column_x, row_y);
    return b;
  }
  static std::string id4(int16_t id) {
    char b[8];
    std::snprintf(b, sizeof b, "%04d", id);
    return b;
  }
};

TEST_F(RankingTest, BarsGrowAndShrinkBlockByBlock) {
  RankingBars bars;
  const int16_t shown[4] = {0, 2, 8, 3}, target[4] = {8, 2, 0, 4};
  for (int s = 0; s < 4; ++s) {
    bars.shown[s] = shown[s];
    bars.target[s] = target[s];
  }
  RankingScreenBuild(bars);
  std::map<std::string, int16_t> m = scripts();
  // 4 pedestals, 32 blocks, 4 figures, 9 carriers, 8 x 3 for the shrinking bar.
  EXPECT_EQ(Scene.count, 4 + 32 + 4 + 9 + 24);
  const int bx[4] = {78, 152, 229, 309}, by[8] = {240, 227, 214, 201, 188, 175, 162, 149};
  for (int s = 0; s < 4; ++s)
    for (int r = 0; r < 8; ++r) {
      ASSERT_TRUE(m.count(block(bx[s], by[r]))) << s << "," << r;
      EXPECT_EQ(Scene.get_object(m[block(bx[s], by[r])])->visible, r < shown[s] ? 1 : 0) << s << "," << r;
    }
  // Carriers in rounds over the slots, 20 frames apart: slot 0 row 1, slot 3 row 4, slot 0 row 2.
  const std::string carriers[] = {
      "S380144 W000 D074144 M000 D074242 M004 O001 P" + id4(m[block(78, 240)]) + " D074072 M002 K0 H",
      "S380144 W020 D306144 M000 D306203 M004 O001 P" + id4(m[block(309, 201)]) + " D306072 M002 K0 H",
      "S380144 W040 D074144 M000 D074229 M004 O001 P" + id4(m[block(78, 227)]) + " D074072 M002 K0 H",
      "S380144 W160 D074144 M000 D074151 M004 O001 P" + id4(m[block(78, 149)]) + " D074072 M002 K0 H",
  };
  for (const std::string& c : carriers) EXPECT_TRUE(m.count(c)) << c;
  // The shrinking bar's top block first: the hit effect on it, the weight falling on the effect,
  // the walker dropping the weight, waiting on from the carriers' 180.
  const std::string hit = "S213157 H O000 P" + id4(m[block(229, 149)]) + " K0 H";
  ASSERT_TRUE(m.count(hit));
  const std::string fall = "S238140 H D238150 M000 P" + id4(m[hit]) + " K0 H";
  ASSERT_TRUE(m.count(fall));
  EXPECT_TRUE(m.count("S000134 W180 D225072 M000 O001 P" + id4(m[fall]) + " D380072 M002 K0 H"));
  for (const std::string& waiting : {hit, fall}) {
    const aniobject* o = Scene.get_object(m[waiting]);
    EXPECT_EQ(o->visible, 0) << waiting;
    EXPECT_EQ(o->x, waiting == hit ? 213 : 238) << waiting;
  }
  const std::string last_hit = "S213248 H O000 P" + id4(m[block(229, 240)]) + " K0 H";
  ASSERT_TRUE(m.count(last_hit));
  const std::string last_fall = "S238140 H D238241 M000 P" + id4(m[last_hit]) + " K0 H";
  ASSERT_TRUE(m.count(last_fall));
  EXPECT_TRUE(m.count("S000134 W320 D225072 M000 O001 P" + id4(m[last_fall]) + " D380072 M002 K0 H"));
}

TEST_F(RankingTest, RankingClosesOnRightClick) {
  clicks({{"right", 160, 100}}, 1500);
  RankingScreen();
  EXPECT_TRUE(pc::input::finished());
  EXPECT_EQ(Scene.count, 0);
  EXPECT_EQ(OfficePicture.planes[0], nullptr);
  // The look was taken: the current values are the organisations' wealth.
  for (int s = 0; s < 4; ++s) EXPECT_GT(Rating->current[0][s], 0.0f) << s;
}

TEST_F(RankingTest, ComparisonGaugesAndArrows) {
  const struct {
    float popularity, shown;
    uint8_t animations;
    int16_t g1, g2, t1, t2;
    int up, down;
  } cases[] = {
      {100, 0, 1, 7, 8, 14, 16, 1, 0},   {-100, 0, 1, 7, 8, 0, 0, 0, 1}, {0, 0, 1, 7, 8, 7, 8, 0, 0},
      {100, 0, 0, 14, 16, 14, 16, 0, 0},   // animations off: at once, no change to show
  };
  for (const auto& c : cases) {
    Options->animations = c.animations;
    Rating->popularity[0] = c.popularity;
    Rating->shown_popularity[0] = c.shown;
    ComparisonScreenBuild(ComputeComparison(*Rating, 0));
    const ComparisonGauges& g = ComparisonShown();
    EXPECT_EQ(g.shown[0], c.g1);
    EXPECT_EQ(g.shown[1], c.g2);
    EXPECT_EQ(g.target[0], c.t1);
    EXPECT_EQ(g.target[1], c.t2);
    std::map<std::string, int16_t> m = scripts();
    ASSERT_TRUE(m.count("S045125 E000 H") && m.count("S225125 E000 H"));
    EXPECT_EQ(Scene.get_object(m["S045125 E000 H"])->visible, c.up) << c.popularity;
    EXPECT_EQ(Scene.get_object(m["S225125 E000 H"])->visible, c.down) << c.popularity;
    EXPECT_FLOAT_EQ(Rating->shown_popularity[0], c.popularity);
    Scene.kill();
  }
  // Played: from the 21st frame the gauges step to their targets, a right click ends it.
  Options->animations = 1;
  Rating->popularity[0] = 100;
  Rating->shown_popularity[0] = 0;
  clicks({{"right", 160, 100}}, 4000);
  ComparisonScreen();
  EXPECT_EQ(ComparisonShown().shown[0], 14);
  EXPECT_EQ(ComparisonShown().shown[1], 16);
  EXPECT_GE(ComparisonShown().frames, 28);
  EXPECT_EQ(Scene.count, 0);
}

}  // namespace
