// Article typesetting.
#include "game/media/zearticle.h"

#include <algorithm>

#include "engine/core/qzerror.h"
#include "engine/video/qzfnt.h"
#include "game/media/zepaper.h"

namespace {

// Lays out a newspaper article without drawing it: box size, picture place, wrapped body lines and
// the pen position of each word. SetArticle cuts the headings to the width limit, has body_words
// split the body, rounds the width up to kGrid, fills the lines, rounds the height up to kScale
// and finally justifies. The width must be settled before the lines are filled, and the lines
// before the height. Text sizes come from an ArticleMeasure, whose index 0 is the headline, 1 the
// subheadline and 2 the body.
constexpr int kGrid[4] = {79, 158, 237, 316};
// The outer heights an article can have, border included, in ascending order because the search
// takes the first that is large enough.
constexpr int kScale[23] = {20,  30,  40,  50,  60,  70,  80,  90,  100, 120, 140, 160,
                            180, 200, 220, 240, 260, 280, 300, 320, 340, 360, 380};
// Pixels between two words before justification widens them.
constexpr int kGap = 2;
constexpr int kBorder = 6;   // 3 pixels round the content

template <class F>
void fail(F f) {
  SET_ERROR_LOCATION();
  f();
}

// The widest content that still meets the grid: 310, less the double frame's 2.
int content_limit(uint8_t frame) { return kGrid[3] - kBorder - (frame == 3 ? 2 : 0); }

// Cuts text at its end until it is at most limit pixels wide.
void fit_width(std::string& text, int which, int limit, const ArticleMeasure& m) {
  while (!text.empty() && m.width(which, text.c_str()) > limit) text.pop_back();
}

// The body's words; a word that no line can take is split into parts that fit.
std::vector<ArticleWord> body_words(const char* body, int limit, const ArticleMeasure& m) {
  std::vector<ArticleWord> words;
  const int dash = m.width(2, "-");
  auto add = [&](std::string w, bool part) {
    // A line takes a word while its width stays below limit - 2.
    int width = m.width(2, w.c_str());
    while (width >= limit - kGap) {
      // Takes the longest beginning that still leaves room for a hyphen. At least one character is
      // taken each time, so the loop ends.
      size_t n = w.size();
      while (n > 1 && m.width(2, w.substr(0, n).c_str()) + dash >= limit - kGap) --n;
      words.push_back({w.substr(0, n), true, m.width(2, w.substr(0, n).c_str())});
      w.erase(0, n);
      width = m.width(2, w.c_str());
    }
    words.push_back({w, part, width});
  };
  std::string word;
  for (const char* p = body;; ++p) {
    // A '~' marks a place where a word may be divided: it ends the piece like a blank does, but
    // flags it as a part that joins the next one without a gap.
    if (*p == ' ' || *p == '~' || *p == 0) {
      // Repeated separators give empty words, which are skipped; the closing NUL still adds the
      // last word.
      if (!word.empty()) add(word, *p == '~');
      word.clear();
      if (*p == 0) break;
    } else {
      word += *p;
    }
  }
  if (words.size() > size_t(kArticleWords)) fail([] { fatal_error("Too many words for this article"); });
  return words;
}

}  // namespace

int FontMeasure::width(int which, const char* text) const { return fonts_[which]->text_width(text); }
int FontMeasure::height(int which) const { return fonts_[which]->height(); }

