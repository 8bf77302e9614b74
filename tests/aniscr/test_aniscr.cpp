// Animation scenes: page geometry and the timer record, refusals at creation, re-centring, edge
// scrolling and following a point, the end of a scene, and a whole scene run twice.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/video/qzfnt.h"
#include "engine/video/qzpal.h"
#include "engine/video/qzpic.h"
#include "platform/input_script.h"
#include "scene_fixture.h"

namespace scene_test {
namespace {

// ---------------------------------------------------------------- geometry

struct GeometryCase {
  int16_t mx, my, panel;
  uint16_t page_w, page_h;
  int16_t top1, a_max, b_min, b_max, x_max, stride, zone_bottom;
};

inline std::ostream& operator<<(std::ostream& o, const GeometryCase& c) {
  return o << "margins " << c.mx << "," << c.my << " panel " << c.panel;
}

class Geometry : public SceneTest, public testing::WithParamInterface<GeometryCase> {};

TEST_P(Geometry, PagesLimitsAndZone) {
  const GeometryCase& c = GetParam();
  scene.create(nullptr, nullptr, 640, 400, c.mx, c.my, 8, 4, c.panel);
  EXPECT_EQ(scene.page_width, c.page_w);
  EXPECT_EQ(scene.page_height, c.page_h);
  EXPECT_EQ((std::vector<int16_t>(scene.page_top, scene.page_top + 4)),
            (std::vector<int16_t>{c.panel, c.top1, int16_t(-c.page_h), int16_t(c.page_h)}));
  const scroll_control_t& r = scroll_control;
  EXPECT_EQ(r.y_min_a.load(), c.panel);
  EXPECT_EQ(r.y_max_a.load(), c.a_max);
  EXPECT_EQ(r.y_min_b.load(), c.b_min);
  EXPECT_EQ(r.y_max_b.load(), c.b_max);
  EXPECT_EQ(r.x_max.load(), c.x_max);
  EXPECT_EQ(r.bytes_per_line.load(), c.stride);
  EXPECT_EQ(r.scroll_y.load(), c.panel);
  EXPECT_EQ(r.scroll_x.load(), 0);
  EXPECT_EQ(scene.zone[ZONE_BOTTOM], c.zone_bottom);
  EXPECT_EQ(scene.page_origin_x[1], 8);
  EXPECT_EQ(scene.page_origin_y[1], 4);
  EXPECT_EQ(scene.next_id, 1);
  EXPECT_EQ(scene.next_area_id, 1000);
  EXPECT_EQ(scene.overlay_capacity, 10);
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, Geometry,
    testing::Values(
        // The record's values at program start are those of this scene.
        GeometryCase{52, 50, 0, 424, 300, 300, 100, 300, 400, 104, 106, 180},
        // The street fight: a panel of 60 lines.
        GeometryCase{40, 40, 60, 400, 220, 280, 140, 280, 360, 80, 100, 120},
        GeometryCase{0, 0, 0, 320, 200, 200, 0, 200, 200, 0, 80, 180}));

// The split screen shows video lines 0 .. panel - 1 at the bottom; above them the page from the
// scroll position.
TEST_F(SceneTest, PanelShowsAtTheBottom) {
  scene.create(nullptr, nullptr, 640, 400, 40, 40, 0, 0, 60);
  scene.pal.colours[3 * 5] = 63;   // colour 5 red
  scene.on();
  EXPECT_EQ(scene.zone[ZONE_BOTTOM], 120);
  gfx_fill_rect(0, 0, 400, 60, 5);
  next_retrace();
  pc::video::Frame f;
  ASSERT_TRUE(pc::video::present(f));
  ASSERT_EQ(f.height, 200);
  for (int y : {0, 100, 139}) EXPECT_EQ(f.at(160, y), 0xFF000000u) << y;
  for (int y : {140, 170, 199}) EXPECT_EQ(f.at(160, y), 0xFFFF0000u) << y;
}

// ---------------------------------------------------------------- refusals

struct BadScene {
  const char* what;
  uint16_t world_w, world_h;
  int16_t mx, my, panel;
  uint16_t picture_w, picture_h;   // a lent background of this size, 0: none
  const char* message;
};

inline std::ostream& operator<<(std::ostream& o, const BadScene& b) { return o << b.what; }

class Refusal : public SceneTest, public testing::WithParamInterface<BadScene> {};

TEST_P(Refusal, IsFatalAtCreation) {
  const BadScene& b = GetParam();
  screenbase bg;
  if (b.picture_w) bg.generate(b.picture_w, b.picture_h, SCREEN_LINEAR);
  expect_scene_fatal([&] { scene.create(b.picture_w ? &bg : nullptr, nullptr, b.world_w, b.world_h, b.mx, b.my, 0, 0, b.panel); },
               b.message);
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, Refusal,
    testing::Values(
        BadScene{"NarrowWorld", 400, 400, 52, 50, 0, 0, 0, "aniscr::create: world 400x400 smaller than the page 424x300"},
        BadScene{"LowWorld", 640, 299, 52, 50, 0, 0, 0, "aniscr::create: world 640x299 smaller than the page 424x300"},
        // 2 x 300 lines of 424 pixels fit the 603 lines of mode X; 2 x 302 do not.
        BadScene{"PagesTooHigh", 640, 400, 52, 51, 0, 0, 0, "aniscr::create: pages 424x302 and panel 0 beyond"},
        BadScene{"WideAndPanel", 720, 400, 200, 60, 30, 0, 0, "aniscr::create: pages 720x290 and panel 30 beyond"},
        BadScene{"TooWide", 2000, 400, 500, 0, 0, 0, 0, "aniscr::create: pages 1320x200 and panel 0 beyond"},
        BadScene{"OddMargin", 640, 400, 51, 50, 0, 0, 0, "aniscr::create: bad margins 51 50"},
        BadScene{"NegativeMargin", 640, 400, 52, -2, 0, 0, 0, "aniscr::create: bad margins 52 -2"},
        BadScene{"PanelOfTheScreen", 640, 400, 0, 0, 200, 0, 0, "aniscr::create: bad panel 200"},
        BadScene{"SmallPicture", 640, 400, 52, 50, 0, 640, 399, "aniscr::create: picture 640x399 smaller than the world"}),
    [](const testing::TestParamInfo<BadScene>& i) { return std::string(i.param.what); });

TEST_F(SceneTest, WorldExactlyAPageIsAccepted) {
  scene.create(nullptr, nullptr, 424, 300, 52, 50, 0, 0, 0);
  EXPECT_EQ(scene.page_width, 424);
  EXPECT_EQ(scene.page_height, 300);
}

// ---------------------------------------------------------------- re-centring

struct RecentreCase {
  uint16_t world_w;
  int16_t origin;     // shown page's origin x
  int16_t scroll_x;   // timer scroll position
  int16_t view, built_origin, shift;
};

inline std::ostream& operator<<(std::ostream& o, const RecentreCase& c) {
  return o << "world " << c.world_w << " origin " << c.origin << " scroll " << c.scroll_x;
}

class Recentre : public SceneTest, public testing::WithParamInterface<RecentreCase> {};

// Margin 40 (page 400 wide). The view takes the position rounded down to 4 and is re-centred in the
// built page within the world.
TEST_P(Recentre, ViewAndBuiltOrigin) {
  const RecentreCase& c = GetParam();
  scene.create(nullptr, nullptr, c.world_w, 400, 40, 40, c.origin, 0, 0);
  scene.on();
  scroll_control.scroll_x.store(c.scroll_x);
  scene.update();
  EXPECT_EQ(scene.built_page_index(), 1);
  EXPECT_EQ(scene.view_x, c.view);
  EXPECT_EQ(scene.page_origin_x[1], c.built_origin);
  EXPECT_EQ(scene.shift_x, c.shift);
  scene.flip_page();
  EXPECT_EQ(scene.shown_page(), 1);
  EXPECT_EQ(scroll_control.scroll_x.load(), c.scroll_x + c.shift);
  // The window keeps its world position across the flip, give or take the low bits.
  int16_t wx, wy;
  scene.get_view_pos(wx, wy);
  EXPECT_EQ(wx, c.origin + (c.scroll_x & ~3));
}

INSTANTIATE_TEST_SUITE_P(Scenes, Recentre,
                         testing::Values(
                             // A world exactly as large as the page: the origin stays 0.
                             RecentreCase{400, 0, 0, 0, 0, 0}, RecentreCase{400, 0, 80, 80, 0, 0},
                             RecentreCase{400, 0, 38, 36, 0, 0},
                             // Near the left edge the origin stays 0 and the view keeps the offset.
                             RecentreCase{640, 0, 12, 12, 0, 0}, RecentreCase{640, 20, 12, 32, 0, 20},
                             // In the middle the view returns to the margin.
                             RecentreCase{640, 100, 70, 40, 128, -28}, RecentreCase{640, 100, 10, 40, 68, 32},
                             // At the right edge.
                             RecentreCase{640, 240, 80, 80, 240, 0}, RecentreCase{640, 220, 66, 44, 240, -20}));

struct OnAtCase {
  uint16_t x, y;
  int16_t origin_x, view_x, origin_y, view_y;
};

inline std::ostream& operator<<(std::ostream& o, const OnAtCase& c) { return o << "on_at " << c.x << "," << c.y; }

class OnAt : public SceneTest, public testing::WithParamInterface<OnAtCase> {};

// Margins 40 over a world of 640 x 400: the view's top-left goes to the point, the page round it,
// both clamped to the world.
TEST_P(OnAt, PlacesTheView) {
  const OnAtCase& c = GetParam();
  scene.create(nullptr, nullptr, 640, 400, 40, 40, 0, 0, 0);
  scene.on_at(c.x, c.y);
  EXPECT_EQ(scene.page_origin_x[0], c.origin_x);
  EXPECT_EQ(scene.page_origin_x[1], c.origin_x);
  EXPECT_EQ(scene.view_x, c.view_x);
  EXPECT_EQ(scene.page_origin_y[0], c.origin_y);
  EXPECT_EQ(scene.page_origin_y[1], c.origin_y);
  EXPECT_EQ(scene.view_y, c.view_y);
  EXPECT_EQ(scroll_control.scroll_x.load(), c.view_x);
  EXPECT_EQ(scroll_control.scroll_y.load(), c.view_y);
  EXPECT_EQ(scroll_control.scroll_mode.load(), 1);
  EXPECT_NE(scene_log().find("AS on 2"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Scenes, OnAt,
                         testing::Values(OnAtCase{0, 0, 0, 0, 0, 0}, OnAtCase{30, 20, 0, 30, 0, 20},
                                         OnAtCase{100, 150, 60, 40, 110, 40}, OnAtCase{280, 160, 240, 40, 120, 40},
                                         OnAtCase{300, 200, 240, 60, 120, 80},
                                         OnAtCase{639, 399, 240, 80, 120, 80}));

// A scene on pictures of its own: the background picture with the scene's palette, whose colours
// 224.. are replaced by a fresh palette's, the foreground picture, the view at the margins, the
// default floors, and scene timing on at once; kill frees the pictures.
TEST_F(SceneTest, OwnPages) {
  screenbase source;
  fill_world(source, 424, 300);
  palette colours = palette::palette_fixed(0);
  for (int i = 0; i < PAL_BYTES; ++i) colours.colours[i] = uint8_t((i * 7) % 64);
  std::FILE* out = pc::dos::fopen("C:\\PIC.QZP", "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(colours.write(out), 1);
  source.on();
  ASSERT_EQ(SCR_save_pic(0, 0, 424, 300, out, 0), 1);
  source.off();
  std::fclose(out);
  open_library({get("PIC.QZP")});

  scene.aniscr_with_pages(1, 0, 424, 300, 52, 50);
  EXPECT_NE(scene_log().find("AS create id"), std::string::npos);
  EXPECT_EQ(scene.own_pages, 1);
  ASSERT_NE(scene.background, nullptr);
  ASSERT_NE(scene.foreground, nullptr);
  ASSERT_EQ(scene.background->width, 424);
  ASSERT_EQ(scene.background->height, 300);
  EXPECT_EQ(std::memcmp(scene.background->planes[0], source.planes[0], 424u * 300u), 0);
  const palette fresh;
  EXPECT_EQ(std::memcmp(scene.pal.colours, colours.colours, 3 * 224), 0);
  EXPECT_EQ(std::memcmp(scene.pal.colours + 3 * 224, fresh.colours + 3 * 224, 3 * 32), 0);
  EXPECT_EQ(scene.floor_count, 4);
  EXPECT_EQ(scene.view_x, 52);
  EXPECT_EQ(scene.view_y, 50);
  EXPECT_EQ(scroll_control.scroll_x.load(), 52);
  EXPECT_EQ(scroll_control.scroll_y.load(), 50);
  EXPECT_EQ(scroll_control.scroll_mode.load(), 1);
  EXPECT_EQ(int_period.load(), kIntPeriodFrame);

  // The foreground picture, loaded like the background (its palette chunk into the scene's).
  ASSERT_EQ(scene.foreground->width, 424);
  EXPECT_EQ(scene.foreground->planes[0][0], 0);
  scene.load_foreground(1);
  EXPECT_EQ(std::memcmp(scene.foreground->planes[0], source.planes[0], 424u * 300u), 0);

  scene.kill();
  EXPECT_EQ(scene.own_pages, 0);
  EXPECT_EQ(scene.background, nullptr);
  EXPECT_EQ(scene.foreground, nullptr);
}

// ---------------------------------------------------------------- edge scrolling

struct EdgeCase {
  int16_t mouse_x, mouse_y;
  int16_t view_x, view_y;
  int16_t scroll_x;
  int16_t old_request_x;
  int16_t result, request_x, request_y;
  int16_t cursor_shown;
};

inline std::ostream& operator<<(std::ostream& o, const EdgeCase& c) {
  return o << "mouse " << c.mouse_x << "," << c.mouse_y << " view " << c.view_x << "," << c.view_y << " scroll "
           << c.scroll_x << " request " << c.old_request_x;
}

class Edge : public SceneTest, public testing::WithParamInterface<EdgeCase> {};

TEST_P(Edge, Requests) {
  const EdgeCase& c = GetParam();
  scene.create(nullptr, nullptr, 640, 400, 40, 40, 0, 0, 0);
  scene.on();
  mouse_show();
  scene.view_x = c.view_x;
  scene.view_y = c.view_y;
  scroll_control.scroll_x.store(c.scroll_x);
  scroll_control.dx.store(3);
  scene.request_x = c.old_request_x;
  scene.request_y = 5;
  input_state.x = c.mouse_x;
  input_state.y = c.mouse_y;
  EXPECT_EQ(scene.edge_scroll(), c.result);
  EXPECT_EQ(scene.request_x, c.request_x);
  EXPECT_EQ(scene.request_y, c.request_y);
  EXPECT_EQ(mouse_shown(), c.cursor_shown);
  // Only a finished scroll stops the timer's horizontal panning at once.
  EXPECT_EQ(scroll_control.dx.load(), c.result ? 3 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, Edge,
    testing::Values(
        // Inside the zone: nothing, the cursor stays.
        EdgeCase{160, 100, 40, 40, 40, 0, 0, 0, 0, 1},
        // The slow band, and beyond it the scroll speed.
        EdgeCase{305, 100, 40, 40, 40, 0, 1, 1, 5, 0}, EdgeCase{315, 100, 40, 40, 40, 0, 1, 2, 5, 0},
        EdgeCase{15, 100, 40, 40, 40, 0, 1, -1, 5, 0}, EdgeCase{5, 100, 40, 40, 40, 0, 1, -2, 5, 0},
        EdgeCase{160, 185, 40, 40, 40, 0, 1, 0, 1, 0}, EdgeCase{160, 195, 40, 40, 40, 0, 1, 0, 2, 0},
        EdgeCase{160, 15, 40, 40, 40, 0, 1, 0, -1, 0}, EdgeCase{160, 5, 40, 40, 40, 0, 1, 0, -2, 0},
        // The bottom-right corner scrolls diagonally.
        EdgeCase{319, 199, 40, 40, 40, 0, 1, 2, 2, 0},
        // Along the bottom edge the horizontal request is kept.
        EdgeCase{160, 199, 40, 40, 40, 2, 1, 2, 2, 0},
        // At the limits the view does not scroll further.
        EdgeCase{315, 100, 80, 40, 80, 0, 0, 0, 0, 1}, EdgeCase{160, 5, 40, 0, 40, 0, 0, 0, 0, 1},
        EdgeCase{5, 195, 0, 80, 0, 0, 0, 0, 0, 1},
        // Out of the zone off a multiple of 4: creep on by one pixel in the request's direction.
        EdgeCase{160, 100, 40, 40, 42, 2, 1, 1, 0, 1}, EdgeCase{160, 100, 40, 40, 42, -2, 1, -1, 0, 1},
        EdgeCase{160, 100, 40, 40, 43, 0, 1, -1, 0, 1}, EdgeCase{160, 100, 40, 40, 44, 1, 0, 0, 0, 1}));

// The driving loop with a scripted mouse: into the right edge's slow band for a while (one pixel
// per retrace, so the position ends off a multiple of 4), then back to the middle. The scroll ends
// on a multiple of 4 with the timer's panning stopped and the cursor back.
TEST_F(SceneTest, EdgeScrollEndsOnAMultipleOf4) {
  scene.create(nullptr, nullptr, 640, 400, 64, 40, 0, 0, 0);
  scene.on();
  const uint64_t t0 = pc::clocks_to_ms(pc::now());
  using pc::input::Event;
  std::vector<Event> script;
  for (auto [ms, x, y] : {std::tuple{100, 305, 100}, std::tuple{1090, 160, 100}}) {
    Event e;
    e.ms = t0 + uint64_t(ms);
    e.kind = Event::Kind::Mouse;
    e.x = x;
    e.y = y;
    script.push_back(e);
  }
  pc::input::play(script);
  int16_t last = 1;
  int steps = 0;
  std::vector<int16_t> positions;
  while ((last || pc::clocks_to_ms(pc::now()) < t0 + 1090) && steps < 1000) {
    run_frames(1, [&] {
      last = scene.edge_scroll();
      positions.push_back(scroll_control.scroll_x.load());
      return last;
    });
    ++steps;
  }
  ASSERT_EQ(last, 0);
  const int16_t x = scroll_control.scroll_x.load();
  EXPECT_GT(x, 40);
  EXPECT_LT(x, 128);
  EXPECT_EQ(x % 4, 0);
  EXPECT_EQ(scroll_control.dx.load(), 0);
  EXPECT_EQ(mouse_shown(), 1);
  // Somewhere on the way the position was off a multiple of 4 and the scroll crept on.
  bool unaligned = false;
  for (int16_t p : positions) unaligned |= (p % 4) != 0;
  EXPECT_TRUE(unaligned);
}

// finish_scroll runs frames until the position is a multiple of 4 in the request's direction; the
// request falls to its sign at once, the timer's delta at the next flip. With no request pending it
// creeps to the nearer multiple.
TEST_F(SceneTest, FinishScrollAligns) {
  for (auto [start, request, low, high] : {std::tuple{41, 1, 44, 44}, std::tuple{41, -2, 0, 40},
                                           std::tuple{42, 3, 44, 80}, std::tuple{43, 0, 44, 44},
                                           std::tuple{41, 0, 40, 40}, std::tuple{40, 0, 40, 40}}) {
    scene.kill();
    scene.create(nullptr, nullptr, 640, 400, 40, 40, 0, 0, 0);
    scene.on();
    scroll_control.scroll_x.store(int16_t(start));
    scene.request_x = int16_t(request);
    scroll_control.dx.store(int16_t(request));
    scene.finish_scroll();
    const int16_t x = scroll_control.scroll_x.load();
    EXPECT_EQ(x % 4, 0) << start << " " << request;
    EXPECT_GE(x, low) << start << " " << request;
    EXPECT_LE(x, high) << start << " " << request;
    EXPECT_EQ(scroll_control.dx.load(), 0);
    EXPECT_EQ(scene.request_x, 0);
  }
}

// ---------------------------------------------------------------- following a point

struct FollowCase {
  uint16_t x, y;
  int16_t view_x, view_y;
  int16_t result, request_x, request_y;
};

inline std::ostream& operator<<(std::ostream& o, const FollowCase& c) {
  return o << "point " << c.x << "," << c.y << " view " << c.view_x << "," << c.view_y;
}

class Follow : public SceneTest, public testing::WithParamInterface<FollowCase> {};

// Margins 40: the reference point of a view at the margins is (240, 140); 12 pixels off do not
// scroll, 13 do.
TEST_P(Follow, DeadZoneAndLimits) {
  const FollowCase& c = GetParam();
  scene.create(nullptr, nullptr, 640, 400, 40, 40, 0, 0, 0);
  scene.on();
  mouse_show();
  scene.view_x = c.view_x;
  scene.view_y = c.view_y;
  EXPECT_EQ(scene.follow_point(c.x, c.y), c.result);
  EXPECT_EQ(scene.request_x, c.request_x);
  EXPECT_EQ(scene.request_y, c.request_y);
  EXPECT_EQ(mouse_shown(), c.result ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Scenes, Follow,
                         testing::Values(FollowCase{240, 140, 40, 40, 0, 0, 0}, FollowCase{252, 152, 40, 40, 0, 0, 0},
                                         FollowCase{228, 128, 40, 40, 0, 0, 0}, FollowCase{253, 140, 40, 40, 1, 1, 0},
                                         FollowCase{227, 140, 40, 40, 1, -1, 0}, FollowCase{240, 153, 40, 40, 1, 0, 1},
                                         FollowCase{240, 127, 40, 40, 1, 0, -1}, FollowCase{300, 200, 40, 40, 1, 1, 1},
                                         // At the limits nothing more; the reference moves with the view.
                                         FollowCase{400, 300, 80, 80, 0, 0, 0}, FollowCase{0, 0, 0, 0, 0, 0, 0},
                                         FollowCase{201, 101, 0, 0, 0, 0, 0}));

// ---------------------------------------------------------------- the end of a scene

class Kill : public SceneTest, public testing::WithParamInterface<bool> {};

// kill returns the timer to 36.4 Hz when the engine's handler is installed and leaves the PIT
// alone when not; either way everything of the scene goes.
TEST_P(Kill, TimerAndLists) {
  const bool installed = GetParam();
  if (!installed) int_off();
  scene.create(nullptr, nullptr, 640, 400, 40, 40, 0, 0, 0);
  scene.on();
  if (installed) {
    next_retrace();
    EXPECT_EQ(pc::irq::pit_mode(), 4);
    EXPECT_EQ(int_period.load(), kIntPeriodFrame);
  }
  const uint32_t divisor = pc::irq::pit_divisor();
  const int mode = pc::irq::pit_mode();
  image img;
  const uint8_t px[4] = {1, 2, 3, 4};
  img.set_data(px, 2, 2, IMG_RAW);
  scene.add_image_object(img, 10, 10);
  scene.add_area(0, 0, 5, 5);
  font f;
  scene.add_text("a", &f, 0, 0, 1, 10, -1);
  scene.add_overlay_image(new image, 0, 0);
  scene.set_default_floors();

  scene.kill();
  EXPECT_EQ(scene.count, 0);
  EXPECT_EQ(scene.areas, nullptr);
  EXPECT_EQ(scene.texts, nullptr);
  EXPECT_EQ(scene.overlay_count, 0);
  EXPECT_EQ(scene.overlays, nullptr);
  EXPECT_EQ(scene.floor_count, 0);
  EXPECT_EQ(scene.floors, nullptr);
  EXPECT_EQ(scene.next_id, 1);
  EXPECT_EQ(scene.next_area_id, 1000);
  EXPECT_EQ(scroll_control.scroll_mode.load(), 0);
  if (!installed) {
    EXPECT_EQ(pc::irq::pit_divisor(), divisor);
    EXPECT_EQ(pc::irq::pit_mode(), mode);
    EXPECT_EQ(int_period.load(), 0);
    return;
  }
  EXPECT_EQ(int_period.load(), kIntPeriodNormal);
  EXPECT_EQ(pc::irq::pit_mode(), 3);
  EXPECT_EQ(pc::irq::pit_divisor(), 0x8000u);
  EXPECT_NE(scene_log().find("AS kill,ani int off"), std::string::npos);
  const uint64_t irq0 = pc::irq::delivered(0);
  pc::advance(pc::kPitHz * 10);
  const uint64_t n = pc::irq::delivered(0) - irq0;
  EXPECT_GE(n, 364u);
  EXPECT_LE(n, 365u);
}

INSTANTIATE_TEST_SUITE_P(Scenes, Kill, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Installed" : "NotInstalled"; });

// ---------------------------------------------------------------- a whole scene

// Two figures walking to and fro on scripts, one behind the foreground's pillar, over a world twice
// the screen's width, a panel, a text, and a scripted mouse scrolling right and back.
class Demo : public SceneTest {
 protected:
  std::vector<pc::video::Frame> run() {
    // The same start for every run: the clock on a whole second, the timer and the mouse fresh.
    scene.kill();
    int_off();
    pc::run_until((pc::now() / pc::kPitHz + 1) * pc::kPitHz);
    scroll_control.frame_countdown.store(1);
    mouse_reset_state();
    mouse_init();
    int_on();

    screenbase bg, fg;
    fill_world(bg, 640, 240);
    fill_world(fg, 640, 240, 0);
    for (int y = 60; y < 240; ++y)
      for (int x = 300; x < 316; ++x) fg.planes[0][size_t(y) * 640 + size_t(x)] = 40;
    scene.create(&bg, &fg, 640, 240, 40, 20, 0, 0, 40);
    for (int i = 0; i < 64; ++i) scene.pal.colours[3 * i] = uint8_t(i), scene.pal.colours[3 * i + 2] = uint8_t(63 - i);
    anires walker;
    anim_test::make_res(walker, anim_test::make_list({{8, 16}, {8, 16}}),
                        {anim_test::steps(4, 3, 0, 0), anim_test::steps(4, -3, 0, 1)});
    scene.add_anires_object(walker, "S020150 A D560150 M000 W005 D020150 M001 L", 1, 0);
    scene.add_anires_object(walker, "S500120 A D100120 M001 D500120 M000 L", 0, 0);
    font f;
    const uint8_t block[2] = {0xFF, 0xFF};
    f.set_glyph('A', 4, 4, 1, block);
    scene.add_text("AAA", &f, 10, 10, 33, 100, -1);
    scene.on();
    gfx_fill_rect(0, 0, 400, 40, 50);

    const uint64_t t0 = pc::clocks_to_ms(pc::now());
    std::vector<pc::input::Event> script;
    for (auto [ms, x, y] : {std::tuple{500, 316, 100}, std::tuple{2000, 160, 100}, std::tuple{2600, 2, 100},
                            std::tuple{3400, 160, 100}}) {
      pc::input::Event e;
      e.ms = t0 + uint64_t(ms);
      e.kind = pc::input::Event::Kind::Mouse;
      e.x = x;
      e.y = y;
      script.push_back(e);
    }
    pc::input::play(script);
    std::vector<pc::video::Frame> frames;
    run_frames(45, nullptr, nullptr, [&] {
      pc::video::Frame f;
      pc::video::present(f);
      if (frames.empty() || !(frames.back() == f)) frames.push_back(std::move(f));
    });
    scene.kill();
    return frames;
  }
};

TEST_F(Demo, RunTwiceGivesTheSameFrames) {
  const std::vector<pc::video::Frame> a = run();
  const std::vector<pc::video::Frame> b = run();
  ASSERT_GT(a.size(), 40u);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) ASSERT_TRUE(a[i] == b[i]) << "frame " << i;
}

}  // namespace
}  // namespace scene_test
