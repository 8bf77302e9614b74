// The action scene's figures and room set: the rooms file (fixtures written by rooms_writer.py from
// the byte layout), placing, walking, blocking, aiming, hits, depth order and the dead.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "anim_fixture.h"
#include "aniscr/anispr.h"
#include "engine/core/qzrandom.h"

namespace {

using anim_test::make_list;
using anim_test::make_res;
using anim_test::steps;
using zemo_test::Bytes;

Bytes fixture(const char* name) { return zemo_test::read_bytes(zemo_test::data_path(name)); }

class SpriteTest : public anim_test::AnimTest {
 protected:
  void SetUp() override {
    AnimTest::SetUp();
    random_seed(7, 11);
    // Bodies 50 x 60, every sequence two steps; shots 4 x 4; explosions 40 x 40.
    make_res(body_src, make_list({{50, 60}}), std::vector<std::vector<anim_test::step>>(ASPR_SEQUENCES, steps(2)));
    make_res(shot_src, make_list({{4, 4}}), {steps(1)});
    make_res(blast_src, make_list({{40, 40}}), {steps(3)});
    set = std::make_unique<rooms>(&table);
    // Two rooms side by side over the world.
    set->room_count = 2;
    set_room(0, 0, 60, 320, 400, 300);
    set_room(1, 320, 60, 640, 400, 300);
  }
  void TearDown() override {
    figures.clear();
    set.reset();
    table.clear();
    clones.clear();
    AnimTest::TearDown();
  }
  void set_room(int r, int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t front) {
    set->x0[r] = x0;
    set->y0[r] = y0;
    set->x1[r] = x1;
    set->y1[r] = y1;
    set->front[r] = front;
  }
  // A figure with its own body clone and shot animation, body at (x, y), added to room (unless -1).
  aspr& figure(int16_t x, int16_t y, uint8_t side, uint8_t weapon = 0, int16_t room = 0, uint8_t skill = 0) {
    clones.push_back(std::make_unique<anires>());
    anires* man = clones.back().get();
    man->clone(body_src);
    clones.push_back(std::make_unique<anires>());
    anires* s = clones.back().get();
    s->clone(shot_src);
    anires* b = nullptr;
    if (weapon == 2) {
      clones.push_back(std::make_unique<anires>());
      b = clones.back().get();
      b->clone(blast_src);
    }
    figures.push_back(std::make_unique<aspr>(set.get(), &table, man, s, b, x, y, side, weapon, skill));
    aspr& f = *figures.back();
    if (room >= 0) set->add_figure(f, room);
    return f;
  }
  void frame() { table.update_world(anim_test::empty_page()); }
  // Frames (at most n) until the figure's shot has ended, checking it each frame; the figures caught.
  std::vector<aspr*> fly(aspr& shooter, int n = 20) {
    std::vector<aspr*> caught;
    for (int i = 0; i < n; i++) {
      frame();
      int16_t k = 0;
      aspr** h = set->shot_hits(shooter, k);
      caught.insert(caught.end(), h, h + k);
      if (shooter.shot->layer == 0 && !shooter.shot->visible) break;
    }
    return caught;
  }
  // Frames until the figure's body is back on layer 0 (or n frames).
  void settle(aspr& f, int n = 20) {
    for (int i = 0; i < n && f.layer() != 0; i++) frame();
  }
  std::vector<aniobject*> room_objects(int r) const {
    return std::vector<aniobject*>(table.objects + set->first[r], table.objects + set->first[r] + set->count[r]);
  }

