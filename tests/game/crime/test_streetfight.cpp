// The street fight's figures and counters: set-up and placing (also in full rooms), the hit rules,
// selection and walking by mouse, the end test after kills, the fighters' fates, the loss markers.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "aniscr/aniobj.h"
#include "aniscr/anispr.h"
#include "engine/core/qzrandom.h"
#include "game/crime/test4.h"
#include "tests/aniscr/anim_fixture.h"

namespace {

using anim_test::make_list;
using anim_test::make_res;
using anim_test::steps;

class StreetFightTest : public anim_test::AnimTest {
 protected:
  void SetUp() override {
    AnimTest::SetUp();
    random_seed(3, 5);
    set = std::make_unique<rooms>(&table);
    set->room_count = 2;
    set_room(0, 0, 60, 320, 400);
    set_room(1, 320, 60, 640, 400);
  }
  void TearDown() override {
    fight.reset();
    set.reset();
    table.clear();
    loaded.clear();
    AnimTest::TearDown();
  }
  void set_room(int r, int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    set->x0[r] = x0;
    set->y0[r] = y0;
    set->x1[r] = x1;
    set->y1[r] = y1;
    set->front[r] = y1;
  }
  // Figures 50 x 60 with every sequence of two steps; bullets 4 x 4, explosions 40 x 40.
  anires* load(int16_t id) {
    ++loads[id];
    auto r = std::make_unique<anires>();
    if (id == 371)
      make_res(*r, make_list({{4, 4}}), {steps(1)});
    else if (id == 1036)
      make_res(*r, make_list({{40, 40}}), {steps(3)});
    else
      make_res(*r, make_list({{50, 60}}), std::vector<std::vector<anim_test::step>>(ASPR_SEQUENCES, steps(2)));
    loaded.push_back(std::move(r));
    return loaded.back().get();
  }
  StreetFight& start(const std::vector<StreetFighter>& a, const std::vector<StreetFighter>& b) {
    fight = std::make_unique<StreetFight>(&table, set.get(), [this](int16_t id) { return load(id); });
    fight->draw_counters = [this] { ++counter_draws; };
    fight->draw_loss = [this](int16_t side, int16_t n) { losses.push_back({side, n}); };
    fight->draw_weapon = [this](uint8_t w) { weapons.push_back(w); };
    fight->add_fighters(a.data(), int16_t(a.size()), b.data(), int16_t(b.size()));
    return *fight;
  }
  // A due frame: the objects' pass, depth and the dead, then the fight's steps.
  void frame(const street_input& in = {}) {
    table.update_world(anim_test::empty_page());
    set->update_depth();
    set->remove_dead();
    fight->frame(in);
  }
  void kill(aspr& f) {
    f.hits_left = 1;
    ASSERT_TRUE(f.hit());
  }

