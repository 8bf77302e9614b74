// Fonts: the three file types, the readable glyph source, the line layout (line breaks, tab stops,
// alignments, word wrap) placed glyph by glyph and shown in a presented frame against a golden PNG
// on every frame-buffer model, fit_text, the line-oriented prints, the text buffer's bound, and
// damaged font files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/qzerror.h"
#include "engine/core/qzfile.h"
#include "engine/core/qzres.h"
#include "engine/core/qzstdfnc.h"
#include "engine/video/qzfnt.h"
#include "gfx_fixture.h"
#include "platform/pc.h"
#include "platform/present.h"
#include "tests/support/zemo_test.h"

namespace fs = std::filesystem;
using gfx_test::HostSurface;

namespace {

using zemo_test::Bytes;
using zemo_test::exit_status;

std::string read_text(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  EXPECT_TRUE(f) << p;
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

const fs::path kData = ZEMO_TEST_DATA;
// The source tree, found from the data directory by name (which need not exist yet).
const fs::path kFontSource =
    kData.parent_path().parent_path().parent_path().parent_path() / "tools" / "data" / "font8.txt";

// Glyphs of known widths for the layout cases: each has a full top row and its left column marked
// in the second row, so glyphs laid out in another order or place show. Line advance 3.
constexpr const char* kBlocks = R"(height 3
char 'a'
##########
#.........
char 'b'
#####
#....
char ' '
....
....
char '^'
###
#..
char '|'
#
#
char '.'
##
#.
)";

void parse_or_fail(const std::string& source, font& f) {
  uint8_t type = 0;
  std::string error;
  ASSERT_TRUE(font_parse_source(source, f, type, error)) << error;
}

class FontTest : public zemo_test::MachineTest {
 protected:
  FontTest() : MachineTest("vfont") {}
  font blocks;

  void SetUp() override {
    MachineTest::SetUp();
    pc::display::set_window_wanted(false);
    pc::display::set_frames_dir("");
    pc::vga::set_vesa_config({});
    vexil_lib.debug_mode = DEBUG_OFF;
    font_reset_tabs();
    gfx_test::mode_linear();
    parse_or_fail(kBlocks, blocks);
  }
  void TearDown() override {
    if (main_resource.is_open()) main_resource.close();
    MachineTest::TearDown();
    font_reset_tabs();
  }

  static void load_font8(font& f) { parse_or_fail(read_text(kFontSource), f); }

  void put(const std::string& name, const Bytes& b) { zemo_test::write_bytes(root / name, b); }
  Bytes get(const std::string& name) { return zemo_test::read_bytes(root / name); }
  Bytes file_of(const font& f, uint8_t type) {
    EXPECT_EQ(f.save_file("C:\\OUT", type), 1);
    return get("OUT.QZF");
  }

  // The text of the last fatal error ("\r\nERROR: %s\r\n(File: ...").
  static std::string fatal_message() {
    const std::string d = error_state.deferred;
    const size_t a = d.find("ERROR: "), b = d.find("\r\n(File:");
    return a == std::string::npos || b == std::string::npos ? d : d.substr(a + 7, b - a - 7);
  }
};

// ================================================================ files and the glyph source

void expect_same_glyphs(const font& a, const font& b) {
  EXPECT_EQ(a.max_height, b.max_height);
  EXPECT_EQ(a.max_width, b.max_width);
  EXPECT_EQ(0, std::memcmp(a.colours, b.colours, sizeof a.colours));
  for (int c = 0; c < FONT_GLYPHS; ++c) {
    const font_glyph &x = a.glyphs[c], &y = b.glyphs[c];
    ASSERT_EQ(x.exists(), y.exists()) << c;
    if (!x.exists()) continue;
    ASSERT_EQ(x.width, y.width) << c;
    ASSERT_EQ(x.height, y.height) << c;
    ASSERT_EQ(x.mask, y.mask) << c;
    ASSERT_EQ(x.count, y.count) << c;
    ASSERT_EQ(x.bytes_per_plane, y.bytes_per_plane) << c;
    ASSERT_EQ(0, std::memcmp(x.planes, y.planes, size_t(x.count) * x.bytes_per_plane)) << c;
  }
}

TEST_F(FontTest, ShippedSourceHasEveryGlyphAndFileHeadsByType) {
  font f;
  load_font8(f);
  EXPECT_EQ(f.max_height, 8);
  EXPECT_EQ(f.colours[0], 15);
  for (int c = 32; c < 127; ++c) EXPECT_EQ(f.char_height(uint8_t(c)), 8) << c;
  for (uint8_t c : {0x84, 0x94, 0x81, 0x8E, 0x99, 0x9A, 0xE1}) EXPECT_EQ(f.char_height(c), 8) << int(c);
  EXPECT_EQ(f.glyph_count(), 95 + 7);

  // Each type's file: type, max height, max width, colours, count, codes; 25 and 26 the block size;
  // heads of 4 bytes (24, 25) or 5 (26).
  size_t planes = 0;
  for (int c = 0; c < 256; ++c)
    if (f.has_glyph(uint8_t(c))) planes += size_t(f.glyphs[c].count) * f.glyphs[c].bytes_per_plane;
  for (uint8_t type : {FONT_TYPE_OWN, FONT_TYPE_BLOCK, FONT_TYPE_BLOCK_SPARE}) {
    SCOPED_TRACE(int(type));
    const Bytes b = file_of(f, type);
    ASSERT_GT(b.size(), 13u);
    EXPECT_EQ(b[0], type);
    EXPECT_EQ(b[1], 8);
    EXPECT_EQ(b[2], f.max_width);
    EXPECT_EQ(b[3], 15);
    EXPECT_EQ(get_le16(&b[11]), 102);
    EXPECT_EQ(b[13], ' ');
    EXPECT_EQ(b[13 + 101], 0xE1);
    const size_t heads = 102u * (type == FONT_TYPE_BLOCK_SPARE ? 5 : 4);
    const size_t block = type == FONT_TYPE_OWN ? 0 : 2;
    EXPECT_EQ(b.size(), 13 + 102 + block + heads + planes);
    if (block) {
      EXPECT_EQ(get_le16(&b[13 + 102]), planes);
    }
  }
}

class FontTypeTest : public FontTest, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(FontTypeTest, LoadsFromAFileWithAndWithoutHeaderAndFromTheLibrary) {
  const uint8_t type = GetParam();
  font src;
  load_font8(src);
  src.glyphs['A'].spare = 7;
  const Bytes b = file_of(src, type);

