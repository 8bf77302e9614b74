// The canvas, the drawing commands of the art sources, the palette file, FreeType text, scratch
// streams and PNG output.
#include "tools/demo/art/paint.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include "engine/core/qzstdfnc.h"
#include "platform/pc.h"

namespace demo {

// Palette entries that render_film leaves at their full level while the others fade.
const std::vector<int> kSharedIndices = {212, 240, 241, 244, 247, 253, 254, 255};

void art_fail(const std::string& file, int line, const std::string& message) {
  throw ArtError{file + ":" + std::to_string(line) + ": " + message};
}

// Opened as binary with the carriage return cut off, so both kinds of line ending give the same
// lines. Empty lines are kept, because line numbers in messages are counted from this list.
std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) art_fail(path, 0, "cannot be read");
  std::vector<std::string> out;
  std::string l;
  while (std::getline(in, l)) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    out.push_back(l);
  }
  return out;
}

// Splits at spaces and tabs. A # starts a comment where a word would begin; inside a word, as in
// a#b, it is an ordinary character.
std::vector<std::string> split_words(const std::string& line) {
  std::vector<std::string> w;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    if (line[i] == '#') break;
    if (line[i] == '"') {
      // Quotes keep spaces and # within one word and are themselves removed. Without a closing
      // quote the word takes the rest of the line, and "" gives an empty word.
      const size_t e = line.find('"', i + 1);
      w.push_back(line.substr(i + 1, (e == std::string::npos ? line.size() : e) - i - 1));
      i = e == std::string::npos ? line.size() : e + 1;
      continue;
    }
    size_t e = i;
    while (e < line.size() && line[e] != ' ' && line[e] != '\t') ++e;
    w.push_back(line.substr(i, e - i));
    i = e;
  }
  return w;
}

// Reads lines of a colour or a range of colours with their levels. A later line overwrites what an
// earlier one set for the same colours.
Palette read_palette_file(const std::string& path) {
  Palette p;
  const auto lines = read_lines(path);
  for (size_t n = 0; n < lines.size(); ++n) {
    const auto w = split_words(lines[n]);
    if (w.empty()) continue;
    // "16-31" is read as number, one character, number. A lone number makes a range of one colour.
    int first = 0, last = 0;
    char dash = 0;
    std::istringstream r(w[0]);
    r >> first;
    last = first;
    if (r >> dash) r >> last;
    // The levels, then an optional name.
    size_t levels = 0;
    // Counts the leading words made of digits, so a name may follow the levels; a name of digits
    // alone would be counted as a level.
    while (levels + 1 < w.size() && !w[levels + 1].empty() &&
           std::all_of(w[levels + 1].begin(), w[levels + 1].end(), [](char ch) { return std::isdigit(uint8_t(ch)); }))
      ++levels;
    if (first < 0 || last > 255 || last < first || (levels != 3 && levels != 6))
      art_fail(path, int(n + 1), "expected FIRST[-LAST] R G B [R G B]");
    int v[6];
    for (size_t k = 1; k <= levels; ++k) {
      v[k - 1] = std::atoi(w[k].c_str());
      if (v[k - 1] < 0 || v[k - 1] > 63) art_fail(path, int(n + 1), "levels are 0..63");
    }
    // Levels run evenly from the first triple to the second: 16-20 with red 0 to 40 gives 0, 10,
    // 20, 30 and 40. With one triple both ends are equal and the range is flat.
    for (int i = first; i <= last; ++i) {
      const double t = last > first ? double(i - first) / (last - first) : 0.0;
      for (int k = 0; k < 3; ++k) {
        const int b = v[k], e = levels == 6 ? v[k + 3] : v[k];
        p.rgb[i * 3 + k] = uint8_t(std::lround(b + (e - b) * t));
      }
    }
  }
  return p;
}

void Canvas::rect(int x, int y, int rw, int rh, uint8_t c) {
  for (int j = y; j < y + rh; ++j)
    for (int i = x; i < x + rw; ++i) set(i, j, c);
}

// With transparent set, colour 0 of the source leaves the target's pixel as it was.
void Canvas::blit(const Canvas& s, int x, int y, bool transparent) {
  for (int j = 0; j < s.h; ++j)
    for (int i = 0; i < s.w; ++i) {
      const uint8_t c = s.get(i, j);
      if (!transparent || c) set(x + i, y + j, c);
    }
}

