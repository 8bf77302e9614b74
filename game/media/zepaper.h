// The newspaper: three sections (0 news, 1 property advertisements, 2 unused) of at most 50
// articles each. Each article is a headline, a subheadline and a body cut out of one marked-up text
// ("%1 headline %2 subheadline %3 body"), a date, a lifetime, a key and an optional picture.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/video/qzimg.h"
#include "engine/video/qzpic.h"
#include "game/frame/zedate.h"

inline constexpr int kPaperSections = 3;
inline constexpr int kArticlesPerSection = 50;
inline constexpr int kPaperPages = 3;
inline constexpr uint16_t kArticleMaxWidth = 320;
inline constexpr uint16_t kArticleMaxHeight = 380;

class NewspaperArticleNode {
 public:
  uint16_t max_width = kArticleMaxWidth;
  uint16_t max_height = kArticleMaxHeight;
  char headline[60] = {};
  char subheadline[100] = {};
  char body[1250] = {};
  Date date;
  int16_t days = 1;
  int16_t key = -1;
  int16_t image_id = -1;   // -1 none, -2 given ready, above 0 loaded from the main library
  uint8_t side = 1;        // 1 left, 2 right
  uint8_t frame = 0;       // 0 none, 3 double, else single
  uint8_t placed = 0;
  image picture;
  std::unique_ptr<image> printed;   // while the newspaper is shown

  NewspaperArticleNode() = default;
  NewspaperArticleNode(const NewspaperArticleNode& o) { *this = o; }
  NewspaperArticleNode& operator=(const NewspaperArticleNode& o);
  void SetMaxSize(uint16_t width, uint16_t height);
  // Cuts the marked-up text into its three parts; a part too long for its field is cut to fit.
  void SetText(const char* text);
  // Sets the article in type with the game's fonts 1, 2 and 3 into its printed image.
  void CreateImage();
  // The printed image, set first when there is none.
  image* GetImage();
  void FreeImage() { printed.reset(); }
};

template <class S>
void sync(S& s, NewspaperArticleNode& r) {
  s.pad("", 4);
  s.u16("max_width", r.max_width);
  s.u16("max_height", r.max_height);
  s.text("headline", r.headline, sizeof r.headline);
  s.text("subheadline", r.subheadline, sizeof r.subheadline);
  s.text("body", r.body, sizeof r.body);
  sync_date(s, "date", r.date);
  s.check(IsStoredDate(r.date), "date");
  s.i16("days", r.days);
  s.i16("key", r.key);
  s.i16("image_id", r.image_id);
  s.check(r.image_id == -2 || r.image_id == -1 || r.image_id > 0, "image_id");
  s.pad("", 2);
  s.pad("", 36);   // the picture's image object; the picture follows as an image record
  s.u8("side", r.side);
  s.check(r.image_id == -1 || r.side == 1 || r.side == 2, "side");   // a picture needs a side
  s.u8("frame", r.frame);
  s.pad("", 2);
  s.pointer("");   // the printed image
  s.u8("placed", r.placed);
  s.pad("", 3);
}

// One placement of an article on a page: five words x, y, width, height and the placed article's
// key (signed).
enum : uint8_t { PL_X = 0, PL_Y = 1, PL_WIDTH = 2, PL_HEIGHT = 3, PL_KEY = 4, PL_WORDS = 5 };
using ArticlePlacement = uint16_t[PL_WORDS];

// The section's 1724-byte record; count is the number of articles that follow it.
struct SparteRecord {
  uint16_t count = 0;
  uint16_t placements[kPaperPages] = {};
  ArticlePlacement placement[kPaperPages][kArticlesPerSection] = {};
  uint16_t pages = 0;
};
template <class S>
void sync(S& s, SparteRecord& r) {
  s.u16("count", r.count);
  s.check(r.count <= kArticlesPerSection, "count");
  s.pad("", 2);
  for (int i = 0; i < kArticlesPerSection; ++i) s.pointer("");
  s.u16s("", r.placements, kPaperPages);
  for (auto& page : r.placement) s.u16s("", &page[0][0], kArticlesPerSection * PL_WORDS);
  s.u16("pages", r.pages);
  s.check(r.pages <= kPaperPages, "pages");
  for (int i = 0; i < kPaperPages; ++i) s.pointer("");
}

class NewsPaperSparteNode {
 public:
  // The stored part; its count is set from the articles when the section is written.
  SparteRecord record;
  std::vector<std::unique_ptr<NewspaperArticleNode>> articles;

  std::unique_ptr<picture> pages[kPaperPages];   // while the newspaper is shown

  void DeleteArticle(uint16_t n);
  uint16_t Count() const { return uint16_t(articles.size()); }
  // Lays the articles dated today or earlier out into up to three printed pages.
  void Build();
  uint16_t GetPageCount() const { return record.pages; }
  picture* GetPagePtr(uint16_t page);
  // The pages and every article's printed image go.
  void FreePages();
};

class NewsPaperNode {
 public:
  NewsPaperSparteNode sections[kPaperSections];

  void AddArticle(int16_t section, const Date& date, const char* text, int16_t image_id, uint8_t side, uint8_t frame,
                  int16_t key, int16_t days);
  void AddArticleWithImage(int16_t section, const Date& date, const char* text, const image* picture, uint8_t side,
                           uint8_t frame, int16_t key, int16_t days);
  void DeleteArticleByKey(int16_t section, int16_t key);
  void NextDay();
  bool LoadGameState(std::FILE* file);
  bool SaveGameState(std::FILE* file);

 private:
  NewspaperArticleNode* NewArticle(int16_t section, const Date& date, int16_t key, int16_t days);
};

inline int16_t ArticleDefaultDays() { return 1; }
inline int16_t ArticleNoKey() { return -1; }

void zepaper_InitGlobalData();
void zepaper_ExitGlobalData();