  font f;
  put("F.QZF", b);
  EXPECT_EQ(f.load_file("C:\\F"), 102);
  EXPECT_EQ(f.loaded, 1);
  expect_same_glyphs(src, f);
  EXPECT_EQ(f.glyphs['A'].spare, type == FONT_TYPE_BLOCK_SPARE ? 7 : type == FONT_TYPE_BLOCK ? 5 : 0);
  EXPECT_EQ(f.data_block != nullptr, type != FONT_TYPE_OWN);

  // A FileHeader in front is read and kept.
  FileHeader h;
  h.set_name("FONT8");
  Bytes with(FileHeader::kSize + b.size());
  h.to_bytes(with.data());
  std::copy(b.begin(), b.end(), with.begin() + FileHeader::kSize);
  put("H.QZF", with);
  EXPECT_EQ(f.load_file("C:\\H"), 102);
  EXPECT_STREQ(f.header.name(), "FONT8");
  expect_same_glyphs(src, f);

  // From the main resource library by id, another entry behind it.
  Bytes lib = b;
  const Bytes other(40, 0xEE);
  lib.insert(lib.end(), other.begin(), other.end());
  const uint32_t dir = uint32_t(lib.size());
  const char magic[] = "QZR1.0";
  lib.insert(lib.end(), magic, magic + 6);
  const Bytes counts = {0xE8, 0x03, 2, 0};   // id base 1000, 2 entries
  lib.insert(lib.end(), counts.begin(), counts.end());
  auto entry = [&](const char* name, int16_t id, uint32_t offset, uint32_t size) {
    Bytes e(48, 0);
    std::memcpy(&e[0], name, std::strlen(name));
    put_le16(&e[14], uint16_t(id));
    put_le32(&e[16], offset);
    put_le32(&e[20], size);
    lib.insert(lib.end(), e.begin(), e.end());
  };
  entry("FONT8.QZF", 1001, 0, uint32_t(b.size()));
  entry("OTHER.DAT", 1002, uint32_t(b.size()), 40);
  uint8_t d[4];
  put_le32(d, dir);
  lib.insert(lib.end(), d, d + 4);
  put("FONTS.QZR", lib);
  ASSERT_EQ(main_resource.open("C:\\FONTS"), 1);
  font r;
  EXPECT_EQ(r.load(1001), 102);
  expect_same_glyphs(src, r);
  // Freeing empties every glyph and the header.
  f.free();
  EXPECT_EQ(f.glyph_count(), 0);
  EXPECT_EQ(f.loaded, 0);
  EXPECT_STREQ(f.header.name(), "");
}

INSTANTIATE_TEST_SUITE_P(Types, FontTypeTest,
                         ::testing::Values(FONT_TYPE_OWN, FONT_TYPE_BLOCK, FONT_TYPE_BLOCK_SPARE),
                         [](const auto& info) { return "Type" + std::to_string(int(info.param)); });

TEST_F(FontTest, SourceErrorsNameTheLine) {
  struct Case {
    const char* source;
    const char* error;
  };
  const Case cases[] = {
      {"##\n", "line 1: a row outside a glyph"},
      {"char 'A'\n##\n#\n", "line 3: rows of different widths"},
      {"char 'A'\n#\n\nchar 65\n#\n", "line 4: a second glyph for 65"},
      {"char 'AB'\n#\n", "line 1: not a character: 'AB'"},
      {"char 256\n#\n", "line 1: not a character: 256"},
      {"; a comment\nchar 'A'\n", "line 2: a glyph without rows"},
      {"type 27\n", "line 1: the type is 24, 25 or 26"},
      {"colours 1 2 3\n", "line 1: eight colours 0..255"},
      {"char 'A'\n#8\n", "line 2: unknown: #8"},
  };
  for (const Case& c : cases) {
    font f;
    uint8_t type = 0;
    std::string error;
    EXPECT_FALSE(font_parse_source(c.source, f, type, error)) << c.source;
    EXPECT_EQ(error, c.error) << c.source;
  }
  // Planes by digit, German letters in UTF-8, codes by number; a blank glyph is one empty plane.
  font f;
  uint8_t type = 0;
  std::string error;
  ASSERT_TRUE(font_parse_source("type 24\ncolours 1 2 3 4 5 6 7 8\nchar '\xC3\x9F'\n#2.\n.#2\nchar 0x20\n..\n", f,
                                type, error))
      << error;
  EXPECT_EQ(type, FONT_TYPE_OWN);
  const font_glyph& g = f.glyphs[0xE1];
  EXPECT_EQ(g.mask, 0x05);
  EXPECT_EQ(g.count, 2);
  EXPECT_EQ(g.planes[0], 0x88);   // plane 0: #.. .#.
  EXPECT_EQ(g.planes[1], 0x44);   // plane 2: .#. ..#
  EXPECT_EQ(f.glyphs[' '].mask, 1);
  EXPECT_EQ(f.glyphs[' '].planes[0], 0);
  EXPECT_EQ(f.char_width(' '), 2);
  EXPECT_EQ(f.max_height, 2);
}

TEST_F(FontTest, GlyphWithoutPlanesIsKeptButEndsTheReading) {
  // Three glyphs: 'a' (one plane), 'b' without planes, 'c'.
  const Bytes b = {24, 2, 3, 9, 0, 0, 0, 0, 0, 0, 0, 3, 0, 'a', 'b', 'c',
                   2, 2, 1, 1, 0xF0,   // 'a'
                   3, 2, 0, 0,         // 'b': no planes
                   2, 2, 1, 1, 0xF0};  // 'c'
  put("Z.QZF", b);
  font f;
  EXPECT_EQ(f.load_file("C:\\Z"), 1);
  EXPECT_EQ(f.char_width('a'), 2);
  EXPECT_EQ(f.char_width('b'), 3);   // advances, draws nothing
  EXPECT_FALSE(f.has_glyph('c'));
  // The writer gives it one empty plane, so that everything behind it loads.
  font g;
  put("W.QZF", file_of(f, FONT_TYPE_BLOCK));
  EXPECT_EQ(g.load_file("C:\\W"), 2);
  EXPECT_EQ(g.char_width('b'), 3);
  EXPECT_EQ(g.glyphs['b'].count, 1);
}

// A small valid type-25 file: glyphs 'a' (8 x 2, 1 plane) and 'b' (4 x 4, 2 planes), then its
// codes at 13, the block size at 15, 'a' at 17 (head) and 21 (planes), 'b' at 23 and 27.
Bytes small_font_file() {
  return {25, 4, 8, 1, 2, 0, 0, 0, 0, 0, 0, 2, 0, 'a', 'b', 6, 0,
          8, 2, 1, 1, 0xFF, 0x81,
          4, 4, 3, 2, 0xF0, 0x0F, 0x99, 0x66};
}

TEST_F(FontTest, DamagedFilesEndWithTheirErrorAndNeverReadOutside) {
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    int16_t error_class;
    const char* text;
    int32_t glyphs_below_severe;   // what read returns at exit level 0
  };
  const Case cases[] = {
      {"wrong type", [](Bytes& b) { b[0] = 27; }, ERR_VERSION, "font", 0},
      {"cut in the head", [](Bytes& b) { b.resize(9); }, ERR_READWRITE, "", 0},
      {"cut in the codes", [](Bytes& b) { b.resize(14); }, ERR_READWRITE, "", 0},
      {"more than 256 glyphs", [](Bytes& b) { put_le16(&b[11], 300); }, ERR_FORMAT, "font", 0},
      {"glyph count beyond the file", [](Bytes& b) { put_le16(&b[11], 200); }, ERR_READWRITE, "", 0},
      {"cut in a glyph head", [](Bytes& b) { b.resize(25); }, ERR_READWRITE, "", 1},
      {"cut in the planes", [](Bytes& b) { b.resize(29); }, ERR_READWRITE, "", 1},
      {"planes beyond the block", [](Bytes& b) { b[15] = 5; }, ERR_FORMAT, "font", 1},
      {"a glyph larger than its block", [](Bytes& b) { b[23] = 40; }, ERR_FORMAT, "font", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = small_font_file();
    c.damage(b);
    put("D.QZF", b);
    error_state = error_state_t{};
    vexil_lib.exit_level = 1;
    font f;
    EXPECT_EQ(exit_status([&] { f.load_file("C:\\D"); }), 1);
    char head[64];
    std::snprintf(head, sizeof head, "ERROR (%2d:%s)\r\n%s\r\n", int(c.error_class), error_class_text(c.error_class),
                  c.text);
    EXPECT_NE(std::string(error_state.deferred).find(head), std::string::npos) << error_state.deferred;

    vexil_lib.exit_level = 0;
    font g;
    EXPECT_EQ(g.load_file("C:\\D"), c.glyphs_below_severe);
    EXPECT_EQ(g.glyph_count(), c.glyphs_below_severe);
    if (c.glyphs_below_severe) {
      EXPECT_EQ(g.char_width('a'), 8);
    }
  }
  // The undamaged file reads whole.
  put("D.QZF", small_font_file());
  font f;
  EXPECT_EQ(f.load_file("C:\\D"), 2);
  EXPECT_EQ(f.glyphs['b'].planes[3], 0x66);
}

TEST_F(FontTest, EntryOfTheLibraryIsReadOnlyWithinItsSize) {
  // The font's entry is cut short; the bytes that would complete it follow as the next entry.
  const Bytes whole = small_font_file();
  Bytes lib = whole;
  const uint32_t cut = 26, dir = uint32_t(lib.size());
  const char magic[] = "QZR1.0";
  lib.insert(lib.end(), magic, magic + 6);
  const Bytes counts = {0xE8, 0x03, 2, 0};
  lib.insert(lib.end(), counts.begin(), counts.end());
  for (int i = 0; i < 2; ++i) {
    Bytes e(48, 0);
    std::memcpy(&e[0], i ? "REST.DAT" : "F.QZF", i ? 8 : 5);
    put_le16(&e[14], uint16_t(1001 + i));
    put_le32(&e[16], i ? cut : 0);
    put_le32(&e[20], i ? uint32_t(whole.size()) - cut : cut);
    lib.insert(lib.end(), e.begin(), e.end());
  }
  uint8_t d[4];
  put_le32(d, dir);
  lib.insert(lib.end(), d, d + 4);
  put("FONTS.QZR", lib);
  ASSERT_EQ(main_resource.open("C:\\FONTS"), 1);
  font f;
  EXPECT_EQ(exit_status([&] { f.load(1001); }), 1);
  EXPECT_EQ(error_state.error_class, ERR_READWRITE);
  // Below the severe level the glyph before the cut stays; the load then reports what it got.
  vexil_lib.exit_level = 0;
  EXPECT_EQ(f.load(1001), 1);
  EXPECT_FALSE(f.has_glyph('b'));
}

TEST_F(FontTest, LargeGlyphsKeepAllTheirPlaneBytes) {
  // 60 x 60 pixels: 450 bytes a plane, more than a byte counts.
  std::vector<uint8_t> planes(450, 0);
  planes[449] = 0x01;   // the last pixel
  font f;
  f.set_glyph('L', 60, 60, 1, planes.data());
  EXPECT_EQ(f.glyphs['L'].bytes_per_plane, 450);
  put("L.QZF", file_of(f, FONT_TYPE_BLOCK));
  font g;
  ASSERT_EQ(g.load_file("C:\\L"), 1);
  HostSurface s(64, 64, MODEL_LINEAR);
  gfx_test::surface_on(s);
  g.set_colour(0, 9);
  EXPECT_EQ(g.draw_char(2, 1, 'L'), 60);
  EXPECT_EQ(s.pixel(61, 60), 9);
  EXPECT_EQ(s.pixel(60, 60), 0);
  EXPECT_TRUE(s.guard_intact());
}

// ================================================================ layout

struct placed {
  int x, y;
  char c;
};

// The glyphs of the blocks font drawn one by one where they are expected.
void draw_expected(const font& f, const std::vector<placed>& glyphs) {
  for (const placed& p : glyphs) f.draw_char(p.x, p.y, uint8_t(p.c));
}

TEST_F(FontTest, LineLayoutPlacesEachGlyph) {
  set_tab_width(3, 0);
  struct Case {
    const char* text;
    int field;
    int16_t align;
    std::vector<placed> glyphs;
    int result;
  };
  const Case cases[] = {
      {"ab", 0, FONT_ALIGN_LEFT, {{0, 0, 'a'}, {10, 0, 'b'}}, 15},
      {"a|b", 0, FONT_ALIGN_LEFT, {{0, 0, 'a'}, {0, 3, 'b'}}, 5},
      // Tab width 1 is 20: from 0 to 20, from 25 to 40, from exactly 20 nowhere.
      {"^1a", 0, FONT_ALIGN_LEFT, {{20, 0, 'a'}}, 30},
      {"aab^1a", 0, FONT_ALIGN_LEFT, {{0, 0, 'a'}, {10, 0, 'a'}, {20, 0, 'b'}, {40, 0, 'a'}}, 50},
      {"aa^1a", 0, FONT_ALIGN_LEFT, {{0, 0, 'a'}, {10, 0, 'a'}, {20, 0, 'a'}}, 30},
      {"b^0b", 0, FONT_ALIGN_LEFT, {{0, 0, 'b'}, {5, 0, 'b'}}, 10},
      {"a|^1b", 0, FONT_ALIGN_LEFT, {{0, 0, 'a'}, {20, 3, 'b'}}, 25},
      {"a^3b", 0, FONT_ALIGN_LEFT, {{0, 0, 'a'}, {10, 0, 'b'}}, 15},   // a tab of width 0 stays
      // '^' escapes: "^^" one '^', "^b" the letter, "^|" no break, a '^' at the end ends the text.
      {"^^a", 0, FONT_ALIGN_LEFT, {{0, 0, '^'}, {3, 0, 'a'}}, 13},
      {"^ba", 0, FONT_ALIGN_LEFT, {{0, 0, 'b'}, {5, 0, 'a'}}, 15},
      {"^|a", 0, FONT_ALIGN_LEFT, {{0, 0, '|'}, {1, 0, 'a'}}, 11},
      {"a^", 0, FONT_ALIGN_LEFT, {{0, 0, 'a'}}, 10},
      // Centred and right-aligned lines, each line on its own; tabs count in the measure.
      {"b|a", 20, FONT_ALIGN_CENTRE, {{7, 0, 'b'}, {5, 3, 'a'}}, 10},
      {"b|a", 20, FONT_ALIGN_RIGHT, {{15, 0, 'b'}, {10, 3, 'a'}}, 10},
      {"^1b", 30, FONT_ALIGN_RIGHT, {{25, 0, 'b'}}, 25},
      // A centred line wider than the field draws nothing of itself or of what follows.
      {"b|aaa|b", 20, FONT_ALIGN_CENTRE, {{7, 0, 'b'}}, 30},
      {"aaa", 20, FONT_ALIGN_RIGHT, {}, 30},
      // Word wrap: the breaking space is dropped; a space that fits is drawn; the first word of a
      // line is never wrapped, however long.
      {"aa aa aa", 50, FONT_ALIGN_WRAP, {{0, 0, 'a'}, {10, 0, 'a'}, {20, 0, ' '}, {24, 0, 'a'}, {34, 0, 'a'},
                                     {0, 3, 'a'}, {10, 3, 'a'}}, 20},
      {"aaaaa b", 30, FONT_ALIGN_WRAP, {{0, 0, 'a'}, {10, 0, 'a'}, {20, 0, 'a'}, {30, 0, 'a'}, {40, 0, 'a'},
                                    {0, 3, 'b'}}, 5},
      {"a b|b", 12, FONT_ALIGN_WRAP, {{0, 0, 'a'}, {0, 3, 'b'}, {0, 6, 'b'}}, 5},
      {" aa", 20, FONT_ALIGN_WRAP, {{0, 0, ' '}, {4, 0, 'a'}, {14, 0, 'a'}}, 24},   // nothing before it: kept
      // Without wrapping a space is a glyph like any other.
      {"aa aa aa", 50, FONT_ALIGN_LEFT, {{0, 0, 'a'}, {10, 0, 'a'}, {20, 0, ' '}, {24, 0, 'a'}, {34, 0, 'a'},
                                     {44, 0, ' '}, {48, 0, 'a'}, {58, 0, 'a'}}, 68},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + std::string(" align ") + std::to_string(c.align));
    HostSurface got(128, 16, MODEL_LINEAR), want(128, 16, MODEL_LINEAR);
    gfx_test::surface_on(got);
    EXPECT_EQ(font_draw_line(2, 1, blocks, c.text, c.field, c.align), c.result);
    gfx_test::surface_on(want);
    std::vector<placed> shifted = c.glyphs;
    for (placed& p : shifted) p.x += 2, p.y += 1;
    draw_expected(blocks, shifted);
    EXPECT_EQ(got.block, want.block);
  }
}