// The 4 x 4 threshold pattern behind the dithering, holding 0 to 15 once each. The mask repeats it
// in both directions and keeps negative coordinates inside the table.
int bayer(int x, int y) {
  static const int m[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  return m[y & 3][x & 3];
}

// Picks a colour at t of the way from first to last and dithers between neighbours. From 16 to 30
// at t = 0.25 the position is 3.5, so half the pixels of a 4 x 4 cell become 20 and the others 19.
uint8_t ramp(int first, int last, double t, int x, int y) {
  t = std::clamp(t, 0.0, 1.0);
  const double pos = t * (last - first);
  // floor, not a plain cast, because the position is negative when the ramp runs downwards; the
  // fraction then still lies between 0 and 1. The final clamp sorts its bounds for the same
  // reason.
  int base = int(std::floor(pos));
  const double frac = pos - base;
  if (frac * 16.0 > bayer(x, y) + 0.5) ++base;
  return uint8_t(std::clamp(first + base, std::min(first, last), std::max(first, last)));
}

// ---------------------------------------------------------------- FreeType

namespace {

// One FreeType library serves the text drawing; build_font opens its own. Null means it could not
// be started, and the next call tries again.
FT_Library ft_library() {
  static FT_Library lib = nullptr;
  if (!lib && FT_Init_FreeType(&lib)) lib = nullptr;
  return lib;
}

struct FaceCache {
  std::map<std::string, FT_Face> faces;
  FT_Face get(const std::string& face) {
    auto it = faces.find(face);
    if (it != faces.end()) return it->second;
    FT_Face f = nullptr;
    if (!ft_library() || FT_New_Face(ft_library(), font_path(face).c_str(), 0, &f)) f = nullptr;
    // A failed face is stored as null, so it is not opened again at the next text.
    faces[face] = f;
    return f;
  }
};
FaceCache& faces() {
  static FaceCache c;
  return c;
}

}  // namespace

std::string font_path(const std::string& face) { return "/usr/share/fonts/truetype/dejavu/" + face; }

// Decodes the character at i and moves i past it; i must be inside the string. The lead byte tells
// how many bytes follow: C3 A9 gives 3, then 3 * 64 + 41 = 233.
int utf8_next(const std::string& s, size_t& i) {
  const unsigned char c = uint8_t(s[i++]);
  if (c < 0x80) return c;
  int n = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
  int v = c & (0x3F >> n);
  while (n-- && i < s.size()) v = (v << 6) | (uint8_t(s[i++]) & 0x3F);
  return v;
}

// Draws text with y as the top of the line, not the baseline, and returns its width in pixels.
// With a null canvas it just measures, which the text command uses for centring.
int ft_text(Canvas* c, const std::string& face, int size, int x, int y, uint8_t colour, const std::string& text) {
  FT_Face f = faces().get(face);
  if (!f) throw ArtError{"font " + face + " cannot be opened"};
  // The cached face is shared by texts of different sizes, so the size is set again on each call.
  FT_Set_Pixel_Sizes(f, 0, FT_UInt(size));
  const int ascent = int(f->size->metrics.ascender >> 6);
  int pen = x;
  for (size_t i = 0; i < text.size();) {
    const int cp = utf8_next(text, i);
    // A character that cannot be loaded is left out and does not move the pen.
    if (FT_Load_Char(f, FT_ULong(cp), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME)) continue;
    const FT_GlyphSlot g = f->glyph;
    if (c) {
      for (unsigned r = 0; r < g->bitmap.rows; ++r)
        for (unsigned col = 0; col < g->bitmap.width; ++col) {
          const uint8_t* row = g->bitmap.buffer + r * unsigned(g->bitmap.pitch);
          if (row[col >> 3] & (0x80 >> (col & 7)))
            c->set(pen + g->bitmap_left + int(col), y + ascent - g->bitmap_top + int(r), colour);
        }
    }
    pen += int(g->advance.x >> 6);
  }
  return pen - x;
}

// ---------------------------------------------------------------- the drawing commands

namespace {

// Numbers and small expressions: + - * / ( ) and $variables.
struct Expr {
  // Held by reference, so the word must outlive the parser.
  const std::string& s;
  size_t i = 0;
  const std::map<std::string, double>* vars;
  bool ok = true;
  // The innermost level: a bracket, a minus sign, a variable, a function or a number. sum calls
  // product and product calls atom, which gives * and / their precedence: 2+3*4 is 14.
  double atom() {
    while (i < s.size() && s[i] == ' ') ++i;
    if (i < s.size() && s[i] == '(') {
      ++i;
      const double v = sum();
      if (i < s.size() && s[i] == ')') ++i; else ok = false;
      return v;
    }
    if (i < s.size() && s[i] == '-') {
      ++i;
      // The minus takes a single atom, so -2*3 is read as (-2)*3.
      return -atom();
    }
    if (i < s.size() && s[i] == '$') {
      size_t e = i + 1;
      while (e < s.size() && (std::isalnum(uint8_t(s[e])) || s[e] == '_')) ++e;
      const std::string name = s.substr(i + 1, e - i - 1);
      i = e;
      if (!vars || !vars->count(name)) {
        ok = false;
        return 0;
      }
      return vars->at(name);
    }
    // A name counts as a function when "(" follows directly. Angles are in degrees: sin(30) is
    // 0.5.
    for (const char* fn : {"sin", "cos", "min", "max", "floor"}) {
      const size_t n = std::strlen(fn);
      if (s.compare(i, n, fn) == 0 && i + n < s.size() && s[i + n] == '(') {
        i += n + 1;
        const double a = sum();
        double b = 0;
        // min and max, the two names starting with m, take a second argument after a comma.
        const bool two = fn[0] == 'm';
        if (two) {
          if (i < s.size() && s[i] == ',') ++i; else ok = false;
          b = sum();
        }
        if (i < s.size() && s[i] == ')') ++i; else ok = false;
        if (fn[0] == 's') return std::sin(a * M_PI / 180);
        if (fn[0] == 'c') return std::cos(a * M_PI / 180);
        if (fn[0] == 'f') return std::floor(a);
        return fn[1] == 'i' ? std::min(a, b) : std::max(a, b);
      }
    }
    size_t used = 0;
    double v = 0;
    // stod throws when no number can be read. used then stays 0, so i does not move, and the
    // cleared flag reports the word.
    try {
      v = std::stod(s.substr(i), &used);
    } catch (...) {
      ok = false;
    }
    i += used;
    return v;
  }
  double product() {
    double v = atom();
    while (i < s.size() && (s[i] == '*' || s[i] == '/')) {
      const char op = s[i++];
      const double r = atom();
      // Division by zero yields 0, so an expression in $t may pass through a zero divisor without
      // stopping the build.
      v = op == '*' ? v * r : (r != 0 ? v / r : 0);
    }
    return v;
  }
  double sum() {
    double v = product();
    while (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      const char op = s[i++];
      const double r = product();
      v = op == '+' ? v + r : v - r;
    }
    return v;
  }
};

// Gives a command its arguments by position, with word 0 as the command itself. Mistakes are
// reported with the file and line of the source.
struct Args {
  const std::vector<std::string>& w;
  DrawContext& ctx;
  int line;
  double num(size_t k) const {
    if (k >= w.size()) art_fail(ctx.file, line, w[0] + ": too few arguments");
    Expr e{w[k], 0, ctx.vars};
    const double v = e.sum();
    // The parser stops at the first character it cannot use, so text left over, as in "12x", shows
    // as i short of the end.
    if (!e.ok || e.i != w[k].size()) art_fail(ctx.file, line, "not a number: " + w[k]);
    // The limit also keeps the later rounding to int within range.
    if (!std::isfinite(v) || std::abs(v) > 1e6) art_fail(ctx.file, line, "out of range: " + w[k]);
    return v;
  }
  int n(size_t k) const { return int(std::lround(num(k))); }
  uint8_t col(size_t k) const {
    const int v = n(k);
    if (v < 0 || v > 255) art_fail(ctx.file, line, "not a colour: " + w[k]);
    return uint8_t(v);
  }
};

// Fills the face, then draws depth nested frames, lit from the top left. in swaps light and dark
// and makes the panel look sunken. The bottom and right edges come last and so own the corners
// they share.
void bevel(Canvas& c, int x, int y, int w, int h, uint8_t light, uint8_t face, uint8_t dark, int depth, bool in) {
  c.rect(x, y, w, h, face);
  const uint8_t a = in ? dark : light, b = in ? light : dark;
  for (int k = 0; k < depth; ++k) {
    c.rect(x + k, y + k, w - 2 * k, 1, a);
    c.rect(x + k, y + k, 1, h - 2 * k, a);
    c.rect(x + k, y + h - 1 - k, w - 2 * k, 1, b);
    c.rect(x + w - 1 - k, y + k, 1, h - 2 * k, b);
  }
}

// Bresenham's line with both end points drawn. dy is kept negative so one error term serves both
// axes, and one round may step in both: (0,0) to (2,1) passes through (1,1).
void line(Canvas& c, int x0, int y0, int x1, int y1, uint8_t col) {
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    c.set(x0, y0, col);
    if (x0 == x1 && y0 == y1) break;
    const int e2 = 2 * err;
    if (e2 >= dy) err += dy, x0 += sx;
    if (e2 <= dx) err += dx, y0 += sy;
  }
}

// Draws houses from left to right until the width is used up. The seed fixes the picture through
// the order of the rng() calls, so one added or moved call changes everything after it.
void skyline(Canvas& c, uint32_t seed, int x0, int y0, int w, int h, int b1, int b2, int l1, int l2) {
  std::mt19937 rng(seed);
  int x = x0;
  while (x < x0 + w) {
    const int bw = 10 + int(rng() % 26);
    // Heights start at a third of the area: h = 90 gives 30 to 89. The max keeps the divisor above
    // zero in very low areas.
    const int bh = h / 3 + int(rng() % uint32_t(std::max(1, h * 2 / 3)));
    const int top = y0 + h - bh;
    const double shade = double(rng() % 100) / 100.0;
    const int step = int(rng() % 3);   // art deco set-backs
    for (int j = top; j < y0 + h; ++j) {
      int inset = 0;
      // With step 2 the top four rows are set in by 6 pixels and the next four by 3; with step 1
      // the top eight are set in by 3. Step 0 leaves a plain block.
      if (step && j < top + 8) inset = 3;
      if (step == 2 && j < top + 4) inset = 6;
      for (int i = x + inset; i < std::min(x + bw - inset, x0 + w); ++i) {
        // light from the top left: the left face is a shade lighter
        const double t = shade * 0.6 + (i < x + inset + 2 ? 0.4 : 0.0);
        c.set(i, j, ramp(b1, b2, t, i, j));
      }
    }
    // The mast rises 8 pixels above the roof, on two-step houses wide enough to keep some roof
    // between the insets.
    if (step == 2 && bw > 14) line(c, x + bw / 2, top - 8, x + bw / 2, top, uint8_t(b2));
    // Windows sit on a grid of 4 by 5 pixels, and about 38 in 100 are lit, as squares of 2 x 2.
    for (int j = top + 10; j < y0 + h - 4; j += 5)
      for (int i = x + 2; i < std::min(x + bw - 3, x0 + w - 1); i += 4)
        if (rng() % 100 < 38) {
          const uint8_t lit = ramp(l1, l2, double(rng() % 100) / 100.0, i, j);
          c.set(i, j, lit);
          c.set(i + 1, j, lit);
          c.set(i, j + 1, lit);
          c.set(i + 1, j + 1, lit);
        }
    x += bw + int(rng() % 3);
  }
}

void disc_fill(Canvas& c, int cx, int cy, int r, int first, int last) {
  for (int j = -r; j <= r; ++j)
    for (int i = -r; i <= r; ++i)
      if (i * i + j * j <= r * r) {
        // Brightest at half a radius up and left of the centre. The 0.01 keeps a radius of 0 from
        // dividing zero by zero.
        const double d = std::hypot(i + r * 0.5, j + r * 0.5) / (r * 1.8 + 0.01);
        c.set(cx + i, cy + j, ramp(first, last, 1.0 - d, cx + i, cy + j));
      }
}

// A ramp's colour for the start of a ramp of 16 or 32 (coat colours are ramp starts).
int ramp_end(int first) {
  // The limits keep a coat or hat inside its own ramp: 213 ends at 223, 1 at 6 and 12 at 15. Other
  // starts get the 14 colours after them.
  if (first >= 160 && first < 176) return 175;
  if (first >= 213 && first <= 223) return 223;
  if (first >= 1 && first <= 15) return std::min(first + 5, 15);
  return first + 14;
}

}  // namespace

