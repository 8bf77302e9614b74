// The scene's texts, overlays, areas and floors.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "engine/video/qzfnt.h"
#include "scene_fixture.h"

namespace scene_test {
namespace {

// ---------------------------------------------------------------- areas

enum class Lookup { Point, Mouse, MouseScreen, MouseExcept };

struct AreaCase {
  Lookup lookup;
  int16_t x, y;       // the point, or the mouse's screen position
  int16_t except;     // area_at_point: id a (id b is 0); area_at_mouse_except: the id
  int16_t expected;
};

inline std::ostream& operator<<(std::ostream& o, const AreaCase& c) {
  return o << "lookup " << int(c.lookup) << " at " << c.x << "," << c.y << " except " << c.except;
}

class Areas : public anim_test::AnimTest, public testing::WithParamInterface<AreaCase> {};

// World areas 1000 (columns 10..30, lines 40..50) and 1001 (25..35, 45..55), overlapping; a screen
// area 1002 (0..40, 0..20); an object's area 7 (100..105, 95..100). The view's top-left is at world
// (4, 2).
TEST_P(Areas, LastMatchWinsWithInclusiveEdges) {
  const AreaCase& c = GetParam();
  aniscr scene;
  EXPECT_EQ(scene.add_area(10, 50, 20, 10), 1000);
  EXPECT_EQ(scene.add_area(25, 55, 10, 10), 1001);
  EXPECT_EQ(scene.add_area_auto(0, 20, 40, 20, 1)->id, 1002);
  EXPECT_EQ(scene.add_area_node(100, 100, 5, 5, 7, 0)->id, 7);
  EXPECT_EQ(scene.next_area_id, 1003);
  scene.page_origin_x[0] = 0;
  scene.view_x = 4;
  scene.view_y = 2;
  input_state.x = c.x;
  input_state.y = c.y;
  switch (c.lookup) {
    case Lookup::Point: EXPECT_EQ(scene.area_at_point(c.x, c.y, c.except, 0), c.expected); break;
    case Lookup::Mouse: EXPECT_EQ(scene.area_at_mouse(), c.expected); break;
    case Lookup::MouseScreen: EXPECT_EQ(scene.screen_area_at_mouse(), c.expected); break;
    case Lookup::MouseExcept: EXPECT_EQ(scene.area_at_mouse_except(c.except), c.expected); break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scene, Areas,
    testing::Values(
        // Corners are inside, one pixel beyond is not.
        AreaCase{Lookup::Point, 10, 50, 0, 1000}, AreaCase{Lookup::Point, 30, 40, 0, 1000},
        AreaCase{Lookup::Point, 9, 50, 0, 0}, AreaCase{Lookup::Point, 20, 39, 0, 0},
        AreaCase{Lookup::Point, 105, 100, 0, 7}, AreaCase{Lookup::Point, 100, 95, 0, 7},
        AreaCase{Lookup::Point, 106, 100, 0, 0}, AreaCase{Lookup::Point, 100, 101, 0, 0},
        AreaCase{Lookup::Point, 30, 51, 0, 1001}, AreaCase{Lookup::Point, 35, 55, 0, 1001},
        // Overlapping: the later area, unless it is excluded.
        AreaCase{Lookup::Point, 28, 48, 0, 1001}, AreaCase{Lookup::Point, 28, 48, 1001, 1000},
        // A point lookup sees screen areas too.
        AreaCase{Lookup::Point, 5, 10, 0, 1002},
        // The mouse in world coordinates: world areas only.
        AreaCase{Lookup::Mouse, 6, 48, 0, 1000}, AreaCase{Lookup::Mouse, 24, 46, 0, 1001},
        AreaCase{Lookup::Mouse, 1, 1, 0, 0},
        // The mouse in screen coordinates: screen areas only.
        AreaCase{Lookup::MouseScreen, 6, 48, 0, 0}, AreaCase{Lookup::MouseScreen, 40, 20, 0, 1002},
        AreaCase{Lookup::MouseScreen, 41, 20, 0, 0},
        // Either kind at the mouse's world position, but the given id.
        AreaCase{Lookup::MouseExcept, 1, 1, 0, 1002}, AreaCase{Lookup::MouseExcept, 24, 46, 1001, 1000},
        AreaCase{Lookup::MouseExcept, 24, 46, 0, 1001}));

TEST_F(SceneTest, ObjectAreaHit) {
  image img;
  const uint8_t px[4] = {1, 2, 3, 4};
  img.set_data(px, 2, 2, IMG_RAW);
  const int16_t id = scene.add_image_object(img, 100, 100);
  ASSERT_EQ(id, 1);
  scene.add_area(90, 110, 30, 30);                  // 1000
  scene.add_area(95, 105, 10, 10);                  // 1001
  scene.add_area_node(100, 100, 1, 1, id, 0);       // the object's own
  EXPECT_EQ(scene.object_area_hit(0, id, 1000, 1010), 1001);
  EXPECT_EQ(scene.object_area_hit(1001, id, 1000, 1010), 1000);
  EXPECT_EQ(scene.object_area_hit(0, id, 1000, 1000), 0);
  EXPECT_EQ(scene.object_area_hit(0, 2, 0, 2000), 0);
  EXPECT_NE(scene_log().find("HIT "), std::string::npos);
}

// ---------------------------------------------------------------- floors

TEST(Floors, DefaultTable) {
  aniscr scene;
  EXPECT_EQ(scene.floor_at(100, 103), -1);   // no floors yet
  scene.set_default_floors();
  ASSERT_EQ(scene.floor_count, 4);
  const struct {
    int16_t x, y, floor;
  } points[] = {{100, 103, 0}, {100, 108, -1}, {301, 223, 3}, {32, 73, 0},   {31, 73, -1}, {302, 100, -1},
                {200, 113, 1}, {200, 143, 1},  {200, 153, 2}, {200, 112, -1}, {0, 0, -1},  {301, 224, -1}};
  for (const auto& p : points) EXPECT_EQ(scene.floor_at(p.x, p.y), p.floor) << p.x << "," << p.y;

  // Floor 1: up to 0 with sequence 7, down to 2 with sequence 6.
  const ani_floor& f = scene.floors[1];
  ASSERT_EQ(f.link_count, 2);
  EXPECT_EQ((std::vector<int16_t>{f.target[0], f.start_x[0], f.start_y[0], f.end_x[0], f.end_y[0], f.sequence[0]}),
            (std::vector<int16_t>{0, 276, 143, 230, 103, 7}));
  EXPECT_EQ((std::vector<int16_t>{f.target[1], f.start_x[1], f.start_y[1], f.end_x[1], f.end_y[1], f.sequence[1]}),
            (std::vector<int16_t>{2, 232, 143, 298, 183, 6}));
  EXPECT_EQ(scene.floors[0].link_count, 1);
  EXPECT_EQ(scene.floors[3].link_count, 1);
  EXPECT_EQ(scene.floors[3].target[0], 2);

  // Set again: still four.
  scene.set_default_floors();
  EXPECT_EQ(scene.floor_count, 4);
}

// ---------------------------------------------------------------- texts

// A font of two glyphs: '%' a 4 x 5 block, 'd' a 2 x 5 block.
void two_glyphs(font& f) {
  const uint8_t ones[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  f.set_glyph('%', 4, 5, 1, ones);
  f.set_glyph('d', 2, 5, 1, ones);
}

class Texts : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    int_off();   // frames by hand: the view stays where it is
    fill_world(bg, 640, 400, 3);
    scene.create(&bg, nullptr, 640, 400, 40, 40, 0, 0, 0);
    scene.on();
  }
  // The text colour in the page just built, at screen position (x, y) of the view.
  bool text_at(int x, int y) const {
    const int16_t b = scene.built_page_index();
    return vram(x + scene.view_x, y + scene.page_top[b] + scene.view_y) == 9;
  }
  void frame() {
    scene.update();
    scene.draw_overlays();
    scene.flip_page();
  }
  screenbase bg;
};

// Texts and screen-fixed objects are drawn only from the second still frame on; the caller's buffer
// is read at every frame and printed as it stands, percent signs included.
TEST_F(Texts, StillFramesAndLiveBuffer) {
  font f;
  two_glyphs(f);
  char text[8] = "%d";
  scene.add_text(text, &f, 10, 20, 9, 100, FONT_ALIGN_LEFT);
  scene.add_text(nullptr, &f, 0, 0, 9, 100, FONT_ALIGN_LEFT);   // nothing
  scene.add_text(text, nullptr, 0, 0, 9, 100, FONT_ALIGN_LEFT);
  ASSERT_NE(scene.texts, nullptr);
  EXPECT_EQ(scene.texts->next, nullptr);

  // A screen-fixed object looping a 4 x 4 block of colour 9 with its bottom line on 60.
  anires res;
  anim_test::make_res(res, anim_test::make_list({{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1},
                                                 {4, 4}}),
                      {anim_test::steps(2, 0, 0, 8)});
  scene.add_screen_loop_object(res, 30, 60, 0);

  const struct {
    int16_t request;
    int16_t state;
    bool shown;
  } frames[] = {{1, LAYER_SCROLLING, false}, {0, LAYER_FIRST_STILL, false}, {0, LAYER_STILL, true},
                {0, LAYER_STILL, true},      {2, LAYER_SCROLLING, false},   {0, LAYER_FIRST_STILL, false}};
  for (size_t i = 0; i < std::size(frames); ++i) {
    scene.request_x = frames[i].request;
    scene.update();
    EXPECT_EQ(scene.layer_state, frames[i].state) << i;
    EXPECT_EQ(text_at(10, 20), frames[i].shown) << i;
    EXPECT_EQ(text_at(30, 57) && text_at(33, 60), frames[i].shown) << i;
    EXPECT_FALSE(text_at(30, 56)) << i;
    scene.flip_page();
  }
  frame();
  // "%d" as text: the block, the bar, then nothing.
  for (int x : {10, 13, 14, 15}) EXPECT_TRUE(text_at(x, 20)) << x;
  EXPECT_TRUE(text_at(15, 24));
  EXPECT_FALSE(text_at(16, 20));
  EXPECT_FALSE(text_at(10, 25));

  std::strcpy(text, "d%%");
  frame();
  for (int x : {10, 11, 12, 15, 16, 19}) EXPECT_TRUE(text_at(x, 22)) << x;
  EXPECT_FALSE(text_at(20, 22));
}

// A new scene drops the texts of the screen before, whose buffers may be gone.
TEST_F(Texts, CreateDropsOldTexts) {
  font f;
  two_glyphs(f);
  scene.add_text("%", &f, 10, 20, 9, 100, FONT_ALIGN_LEFT);
  scene.create(&bg, nullptr, 640, 400, 40, 40, 0, 0, 0);
  EXPECT_EQ(scene.texts, nullptr);
}

// ---------------------------------------------------------------- overlays

// Overlays lie on the page with their bottom line on y, colour 0 transparent, whatever the view;
// the array grows by 10.
TEST_F(Texts, OverlaysOnThePage) {
  anim_test::Bytes img = anim_test::image_record(3, 2, 7);
  img[14] = 0;   // the second row's second pixel is transparent
  open_library({img});
  for (int i = 0; i < 11; ++i) scene.add_overlay(1, int16_t(50 + 4 * i), 60);
  EXPECT_EQ(scene.overlay_count, 11);
  EXPECT_EQ(scene.overlay_capacity, 20);
  scroll_control.scroll_x.store(8);
  scroll_control.scroll_y.store(12);
  scene.update();
  EXPECT_EQ(scene.view_x, 8);
  EXPECT_EQ(scene.view_y, 12);
  scene.draw_overlays();
  const int top = scene.page_top[scene.built_page_index()];
  for (int i = 0; i < 11; ++i) {
    const int x = 50 + 4 * i;
    EXPECT_EQ(vram(x, top + 59), 7) << i;
    EXPECT_EQ(vram(x + 2, top + 60), 7) << i;
    EXPECT_EQ(vram(x + 1, top + 60), 3) << i;
    EXPECT_EQ(vram(x, top + 58), 3) << i;
    EXPECT_EQ(vram(x + 3, top + 59), 3) << i;
  }
}

}  // namespace
}  // namespace scene_test