TEST_F(FontTest, MeasuresWidthsAndHeights) {
  EXPECT_EQ(blocks.text_width("ab|aab"), 25);
  EXPECT_EQ(blocks.text_width("aab|ab"), 25);
  EXPECT_EQ(font_text_width(blocks, "ab|aab"), 15);
  EXPECT_EQ(blocks.text_width("^1a|b"), 30);
  EXPECT_EQ(blocks.text_width(""), 0);
  EXPECT_EQ(blocks.text_width(nullptr), 0);
  EXPECT_EQ(blocks.text_height("ab|b"), 6);
  EXPECT_EQ(blocks.text_height("a|b|"), 9);
  EXPECT_EQ(blocks.text_height("ab"), 2);
  EXPECT_EQ(blocks.text_height("xyz"), 0);   // no glyphs
  EXPECT_EQ(blocks.max_char_width("b.ab"), 10);
  EXPECT_EQ(blocks.char_width('z'), 0);
  // A character without a glyph is skipped with width 0.
  EXPECT_EQ(blocks.text_width("azb"), 15);
  // set_tab_width (9, 5) sets the last stop.
  set_tab_width(9, 5);
  EXPECT_EQ(font_tab_widths[9], 5);
  EXPECT_EQ(blocks.text_width("b.^9"), 10);
}

