// Drawing primitives in the four frame-buffer models.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gfx_fixture.h"

namespace {

using namespace gfx_test;

// ---------------------------------------------------------------- the shape script
enum class Op { Pixel, HLine, VLine, Fill, Rect, HV, Clear };
// One drawing call as data. What a to d hold depends on op: x, y for Pixel; x0, x1, y for HLine;
// x, y0, y1 for VLine; x, y, width, height for Fill and Rect; x, y, signed length, vertical flag
// for HV. Clear reads none of them.
struct Step {
  Op op;
  int a, b, c, d;
  uint8_t colour;
};

// Shapes inside 320 x 200. On the 640-pixel banked screen line 102 crosses the first 64 KB window end
// at x = 256, so the steps around there split runs and columns between banks.
std::vector<Step> shape_script() {
  std::vector<Step> s;
  // The fill puts a non-zero colour on every pixel first, so the clear has something to erase; on
  // fresh zero memory a clear that did nothing would go unnoticed.
  s.push_back({Op::Fill, 0, 0, 320, 200, 17});
  s.push_back({Op::Clear, 0, 0, 0, 0, 0});
  for (auto [x, y, c] : {std::tuple{0, 0, 1}, {319, 199, 2}, {255, 102, 3}, {256, 102, 4}, {1, 1, 5}, {2, 2, 6},
                         {3, 3, 7}, {4, 4, 8}, {317, 0, 9}})
    s.push_back({Op::Pixel, x, y, 0, 0, uint8_t(c)});
  // With eight start columns these lengths give 56 runs: every alignment to a group of four
  // pixels, runs inside one group, runs over two groups and runs with a full group in the middle.
  const int lengths[] = {1, 2, 3, 4, 5, 6, 9};
  int i = 0;
  for (int x0 = 0; x0 < 8; ++x0)
    for (int len : lengths) {
      // Four runs to a row in cells 16 pixels wide. The largest, x0 = 7 with len = 9, ends at
      // column 15 of its cell, so neighbours never overlap. For i = 5, x0 is 0 and len is 6: x =
      // 24, xe = 29, y = 11, drawn from 29 to 24 because i is odd.
      const int x = 8 + x0 + 16 * (i % 4), y = 10 + i / 4, xe = x + len - 1;
      // Every other line with its ends swapped.
      s.push_back({Op::HLine, i % 2 ? xe : x, i % 2 ? x : xe, y, 0, uint8_t(20 + i)});
      ++i;
    }
  s.push_back({Op::HLine, 200, 319, 102, 0, 90});
  s.push_back({Op::HLine, 319, 0, 103, 0, 91});
  s.push_back({Op::HLine, 250, 260, 101, 0, 92});
  s.push_back({Op::HLine, 250, 260, 104, 0, 93});
  for (auto [x, y0, y1, c] : {std::tuple{300, 90, 120, 100}, {301, 120, 90, 101}, {0, 199, 0, 102},
                              {319, 50, 60, 103}, {257, 95, 110, 104}, {90, 5, 5, 105}})
    s.push_back({Op::VLine, x, y0, y1, 0, uint8_t(c)});
  for (auto [x, y, w, h, c] : {std::tuple{33, 40, 1, 1, 110}, {33, 45, 2, 3, 111}, {34, 50, 3, 5, 112},
                               {35, 60, 7, 4, 113}, {37, 70, 13, 6, 114}, {40, 80, 0, 5, 115}, {40, 80, 5, 0, 116},
                               {100, 95, 200, 15, 117}, {0, 150, 320, 10, 118}, {1, 170, 318, 2, 119},
                               {52, 40, 4, 30, 120}})
    s.push_back({Op::Fill, x, y, w, h, uint8_t(c)});
  // Outlines with no interior (1 x 1, 2 x 2, one row, one column) come before larger ones; the
  // last has width 0 and must draw nothing.
  for (auto [x, y, w, h, c] : {std::tuple{60, 20, 10, 10, 130}, {80, 20, 1, 1, 131}, {90, 20, 2, 2, 132},
                               {100, 20, 5, 1, 133}, {110, 20, 1, 5, 134}, {120, 20, 40, 3, 135},
                               {240, 96, 40, 12, 136}, {170, 20, 0, 4, 137}})
    s.push_back({Op::Rect, x, y, w, h, uint8_t(c)});
  // A negative length runs left or up and still includes the given point: {10, 190, -3, 0} covers
  // x 8 to 10. Length 0 draws nothing.
  for (auto [x, y, len, v, c] : {std::tuple{10, 190, -3, 0, 140}, {20, 190, 5, 0, 141}, {30, 185, -4, 1, 142},
                                 {40, 185, 4, 1, 143}, {50, 185, 0, 0, 144}, {258, 100, -6, 1, 145}})
    s.push_back({Op::HV, x, y, len, v, uint8_t(c)});
  return s;
}

// Sends each step to whatever target is active, so the caller must have set a mode or surface
// first. The argument order differs between calls: gfx_hline takes the colour first and y last,
// the others take the colour last.
void run_on_surface(const std::vector<Step>& script) {
  for (const Step& s : script) {
    switch (s.op) {
      case Op::Pixel: gfx_put_pixel(s.a, s.b, s.colour); break;
      case Op::HLine: gfx_hline(s.colour, s.a, s.b, s.c); break;
      case Op::VLine: gfx_vline(s.a, s.b, s.c, s.colour); break;
      case Op::Fill: gfx_fill_rect(s.a, s.b, s.c, s.d, s.colour); break;
      case Op::Rect: draw_rectangle(s.a, s.b, s.c, s.d, s.colour); break;
      case Op::HV: draw_hv_line(s.a, s.b, int16_t(s.c), s.d, s.colour); break;
      case Op::Clear: gfx_clear(); break;
    }
  }
}

// What the script draws, pixel by pixel.
std::vector<uint8_t> run_reference(const std::vector<Step>& script, int w = 320, int h = 200) {
  std::vector<uint8_t> px(size_t(w) * h, 0);
  // There is no bounds check here, so every step of a script has to stay inside w x h.
  auto put = [&](int x, int y, uint8_t c) { px[size_t(y) * w + x] = c; };
  auto hline = [&](int x0, int x1, int y, uint8_t c) {
    // Both ends are drawn and may come in either order, as with the real primitives.
    for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x) put(x, y, c);
  };
  auto vline = [&](int x, int y0, int y1, uint8_t c) {
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y) put(x, y, c);
  };
  for (const Step& s : script) {
    switch (s.op) {
      case Op::Pixel: put(s.a, s.b, s.colour); break;
      case Op::HLine: hline(s.a, s.b, s.c, s.colour); break;
      case Op::VLine: vline(s.a, s.b, s.c, s.colour); break;
      case Op::Fill:
        for (int y = s.b; y < s.b + s.d; ++y)
          for (int x = s.a; x < s.a + s.c; ++x) put(x, y, s.colour);
        break;
      case Op::Rect:
        if (s.c <= 0 || s.d <= 0) break;
        hline(s.a, s.a + s.c - 1, s.b, s.colour);
        hline(s.a, s.a + s.c - 1, s.b + s.d - 1, s.colour);
        // The sides are needed only from three rows up. With one row they would run from y + 1 to
        // y - 1, and since vline swaps its ends this would paint rows above and below the
        // rectangle.
        if (s.d > 2) {
          vline(s.a, s.b + 1, s.b + s.d - 2, s.colour);
          vline(s.a + s.c - 1, s.b + 1, s.b + s.d - 2, s.colour);
        }
        break;
      case Op::HV: {
        const int n = std::abs(s.c);
        if (n == 0) break;
        // The start is always the smaller coordinate. For x = 10 and length -3, n is 3 and start
        // is 10 - 3 + 1 = 8, so the run is 8 to 10; a positive length starts at the point itself.
        const int start = s.c < 0 ? (s.d ? s.b : s.a) - n + 1 : (s.d ? s.b : s.a);
        if (s.d) vline(s.a, start, start + n - 1, s.colour);
        else hline(start, start + n - 1, s.b, s.colour);
        break;
      }
      case Op::Clear: std::fill(px.begin(), px.end(), 0); break;
    }
  }
  return px;
}

