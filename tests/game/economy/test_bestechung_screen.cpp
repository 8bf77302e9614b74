// The bribery screen driven by scripted clicks and drags over the real bribery targets.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/ui/qzmouse.h"
#include "game/economy/zebestec.h"
#include "game/frame/zerating.h"
#include "platform/present.h"
#include "tests/game/economy/screen_fixture.h"

namespace {

using screen_test::ScreenTest;

// Points on the screen: a place on each person of the corridor (target 0, 3, 1, 2), the level bar
// (left end and the line the marker sits on, two pixels a level; the mouse at x points at level
// (x + 4 - 60) / 2, the marker being 9 wide), the pay button.
constexpr int kPersonX[4] = {44, 200, 280, 122}, kPersonY = 120;
constexpr int kBarLeft = 60, kBarY = 161;
constexpr int kPayX = 240, kPayY = 180;
int marker_x(int level) { return kBarLeft + 2 * level; }

class BestechungScreenTest : public ScreenTest {
 protected:
  BestechungNode& mayor() { return *Bribery[3]; }
  // Opens target 3, presses on the marker at level `from`, moves to each x while held, releases.
  static Script drag(int from, std::initializer_list<int> xs) {
    Script s;
    s.add("mouse " + std::to_string(kPersonX[3]) + " " + std::to_string(kPersonY), 300).click(kPersonX[3], kPersonY);
    s.add("mouse " + std::to_string(marker_x(from)) + " " + std::to_string(kBarY), 300).add("press left", 200);
    for (int x : xs) s.add("mouse " + std::to_string(x) + " " + std::to_string(kBarY), 200);
    s.add("release left", 400);
    return s;
  }
  void run(Script& s) { run_screen(s.text, BestechungScreen); }
};

TEST_F(BestechungScreenTest, TheDraggedLevelAndItsCost) {
  // The marker cannot go below the current level nor past 99; without a move nothing is bought;
  // each point costs the last unit price + 2000, and target 3 gives 20 popularity.
  struct Case {
    const char* what;
    uint16_t current;
    uint32_t unit_price;
    std::initializer_list<int> moves;
    uint16_t level;
  } cases[] = {{"to level 22", 0, 0, {80, 100}, 22},
               {"below the current level", 30, 0, {100, 20}, 31},
               {"past 99", 90, 0, {300, 319}, 99},
               {"without a move", 37, 0, {}, 37},
               {"the second bribe", 10, 2000, {86}, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mayor().level[0] = c.current;
    mayor().unitPrice[0] = c.unit_price;
    Player[0]->black = 1000000;
    Rating->popularity[0] = 0;
    GameStatus->hour = 9.0f;
    boxes.clear();
    answers = {1};
    Script s = drag(c.current, c.moves);
    s.click(kPayX, kPayY).right();
    run(s);
    const uint32_t cost = uint32_t(c.level - c.current) * (c.unit_price + 2000);
    EXPECT_EQ(mayor().level[0], c.level);
    EXPECT_EQ(Player[0]->black, 1000000u - cost);
    if (cost == 0) {
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(mayor().unitPrice[0], c.unit_price);
      EXPECT_EQ(GameStatus->hour, 9.0f);
      EXPECT_EQ(Rating->popularity[0], 0.0f);
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u);
    char question[256];
    std::snprintf(question, sizeof question, GeneralTexts.get(206), EconomyText(411).get(4));
    EXPECT_EQ(boxes[0], question);
    EXPECT_EQ(mayor().unitPrice[0], c.unit_price + 2000);
    EXPECT_EQ(GameStatus->hour, 9.5f);
    EXPECT_EQ(Rating->popularity[0], 20.0f);
  }
}

TEST_F(BestechungScreenTest, RefusedOrDeclinedChangesNothing) {
  // Too little black money shows line 205 and keeps the dialog; the question's no keeps it too.
  for (uint32_t black : {0u, 1000000u}) {
    mayor().level[0] = 0;
    Player[0]->black = black;
    GameStatus->hour = 9.0f;
    boxes.clear();
    answers = {2};
    Script s = drag(0, {120});
    s.click(kPayX, kPayY).right().right();
    run(s);
    ASSERT_EQ(boxes.size(), 1u);
    char line[256];
    std::snprintf(line, sizeof line, GeneralTexts.get(black ? 206 : 205), EconomyText(411).get(4));
    EXPECT_EQ(boxes[0], line);
    EXPECT_EQ(mayor().level[0], 0);
    EXPECT_EQ(Player[0]->black, black);
    EXPECT_EQ(GameStatus->hour, 9.0f);
  }
}

TEST(BribeRules, HotspotsAndTheDragFormula) {
  const int16_t targets[][2] = {{22, 0}, {23, 3}, {24, 1}, {25, 2}, {21, -1}, {26, -1}};
  for (const auto& t : targets) EXPECT_EQ(BribeTargetOfHotspot(t[0]), t[1]) << t[0];
  // trunc((x + half - left) / scale) within current..99.
  EXPECT_EQ(DraggedBribeLevel(104, 4, 60, 2.0f, 0), 24);
  EXPECT_EQ(DraggedBribeLevel(10, 4, 60, 2.0f, 5), 5);
  EXPECT_EQ(DraggedBribeLevel(300, 4, 60, 2.0f, 5), 99);
}

// The screen as the first poll after this time shows it.
uint64_t capture_at_ms = 0;
pc::video::Frame captured;
int32_t capture_hook() {
  if (captured.pixels.empty() && pc::clocks_to_ms(pc::now()) >= capture_at_ms) pc::video::present(captured);
  return 0;
}

TEST_F(BestechungScreenTest, TheBarAtLevel37) {
  // The filled share and the marker centred at the bar's left + 37 x 2.
  mayor().level[0] = 37;
  Script s;
  s.add("mouse " + std::to_string(kPersonX[3]) + " " + std::to_string(kPersonY), 300).click(kPersonX[3], kPersonY).add("mouse 300 20").right().right();
  captured = {};
  capture_at_ms = pc::clocks_to_ms(pc::now()) + 1200;
  set_poll_hook(capture_hook);
  run(s);
  set_poll_hook(nullptr);
  ASSERT_FALSE(captured.pixels.empty());
  const pc::video::Frame want = zemo_test::golden(std::string(ZEMO_TEST_DATA) + "/bribe_bar.png", captured);
  EXPECT_TRUE(want == captured) << "the bar differs from data/bribe_bar.png";
}

}  // namespace