// Paints from back to front: legs, coat, arms, head and hat, so later parts cover the joints of
// earlier ones. x is the middle and feet the ground line. Sizes are given for a height of 60 and
// scaled by S, with minimums that keep small figures visible.
void draw_figure(Canvas& c, int x, int feet, int h, int phase, int coat, int hat, int facing) {
  const double u = h / 60.0;   // proportions of a figure 60 pixels high
  auto S = [&](double v) { return int(std::lround(v * u)); };
  const int cx = x;
  // A step of phase is an eighth of a full swing. Phases 0 and 4 have the legs at rest, 2 spreads
  // the feet widest and 6 brings them past each other.
  const double swing = std::sin(phase * M_PI / 4);
  // legs
  for (int leg = -1; leg <= 1; leg += 2) {
    const int lx = cx + S(3.0 * leg) + S(4.0 * swing * leg);
    for (int j = S(26); j >= 0; --j) {
      const double t = double(j) / std::max(1, S(26));
      // The leg is drawn row by row between two points: t is 1 at the hip, where the offset is 2
      // to the side, and 0 at the foot, where px equals lx.
      const int px = cx + S(2.0 * leg) + int(std::lround((lx - cx - S(2.0 * leg)) * (1 - t)));
      c.rect(px - S(2), feet - j, std::max(1, S(4)), 1, ramp(1, 5, 0.5 - 0.3 * leg, px, feet - j));
    }
    c.rect(lx - S(2) - (facing < 0 ? S(2) : 0), feet - S(1.5), std::max(2, S(6)), std::max(1, S(2)), 1);
  }
  // coat, lit from the top left
  const int top = feet - S(50), bottom = feet - S(20);
  for (int j = top; j <= bottom; ++j) {
    const double f = double(j - top) / std::max(1, bottom - top);
    // The coat widens from 7 at the shoulders to 10 at the hem on each side of the middle.
    const int half = S(7 + 3 * f);
    for (int i = -half; i <= half; ++i) {
      const double t = 0.8 - 0.5 * (double(i + half) / (2 * half + 1)) - 0.3 * f;
      c.set(cx + i, j, ramp(coat, ramp_end(coat), t, cx + i, j));
    }
  }
  c.rect(cx, top + S(2), 1, bottom - top - S(2), uint8_t(coat));   // the coat's opening
  // arms
  for (int arm = -1; arm <= 1; arm += 2) {
    const int ax = cx + S(9.0 * arm);
    for (int j = 0; j < S(20); ++j) {
      // The arm's shift has the opposite sign to the leg on the same side and grows with the
      // distance from the shoulder.
      const int px = ax + int(std::lround(-swing * arm * j * 0.25));
      c.rect(px - S(1.5), top + S(2) + j, std::max(2, S(3)), 1,
             ramp(coat, ramp_end(coat), arm < 0 ? 0.7 : 0.3, px, top + j));
    }
  }
  // head and hat
  const int head_y = top - S(5);
  disc_fill(c, cx + facing * S(1), head_y, std::max(2, S(5)), 160, 175);
  c.rect(cx - S(8), head_y - S(4), S(16) + 1, std::max(1, S(1.5)), uint8_t(hat));   // brim
  for (int j = 0; j < S(5); ++j)
    for (int i = -S(5); i <= S(5); ++i) c.set(cx + i, head_y - S(4) - 1 - j, ramp(hat, ramp_end(hat), 0.7 - 0.06 * i, cx + i, j));
  c.rect(cx - S(5), head_y - S(5), S(10) + 1, 1, 208);   // the band
}

