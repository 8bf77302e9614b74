// Box styles and the simple items: hit tests at the exact edges, the press feedback of each item
// type, text layout, texts that are never formats, bevel and image frames pixel by pixel,
// backgrounds with a display origin, box images, the text input item, the stored records of
// styles and items, and the item sheet against its golden picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/qzres.h"
#include "engine/ui/qzflcsnd.h"
#include "engine/ui/qzmenu2.h"
#include "engine/ui/qzmenu3.h"
#include "engine/video/qzimg.h"
#include "engine/video/qzscrn.h"
#include "tests/engine/ui/ui_fixture.h"
#include "tools/item_sheet.h"

namespace {

using ui_test::UiTest;
namespace fs = std::filesystem;

const fs::path kData = ZEMO_TEST_DATA;
const fs::path kFontSource =
    kData.parent_path().parent_path().parent_path().parent_path() / "tools" / "data" / "font8.txt";

std::vector<int32_t> g_clicks;
void record_click(int32_t n) { g_clicks.push_back(n); }

constexpr uint8_t kText = 15;
constexpr uint8_t kGround = 7;

class Items : public UiTest {
 protected:
  font f;

  void SetUp() override {
    UiTest::SetUp();
    menu_state_reset();
    g_clicks.clear();
    menu_click_sound_hook = record_click;
    ui_test::make_test_font(f, 4, 6, kText);
    gfx_fill_rect(0, 0, 320, 400, kGround);
  }
  void TearDown() override {
    menu_state_reset();
    UiTest::TearDown();
  }

  uint64_t now_ms() const { return pc::clocks_to_ms(pc::now()); }
  // The leftmost column of the rectangle holding the colour, -1 when none does.
  static int leftmost(int x, int y, int w, int h, uint8_t colour) {
    for (int c = x; c < x + w; ++c)
      for (int r = y; r < y + h; ++r)
        if (gfx_get_pixel(c, r) == colour) return c;
    return -1;
  }
  static int rightmost(int x, int y, int w, int h, uint8_t colour) {
    for (int c = x + w - 1; c >= x; --c)
      for (int r = y; r < y + h; ++r)
        if (gfx_get_pixel(c, r) == colour) return c;
    return -1;
  }
  static int topmost(int x, int y, int w, int h, uint8_t colour) {
    for (int r = y; r < y + h; ++r)
      for (int c = x; c < x + w; ++c)
        if (gfx_get_pixel(c, r) == colour) return r;
    return -1;
  }
  // The message of the fatal exit and its log line.
  std::string fatal(const std::function<void()>& fn) {
    EXPECT_EQ(exit_status(fn), 1);
    return error_state.deferred;
  }
};

// ---------------------------------------------------------------- hit tests

TEST_F(Items, HitTestIsStrictAtEveryEdgeWithAnyDisplayOrigin) {
  boxtextmitem item;
  item.assign(nullptr, 10, 20, 30, 12, MITEM_PUSH, &f, kText, 0, 0, -2, "OK");
  EXPECT_EQ(item.style, &menu_default_style);
  EXPECT_EQ(item.outer_w, 32);
  EXPECT_EQ(item.outer_h, 14);
  // The menu at (40, 30) on the screen: the inner rectangle covers screen columns 50..79, rows 50..61.
  struct Case {
    int x, y, hit;
  };
  const Case cases[] = {{50, 55, 0}, {51, 55, 1}, {79, 55, 1}, {80, 55, 0},
                        {60, 50, 0}, {60, 51, 1}, {60, 61, 1}, {60, 62, 0}};
  for (uint16_t oy : {0, 200}) {
    set_display_origin(0, oy);
    const int16_t mx0 = 40, my0 = int16_t(oy + 30);
    for (const Case& c : cases) {
      move(c.x, c.y);
      EXPECT_EQ(item.check(mx0, my0), c.hit) << c.x << ", " << c.y << " origin " << oy;
    }
    move(60, 55);
    item.set_active(0);
    EXPECT_EQ(item.check(mx0, my0), 0);
    item.set_active(1);
  }
}

TEST_F(Items, SizesStylesAndTheEngineWideSettings) {
  boxtextmitem item;
  item.assign(&menu_flat_style, 0, 0, 20, 10, MITEM_TOGGLE, nullptr, kText, 0, 0, -2, nullptr);
  EXPECT_EQ(item.outer_w, 20);   // the flat style has no frame
  item.set_boxstyle(nullptr);    // the default style
  EXPECT_EQ(item.style, &menu_default_style);
  EXPECT_EQ(item.outer_w, 22);
  item.state = 1;                // a pressed item keeps its outer size
  item.set_size(30, 12);
  EXPECT_EQ(item.w, 30);
  EXPECT_EQ(item.outer_w, 22);
  item.calc_outer_size();
  EXPECT_EQ(item.outer_w, 32);
  EXPECT_EQ(item.outer_h, 14);

  EXPECT_EQ(menu_styles.default_style->bevel, 1);
  EXPECT_EQ(menu_styles.flat_style->bevel, 0);
  EXPECT_EQ(menu_styles.standard_images, &menu_standard_images);
  EXPECT_EQ(menu_state.sounds_on, 1);
  EXPECT_EQ(enable_menu_sounds(0), 0);
  menu_click(4);
  EXPECT_TRUE(g_clicks.empty());
  enable_menu_sounds(1);
  menu_click(4);
  EXPECT_EQ(g_clicks, std::vector<int32_t>{4});

  set_menu_aniresource(nullptr);   // none is accepted
  qzres closed;
  const std::string msg = fatal([&] { set_menu_aniresource(&closed); });
  EXPECT_NE(msg.find("Aniresource not opened (menu_init)"), std::string::npos) << msg;
  EXPECT_NE(msg.find(error_class_text(ERR_RESOURCE)), std::string::npos) << msg;
}

// ---------------------------------------------------------------- press feedback

TEST_F(Items, PressFeedbackByItemType) {
  struct Case {
    uint8_t type;
    uint8_t state_after;
    bool click;
    uint8_t corner;   // the frame's top-left pixel afterwards
    bool pause;       // 10 ms instead of the click and the release wait
  };
  const Case cases[] = {{MITEM_PUSH, 0, true, 253, false},
                        {MITEM_TOGGLE, 1, true, 255, false},
                        {MITEM_PASSIVE, 0, false, 253, false},
                        {MITEM_REPEAT, 0, false, 253, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.type));
    g_clicks.clear();
    boxtextmitem item;
    item.assign(&menu_default_style, 10, 10, 40, 12, c.type, &f, kText, 0, 0, -2, "AB");
    item.sound = 7;
    item.draw(20, 20);
    const uint64_t t0 = now_ms();
    item.press(20, 20);
    EXPECT_EQ(item.state, c.state_after);
    EXPECT_EQ(g_clicks, c.click ? std::vector<int32_t>{7} : std::vector<int32_t>{});
    EXPECT_EQ(gfx_get_pixel(29, 29), c.corner);
    EXPECT_EQ(now_ms() - t0 >= 10, c.pause);
  }