  ani_table table;
  std::unique_ptr<rooms> set;
  std::unique_ptr<StreetFight> fight;
  std::vector<std::unique_ptr<anires>> loaded;
  std::map<int16_t, int> loads;
  int counter_draws = 0;
  std::vector<std::pair<int16_t, int16_t>> losses;
  std::vector<uint8_t> weapons;
};

TEST_F(StreetFightTest, SetUpPlacesEveryFighterAndCountsTheOwnByWeapon) {
  StreetFight& f = start({{1, 2, 0}, {0, 1, 0}, {2, 0, 0}, {1, 4, 0}}, {{0, 3, 0}, {2, 3, 0}, {2, 1, 0}});
  EXPECT_EQ(f.alive_a, 4);
  EXPECT_EQ(f.alive_b, 3);
  EXPECT_EQ((std::vector<int16_t>(f.per_weapon, f.per_weapon + 3)), (std::vector<int16_t>{1, 2, 1}));
  // Each animation is read once, when the first fighter needs it; every figure has its own copies.
  EXPECT_EQ(loads, (std::map<int16_t, int>{{541, 1}, {542, 1}, {543, 1}, {736, 1}, {738, 1}, {371, 1}, {1036, 1}}));
  for (auto* side : {&f.side_a, &f.side_b})
    for (const auto& a : *side) {
      EXPECT_GE(a->room, 0);
      EXPECT_TRUE(set->holds(a->room, a->man));
      EXPECT_EQ(a->off_x, 25);
      EXPECT_EQ(a->off_y, -6);
      EXPECT_EQ(a->blast != nullptr, a->weapon == 2);
      EXPECT_NE(a->man_res, loaded[0].get());
    }
  EXPECT_EQ(f.side_a[3]->skill, 4);
  EXPECT_EQ(f.side_b[0]->side, ASPR_SIDE_ENEMY);
  EXPECT_EQ(f.selected, f.side_a[0].get());
  EXPECT_EQ(f.selected->man->marker, 1);
  EXPECT_NE(log().find("bef. actres alloc, men: 7"), std::string::npos);
  EXPECT_NE(log().find("aft. actres alloc, men: 7 bull: 7 gre 3"), std::string::npos);
}

TEST_F(StreetFightTest, AWeaponBeyondGrenadesIsFatal) {
  expect_fatal([&] { start({{0, 0, 0}, {3, 0, 0}}, {}); }, "wrong ag ply weapon 3 of 1");
  fight.reset();
  expect_fatal([&] { start({{0, 0, 0}}, {{7, 0, 0}}); }, "wrong ag enm weapon 7 of 0");
}

TEST_F(StreetFightTest, FullRoomsPlaceAtAFirstTryAndNeverLoop) {
  // One obstacle over both rooms: no spot is free.
  set->items = new room_item[1]{{0, 0, 640, 400, 0, 0, -1}};
  set->item_count = 1;
  StreetFight& f = start({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {{0, 0, 0}});
  EXPECT_EQ(f.side_a[0]->room, 0);
  EXPECT_EQ(f.side_a[1]->room, 1);
  EXPECT_EQ(f.side_a[2]->room, 0);
  EXPECT_EQ(f.side_b[0]->room, 0);
  EXPECT_NE(log().find("no free spot for fighter 1: room 1 at "), std::string::npos) << log();
}

TEST(StreetFightRules, HitsCountAlwaysOneInThreeOrOneInTwenty) {
  random_seed(1, 1);
  struct row {
    uint8_t shooter, caught;
    int expected_per_6000;
  };
  for (const row r : {row{1, 2, 6000}, row{2, 1, 2000}, row{1, 1, 300}, row{2, 2, 300}}) {
    int n = 0;
    for (int i = 0; i < 6000; i++) n += street_hit_counts(r.shooter, r.caught) ? 1 : 0;
    EXPECT_NEAR(n, r.expected_per_6000, r.expected_per_6000 / 6 + 1) << int(r.shooter) << " on " << int(r.caught);
  }
}

TEST(StreetFightRules, LossMarkersUpToFifteen) {
  struct row {
    int16_t n, x, y;
  };
  const row rows[] = {{1, 0, 38}, {6, 65, 38}, {7, 6, 40}, {11, 58, 40}, {12, 12, 42}, {15, 51, 42}};
  for (int16_t base : {STREET_OWN_LOSS_BASE, STREET_ENEMY_LOSS_BASE})
    for (const row& r : rows) {
      int16_t x = -1, y = -1;
      ASSERT_TRUE(street_loss_marker(r.n, base, x, y)) << r.n;
      EXPECT_EQ(x, base + r.x) << r.n;
      EXPECT_EQ(y, r.y) << r.n;
    }
  int16_t x, y;
  EXPECT_FALSE(street_loss_marker(16, 6, x, y));
  EXPECT_FALSE(street_loss_marker(0, 6, x, y));
}

TEST_F(StreetFightTest, TheEndTestRunsOnlyAfterAKill) {
  // Without enemies the fight goes on, though no enemy stands.
  StreetFight& f = start({{0, 0, 0}, {2, 0, 0}}, {});
  for (int i = 0; i < 30; i++) frame();
  EXPECT_FALSE(f.stop);
  EXPECT_EQ(counter_draws, 0);
  // Grenades thrown by the selected figure at its partner until one counts (one in twenty): the
  // friendly-fire kill runs the end test, which finds no enemy standing.
  aspr& partner = *f.side_a[0];
  aspr& thrower = *f.side_a[1];
  street_input click;
  click.left = true;
  click.x = int16_t(thrower.man->x + 25);
  click.y = int16_t(thrower.man->y - 6);
  frame(click);
  ASSERT_EQ(f.selected, &thrower);
  frame();
  int throws = 0;
  for (; throws < 400 && !f.stop; throws++) {
    partner.man->x = uint16_t(thrower.man->x + 40);
    partner.man->y = thrower.man->y;
    partner.man->layer = 0;
    partner.walking = 0;
    street_input fire;
    fire.right = true;
    fire.x = int16_t(partner.man->x + 25);
    fire.y = int16_t(partner.man->y - 10);
    for (int k = 0; k < 5 && thrower.shot->layer != ASPR_SHOT_FLYING; k++) frame(fire);
    for (int k = 0; k < 8 && !f.stop; k++) frame();
  }
  EXPECT_TRUE(f.stop) << throws;
  EXPECT_EQ(f.alive_a, 1);
  EXPECT_EQ(f.losses_a, 1);
  EXPECT_EQ(f.per_weapon[0], 0);
  EXPECT_EQ(losses, (std::vector<std::pair<int16_t, int16_t>>{{1, 1}}));
  EXPECT_EQ(counter_draws, 1);
}

TEST_F(StreetFightTest, TheLastEnemyKilledEndsTheFightAndFatesFollowTheLayers) {
  StreetFight& f = start({{1, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}});
  aspr& shooter = *f.side_a[0];
  // Both enemies stand right of the shooter, a weapon-1 shot kills at once.
  for (int i = 0; i < 2; i++) {
    aspr& e = *f.side_b[size_t(i)];
    set->remove_figure(e, e.room);
    set->remove_figure(shooter, shooter.room);
    shooter.man->x = 100;
    shooter.man->y = 200;
    e.man->x = 170;
    e.man->y = 200;
    set->add_figure(shooter, 0);
    set->add_figure(e, 0);
    for (int k = 0; k < 5; k++) frame();   // the others' thinking may have fired: let it pass
    ASSERT_TRUE(e.free());
    shooter.man->layer = 0;
    shooter.shot->layer = 0;
    street_input fire;
    fire.right = true;
    fire.x = 195;
    fire.y = 176;
    // The computer's own shots may fly first; fire until the shot is off.
    for (int k = 0; k < 10 && shooter.shot->layer != ASPR_SHOT_FLYING; k++) frame(fire);
    for (int k = 0; k < 10 && f.alive_b == 2 - i; k++) frame();
    ASSERT_EQ(f.alive_b, 1 - i) << i;
    EXPECT_EQ(f.losses_b, i + 1);
    ASSERT_FALSE(losses.empty());
    EXPECT_EQ(losses.back(), (std::pair<int16_t, int16_t>{2, int16_t(i + 1)}));
    if (i == 0) {
      EXPECT_FALSE(f.stop);
      // The partner stays out of the way.
      f.side_a[1]->man->layer = ASPR_REMOVED;
    }
  }
  EXPECT_TRUE(f.stop);
  EXPECT_GE(counter_draws, 2);
  std::vector<StreetFighter> a(2), b(2);
  // The fate is read from the layer: 2 and below stand.
  shooter.man->layer = 0;
  f.side_a[1]->man->layer = 2;
  f.statuses(a.data(), 2, b.data(), 2);
  EXPECT_EQ(a[0].status, FIGHTER_STANDING);
  EXPECT_EQ(a[1].status, FIGHTER_STANDING);
  EXPECT_EQ(b[0].status, FIGHTER_FALLEN);
  EXPECT_EQ(b[1].status, FIGHTER_FALLEN);
  f.side_a[1]->man->layer = 3;
  f.statuses(a.data(), 2, b.data(), 2);
  EXPECT_EQ(a[1].status, FIGHTER_FALLEN);
}

TEST_F(StreetFightTest, TheMouseSelectsWalksAndStops) {
  StreetFight& f = start({{0, 0, 0}, {2, 0, 0}}, {});
  aspr& a0 = *f.side_a[0];
  aspr& a1 = *f.side_a[1];
  a1.man->x = 400;
  a1.man->y = 300;
  set->move_figure(a1, 1);
  // A click on another own figure in edge-scroll mode selects it and follows it.
  street_input click;
  click.left = true;
  click.x = 420;
  click.y = 280;
  frame(click);
  EXPECT_EQ(f.selected, &a1);
  EXPECT_FALSE(f.edge_scroll);
  EXPECT_EQ(a1.man->marker, 1);
  EXPECT_EQ(a0.man->marker, 0);
  EXPECT_EQ(weapons, (std::vector<uint8_t>{2}));
  EXPECT_EQ(a1.man->script, "X6 O013 X0 H");
  // In follow mode a click on the other figure walks there instead.
  click.x = int16_t(a0.man->x + 20);
  click.y = int16_t(a0.man->y - 20);
  frame();
  frame(click);
  EXPECT_EQ(f.selected, &a1);
  EXPECT_EQ(a1.walking, 1);
  EXPECT_EQ(a1.target_x, click.x);
  // Held near the figure's reference point, no new order; released, the hold ends.
  a1.target_x = 0;
  click.x = int16_t(a1.man->x + 25 + 5);
  click.y = int16_t(a1.man->y - 6 - 5);
  frame(click);
  EXPECT_EQ(a1.target_x, 0);
  frame();
  EXPECT_FALSE(f.hold);
  frame(click);
  EXPECT_EQ(a1.target_x, click.x);
  // The selected figure leaves the field: the next one in a room is selected, edge scrolling again.
  set->remove_figure(a1, a1.room);
  frame();
  EXPECT_EQ(f.selected, &a0);
  EXPECT_TRUE(f.edge_scroll);
  EXPECT_FALSE(f.stop);
  // A click on world point (0, 0) stops the fight; so does a side without figures on the field.
  click.x = click.y = 0;
  frame(click);
  EXPECT_TRUE(f.stop);
  f.stop = false;
  set->remove_figure(a0, a0.room);
  frame();
  EXPECT_TRUE(f.stop);
}

}  // namespace

// ---------------------------------------------------------------- the whole scene, headless

#include "aniscr/aniscr.h"
#include "aniscr/rtime.h"
#include "engine/core/qzres.h"
#include "engine/core/qzstdfnc.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzmode.h"
#include "engine/video/qzpal.h"
#include "engine/video/qzpic.h"
#include "game/frame/zeglobal.h"
#include "platform/input_script.h"

#include <fstream>
#include <iterator>

namespace {

using zemo_test::Bytes;

// The bytes a writer puts into a stream.
template <class Write>
Bytes written(Write&& write) {
  std::FILE* f = std::tmpfile();
  write(f);
  Bytes b = zemo_test::contents(f);
  std::fclose(f);
  return b;
}

// An image of w x h in colour c with a darker frame, as the image writer stores it.
Bytes image_bytes(uint16_t w, uint16_t h, uint8_t c) {
  std::vector<uint8_t> px(size_t(w) * h, c);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      if (x == 0 || y == 0 || x == w - 1 || y == h - 1) px[size_t(y) * w + size_t(x)] = uint8_t(c + 1);
  image img;
  img.set_data(px.data(), w, h, IMG_RAW);
  return written([&](std::FILE* f) { img.write(f); });
}

// A figure animation: sequences of two images of 50 x 60, a body in colour c on colour 0.
Bytes figure_bytes(int sequences, uint16_t w, uint16_t h, uint8_t c) {
  std::unique_ptr<images> list(new images(2));
  for (int i = 0; i < 2; i++) {
    std::vector<uint8_t> px(size_t(w) * h, 0);
    for (int y = h / 5; y < h; y++)
      for (int x = w / 4 + i; x < w - w / 4; x++) px[size_t(y) * w + size_t(x)] = uint8_t(c + (y * 4 / h));
    list->get(int16_t(i))->set_data(px.data(), w, h, IMG_RAW);
  }
  anires r;
  make_res(r, list.release(), std::vector<std::vector<anim_test::step>>(size_t(sequences), {{0, 0, 0}, {0, 0, 1}}));
  return written([&](std::FILE* f) { r.write(f); });
}

// A 640 x 400 picture: streets of grey blocks (or a transparent foreground with a band of lamps).
Bytes picture_bytes(bool foreground) {
  screenbase s;
  s.generate(640, 400, SCREEN_LINEAR);
  for (int y = 0; y < 400; y++)
    for (int x = 0; x < 640; x++) {
      uint8_t c = foreground ? 0 : uint8_t(16 + ((x / 40 + y / 40) % 4) * 16 + (x * 7 + y * 3) % 16);
      if (foreground && y > 370 && x % 80 < 12) c = 60;
      s.planes[0][size_t(y) * 640 + size_t(x)] = c;
    }
  s.on();
  Bytes b = written([&](std::FILE* f) { SCR_save_pic(0, 0, 640, 400, f, 0); });
  s.off();
  return b;
}

Bytes rooms_bytes() {
  Bytes b;
  const auto put = [&](std::initializer_list<int16_t> v) {
    for (int16_t x : v) zemo_test::le16(b, uint16_t(x));
  };
  put({2, 0, 60, 320, 400, 300, 320, 60, 640, 400, 300});
  put({1, 150, 200, 200, 230, 150, 170, 0});
  put({1, 0, 1, 300, 200, 340, 200});
  return b;
}

class StreetFightScreen : public anim_test::AnimTest {
 protected:
  void SetUp() override {
    AnimTest::SetUp();
    vexil_lib_init(1, nullptr, nullptr);
    pc::display::set_window_wanted(false);
    graphics_init(0, 0);
    mouse_init();
    int_prep();
    int_on();
    random_seed(4, 4);
    std::vector<std::pair<int16_t, Bytes>> e;
    for (int i = 0; i < 10; i++) e.push_back({int16_t(356 + i), image_bytes(10, 14, uint8_t(240 + i % 4))});
    e.push_back({78, image_bytes(320, 60, 100)});
    for (int16_t id : {79, 353, 355}) e.push_back({id, image_bytes(20, 14, uint8_t(id % 50 + 120))});
    e.push_back({369, image_bytes(10, 10, 180)});
    e.push_back({372, image_bytes(10, 6, 190)});
    e.push_back({366, image_bytes(40, 30, 150)});
    e.push_back({367, image_bytes(40, 30, 160)});
    e.push_back({1038, picture_bytes(false)});
    e.push_back({1037, picture_bytes(true)});
    palette pal;
    for (int i = 0; i < 256; i++) {
      pal.colours[3 * i] = uint8_t(i % 64);
      pal.colours[3 * i + 1] = uint8_t((i * 3) % 64);
      pal.colours[3 * i + 2] = uint8_t((i * 7) % 64);
    }
    e.push_back({354, written([&](std::FILE* f) { pal.write(f); })});
    {
      std::unique_ptr<images> items(make_list({{50, 60}, {30, 30}}));
      e.push_back({538, written([&](std::FILE* f) { items->write(f); })});
    }
    e.push_back({352, rooms_bytes()});
    const int16_t figures[6] = {541, 542, 543, 736, 737, 738};
    for (int i = 0; i < 6; i++) e.push_back({figures[i], figure_bytes(ASPR_SEQUENCES, 50, 60, uint8_t(i < 3 ? 32 : 64))});
    e.push_back({371, figure_bytes(1, 4, 4, 200)});
    e.push_back({1036, figure_bytes(1, 40, 40, 210)});
    std::filesystem::create_directories(root / "RES");
    put("RES/ACTT.QZR", zemo_test::library_bytes(e, "E", ".QZA"));
  }
  void TearDown() override {
    pc::display::set_frames_dir("");
    Scene.kill();
    int_off();
    mouse_reset_state();
    restore_text_mode();
    video_mode_reset();
    AnimTest::TearDown();
  }
};

TEST_F(StreetFightScreen, APracticeFightRunsUntilEscapeAndAClick) {
  const std::filesystem::path frames = root / "FRAMES";
  std::filesystem::create_directories(frames);
  pc::display::set_frames_dir(frames.string());
  std::vector<pc::input::Event> script;
  std::string error;
  const uint64_t t0 = pc::clocks_to_ms(pc::now());
  std::string text;
  for (const auto& [ms, line] : std::vector<std::pair<int, std::string>>{
           {300, "mouse 200 100"}, {800, "click right 250 100"}, {1200, "mouse 319 70"}, {2000, "click left 300 120"},
           {2500, "mouse 160 147"}, {3200, "mouse 0 70"}, {3800, "key escape"}, {5600, "click left 100 100"}})
    text += "at " + std::to_string(t0 + uint64_t(ms)) + " " + line + "\n";
  ASSERT_TRUE(pc::input::parse(text, script, error)) << error;
  pc::input::play(std::move(script));

  StreetFighter a[3] = {{0, 2, 0}, {1, 2, 0}, {2, 2, 0}};
  StreetFighter b[3] = {{0, 1, 0}, {1, 1, 0}, {0, 1, 0}};
  EXPECT_EQ(street_fight(a, 3, b, 3, 0, 0, true, nullptr, false), 0);
  for (const StreetFighter& f : a) EXPECT_TRUE(f.status == FIGHTER_STANDING || f.status == FIGHTER_FALLEN);
  for (const StreetFighter& f : b) EXPECT_TRUE(f.status == FIGHTER_STANDING || f.status == FIGHTER_FALLEN);
  std::ifstream logfile(pc::dos::host_path(vexil_lib.log_name), std::ios::binary);
  const std::string l((std::istreambuf_iterator<char>(logfile)), {});
  size_t at = 0;
  for (const char* step : {"before main", "bef. actres alloc, men: 6", "bef. play init loop", "bef. enm init loop",
                           "aft. actres alloc, men: 6 bull: 6 gre 1", "before enter", "after enter"}) {
    at = l.find(step, at);
    ASSERT_NE(at, std::string::npos) << step << "\n" << l;
  }
  // Frames of a scene that moves: at least 20 distinct, one of them with 32 colours or more, none
  // of them showing a single colour on half its pixels.
  const uint64_t n = pc::display::frames_written();
  pc::display::set_frames_dir("");
  EXPECT_GE(n, 20u) << l;
  size_t rich = 0;
  for (const auto& p : std::filesystem::directory_iterator(frames)) {
    pc::video::Frame f;
    ASSERT_TRUE(pc::video::read_png(p.path().string(), f));
    std::map<uint32_t, size_t> colours;
    for (uint32_t px : f.pixels) colours[px]++;
    size_t most = 0;
    for (const auto& c : colours) most = std::max(most, c.second);
    if (colours.size() >= 32 && most * 2 < f.pixels.size()) rich++;
  }
  EXPECT_GE(rich, 1u);
}

}  // namespace

namespace {

// An image of w x h in colour c with a frame of colour c + 1, or a digit's bars.
void fill_image(image& img, uint16_t w, uint16_t h, uint8_t c, int digit = -1) {
  std::vector<uint8_t> px(size_t(w) * h, digit >= 0 ? 0 : c);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      // A digit: as many dots as its value down the middle column, on colour 0.
      if (digit >= 0)
        px[size_t(y) * w + size_t(x)] = x == w / 2 && y >= 1 && y <= digit + 1 ? c : 0;
      else if (edge)
        px[size_t(y) * w + size_t(x)] = uint8_t(c + 1);
    }
  img.set_data(px.data(), w, h, IMG_RAW);
}

class StreetStatusBarTest : public anim_test::AnimTest {};

// The bar with 7 own and 15 enemy losses (a 16th enemy loss draws nothing), own counts 2 / 11 / 0 by
// weapon and 9 enemies standing.
TEST_F(StreetStatusBarTest, SevenOwnAndFifteenEnemyLosses) {
  StreetStatusBar bar;
  fill_image(bar.bar, 320, 60, 100);
  fill_image(bar.status, 40, 30, 150);
  fill_image(bar.loss_image, 10, 10, 180);
  for (int w = 0; w < 3; w++) fill_image(bar.icons[w], 20, 14, uint8_t(120 + 10 * w));
  for (int d = 0; d < 10; d++) fill_image(bar.digits[d], 10, 14, 250, d);
  screenbase s;
  s.generate(320, 60, SCREEN_LINEAR);
  std::memset(s.planes[0], 0, 320 * 60);
  s.on();
  bar.frame();
  bar.weapon(1);
  const int16_t per_weapon[3] = {2, 11, 0};
  bar.counters(per_weapon, 9);
  for (int16_t n = 1; n <= 7; n++) bar.loss(1, n);
  for (int16_t n = 1; n <= 16; n++) bar.loss(2, n);
  s.off();
  pc::video::Frame got;
  got.width = 320;
  got.height = 60;
  for (int i = 0; i < 320 * 60; i++) {
    const uint8_t c = s.planes[0][i];
    got.pixels.push_back(0xFF000000u | uint32_t(c * 37 % 256) << 16 | uint32_t(c * 91 % 256) << 8 | uint32_t(c));
  }
  EXPECT_EQ(got, zemo_test::golden(zemo_test::data_path("statusbar-7-15.png"), got));
  // The 15 enemy markers: three rows, the last at base + 12 + 13 x 3 on line 42; nothing for the 16th.
  const auto at = [&](int x, int y) { return s.planes[0][size_t(y) * 320 + size_t(x)]; };
  EXPECT_EQ(at(245 + 12 + 39 + 5, 42 + 5), 180);
  EXPECT_EQ(at(245 + 12 + 52 + 5, 42 + 9), 100);
  EXPECT_EQ(at(6 + 6 + 5, 40 + 5), 180);   // the 7th own loss
  EXPECT_EQ(at(141 + 10 + 5, 8 + 1), 250);  // weapon 1: 11, units digit 1 at x 151
  EXPECT_EQ(at(141 + 5, 8 + 1), 250);       // and its tens digit at x 141
  EXPECT_EQ(at(141 + 10 + 5, 25 + 3), 250); // weapon 0: 2, a single digit at x 151 ...
  EXPECT_EQ(at(141 + 5, 25 + 1), 219);      // ... with nothing at x 141
}

}  // namespace