struct SurfaceCase {
  const char* name;
  std::function<void()> draw;   // sets the mode up and draws the script, leaving the real screen shown
};

// Draws the script in memory and then copies the result to the screen. The caller sets the video
// mode beforehand. surface_off has to come before the copy, so that the copy goes to the screen
// and not into the surface, and it also ends the use of hs before hs is destroyed.
void draw_through_surface(uint8_t type) {
  HostSurface hs(320, 200, type, 0x33);
  surface_on(hs);
  run_on_surface(shape_script());
  surface_off();
  gfx_put_screenbase(0, 0, 320, 200, 0, 0, hs.s);
  EXPECT_TRUE(hs.guard_intact());
}

// The first nine cases draw straight on a screen, the last four go through a memory surface. Each
// lambda sets its own mode, so the cases don't depend on their order.
const SurfaceCase kSurfaces[] = {
    {"ModeX", [] { mode_x(); run_on_surface(shape_script()); }},
    {"ModeXWide", [] { mode_x(640); run_on_surface(shape_script()); }},
    {"Chained", [] { mode_linear(); run_on_surface(shape_script()); }},
    {"Banked64", [] { mode_banked(64, false); run_on_surface(shape_script()); }},
    {"Banked16", [] { mode_banked(16, false); run_on_surface(shape_script()); }},
    {"Banked4", [] { mode_banked(4, false); run_on_surface(shape_script()); }},
    {"Banked64Split", [] { mode_banked(64, true); run_on_surface(shape_script()); }},
    {"Banked16Split", [] { mode_banked(16, true); run_on_surface(shape_script()); }},
    {"Banked4Split", [] { mode_banked(4, true); run_on_surface(shape_script()); }},
    {"PlanesToModeX", [] { mode_x(); draw_through_surface(MODEL_PLANES); }},
    {"LinearToModeX", [] { mode_x(); draw_through_surface(MODEL_LINEAR); }},
    {"LinearToChained", [] { mode_linear(); draw_through_surface(MODEL_LINEAR); }},
    {"LinearToBanked4Split", [] { mode_banked(4, true); draw_through_surface(MODEL_LINEAR); }},
};

class ShapeScript : public ::testing::TestWithParam<SurfaceCase> {};

TEST_P(ShapeScript, PresentsTheReferencePicture) {
  GetParam().draw();
  const pc::video::Frame f = frame();
  // This is read after the drawing, when the screen is the target again, so a case drawn through a
  // linear surface onto a banked screen still counts as banked.
  const bool banked = draw_state.model == MODEL_BANKED;
  EXPECT_EQ(f.width, banked ? 640 : 320);
  EXPECT_EQ(f.height, banked ? 480 : 200);
  EXPECT_TRUE(frame_shows(f, 320, 200, run_reference(shape_script())));
}