  // Click sounds switched off: the press is the same, the hook is not called.
  g_clicks.clear();
  EXPECT_EQ(enable_menu_sounds(0), 0);
  boxtextmitem item;
  item.assign(nullptr, 10, 10, 40, 12, MITEM_PUSH, &f, kText, 0, 0, -2, "AB");
  item.press(20, 20);
  EXPECT_TRUE(g_clicks.empty());
}

TEST_F(Items, ToggleAlternatesAndItsTextMovesOnePixelLeftWhileOn) {
  boxtextmitem item;
  item.assign(nullptr, 10, 10, 40, 12, MITEM_TOGGLE, &f, kText, 0, 0, -2, "AB");
  item.draw(20, 20);
  const int off = leftmost(30, 30, 40, 12, kText);
  ASSERT_GT(off, 30);
  for (int click = 1; click <= 4; ++click) {
    item.press(20, 20);
    const bool on = click % 2 == 1;
    EXPECT_EQ(item.state, on ? 1 : 0) << click;
    EXPECT_EQ(leftmost(30, 30, 40, 12, kText), on ? off - 1 : off) << click;
    // The inner area is filled with the shadow colour while on, the face colour while off.
    EXPECT_EQ(gfx_get_pixel(31, 40), on ? 255 : 254) << click;
    EXPECT_EQ(gfx_get_pixel(29, 29), on ? 255 : 253) << click;
  }
  // A fresh draw of the state agrees with the press feedback.
  item.state = 1;
  item.draw(20, 20);
  EXPECT_EQ(leftmost(30, 30, 40, 12, kText), off - 1);
}

// ---------------------------------------------------------------- box text layout and texts