// Runs the commands of lines first to last - 1 in order, so later ones paint over earlier ones.
// Callers pass the whole file's lines with base 0, which makes the reported numbers match the
// file. Keys set here stay in ctx for the caller's next run.
void draw_lines(Canvas& c, const std::vector<std::string>& lines, size_t first, size_t last, DrawContext& ctx,
                int line_base) {
  for (size_t n = first; n < last; ++n) {
    const int ln = line_base + int(n) + 1;
    const auto w = split_words(lines[n]);
    if (w.empty()) continue;
    const Args a{w, ctx, ln};
    const std::string& cmd = w[0];
    if (cmd == "rect") {
      c.rect(a.n(1), a.n(2), a.n(3), a.n(4), a.col(5));
    } else if (cmd == "vgrad" || cmd == "hgrad") {
      const int x = a.n(1), y = a.n(2), rw = a.n(3), rh = a.n(4), f = a.col(5), l = a.col(6);
      for (int j = 0; j < rh; ++j)
        for (int i = 0; i < rw; ++i) {
          // A gradient one pixel long has no second end, so it takes the first colour instead of
          // dividing by zero.
          const double t = cmd == "vgrad" ? (rh > 1 ? double(j) / (rh - 1) : 0) : (rw > 1 ? double(i) / (rw - 1) : 0);
          c.set(x + i, y + j, ramp(f, l, t, x + i, y + j));
        }
    } else if (cmd == "bevel" || cmd == "inset") {
      bevel(c, a.n(1), a.n(2), a.n(3), a.n(4), a.col(5), a.col(6), a.col(7), w.size() > 8 ? a.n(8) : 1,
            cmd == "inset");
    } else if (cmd == "line") {
      line(c, a.n(1), a.n(2), a.n(3), a.n(4), a.col(5));
    } else if (cmd == "disc") {
      const int cx = a.n(1), cy = a.n(2), r = a.n(3), f = a.col(4), l = a.col(5);
      for (int j = -r; j <= r; ++j)
        for (int i = -r; i <= r; ++i)
          if (i * i + j * j <= r * r) {
            // lit from the top left: brightest towards (-r/2, -r/2)
            const double d = std::hypot(i + r * 0.5, j + r * 0.5) / (r * 1.6);
            c.set(cx + i, cy + j, ramp(f, l, 1.0 - d, cx + i, cy + j));
          }
    } else if (cmd == "ring") {
      const int cx = a.n(1), cy = a.n(2), r = a.n(3);
      // 8r + 8 points are more than the circumference of about 6.3r, so the ring has no gaps; some
      // pixels are set twice.
      for (int k = 0; k < 8 * r + 8; ++k) {
        const double ang = 2 * M_PI * k / (8 * r + 8);
        c.set(cx + int(std::lround(r * std::cos(ang))), cy + int(std::lround(r * std::sin(ang))), a.col(4));
      }
    } else if (cmd == "stars") {
      std::mt19937 rng(uint32_t(a.n(1)));
      const int count = a.n(2), x = a.n(3), y = a.n(4), rw = a.n(5), rh = a.n(6);
      for (int k = 0; k < count; ++k) {
        // The two coordinates are drawn in separate declarators, which fixes their order and so
        // the picture for a seed. Width and height are divisors and must not be 0.
        const int sx = x + int(rng() % uint32_t(rw)), sy = y + int(rng() % uint32_t(rh));
        // One star in four, on average, takes the second colour.
        c.set(sx, sy, rng() % 4 ? a.col(7) : a.col(8));
      }
    } else if (cmd == "skyline") {
      skyline(c, uint32_t(a.n(1)), a.n(2), a.n(3), a.n(4), a.n(5), a.col(6), a.col(7), a.col(8), a.col(9));
    } else if (cmd == "sunburst") {
      const int cx = a.n(1), cy = a.n(2), r = a.n(3), rays = std::max(2, a.n(4));
      // Covers the upper half disc, from row -r to the centre line. The test of r also guards the
      // division by r below.
      for (int j = -r; r > 0 && j <= 0; ++j)
        for (int i = -r; i <= r; ++i) {
          const double d = std::hypot(i, j);
          if (d > r) continue;
          const double ang = std::atan2(-j, i);
          // Numbers the sectors from the right round to the left. Even sectors are painted and odd
          // ones keep what was there.
          const int k = int(ang / M_PI * rays);
          // The first colour fills the centre and thins out towards the rim, where the threshold
          // is 16 - 12 = 4 and a quarter of the pixels still have it.
          if (k % 2 == 0) c.set(cx + i, cy + j, (bayer(cx + i, cy + j) < 16 - int(d * 12 / r)) ? a.col(5) : a.col(6));
        }
    } else if (cmd == "light") {
      // Rows grow downwards, so angle 0 points right and 90 points down.
      const double x = a.num(1), y = a.num(2), ang = a.num(3) * M_PI / 180, wd = a.num(4), len = a.num(5);
      const int f = a.col(6), l = a.col(7);
      // the cone's bounding box
      const double ex = x + len * std::cos(ang), ey = y + len * std::sin(ang), half = 1 + wd;
      // The box is cut to the canvas, so a long beam costs no time outside it. half is the beam's
      // greatest half width, reached at its far end.
      const int x0 = std::max(0, int(std::floor(std::min(x, ex) - half))), x1 = std::min(c.w, int(std::ceil(std::max(x, ex) + half)) + 1);
      const int y0 = std::max(0, int(std::floor(std::min(y, ey) - half))), y1 = std::min(c.h, int(std::ceil(std::max(y, ey) + half)) + 1);
      for (int j = y0; j < y1; ++j)
        for (int i = x0; i < x1; ++i) {
          const double dx = i - x, dy = j - y;
          // Turns the offset from the lamp into a distance along the beam and one across it.
          const double along = dx * std::cos(ang) + dy * std::sin(ang);
          const double across = -dx * std::sin(ang) + dy * std::cos(ang);
          if (along <= 0 || along > len) continue;
          const double half = 1 + wd * along / len;
          if (std::abs(across) > half) continue;
          // Strength falls to 0 at the far end and at the sides. Weak pixels are skipped, so the
          // background shows through: at t = 0.5, 7 of 16 are painted.
          const double t = (1 - along / len) * (1 - std::abs(across) / half);
          if (t * 16 > bayer(i, j) + 1) c.set(i, j, ramp(f, l, t, i, j));
        }
    } else if (cmd == "rain") {
      std::mt19937 rng(uint32_t(a.n(1)));
      for (int k = 0, n2 = a.n(2); k < n2; ++k) {
        const int sx = int(rng() % uint32_t(c.w)), sy = int(rng() % uint32_t(c.h));
        line(c, sx, sy, sx - 1, sy + 3, a.col(3));
      }
    } else if (cmd == "text") {
      if (w.size() < 8) art_fail(ctx.file, ln, "text FACE SIZE X Y C SHADOW \"TEXT\"");
      const int size = a.n(2);
      int x = 0;
      // An X of "c" centres the text: a first call without a canvas measures it.
      if (w[3] == "c")
        x = (c.w - ft_text(nullptr, w[1], size, 0, 0, 0, w[7])) / 2;
      else
        x = a.n(3);
      const int y = a.n(4), sh = a.n(6);
      // A negative shadow colour means no shadow, which is why it is read as a plain number. The
      // shadow is drawn first so that the letters lie on top.
      if (sh >= 0) ft_text(&c, w[1], size, x + 1, y + 1, uint8_t(sh), w[7]);
      ft_text(&c, w[1], size, x, y, a.col(5), w[7]);
    } else if (cmd == "key") {
      if (w.size() != 3 || w[1].size() != 1) art_fail(ctx.file, ln, "key CHARACTER COLOUR");
      // To use # as a key character the source must quote it, as split_words would take it for a
      // comment.
      ctx.keys[uint8_t(w[1][0])] = a.n(2);
    } else if (cmd == "pixels") {
      const int x = a.n(1), y = a.n(2);
      int row = 0;
      // Moves the outer loop's n, so the rows are not run as commands. It stops on the "end" line,
      // which the outer loop then steps over.
      for (++n; n < last; ++n, ++row) {
        const std::string& r = lines[n];
        if (r == "end") break;
        for (size_t i = 0; i < r.size(); ++i) {
          // Rows are taken raw, not split into words, so column i is pixel i. Dots and spaces
          // leave the canvas alone; other characters need a key, and a negative entry means none
          // was given.
          const int k = ctx.keys[uint8_t(r[i])];
          if (r[i] == '.' || r[i] == ' ') continue;
          if (k < 0) art_fail(ctx.file, line_base + int(n) + 1, std::string("no key for '") + r[i] + "'");
          c.set(x + int(i), y + row, uint8_t(k));
        }
      }
      if (n >= last) art_fail(ctx.file, ln, "pixels without end");
    } else if (cmd == "deco") {
      const int x = a.n(1), y = a.n(2), rw = a.n(3), rh = a.n(4);
      const uint8_t c1 = a.col(5), c2 = a.col(6);
      for (int i = 0; i < rw; ++i) {
        const int m = i % 16;
        const int peak = m < 8 ? m : 15 - m;   // chevrons
        for (int j = 0; j < rh; ++j) {
          // Chevrons repeat every 16 columns, rising from 0 to 7 and falling back. In a band 8
          // high, column 3 has the first colour in rows 0 to 3.
          const bool on = (j * 8 / std::max(1, rh)) <= peak;
          c.set(x + i, y + j, on ? c1 : c2);
        }
      }
      c.rect(x, y, rw, 1, c1);
      c.rect(x, y + rh - 1, rw, 1, c2);
    } else if (cmd == "checker") {
      // A cell size below 1 is raised to 1, since it is a divisor.
      const int x = a.n(1), y = a.n(2), rw = a.n(3), rh = a.n(4), s = std::max(1, a.n(7));
      for (int j = 0; j < rh; ++j)
        for (int i = 0; i < rw; ++i) c.set(x + i, y + j, ((i / s + j / s) & 1) ? a.col(6) : a.col(5));
    } else if (cmd == "noise") {
      std::mt19937 rng(uint32_t(a.n(1)));
      const int x = a.n(2), y = a.n(3), rw = a.n(4), rh = a.n(5), pc = a.n(8);
      for (int j = 0; j < rh; ++j)
        for (int i = 0; i < rw; ++i)
          if (int(rng() % 100) < pc) c.set(x + i, y + j, rng() % 2 ? a.col(6) : a.col(7));
    } else if (cmd == "vdither" || cmd == "hdither") {
      // two colours, the second's share growing from T0 to T1 (0..1) down or across
      const int x = a.n(1), y = a.n(2), rw = a.n(3), rh = a.n(4);
      const uint8_t c1 = a.col(5), c2 = a.col(6);
      const double t0 = w.size() > 7 ? a.num(7) : 0.0, t1 = w.size() > 8 ? a.num(8) : 1.0;
      for (int j = 0; j < rh; ++j)
        for (int i = 0; i < rw; ++i) {
          const double u = cmd == "vdither" ? (rh > 1 ? double(j) / (rh - 1) : 0) : (rw > 1 ? double(i) / (rw - 1) : 0);
          const double t = t0 + (t1 - t0) * u;
          // Both colours are written, so the area is covered completely. At t = 0.25 the second
          // colour takes 4 of 16 pixels.
          c.set(x + i, y + j, t * 16.0 > bayer(x + i, y + j) + 0.5 ? c2 : c1);
        }
    } else if (cmd == "citymap") {
      draw_city_map(c, a.n(1), a.n(2), a.n(3), w.size() > 4 ? uint32_t(a.n(4)) : 1935u);
    } else if (cmd == "figure") {
      // figure X Y H PHASE COAT HAT [FACING]: a man of the thirties in coat and hat, feet at y
      draw_figure(c, a.n(1), a.n(2), a.n(3), a.n(4), a.col(5), a.col(6), w.size() > 7 ? a.n(7) : 1);
    } else if (cmd == "window") {
      // window X Y W H SEED: a tall art deco window on the night city
      const int x = a.n(1), y = a.n(2), rw = a.n(3), rh = a.n(4);
      for (int j = 0; j < rh; ++j)
        for (int i = 0; i < rw; ++i) c.set(x + i, y + j, ramp(16, 30, double(j) / rh, x + i, y + j));
      // The houses are drawn on a canvas of the pane's size, then copied without colour 0, so the
      // night gradient stays visible above and between them.
      Canvas sky(rw, rh);
      skyline(sky, uint32_t(a.n(5)), 0, rh / 3, rw, rh - rh / 3, 16, 24, 56, 78);
      c.blit(sky, x, y, true);
      // The glazing bars and the frame come last, over the scene.
      for (int i = x; i < x + rw; i += std::max(8, rw / 4)) c.rect(i, y, 1, rh, 214);
      c.rect(x, y + rh / 3, rw, 1, 214);
      bevel(c, x - 3, y - 3, rw + 6, 3, 220, 217, 214, 1, false);
      c.rect(x - 3, y, 3, rh, 218);
      c.rect(x + rw, y, 3, rh, 214);
      bevel(c, x - 5, y + rh, rw + 10, 4, 222, 218, 214, 1, false);
    } else {
      art_fail(ctx.file, ln, "unknown command " + cmd);
    }
  }
}

