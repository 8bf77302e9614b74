// Article typesetting with a fixed-width measure: headline 10 pixels a character and 14 high,
// subheadline 6 and 10, body 4 and 8 ("-" is 4 wide).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/media/zearticle.h"
#include "game/media/zepaper.h"
#include "tests/game/game_fixture.h"

namespace {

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

class ArticleTest : public game_test::GameTest {
 protected:
  ArticleTest() : GameTest("garticle") {}
  static NewspaperArticleNode article(const std::string& head, const std::string& body, uint8_t frame = 0) {
    NewspaperArticleNode a;
    std::snprintf(a.headline, sizeof a.headline, "%s", head.c_str());
    std::snprintf(a.body, sizeof a.body, "%s", body.c_str());
    a.frame = frame;
    return a;
  }
  static void picture(NewspaperArticleNode& a, uint16_t w, uint16_t h, uint8_t side) {
    std::vector<uint8_t> pixels(size_t(w) * h, 5);
    ASSERT_EQ(a.picture.set_data(pixels.data(), w, h, 2), 1);
    a.image_id = -2;
    a.side = side;
  }
  static std::string words(int n, const std::string& w) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? " " : "") + w;
    return s;
  }
  FixedMeasure m;
};

TEST_F(ArticleTest, SizesOnTheGridAndScale) {
  struct Case {
    std::string head, body;
    uint8_t frame;
    int outer_w, outer_h, lines;
  } cases[] = {
      {"Mord", "", 0, 79, 20, 0},                       // content 73 x 14
      {"Mord", "", 2, 79, 20, 0},
      {"Mord", "", 3, 79, 30, 0},                       // 2 wider and higher before the rounding
      {"", "a", 0, 79, 20, 1},
      {std::string(30, 'H'), words(20, "a"), 0, 316, 40, 2},   // 14 + 2 x 8 + 6 -> 40
      {"", words(50, std::string(16, 'x')), 0, 79, 380, 46},    // the lines that fit 374
      {"", words(51, std::string(16, 'x')), 0, 79, 20, 0},      // more than 50 lines: none
  };
  for (const Case& c : cases) {
    const NewspaperArticleNode a = article(c.head, c.body, c.frame);
    const ArticleSetting s = SetArticle(a, m);
    EXPECT_EQ(s.outer_width, c.outer_w) << c.head << "|" << c.body.size() << "|" << int(c.frame);
    EXPECT_EQ(s.outer_height, c.outer_h) << c.head << "|" << c.body.size() << "|" << int(c.frame);
    EXPECT_EQ(s.lines.size(), size_t(c.lines)) << c.head << "|" << c.body.size();
    EXPECT_EQ(s.margin, c.frame == 3 ? 3 : 2);
  }
  const ArticleSetting twenty = SetArticle(article(std::string(30, 'H'), words(20, "a")), m);
  EXPECT_EQ(twenty.lines[0].words.size(), 19u);
  EXPECT_EQ(twenty.lines[1].words.size(), 1u);
}

TEST_F(ArticleTest, PictureBesideTheBody) {
  // Widest word 88 and a 60-pixel picture: 150, two columns.
  NewspaperArticleNode a = article("", std::string(22, 'w') + " kurz " + words(6, "xxxxxxxxxx"));
  picture(a, 60, 20, 1);
  ArticleSetting s = SetArticle(a, m);
  EXPECT_EQ(s.outer_width, 158);
  EXPECT_EQ(s.b, 152);
  ASSERT_TRUE(s.picture_drawn);
  EXPECT_EQ(s.picture_x, 2);
  EXPECT_EQ(s.picture_y, 2 + 20 % 8 / 2);
  // Three lines beside the picture (20 / 8 rounded up), indented on the left.
  for (size_t i = 0; i < s.lines.size(); ++i) {
    EXPECT_EQ(s.lines[i].reserved, i < 3 ? 60 : 0) << i;
    EXPECT_EQ(s.lines[i].indent, i < 3 ? 62 : 0) << i;
  }
  a.side = 2;
  s = SetArticle(a, m);
  EXPECT_EQ(s.picture_x, 152 - 60 - 2);
  EXPECT_EQ(s.lines[0].indent, 0);
  EXPECT_EQ(s.lines[0].reserved, 60);

  a.side = 3;
  expect_fatal([&] { SetArticle(a, m); }, "Illegal Image-Location specified");
  NewspaperArticleNode wide = article("", std::string(6, 'w'));
  picture(wide, 300, 10, 1);
  expect_fatal([&] { SetArticle(wide, m); }, "Zeitungsartikel ist zu breit 326 (max 320)");
  NewspaperArticleNode grid = article("", "");
  picture(grid, 312, 10, 1);
  expect_fatal([&] { SetArticle(grid, m); }, "Error in NewspaperArticleNode::CreateImage => Image To Wide");
  NewspaperArticleNode tall = article("", "");
  picture(tall, 20, 381, 1);
  expect_fatal([&] { SetArticle(tall, m); }, "MaxArticleHeight exceeded");
  NewspaperArticleNode high = article("", "");
  picture(high, 20, 376, 1);   // 376 + 6 is beyond the scale
  expect_fatal([&] { SetArticle(high, m); }, "Error in NewspaperArticleNode::CreateImage => Image To High");
}