TEST_F(Items, BoxTextLayoutCentresLinesAndWrapsAtMarginOne) {
  font tall;
  ui_test::make_test_font(tall, 4, 10, kText);
  struct Case {
    int8_t alignment;
    const char* text;
    int16_t margin_after, offset_after;
  };
  const Case cases[] = {
      {-7, "AB|CD|EF", 1, 1},    // word wrap: margin and offset 1 whatever was set
      {-2, "AB|CD|EF", 5, 0},    // three lines of 10 in 24: (24 - 30) / 2 is negative
      {-2, "AB", 5, 7},          // (24 - 10) / 2
      {-1, "AB|CD", 5, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    gfx_fill_rect(0, 0, 320, 200, kGround);
    boxtextmitem item;
    item.assign(nullptr, 10, 10, 60, 24, MITEM_PUSH, &tall, kText, 5, 3, c.alignment, c.text);
    item.draw(20, 20);
    EXPECT_EQ(item.margin, c.margin_after);
    EXPECT_EQ(item.offset, c.offset_after);
    EXPECT_EQ(topmost(30, 30, 60, 24, kText), 30 + c.offset_after);
  }
}

TEST_F(Items, TextsAreDataNeverFormats) {
  const char* text = "%s%n%d%%";
  boxtextmitem item;
  item.assign(nullptr, 10, 10, 60, 12, MITEM_PUSH, &f, kText, 0, 0, -1, text);
  item.draw(20, 20);
  // Eight glyphs of four pixels, left-aligned from the item's first column.
  EXPECT_EQ(leftmost(30, 30, 60, 12, kText), 30);
  EXPECT_EQ(rightmost(30, 30, 60, 12, kText), 30 + 8 * 4 - 1);

  char buffer[16] = "%n%s";
  inputmitem input;
  input.assign(&f, nullptr, 10, 30, 60, 10, buffer, 16, kText, 72);
  input.draw(20, 20);
  EXPECT_EQ(rightmost(30, 50, 60, 10, kText) - leftmost(30, 50, 60, 10, kText) + 1, 4 * 4);
}

TEST_F(Items, StoredTextsAreReusedGrownAndFreed) {
  boxtextmitem item;
  item.store_text("zwanzig Zeichen lang");
  char* block = item.text;
  EXPECT_EQ(item.own_size, 21);
  item.store_text("kurz");
  EXPECT_EQ(item.text, block);   // the larger copy is reused
  EXPECT_EQ(item.own_size, 21);
  EXPECT_STREQ(item.text, "kurz");
  item.store_text(item.text + 1);   // its own text, overlapping
  EXPECT_STREQ(item.text, "urz");
  const std::string longer(40, 'x');
  item.store_text(longer.c_str());
  EXPECT_EQ(item.own_size, 41);
  EXPECT_EQ(item.text, longer);
  const std::string huge(70000, 'y');   // more than the 16-bit size can count: cut
  item.store_text(huge.c_str());
  EXPECT_EQ(item.own_size, 0xFFFF);
  EXPECT_EQ(std::strlen(item.text), 0xFFFEu);
  const char* mine = "vom Aufrufer";
  item.set_text(mine);   // the copy is freed (ASan would see a leak or a double free)
  EXPECT_EQ(item.own_size, 0);
  EXPECT_EQ(item.text, mine);
}

// ---------------------------------------------------------------- frames

TEST_F(Items, BevelFramesPixelByPixel) {
  struct Case {
    int16_t bevel, pressed;
    std::vector<std::string> picture;   // L light, S shadow, . untouched; the inner 3 x 2 at (bevel, bevel)
  };
  const Case cases[] = {
      {1, 0, {"LLLLL", "L...S", "L...S", "LSSSS"}},
      {1, 1, {"SSSSS", "S...L", "S...L", "SLLLL"}},
      {2, 0, {"LLLLLLL", "LLLLLLS", "LL...SS", "LL...SS", "LLSSSSS", "LSSSSSS"}},
      {0, 0, {"...", "..."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bevel) + (c.pressed ? " pressed" : " raised"));
    gfx_fill_rect(0, 0, 64, 64, kGround);
    boxstyle s(c.bevel);
    s.draw(20, 20, 3, 2, c.pressed);
    s.fill(20, 20, 3, 2);
    for (size_t r = 0; r < c.picture.size(); ++r)
      for (size_t k = 0; k < c.picture[r].size(); ++k) {
        const char want = c.picture[r][k];
        const int px = 20 - c.bevel + int(k), py = 20 - c.bevel + int(r);
        const bool inner = px >= 20 && px < 23 && py >= 20 && py < 22;
        const uint8_t colour = want == 'L' ? 253 : want == 'S' ? 255 : inner && c.bevel ? 254 : kGround;
        EXPECT_EQ(gfx_get_pixel(px, py), colour) << k << ", " << r;
      }
    // Nothing outside the frame.
    EXPECT_EQ(gfx_get_pixel(20 - c.bevel - 1, 20), kGround);
    EXPECT_EQ(gfx_get_pixel(23 + c.bevel, 21), kGround);
  }
  gfx_fill_rect(0, 0, 64, 64, kGround);
  menu_default_style.draw(20, 20, 0, 5, 0);   // an empty rectangle draws nothing
  EXPECT_EQ(gfx_get_pixel(19, 19), kGround);
}

// 16 frame images: corners 2 x 3, edges long strips with a transparent pixel; colours by index.
void make_frames(images& list) {
  list.clear();
  list.add(BOXSTYLE_IMAGES_MAX);
  for (int i = 0; i < BOXSTYLE_IMAGES_MAX; ++i) {
    const int kind = i % 8;
    const uint8_t c = uint8_t(10 + i);
    const uint16_t w = kind < 4 ? 2 : kind < 6 ? 40 : 2;
    const uint16_t h = kind < 4 ? 3 : kind < 6 ? 3 : 40;
    item_sheet::make_image(*list.get(int16_t(i)), w, h, [c](int x, int y) { return x == 1 && y == 1 ? 0 : c; });
  }
}

TEST_F(Items, ImageFramesPutOpaqueCornersAndTransparentEdges) {
  images list;
  make_frames(list);
  boxstyle s;
  s.assign(list);
  EXPECT_EQ(s.mode, BOXSTYLE_IMAGES);
  EXPECT_EQ(s.frame_w, 2);
  EXPECT_EQ(s.frame_h, 3);
  EXPECT_EQ(s.bevel, 3);   // the larger side
  for (int pressed = 0; pressed < 2; ++pressed) {
    SCOPED_TRACE(pressed);
    gfx_fill_rect(0, 0, 100, 100, kGround);
    s.draw(50, 50, 8, 4, int16_t(pressed));
    const int g = 10 + 8 * pressed;
    EXPECT_EQ(gfx_get_pixel(48, 47), g + FRAME_TOP_LEFT);
    EXPECT_EQ(gfx_get_pixel(49, 48), 0);   // corners are opaque: their colour 0 is drawn
    EXPECT_EQ(gfx_get_pixel(58, 47), g + FRAME_TOP_RIGHT);
    EXPECT_EQ(gfx_get_pixel(48, 54), g + FRAME_BOTTOM_LEFT);
    EXPECT_EQ(gfx_get_pixel(59, 56), g + FRAME_BOTTOM_RIGHT);
    for (int x = 50; x < 58; ++x) {
      EXPECT_EQ(gfx_get_pixel(x, 47), g + FRAME_TOP) << x;
      EXPECT_EQ(gfx_get_pixel(x, 56), g + FRAME_BOTTOM) << x;
    }
    EXPECT_EQ(gfx_get_pixel(51, 48), kGround);   // the edges' colour 0 is transparent
    EXPECT_EQ(gfx_get_pixel(51, 55), kGround);
    for (int y = 50; y < 54; ++y) {
      EXPECT_EQ(gfx_get_pixel(48, y), g + FRAME_LEFT) << y;
      EXPECT_EQ(gfx_get_pixel(58, y), g + FRAME_RIGHT) << y;
    }
    EXPECT_EQ(gfx_get_pixel(50, 50), kGround);    // the inner rectangle is left alone
    EXPECT_EQ(gfx_get_pixel(60, 50), kGround);    // and nothing beyond the frame
    EXPECT_EQ(gfx_get_pixel(50, 57), kGround);
  }
  s.clear();
  EXPECT_EQ(s.mode, 0);
  EXPECT_EQ(s.frames[0], nullptr);
}

// ---------------------------------------------------------------- records

struct TempFile {
  std::FILE* f = std::tmpfile();
  ~TempFile() {
    if (f) std::fclose(f);
  }
  std::vector<uint8_t> bytes() {
    std::fflush(f);
    const long end = std::ftell(f);
    std::vector<uint8_t> b(size_t(end > 0 ? end : 0));
    std::rewind(f);
    EXPECT_EQ(std::fread(b.data(), 1, b.size(), f), b.size());
    return b;
  }
  void put(const std::vector<uint8_t>& b) {
    std::fwrite(b.data(), 1, b.size(), f);
    std::rewind(f);
  }
};

TEST_F(Items, BoxstyleRecordsRoundTrip) {
  boxstyle bevel(2);
  bevel.set_colors(1, 2, 3);
  TempFile t;
  ASSERT_EQ(bevel.write(t.f), 1);
  EXPECT_EQ(t.bytes(), (std::vector<uint8_t>{64, 0, 0, 2, 0, 1, 0, 2, 0, 3, 0, 2, 0, 2, 0}));
  std::rewind(t.f);
  boxstyle back;
  ASSERT_EQ(back.read(t.f), 1);
  EXPECT_EQ(back.mode, 0);
  EXPECT_EQ(back.bevel, 2);
  EXPECT_EQ(back.light, 1);
  EXPECT_EQ(back.face, 2);
  EXPECT_EQ(back.shadow, 3);
  EXPECT_EQ(back.frame_w, 2);
  EXPECT_EQ(back.frame_h, 2);

  // Image frames: the sixteen images follow the fields and come back pixel for pixel.
  images list;
  make_frames(list);
  boxstyle framed;
  framed.assign(list);
  TempFile u;
  ASSERT_EQ(framed.write(u.f), 1);
  std::rewind(u.f);
  boxstyle again;
  ASSERT_EQ(again.read(u.f), 1);
  EXPECT_EQ(again.mode, BOXSTYLE_IMAGES);
  EXPECT_EQ(again.frame_w, 2);
  EXPECT_EQ(again.frame_h, 3);
  for (int i = 0; i < BOXSTYLE_IMAGES_MAX; ++i) {
    ASSERT_NE(again.frames[i], nullptr);
    ASSERT_EQ(again.frames[i]->size, framed.frames[i]->size) << i;
    EXPECT_EQ(0, std::memcmp(again.frames[i]->data, framed.frames[i]->data, framed.frames[i]->size)) << i;
  }
  EXPECT_EQ(std::fgetc(u.f), EOF);

  // Another type byte: 0 and nothing consumed.
  TempFile v;
  v.put({65, 1, 2});
  EXPECT_EQ(back.read(v.f), 0);
  EXPECT_EQ(std::ftell(v.f), 0);
  EXPECT_EQ(back.bevel, 2);

  // A record cut short is a read error: fatal at the severe exit level, 0 below it.
  TempFile w;
  w.put({64, 0, 0, 1, 0});
  const std::string msg = fatal([&] { back.read(w.f); });
  EXPECT_NE(msg.find(error_class_text(ERR_READWRITE)), std::string::npos) << msg;
  vexil_lib.exit_level = 0;
  std::rewind(w.f);
  EXPECT_EQ(back.read(w.f), 0);
}

// A record written and read back, its size, and the same bytes when written again.
template <class Item>
std::vector<uint8_t> round_trip(const Item& item, Item& back, size_t size) {
  TempFile t;
  EXPECT_EQ(item.write(t.f), 1);
  const std::vector<uint8_t> bytes = t.bytes();
  EXPECT_EQ(bytes.size(), size);
  std::rewind(t.f);
  EXPECT_EQ(back.read(t.f, MENU_VERSION), 1);
  EXPECT_EQ(std::fgetc(t.f), EOF);
  TempFile u;
  EXPECT_EQ(back.write(u.f), 1);
  EXPECT_EQ(u.bytes(), bytes);
  return bytes;
}

void fill_base(mitem& m, int16_t id) {
  m.id = id;
  m.type = MITEM_TOGGLE;
  m.state = 1;
  m.x = -3;
  m.y = 400;
  m.w = 50;
  m.h = 12;
  std::strcpy(m.name, "KNOPF");
  m.sound = 9;
}

TEST_F(Items, ItemRecordsOfEveryKindRoundTrip) {
  boxtextmitem bt, bt2;
  fill_base(bt, 11);
  bt.font_index = 2;
  bt.style_index = 1;
  bt.text_id = 5;
  bt.margin = 3;
  bt.offset = -1;
  bt.colour = 200;
  bt.alignment = -7;
  std::vector<uint8_t> b = round_trip(bt, bt2, 6 + 22 + 6);
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 6), (std::vector<uint8_t>{2, 0, 1, 0, 5, 0}));
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 6, b.begin() + 12), (std::vector<uint8_t>{11, 0, 1, 1, 0xFD, 0xFF}));
  EXPECT_EQ(b[6 + 21], 9);   // the click sound
  EXPECT_EQ(std::vector<uint8_t>(b.end() - 6, b.end()), (std::vector<uint8_t>{3, 0, 0xFF, 0xFF, 200, 0xF9}));
  EXPECT_STREQ(bt2.name, "KNOPF");
  EXPECT_EQ(bt2.y, 400);
  EXPECT_EQ(bt2.alignment, -7);

  boxtextlistmitem bl, bl2;
  fill_base(bl, 12);
  bl.count = 3;
  for (int i = 0; i < 3; ++i) bl.text_ids[i] = int16_t(7 + i);
  round_trip(bl, bl2, 2 + 2 + 2 + 16 + 22 + 6);
  EXPECT_EQ(bl2.count, 3);
  EXPECT_EQ(bl2.text_ids[2], 9);
  EXPECT_EQ(bl2.text_ids[3], -1);

  inputmitem in, in2;
  fill_base(in, 13);
  in.colour = 247;
  in.allowed = 88;
  in.max_length = 20;
  in.reserved = 0x5A;
  b = round_trip(in, in2, 4 + 22 + 4);
  EXPECT_EQ(std::vector<uint8_t>(b.end() - 4, b.end()), (std::vector<uint8_t>{247, 88, 20, 0x5A}));

  boximagemitem bi, bi2;
  fill_base(bi, 14);
  bi.dx = 4;
  bi.dy = 5;
  bi.image_index = 6;
  round_trip(bi, bi2, 8 + 22);
  EXPECT_EQ(bi2.image_index, 6);

  textlistmitem tl, tl2;
  fill_base(tl, 15);
  tl.single_press = 0;
  tl.bar.colour = 241;
  tl.margin = 2;
  tl.top_margin = 1;
  tl.row_height = 10;
  tl.rows = 6;
  tl.alignment = -3;
  tl.colour = 17;
  tl.highlight = 18;
  b = round_trip(tl, tl2, 7 + 22 + 11);
  EXPECT_EQ(b[6], 241);
  EXPECT_EQ(tl2.rows, 6);
  EXPECT_EQ(tl2.highlight, 18);

  imagelistmitem il, il2;
  fill_base(il, 16);
  il.orientation = 0;
  il.arrow_gap = 0x0102;
  il.slots = 4;
  il.cell = 20;
  il.gap = 2;
  b = round_trip(il, il2, 12 + 22 + 3);
  EXPECT_EQ(std::vector<uint8_t>(b.end() - 3, b.end()), (std::vector<uint8_t>{0, 0, 2}));   // the prefix's start again
  EXPECT_EQ(il2.arrow_gap, 0x0102);
}