  ani_table table;
  anires body_src, shot_src, blast_src;
  std::vector<std::unique_ptr<anires>> clones;
  std::unique_ptr<rooms> set;
  std::vector<std::unique_ptr<aspr>> figures;
};

// ---------------------------------------------------------------- the rooms file

TEST_F(SpriteTest, RoomsFileIsReadWithItsExitsAndTheSeventhExitDropped) {
  std::FILE* f = zemo_test::stream_of(fixture("rooms_good.bin"));
  int16_t n = 0;
  room_item* items = nullptr;
  ASSERT_EQ(set->load(f, 188, n, items), 1);
  std::fclose(f);
  EXPECT_EQ(set->room_count, 3);
  EXPECT_EQ(set->x1[1], 640);
  EXPECT_EQ(set->front[1], 60 + 120);
  EXPECT_EQ(set->front[2], 200 + 150);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(items, set->items);
  EXPECT_EQ(items[0].image_y, 120);
  EXPECT_EQ(items[2].image, -1);
  // Room 0: five exits to 1 and one to 2; the second exit to 2 found it full and went on neither side.
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(set->exit_room[0][i], 1);
    EXPECT_EQ(set->exit_x[0][i], 300 + i);
    EXPECT_EQ(set->exit_room[1][i], 0);
    EXPECT_EQ(set->exit_x[1][i], 330 + i);
  }
  EXPECT_EQ(set->exit_room[0][5], 2);
  EXPECT_EQ(set->exit_x[0][5], 150);
  EXPECT_EQ(set->exit_room[1][5], 2);
  EXPECT_EQ(set->exit_room[2][0], 0);
  EXPECT_EQ(set->exit_y[2][0], 205);
  EXPECT_EQ(set->exit_room[2][1], 1);
  EXPECT_EQ(set->exit_room[2][2], -1);
  // Room 3 is not in the file and keeps its built-in exits.
  EXPECT_EQ(set->exit_room[3][0], 1);
  EXPECT_EQ(set->exit_x[3][0], 264);
  EXPECT_EQ(set->exit_y[3][1], 316);
  EXPECT_EQ(set->exit_room[3][2], -1);
}

TEST_F(SpriteTest, TenRoomsAreReadAndDamagedFilesRefused) {
  {
    Bytes b = fixture("rooms_ten.bin");
    std::FILE* f = zemo_test::stream_of(b);
    int16_t n = -1;
    room_item* items = nullptr;
    EXPECT_EQ(set->load(f, int32_t(b.size()), n, items), 1);
    std::fclose(f);
    EXPECT_EQ(set->room_count, 10);
    EXPECT_EQ(set->x0[9], 576);
    EXPECT_EQ(n, 0);
  }
  struct bad {
    const char* file;
    const char* message;
  };
  const bad cases[] = {
      {"rooms_eleven.bin", "rooms file: rooms 11"},
      {"rooms_negative_count.bin", "rooms file: rooms -1"},
      {"rooms_bad_exit.bin", "rooms file: exit to room 3"},
      {"rooms_negative_exit.bin", "rooms file: exit to room -1"},
      {"rooms_items_beyond.bin", "rooms file: items beyond the block 1000"},
      {"rooms_exits_beyond.bin", "rooms file: exits beyond the block 30000"},
      {"rooms_cut_001.bin", "rooms file: cut at byte 0"},
      {"rooms_cut_002.bin", "rooms file: rooms beyond the block 3"},
      {"rooms_cut_011.bin", "rooms file: rooms beyond the block 3"},
      {"rooms_cut_032.bin", "rooms file: cut at byte 32"},
      {"rooms_cut_033.bin", "rooms file: cut at byte 32"},
      {"rooms_cut_047.bin", "rooms file: items beyond the block 4"},
      {"rooms_cut_090.bin", "rooms file: cut at byte 90"},
      {"rooms_cut_187.bin", "rooms file: exits beyond the block 8"},
  };
  for (const bad& c : cases) {
    SCOPED_TRACE(c.file);
    const Bytes b = fixture(c.file);
    expect_coded(
        [&] {
          std::FILE* f = zemo_test::stream_of(b);
          int16_t n = 0;
          room_item* items = nullptr;
          set->load(f, int32_t(b.size()), n, items);
          std::fclose(f);
        },
        ERR_FORMAT, c.message);
  }
  // Every shorter block of the good file is refused, also when the stream holds the rest.
  const Bytes good = fixture("rooms_good.bin");
  for (size_t len = 0; len < good.size(); len++) {
    SCOPED_TRACE(len);
    expect_exit([&] {
      std::FILE* f = zemo_test::stream_of(good);
      int16_t n = 0;
      room_item* items = nullptr;
      set->load(f, int32_t(len), n, items);
    });
  }
}

