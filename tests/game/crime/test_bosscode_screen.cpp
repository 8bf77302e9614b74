// The boss code keypad driven by scripted clicks on the demo data: the verdicts' cost in time, the
// kill with its box and article, the screen after the kill, and the keypad with two digits known.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/crime/zeboss.h"
#include "game/media/zepaper.h"
#include "platform/present.h"
#include "tests/game/economy/screen_fixture.h"

namespace {

using screen_test::ScreenTest;

class BossCodeScreenTest : public ScreenTest {
 protected:
  // The hatch, then each code typed and entered, each verdict clicked away; out of the keypad and
  // the screen.
  static Script codes(const std::vector<std::string>& entered);
};

constexpr int kHatchX = 165, kHatchY = 145;
// The keys of menu 71 on the screen: digit d, then the enter key.
int key_x(int d) { return d == 0 ? 230 : 230 + ((d - 1) % 3) * 31; }
int key_y(int d) { return d == 0 ? 150 : 75 + ((d - 1) / 3) * 25; }
constexpr int kEnterX = 277, kEnterY = 150;

PlayerBossNode& boss() { return *Boss[0]; }

size_t articles() {
  size_t n = 0;
  for (const auto& s : NewsPaper->sections) n += s.articles.size();
  return n;
}

ScreenTest::Script BossCodeScreenTest::codes(const std::vector<std::string>& entered) {
  Script s;
  s.click(kHatchX, kHatchY);
  for (const std::string& code : entered) {
    for (char c : code) s.click(key_x(c - '0'), key_y(c - '0'));
    s.click(kEnterX, kEnterY);
    s.add("click left 160 100", 1500);
  }
  s.right().right();
  return s;
}

TEST_F(BossCodeScreenTest, EachEnterCostsHalfAnHourWhateverTheVerdict) {
  // The code 1234; enter clears the typed digits, so a second code starts afresh.
  struct Case {
    const char* what;
    uint8_t bought;
    std::vector<std::string> entered;
    bool killed;
    float hour;
  } cases[] = {
      {"right code, nothing bought", 0, {"1234"}, false, 9.5f},
      {"right code, three bought", 3, {"1234"}, false, 9.5f},
      {"too few typed", 4, {"123"}, false, 9.5f},
      {"wrong code", 4, {"1243"}, false, 9.5f},
      {"a fifth digit ignored", 4, {"12349"}, true, 9.5f},
      {"incomplete, then right", 4, {"12", "1234"}, true, 10.0f},
      {"wrong, then right", 4, {"4321", "1234"}, true, 10.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint8_t code[4] = {1, 2, 3, 4};
    std::copy(code, code + 4, boss().digit);
    boss().digits_known = c.bought;
    boss().boss_alive = 1;
    GameStatus->hour = 9.0f;
    boxes.clear();
    answers = {1};
    const size_t articles0 = articles();
    run_screen(codes(c.entered).text, EnterBossCode);
    EXPECT_EQ(boss().boss_alive, c.killed ? 0 : 1);
    EXPECT_EQ(GameStatus->hour, c.hour);
    // The kill: general text 304 in the box and the article for tomorrow.
    EXPECT_EQ(!boxes.empty() && boxes[0] == GeneralTexts.get(304), c.killed);
    EXPECT_EQ(articles(), articles0 + (c.killed ? 1 : 0));
  }
}

TEST_F(BossCodeScreenTest, AfterTheKillTheHatchOpensNothing) {
  boss().digits_known = 4;
  boss().boss_alive = 0;
  GameStatus->hour = 9.0f;
  run_screen(codes({"1234"}).text, EnterBossCode);
  EXPECT_EQ(GameStatus->hour, 9.0f);
  EXPECT_EQ(boss().boss_alive, 0);
}

// The screen as the first poll after this time shows it.
uint64_t capture_at_ms = 0;
pc::video::Frame captured;
int32_t capture_hook() {
  if (captured.pixels.empty() && pc::clocks_to_ms(pc::now()) >= capture_at_ms) pc::video::present(captured);
  return 0;
}

TEST_F(BossCodeScreenTest, TheKeypadWithTwoDigitsKnown) {
  const uint8_t code[4] = {7, 3, 9, 1};
  std::copy(code, code + 4, boss().digit);
  boss().digits_known = 2;
  Script s;
  s.click(kHatchX, kHatchY).click(key_x(5), key_y(5)).add("mouse 160 20", 1500).right().right();
  captured = {};
  capture_at_ms = pc::clocks_to_ms(pc::now()) + 2000;
  set_poll_hook(capture_hook);
  run_screen(s.text, EnterBossCode);
  set_poll_hook(nullptr);
  ASSERT_FALSE(captured.pixels.empty());
  const pc::video::Frame want = zemo_test::golden(std::string(ZEMO_TEST_DATA) + "/keypad_two_known.png", captured);
  EXPECT_TRUE(want == captured) << "the keypad differs from data/keypad_two_known.png";
}

}  // namespace
