// Popularity, election scores, the ranking's bars and the comparison's gauges.
#include <gtest/gtest.h>

#include "engine/core/qzrandom.h"
#include "game/city/zecity.h"
#include "game/economy/zeboerse.h"
#include "game/economy/zefahrze.h"
#include "game/economy/zelabour.h"
#include "game/frame/zerating.h"
#include "tests/game/game_fixture.h"

namespace {

class RatingTest : public game_test::GameTest {
 protected:
  RatingTest() : GameTest("grating") {}
  void SetUp() override {
    GameTest::SetUp();
    make_clock(1);
    City = new CityNode;
    Fleet[0] = new FuhrparkNode;
    Portfolio[0] = new PortfolioNode;
    Portfolio[0]->Init();   // no stock market: an empty portfolio
    Employees[0] = new PlayerEmployeesNode;
  }
};

TEST_F(RatingTest, PopularityBounds) {
  struct Case {
    float start;
    char op;   // a add, s sub, c change
    float n;
    float want;
  } cases[] = {{0, 'c', 250, 100},   {0, 'c', -250, -100}, {99, 'a', 5, 100},      {-99, 's', 5, -100},
               {-99, 'a', 5, -94},   {99, 's', 5, 94},     {10, 'c', -0.5f, 9.5f}, {-100, 'c', 0, -100}};
  for (const Case& c : cases) {
    RatingTable r;
    r.popularity[2] = c.start;
    if (c.op == 'a') r.AddPopularity(2, uint16_t(c.n));
    if (c.op == 's') r.SubPopularity(2, uint16_t(c.n));
    if (c.op == 'c') r.ChangePopularity(2, c.n);
    EXPECT_FLOAT_EQ(r.popularity[2], c.want) << c.start << c.op << c.n;
  }
  // Add holds only the upper bound and Sub only the lower one.
  RatingTable r;
  r.popularity[0] = -100;
  r.SubPopularity(0, 0);
  r.AddPopularity(0, 200);
  EXPECT_FLOAT_EQ(r.popularity[0], 100);
  struct Cut {
    float v;
    int16_t want;
  } cuts[] = {{-0.5f, 0}, {99.9f, 99}, {-99.9f, -99}, {100, 100}, {-100, -100}};
  for (const Cut& c : cuts) {
    r.popularity[1] = c.v;
    EXPECT_EQ(r.GetPopularity(1), c.want) << c.v;
  }
}

TEST_F(RatingTest, WealthAndElectionScores) {
  RatingTable r;
  // The human slot: the stand-in values are 0, so any popularity scores 0.
  r.popularity[0] = -50;
  EXPECT_EQ(OrganisationWealth(0), 0);
  EXPECT_FLOAT_EQ(r.GetElectionScore(0), 0.0f);
  // Computer slots: three draws of at most 32767 each (the large draw is a 15-bit one too), and a
  // factor of -1.00 to 0.99.
  for (int seed = 1; seed < 200; ++seed) {
    random_state = {seed, 3 * seed + 1};
    const int64_t w = OrganisationWealth(2);
    EXPECT_GE(w, 0);
    EXPECT_LE(w, 3 * 32767);
    const float s = r.GetElectionScore(3);
    EXPECT_GE(s, -1.0f * 3 * 32767);
    EXPECT_LE(s, 0.99f * 3 * 32767 + 1);
  }
  // The factor comes first, then the wealth.
  random_state = {11, 12};
  const float f = float(random(200) - 100) / 100.0f;
  int32_t w = random(200000);
  w += random(1000000);
  w += random(200000);
  const float want = f * float(w);
  random_state = {11, 12};
  EXPECT_FLOAT_EQ(r.GetElectionScore(1), want);
}

TEST_F(RatingTest, RankingBars) {
  RatingTable r;
  // The first look of a game starts every bar at 0; the richest computer slot reaches 8.
  RankingBars b = ComputeRanking(r, 0);
  int eights = 0;
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(b.shown[s], 0);
    EXPECT_GE(b.target[s], 0);
    EXPECT_LE(b.target[s], 8);
    eights += b.target[s] == 8;
  }
  EXPECT_EQ(b.target[0], 0);   // the human slot is worth 0 here
  EXPECT_GE(eights, 1);

  // The next look starts from what was seen: 0, 10, 20, 40 -> 0, 2, 4, 8 (cut down).
  const float seen[4] = {0, 10, 25, 40};
  for (int s = 0; s < 4; ++s) r.current[1][s] = seen[s];
  b = ComputeRanking(r, 1);
  const int16_t heights[4] = {0, 2, 5, 8};
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(b.shown[s], heights[s]) << s;
    EXPECT_FLOAT_EQ(r.previous[1][s], seen[s]);
  }
  // The other viewer's rows are left alone.
  EXPECT_FLOAT_EQ(r.current[2][3], 0.0f);

  // Animations off: the bars stand at their targets at once.
  Options->animations = 0;
  b = ComputeRanking(r, 1);
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(b.shown[s], b.target[s]);
    EXPECT_FLOAT_EQ(r.previous[1][s], r.current[1][s]);
  }
}

TEST_F(RatingTest, ComparisonGauges) {
  struct Case {
    float popularity;
    int16_t steps[2];
  } cases[] = {{100, {14, 16}}, {0, {7, 8}}, {-100, {0, 0}}, {50, {10, 12}}, {-1, {6, 7}}};
  for (const Case& c : cases) {
    RatingTable r;
    r.popularity[0] = c.popularity;
    const ComparisonGauges g = ComputeComparison(r, 0);
    EXPECT_EQ(g.target[0], c.steps[0]) << c.popularity;
    EXPECT_EQ(g.target[1], c.steps[1]) << c.popularity;
    EXPECT_EQ(g.shown[0], 7);   // nothing seen yet: popularity 0
    EXPECT_EQ(g.shown[1], 8);
    EXPECT_FLOAT_EQ(r.shown_popularity[0], c.popularity);
  }

  // The gauges wait 20 frames, then move a step a frame until they reach their targets.
  RatingTable r;
  r.popularity[0] = -100;
  ComparisonGauges g = ComputeComparison(r, 0);
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(ComparisonBarsStep(g));
  EXPECT_EQ(g.shown[0], 7);
  EXPECT_TRUE(ComparisonBarsStep(g));
  EXPECT_EQ(g.shown[0], 6);
  EXPECT_EQ(g.shown[1], 7);
  int frames = 1;
  while (ComparisonBarsStep(g)) ++frames;
  EXPECT_EQ(frames, 8);   // gauge 2 has the longer way
  EXPECT_EQ(g.shown[0], 0);
  EXPECT_EQ(g.shown[1], 0);

  // A second look sees the change from the last one; with animations off, none.
  r.popularity[0] = 100;
  g = ComputeComparison(r, 0);
  EXPECT_EQ(g.shown[0], 0);
  EXPECT_EQ(g.target[0], 14);
  Options->animations = 0;
  r.popularity[0] = 0;
  g = ComputeComparison(r, 0);
  EXPECT_EQ(g.shown[0], 7);
  EXPECT_EQ(g.shown[1], 8);
}

}  // namespace