TEST_F(FontTest, WordWrapBreaksBeforeTheWordThatWouldNotFit) {
  font f;
  load_font8(f);
  const std::string message =
      "Die Polizei hat heute Nacht ein Lager in der Hafenstra\xE1" "e durchsucht und dabei gestohlene "
      "Ware im Wert von 250000 DM gefunden. Der Besitzer ist unbekannt.";
  HostSurface got(200, 100, MODEL_LINEAR), want(200, 100, MODEL_LINEAR);
  gfx_test::surface_on(got);
  f.print_aligned(1, 1, 108, FONT_ALIGN_WRAP, "%s", message.c_str());

  // Each line printed on its own, broken where the next word would not have fit.
  gfx_test::surface_on(want);
  std::vector<std::string> words;
  std::istringstream in(message);
  for (std::string w; in >> w;) words.push_back(w);
  std::string line = words[0];
  int lines = 0;
  for (size_t i = 1; i <= words.size(); ++i) {
    const std::string longer = i < words.size() ? line + " " + words[i] : "";
    if (i == words.size() || f.text_width(longer.c_str()) > 108) {
      EXPECT_LE(f.text_width(line.c_str()), 108) << line;
      f.print(1, 1 + lines * 8, "%s", line.c_str());
      ++lines;
      if (i < words.size()) line = words[i];
    } else {
      line = longer;
    }
  }
  EXPECT_GE(lines, 4);
  EXPECT_EQ(got.block, want.block);
}

