// Printing articles and pages with fixed-width fonts: the printed image pixel by pixel, the pages
// on their head pictures with the articles and the framed fillers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/media/zearticle.h"
#include "game/media/zepage.h"
#include "game/media/zepaper.h"
#include "tests/game/media/paper_fixture.h"

namespace {

class PrintTest : public paper_test::PaperTest {
 protected:
  void SetUp() override {
    PaperTest::SetUp();
    make_clock();
    NewsPaper = new NewsPaperNode;
  }
  void TearDown() override {
    delete NewsPaper;
    NewsPaper = nullptr;
    PaperTest::TearDown();
  }
};

TEST_F(PrintTest, ArticleImagePixels) {
  // Pixels of the printed image: 240 ink, 0 transparent, 5 the picture.
  struct Px {
    int x, y;
    uint8_t colour;
  };
  struct Case {
    const char* what;
    std::string text;
    uint8_t frame;
    int picture_side;   // 0 none
    int w, h;
    std::vector<Px> px;
  } cases[] = {
      // "Mord" 40 wide centred in 73 from x 5: 21..60, lines 5..18; no frame.
      {"headline", "%1Mord", 0, 0, 79, 20, {{21, 5, 240}, {60, 18, 240}, {20, 5, 0}, {61, 5, 0}, {1, 1, 0}}},
      // The single frame's outline at (1, 1) of 78 x 19.
      {"single frame", "%1Mord", 2, 0, 79, 20, {{1, 1, 240}, {78, 1, 240}, {1, 19, 240}, {78, 19, 240}, {2, 2, 0},
                                                {0, 0, 0}, {21, 5, 240}}},
      // Double frame: 2 wider and higher before the rounding, margin 3, two outlines.
      {"double frame", "%1Mord", 3, 0, 79, 30, {{1, 1, 240}, {2, 2, 240}, {78, 29, 240}, {77, 29, 240}, {3, 3, 0},
                                                {22, 6, 240}, {21, 6, 0}}},
      // The subheadline (6 x 10) centred under the headline.
      {"subheadline", "%1Mord%2Tat", 2, 0, 79, 30, {{21, 5, 240}, {32, 19, 240}, {31, 19, 0}, {49, 28, 240}}},
      // 48 + "ab" with its hyphen on line 0 (stretched by 7), "cdef" on line 1; the hyphen is its
      // middle line only.
      {"hyphen", "%3xxxxxxxxxxxx ab~cdef", 2, 0, 79, 30, {{5, 5, 240}, {52, 5, 240}, {53, 5, 0}, {62, 5, 240},
                                                          {70, 9, 240}, {70, 5, 0}, {73, 9, 240}, {5, 13, 240},
                                                          {20, 13, 240}, {21, 13, 0}}},
      // A 60 x 20 picture on the left at (5, 7), the body indented beside it.
      {"picture left", "%3wwwwwwwwwwwwwwwwwwwwww kurz xxxxxxxxxx xxxxxxxxxx xxxxxxxxxx", 0, 1, 158, 30,
       {{5, 7, 5}, {64, 26, 5}, {65, 7, 0}, {5, 6, 0}, {67, 5, 240}, {66, 5, 0}}},
      // On the right: its left edge at 152 - 60 - 2 + 3.
      {"picture right", "%3wwwwwwwwwwwwwwwwwwwwww kurz xxxxxxxxxx xxxxxxxxxx xxxxxxxxxx", 0, 2, 158, 30,
       {{93, 7, 5}, {152, 26, 5}, {153, 7, 0}, {5, 5, 240}}},
  };
  for (Case& c : cases) {
    NewspaperArticleNode& a = add(0, c.text, c.frame);
    if (c.picture_side) {
      std::vector<uint8_t> px(60 * 20, 5);
      ASSERT_EQ(a.picture.set_data(px.data(), 60, 20, IMG_RAW), 1);
      a.image_id = -2;
      a.side = uint8_t(c.picture_side);
    }
    image* img = a.GetImage();
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->mode, IMG_PLANAR) << c.what;
    EXPECT_EQ(a.GetImage(), img) << c.what;   // set once
    ASSERT_EQ(img->width, c.w) << c.what;
    ASSERT_EQ(img->height, c.h) << c.what;
    const std::vector<uint8_t> p = pixels(*img);
    for (const Px& q : c.px) EXPECT_EQ(int(p[size_t(q.y * c.w + q.x)]), int(q.colour)) << c.what << " " << q.x << "," << q.y;
    for (uint8_t v : p) ASSERT_TRUE(v == 0 || v == 240 || v == 5) << c.what << " colour " << int(v);
    a.FreeImage();
    EXPECT_EQ(a.printed, nullptr);
  }
}

