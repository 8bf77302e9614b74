// The newspaper's reading screen with a scripted mouse: closing, page turns, a click on an
// advertisement and on a news article, the page buttons shown and hidden.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "aniscr/rtime.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzmode.h"
#include "game/media/zepage.h"
#include "game/media/zepapscr.h"
#include "game/media/zepaper.h"
#include "platform/input_script.h"
#include "platform/pc.h"
#include "tests/game/media/paper_fixture.h"

namespace {

using zemo_test::Bytes;

// The page buttons are 20 x 10 images standing on line 190 at x 110 and 170.
constexpr int kPrevX = 115, kNextX = 175, kButtonY = 185;

class PaperScreenTest : public paper_test::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    std::vector<std::pair<int16_t, Bytes>> entries;
    for (int16_t id = 41; id <= 43; ++id) entries.emplace_back(id, paper_test::anires_bytes(1, 20, 10, uint8_t(id)));
    open_res(ResAni1, "ANIS", entries, ".QZA");
    zepaper_InitGlobalData();
    make_clock();
    NewsPaper = new NewsPaperNode;
  }
  void TearDown() override {
    delete NewsPaper;
    NewsPaper = nullptr;
    for (int n = 0; n < 3; ++n) NewspaperAnires(n).clear();
    ScreenTest::TearDown();
  }
};

TEST_F(PaperScreenTest, ClicksOnArticlesPagesAndClose) {
  // A news article without a key at (2, 42) of the news page, an advertisement with key 12 at
  // (2, 42) of the advertisements' page.
  add(0, "%1Mord im Hafen%3Ein Mann wurde tot aufgefunden.", 2);
  add(1, "%1Haus zu verkaufen%3Guenstig.", 2, 12);
  struct Case {
    const char* what;
    std::vector<std::tuple<const char*, int, int>> script;
    int16_t result;
  } cases[] = {
      {"right click", {{"right", 160, 100}}, 0},
      // The news article has no key: the click does nothing, the right click closes.
      {"news article", {{"left", 20, 50}, {"right", 160, 100}}, 0},
      // The next page's button, then the advertisement.
      {"advertisement", {{"left", 20, 50}, {"left", kNextX, kButtonY}, {"left", 20, 50}}, 12},
      // On the first page the hidden previous button turns no page: the ad is not under the mouse.
      {"previous on the first page", {{"left", kPrevX, kButtonY}, {"left", 20, 50}, {"right", 160, 100}}, 0},
      // Forward and back again: the news page, whose article has no key.
      {"back", {{"left", kNextX, kButtonY}, {"left", kPrevX, kButtonY}, {"left", 20, 50}, {"right", 160, 100}}, 0},
      // Between the articles: nothing.
      {"beside", {{"left", kNextX, kButtonY}, {"left", 300, 150}, {"right", 160, 100}}, 0},
  };
  for (const Case& c : cases) {
    clicks(c.script);
    EXPECT_EQ(ShowNewspaper(0), c.result) << c.what;
    EXPECT_TRUE(pc::input::finished()) << c.what;
    for (const NewsPaperSparteNode& s : NewsPaper->sections) EXPECT_EQ(s.GetPageCount(), 0) << c.what;
  }
  // Advertisements only: one page, the click gives the key.
  clicks({{"left", 20, 50}});
  EXPECT_EQ(ShowNewspaper(1), 12);
  EXPECT_EQ(NewspaperPageCount(), 1);
}

TEST_F(PaperScreenTest, ButtonsOnFirstAndLastPage) {
  add(0, "%1Eins", 2);
  add(1, "%1Zwei", 2, 5);
  add(2, "%1Drei", 2);
  for (NewsPaperSparteNode& s : NewsPaper->sections) s.Build();
  OpenNewspaperScreen(0);
  ASSERT_EQ(NewspaperPageCount(), 3);
  const struct {
    uint16_t page;
    int prev, next;
  } cases[] = {{0, 0, 1}, {1, 1, 1}, {2, 1, 0}};
  for (const auto& c : cases) {
    clicks({{"right", 160, 100}});
    int16_t key = 7;
    EXPECT_EQ(DisplayPage(c.page, key), -1);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(Scene.get_object(NewspaperButton(0))->visible, c.prev) << c.page;
    EXPECT_EQ(Scene.get_object(NewspaperButton(1))->visible, c.next) << c.page;
  }
  expect_exit([] {
    int16_t key = 0;
    DisplayPage(3, key);
  });
  EXPECT_NE(std::string(error_state.deferred).find("Invalid page specified zepaper@DisplayPage"), std::string::npos);
}

TEST_F(PaperScreenTest, NothingToShow) {
  // No advertisements: the screen opens and closes at once.
  add(0, "%1Nachricht", 2);
  EXPECT_TRUE(NewspaperHasArticles(0));
  EXPECT_FALSE(NewspaperHasArticles(1));
  EXPECT_EQ(ShowNewspaper(1), 0);
  EXPECT_EQ(NewspaperPageCount(), 0);
  // An advertisement dated tomorrow counts for NewspaperHasArticles but is not printed.
  add(1, "%1Morgen", 2, 9, 1);
  EXPECT_TRUE(NewspaperHasArticles(1));
  EXPECT_EQ(ShowNewspaper(1), 0);
}

TEST_F(PaperScreenTest, PageButtonsFromTheFirstAnimationLibrary) {
  // The three resources 41 to 43, each its own image.
  for (int n = 0; n < 3; ++n) {
    ASSERT_NE(NewspaperAnires(n).imgs, nullptr);
    EXPECT_EQ(NewspaperAnires(n).count, 1);
    EXPECT_EQ(NewspaperAnires(n).imgs->get(0)->width, 20);
  }
  // Without resource 43 the start-up ends: the library names the missing id.
  ResAni1.close();
  open_res(ResAni1, "ANIS2", {{41, paper_test::anires_bytes(1, 20, 10, 1)}, {42, paper_test::anires_bytes(1, 20, 10, 2)}},
           ".QZA");
  expect_exit([] { zepaper_InitGlobalData(); });
  EXPECT_NE(std::string(error_state.deferred).find("Missing id 43"), std::string::npos) << error_state.deferred;
}

TEST(CursorTouchesRect, CornersStrictlyInside) {
  input_state.width = 8;
  input_state.height = 10;
  const struct {
    int mx, my;
    bool hit;
  } cases[] = {
      {15, 25, true},    // top-left corner inside
      {2, 10, false},    // the bottom-right corner on the top-left corner: not strictly inside
      {3, 15, true},     // the bottom-right corner (11, 25) inside
      {2, 15, false},    // the right edge x 10 on the left edge
      {40, 25, true},    // the top-left corner at x 40 of 10..50
      {50, 25, false},
      {20, 60, false},   // below
      {20, 59, true},    // its top corners on line 59 of 20..60
  };
  for (const auto& c : cases)
    EXPECT_EQ(CursorTouchesRect(int16_t(c.mx), int16_t(c.my), 10, 20, 40, 40), c.hit) << c.mx << "," << c.my;
  input_state.width = 0;
  input_state.height = 0;
}

}  // namespace