TEST_F(SpriteTest, ItemsAreDrawnAtTheFrontOfEveryRoomHoldingTheirCorner) {
  std::FILE* f = zemo_test::stream_of(fixture("rooms_good.bin"));
  int16_t n = 0;
  room_item* items = nullptr;
  ASSERT_EQ(set->load(f, 188, n, items), 1);
  std::fclose(f);
  aspr& a = figure(40, 150, ASPR_SIDE_PLAYER);
  std::unique_ptr<images> list(make_list({{40, 30}, {10, 50}}));
  set->place_items(items, n, list.get());
  // Item 0 in room 0; item 1's index is beyond the list and item 2 has none: no object; item 3's corner
  // (320, 200) is on the edges of all three rooms: one object in each.
  EXPECT_EQ(set->count[0], 3);
  EXPECT_EQ(set->count[1], 1);
  EXPECT_EQ(set->count[2], 1);
  EXPECT_EQ(set->first[1], 3);
  EXPECT_EQ(set->first[2], 4);
  const std::vector<aniobject*> r0 = room_objects(0);
  EXPECT_EQ(r0[0]->x, 318);
  EXPECT_EQ(r0[0]->y, 150 + 50 - 1);
  EXPECT_EQ(r0[1]->x, 95);
  EXPECT_EQ(r0[1]->y, 120 + 30 - 1);
  EXPECT_EQ(r0[2], a.man);
  EXPECT_EQ(a.room, 0);
}

// ---------------------------------------------------------------- aiming and shots

TEST(SpriteAim, EightDirectionsEitherSideOfTheirBounds) {
  struct row {
    uint8_t weapon;
    int32_t dx, dy;
    int16_t sequence;
  };
  const row rows[] = {
      {0, 40, 10, ASPR_SEQ_AIM_DOWN_RIGHT}, {0, 41, 10, ASPR_SEQ_AIM_RIGHT},  {0, -41, 10, ASPR_SEQ_AIM_LEFT},
      {0, -40, -10, ASPR_SEQ_AIM_UP_LEFT},  {0, 40, -10, ASPR_SEQ_AIM_UP_RIGHT}, {0, 10, 40, ASPR_SEQ_AIM_DOWN_RIGHT},
      {0, 10, 41, ASPR_SEQ_AIM_DOWN},       {0, 10, -41, ASPR_SEQ_AIM_UP},    {0, -10, 40, ASPR_SEQ_AIM_DOWN_LEFT},
      {1, 0, 0, ASPR_SEQ_AIM_RIGHT},        {1, -5, 0, ASPR_SEQ_AIM_LEFT},    {1, 0, -5, ASPR_SEQ_AIM_UP},
      {2, 40, 19, ASPR_SEQ_AIM_RIGHT},      {2, 40, 20, ASPR_SEQ_AIM_DOWN_RIGHT}, {2, 19, 40, ASPR_SEQ_AIM_DOWN},
      {2, -20, -40, ASPR_SEQ_AIM_UP_LEFT},  {2, -19, -40, ASPR_SEQ_AIM_UP},   {2, -40, 0, ASPR_SEQ_AIM_LEFT},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << int(r.weapon) << " " << r.dx << "," << r.dy);
    EXPECT_EQ(aspr::aim_sequence(r.weapon, r.dx, r.dy), r.sequence);
  }
  struct muzzle_row {
    int16_t sequence;
    int16_t w0x, w0y, w1x, w1y;
  };
  const muzzle_row muzzles[] = {
      {ASPR_SEQ_AIM_UP, 33, -33, 33, -33},        {ASPR_SEQ_AIM_DOWN, 26, -8, 26, -8},
      {ASPR_SEQ_AIM_LEFT, -1, -27, -1, -21},      {ASPR_SEQ_AIM_RIGHT, 49, -27, 49, -21},
      {ASPR_SEQ_AIM_UP_LEFT, 8, -34, 5, -31},     {ASPR_SEQ_AIM_UP_RIGHT, 40, -34, 43, -31},
      {ASPR_SEQ_AIM_DOWN_LEFT, 5, -15, 2, -13},   {ASPR_SEQ_AIM_DOWN_RIGHT, 48, -15, 48, -13},
  };
  for (const muzzle_row& m : muzzles) {
    int16_t x, y;
    aspr::muzzle(0, m.sequence, x, y);
    EXPECT_EQ(x, m.w0x) << m.sequence;
    EXPECT_EQ(y, m.w0y) << m.sequence;
    aspr::muzzle(1, m.sequence, x, y);
    EXPECT_EQ(x, m.w1x) << m.sequence;
    EXPECT_EQ(y, m.w1y) << m.sequence;
  }
}