TEST_F(PrintTest, PagesOnTheirPicturesWithFramedFillers) {
  // Double-framed headlines are 316 x 30: eleven a page, three pages, the rest left out.
  for (int i = 0; i < 40; ++i) add(0, "%1" + std::string(30, 'H'), 3, int16_t(100 + i));
  add(0, "%1Morgen", 2, 7, 1);   // dated tomorrow: not printed yet
  NewsPaperSparteNode& s = NewsPaper->sections[0];
  s.Build();
  ASSERT_EQ(s.GetPageCount(), 3);
  int placed = 0;
  for (uint16_t p = 0; p < 3; ++p) {
    picture* page = s.GetPagePtr(p);
    ASSERT_EQ(page->width, 320);
    ASSERT_EQ(page->height, 400);
    const uint8_t* px = page->planes[0];
    auto at = [&](int x, int y) { return int(px[size_t(y) * 320 + size_t(x)]); };
    EXPECT_EQ(at(0, 0), p == 0 ? 1 : 2) << p;   // picture 10, then 11
    const int top = p == 0 ? 40 : 20;
    std::vector<PaperBox> boxes;
    ASSERT_EQ(s.record.placements[p], 11) << p;
    for (uint16_t k = 0; k < s.record.placements[p]; ++k) {
      const uint16_t* pl = s.record.placement[p][k];
      boxes.push_back({pl[PL_X], pl[PL_Y], pl[PL_WIDTH], pl[PL_HEIGHT], int16_t(pl[PL_KEY])});
      EXPECT_EQ(int16_t(pl[PL_KEY]), 100 + placed);
      ++placed;
      // The outline is drawn, the transparent inside lets the head picture through.
      EXPECT_EQ(at(pl[PL_X] + 1, pl[PL_Y] + 1), 240);
      EXPECT_EQ(at(pl[PL_X] + 3, pl[PL_Y] + 3), p == 0 ? 1 : 2);
    }
    const std::vector<PaperBox> fillers = PageFillers(top, boxes);
    ASSERT_FALSE(fillers.empty());
    for (const PaperBox& f : fillers) {
      EXPECT_EQ(at(f.x, f.y), 240);
      EXPECT_EQ(at(f.x + f.width - 1, f.y + f.height - 1), 240);
      EXPECT_EQ(at(f.x + 1, f.y + 1), 3);   // the filler texture inside
      EXPECT_EQ(at(f.x + f.width - 2, f.y + f.height - 2), 3);
    }
  }
  EXPECT_EQ(placed, 33);
  for (size_t i = 0; i < s.articles.size(); ++i) {
    EXPECT_EQ(s.articles[i]->printed, nullptr) << i;   // only the pages keep what was printed
    EXPECT_EQ(s.articles[i]->placed, i < 33 ? 1 : 0) << i;
  }
  s.FreePages();
  EXPECT_EQ(s.GetPageCount(), 0);
  expect_fatal([&] { s.GetPagePtr(0); }, "Invalid Page specified NewsPaperSparteNode::GetPagePtr");

  // A section without articles, or with none due, gets no pages.
  NewsPaper->sections[1].Build();
  EXPECT_EQ(NewsPaper->sections[1].GetPageCount(), 0);
  add(2, "%1Morgen", 2, -1, 1);
  NewsPaper->sections[2].Build();
  EXPECT_EQ(NewsPaper->sections[2].GetPageCount(), 0);
}

}  // namespace