TEST_F(Items, OlderRecordsHaveShorterBasesAndTextListSuffixes) {
  // Version '(': a 21-byte base without the click sound; '(' and ')' text lists end after the
  // alignment and keep the constructor's colours.
  for (uint8_t version : {MENU_VERSION_OLD, MENU_VERSION_SOUND}) {
    SCOPED_TRACE(char(version));
    const size_t base = version == MENU_VERSION_OLD ? 21 : 22;
    const uint8_t prefix[] = {1, 0, 2, 0, 1, 0, 99};   // font slot, style, single press, bar colour
    uint8_t record[22] = {42};                          // the base record: id 42, sound 5 when present
    record[21] = 5;
    const uint8_t suffix[] = {1, 0, 2, 0, 10, 0, 4, 0, 0xFF, 0xEE};   // and the next record's first byte
    TempFile t;
    std::fwrite(prefix, 1, sizeof prefix, t.f);
    std::fwrite(record, 1, base, t.f);
    std::fwrite(suffix, 1, sizeof suffix, t.f);
    std::rewind(t.f);
    textlistmitem tl;
    ASSERT_EQ(tl.read(t.f, version), 1);
    EXPECT_EQ(tl.id, 42);
    EXPECT_EQ(tl.sound, base == 22 ? 5 : 0);
    EXPECT_EQ(tl.bar.colour, 99);
    EXPECT_EQ(tl.row_height, 10);
    EXPECT_EQ(tl.alignment, -1);
    EXPECT_EQ(tl.colour, 253);
    EXPECT_EQ(tl.highlight, 244);
    EXPECT_EQ(std::fgetc(t.f), 0xEE);
  }
  // A box text list of more than eight entries is a damaged record.
  TempFile t;
  t.put({9, 0, 0, 0});
  boxtextlistmitem bl;
  vexil_lib.exit_level = 0;
  EXPECT_EQ(bl.read(t.f, MENU_VERSION), 0);
  EXPECT_EQ(bl.count, 0);
}