// ---------------------------------------------------------------- streams and the engine

ScratchStream::ScratchStream() : f(std::tmpfile()) {}
// Closing a tmpfile stream also deletes its file.
ScratchStream::~ScratchStream() {
  if (f) std::fclose(f);
}
// Returns what lies before the current position, so a writer must leave the stream at its end. The
// stream must be open; callers test f first. A failed read gives an empty result.
std::vector<uint8_t> ScratchStream::bytes() {
  std::vector<uint8_t> out;
  std::fflush(f);
  const long n = std::ftell(f);
  if (n <= 0) return out;
  out.resize(size_t(n));
  std::rewind(f);
  if (std::fread(out.data(), 1, out.size(), f) != out.size()) out.clear();
  // Back to the end, so that more can be written after the bytes were taken.
  std::fseek(f, 0, SEEK_END);
  return out;
}

// Gives the bytes as a stream positioned at its start. It is null when no temporary file can be
// made, and the caller closes it.
std::FILE* memory_stream(const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::tmpfile();
  if (f && !bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  if (f) std::rewind(f);
  return f;
}

// Starts the engine once; further calls return at once.
void engine_start() {
  static bool started = false;
  if (started || vexil_lib.start_dir[0]) return;   // started here, or by the calling program
  started = true;
  pc::boot();
  // The library starts on a scratch drive C: (its log header lands there), which is removed again.
  namespace fs = std::filesystem;
  // With an error code the directory calls report failure without throwing, so a scratch directory
  // that cannot be removed does not stop the tool.
  std::error_code ec;
  const fs::path scratch = fs::temp_directory_path() / ("zemoart-" + std::to_string(std::random_device{}()));
  fs::create_directories(scratch, ec);
  // The drive has to be in place before vexil_lib_init, which writes its log header there.
  pc::dos::set_root(scratch.string());
  pc::dos::chdir("C:\\");
  vexil_lib_init(0, nullptr, nullptr);
  vexil_lib.debug_mode = DEBUG_OFF;
  std::snprintf(vexil_lib.log_name, sizeof vexil_lib.log_name, "C:\\");
  fs::remove_all(scratch, ec);
}

// ---------------------------------------------------------------- PNG

std::vector<uint8_t> to_rgb(const Canvas& c, const Palette& p) {
  std::vector<uint8_t> out(size_t(c.w) * c.h * 3);
  for (size_t i = 0; i < c.px.size(); ++i)
    for (int k = 0; k < 3; ++k) {
      const int v = p.rgb[c.px[i] * 3 + k];
      // Spreads 6-bit levels over 8 bits by repeating the top bits below: 63 becomes 252 + 3 = 255
      // and 32 becomes 130, while a plain shift would stop at 252.
      out[i * 3 + k] = uint8_t((v << 2) | (v >> 4));
    }
  return out;
}

// Writes w x h pixels of three bytes, the layout to_rgb returns; rgb must hold w * h * 3 bytes.
// False means the file could not be opened or written.
bool write_png(const std::string& path, int w, int h, const std::vector<uint8_t>& rgb) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports errors by jumping back here, so this must stand before the writing calls. The
  // jump lands in the same clean-up as a failed creation, where the pointers may be null.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < h; ++y) png_write_row(png, rgb.data() + size_t(y) * w * 3);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // fclose writes out the buffered rest, so its result decides whether the file is complete.
  return std::fclose(f) == 0;
}

}  // namespace demo
