// Newspaper pages: the first-fit placement of the set articles on a grid of four 79-pixel columns
// and 10-pixel rows below the page head, and the fillers that cover the free cells.
#pragma once

#include <cstdint>
#include <vector>

class ArticleMeasure;
class Date;
class NewsPaperSparteNode;
struct SparteRecord;

inline constexpr int kPageWidth = 320;
inline constexpr int kPageHeight = 400;
inline constexpr int kPageBottom = 377;
inline constexpr int kColumn = 79;
inline constexpr int kRow = 10;

struct PaperBox {
  int x = 0, y = 0, width = 0, height = 0;
  int16_t key = -1;
};

// An article to place: its printed size, key and whether its date has come.
struct PaperItem {
  int width = 0, height = 0;
  int16_t key = -1;
  bool due = true;
};

struct PaperPage {
  int top = 40;                    // 40 on the first page (picture 10), 20 on later ones (picture 11)
  std::vector<PaperBox> articles;
  std::vector<int> items;          // the placed items' numbers, in placement order
  std::vector<PaperBox> fillers;
};

// The framed fillers that cover the free cells of a page whose articles lie at these places:
// row by row, each as wide as its row's free cells and at most four rows high.
std::vector<PaperBox> PageFillers(int top, const std::vector<PaperBox>& articles);
// Up to three pages while articles are left over; an article taller than an empty page of its kind
// is passed over instead of ending the page.
std::vector<PaperPage> LayOutSection(const std::vector<PaperItem>& items);
// The pages' placements into the section's record.
void StorePlacements(const std::vector<PaperPage>& pages, SparteRecord& record);
// Sets the section's articles dated today or earlier in type and lays them out: the placements go
// into the section's record and the placed articles are marked.
std::vector<PaperPage> LayOutArticles(NewsPaperSparteNode& section, const Date& today, const ArticleMeasure& m);

// The newspaper has something to read: any section, or with ads_only the advertisements; dates are
// not looked at.
bool NewspaperHasArticles(uint8_t ads_only);
inline int16_t AniDefaultTop() { return 0; }
inline int16_t AniDefaultYvp() { return 0; }
inline int16_t AniDefaultXvp() { return 0; }