// ---------------------------------------------------------------- backgrounds

TEST_F(Items, BackgroundsComeFromTheSameScreenRectangleAtAnyOrigin) {
  screenbase sb;
  ASSERT_EQ(sb.generate(320, 200, SCREEN_LINEAR), 1);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) sb.planes[0][y * 320 + x] = uint8_t(pattern(x, y));
  set_display_origin(0, 200);
  boxtextmitem item;
  item.assign(nullptr, 10, 10, 20, 8, MITEM_PUSH, nullptr, kText, 0, 0, -2, nullptr);
  item.background = &sb;
  const int16_t mx0 = 30, my0 = 240;   // the menu at (30, 40) on the second page
  item.draw_background(mx0, my0);
  for (int y = 49; y <= 58; ++y)
    for (int x = 39; x <= 60; ++x) {
      const bool inner = x >= 40 && x < 60 && y >= 50 && y < 58;
      EXPECT_EQ(gfx_get_pixel(x, 200 + y), inner ? pattern(x, y) : kGround) << x << ", " << y;
    }
  gfx_fill_rect(0, 200, 320, 200, kGround);
  item.erase(mx0, my0);   // the outer rectangle, frame included
  for (int y = 48; y <= 59; ++y)
    for (int x = 38; x <= 61; ++x) {
      const bool outer = x >= 39 && x < 61 && y >= 49 && y < 59;
      EXPECT_EQ(gfx_get_pixel(x, 200 + y), outer ? pattern(x, y) : kGround) << x << ", " << y;
    }

  // A background image of the menu's inner size: the item's part of it, at the item.
  image menu_image;
  item_sheet::make_image(menu_image, 100, 60, [](int x, int y) { return 100 + (x + 2 * y) % 50; });
  item.background = nullptr;
  item.background_image = &menu_image;
  gfx_fill_rect(0, 200, 320, 200, kGround);
  item.draw_background(mx0, my0);
  EXPECT_EQ(gfx_get_pixel(40, 250), 100 + (10 + 20) % 50);
  EXPECT_EQ(gfx_get_pixel(59, 257), 100 + (29 + 34) % 50);
  EXPECT_EQ(gfx_get_pixel(60, 257), kGround);

  // Neither background nor style: whatever is under the item stays.
  item.background_image = nullptr;
  item.style = nullptr;
  gfx_fill_rect(0, 200, 320, 200, kGround);
  item.draw_background(mx0, my0);
  item.erase(mx0, my0);
  EXPECT_EQ(gfx_get_pixel(45, 252), kGround);
}