// The case name becomes part of the test name, so it has to be unique and made of letters, digits
// or underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Models, ShapeScript, ::testing::ValuesIn(kSurfaces),
                         [](const auto& info) { return std::string(info.param.name); });

// Checks the models against each other and not against the reference. Whole frames can be compared
// only within the 320 x 200 group and within the 640 x 480 group; between the groups the
// comparison is limited to the 320 x 200 pixels they share.
TEST(ShapeScript, AllModelsPresentTheSameFrame) {
  std::vector<pc::video::Frame> vga, vesa;
  mode_x();
  run_on_surface(shape_script());
  vga.push_back(frame());
  mode_linear();
  run_on_surface(shape_script());
  vga.push_back(frame());
  mode_x();
  draw_through_surface(MODEL_PLANES);
  vga.push_back(frame());
  for (auto [g, split] : {std::pair{64u, false}, {16u, false}, {4u, false}, {64u, true}, {16u, true}, {4u, true}}) {
    mode_banked(g, split);
    run_on_surface(shape_script());
    vesa.push_back(frame());
  }
  for (size_t i = 1; i < vga.size(); ++i) EXPECT_TRUE(vga[i] == vga[0]) << i;
  for (size_t i = 1; i < vesa.size(); ++i) EXPECT_TRUE(vesa[i] == vesa[0]) << i;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(vesa[0].at(x, y), vga[0].at(x, y)) << x << "," << y;
}

// ---------------------------------------------------------------- lines
using Points = std::set<std::pair<int, int>>;

// Every pixel of a 40 x 20 area at (ox, oy) that is not colour 0, relative to (ox, oy).
Points lit(int ox, int oy) {
  // Reading goes through gfx_get_pixel, so this works in whichever model is active. Lines must be
  // drawn in a non-zero colour on a cleared area, or they are missed or mixed with older pixels.
  Points p;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x)
      if (gfx_get_pixel(ox + x, oy + y)) p.insert({x, y});
  return p;
}

// End points and expected pixels are relative to the origin of the test area. The two sets differ
// only where the exact line passes midway between two pixels, because the end the drawing starts
// from then decides the choice.
struct LineCase {
  int x0, y0, x1, y1;
  Points gfx_line;    // the line from the end with the smaller y (y-major) or x (x-major)
  Points from_first;  // the banked draw_line, from (x0, y0)
};

// A midway point needs an even number of major steps. From (0, 4) to (2, 0) the exact x on row 3
// is 0.5: starting at (2, 0) ends with (0, 3), starting at (0, 4) gives (1, 3). Cases such as 11
// columns by 5 rows have no such point, so both sets are equal.
const LineCase kLines[] = {
    {0, 4, 2, 0, {{2, 0}, {1, 1}, {1, 2}, {0, 3}, {0, 4}}, {{0, 4}, {1, 3}, {1, 2}, {2, 1}, {2, 0}}},
    {2, 0, 0, 4, {{2, 0}, {1, 1}, {1, 2}, {0, 3}, {0, 4}}, {{2, 0}, {1, 1}, {1, 2}, {0, 3}, {0, 4}}},
    {2, 0, 0, 1, {{0, 1}, {1, 0}, {2, 0}}, {{2, 0}, {1, 1}, {0, 1}}},
    {0, 1, 2, 0, {{0, 1}, {1, 0}, {2, 0}}, {{0, 1}, {1, 0}, {2, 0}}},
    {1, 0, 6, 3, {{1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 3}}, {{1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 3}}},
    {3, 1, 10, 10,
     {{3, 1}, {4, 2}, {5, 3}, {5, 4}, {6, 5}, {7, 6}, {8, 7}, {8, 8}, {9, 9}, {10, 10}},
     {{3, 1}, {4, 2}, {5, 3}, {5, 4}, {6, 5}, {7, 6}, {8, 7}, {8, 8}, {9, 9}, {10, 10}}},
    {13, 2, 2, 7,
     {{2, 7}, {3, 7}, {4, 6}, {5, 6}, {6, 5}, {7, 5}, {8, 4}, {9, 4}, {10, 3}, {11, 3}, {12, 2}, {13, 2}},
     {{2, 7}, {3, 7}, {4, 6}, {5, 6}, {6, 5}, {7, 5}, {8, 4}, {9, 4}, {10, 3}, {11, 3}, {12, 2}, {13, 2}}},
    {0, 0, 4, 4, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},
    {5, 3, 5, 3, {{5, 3}}, {{5, 3}}},
    {7, 2, 7, 9, {{7, 2}, {7, 3}, {7, 4}, {7, 5}, {7, 6}, {7, 7}, {7, 8}, {7, 9}},
     {{7, 2}, {7, 3}, {7, 4}, {7, 5}, {7, 6}, {7, 7}, {7, 8}, {7, 9}}},
    {9, 5, 3, 5, {{3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}, {8, 5}, {9, 5}},
     {{3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}, {8, 5}, {9, 5}}},
};

// Origins of the test area: every start column modulo 4, and on the banked screen one straddling
// the end of the first window (line 102, x 256).
const std::pair<int, int> kOrigins[] = {{40, 30}, {41, 60}, {42, 90}, {43, 120}, {250, 95}};