TEST_F(ArticleTest, WordPartsAndStretch) {
  // Content 73 wide, 71 available. "ab" fits with room for its hyphen, "cdef" does not.
  ArticleSetting s = SetArticle(article("", std::string(12, 'x') + " ab~cdef"), m);
  ASSERT_EQ(s.lines.size(), 2u);
  EXPECT_EQ(s.lines[0].words, (std::vector<int>{0, 1}));
  EXPECT_TRUE(s.lines[0].hyphen);
  EXPECT_EQ(s.lines[0].used, 48 + 2 + 8 + 4 + 2);
  // Stretch (71 - 64) / (2 - 1): one plain word and the hyphen count.
  EXPECT_EQ(s.lines[0].x, (std::vector<int>{0, 57, 65}));
  // The last line is not stretched.
  EXPECT_EQ(s.lines[1].x, (std::vector<int>{0}));
  EXPECT_FALSE(s.lines[1].hyphen);

  // Both parts fit: one word without a gap.
  s = SetArticle(article("", "ab~cdef"), m);
  ASSERT_EQ(s.lines.size(), 1u);
  EXPECT_EQ(s.lines[0].x, (std::vector<int>{0, 8}));
  EXPECT_EQ(s.words[0].text, "ab");
  EXPECT_TRUE(s.words[0].part);

  // A real-valued stretch: (71 - 66) / 2 = 2.5 over the gaps, the pen cut to whole pixels; a line
  // of one word is not stretched.
  s = SetArticle(article("", "xxxxx xxxxx xxxxx " + std::string(17, 'y') + " q"), m);
  ASSERT_EQ(s.lines.size(), 3u);
  EXPECT_EQ(s.lines[0].used, 66);
  EXPECT_EQ(s.lines[0].x, (std::vector<int>{0, 24, 49}));
  EXPECT_EQ(s.lines[1].x, (std::vector<int>{0}));
  EXPECT_EQ(s.lines[2].x, (std::vector<int>{0}));
}

TEST_F(ArticleTest, CutsInsteadOfOverflows) {
  // A headline wider than 310 (308 with the double frame) loses characters at its end.
  struct Case {
    uint8_t frame;
    size_t kept;
  } cases[] = {{0, 31}, {2, 31}, {3, 30}};
  for (const Case& c : cases) {
    const ArticleSetting s = SetArticle(article(std::string(32, 'H'), "", c.frame), m);
    EXPECT_EQ(s.headline.size(), c.kept) << int(c.frame);
    EXPECT_EQ(s.outer_width, 316);
  }
  // A word wider than any line is split into parts that fit, with a hyphen at the break.
  const ArticleSetting s = SetArticle(article("", std::string(100, 'w')), m);
  ASSERT_EQ(s.words.size(), 2u);
  EXPECT_EQ(s.words[0].text.size(), 75u);
  EXPECT_TRUE(s.words[0].part);
  EXPECT_EQ(s.words[1].text.size(), 25u);
  EXPECT_FALSE(s.words[1].part);
  ASSERT_EQ(s.lines.size(), 2u);
  EXPECT_TRUE(s.lines[0].hyphen);
  EXPECT_EQ(s.outer_width, 316);
}

}  // namespace
