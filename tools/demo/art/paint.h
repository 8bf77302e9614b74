// What the art builders share: an 8-bit canvas with the drawing commands of the art sources, the
// master palette, text through FreeType, and the scratch streams the engine's writers write into.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace demo {

// A source failure: "FILE:LINE: message".
struct ArtError {
  std::string text;
};
[[noreturn]] void art_fail(const std::string& file, int line, const std::string& message);

// 768 6-bit levels.
struct Palette {
  uint8_t rgb[768] = {};
};
// The palette file: lines "FIRST[-LAST] R G B [R G B]" in 6-bit levels (a range with two colours is a
// ramp between them), '#' comments. Indices not named stay black.
Palette read_palette_file(const std::string& path);
// The indices every palette keeps alike, and the map's cycling colours.
extern const std::vector<int> kSharedIndices;
inline constexpr int kCycleFirst = 224, kCycleLast = 238;

struct Canvas {
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  Canvas() = default;
  Canvas(int width, int height, uint8_t fill = 0) : w(width), h(height), px(size_t(width) * height, fill) {}
  uint8_t get(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h ? px[size_t(y) * w + x] : 0; }
  void set(int x, int y, uint8_t c) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * w + x] = c;
  }
  void rect(int x, int y, int rw, int rh, uint8_t c);
  void blit(const Canvas& src, int x, int y, bool transparent);
};

// The 4 x 4 ordered-dither threshold of a pixel, 0..15.
int bayer(int x, int y);
// Colour t (0..1) of the ramp first..last, dithered at (x, y).
uint8_t ramp(int first, int last, double t, int x, int y);

// Text through FreeType: DejaVu face file name (in the system's font folder), pixel size, monochrome.
// Draws UTF-8 text at (x, y) of the top of the line; returns its advance. draw false only measures.
int ft_text(Canvas* c, const std::string& face, int size, int x, int y, uint8_t colour, const std::string& utf8);
std::string font_path(const std::string& face);
int utf8_next(const std::string& s, size_t& i);

// The drawing commands of picture, image and film sources, one a line:
//   rect X Y W H C                     fill
//   vgrad X Y W H FIRST LAST           vertical ramp, dithered (FIRST at the top)
//   hgrad X Y W H FIRST LAST           horizontal ramp
//   bevel X Y W H LIGHT FACE DARK [N]  raised panel, light from the top left (N pixels deep)
//   inset X Y W H LIGHT FACE DARK [N]  the same pressed in
//   line X1 Y1 X2 Y2 C
//   disc X Y R FIRST LAST              dithered from the top left
//   ring X Y R C
//   stars SEED N X Y W H C1 C2
//   skyline SEED X Y W H BODY1 BODY2 LIT1 LIT2   buildings with lit windows
//   sunburst X Y R RAYS C1 C2          art deco rays (lower half), alternating
//   light X Y ANGLE WIDTH LENGTH FIRST LAST   a searchlight cone, dithered out
//   rain SEED N C
//   text FACE SIZE X Y C SHADOW "TEXT"   X "c" centres; SHADOW -1 none
//   pixels X Y / rows of characters / end   with "key CH C" mapping characters to colours ('.' clear)
//   key CH C
//   deco X Y W H C1 C2                 an art deco band: steps and chevrons
//   checker X Y W H C1 C2 N
//   noise SEED X Y W H C1 C2 PERCENT
//   vdither X Y W H C1 C2 [T0 T1]     two colours ordered-dithered, C2's share from T0 to T1 down
//   hdither X Y W H C1 C2 [T0 T1]     the same across
//   citymap X Y CELL [SEED]            the generated city, CELL pixels a cell
//   figure X Y H PHASE COAT HAT [FACING]   a man in coat and hat, feet on line Y
//   window X Y W H SEED                an art deco window on the night city
// Numbers may be expressions (+ - * / parentheses, sin and cos of degrees, min, max, floor) of the
// variables the caller sets ($t, the frame's time 0..1, $f the frame). No blanks inside a number.
struct DrawContext {
  std::string file;
  std::map<std::string, double>* vars = nullptr;
  int keys[256];   // colour of a pixels character; -1 leaves the pixel
  DrawContext() {
    for (int& k : keys) k = -1;
  }
};
// Runs the commands of lines [first, last) of the source on the canvas.
void draw_lines(Canvas& c, const std::vector<std::string>& lines, size_t first, size_t last, DrawContext& ctx,
                int line_base);
// A man of the thirties in coat and hat, feet on line feet, h pixels high, walk phase 0..7; coat
// and hat are the first colours of their ramps; facing 1 right, -1 left.
void draw_figure(Canvas& c, int x, int feet, int h, int phase, int coat, int hat, int facing);
// The generated city, cell pixels a cell, at (x, y).
void draw_city_map(Canvas& c, int x, int y, int cell, uint32_t seed);
// Splits a line into words; "quoted text" is one word.
std::vector<std::string> split_words(const std::string& line);
std::vector<std::string> read_lines(const std::string& path);

// A temporary stream that the engine's writers write into; its bytes afterwards.
struct ScratchStream {
  std::FILE* f = nullptr;
  ScratchStream();
  ~ScratchStream();
  std::vector<uint8_t> bytes();
};
// A read stream on bytes (the caller closes it).
std::FILE* memory_stream(const std::vector<uint8_t>& bytes);

// The engine started once for the builders (drive C: a scratch folder, no debug log).
void engine_start();

// Writes an RGB PNG.
bool write_png(const std::string& path, int w, int h, const std::vector<uint8_t>& rgb);
// An indexed canvas as RGB with 8-bit levels.
std::vector<uint8_t> to_rgb(const Canvas& c, const Palette& p);

}  // namespace demo