TEST(Lines, GfxLineOnModeXAndLinearFollowsItsRule) {
  // 0 is the mode X screen, 1 the linear screen and 2 a linear surface in memory, for which the
  // video mode of the pass before stays set.
  for (auto mode : {0, 1, 2}) {
    if (mode == 0) mode_x();
    if (mode == 1) mode_linear();
    HostSurface hs(320, 200, MODEL_LINEAR);
    if (mode == 2) surface_on(hs);
    for (const LineCase& l : kLines)
      for (auto [ox, oy] : kOrigins) {
        // The area is wiped before each line, since lit counts every non-zero pixel and the
        // previous case was drawn at the same origins.
        gfx_fill_rect(ox, oy, 40, 20, 0);
        gfx_line(ox + l.x0, oy + l.y0, ox + l.x1, oy + l.y1, 77);
        EXPECT_EQ(lit(ox, oy), l.gfx_line) << "mode " << mode << " line " << l.x0 << "," << l.y0 << " " << l.x1 << ","
                                           << l.y1 << " at " << ox;
        // draw_line passes these models on to gfx_line.
        gfx_fill_rect(ox, oy, 40, 20, 0);
        draw_line(int16_t(ox + l.x0), int16_t(oy + l.y0), int16_t(ox + l.x1), int16_t(oy + l.y1), 78);
        EXPECT_EQ(lit(ox, oy), l.gfx_line) << "mode " << mode;
      }
  }
}

// Here the order of the end points matters: the first two cases are the same segment in opposite
// directions and expect different pixels. At origin (250, 95) the line from (3, 1) to (10, 10)
// also changes bank on its way, from offset 64897 at (257, 101) to 65538 at (258, 102).
TEST(Lines, DrawLineOnBankedStartsAtTheFirstPoint) {
  for (auto [g, split] : {std::pair{64u, false}, {4u, true}}) {
    mode_banked(g, split);
    for (const LineCase& l : kLines)
      for (auto [ox, oy] : kOrigins) {
        gfx_fill_rect(ox, oy, 40, 20, 0);
        draw_line(int16_t(ox + l.x0), int16_t(oy + l.y0), int16_t(ox + l.x1), int16_t(oy + l.y1), 79);
        EXPECT_EQ(lit(ox, oy), l.from_first) << "line " << l.x0 << "," << l.y0 << " " << l.x1 << "," << l.y1 << " at "
                                             << ox << " granularity " << g;
      }
  }
}

TEST(Lines, FourPlaneSurfacesUseTheGfxLineRule) {
  mode_x();
  HostSurface hs(320, 200, MODEL_PLANES);
  surface_on(hs);
  for (const LineCase& l : kLines) {
    gfx_fill_rect(40, 30, 40, 20, 0);
    gfx_line(40 + l.x0, 30 + l.y0, 40 + l.x1, 30 + l.y1, 66);
    EXPECT_EQ(lit(40, 30), l.gfx_line);
  }
  EXPECT_TRUE(hs.guard_intact());
}

// ---------------------------------------------------------------- banked runs
// The window ends at offset 65536: line 102 (offset 65280) at x = 256.
TEST(Banked, RunEndingAtTheWindowEndWritesNothingBeyondAndMovesToTheNextBank) {
  // The pairs are the window granularity in KB and whether reading and writing use separate
  // windows.
  for (auto [g, split] : {std::pair{64u, false}, {16u, false}, {4u, true}}) {
    mode_banked(g, split);
    const uint8_t* mem = pc::vga::svga_memory();
    // 256 pixels from offset 65280 fill the window to its last byte, 65535. The bytes on either
    // side must stay 0.
    gfx_hline(55, 0, 255, 102);
    EXPECT_EQ(mem[65279], 0);
    for (uint32_t o = 65280; o < 65536; ++o) ASSERT_EQ(mem[o], 55) << o;
    EXPECT_EQ(mem[65536], 0);
    // The bank moves on even though no byte of the next one was written. Banks are counted in
    // granularity units, so 64 KB further is bank 1, 4 or 16 for granularity 64, 16 or 4.
    EXPECT_EQ(draw_state.bank, 64 / int(g));
    EXPECT_EQ(draw_state.bank_window, split ? 1 : 0);
    // The cached bank and the real position of the window have to agree, because later writes rely
    // on the cache.
    EXPECT_EQ(pc::vga::window_position(split ? 1 : 0), 64 / g);

    // A run across the window end continues at the window start of the next bank.
    gfx_hline(56, 250, 260, 104);   // offsets 66810.. in the second 64 KB
    gfx_hline(57, 250, 261, 102);
    for (uint32_t o = 65530; o <= 65541; ++o) ASSERT_EQ(mem[o], 57) << o;
    EXPECT_EQ(mem[65542], 0);
    EXPECT_EQ(gfx_get_pixel(256, 102), 57);
    EXPECT_EQ(gfx_get_pixel(255, 102), 57);
  }
}

TEST(Banked, BankCacheSkipsTheWindowFunctionWhenNothingChanges) {
  mode_banked(16, false);
  gfx_put_pixel(10, 10, 1);
  EXPECT_EQ(draw_state.bank, 0);
  // Someone else moves the window: the cached bank still says 0, so the next write trusts the cache.
  pc::vga::set_window_position(0, 8);
  gfx_put_pixel(11, 10, 2);
  // Position 8 shows that the write did not set the window again. Code that moves the window
  // directly therefore leaves the drawing functions with a stale bank.
  EXPECT_EQ(pc::vga::window_position(0), 8u);
  gfx_put_pixel(10, 300, 3);   // offset 192010: bank 2 x 4
  EXPECT_EQ(draw_state.bank, 8);
  EXPECT_EQ(pc::vga::svga_memory()[192010], 3);
}

