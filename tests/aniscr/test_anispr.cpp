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

}  // namespace