TEST_F(SpriteTest, ShotsStartAtTheMuzzleAndStopAtTheWorldsEdge) {
  struct row {
    uint8_t weapon;
    int16_t body_x, body_y, tx, ty;
    const char* body_script;
    const char* shot_script;
  };
  // The reference point is (body x + 24, body y - 24, + 3 for weapon 1).
  const row rows[] = {
      {0, 100, 200, 300, 176, "X6 O011 X1 C H", "S149173 D197173 X2 W002 M000 X0 K0 H"},
      {1, 100, 200, 300, 179, "X6 O011 X1 C H", "S149179 D197179 X2 M000 X0 K0 H"},
      {0, 10, 200, 0, 176, "X6 O010 X1 C H", "S009173 D000173 X2 W002 M000 X0 K0 H"},
      {0, 100, 40, 124, 0, "X6 O008 X1 C H", "S133007 D133000 X2 W002 M000 X0 K0 H"},
      {1, 100, 200, 64, 236, "X6 O016 X1 C H", "S102187 D060202 X2 M000 X0 K0 H"},
      {2, 100, 200, 200, 150, "X6 O011 X1 C H", "S124176 D200150 X2 W002 M000 X1 K0 H"},
      {2, 100, 200, 200, 120, "X6 O015 X1 C H", "S124176 D200120 X2 W002 M000 X1 K0 H"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.shot_script);
    aspr& f = figure(r.body_x, r.body_y, ASPR_SIDE_PLAYER, r.weapon, -1);
    f.shoot(r.tx, r.ty);
    EXPECT_EQ(f.man->script, r.body_script);
    EXPECT_EQ(f.man->layer, ASPR_FIRING);
    EXPECT_EQ(f.shot->script, r.shot_script);
    EXPECT_EQ(f.shot->layer, ASPR_SHOT_FLYING);
    // While it flies the figure does not fire again.
    const std::string before = f.shot->script;
    f.shoot(r.tx + 50, r.ty + 50);
    EXPECT_EQ(f.shot->script, before);
  }
  // A grenade thrower in a room throws only inside it.
  aspr& g = figure(100, 200, ASPR_SIDE_PLAYER, 2, 0);
  const std::string idle = g.shot->script;
  g.shoot(400, 200);
  EXPECT_EQ(g.shot->script, idle);
  g.shoot(300, 200);
  EXPECT_NE(g.shot->script, idle);
}

TEST_F(SpriteTest, HitsInARowPerWeapon) {
  // Weapon 0 needs three hits, weapon 1 one; the hit figure is passed by shots while it is being hit.
  struct row {
    uint8_t weapon;
    int shots_to_kill;
  };
  for (const row r : {row{0, 3}, row{1, 1}}) {
    SCOPED_TRACE(int(r.weapon));
    figures.clear();
    table.clear();
    set = std::make_unique<rooms>(&table);
    set->room_count = 2;
    set_room(0, 0, 60, 320, 400, 300);
    aspr& a = figure(100, 200, ASPR_SIDE_PLAYER, r.weapon);
    aspr& b = figure(170, 200, ASPR_SIDE_ENEMY);
    int kills = 0, shots = 0;
    while (kills == 0 && shots < 6) {
      settle(a);
      settle(b);
      a.shoot(195, 170);
      ++shots;
      const std::vector<aspr*> caught = fly(a);
      ASSERT_EQ(caught.size(), 1u);
      ASSERT_EQ(caught[0], &b);
      if (b.hit()) ++kills;
    }
    EXPECT_EQ(shots, r.shots_to_kill);
    EXPECT_EQ(b.layer(), ASPR_DYING);
    EXPECT_EQ(set->dead[0], &b);
    EXPECT_EQ(b.hits_left, 3);
    // Dying, then dead and removed from its room.
    for (int i = 0; i < 20 && b.layer() != ASPR_REMOVED; i++) {
      frame();
      set->remove_dead();
    }
    EXPECT_EQ(b.layer(), ASPR_REMOVED);
    EXPECT_EQ(b.room, -1);
    EXPECT_EQ(set->count[0], 1);
    EXPECT_EQ(set->dead[0], nullptr);
    // A dead figure is not hit again.
    EXPECT_FALSE(b.hit());
  }
}