// ================================================================ frames

// The text scene of the golden picture, drawn with its top-left corner at (ox, oy).
void draw_scene(font& f, font& shadowed, int ox, int oy) {
  f.print(ox + 4, oy + 4, "Gr\x81\xE1" "e aus der Stadt: \x84\x94\x81 \x8E\x99\x9A \xE1 !\"#$%%&'()*+,-./");
  f.print(ox + 4, oy + 14, "0123456789:;<=>?@ ABCDEFGHIJKLMNOPQRSTUVWXYZ [\\]^^_`");
  f.print(ox + 4, oy + 24, "abcdefghijklmnopqrstuvwxyz {^|}~");
  set_tab_width(1, 60);
  f.print(ox + 4, oy + 36, "Miete^1%d DM|Gehalt^1%d DM|^1Summe", 1200, 800);
  f.print_aligned_colour(ox + 4, oy + 64, 40, 100, FONT_ALIGN_CENTRE, "zentriert|in 100 Punkten");
  f.print_aligned_colour(ox + 110, oy + 64, 44, 100, FONT_ALIGN_RIGHT, "rechts|b\x81ndig");
  f.print_aligned(ox + 4, oy + 84, 108, FONT_ALIGN_WRAP,
                  "Ein langer Text bricht an jedem Wort um, das nicht mehr in die Zeile passt.");
  shadowed.print(ox + 200, oy + 84, "ZEMO");
}