TEST(Banked, FillAndClearCrossEveryBank) {
  mode_banked(4, true);
  gfx_fill_rect(0, 0, 640, 582, 9);   // the whole virtual frame buffer: 372480 bytes
  const uint8_t* mem = pc::vga::svga_memory();
  EXPECT_EQ(std::count(mem, mem + 640 * 582, 9), 640 * 582);
  EXPECT_EQ(mem[640 * 582], 0);
  // The clear follows the display origin: rows 50 to 529 become 0. Visible and virtual width are
  // both 640 here, so that is one unbroken range, and the bytes just before and after it must
  // still be 9.
  draw_state.origin_y = 50;
  gfx_clear();
  EXPECT_EQ(std::count(mem + 640 * 50, mem + 640 * 530, 0), 640 * 480);
  EXPECT_EQ(mem[640 * 50 - 1], 9);
  EXPECT_EQ(mem[640 * 530], 9);
}

// ---------------------------------------------------------------- mode X planes
struct Written {
  int plane;
  uint32_t offset;
  // The ordering lets std::set hold these values, and the defaulted comparison also supplies the
  // equality that comparing two sets needs.
  auto operator<=>(const Written&) const = default;
};

// The plane bytes that differ from the background 0xEE.
std::set<Written> written() {
  // Tests fill all planes with 0xEE before drawing. A write of that same value would not be seen,
  // so the drawing colour has to be a different one.
  std::set<Written> w;
  for (int p = 0; p < 4; ++p)
    for (uint32_t o = 0; o < 0x10000; ++o)
      if (pc::vga::plane(p)[o] != 0xEE) w.insert({p, o});
  return w;
}

TEST(ModeX, ShortRunsWriteOnlyTheirPlanes) {
  // Bit p of the map mask enables plane p, and a run finishes with the mask of its right edge. Run
  // 2 to 9 uses planes 2 and 3, then all four for columns 4 to 7, then planes 0 and 1, which
  // leaves 0x03. Run 5 to 6 needs a single mask, 0x06.
  struct Run {
    int x0, x1;
    uint8_t last_mask;   // the map mask the run leaves set
  };
  for (const Run r : {Run{5, 6, 0x06}, {4, 7, 0x0F}, {3, 4, 0x01}, {1, 1, 0x02}, {2, 9, 0x03}, {0, 3, 0x0F},
                      {6, 5, 0x06}, {3, 12, 0x01}, {7, 8, 0x01}}) {
    mode_x();
    // The background has to be laid after the mode is set and before the run, and anew for each
    // case, so that written() sees this run alone.
    for (int p = 0; p < 4; ++p) std::memset(pc::vga::plane(p), 0xEE, 0x10000);
    gfx_hline(42, r.x0, r.x1, 3);
    std::set<Written> want;
    // Pixel x is in plane x & 3 at byte x / 4 of an 80-byte row. On row 3, x = 9 is plane 1,
    // offset 242.
    for (int x = std::min(r.x0, r.x1); x <= std::max(r.x0, r.x1); ++x) want.insert({x & 3, uint32_t(3 * 80 + x / 4)});
    EXPECT_TRUE(written() == want) << r.x0 << ".." << r.x1;
    pc::vga::Registers regs;
    pc::vga::snapshot(regs);
    EXPECT_EQ(regs.seq[2], r.last_mask) << r.x0 << ".." << r.x1;
  }
}

// A rectangle writes the map mask as its columns need it: the left edge's, the right edge's, then
// all planes for the middle; the planes get only its bytes, and the clock moves by those port writes.
TEST(ModeX, FillsWriteOnlyTheirPlanesWithTheMasksOfTheirColumns) {
  // Unlike a run, a fill ends with the middle. Columns 2 to 10 need 0x0C for the left edge, 0x07
  // for the right and 0x0F for columns 4 to 7: three mask writes, the last one 0x0F. Columns 3 and
  // 4 have no middle, so two writes end with 0x01.
  struct Fill {
    int x, w, h;
    uint8_t last_mask;
    int mask_writes;
  };
  for (const Fill f : {Fill{5, 2, 3, 0x06, 1}, {3, 2, 2, 0x01, 2}, {1, 318, 3, 0x0F, 3}, {0, 7, 2, 0x0F, 2},
                       {4, 4, 2, 0x0F, 1}, {2, 9, 4, 0x0F, 3}, {0, 320, 2, 0x0F, 1}}) {
    mode_x();
    for (int p = 0; p < 4; ++p) std::memset(pc::vga::plane(p), 0xEE, 0x10000);
    const uint64_t t0 = pc::now();
    gfx_fill_rect(f.x, 7, f.w, f.h, 42);
    // Each mask write costs two clock units whatever the height, so a mask set again on every row
    // would fail here.
    EXPECT_EQ(pc::now() - t0, uint64_t(2 * f.mask_writes)) << f.x << " + " << f.w;
    std::set<Written> want;
    for (int y = 7; y < 7 + f.h; ++y)
      for (int x = f.x; x < f.x + f.w; ++x) want.insert({x & 3, uint32_t(y * 80 + x / 4)});
    EXPECT_TRUE(written() == want) << f.x << " + " << f.w;
    for (const Written& w : want) ASSERT_EQ(pc::vga::plane(w.plane)[w.offset], 42);
    pc::vga::Registers regs;
    pc::vga::snapshot(regs);
    EXPECT_EQ(regs.seq[2], f.last_mask) << f.x << " + " << f.w;
  }
}