TEST_F(SpriteTest, AGrenadeCatchesAtMostThreeNearItsLandingPoint) {
  aspr& a = figure(40, 300, ASPR_SIDE_PLAYER, 2);
  // Four figures whose boxes come within 6 / 5 pixels of (200, 250), one just too far.
  aspr& b = figure(150, 260, ASPR_SIDE_ENEMY);
  aspr& c = figure(200, 300, ASPR_SIDE_ENEMY);
  aspr& d = figure(206, 250, ASPR_SIDE_ENEMY);
  aspr& e = figure(144, 250, ASPR_SIDE_PLAYER);
  aspr& far = figure(207, 240, ASPR_SIDE_ENEMY);
  a.shoot(200, 250);
  const std::vector<aspr*> caught = fly(a);
  ASSERT_EQ(caught.size(), 3u);
  for (aspr* f : caught) {
    EXPECT_NE(f, &far);
    EXPECT_EQ(f->hits_left, 1);
  }
  EXPECT_EQ(far.hits_left, 3);
  // The explosion plays at (x - 20, y + 15) and the grenade goes off once.
  EXPECT_EQ(a.blast->script, "S180265 O000 K0 H");
  EXPECT_EQ(a.shot->layer, 0);
  int16_t n = 9;
  set->shot_hits(a, n);
  EXPECT_EQ(n, 0);
  // A caught figure dies of its next counted hit, a firing one too; a dead one is not hit.
  c.man->layer = ASPR_FIRING;
  for (aspr* f : caught) EXPECT_TRUE(f->hit());
  (void)b;
  (void)d;
  (void)e;
}

TEST_F(SpriteTest, ShotsEndAtObstaclesAndItemImages) {
  std::unique_ptr<images> list(make_list({{20, 80}}));
  set->items = new room_item[2]{{180, 150, 190, 200, 0, 0, -1}, {250, 100, 270, 200, 250, 120, 0}};
  set->item_count = 2;
  set->place_items(set->items, 2, list.get());
  // Through the obstacle without image at 180..190: the shot ends before it.
  aspr& a = figure(100, 200, ASPR_SIDE_PLAYER);
  aspr& b = figure(215, 200, ASPR_SIDE_ENEMY);
  a.shoot(300, 176);
  EXPECT_TRUE(fly(a).empty());
  EXPECT_LT(a.shot->x, 190);
  EXPECT_EQ(a.shot->layer, 0);
  // The item's image (250..270) stops a shot as well; the enemy behind it is not hit.
  aspr& c = figure(190, 300, ASPR_SIDE_PLAYER);
  b.man->x = 275;
  b.man->y = 300;
  set->items[1].y0 = 250;
  set->items[1].y1 = 300;
  table.get_object(1)->y = 299;
  c.shoot(400, 276);
  EXPECT_TRUE(fly(c).empty());
  EXPECT_LT(c.shot->x, 270);
  EXPECT_EQ(b.hits_left, 3);
}

// ---------------------------------------------------------------- walking, rooms, depth

TEST_F(SpriteTest, WalksInFivePixelStepsInsideTheWalkableArea) {
  struct row {
    int16_t tx, ty;
    const char* script;   // empty: ignored
    int16_t sequence, sx, sy;
  };
  // Body at (100, 200), reference offset (25, -6).
  const row rows[] = {
      {225, 194, "D200200 M003 H", ASPR_SEQ_RIGHT, 5, 0}, {125, 294, "D100300 M001 H", ASPR_SEQ_DOWN, 0, 5},
      {125, 94, "D100100 M000 H", ASPR_SEQ_UP, 0, -5},    {65, 194, "D040200 M002 H", ASPR_SEQ_LEFT, -5, 0},
      {225, 244, "D200250 M001 H", ASPR_SEQ_DOWN, 4, 2},  {225, 243, "D200249 M003 H", ASPR_SEQ_RIGHT, 4, 2},
      {30, 200, "", 0, 0, 0},                             {31, 200, "D006206 M002 H", ASPR_SEQ_LEFT, -5, 0},
      {610, 200, "", 0, 0, 0},                            {200, 25, "", 0, 0, 0},
      {200, 395, "", 0, 0, 0},                            {125, 394, "D100400 M001 H", ASPR_SEQ_DOWN, 0, 5},
      {125, 194, "", 0, 0, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.tx << "," << r.ty);
    aspr& f = figure(100, 200, ASPR_SIDE_PLAYER, 0, -1);
    f.set_offset(25, -6);
    const std::string idle = f.man->script;
    f.walk_to(r.tx, r.ty, true);
    if (!*r.script) {
      EXPECT_EQ(f.man->script, idle);
      continue;
    }
    EXPECT_EQ(f.man->script, r.script);
    EXPECT_EQ(f.man->sequence, r.sequence);
    EXPECT_EQ(f.man->sequences[r.sequence]->steps[1].dx, r.sx);
    EXPECT_EQ(f.man->sequences[r.sequence]->steps[1].dy, r.sy);
    EXPECT_EQ(f.x, 100);
  }
}