// ---------------------------------------------------------------- box images

TEST_F(Items, BoxImagesShowTheirImageByType) {
  image icon;
  item_sheet::make_image(icon, 4, 4, [](int x, int y) { return x == y ? 0 : 90; });
  struct Case {
    uint8_t type, state;
    bool shown, framed;
  };
  const Case cases[] = {{MITEM_TOGGLE, 0, false, true},
                        {MITEM_TOGGLE, 1, true, true},
                        {MITEM_PUSH, 0, true, true},
                        {MITEM_PLAIN, 0, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.type) * 10 + c.state);
    gfx_fill_rect(0, 0, 100, 100, kGround);
    boximagemitem item;
    item.assign(nullptr, 10, 10, 8, 8, c.type, 2, 2, &icon);
    item.state = c.state;
    item.draw(20, 20);
    EXPECT_EQ(gfx_get_pixel(33, 32), c.shown ? 90 : (c.state ? 255 : 254));
    EXPECT_EQ(gfx_get_pixel(32, 32), c.state ? 255 : 254);   // colour 0 of the image is transparent
    EXPECT_EQ(gfx_get_pixel(29, 29), c.framed ? (c.state ? 255 : 253) : kGround);
  }
  // A push button ends up with its image drawn, a toggle shows it only once it is on.
  boximagemitem push;
  push.assign(nullptr, 10, 10, 8, 8, MITEM_PUSH, 2, 2, &icon);
  push.draw(20, 20);
  push.press(20, 20);
  EXPECT_EQ(push.state, 0);
  EXPECT_EQ(gfx_get_pixel(33, 32), 90);
  boximagemitem toggle;
  toggle.assign(nullptr, 10, 10, 8, 8, MITEM_TOGGLE, 2, 2, &icon);
  toggle.draw(20, 20);
  toggle.press(20, 20);
  EXPECT_EQ(gfx_get_pixel(33, 32), 90);
  toggle.press(20, 20);
  EXPECT_EQ(gfx_get_pixel(33, 32), 254);

  // Placement codes against the item's size.
  boximagemitem placed;
  placed.assign(nullptr, 0, 0, 20, 10, MITEM_PUSH, 0, 0, nullptr);
  placed.set_image(&icon, PLACE_RIGHT, PLACE_CENTRE);
  EXPECT_EQ(placed.dx, 16);
  EXPECT_EQ(placed.dy, 3);
  placed.set_image(&icon, PLACE_CENTRE, PLACE_BOTTOM);
  EXPECT_EQ(placed.dx, 8);
  EXPECT_EQ(placed.dy, 6);
  placed.set_image(nullptr, PLACE_RIGHT, 7);
  EXPECT_EQ(placed.dx, PLACE_RIGHT);
  EXPECT_EQ(placed.dy, 7);
}