TEST(ModeX, ClearTouchesOnlyTheVisibleArea) {
  // The virtual screen is 640 x 400, 160 bytes to a row in each plane, while only 320 x 200 of it
  // is visible. Moving the origin to (8, 100) leaves uncleared pixels on all four sides to check.
  mode_x(640);
  gfx_fill_rect(0, 0, 640, 400, 5);
  draw_state.origin_x = 8;
  draw_state.origin_y = 100;
  gfx_clear();
  int cleared = 0;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 640; ++x) {
      const bool inside = x >= 8 && x < 328 && y >= 100 && y < 300;
      ASSERT_EQ(pc::vga::plane(x & 3)[y * 160 + x / 4], inside ? 0 : 5) << x << "," << y;
      cleared += inside;
    }
  EXPECT_EQ(cleared, 64000);
}

TEST(Linear, ClearCoversTheWholeBuffer) {
  HostSurface linear(64, 10, MODEL_LINEAR, 7), planes(64, 10, MODEL_PLANES, 7);
  for (HostSurface* hs : {&linear, &planes}) {
    surface_on(*hs);
    gfx_clear();
    // Both layouts take 64 x 10 = 640 bytes in total, so one count fits the linear and the
    // four-plane surface.
    EXPECT_EQ(std::count(hs->block.begin(), hs->block.begin() + 640, 0), 640);
    EXPECT_TRUE(hs->guard_intact());
  }
  mode_linear();
  gfx_fill_rect(0, 0, 320, 200, 3);
  gfx_clear();
  EXPECT_TRUE(frame_shows(frame(), 320, 200, std::vector<uint8_t>(64000, 0)));
}

// ---------------------------------------------------------------- edge cases of the primitives
TEST(Primitives, EdgeCases) {
  reset_state();
  HostSurface hs(32, 8, MODEL_LINEAR);
  surface_on(hs);
  // Shows the first 16 pixels of a row as text, with a dot for colour 0. Colours should stay
  // between 1 and 9 to appear as digits.
  auto row = [&](int y) {
    std::string s;
    for (int x = 0; x < 16; ++x) s += hs.pixel(x, y) ? char('0' + hs.pixel(x, y)) : '.';
    return s;
  };
  gfx_fill_rect(1, 0, 0, 3, 1);
  gfx_fill_rect(1, 0, 3, 0, 1);
  gfx_fill_rect(1, 0, 40000, 1, 1);   // bit 15 set: refused
  EXPECT_EQ(row(0), "................");
  gfx_hline(2, 9, 3, 1);
  EXPECT_EQ(row(1), "...2222222......");
  gfx_hline(3, 5, 5, 2);
  EXPECT_EQ(row(2), ".....3..........");
  draw_hv_line(10, 3, -3, 0, 4);
  EXPECT_EQ(row(3), "........444.....");
  draw_hv_line(12, 3, 0, 0, 5);   // length 0: nothing
  draw_hv_line(14, 4, -3, 1, 6);  // rows 2..4 of column 14
  EXPECT_EQ(row(1), "...2222222......");
  EXPECT_EQ(row(2), ".....3........6.");
  EXPECT_EQ(row(4), "..............6.");
  EXPECT_EQ(row(5), "................");
  gfx_clear();
  draw_rectangle(1, 1, 4, 3, 7);
  EXPECT_EQ(row(1), ".7777...........");
  EXPECT_EQ(row(2), ".7..7...........");
  EXPECT_EQ(row(3), ".7777...........");
  draw_rectangle(8, 1, 2, 2, 8);
  EXPECT_EQ(row(1), ".7777...88......");
  EXPECT_EQ(row(2), ".7..7...88......");
  EXPECT_TRUE(hs.guard_intact());
}

TEST(Primitives, PixelsReadBackInEveryModel) {
  std::vector<std::function<void()>> setups = {[] { mode_x(); }, [] { mode_linear(); },
                                               [] { mode_banked(4, true); }};
  // The surfaces are declared outside the lambdas, which capture them by reference, so they live
  // until the last setup has been tested.
  HostSurface planes(320, 200, MODEL_PLANES), linear(320, 200, MODEL_LINEAR);
  setups.push_back([&] {
    reset_state();
    surface_on(planes);
  });
  setups.push_back([&] {
    reset_state();
    surface_on(linear);
  });
  for (size_t i = 0; i < setups.size(); ++i) {
    setups[i]();
    // Each step of 7 columns moves to another plane, so all four are used. All pixels are written
    // before the first is read, which shows up a write that damages another pixel.
    for (int k = 0; k < 40; ++k) gfx_put_pixel(k * 7 % 320, k * 5, uint8_t(k + 1));
    for (int k = 0; k < 40; ++k) EXPECT_EQ(gfx_get_pixel(k * 7 % 320, k * 5), k + 1) << "setup " << i;
  }
}

// ---------------------------------------------------------------- display registers
TEST(Display, ModeXStartAddressAndPanning) {
  mode_x(640);
  set_display_start(13, 150);
  EXPECT_EQ(draw_state.origin_x, 13);
  EXPECT_EQ(screen_state.origin_y, 150);
  // The address counts bytes within a plane: 150 x 160 + 3 = 24003, or 0x5DC3, giving 0x5D in
  // register 0x0C and 0xC3 in 0x0D. The remaining single pixel is left to the panning register.
  const uint32_t start = 150 * 160 + 13 / 4;
  EXPECT_EQ(pc::vga::crtc(0x0C), uint8_t(start >> 8));
  EXPECT_EQ(pc::vga::crtc(0x0D), uint8_t(start));
  EXPECT_EQ(pc::vga::attr(0x13), 2);   // (13 mod 4) x 2

  // Past the virtual size: refused, nothing changes.
  set_display_start(321, 0);   // 321 + 320 > 640
  set_display_start(0, 201);   // 201 + 200 > 400
  EXPECT_EQ(draw_state.origin_x, 13);
  EXPECT_EQ(draw_state.origin_y, 150);
  EXPECT_EQ(pc::vga::crtc(0x0D), uint8_t(start));
  set_display_start(320, 200);   // exactly at the limit
  EXPECT_EQ(screen_state.origin_x, 320);
  const pc::video::Frame f = frame();
  EXPECT_EQ(f.width, 320);
}

