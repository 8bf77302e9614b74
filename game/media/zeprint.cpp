// Printing the newspaper: an article's printed image from its setting, and a section's pages with
// the placed articles and the framed fillers round them.
#include <cstring>
#include <new>
#include <vector>

#include "engine/core/qzerror.h"
#include "engine/video/qzfnt.h"
#include "engine/video/qzgfx.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeutils.h"
#include "game/media/zearticle.h"
#include "game/media/zepage.h"
#include "game/media/zepaper.h"

namespace {

// Turns articles and section layouts into pictures. Build has each due article printed by
// CreateImage, passes the image sizes to LayOutSection, then composes every page from a
// background, the article images and the filler boxes. Drawing goes to the surface that is
// switched on, so each on and off pair must enclose the drawing meant for it. The article images
// are only a step towards the pages and are dropped at the end of Build.
constexpr int kFiller = 33;
constexpr int kFirstPage = 10;
constexpr int kLaterPage = 11;

void fatal(const char* text) {
  SET_ERROR_LOCATION();
  fatal_error("%s", text);
}

}  // namespace

void NewspaperArticleNode::CreateImage() {
  font& head = Font[1];
  font& sub = Font[2];
  font& body_font = Font[3];
  const ArticleSetting s = SetArticle(*this, FontMeasure(head, sub, body_font));
  screenbase surface;
  if (surface.generate(uint16_t(s.outer_width), uint16_t(s.outer_height), SCREEN_LINEAR) != 1)
    fatal("Out of memory NewsPaperArticleNode::Build");
  // Pixels that nothing is printed on must be 0 and not whatever the memory held.
  std::memset(surface.planes[0], 0, surface.memory_size());
  surface.on();
  // The extra 3 in the positions below keeps the contents clear of the frame lines drawn at 1 and
  // 2.
  const int m = s.margin;
  if (s.picture_drawn) picture.put(int16_t(s.picture_x + 3), int16_t(s.picture_y + 3), 1);
  if (!s.headline.empty()) head.print_aligned_colour(m + 3, m + 3, kArticleColour, s.b, -2, "%s", s.headline.c_str());
  if (!s.subheadline.empty())
    sub.print_aligned_colour(m + 3, m + 3 + s.headline_height, kArticleColour, s.b, -2, "%s", s.subheadline.c_str());
  // With margin 2, a headline of 20 and a subheadline of 10, top is 2 + 3 + 20 + 10 = 35; at a
  // line height of 8 the third line then starts at 51.
  const int top = m + 3 + s.headline_height + s.subheadline_height;
  for (size_t i = 0; i < s.lines.size(); ++i) {
    const ArticleLine& line = s.lines[i];
    const int y = top + int(i) * s.line_height;
    for (size_t k = 0; k < line.words.size(); ++k)
      body_font.print_colour(m + 3 + line.x[k], y, kArticleColour, "%s", s.words[size_t(line.words[k])].text.c_str());
    if (line.hyphen) body_font.print_colour(m + 3 + line.x.back(), y, kArticleColour, "-");
  }
  if (frame != 0) draw_rectangle(1, 1, s.b + 5, s.c + 5, kArticleColour);
  if (frame == 3) draw_rectangle(2, 2, s.b + 4, s.c + 4, kArticleColour);
  // The image is taken from the active surface, so this has to happen before surface.off().
  auto img = std::unique_ptr<image>(new (std::nothrow) image);
  if (!img || img->get(0, 0, uint16_t(s.outer_width), uint16_t(s.outer_height), IMG_PLANAR) != 1)
    fatal("Out of memory NewsPaperArticleNode::Build");
  surface.off();
  printed = std::move(img);
}

image* NewspaperArticleNode::GetImage() {
  // An existing image is returned as it is, so a changed article shows its new text only after
  // FreeImage.
  if (!printed) CreateImage();
  return printed.get();
}

picture* NewsPaperSparteNode::GetPagePtr(uint16_t page) {
  // The page count is stored with the section but the pictures are not, so the count alone does
  // not prove that a picture exists.
  if (page >= record.pages || !pages[page]) fatal("Invalid Page specified NewsPaperSparteNode::GetPagePtr");
  return pages[page].get();
}

void NewsPaperSparteNode::FreePages() {
  for (auto& p : pages) p.reset();
  record.pages = 0;
  for (auto& a : articles) a->FreeImage();
}

void NewsPaperSparteNode::Build() {
  FreePages();
  screenbase filler;
  if (filler.generate(kPageWidth, kPageHeight, SCREEN_LINEAR) != 1) fatal("Out of memory NewsPaperSparteNode::Build");
  filler.on();
  LoadPicture(kFiller, nullptr);
  filler.off();

  const Date today = GameStatus ? GameStatus->date : Date();
  std::vector<PaperItem> items;
  for (auto& a : articles) {
    PaperItem it;
    it.key = a->key;
    // Articles not yet due still get an item, without a size. That keeps item numbers equal to
    // article numbers, which the page loop below relies on when it indexes articles.
    it.due = today.IsLaterOrEqual(a->date);
    if (it.due) {
      const image* img = a->GetImage();
      it.width = img->width;
      it.height = img->height;
    }
    a->placed = 0;
    items.push_back(it);
  }
  const std::vector<PaperPage> laid = articles.empty() ? std::vector<PaperPage>{} : LayOutSection(items);
  StorePlacements(laid, record);
  record.pages = 0;
  for (size_t p = 0; p < laid.size(); ++p) {
    const PaperPage& page = laid[p];
    auto pic = std::unique_ptr<picture>(new (std::nothrow) picture);
    if (!pic || pic->generate(kPageWidth, kPageHeight, SCREEN_LINEAR) != 1)
      fatal("Out of memory NewsPaperSparteNode::Build");
    pic->on();
    LoadPicture(p == 0 ? kFirstPage : kLaterPage, &pic->pal);
    for (size_t k = 0; k < page.items.size(); ++k) {
      NewspaperArticleNode& a = *articles[size_t(page.items[k])];
      // Only due articles were given a printed image above, so the layout may place no others.
      a.printed->put(int16_t(page.articles[k].x), int16_t(page.articles[k].y), 1);
      a.placed = 1;
    }
    for (const PaperBox& f : page.fillers) {
      // Source and target positions are the same, so the filler pattern runs on unbroken from one
      // box to the next.
      pic->copy_rect(filler, int16_t(f.x), int16_t(f.y), int16_t(f.width), int16_t(f.height), int16_t(f.x),
                     int16_t(f.y));
      draw_rectangle(f.x, f.y, f.width, f.height, kArticleColour);
    }
    pic->off();
    pages[p] = std::move(pic);
    // The count rises only once the page is stored, so it covers finished pages alone.
    record.pages = uint16_t(p + 1);
  }
  for (auto& a : articles) a->FreeImage();
}
