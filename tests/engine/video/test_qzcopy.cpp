// Surface copies between the real screen and off-screen surfaces, and between surfaces.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "gfx_fixture.h"

namespace {

using namespace gfx_test;

// Not 0, so a pixel that was skipped can be told from a zero that was copied.
constexpr uint8_t kBackground = 3;

// Values run from 1 to 251. A step of one column adds 7 and a step of one line adds 13, modulo
// 251, so a copy that is off by one column or line is wrong at each pixel.
uint8_t pattern(int x, int y) { return uint8_t((x * 7 + y * 13) % 251 + 1); }   // never 0

// A surface holding the pattern, with zeros where `holes` says.
HostSurface patterned(uint16_t w, uint16_t h, uint8_t type, std::function<bool(int, int)> holes = nullptr) {
  HostSurface hs(w, h, type);
  // An empty `holes` function means no holes. The pixels are written through
  // gfx_screenbase_put_pixel, so the same loop fills linear and planar surfaces.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) gfx_screenbase_put_pixel(x, y, holes && holes(x, y) ? 0 : pattern(x, y), hs.s);
  return hs;
}

// The mode is held as a function and not set here, because these objects are built before the
// tests run and a test may need to set its mode afresh many times.
struct Screen {
  const char* name;
  std::function<void()> set;
};
// The names are more than labels: ModeXScreenAndBackRestoresTheFrame takes a name that begins with
// M to mean a mode X screen. A new screen has to keep to that.
const Screen kModeX{"ModeX", [] { mode_x(); }};
const Screen kModeXWide{"ModeXWide", [] { mode_x(640); }};
const Screen kChained{"Chained", [] { mode_linear(); }};
const Screen kBanked64{"Banked64", [] { mode_banked(64, false); }};
const Screen kBanked4Split{"Banked4Split", [] { mode_banked(4, true); }};
const Screen kBanked16Split{"Banked16Split", [] { mode_banked(16, true); }};

// The visible picture; at() compares with colour indices through the test palette.
struct Picture {
  // Holds a copy of the displayed frame, so later drawing does not change it. Pixels are ARGB
  // values, which is why expected colour indices go through argb() before they are compared.
  int w, h;
  pc::video::Frame f;
  uint32_t at(int x, int y) const { return f.at(x, y); }
  int count(uint8_t index) const { return int(std::count(f.pixels.begin(), f.pixels.end(), argb(index))); }
};
Picture picture() {
  pc::video::Frame f = frame();
  return {f.width, f.height, std::move(f)};
}

struct Rect {
  // The source position, the size and the destination position, in pixels. GetScreenbase uses the
  // same rectangles the other way round, with (dx, dy) on the screen and (sx, sy) on the surface.
  int sx, sy, w, h, dx, dy;
};
// Small, rounded, and (on the 640-pixel screen) across the first window end at line 102, x 256.
const Rect kRects[] = {{0, 0, 64, 40, 0, 0},    {6, 3, 13, 7, 6, 5},      {5, 1, 64, 30, 99, 90},
                       {0, 0, 8, 1, 312, 199},  {17, 9, 88, 20, 230, 95}, {2, 2, 3, 3, 40, 40}};

// ---------------------------------------------------------------- to the real screen
class PutScreenbase : public ::testing::TestWithParam<Screen> {};

TEST_P(PutScreenbase, LinearSourceRoundsBothXDownAndCopiesWholeWords) {
  for (const Rect& r : kRects) {
    GetParam().set();
    paint([](int, int) { return kBackground; });
    const HostSurface src = patterned(128, 64, MODEL_LINEAR);
    gfx_put_screenbase(r.sx, r.sy, r.w, r.h, r.dx, r.dy, src.s);
    const Picture pic = picture();
    // Both x positions are rounded down to a multiple of 4 and the width is cut to whole words.
    // For the rectangle {6, 3, 13, 7, 6, 5} this gives sx 4, dx 4 and n 12, so screen columns 4 to
    // 15 are drawn and column 16 stays background.
    const int sx = r.sx & ~3, dx = r.dx & ~3, n = r.w / 4 * 4;
    // The loops go over the entire visible picture and not just the rectangle, so a stray write
    // elsewhere on it fails too.
    for (int y = 0; y < pic.h; ++y)
      for (int x = 0; x < pic.w; ++x) {
        const bool inside = x >= dx && x < dx + n && y >= r.dy && y < r.dy + r.h;
        ASSERT_EQ(pic.at(x, y), argb(inside ? pattern(sx + x - dx, r.sy + y - r.dy) : kBackground))
            << GetParam().name << " rect " << r.sx << "," << r.sy << " " << r.w << "x" << r.h << " at " << x << ","
            << y;
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, PutScreenbase,
                         ::testing::Values(kModeX, kModeXWide, kChained, kBanked64, kBanked4Split, kBanked16Split),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PutScreenbase, PlanarSourceOnModeXAtEveryBusWidth) {
  const HostSurface src = patterned(128, 64, MODEL_PLANES);
  std::vector<Picture> pics;
  for (uint8_t bus : {4, 2, 1, 0}) {
    mode_x();
    paint([](int, int) { return kBackground; });
    // The bus width may change how the bytes are moved but not the picture. The first copy has 15
    // bytes per plane row, which is no multiple of 2 or 4 and leaves a remainder; the second has
    // 32 and divides evenly.
    draw_state.bus_width = bus;
    gfx_put_screenbase(6, 3, 61, 20, 10, 7, src.s);   // x 6 -> 4, 10 -> 8; 15 bytes per plane row
    gfx_put_screenbase(0, 0, 128, 64, 0, 100, src.s);
    pics.push_back(picture());
    const Picture& pic = pics.back();
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        uint8_t want = kBackground;
        // The width of 61 gives 61 / 4 = 15 bytes per plane, or 60 pixels, so the area ends before
        // column 8 + 60 = 68. The source starts at the rounded column 4.
        if (x >= 8 && x < 68 && y >= 7 && y < 27) want = pattern(x - 8 + 4, y - 7 + 3);
        if (x < 128 && y >= 100 && y < 164) want = pattern(x, y - 100);
        ASSERT_EQ(pic.at(x, y), argb(want)) << "bus " << int(bus) << " at " << x << "," << y;
      }
  }
}

TEST(PutScreenbase, CombinationsWithoutACopyDrawNothing) {
  const HostSurface planar = patterned(64, 16, MODEL_PLANES);
  HostSurface packed(64, 16, MODEL_LINEAR);
  // The type is changed only after the surface was built and has its memory, so it is the type
  // alone that rules out the copy.
  packed.s.type = MODEL_PACKED;
  // Type and size are filled in but no pixel memory is attached, so a size check would not be
  // enough to stop this copy.
  gfx_surface empty;
  empty.type = MODEL_LINEAR;
  empty.width = empty.bytes_per_line = 64;
  empty.height = 16;
  for (const Screen& s : {kChained, kBanked64}) {
    s.set();
    paint([](int, int) { return kBackground; });
    gfx_put_screenbase(0, 0, 64, 16, 0, 0, planar.s);
    gfx_put_screenbase(0, 0, 64, 16, 0, 0, packed.s);
    gfx_put_screenbase(0, 0, 64, 16, 0, 0, empty);
    gfx_put_screenbase(0, 0, 3, 16, 0, 0, patterned(64, 16, MODEL_LINEAR).s);   // less than one word
    const Picture pic = picture();
    EXPECT_EQ(pic.count(kBackground), pic.w * pic.h) << s.name;
  }
  mode_x();
  screen_state.screen_width = 0;   // no real screen
  const HostSurface linear = patterned(64, 16, MODEL_LINEAR);
  gfx_put_screenbase(0, 0, 64, 16, 0, 0, linear.s);
  // Source pixel (0, 0) is pattern(0, 0) = 1, so a 0 here shows that the copy did not take place.
  EXPECT_EQ(pc::vga::plane(0)[0], 0);
}

// ---------------------------------------------------------------- from the real screen
class GetScreenbase : public ::testing::TestWithParam<Screen> {};

TEST_P(GetScreenbase, IntoLinearAndPlanarSurfaces) {
  for (uint8_t type : {MODEL_LINEAR, MODEL_PLANES}) {
    for (const Rect& r : kRects) {
      GetParam().set();
      paint(pattern);
      HostSurface dst(128, 64, type, kBackground);
      gfx_get_screenbase(r.dx, r.dy, r.w, r.h, r.sx, r.sy, dst.s);   // screen (dx, dy) to surface (sx, sy)
      // A linear surface can be read into from the screens tested here, a planar one only from
      // mode X. In the other combinations the surface must keep its background.
      const bool copies = type == MODEL_LINEAR || screen_state.model == MODEL_MODEX;
      // Rounding works as in the copy to the screen. For the rectangle {5, 1, 64, 30, 99, 90} it
      // gives x0 96, d0 4 and n 64, so screen columns 96 to 159 arrive at surface columns 4 to 67.
      const int x0 = r.dx & ~3, d0 = r.sx & ~3, n = r.w / 4 * 4;
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x) {
          const bool inside = copies && x >= d0 && x < d0 + n && y >= r.sy && y < r.sy + r.h;
          ASSERT_EQ(dst.pixel(x, y), inside ? pattern(x0 + x - d0, r.dy + y - r.sy) : kBackground)
              << GetParam().name << " type " << int(type) << " rect " << r.dx << "," << r.dy << " at " << x << ","
              << y;
        }
      EXPECT_TRUE(dst.guard_intact());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, GetScreenbase,
                         ::testing::Values(kModeX, kModeXWide, kChained, kBanked64, kBanked4Split),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GetScreenbase, BankedReadLeavesTheWriteWindowOnTheSameBank) {
  mode_banked(4, true);
  paint(pattern);
  HostSurface dst(640, 8, MODEL_LINEAR);
  gfx_get_screenbase(0, 200, 640, 8, 0, 0, dst.s);   // offsets 128000..133119: banks 16, then 32
  // The recorded bank and window have to agree with where both windows really are. Otherwise the
  // next write could skip a bank change it needs and land in the wrong 64 KB.
  EXPECT_EQ(draw_state.bank, 32);
  EXPECT_EQ(draw_state.bank_window, 1);
  EXPECT_EQ(pc::vga::window_position(1), 32u);
  EXPECT_EQ(pc::vga::window_position(0), 32u);
}

TEST(GetScreenbase, ModeXScreenAndBackRestoresTheFrame) {
  for (const Screen& s : {kModeX, kModeXWide, kBanked16Split, kChained}) {
    s.set();
    paint(pattern, true);
    set_display_start(0, 0);
    const pc::video::Frame before = frame();
    const int vw = screen_state.virtual_width, vh = screen_state.virtual_height;
    HostSurface linear(uint16_t(vw), uint16_t(vh), MODEL_LINEAR), planar(uint16_t(vw), uint16_t(vh), MODEL_PLANES);
    gfx_get_screenbase(0, 0, vw, vh, 0, 0, linear.s);
    // A planar surface can only be filled from mode X, so the planar half of this test is left out
    // for the banked and chained screens.
    if (s.name[0] == 'M') gfx_get_screenbase(0, 0, vw, vh, 0, 0, planar.s);
    paint([](int, int) { return 0; }, true);
    // Makes sure the picture was really wiped. Without this, a put that did nothing would pass the
    // comparisons below.
    EXPECT_FALSE(frame() == before);
    gfx_put_screenbase(0, 0, vw, vh, 0, 0, linear.s);
    EXPECT_TRUE(frame() == before) << s.name << " from the linear copy";
    if (s.name[0] != 'M') continue;
    paint([](int, int) { return 0; }, true);
    gfx_put_screenbase(0, 0, vw, vh, 0, 0, planar.s);
    EXPECT_TRUE(frame() == before) << s.name << " from the planar copy";
    // The whole frame buffer came back, not only the visible part.
    set_display_start(0, vh - 200);
    paint([](int, int) { return 0; }, true);
    gfx_put_screenbase(0, 0, vw, vh, 0, 0, linear.s);
    const Picture pic = picture();
    EXPECT_EQ(pic.at(5, 199), argb(pattern(5, vh - 1)));
  }
}

// ---------------------------------------------------------------- unaligned and transparent
class Unaligned : public ::testing::TestWithParam<Screen> {};

TEST_P(Unaligned, EveryStartColumnAndWidth) {
  const HostSurface src = patterned(64, 16, MODEL_LINEAR, [](int x, int y) { return (x + y) % 5 == 0; });
  // Together, the four start columns 250 to 253 cover the four possible remainders modulo 4, and
  // so the four planes a row can begin in.
  for (bool transparent : {false, true})
    for (int dx = 250; dx < 254; ++dx) {
      GetParam().set();
      paint([](int, int) { return kBackground; });
      int y = 90;   // on the banked screen line 102 crosses the window end at x 256
      struct Placed {
        int sx, w, dx, y;
      };
      std::vector<Placed> placed;
      for (int w : {1, 2, 3, 4, 5, 6, 7, 9, 30}) {
        // Source columns run from 1 to 4 independently of the destination, so source and
        // destination are often aligned differently.
        const int sx = 1 + w % 4;
        if (transparent) gfx_put_screenbase_transparent(sx, 2, w, 3, dx + w % 3, y, src.s);
        else gfx_put_screenbase_unaligned(sx, 2, w, 3, dx + w % 3, y, src.s);
        placed.push_back({sx, w, dx + w % 3, y});
        y += 4;
      }
      const Picture pic = picture();
      for (int py = 85; py < y; ++py)
        for (int px = 240; px < 300; ++px) {
          uint8_t want = kBackground;
          // The placed rectangles share no lines, so at most one of them matches a pixel and their
          // order does not matter.
          for (const Placed& p : placed)
            if (py >= p.y && py < p.y + 3 && px >= p.dx && px < p.dx + p.w) {
              const uint8_t v = src.pixel(p.sx + px - p.dx, 2 + py - p.y);
              // A source zero keeps the background only in the transparent copy; the plain one
              // writes it like any other value.
              want = transparent && v == 0 ? kBackground : v;
            }
          ASSERT_EQ(pic.at(px, py), argb(want)) << GetParam().name << (transparent ? " transparent" : "") << " dx " << dx
                                          << " at " << px << "," << py;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, Unaligned, ::testing::Values(kModeX, kModeXWide, kBanked64, kBanked4Split),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Unaligned, SevenPixelsAtColumnFiveByPlane) {
  mode_x();
  // The seven source values are 1, 8, 15 and so on up to 43. None equals 0xEE, so a byte that was
  // written cannot be mistaken for an untouched one.
  for (int p = 0; p < 4; ++p) std::memset(pc::vga::plane(p), 0xEE, 0x10000);
  const HostSurface src = patterned(16, 1, MODEL_LINEAR);
  gfx_put_screenbase_unaligned(0, 0, 7, 1, 5, 0, src.s);
  std::set<std::pair<int, int>> written;
  for (int p = 0; p < 4; ++p)
    for (int o = 0; o < 0x10000; ++o)
      if (pc::vga::plane(p)[o] != 0xEE) written.insert({p, o});
  // Planes 1, 2, 3 at bytes 1 and 2; plane 0 once, in the next byte column (x 8).
  EXPECT_EQ(written, (std::set<std::pair<int, int>>{{1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 1}, {3, 2}, {0, 2}}));
  // Byte 2 of plane 0 is column 8, which is 3 columns after the start at 5 and therefore holds
  // source column 3.
  EXPECT_EQ(pc::vga::plane(0)[2], pattern(3, 0));
}

TEST(Transparent, DrawsOnTheCurrentSurfaceOnly) {
  // With a host surface current, nothing is drawn (it works on mode X and banked surfaces).
  mode_x();
  paint([](int, int) { return kBackground; });
  HostSurface current(64, 8, MODEL_LINEAR, 9);
  surface_on(current);
  const HostSurface src = patterned(16, 4, MODEL_LINEAR);
  gfx_put_screenbase_transparent(0, 0, 16, 4, 0, 0, src.s);
  // The surface is 64 * 8 = 512 bytes, and each must still have its fill value of 9.
  EXPECT_EQ(std::count(current.block.begin(), current.block.begin() + 512, 9), 512);
  // The real screen has to be made current again before its picture is examined; it must not have
  // received the pixels either.
  surface_off();
  const Picture pic = picture();
  EXPECT_EQ(pic.at(0, 0), argb(kBackground));
}

// ---------------------------------------------------------------- surface to surface
TEST(CopyRect, BetweenLayouts) {
  struct Case {
    uint8_t from, to;
  };
  const auto holes = [](int x, int y) { return (x * 3 + y) % 7 == 0; };
  for (const Case c : {Case{MODEL_LINEAR, MODEL_LINEAR}, {MODEL_LINEAR, MODEL_PLANES}, {MODEL_PLANES, MODEL_LINEAR},
                       {MODEL_PLANES, MODEL_PLANES}})
    for (bool transparent : {false, true})
      for (const Rect& r : {Rect{5, 3, 22, 6, 9, 4}, Rect{0, 0, 64, 16, 0, 16}, Rect{12, 1, 3, 2, 2, 2}}) {
        // The cases run in one loop and the drawing state is global, so it is reset to give each
        // case the same start.
        reset_state();
        const HostSurface src = patterned(64, 32, c.from, holes);
        HostSurface dst(64, 32, c.to, kBackground);
        if (transparent) gfx_copy_rect_transparent(dst.s, src.s, r.sx, r.sy, r.w, r.h, r.dx, r.dy);
        else gfx_copy_rect(dst.s, src.s, r.sx, r.sy, r.w, r.h, r.dx, r.dy);
        const bool exact = c.from == MODEL_LINEAR && c.to == MODEL_LINEAR;
        // Only linear to linear works to the pixel; a planar surface on either side brings in the
        // rounding. {5, 3, 22, 6, 9, 4} then becomes sx 4, dx 8 and n 20, and {12, 1, 3, 2, 2, 2}
        // copies nothing because 3 / 4 is 0.
        const int sx = exact ? r.sx : r.sx & ~3, dx = exact ? r.dx : r.dx & ~3, n = exact ? r.w : r.w / 4 * 4;
        for (int y = 0; y < 32; ++y)
          for (int x = 0; x < 64; ++x) {
            uint8_t want = kBackground;
            if (x >= dx && x < dx + n && y >= r.dy && y < r.dy + r.h) {
              // The expected value is read back from the source and not taken from pattern(),
              // because the source has holes that must arrive as zeros.
              want = src.pixel(sx + x - dx, r.sy + y - r.dy);
              // Only a linear source leaves its zeros out.
              if (transparent && want == 0 && c.from == MODEL_LINEAR) want = kBackground;
            }
            ASSERT_EQ(dst.pixel(x, y), want) << int(c.from) << "->" << int(c.to) << (transparent ? " transparent" : "")
                                             << " rect " << r.sx << "," << r.sy << " at " << x << "," << y;
          }
        EXPECT_TRUE(dst.guard_intact());
      }
}

TEST(CopyRect, SurfacesWithoutPlanesOrPixelsAreLeftAlone) {
  const HostSurface src = patterned(16, 4, MODEL_LINEAR);
  HostSurface dst(16, 4, MODEL_LINEAR, kBackground);
  gfx_surface none;
  gfx_copy_rect(dst.s, none, 0, 0, 16, 4, 0, 0);
  gfx_copy_rect(none, src.s, 0, 0, 16, 4, 0, 0);
  HostSurface packed(16, 4, MODEL_LINEAR, 1);
  packed.s.type = MODEL_PACKED;
  gfx_copy_rect(dst.s, packed.s, 0, 0, 16, 4, 0, 0);
  EXPECT_EQ(std::count(dst.block.begin(), dst.block.begin() + 64, kBackground), 64);
  // The block is filled with 1, so a result of 0 means the packed surface was not read at all.
  EXPECT_EQ(gfx_screenbase_get_pixel(1, 1, packed.s), 0);
  gfx_screenbase_put_pixel(1, 1, 7, packed.s);
  // Byte 17 is pixel (1, 1) at 16 bytes per line. It still holds the fill value, so the 7 was
  // dropped.
  EXPECT_EQ(packed.block[17], 1);
}

// ---------------------------------------------------------------- the latched copy
TEST(Latched, EqualsThePlainCopy) {
  for (uint16_t vw : {uint16_t(320), uint16_t(640)}) {
    // Plain: the screen-sized area at (sx, sy) through a surface to (dx, dy).
    const int sx = vw == 640 ? 8 : 0, sy = vw == 640 ? 0 : 10, dx = vw == 640 ? 316 : 0, dy = vw == 640 ? 200 : 300;
    mode_x(vw);
    paint(pattern, true);
    HostSurface copy(320, 200, MODEL_LINEAR);
    gfx_get_screenbase(sx, sy, 320, 200, 0, 0, copy.s);
    gfx_put_screenbase(0, 0, 320, 200, dx, dy, copy.s);
    std::vector<uint8_t> plain[4];
    // The full 64 KB of each plane are kept, so the comparison also finds bytes written outside
    // the destination.
    for (int p = 0; p < 4; ++p) plain[p].assign(pc::vga::plane(p), pc::vga::plane(p) + 0x10000);

    // Setting the mode and painting again gives the latched copy the same starting contents as the
    // plain one had.
    mode_x(vw);
    paint(pattern, true);
    gfx_copy_screen_latched(sx, sy, dx, dy);
    for (int p = 0; p < 4; ++p)
      EXPECT_TRUE(std::equal(plain[p].begin(), plain[p].end(), pc::vga::plane(p))) << "plane " << p << " vw " << vw;
    pc::vga::Registers regs;
    pc::vga::snapshot(regs);
    EXPECT_EQ(regs.gc[5], 0x40);   // back to write mode 0
    // Sequencer register 2 is the map mask, and 0x0F enables the four planes. A narrower mask left
    // behind would make later writes miss planes.
    EXPECT_EQ(regs.seq[2], 0x0F);
  }
}

TEST(Latched, OnlyOnModeX) {
  mode_banked(64, false);
  paint(pattern);
  gfx_copy_screen_latched(0, 0, 0, 10);
  EXPECT_EQ(pc::vga::svga_memory()[6400], pattern(0, 10));
}

#ifdef ZEMO_CHECKED
TEST_F(CheckedTest, CopiesOutOfASurfaceEndTheProgramBeforeWriting) {
  mode_x();
  paint(pattern);
  auto status = [this](const std::function<void()>& f) { return exit_status(f); };
  HostSurface small(32, 8, MODEL_LINEAR, kBackground), planar(32, 8, MODEL_PLANES, kBackground);
  // The surface has 8 lines and 9 are asked for, which needs 32 * 9 = 288 bytes of its 256. The
  // message looked for at the end of the test comes from this call.
  EXPECT_EQ(status([&] { gfx_get_screenbase(0, 0, 32, 9, 0, 0, small.s); }), 1);
  EXPECT_EQ(status([&] { gfx_get_screenbase(0, 0, 36, 8, 0, 0, planar.s); }), 1);
  // The destination would extend to column 4 + 32 = 36 on a surface 32 pixels wide.
  EXPECT_EQ(status([&] { gfx_copy_rect(small.s, planar.s, 0, 0, 32, 8, 4, 0); }), 1);
  EXPECT_EQ(status([&] { gfx_put_screenbase(0, 1, 32, 8, 0, 0, small.s); }), 1);
  EXPECT_EQ(status([&] { gfx_put_screenbase(0, 0, 32, 8, 0, 813, small.s); }), 1);   // past the 64 KB window
  // The background is still in place after the refused copies, so the check comes before the first
  // write and not when the end is reached.
  EXPECT_EQ(small.pixel(25, 6), kBackground);
  // A copy that fits the surface exactly must go through; -1 means the program was not ended.
  EXPECT_EQ(status([&] { gfx_get_screenbase(0, 0, 32, 8, 0, 0, small.s); }), -1);
  EXPECT_EQ(small.pixel(31, 7), pattern(31, 7));
  EXPECT_TRUE(small.guard_intact());
  EXPECT_TRUE(planar.guard_intact());
  EXPECT_NE(console.find("ERROR: Drawing outside the surface (offset 0, 288 bytes, surface 256 bytes)"), std::string::npos)
      << console;
}
#endif

}  // namespace