TEST(Display, BankedUsesTheVesaFunctionOrTheCrtc) {
  mode_banked(64, false);
  draw_state.virtual_width = 660;   // room to the right of the 640 visible pixels
  set_display_start(4, 10);
  EXPECT_EQ(screen_state.origin_y, 10);
  const uint32_t units = (10 * 640 + 4) / 4;   // the VESA BIOS programs 4-byte units
  EXPECT_EQ(pc::vga::crtc(0x0C), uint8_t(units >> 8));
  EXPECT_EQ(pc::vga::crtc(0x0D), uint8_t(units));

  // With a shift of 0 the start address is written to the CRTC directly: 3 x 640 + 2 = 1922, or
  // 0x782, and the pixel left over goes to the panning register.
  screen_state.display_shift = 0;
  set_display_start(9, 3);
  const uint32_t start = 3 * 640 + (9 / 4);
  EXPECT_EQ(pc::vga::crtc(0x0C), uint8_t(start >> 8));
  EXPECT_EQ(pc::vga::crtc(0x0D), uint8_t(start));
  EXPECT_EQ(pc::vga::attr(0x13), 4);   // (9 mod 4) x 4
}

// The function returns 1 when it set start and palette, and 0 when it refused. A refusal, by mode
// or by an origin such as 400 + 320 > 640, must leave the state as it was.
TEST(Display, PaletteStartOnlyInModeX) {
  uint8_t colours[768];
  for (int i = 0; i < 768; ++i) colours[i] = uint8_t((i * 3) & 63);
  mode_linear();
  uint8_t r, g, b;
  pc::vga::get_dac(5, r, g, b);
  EXPECT_EQ(set_display_start_palette(0, 0, colours), 0);
  uint8_t r2, g2, b2;
  pc::vga::get_dac(5, r2, g2, b2);
  EXPECT_EQ(std::tuple(r, g, b), std::tuple(r2, g2, b2));

  mode_x(640);
  EXPECT_EQ(set_display_start_palette(4, 8, colours), 1);
  EXPECT_EQ(draw_state.origin_x, 4);
  EXPECT_EQ(pc::vga::attr(0x13), 0);
  for (int i = 0; i < 256; ++i) {
    pc::vga::get_dac(uint8_t(i), r, g, b);
    ASSERT_EQ(std::tuple(r, g, b), std::tuple(colours[3 * i], colours[3 * i + 1], colours[3 * i + 2])) << i;
  }
  EXPECT_EQ(set_display_start_palette(400, 0, colours), 0);
  EXPECT_EQ(draw_state.origin_x, 4);
}

TEST(Display, DacUploadAndRetraceWaits) {
  mode_x();
  uint8_t table[30];
  for (int i = 0; i < 30; ++i) table[i] = uint8_t(i + 1);
  const uint64_t t0 = pc::now();
  // Arguments are the first table entry, the count, the table and the first DAC index. Entry 2
  // starts at byte 6, so DAC 100 gets 7, 8, 9. The call returns during retrace with interrupts
  // enabled.
  gfx_set_dac(2, 3, table, 100);   // table entries 2..4 to DAC 100..102
  EXPECT_TRUE(pc::vga::in_retrace(pc::now()));
  EXPECT_TRUE(pc::interrupts_enabled());
  uint8_t r, g, b;
  for (int i = 0; i < 3; ++i) {
    pc::vga::get_dac(uint8_t(100 + i), r, g, b);
    EXPECT_EQ(std::tuple(r, g, b), std::tuple(table[6 + 3 * i], table[7 + 3 * i], table[8 + 3 * i]));
  }
  pc::vga::get_dac(103, r, g, b);
  EXPECT_EQ(r, 103 & 63);   // untouched: still the test palette
  gfx_set_dac(0, 0, table, 103);   // nothing
  pc::vga::get_dac(103, r, g, b);
  EXPECT_EQ(r, 103 & 63);

  // Leaving the current retrace first makes the next wait run into a new one, which is why the
  // frame index must be exactly one higher.
  gfx_wait_retrace_end();
  EXPECT_FALSE(pc::vga::in_retrace(pc::now()));
  const uint64_t before = pc::vga::frame_index(pc::now());
  gfx_wait_retrace();
  EXPECT_TRUE(pc::vga::in_retrace(pc::now()));
  EXPECT_EQ(pc::vga::frame_index(pc::now()), before + 1);
  EXPECT_GT(pc::now(), t0);
}

