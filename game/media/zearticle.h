// Setting an article in type: its words, its justified lines round the picture, its size on the
// page's grid of 79-pixel columns and the fixed height scale. The printing follows this layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class NewspaperArticleNode;
class font;

inline constexpr int kArticleWords = 1000;
inline constexpr int kArticleLines = 50;
inline constexpr int kLineWords = 19;
inline constexpr uint8_t kArticleColour = 240;

// Text widths and heights of the headline (0), subheadline (1) and body (2) fonts.
class ArticleMeasure {
 public:
  virtual ~ArticleMeasure() = default;
  virtual int width(int which, const char* text) const = 0;
  virtual int height(int which) const = 0;
};

// The game's fonts 1, 2 and 3.
class FontMeasure : public ArticleMeasure {
 public:
  FontMeasure(const font& headline, const font& sub, const font& body) : fonts_{&headline, &sub, &body} {}
  int width(int which, const char* text) const override;
  int height(int which) const override;

 private:
  const font* fonts_[3];
};

struct ArticleWord {
  std::string text;
  bool part = false;   // ended by '~': joined to the next without a gap, a hyphen when broken
  int width = 0;
};

struct ArticleLine {
  std::vector<int> words;
  int used = 0;
  int indent = 0;
  int reserved = 0;
  bool hyphen = false;   // its last word is a part: "-" printed behind it
  std::vector<int> x;    // each word's pen position, relative to the content's left edge
};

struct ArticleSetting {
  std::string headline, subheadline;   // as printed (cut to fit)
  int headline_height = 0, subheadline_height = 0;
  int line_height = 0;
  int margin = 2;
  int b = 0, c = 0;                    // content width and height
  int outer_width = 0, outer_height = 0;
  bool picture_drawn = false;
  int picture_x = 0, picture_y = 0;
  std::vector<ArticleWord> words;
  std::vector<ArticleLine> lines;
};

// Lays the article out; the width and height fatals stay for pictures, which are data.
ArticleSetting SetArticle(const NewspaperArticleNode& a, const ArticleMeasure& m);