class FontFrameTest : public FontTest {
 protected:
  font f, shadowed;
  void SetUp() override {
    FontTest::SetUp();
    // The shipped font through a type-26 file, the way the game loads its fonts.
    font src;
    load_font8(src);
    ASSERT_EQ(src.save_file("C:\\FONT8", FONT_TYPE_BLOCK_SPARE), 1);
    ASSERT_EQ(f.load_file("C:\\FONT8"), 102);
    // A glyph source of three planes: body, shadow and outline.
    parse_or_fail(R"(colours 50 20 7 0 0 0 0 0
char 'Z'
22222222..
2000000211
22222002.1
...20021.1
..20021..1
.20021...1
2000000211
22222222.1
.111111111
char 'E'
2222222.
2000002.
2002222.
2000211.
2002211.
2000002.
2222222.
.1111111
char 'M'
222.222.
20020021
20000021
20200201
20222021
20201021
22211221
.111.111
char 'O'
.22222..
2000002.
20211021
20211021
20211021
2000002.
.222221.
..11111.
)", shadowed);
  }
  static pc::video::Frame golden(const std::string& name, const pc::video::Frame& got) {
    return zemo_test::golden(kData / name, got);
  }
};

TEST_F(FontFrameTest, TextInModeThirteenMatchesTheGoldenPicture) {
  draw_scene(f, shadowed, 0, 0);
  const pc::video::Frame got = gfx_test::frame();
  ASSERT_EQ(got.width, 320);
  ASSERT_EQ(got.height, 200);
  const pc::video::Frame want = golden("font_text.png", got);
  ASSERT_EQ(want.width, got.width);
  ASSERT_EQ(want.height, got.height);
  int bad = 0;
  for (int y = 0; y < got.height; ++y)
    for (int x = 0; x < got.width; ++x)
      if (got.at(x, y) != want.at(x, y) && !bad++) ADD_FAILURE() << "first difference at " << x << ", " << y;
  EXPECT_EQ(bad, 0);
}

TEST_F(FontFrameTest, EveryModelDrawsTheSamePixels) {
  draw_scene(f, shadowed, 0, 0);
  const pc::video::Frame linear = gfx_test::frame();
  auto expect_region = [&](const pc::video::Frame& got, int ox, int oy, const char* what) {
    int bad = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        if (got.at(ox + x, oy + y) != linear.at(x, y) && !bad++)
          ADD_FAILURE() << what << ": first difference at " << x << ", " << y;
    EXPECT_EQ(bad, 0) << what;
  };

  gfx_test::mode_x(352);
  draw_scene(f, shadowed, 0, 0);
  expect_region(gfx_test::frame(), 0, 0, "mode X");

  // 640 x 480 through 64 KB windows: the scene crosses the first window end at line 102.
  for (uint32_t granularity : {64u, 4u}) {
    gfx_test::mode_banked(granularity, granularity == 4);
    draw_scene(f, shadowed, 0, 40);
    expect_region(gfx_test::frame(), 0, 40, granularity == 64 ? "banked" : "banked, separate windows");
  }

  // Off-screen surfaces: linear and four plane buffers.
  gfx_test::mode_linear();
  for (uint8_t type : {MODEL_LINEAR, MODEL_PLANES}) {
    HostSurface s(320, 200, type);
    gfx_test::surface_on(s);
    draw_scene(f, shadowed, 0, 0);
    int bad = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        if (gfx_test::argb(s.pixel(x, y)) != linear.at(x, y) && !bad++)
          ADD_FAILURE() << "surface " << int(type) << ": first difference at " << x << ", " << y;
    EXPECT_EQ(bad, 0);
    EXPECT_TRUE(s.guard_intact());
  }
}

// ================================================================ glyphs from the surface

