// Fonts rasterised from DejaVu through FreeType, monochrome: plane 0 the letter, further planes a
// shadow or an outline around it; the glyphs of code page 437 the game prints.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>

#include "engine/video/qzfnt.h"
#include "tools/demo/art/builders.h"

namespace demo {

namespace {

// The code page 437 codes above ASCII that the fonts carry, with their characters.
const std::pair<uint8_t, uint32_t> kExtraGlyphs[] = {
    {0x15, 0x00A7},   // §
    {0x18, 0x2191}, {0x19, 0x2193}, {0x1A, 0x2192}, {0x1B, 0x2190},   // arrows
    {0x81, 0x00FC}, {0x84, 0x00E4}, {0x94, 0x00F6}, {0x8E, 0x00C4}, {0x99, 0x00D6}, {0x9A, 0x00DC},
    {0xE1, 0x00DF}, {0x82, 0x00E9}, {0x85, 0x00E0}, {0xAE, 0x00AB}, {0xAF, 0x00BB}, {0xF8, 0x00B0},
    {0x9C, 0x00A3}, {0xF9, 0x00B7},
};

// Settings of one font, preset so that a source names just what it changes; parse_font_source
// fills it and build_font reads it.
struct FontSource {
  std::string face = "DejaVuSans.ttf";
  int size = 10;
  int max_height = 0;   // 0: the face's line height
  int spacing = 0;      // extra advance
  uint8_t type = FONT_TYPE_BLOCK_SPARE;
  uint8_t colours[FONT_PLANES] = {253, 240, 240, 240, 0, 0, 0, 0};
  // plane k's kind: 0 unused, 1 shadow (one pixel down and right), 2 outline
  int planes[FONT_PLANES] = {};
};

FontSource parse_font_source(const std::string& path) {
  FontSource s;
  const auto lines = read_lines(path);
  for (size_t n = 0; n < lines.size(); ++n) {
    const auto w = split_words(lines[n]);
    if (w.empty()) continue;
    const int ln = int(n + 1);
    // Fetches word k of the directive. atoi turns a word that is no number into 0, so "size abc"
    // ends at the range check on the size.
    auto num = [&](size_t k) {
      if (k >= w.size()) art_fail(path, ln, w[0] + ": a number is missing");
      return std::atoi(w[k].c_str());
    };
    if (w[0] == "face") {
      if (w.size() != 2) art_fail(path, ln, "face FILE");
      s.face = w[1];
    } else if (w[0] == "size") {
      s.size = num(1);
    } else if (w[0] == "height") {
      s.max_height = num(1);
    } else if (w[0] == "spacing") {
      s.spacing = num(1);
    } else if (w[0] == "type") {
      s.type = uint8_t(num(1));
    } else if (w[0] == "colours") {
      // A shorter list keeps the remaining presets: "colours 250 212" changes entries 0 and 1.
      // Words beyond FONT_PLANES are ignored.
      for (size_t k = 1; k < w.size() && k <= FONT_PLANES; ++k) s.colours[k - 1] = uint8_t(num(k));
    } else if (w[0] == "plane") {
      const int k = num(1);
      // Plane 0 is the letter itself, so a source may describe planes from 1 up.
      if (k < 1 || k >= FONT_PLANES || w.size() != 3 || (w[2] != "shadow" && w[2] != "outline"))
        art_fail(path, ln, "plane 1..7 shadow|outline");
      s.planes[k] = w[2] == "shadow" ? 1 : 2;
    } else {
      art_fail(path, ln, "unknown directive " + w[0]);
    }
  }
  if (s.size < 4 || s.size > 60) art_fail(path, 0, "size out of range");
  return s;
}

}  // namespace

// Rasterises the letters one by one, derives their shadow and outline planes from the letter's
// pixels, packs the planes into bits for the engine's font and returns what that font writes.
std::vector<uint8_t> build_font(const std::string& path) {
  const FontSource s = parse_font_source(path);
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&lib) || FT_New_Face(lib, font_path(s.face).c_str(), 0, &face))
    art_fail(path, 0, "font " + s.face + " cannot be opened");
  FT_Set_Pixel_Sizes(face, 0, FT_UInt(s.size));
  // FreeType's metrics count 64ths of a pixel, and the descender is negative below the baseline:
  // -192 becomes a descent of 3.
  const int ascent = int(face->size->metrics.ascender >> 6);
  const int descent = int(-(face->size->metrics.descender >> 6));
  const bool extra = std::any_of(std::begin(s.planes), std::end(s.planes), [](int p) { return p != 0; });
  // A shadow or outline reaches one pixel past the letter, so the cell gets one more row. The
  // height directive can cut the cell but does not enlarge it.
  int height = ascent + descent + (extra ? 1 : 0);
  if (s.max_height && height > s.max_height) height = s.max_height;

  // The font is static and outlives the call, so it is freed before the glyphs of the next source
  // go in.
  static font f;
  f.free();
  std::vector<std::pair<uint8_t, uint32_t>> codes;
  for (int c = 32; c < 127; ++c) codes.push_back({uint8_t(c), uint32_t(c)});
  for (const auto& e : kExtraGlyphs) codes.push_back(e);
  std::sort(codes.begin(), codes.end());

  for (const auto& [code, cp] : codes) {
    if (FT_Load_Char(face, cp, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME))
      art_fail(path, 0, "no glyph for U+" + std::to_string(cp));
    const FT_GlyphSlot g = face->glyph;
    const int advance = int(g->advance.x >> 6) + s.spacing + (extra ? 1 : 0);
    // The cell must hold both the advance and the drawn pixels. With an extra plane, advance 6,
    // left bearing 1 and bitmap width 7 give max(7, 9) = 9. The limit of 255 is what the uint8_t
    // width can carry.
    const int w = std::clamp(std::max(advance, g->bitmap_left + int(g->bitmap.width) + (extra ? 1 : 0)), 1, 255);
    std::vector<uint8_t> body(size_t(w) * height);
    for (unsigned r = 0; r < g->bitmap.rows; ++r)
      for (unsigned col = 0; col < g->bitmap.width; ++col) {
        const uint8_t* row = g->bitmap.buffer + r * unsigned(g->bitmap.pitch);
        if (!(row[col >> 3] & (0x80 >> (col & 7)))) continue;
        const int x = g->bitmap_left + int(col) + (s.planes[2] == 2 || s.planes[1] == 2 ? 1 : 0);
        // bitmap_top is the height of the bitmap's first row above the baseline: with ascent 10
        // and top 7 the glyph starts in row 3. Pixels outside the cell are dropped below.
        const int y = ascent - g->bitmap_top + int(r);
        if (x >= 0 && x < w && y >= 0 && y < height) body[size_t(y) * w + x] = 1;
      }
    // Bit k of the mask says that plane k exists, while the vector holds just the planes in use,
    // in rising order: planes 1 and 3 give mask 1011 in binary and three entries.
    uint8_t mask = 1;
    std::vector<std::vector<uint8_t>> planes{body};
    for (int k = 1; k < FONT_PLANES; ++k) {
      if (!s.planes[k]) continue;
      std::vector<uint8_t> p(body.size());
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < w; ++x) {
          // Pixels of the letter stay out of the further planes, so a shadow or outline does not
          // cover it.
          if (body[size_t(y) * w + x]) continue;
          bool on = false;
          if (s.planes[k] == 1) {
            on = x > 0 && y > 0 && body[size_t(y - 1) * w + x - 1];
          } else {
            for (int dy = -1; dy <= 1 && !on; ++dy)
              for (int dx = -1; dx <= 1 && !on; ++dx) {
                const int xx = x + dx, yy = y + dy;
                on = xx >= 0 && yy >= 0 && xx < w && yy < height && body[size_t(yy) * w + xx];
              }
          }
          p[size_t(y) * w + x] = on;
        }
      planes.push_back(p);
      mask = uint8_t(mask | (1 << k));
    }
    // Bits run on from row to row without padding, and each plane starts on a new byte: 7 x 13 =
    // 91 pixels take 12 bytes.
    const int bpp = (w * height - 1) / 8 + 1;
    std::vector<uint8_t> bits(size_t(bpp) * planes.size());
    for (size_t k = 0; k < planes.size(); ++k)
      for (int i = 0; i < w * height; ++i)
        if (planes[k][size_t(i)]) bits[k * size_t(bpp) + size_t(i / 8)] |= uint8_t(0x80 >> (i % 8));
    f.set_glyph(code, uint8_t(w), uint8_t(height), mask, bits.data());
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  f.max_height = uint8_t(height);
  std::memcpy(f.colours, s.colours, sizeof f.colours);
  ScratchStream out;
  if (!out.f || f.write(out.f, s.type) != 1) art_fail(path, 0, "the font cannot be written");
  return out.bytes();
}

}  // namespace demo