// ---------------------------------------------------------------- text input

TEST_F(Items, InputItemEditsItsBufferOnAHit) {
  char buffer[16] = "";
  inputmitem item;
  item.assign(&f, nullptr, 10, 10, 3, 10, buffer, 16, kText, 72);
  EXPECT_EQ(item.w, 8);   // at least the font's height + 2
  EXPECT_EQ(item.type, MITEM_PLAIN);
  item.w = 60;
  item.calc_outer_size();
  item.sound = 3;
  item.draw(20, 20);

  move(25, 25);   // outside
  EXPECT_EQ(item.check(20, 20), 0);
  EXPECT_TRUE(g_clicks.empty());

  move(40, 35);
  base_ms = now_ms();
  play("at 20 text \"ab\"\nat 40 key enter\n");
  EXPECT_EQ(item.check(20, 20), 1);
  EXPECT_STREQ(buffer, "ab");
  EXPECT_EQ(g_clicks, std::vector<int32_t>{3});
  // Drawn centred afterwards.
  const int l = leftmost(30, 30, 60, 10, kText), r = rightmost(30, 30, 60, 10, kText);
  EXPECT_EQ(r - l + 1, 8);
  EXPECT_EQ(l, 31 + (60 - 8) / 2);

  // Without a buffer: the area is filled and nothing is reported.
  item.buffer = nullptr;
  EXPECT_EQ(item.check(20, 20), 0);
  EXPECT_EQ(leftmost(30, 30, 60, 10, kText), -1);

  // Too wide for the field: characters from the start while two pixels stay free.
  char wide[16] = "abcdefghij";
  item.set_buffer(wide, 16);
  item.w = 20;
  item.draw(20, 20);
  EXPECT_EQ(leftmost(30, 30, 20, 10, kText), 31);
  EXPECT_EQ(rightmost(30, 30, 30, 10, kText), 31 + 4 * 4 - 1);
}