TEST_F(FontTest, GetBuildsAGlyphFromTheSurface) {
  HostSurface s(64, 64, MODEL_LINEAR);
  gfx_test::surface_on(s);
  font f;
  for (int k = 0; k < FONT_PLANES; ++k) f.set_colour(k, uint8_t(20 + k));
  f.set_colour(8, 99);   // no plane 8
  EXPECT_EQ(f.colours[7], 27);
  // Colours 20 (plane 0) and 22 (plane 2) and one that is no font colour.
  const char* rows[] = {"0.2", "2.0", ".x0"};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      const char c = rows[y][x];
      gfx_put_pixel(10 + x, 10 + y, c == '0' ? 20 : c == '2' ? 22 : c == 'x' ? 60 : 0);
    }
  ASSERT_EQ(f.get('g', 10, 10, 3, 3), 1);
  const font_glyph& g = f.glyphs['g'];
  EXPECT_EQ(g.mask, 5);
  EXPECT_EQ(g.count, 2);
  EXPECT_EQ(g.bytes_per_plane, 2);
  EXPECT_EQ(f.max_height, 3);
  EXPECT_EQ(f.max_width, 3);
  // Drawn back elsewhere: the font colours, nothing where the surface had another one.
  EXPECT_EQ(f.draw_char(30, 30, 'g'), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      const uint8_t want = s.pixel(10 + x, 10 + y);
      EXPECT_EQ(s.pixel(30 + x, 30 + y), want == 60 ? 0 : want) << x << "," << y;
    }
  // A rectangle of no font colour: one empty plane, mask 1.
  ASSERT_EQ(f.get('e', 40, 40, 2, 2), 1);
  EXPECT_EQ(f.glyphs['e'].mask, 1);
  EXPECT_EQ(f.glyphs['e'].count, 1);
  // At most 40 x 40; the others are not touched.
  EXPECT_EQ(f.get('g', 0, 0, 41, 2), 0);
  EXPECT_EQ(f.get('g', 0, 0, 2, 41), 0);
  EXPECT_EQ(f.glyphs['g'].mask, 5);
  ASSERT_EQ(f.get('w', 0, 0, 40, 5), 1);
  EXPECT_EQ(f.max_width, 40);
  EXPECT_EQ(f.glyph_count(), 3);
  EXPECT_EQ(f.delete_glyph('w'), 2);
  EXPECT_EQ(f.delete_glyph('w'), 0);
  // With printing off nothing is drawn, the width still counts.
  f.set_printing(0);
  EXPECT_EQ(f.draw_char(50, 50, 'g'), 3);
  EXPECT_EQ(s.pixel(50, 50), 0);
  EXPECT_EQ(f.print(50, 50, "g"), 0);
  EXPECT_EQ(s.pixel(50, 50), 0);
  // print_aligned draws whatever the flag.
  f.print_aligned(50, 50, 0, FONT_ALIGN_LEFT, "g");
  EXPECT_EQ(s.pixel(50, 50), 20);
  EXPECT_TRUE(s.guard_intact());
}

// ================================================================ fit_text and the text buffer

TEST_F(FontTest, FitTextKeepsAStartOrAnEndWithTheMarker) {
  struct Case {
    int16_t mode;
    int width;
    const char* text;
    const char* want;   // nullptr: no result
  };
  // a 10, b 5, the marker "..." 6 pixels.
  const Case cases[] = {
      {FONT_FIT_START, 16, "ab", "ab"},          // narrower: whole
      {FONT_FIT_START, 15, "ab", "..."},         // exactly as wide: shortened
      {FONT_FIT_START, 20, "bbbb", "bb..."},
      {FONT_FIT_END, 20, "bbbb", "...bb"},
      {FONT_FIT_START, 28, "aaaaa", "aa..."},    // one word too wide: its start
      {FONT_FIT_END, 28, "aaaaa", "...aa"},
      {FONT_FIT_START, 26, "aaaaa", "aa..."},    // exactly as wide as the field: kept
      {FONT_FIT_END, 26, "aaaaa", "...aa"},
      {FONT_FIT_START, 25, "ab|aaa", "ab|a..."}, // the widest line counts
      {FONT_FIT_START, 6, "aa", "..."},
      {FONT_FIT_START, 5, "aaaa", nullptr},      // the marker alone is too wide
      {FONT_FIT_END, 5, "aaaa", nullptr},
      {FONT_FIT_START, 6, "b", "b"},             // narrower than the field, whatever the marker
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.width));
    const char* r = fit_text(blocks, c.mode, c.width, c.text, "...");
    if (!c.want) {
      EXPECT_EQ(r, nullptr);
      continue;
    }
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r, c.want);
    EXPECT_EQ(r, font_text_buffer);
    if (std::strcmp(r, c.text) != 0) {
      EXPECT_LE(blocks.text_width(r), c.width);
    }
  }
  // The text may be the buffer itself.
  std::strcpy(font_text_buffer, "bbbb");
  EXPECT_STREQ(fit_text(blocks, FONT_FIT_END, 20, font_text_buffer, "..."), "...bb");
  // By characters.
  EXPECT_STREQ(fit_text_chars(FONT_FIT_START, 5, "abcd", ".."), "abcd");
  EXPECT_STREQ(fit_text_chars(FONT_FIT_END, 5, "abcdefg", ".."), "abc..");
  EXPECT_STREQ(fit_text_chars(FONT_FIT_START, 5, "abcdefg", ".."), "..efg");
  EXPECT_EQ(fit_text_chars(FONT_FIT_END, 1, "abcdefg", ".."), nullptr);
}