TEST_F(SpriteTest, EqualDepthKeysKeepTheirOrder) {
  aspr& p = figure(40, 200, ASPR_SIDE_PLAYER);
  aspr& q = figure(80, 200, ASPR_SIDE_PLAYER);
  aspr& r = figure(120, 200, ASPR_SIDE_PLAYER);
  // Each new figure went to the front of its room: r, q, p.
  const std::vector<aniobject*> before = room_objects(0);
  ASSERT_EQ(before, (std::vector<aniobject*>{r.man, q.man, p.man}));
  // Keys are feet y + off_y: r 190, q 194, p 200 - 6 = 194; equal keys keep their order.
  p.set_offset(25, -6);
  q.man->y = 194;
  r.man->y = 190;
  set->front[0] = 194;
  set->update_depth();
  EXPECT_EQ(room_objects(0), before);
  // Covered by the foreground from the front line on (feet y, without the offset).
  EXPECT_EQ(p.man->foreground, 1);
  EXPECT_EQ(q.man->foreground, 1);
  EXPECT_EQ(r.man->foreground, 0);
  // A smaller key moves one place a pass.
  p.man->y = 100;
  set->update_depth();
  EXPECT_EQ(room_objects(0), (std::vector<aniobject*>{r.man, p.man, q.man}));
  set->update_depth();
  EXPECT_EQ(room_objects(0), (std::vector<aniobject*>{p.man, r.man, q.man}));
}

TEST_F(SpriteTest, FiguresChangeRoomsAndTheRangesStayInOrder) {
  aspr& a = figure(100, 200, ASPR_SIDE_PLAYER, 0, 1);
  aspr& b = figure(400, 200, ASPR_SIDE_ENEMY, 0, 0);
  aspr& c = figure(200, 200, ASPR_SIDE_ENEMY, 0, 1);
  EXPECT_EQ(set->first[0], 0);
  EXPECT_EQ(set->count[0], 1);
  EXPECT_EQ(set->first[1], 1);
  EXPECT_EQ(set->count[1], 2);
  EXPECT_TRUE(set->holds(0, b.man));
  set->move_figure(b, 1);
  EXPECT_EQ(set->count[0], 0);
  EXPECT_EQ(set->first[1], 0);
  EXPECT_EQ(set->count[1], 3);
  set->remove_figure(a, 1);
  EXPECT_EQ(a.room, -1);
  EXPECT_EQ(set->count[1], 2);
  EXPECT_TRUE(set->holds(1, b.man));
  EXPECT_TRUE(set->holds(1, c.man));
  EXPECT_FALSE(set->holds(1, a.man));
  // The figure under a point: own side and alive only.
  set->add_figure(a, 0);
  int16_t room = -9;
  EXPECT_EQ(set->figure_at(120, 180, room), &a);
  EXPECT_EQ(room, 0);
  EXPECT_EQ(set->figure_at(220, 180, room), nullptr);
  a.man->layer = ASPR_DEAD;
  EXPECT_EQ(set->figure_at(120, 180, room), nullptr);
  // Walking over the room's edge moves a figure into the room beyond.
  a.man->layer = 0;
  a.man->x = 300;
  set->walk_to(a, 400, 194, a.room, true);
  for (int i = 0; i < 20 && a.room == 0; i++) {
    frame();
    set->step(a);
  }
  EXPECT_EQ(a.room, 1);
  EXPECT_TRUE(set->holds(1, a.man));
  EXPECT_EQ(set->walk_to(a, 400, 200, -1, true), -1);
}

