// Newspaper page layout: first-fit placements and the fillers round them.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "game/frame/zeglobal.h"
#include "game/media/zearticle.h"
#include "game/media/zepage.h"
#include "game/media/zepaper.h"
#include "tests/game/game_fixture.h"

namespace {

// Lays out newspaper sections and checks where the articles land on a grid of four columns, 79
// pixels wide, and rows of 10, with fillers closing the gaps on up to three pages. items() makes
// due items whose key is their place in the list, so a placement can be traced back to its item.
// expect_tiled() is the common check for the fixed and the random sections. The last test goes
// through a real section and LayOutArticles, with FixedMeasure giving text sizes that can be
// worked out by hand, and reads the placements back from the section's record.
std::vector<PaperItem> items(std::initializer_list<std::pair<int, int>> sizes) {
  std::vector<PaperItem> v;
  for (auto [w, h] : sizes) v.push_back({w, h, int16_t(v.size()), true});
  return v;
}

// Every cell of the page is covered by exactly one placement or filler, all inside the page.
void expect_tiled(const PaperPage& page) {
  // A later page with top 20 has (380 - 20) / 10 = 36 rows.
  const int rows = (380 - page.top) / 10;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < 4; ++c) {
      // The probe sits near the middle of the cell, because boxes start 2 or 3 pixels inside their
      // cell and a point at the edge could miss them.
      const int x = 79 * c + 40, y = page.top + 10 * r + 5;
      int n = 0;
      for (const auto* list : {&page.articles, &page.fillers})
        for (const PaperBox& b : *list) n += x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height;
      ASSERT_EQ(n, 1) << "cell " << c << "," << r << " top " << page.top;
    }
  for (const auto* list : {&page.articles, &page.fillers})
    for (const PaperBox& b : *list) {
      EXPECT_GE(b.x, 2);
      EXPECT_LE(b.x + b.width, 320);
      EXPECT_GE(b.y, page.top);
      // A filler of four rows at y 43 is 39 high and ends at 82, two below the row line at 80. On
      // the last row, which ends at 380, that makes 382.
      EXPECT_LE(b.y + b.height, list == &page.articles ? 377 : 382);
    }
  for (const PaperBox& f : page.fillers) {
    // Fillers span whole columns less one pixel: 78, 157, 236 or 315.
    EXPECT_EQ((f.width + 1) % 79, 0);
    EXPECT_LE(f.height, 39);
  }
}

TEST(PageLayout, FirstFit) {
  std::vector<PaperPage> pages = LayOutSection(items({{79, 20}, {79, 20}, {79, 20}, {158, 30}}));
  ASSERT_EQ(pages.size(), 1u);
  const PaperPage& p = pages[0];
  ASSERT_EQ(p.articles.size(), 4u);
  // The three narrow articles leave one column free beside them. The fourth needs two, so it goes
  // below them, at 42 + 20 = 62.
  const int want[4][2] = {{2, 42}, {81, 42}, {160, 42}, {2, 62}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p.articles[size_t(i)].x, want[i][0]) << i;
    EXPECT_EQ(p.articles[size_t(i)].y, want[i][1]) << i;
    EXPECT_EQ(p.articles[size_t(i)].key, i);
  }
  expect_tiled(p);
  // The first filler takes the free column right of the third article, four rows down at most.
  EXPECT_EQ(p.fillers[0].x, 240);
  EXPECT_EQ(p.fillers[0].y, 43);
  EXPECT_EQ(p.fillers[0].width, 78);
  EXPECT_EQ(p.fillers[0].height, 39);

  // The next page starts at 20; articles not yet due wait.
  std::vector<PaperItem> two = items({{316, 200}, {316, 200}, {79, 20}});
  two[2].due = false;
  // The second article would end at 42 + 200 + 200 = 442, past 377, and opens a new page. The
  // third would fit on either page; its flag alone keeps it out.
  pages = LayOutSection(two);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].articles.size(), 1u);
  EXPECT_EQ(pages[1].top, 20);
  ASSERT_EQ(pages[1].articles.size(), 1u);
  EXPECT_EQ(pages[1].articles[0].y, 22);
  EXPECT_EQ(pages[1].items, (std::vector<int>{1}));

  // Too tall for the first page (42 + 340 > 377) but not for a later one; 360 fits none and builds
  // no page of its own. The articles behind them are placed all the same.
  pages = LayOutSection(items({{316, 340}, {316, 360}, {79, 20}}));
  ASSERT_EQ(pages.size(), 2u);
  // On a later page 22 + 340 = 362 fits and 22 + 360 = 382 does not. Page order can therefore
  // differ from list order: item 2 comes before item 0.
  EXPECT_EQ(pages[0].items, (std::vector<int>{2}));
  EXPECT_EQ(pages[1].items, (std::vector<int>{0}));
  EXPECT_TRUE(LayOutSection({}).empty());
  // Three pages at most.
  pages = LayOutSection(items({{316, 300}, {316, 300}, {316, 300}, {316, 300}}));
  // Each article needs a page to itself, and the fourth is left out without an error.
  EXPECT_EQ(pages.size(), 3u);
}