TEST(Display, SplitScreenSetsTheLineCompareBits) {
  mode_x();
  const uint8_t c7 = pc::vga::crtc(0x07), c9 = pc::vga::crtc(0x09);
  // The ten-bit line is spread over three registers: the low eight bits in 0x18, bit 8 in bit 4 of
  // 0x07, bit 9 in bit 6 of 0x09. 0x2AB has bit 9 set and bit 8 clear, 0x155 the reverse, and the
  // other bits of 0x07 and 0x09 must survive.
  gfx_split_screen(0x2AB);
  EXPECT_EQ(pc::vga::crtc(0x18), 0xAB);
  EXPECT_EQ(pc::vga::crtc(0x07), c7 & ~0x10);
  EXPECT_EQ(pc::vga::crtc(0x09), c9 | 0x40);
  EXPECT_TRUE(pc::vga::attr(0x10) & 0x20);
  gfx_split_screen(0x155);
  EXPECT_EQ(pc::vga::crtc(0x18), 0x55);
  EXPECT_EQ(pc::vga::crtc(0x07), c7 | 0x10);
  EXPECT_EQ(pc::vga::crtc(0x09), c9 & ~0x40);

  // Line 100 of the 200-line picture: below it the frame buffer from address 0, unpanned.
  gfx_fill_rect(0, 0, 320, 100, 1);
  gfx_fill_rect(0, 100, 320, 100, 2);
  gfx_split_screen(2 * 100 - 1);   // scan lines are doubled
  set_display_start(0, 100);
  const pc::video::Frame f = frame();
  EXPECT_EQ(f.at(0, 0), argb(2));
  EXPECT_EQ(f.at(0, 99), argb(2));
  EXPECT_EQ(f.at(0, 100), argb(1));
}

TEST(Display, PlaneSelects) {
  mode_x();
  // Plane numbers wrap at four: 6 becomes plane 2, written as the mask 0x04, and 7 becomes read
  // plane 3, written as a plain number.
  gfx_select_plane(6);
  gfx_select_read_plane(7);
  pc::vga::Registers regs;
  pc::vga::snapshot(regs);
  EXPECT_EQ(regs.seq[2], 0x04);
  EXPECT_EQ(regs.gc[4], 3);
}

TEST(Display, BusTestMeasuresFourBytesAndOverwritesPlaneZero) {
  mode_x();
  // The width is preset to 1 so that the 4 afterwards has to come from the call. In mode X the
  // test overwrites the start of plane 0, so it destroys any picture there.
  draw_state.bus_width = 1;
  vga_bus_test();
  EXPECT_EQ(draw_state.bus_width, 4);
  EXPECT_EQ(pc::vga::plane(0)[0], 0x11);
  EXPECT_EQ(pc::vga::plane(0)[3], 0xFF);
  EXPECT_EQ(pc::vga::plane(1)[0], 0);
  mode_linear();
  draw_state.bus_width = 1;
  vga_bus_test();
  EXPECT_EQ(draw_state.bus_width, 4);
  EXPECT_EQ(pc::vga::plane(0)[0], 0);   // nothing measured, nothing written
}

// ---------------------------------------------------------------- checked builds
#ifdef ZEMO_CHECKED
TEST_F(CheckedTest, WritesOutsideASurfaceEndTheProgram) {
  HostSurface hs(32, 8, MODEL_LINEAR);
  surface_on(hs);
  // Row 7 starts at offset 7 x 32 = 224, and 33 bytes from there end one past the 256 of the
  // surface. An exit status of 1 means the program was ended; -1 is what a call that returns
  // normally gives.
  EXPECT_EQ(exit_status([] { gfx_fill_rect(0, 7, 33, 1, 9); }), 1);
  EXPECT_TRUE(hs.guard_intact());
  EXPECT_EQ(hs.pixel(0, 7), 0);   // checked before anything was written
  EXPECT_NE(console.find("ERROR: Drawing outside the surface (offset 224, 33 bytes, surface 256 bytes)\r\n(File: qzgfx.cpp Line: "),
            std::string::npos)
      << console;
  EXPECT_NE(log().find("ERROR: Drawing outside the surface (offset 224, 33 bytes, surface 256 bytes)"), std::string::npos);

  // These leave the surface at either end: offset -1, offset 256, a column whose last row is 8, a
  // run starting at x = -2, and a line whose end (40, 7) is offset 264.
  for (const std::function<void()>& f : std::vector<std::function<void()>>{
           [] { gfx_put_pixel(-1, 0, 1); }, [] { gfx_put_pixel(0, 8, 1); }, [] { gfx_vline(3, 5, 8, 1); },
           [] { gfx_hline(1, -2, 3, 0); }, [] { draw_line(0, 5, 40, 7, 1); }}) {
    EXPECT_EQ(exit_status(f), 1);
    EXPECT_TRUE(hs.guard_intact());
  }
  HostSurface planes(32, 8, MODEL_PLANES);
  surface_on(planes);
  // Each plane holds 8 rows of 8 bytes. A width of 36 needs 9 bytes, so the last one is byte 64 of
  // a 64-byte plane.
  EXPECT_EQ(exit_status([] { gfx_fill_rect(0, 7, 36, 1, 9); }), 1);   // byte 8 of the last row of 8
  EXPECT_EQ(exit_status([] { gfx_clear(); }), -1);
  EXPECT_TRUE(planes.guard_intact());
}

TEST_F(CheckedTest, WritesOutsideTheVideoWindowEndTheProgram) {
  mode_x();
  // Line 819 of 80 bytes reaches the end of the 64 KB window at x = 64.
  EXPECT_EQ(exit_status([] { gfx_fill_rect(60, 819, 8, 1, 1); }), 1);
  // 819 x 80 + 64 / 4 = 65536 is the first byte past the window, while x = 63 is byte 65535, the
  // last one allowed.
  EXPECT_EQ(exit_status([] { gfx_put_pixel(64, 819, 1); }), 1);
  EXPECT_EQ(exit_status([] { gfx_put_pixel(63, 819, 1); }), -1);
  mode_banked(64, false);
  EXPECT_EQ(exit_status([] { gfx_put_pixel(0, 3300, 1); }), 1);   // offset 2112000: past the video memory
}
#endif

}  // namespace