TEST_F(FontTest, FormattingIsBoundedAndTheBufferIsUsedAsItStands) {
  blocks.set_printing(0);
  const std::string long_text(2000, 'b');
  EXPECT_EQ(blocks.print(0, 0, "%s", long_text.c_str()), 0);
  EXPECT_EQ(std::strlen(font_text_buffer), FONT_TEXT_BUFFER - 1);
  EXPECT_EQ(std::string(font_text_buffer), long_text.substr(0, FONT_TEXT_BUFFER - 1));
  blocks.set_printing(1);

  HostSurface s(64, 8, MODEL_LINEAR);
  gfx_test::surface_on(s);
  // An argument that is the buffer is read before the buffer is written.
  std::strcpy(font_text_buffer, "ab");
  EXPECT_EQ(blocks.print(0, 0, "%s%s", font_text_buffer, "b"), 20);
  EXPECT_STREQ(font_text_buffer, "abb");
  // The buffer as the format is not formatted again: its '%' stay as they are.
  std::strcpy(font_text_buffer, "b%s%n");
  EXPECT_EQ(blocks.print(0, 0, font_text_buffer), 5);
  EXPECT_STREQ(font_text_buffer, "b%s%n");
  EXPECT_EQ(blocks.print(0, 0, nullptr), 0);
  EXPECT_TRUE(s.guard_intact());
}

// ================================================================ the line-oriented family

TEST_F(FontTest, LinePrintsUseScreenLinesAndTheDisplayOrigin) {
  HostSurface got(320, 200, MODEL_LINEAR), want(320, 200, MODEL_LINEAR);
  gfx_test::surface_on(got);
  draw_state.origin_x = 8;
  draw_state.origin_y = 4;
  // Line 2 of 16 pixels; no control sequences; the result is the text's width.
  EXPECT_EQ(blocks.print_line(3, 2, "a|b"), 10);
  blocks.set_line_mode(2);
  EXPECT_EQ(blocks.line_height(), 11);
  // Centred in 40 at line 3 of 11: (40 - 15) / 2 = 12.
  EXPECT_EQ(blocks.print_line_aligned(3, 3, 40, FONT_ALIGN_CENTRE, "ab"), 15);
  EXPECT_EQ(blocks.print_line_aligned(3, 4, 40, FONT_ALIGN_RIGHT, "b"), 5);
  EXPECT_EQ(blocks.print_line_aligned(3, 5, 14, FONT_ALIGN_LEFT, "ab"), 0);   // too wide: nothing
  EXPECT_EQ(blocks.print_line_aligned(3, 6, 40, FONT_ALIGN_WRAP, "ab"), 15);  // no drawing
  // The colour of print_line_colour stays; the aligned colour print restores it.
  blocks.print_line_aligned_colour(3, 7, 33, 40, FONT_ALIGN_LEFT, "b");
  EXPECT_EQ(blocks.colours[0], 15);
  blocks.print_line_colour(3, 8, 34, "b");
  EXPECT_EQ(blocks.colours[0], 34);

  gfx_test::surface_on(want);
  font& e = blocks;
  e.set_colour(0, 15);
  e.draw_char(11, 36, 'a');
  e.draw_char(21, 36, '|');
  e.draw_char(22, 36, 'b');
  e.draw_char(23, 37, 'a');
  e.draw_char(33, 37, 'b');
  e.draw_char(46, 48, 'b');
  e.set_colour(0, 33);
  e.draw_char(11, 81, 'b');
  e.set_colour(0, 34);
  e.draw_char(11, 92, 'b');
  EXPECT_EQ(got.block, want.block);
}

TEST_F(FontTest, FatalSettingsAndLines) {
  struct Case {
    const char* what;
    uint32_t surface_height;
    std::function<void(font&)> call;
    const char* message;
  };
  const Case cases[] = {
      {"line mode 3", 200, [](font& f) { f.set_line_mode(3); }, "Illegal linemode"},
      {"line mode -1", 200, [](font& f) { f.set_line_mode(-1); }, "Illegal linemode"},
      {"tab 10", 200, [](font&) { set_tab_width(10, 5); }, "Tab too big"},
      {"line 12 of 16 in 200", 200, [](font& f) { f.print_line(0, 12, "a"); }, "Illegal line"},
      {"line 11 of 16 in 191", 191, [](font& f) { f.print_line(0, 11, "a"); }, "Illegal line"},
      {"line 18 of 11 in 200", 200,
       [](font& f) {
         f.set_line_mode(2);
         f.print_line_aligned(0, 18, 50, FONT_ALIGN_LEFT, "a");
       },
       "Illegal line"},
      {"line -1", 200, [](font& f) { f.print_line_colour(0, -1, 3, "a"); }, "Illegal line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    error_state = error_state_t{};
    draw_state.screen_height = c.surface_height;
    font& f = blocks;
    f.line_mode = 0;
    EXPECT_EQ(exit_status([&] { c.call(f); }), 1);
    EXPECT_EQ(fatal_message(), c.message);
  }
  // The last lines that fit, ending on the surface's last line.
  draw_state.screen_height = 192;
  blocks.line_mode = 0;
  EXPECT_EQ(blocks.print_line(0, 11, "a"), 10);
  draw_state.screen_height = 198;
  blocks.set_line_mode(2);
  EXPECT_EQ(blocks.print_line(0, 17, "a"), 10);
}

}  // namespace
