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