// ---------------------------------------------------------------- the item sheet

TEST_F(Items, ItemSheetMatchesTheGoldenPicture) {
  font f8;
  {
    std::ifstream in(kFontSource, std::ios::binary);
    ASSERT_TRUE(in) << kFontSource;
    std::stringstream s;
    s << in.rdbuf();
    uint8_t type = 0;
    std::string error;
    ASSERT_TRUE(font_parse_source(s.str(), f8, type, error)) << error;
  }
  item_sheet::draw(f8);
  pc::video::Frame got;
  ASSERT_TRUE(pc::video::present(got));
  ASSERT_EQ(got.width, 320);
  ASSERT_EQ(got.height, 200);
  const std::string path = (kData / "item_sheet.png").string();
  const char* update = std::getenv("ZEMO_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    fs::create_directories(kData);
    ASSERT_TRUE(pc::video::write_png(path, got));
  }
  pc::video::Frame want;
  ASSERT_TRUE(pc::video::read_png(path, want)) << path << " (ZEMO_UPDATE_GOLDEN=1 writes it)";
  ASSERT_EQ(want.width, got.width);
  ASSERT_EQ(want.height, got.height);
  int bad = 0;
  for (int y = 0; y < got.height; ++y)
    for (int x = 0; x < got.width; ++x)
      if (got.at(x, y) != want.at(x, y) && !bad++) ADD_FAILURE() << "first difference at " << x << ", " << y;
  EXPECT_EQ(bad, 0);
}

}  // namespace
