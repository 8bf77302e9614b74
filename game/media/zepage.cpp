// Newspaper page layout.
#include "game/media/zepage.h"

#include "game/frame/zeglobal.h"
#include "game/media/zearticle.h"
#include "game/media/zepaper.h"

namespace {

// Strict comparisons let boxes share an edge: one ending at x 81 and one starting at 81 do not
// overlap, so neighbours on the grid can touch.
bool overlaps(const PaperBox& a, const PaperBox& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// First fit from the page's top left corner; false when the page is full for it.
bool find_place(const PaperPage& page, int width, int height, PaperBox& at) {
  // Candidates lie at x 2, 81, 160 and 239. A 158-wide article still fits at 160 (ending at 318 of
  // 320) but not at 239, so it wraps to x 2 one row lower. Since y grows with each wrap, the
  // bottom test ends the loop.
  at = PaperBox{2, page.top + 2, width, height, -1};
  for (;;) {
    if (at.y + height > kPageBottom) return false;
    bool clear = true;
    for (const PaperBox& p : page.articles)
      if (overlaps(at, p)) {
        clear = false;
        break;
      }
    if (clear) return true;
    at.x += kColumn;
    if (at.x + width > kPageWidth) {
      at.x = 2;
      at.y += kRow;
    }
  }
}

}  // namespace

std::vector<PaperBox> PageFillers(int top, const std::vector<PaperBox>& articles) {
  PaperPage page;
  page.top = top;
  page.articles = articles;
  const int rows = (kPageBottom + 3 - page.top) / kRow;   // 34 or 36
  std::vector<uint8_t> cells(size_t(4 * rows), 0);
  auto cell = [&](int col, int row) -> uint8_t& { return cells[size_t(row * 4 + col)]; };
  // Turns pixels back into cells; the 2-pixel margin vanishes in the integer division. An article
  // of 158 by 50 at (81, 52) under top 40 marks columns 1 and 2 in rows 1 to 5.
  for (const PaperBox& a : page.articles)
    for (int r = (a.y - page.top) / kRow; r < (a.y - page.top) / kRow + a.height / kRow && r < rows; ++r)
      for (int c = a.x / kColumn; c < a.x / kColumn + a.width / kColumn && c < 4; ++c) cell(c, r) = 1;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < 4; ++c) {
      if (cell(c, r)) continue;
      int cols = 1;
      while (c + cols < 4 && !cell(c + cols, r)) ++cols;
      int down = 1;
      // The block grows down only while its whole width stays free. Marking its cells afterwards
      // keeps the scan from covering them twice. An empty first page of 34 rows gives eight
      // full-width blocks of four rows and one of two.
      while (down < 4 && r + down < rows) {
        bool free = true;
        for (int k = c; k < c + cols; ++k) free = free && !cell(k, r + down);
        if (!free) break;
        ++down;
      }
      for (int rr = r; rr < r + down; ++rr)
        for (int k = c; k < c + cols; ++k) cell(k, rr) = 1;
      page.fillers.push_back({kColumn * c + 3, page.top + kRow * r + 3, kColumn * cols - 1, kRow * down - 1, -1});
    }
  return page.fillers;
}

std::vector<PaperPage> LayOutSection(const std::vector<PaperItem>& items) {
  std::vector<PaperPage> pages;
  std::vector<bool> placed(items.size(), false);
  // Only what a later page could take counts as left over.
  auto left_over = [&] {
    // Measured against the later pages' top of 20: a height of 340 misses the first page (42 + 340
    // = 382) yet counts here, as it would end at 362 on the second.
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i].due && !placed[i] && 20 + 2 + items[i].height <= kPageBottom) return true;
    return false;
  };
  while (left_over() && pages.size() < size_t(kPaperPages)) {
    PaperPage page;
    page.top = pages.empty() ? 40 : 20;
    for (size_t i = 0; i < items.size(); ++i) {
      const PaperItem& it = items[i];
      if (!it.due || placed[i]) continue;
      if (page.top + 2 + it.height > kPageBottom) continue;   // no page of this kind can take it
      PaperBox at;
      // The page ends at the first article without room, so a smaller one behind it is not moved
      // ahead; the next page starts over with the unplaced ones.
      if (!find_place(page, it.width, it.height, at)) break;
      at.key = it.key;
      page.articles.push_back(at);
      page.items.push_back(int(i));
      placed[i] = true;
    }
    page.fillers = PageFillers(page.top, page.articles);
    pages.push_back(page);
  }
  return pages;
}

void StorePlacements(const std::vector<PaperPage>& pages, SparteRecord& record) {
  // Clears the old placements and page count but keeps the article count, which the layout does
  // not determine.
  record = SparteRecord{record.count, {}, {}, 0};
  for (size_t p = 0; p < pages.size(); ++p) {
    const PaperPage& page = pages[p];
    record.placements[p] = uint16_t(page.articles.size());
    for (size_t k = 0; k < page.articles.size(); ++k) {
      const PaperBox& a = page.articles[k];
      uint16_t* pl = record.placement[p][k];
      pl[PL_X] = uint16_t(a.x);
      pl[PL_Y] = uint16_t(a.y);
      pl[PL_WIDTH] = uint16_t(a.width);
      pl[PL_HEIGHT] = uint16_t(a.height);
      pl[PL_KEY] = uint16_t(a.key);
    }
  }
  record.pages = uint16_t(pages.size());
}

std::vector<PaperPage> LayOutArticles(NewsPaperSparteNode& section, const Date& today, const ArticleMeasure& m) {
  std::vector<PaperItem> items;
  // Articles not yet due get an item too, unmeasured, so that an item's number equals the
  // article's index; the marking below relies on that.
  for (auto& a : section.articles) {
    PaperItem it;
    it.key = a->key;
    it.due = today.IsLaterOrEqual(a->date);
    if (it.due) {
      const ArticleSetting set = SetArticle(*a, m);
      it.width = set.outer_width;
      it.height = set.outer_height;
    }
    a->placed = 0;
    items.push_back(it);
  }
  const std::vector<PaperPage> pages = LayOutSection(items);
  for (const PaperPage& p : pages)
    for (int i : p.items) section.articles[size_t(i)]->placed = 1;
  StorePlacements(pages, section.record);
  return pages;
}

bool NewspaperHasArticles(uint8_t ads_only) {
  if (!NewsPaper) return false;
  if (ads_only) return NewsPaper->sections[1].Count() > 0;
  for (const NewsPaperSparteNode& s : NewsPaper->sections)
    if (s.Count() > 0) return true;
  return false;
}