TEST_F(SpriteTest, BlockedFiguresSlideAlongObstaclesAndStopAtEnemies) {
  set->items = new room_item[1]{{200, 150, 240, 230, 0, 0, -1}};
  set->item_count = 1;
  // Walking right into the obstacle's side: pushed sideways, it goes on (its x set left of it).
  aspr& a = figure(140, 200, ASPR_SIDE_PLAYER);
  set->walk_to(a, 300, 200, 0, true);
  frame();
  set->step(a);
  EXPECT_EQ(a.walking, 1);
  EXPECT_LT(a.man->x, 200);
  // A walking figure blocked by an enemy stops, as an idle one does.
  aspr& e = figure(80, 330, ASPR_SIDE_ENEMY);
  aspr& b = figure(40, 330, ASPR_SIDE_PLAYER);
  set->walk_to(b, 250, 330, 0, true);
  frame();
  set->step(b);
  EXPECT_EQ(b.walking, 0);
  EXPECT_EQ(b.man->animating, 0);
  // A figure of the own side does not block.
  aspr& c = figure(40, 120, ASPR_SIDE_PLAYER);
  aspr& d = figure(100, 120, ASPR_SIDE_PLAYER);
  set->walk_to(c, 250, 120, 0, true);
  frame();
  set->step(c);
  EXPECT_EQ(c.walking, 1);
  (void)e;
  (void)d;
  // Within 3 pixels of its target a walking figure stops.
  c.man->x = uint16_t(250 - 3);
  c.man->y = 120;
  set->step(c);
  EXPECT_EQ(c.walking, 0);
}

TEST_F(SpriteTest, NarrowRoomsPlaceAtTheirCornerWithoutNegativeDraws) {
  // Spans x1 - x0 - 40, y1 - y0 - 20 and y1 - y0 - 40 that are not positive give offset 0.
  set_room(0, 100, 100, 130, 115, 0);
  const random_state_t before = random_state;
  int16_t x, y;
  ASSERT_TRUE(set->free_spot(0, x, y));
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 120);
  set->random_point(0, x, y);
  EXPECT_EQ(x, 120);
  EXPECT_EQ(y, 120);
  EXPECT_EQ(random_state.s1, before.s1);
  // A roomy room draws and places inside; a taken spot is tried five times.
  set_room(1, 320, 60, 640, 400, 300);
  for (int i = 0; i < 50; i++) {
    ASSERT_TRUE(set->free_spot(1, x, y));
    EXPECT_GE(x, 320);
    EXPECT_LT(x, 600);
    EXPECT_GE(y, 80);
    EXPECT_LT(y, 400);
  }
  set_room(0, 100, 100, 141, 121, 0);
  aspr& f = figure(100, 121, ASPR_SIDE_PLAYER);
  EXPECT_FALSE(set->free_spot(0, x, y));
  EXPECT_FALSE(set->point_free(0, 120, 110));
  EXPECT_TRUE(set->point_free(0, 90, 110));
  (void)f;
}

TEST_F(SpriteTest, ComputerFiguresWanderAndShootWithTheirSkill) {
  // Skill 4: odds random(2), aim spread random(0) = 0; over many frames both wander and shoot.
  aspr& own = figure(100, 200, ASPR_SIDE_PLAYER, 0, 0, 4);
  aspr& enemy = figure(200, 300, ASPR_SIDE_ENEMY, 1, 0, 4);
  int shots = 0, walks = 0;
  for (int i = 0; i < 400; i++) {
    const std::string before = enemy.man->script;
    enemy.think_enemy(&own);
    if (enemy.shot->layer == ASPR_SHOT_FLYING && enemy.shot->script.rfind("S", 0) == 0) ++shots;
    if (enemy.man->script != before && enemy.man->script[0] == 'D') ++walks;
    frame();
    int16_t n;
    set->shot_hits(enemy, n);
    settle(enemy, 3);
  }
  EXPECT_GT(shots, 20);
  EXPECT_GT(walks, 2);
  // An enemy outside every room goes to room 1 when it wanders.
  aspr& lost = figure(400, 300, ASPR_SIDE_ENEMY, 0, -1, 0);
  for (int i = 0; i < 200 && lost.room < 0; i++) lost.think_enemy(nullptr);
  EXPECT_EQ(lost.room, 1);
  // A dead figure does not think.
  own.man->layer = ASPR_DEAD;
  const std::string dead = own.man->script;
  for (int i = 0; i < 100; i++) own.think_partner(&enemy);
  EXPECT_EQ(own.man->script, dead);
}

}  // namespace
