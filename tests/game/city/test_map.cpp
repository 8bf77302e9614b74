// The city map: a small map laid out by hand whose blocks, street runs, streets of lots and lot walk
// were worked out on paper; the iterative block fill against a recursive one; the map file.
#include <memory>
#include <random>

#include "game/city/map.h"
#include "tests/game/city/map_fixture.h"
#include "tests/support/zemo_test.h"

namespace {

using namespace zemo_test;

using map_test::lot;
using map_test::road;

// Streets around x 1..10, y 1..10 with a street down x = 5: two blocks. The right one is seeded from
// (5, 6) (tile 3) and is met first in scan order, the left one from (3, 10) (tile 0). Lots 17 and 5
// on the left, lot 300 with a 3 x 3 warehouse on the right.
std::unique_ptr<map> hand_map() {
  auto m = std::make_unique<map>();
  for (int y = 1; y <= 10; ++y)
    for (int x : {1, 5, 10}) road(*m, x, y, 8);
  for (int x = 1; x <= 10; ++x)
    for (int y : {1, 10}) road(*m, x, y, (x == 1 || x == 5 || x == 10) ? 10 : 9);
  road(*m, 5, 6, 3);
  road(*m, 3, 10, 0);
  lot(*m, 2, 2, 3, 4, 17);
  lot(*m, 2, 6, 3, 4, 5);
  lot(*m, 6, 2, 4, 8, 300);
  house_cell h;
  h.group = 10;
  h.image = 0;
  h.w = 3;
  h.h = 3;
  h.id = 300;
  m->set_house(6, 2, h);
  auto* houses = new images(1);
  std::vector<uint8_t> px(36 * 36, 7);
  houses->get(0)->set_data(px.data(), 36, 36, IMG_RAW);
  houses->get(0)->extra = 12;
  m->set_group(10, houses);
  return m;
}

class MapTest : public MachineTest {
 protected:
  MapTest() : MachineTest("map") {}
};

TEST_F(MapTest, HandMadeMapNumbersBlocksAndRunsAsWorkedOut) {
  auto m = hand_map();
  m->build_blocks();
  EXPECT_EQ(m->block_counter(), 3);
  EXPECT_EQ(m->get_block_count(), 2);
  struct Cell {
    int x, y, block;
  };
  const Cell blocks[] = {
      {6, 2, 1},  {9, 9, 1},  {7, 6, 1},     // the right block, seeded first
      {2, 2, 2},  {4, 9, 2},  {3, 9, 2},     // the left block
      {5, 6, -3}, {3, 10, -5}, {2, 10, -1},  // marks of the seeds and of a plain street
      {0, 5, -1}, {150, 5, -1}, {20, 20, 0}, // borders; open ground no seed reaches
  };
  for (const Cell& c : blocks) EXPECT_EQ(m->block_at(c.x, c.y), c.block) << c.x << "," << c.y;

  struct Run {
    int x, y, run;
  };
  const Run runs[] = {
      {2, 1, 1},  {5, 1, 1},  {10, 1, 1},   // the top row, crossings included
      {1, 2, 2},  {1, 10, 2},               // left street down to its crossing
      {5, 2, 3},  {5, 5, 3},  {5, 6, 0},    // the middle street ends at the seed
      {10, 2, 4}, {10, 10, 4},              // right street
      {5, 7, 5},  {5, 10, 5},               // the middle street below the seed
      {2, 10, 6}, {3, 10, 0}, {4, 10, 7},   // the bottom row, cut by the seed and the crossing
      {6, 10, 8}, {9, 10, 8},
  };
  for (const Run& r : runs) EXPECT_EQ(m->run_at(r.x, r.y), r.run) << r.x << "," << r.y;

  // Streets of the lots: left wins a tie with right; down wins when it is the nearest.
  EXPECT_EQ(m->street_of_lot(2, 2), 2);
  EXPECT_EQ(m->street_of_lot(2, 6), 6);
  EXPECT_EQ(m->street_of_lot(6, 2), 8);
}

TEST_F(MapTest, LotsAndTheWalk) {
  auto m = hand_map();
  m->build_blocks();
  m->build_lots();
  const ground_entry& a = m->lots[17];
  EXPECT_EQ(a.lot_size, 9);
  EXPECT_EQ(a.block, 2);
  EXPECT_EQ(a.street, 2);
  EXPECT_EQ(a.house_type, 1);
  EXPECT_EQ(a.category, 1);
  EXPECT_EQ(a.house_size, 0);
  EXPECT_EQ(a.group, MAP_NONE);
  EXPECT_EQ(a.image, MAP_NONE);
  const ground_entry& c = m->lots[300];
  EXPECT_EQ(c.lot_size, 28);
  EXPECT_EQ(c.block, 1);
  EXPECT_EQ(c.house_w, 3);
  EXPECT_EQ(c.house_h, 3);
  EXPECT_EQ(c.house_size, 9);
  EXPECT_EQ(c.house_type, 12);   // the image's extra word
  EXPECT_EQ(c.category, 64);
  EXPECT_EQ(m->get_block_size(1), 1);
  EXPECT_EQ(m->get_block_size(2), 2);

  std::vector<int16_t> order;
  map_location loc;
  for (int16_t id = m->next_location(1, loc); id; id = m->next_location(0, loc)) {
    order.push_back(id);
    if (id == 300) {
      EXPECT_EQ(loc.house_type, 12);
      EXPECT_EQ(loc.has_house, 1);
      EXPECT_EQ(loc.street, 8);
      EXPECT_EQ(loc.quarter, 0);
    }
    if (id == 5) {
      EXPECT_EQ(loc.house_type, 1);
      EXPECT_EQ(loc.has_house, 0);
      EXPECT_EQ(loc.block, 2);
    }
  }
  EXPECT_EQ(order, (std::vector<int16_t>{17, 300, 5}));
  EXPECT_EQ(m->next_location(1, loc), 17);   // a restart
}

// The recursive fill as written out: up while free, then down, each cell recursing left and right.
void fill_rec(std::vector<int16_t>& b, int x, int y, int16_t n) {
  auto at = [&](int xx, int yy) -> int16_t& { return b[size_t(xx) * MAP_BLOCK_H + size_t(yy)]; };
  while (y > 0 && at(x, y - 1) == 0) --y;
  const int top = y;
  for (; y <= MAP_HEIGHT && at(x, y) == 0; ++y) at(x, y) = n;
  for (int yy = top; yy < y; ++yy)
    if (x > 0 && at(x - 1, yy) == 0) fill_rec(b, x - 1, yy, n);
  for (int yy = top; yy < y; ++yy)
    if (x < MAP_WIDTH && at(x + 1, yy) == 0) fill_rec(b, x + 1, yy, n);
}

TEST_F(MapTest, IterativeFillGivesTheRecursiveNumbers) {
  // Random walls of plain streets (tile 9) and upward seeds (tile 0) in the top left corner, the
  // corner closed off by a wall.
  int compared = 0;
  for (uint32_t seed : {1u, 7u, 1935u, 12u, 99u}) {
    std::mt19937 rng(seed);
    map m;
    std::vector<int16_t> ref(size_t(MAP_GRID_W) * MAP_BLOCK_H, 0);
    auto at = [&](int x, int y) -> int16_t& { return ref[size_t(x) * MAP_BLOCK_H + size_t(y)]; };
    for (int x = 0; x < MAP_GRID_W; ++x) at(x, 0) = at(x, MAP_HEIGHT) = -1;
    for (int y = 0; y < MAP_BLOCK_H; ++y) at(0, y) = at(MAP_WIDTH, y) = -1;
    // A grid of walls with gaps (rooms that run into each other), seeds in the walls, odd bits of wall.
    for (int y = 1; y <= 40; ++y)
      for (int x = 1; x <= 60; ++x) {
        int tile = -1;
        if (x == 60 || y == 40) tile = 9;
        else if (y % 5 == 0 && rng() % 100 < 85) tile = rng() % 6 == 0 ? 0 : 9;
        else if (x % 6 == 0 && rng() % 100 < 85) tile = 9;
        else if (rng() % 100 < 4) tile = 9;
        if (tile < 0) continue;
        road(m, x, y, tile);
        at(x, y) = tile == 0 ? -5 : -1;
      }
    int16_t n = 1;
    for (int y = 1; y <= MAP_HEIGHT && n < 49; ++y)
      for (int x = 1; x <= MAP_WIDTH && n < 49; ++x)
        if (at(x, y) == -5 && at(x, y - 1) == 0) fill_rec(ref, x, y - 1, n++);
    if (n >= 49) continue;   // too many blocks for this seed: covered by its own test
    ASSERT_TRUE(m.number_blocks(nullptr));
    for (int x = 0; x < MAP_GRID_W; ++x)
      for (int y = 0; y < MAP_BLOCK_H; ++y) ASSERT_EQ(m.block_at(x, y), at(x, y)) << seed << ": " << x << "," << y;
    EXPECT_GT(m.block_counter(), 6);
    ++compared;
  }
  EXPECT_GE(compared, 2);
}

// 49 closed cells, each with a seed below it.
std::unique_ptr<map> many_blocks(int n) {
  auto m = std::make_unique<map>();
  for (int k = 0; k < n; ++k) {
    const int x = 2 + (k % 30) * 3, y = 2 + (k / 30) * 3;
    road(*m, x - 1, y, 9);
    road(*m, x + 1, y, 9);
    road(*m, x, y - 1, 9);
    road(*m, x, y + 1, 0);
  }
  return m;
}

TEST_F(MapTest, AFortyNinthBlockIsTooMany) {
  std::string err;
  EXPECT_TRUE(many_blocks(48)->number_blocks(&err));
  EXPECT_FALSE(many_blocks(49)->number_blocks(&err));
  EXPECT_EQ(err, "Too many Blocks");
  expect_fatal([] { many_blocks(49)->build_blocks(); }, "Too many Blocks");
}

TEST_F(MapTest, LotFaultsNameTheLot) {
  std::string err;
  // No street run anywhere: the seed and the walls are no run tiles.
  auto m = std::make_unique<map>();
  for (int x = 1; x <= 6; ++x) road(*m, x, 1, 5), road(*m, x, 6, x == 3 ? 0 : 5);
  for (int y = 1; y <= 6; ++y) road(*m, 1, y, 5), road(*m, 6, y, 5);
  lot(*m, 2, 2, 3, 3, 44);
  ASSERT_TRUE(m->number_blocks(&err));
  EXPECT_FALSE(m->fill_lots(&err));
  EXPECT_EQ(err, "House with no Street found 44");
  expect_fatal([&] { m->build_lots(); }, "House with no Street found 44");

  auto bad_id = hand_map();
  lot(*bad_id, 2, 2, 3, 4, 1200);
  bad_id->build_blocks();
  EXPECT_FALSE(bad_id->fill_lots(&err));
  EXPECT_EQ(err, "Illegal ID found 1200");
}

TEST_F(MapTest, FileRoundTripAndVersion) {
  auto m = hand_map();
  std::FILE* f = pc::dos::fopen("C:\\MAP11.DMP", "w+b");
  ASSERT_EQ(m->write(f), 1);
  std::fclose(f);
  const Bytes file = read_bytes(root / "MAP11.DMP");
  ASSERT_GT(file.size(), 2u);
  EXPECT_EQ(file[0], 222);
  EXPECT_EQ(file[1], 9);

  map back;
  back.load("C:\\MAP11.DMP", 0);
  for (int x = 1; x <= 12; ++x)
    for (int y = 1; y <= 12; ++y) {
      EXPECT_EQ(back.street(x, y).kind, m->street(x, y).kind);
      EXPECT_EQ(back.street(x, y).tile, m->street(x, y).tile);
      EXPECT_EQ(back.ground(x, y).id, m->ground(x, y).id);
      EXPECT_EQ(back.house(x, y).image, m->house(x, y).image);
    }
  EXPECT_EQ(back.lots[300].street, 8);

  Bytes wrong = file;
  wrong[1] = 8;
  write_bytes(root / "OLD.DMP", wrong);
  expect_fatal([] { map().load("C:\\OLD.DMP", 0); }, "Wrong map version");
  expect_coded([] { map().load("C:\\NONE.DMP", 0); }, ERR_OPEN, "C:\\NONE.DMP");
  // A block of the wrong size is refused without touching the map.
  Bytes cut(file.begin(), file.begin() + long(file.size() / 2));
  std::FILE* s = stream_of(cut);
  map kept;
  EXPECT_FALSE(kept.read_layers(s, false));
  std::fclose(s);
  EXPECT_EQ(kept.street(1, 1).kind, MAP_NONE);
}

// The map record of a saved game: the table of lots and the block owners come back, the blocks are
// numbered anew; a damaged record changes nothing.
TEST_F(MapTest, SavedGameRecordRoundTripAndDamage) {
  auto m = hand_map();
  m->build_blocks();
  m->build_lots();
  m->lots[300].owner = 2;
  m->lots[300].flags = 0x41;
  m->lots[300].stage = 7;
  m->lots[17].category = -32768;
  m->block_owners[0][1] = 3;
  m->block_owners[1][2] = 4;
  std::FILE* f = pc::dos::fopen("C:\\SAVE.BIN", "w+b");
  ASSERT_EQ(m->save_game(f), 1);
  std::fclose(f);
  const Bytes file = read_bytes(root / "SAVE.BIN");
  ASSERT_GT(file.size(), 24102u);
  EXPECT_EQ(file[0], 222);
  EXPECT_EQ(file[1], 9);
  // Lot 300's entry sits 24,100 bytes before the end at 300 x 20; its owner is byte 12.
  const size_t table = file.size() - 24100;
  EXPECT_EQ(file[table + 300 * 20 + 12], 2);
  EXPECT_EQ(file[table + 300 * 20 + 16], 7);
  EXPECT_EQ(file[table + 300 * 20 + 0], 28);
  EXPECT_EQ(file[file.size() - 100 + 1], 3);
  EXPECT_EQ(file[file.size() - 50 + 2], 4);

  map back;
  std::FILE* s = stream_of(file);
  ASSERT_EQ(back.load_game(s), 1);
  std::fclose(s);
  EXPECT_EQ(back.block_counter(), 3);
  EXPECT_EQ(back.block_at(6, 2), 1);
  EXPECT_EQ(back.lots[300].owner, 2);
  EXPECT_EQ(back.lots[300].flags, 0x41);
  EXPECT_EQ(back.lots[300].street, 8);
  EXPECT_EQ(back.lots[17].category, -32768);
  EXPECT_EQ(back.lots[5].block, 2);
  EXPECT_EQ(back.block_owners[0][1], 3);
  EXPECT_EQ(back.block_owners[1][2], 4);

  struct Damage {
    const char* what;
    size_t at;     // from the end of the record
    int value;     // -1: the record is cut there
  };
  const Damage damages[] = {
      {"second version byte", file.size(), 8},
      {"first version byte", file.size() - 0 + 0, -2},
      {"owner of a lot above 4", 24100 - 300 * 20 - 12, 5},
      {"block of a lot past the highest", 24100 - 5 * 20 - 15, 3},
      {"block owner above 4", 100 - 1, 5},
      {"cut in the table", 500, -1},
      {"cut in the owners", 1, -1},
  };
  for (const Damage& d : damages) {
    Bytes bad = file;
    if (d.value == -1) {
      bad.resize(file.size() - d.at);
    } else if (d.value == -2) {
      bad[0] = 221;
    } else if (d.at == file.size()) {
      bad[1] = uint8_t(d.value);
    } else {
      bad[file.size() - d.at] = uint8_t(d.value);
    }
    map kept;
    kept.lots[9].owner = 1;
    kept.block_owners[0][3] = 2;
    std::FILE* b = stream_of(bad);
    EXPECT_EQ(kept.load_game(b), 0) << d.what;
    std::fclose(b);
    EXPECT_EQ(kept.lots[9].owner, 1) << d.what;
    EXPECT_EQ(kept.block_owners[0][3], 2) << d.what;
    EXPECT_EQ(kept.street(1, 1).kind, MAP_NONE) << d.what;
    EXPECT_EQ(kept.block_counter(), 1) << d.what;
  }
}

TEST(MapCategories, TableOfHouseTypes) {
  const std::pair<int, int> cases[] = {{1, 1},     {2, 2},     {38, 4},   {4, 8},     {35, 16},  {41, 32},
                                       {19, 64},   {27, 128},  {30, 256}, {15, 512},  {31, 1024}, {44, 2048},
                                       {46, 4096}, {99, 4096}, {3, 4096}};
  for (auto [type, cat] : cases) EXPECT_EQ(map::house_category(type), cat) << type;
  EXPECT_EQ(map::type_in_mask(64, 12), 1);
  EXPECT_EQ(map::type_in_mask(64 | 1, 13), 0);
  for (int t = 0; t < 50; ++t) EXPECT_EQ(map::type_in_mask(4096, t), 0);
}

}  // namespace