TEST(PageLayout, RandomSectionsTileEveryPage) {
  // The fixed seed and the plain use of rng() repeat the same sections in every run.
  std::mt19937 rng(7);
  for (int round = 0; round < 60; ++round) {
    std::vector<PaperItem> v;
    const int n = int(rng() % 50) + 1;
    // Widths are one to four columns, heights 20 to 370; 360 and 370 fit no page. About one item
    // in eight is not due.
    for (int i = 0; i < n; ++i)
      v.push_back({79 * int(rng() % 4 + 1), 10 * int(rng() % 36 + 2), int16_t(i), rng() % 8 != 0});
    const std::vector<PaperPage> pages = LayOutSection(v);
    ASSERT_LE(pages.size(), 3u);
    std::vector<int> seen(v.size(), 0);
    for (const PaperPage& p : pages) {
      expect_tiled(p);
      for (int i : p.items) {
        ++seen[size_t(i)];
        EXPECT_TRUE(v[size_t(i)].due);
      }
    }
    // At most once, not exactly once: items may be not due, too tall or left over after the third
    // page.
    for (int s : seen) EXPECT_LE(s, 1);
    SparteRecord r;
    StorePlacements(pages, r);
    EXPECT_EQ(r.pages, pages.size());
    if (!pages.empty() && !pages[0].articles.empty()) {
      EXPECT_EQ(r.placements[0], pages[0].articles.size());
      EXPECT_EQ(r.placement[0][0][PL_X], pages[0].articles[0].x);
      EXPECT_EQ(int16_t(r.placement[0][0][PL_KEY]), pages[0].articles[0].key);
    }
  }
}

// Characters 10 / 6 / 4 pixels wide, fonts 14 / 10 / 8 high.
class FixedMeasure : public ArticleMeasure {
 public:
  int width(int which, const char* text) const override {
    static const int kChar[3] = {10, 6, 4};
    return kChar[which] * int(std::strlen(text));
  }
  int height(int which) const override {
    static const int kHeight[3] = {14, 10, 8};
    return kHeight[which];
  }
};

class PaperPages : public game_test::GameTest {
 protected:
  PaperPages() : GameTest("gpages") {}
  void SetUp() override {
    GameTest::SetUp();
    make_clock();
  }
};

TEST_F(PaperPages, SectionArticlesDatedTodayOrEarlier) {
  NewsPaper = new NewsPaperNode;
  EXPECT_FALSE(NewspaperHasArticles(0));
  const Date today = GameStatus->date;
  Date tomorrow;
  today.Plus(1, tomorrow);
  NewsPaperNode& p = *NewsPaper;
  p.AddArticle(0, Date(31, 12, 1934), "%1Gestern", -1, 1, 0, -1, 1);
  p.AddArticle(0, tomorrow, "%1Morgen", -1, 1, 0, -1, 1);
  p.AddArticle(0, today, "%1Heute%3ein kurzer Text", -1, 1, 0, 9, 1);
  EXPECT_TRUE(NewspaperHasArticles(0));
  EXPECT_FALSE(NewspaperHasArticles(1));   // dates are not looked at, sections are
  const std::vector<PaperPage> pages = LayOutArticles(p.sections[0], today, FixedMeasure());
  ASSERT_EQ(pages.size(), 1u);
  // Items are positions in the section's list, so tomorrow's article at position 1 leaves a gap in
  // the numbers.
  EXPECT_EQ(pages[0].items, (std::vector<int>{0, 2}));
  const SparteRecord& r = p.sections[0].record;
  EXPECT_EQ(r.pages, 1);
  EXPECT_EQ(r.placements[0], 2);
  EXPECT_EQ(r.placement[0][1][PL_X], 81);
  EXPECT_EQ(r.placement[0][1][PL_Y], 42);
  EXPECT_EQ(r.placement[0][1][PL_WIDTH], 79);
  // The body is 15 * 4 = 60 pixels wide and takes one line; the sum of 28 is rounded up to whole
  // rows of 10.
  EXPECT_EQ(r.placement[0][1][PL_HEIGHT], 30);   // 14 + 8 + 6
  EXPECT_EQ(r.placement[0][1][PL_KEY], 9);
  // Only articles that got a place are marked as placed.
  EXPECT_EQ(p.sections[0].articles[1]->placed, 0);
  EXPECT_EQ(p.sections[0].articles[2]->placed, 1);
  p.AddArticle(1, tomorrow, "%1Villa", -1, 1, 0, 4, 1);
  EXPECT_TRUE(NewspaperHasArticles(1));
  EXPECT_EQ(AniDefaultTop() + AniDefaultYvp() + AniDefaultXvp(), 0);
}

}  // namespace