ArticleSetting SetArticle(const NewspaperArticleNode& a, const ArticleMeasure& m) {
  ArticleSetting s;
  const int limit = content_limit(a.frame);
  s.margin = a.frame == 3 ? 3 : 2;
  s.line_height = m.height(2);
  s.headline = a.headline;
  s.subheadline = a.subheadline;
  fit_width(s.headline, 0, limit, m);
  fit_width(s.subheadline, 1, limit, m);
  const int hw = s.headline.empty() ? 0 : m.width(0, s.headline.c_str());
  s.headline_height = s.headline.empty() ? 0 : m.height(0);
  const int sw = s.subheadline.empty() ? 0 : m.width(1, s.subheadline.c_str());
  s.subheadline_height = s.subheadline.empty() ? 0 : m.height(1);
  s.words = body_words(a.body, limit, m);
  int widest = 0;
  for (const ArticleWord& w : s.words) widest = std::max(widest, w.width);

  // Width on the grid.
  const bool pictured = a.image_id != -1;
  const int pw = pictured ? a.picture.width : 0;
  const int ph = pictured ? a.picture.height : 0;
  int b = std::max({hw, sw, widest});
  // Beside the picture there must be room for the widest single word.
  if (pictured) b = std::max(b, pw + widest + 2);
  // Compared before the double frame's 2 pixels and the rounding to the grid are added.
  if (b > a.max_width)
    fail([&] { fatal_error("Zeitungsartikel ist zu breit %u (max %u)", unsigned(b), unsigned(a.max_width)); });
  if (a.frame == 3) b += 2;
  // The width is only ever rounded up: content of 150 needs 156, takes grid step 158 and so
  // becomes 152.
  const int* grid = std::find_if(std::begin(kGrid), std::end(kGrid), [&](int g) { return g >= b + kBorder; });
  if (grid == std::end(kGrid)) fail([] { fatal_error("Error in NewspaperArticleNode::CreateImage => Image To Wide"); });
  s.b = b = *grid - kBorder;

  // The picture and the lines beside it.
  const int L = s.line_height;
  int picture_lines = 0;
  if (pictured && pw > b) {
    debug_log("PAPER: Image to big");
  } else if (pictured) {
    // Rounded up, so a line the picture only partly reaches is shortened too: 45 pixels on
    // 10-pixel lines take 5 lines, and the picture sits 5 / 2 = 2 pixels lower.
    picture_lines = L > 0 ? (ph + L - 1) / L : 0;
    s.picture_y = s.margin + s.headline_height + s.subheadline_height + (L > 0 ? ph % L : 0) / 2;
    if (a.side == 1)
      s.picture_x = s.margin;
    else if (a.side == 2)
      s.picture_x = b - pw - s.margin;
    else
      fail([] { fatal_error("Illegal Image-Location specified"); });
    s.picture_drawn = true;
  }

  // Filling the lines.
  const int dash = m.width(2, "-");
  size_t k = 0;
  while (k < s.words.size() && s.lines.size() < size_t(kArticleLines)) {
    ArticleLine line;
    if (int(s.lines.size()) < picture_lines) {
      line.reserved = pw;
      // Only a picture on the left pushes the text to the right; one on the right just shortens
      // the line.
      if (a.side == 1) line.indent = pw + 2;
    }
    const int avail = b - line.reserved - 2;
    for (; k < s.words.size() && line.words.size() < size_t(kLineWords); ++k) {
      const ArticleWord& w = s.words[k];
      // A part may turn out to be the last on its line, so it must leave room for the hyphen.
      if (w.part ? line.used + w.width + dash >= avail : line.used + w.width >= avail) break;
      line.words.push_back(int(k));
      // No gap after a part, since the next piece continues the same word.
      line.used += w.part ? w.width : w.width + kGap;
    }
    // The hyphen appears only where a line really ends inside a word.
    if (!line.words.empty() && s.words[size_t(line.words.back())].part) {
      line.used += dash + kGap;
      line.hyphen = true;
    }
    s.lines.push_back(line);
  }
  if (k < s.words.size()) s.lines.clear();   // more than 50 lines: no body at all

  // Height on the scale; a body too tall keeps the lines that fit.
  const int max_c = kScale[22] - kBorder - (a.frame == 3 ? 2 : 0);
  // Counts at least the picture's lines, so dropping text lines never makes the box lower than the
  // picture needs.
  auto height = [&] {
    return s.headline_height + s.subheadline_height + L * std::max(int(s.lines.size()), picture_lines);
  };
  while (!s.lines.empty() && height() > max_c) s.lines.pop_back();
  int c = height();
  if (c > a.max_height) fail([] { fatal_error("MaxArticleHeight exceeded"); });
  if (a.frame == 3) c += 2;
  const int* step = std::find_if(std::begin(kScale), std::end(kScale), [&](int h) { return h >= c + kBorder; });
  if (step == std::end(kScale)) fail([] { fatal_error("Error in NewspaperArticleNode::CreateImage => Image To High"); });
  s.c = *step - kBorder;
  s.outer_width = s.b + kBorder;
  s.outer_height = s.c + kBorder;

  // Pen positions: justified but for the last line and lines of fewer than two counted words.
  for (size_t i = 0; i < s.lines.size(); ++i) {
    ArticleLine& line = s.lines[i];
    const int avail = b - line.reserved - 2;
    int e = 0;
    // Parts are not counted because no gap follows them; a closing hyphen counts as the end of a
    // word.
    for (int w : line.words) e += s.words[size_t(w)].part ? 0 : 1;
    if (line.hyphen) ++e;
    // The spare pixels are shared among the gaps: with avail 100, used 88 and four words, each gap
    // grows by 12 / 3 = 4.
    const double stretch = i + 1 < s.lines.size() && e >= 2 ? double(avail - line.used) / double(e - 1) : 0.0;
    // Kept as a double so that fractions of a pixel add up along the line; only the stored
    // positions are cut to whole pixels.
    double pen = line.indent;
    for (int w : line.words) {
      line.x.push_back(int(pen));
      pen += s.words[size_t(w)].width;
      if (!s.words[size_t(w)].part) pen += kGap + stretch;
    }
    if (line.hyphen) line.x.push_back(int(pen));   // the hyphen's position
  }
  return s;
}
