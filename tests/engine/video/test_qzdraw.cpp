// The drawing target: targets made current and put back, the planes a target addresses.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "engine/video/qzscrn.h"
#include "gfx_fixture.h"

namespace {

using namespace gfx_test;

// Nests the targets both ways round: a host surface inside the mode X screen, then the screen
// inside a host surface. Each scope's end must bring back the outer target's fields.
TEST(DrawTarget, AScopePutsBackTheSurfaceButLeavesTheScreenOriginToTheInterrupt) {
  mode_x(640);
  set_display_origin(0, 0);
  HostSurface hs(32, 8, MODEL_LINEAR);
  {
    // 32 bytes per line times 8 lines gives the 256 bytes of the plane.
    const draw_target_scope on(draw_target::host(MODEL_LINEAR, hs.s.planes, 32, 8, 32, 256));
    EXPECT_EQ(draw_state.base, 0u);
    EXPECT_EQ(draw_state.screen_width, 32u);
    gfx_put_pixel(3, 2, 77);
    std::atomic_ref<uint16_t>(draw_state.origin_y).store(120);   // the scroll interrupt meanwhile
  }
  EXPECT_EQ(hs.pixel(3, 2), 77);
  EXPECT_EQ(draw_state.model, MODEL_MODEX);
  EXPECT_EQ(draw_state.base, 0xA0000u);
  // 640 pixels spread over four planes take 160 bytes per line.
  EXPECT_EQ(draw_state.bytes_per_line, 160u);
  EXPECT_EQ(draw_state.line_skip, 80u);
  EXPECT_EQ(draw_state.host_planes[0], 0u);
  EXPECT_EQ(draw_state.origin_y, 120) << "the real screen keeps the origin the interrupt wrote";

  // A host surface comes back with its own origin.
  surface_on(hs);
  {
    // Now the host surface is the outer target, so the 9 stored below belongs to the screen and
    // must not show up in the surface's origin.
    const draw_target_scope on_screen(draw_target::screen());
    EXPECT_EQ(draw_state.model, MODEL_MODEX);
    std::atomic_ref<uint16_t>(draw_state.origin_x).store(9);
  }
  EXPECT_EQ(draw_state.base, 0u);
  EXPECT_EQ(draw_state.host_planes[0], reinterpret_cast<uintptr_t>(hs.s.planes[0]));
  EXPECT_EQ(draw_state.origin_x, 0);
}

TEST(DrawTarget, PlanesOfScreenAndHostTargets) {
  mode_x();
  std::vector<uint8_t> a(64), b(64);
  // Neighbouring planes differ, so plane 5 wrapping to plane 1 must give b; an even plane would
  // give a.
  uint8_t* const planes[4] = {a.data(), b.data(), a.data(), b.data()};
  // Bytes count from the target's base to the plane's end: 0xA4000 lies 0x4000 into the window,
  // leaving kPlaneSize - 0x4000.
  const struct {
    const char* what;
    draw_target t;
    uint8_t* plane1;
    uint32_t bytes;
  } cases[] = {
      {"mode X at the window", draw_target::mode_x(320, 800, 320, 200), pc::vga::plane(1), pc::vga::kPlaneSize},
      {"mode X further in", draw_target::mode_x(320, 200, 320, 200, 0xA4000), pc::vga::plane(1) + 0x4000,
       pc::vga::kPlaneSize - 0x4000},
      {"past the planes", draw_target::mode_x(320, 200, 320, 200, 0xB0000), nullptr, 0},
      {"below the window", draw_target::linear(320, 200, 320, 200, 0x90000), nullptr, 0},
      {"host planes", draw_target::host(MODEL_PLANES, planes, 32, 2, 8, 16), b.data(), 16},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.t.plane(1), c.plane1) << c.what;
    EXPECT_EQ(c.t.plane_bytes(), c.bytes) << c.what;
    c.t.make_current();
    // Starts at a value no case expects, so a count of 0 proves that current_plane wrote it.
    uint32_t n = 99;
    EXPECT_EQ(current_plane(5, &n), c.plane1) << c.what << ": plane numbers wrap at 4";
    EXPECT_EQ(n, c.bytes) << c.what;
  }
}

}  // namespace
