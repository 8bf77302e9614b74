// Map changes on the hand-made map: owner and action marks, flags, the stages of a demolition and
// of a construction, house removal, lot data, block owners, and the faults of each.
#include <memory>

#include "game/city/map.h"
#include "tests/game/city/map_fixture.h"
#include "tests/support/zemo_test.h"

namespace {

using namespace zemo_test;

class MapChangeTest : public MachineTest {
 protected:
  MapChangeTest() : MachineTest("map4") {}
  void SetUp() override {
    MachineTest::SetUp();
    m.reset(map_test::hand_map());
  }
  std::unique_ptr<map> m;
};

TEST_F(MapChangeTest, MarksAndFlags) {
  m->set_owner(5, 1);
  EXPECT_EQ(m->lots[5].owner, 2);
  m->set_owner(5, 4);
  EXPECT_EQ(m->lots[5].owner, 0);
  m->set_action(5, 2);
  m->set_action(5, 0);
  m->clear_action(5, 0);
  EXPECT_EQ(m->lots[5].flags, 0x04);
  m->set_flag(5, 0x80);
  EXPECT_EQ(m->lots[5].flags, 0x84);
  m->set_flag(5, 0);   // the marks of sale and stages go, the action marks stay
  EXPECT_EQ(m->lots[5].flags, 0x04);
  EXPECT_EQ(m->quarter_dirty[0], 0);   // plain marks leave the pictures alone
  int type = 0, size = 0, lot = 0;
  EXPECT_EQ(m->get_lot_data(5, type, size, lot), 2048);
  EXPECT_EQ(type, 43);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(lot, 9);
  EXPECT_EQ(m->get_lot_data(17, type, size, lot), 1);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(size, 0);
  m->set_block_owner(1, 2, 3);
  EXPECT_EQ(m->block_owner(1, 2), 4);
  m->set_block_owner(1, 2, 4);
  EXPECT_EQ(m->block_owner(1, 2), 0);
}

// A demolition begun at stage 1 takes the house at the first period and ends at the sixth; a
// construction begun at stage 1 stands after the tenth.
TEST_F(MapChangeTest, DemolitionAndConstructionStages) {
  int type = 0, size = 0, lot = 0;
  m->set_flag(300, ' ', 1);
  EXPECT_EQ(m->quarter_dirty[0], 1);
  m->quarter_dirty[0] = 0;
  m->advance_stage(300);
  EXPECT_EQ(m->house(6, 2).image, MAP_NONE);
  EXPECT_EQ(m->get_lot_data(300, type, size, lot), 1);
  EXPECT_EQ(m->quarter_dirty[0], 1);
  for (int i = 2; i <= 5; ++i) {
    m->advance_stage(300);
    EXPECT_EQ(m->stage_done(300), 0) << i;
  }
  m->advance_stage(300);
  EXPECT_EQ(m->stage_done(300), 1);
  EXPECT_EQ(m->lots[300].flags & 0xF0, 0);
  EXPECT_FALSE(m->has_house(300));

  m->set_flag(300, '@', 1, 10, 0);
  for (int i = 1; i <= 9; ++i) m->advance_stage(300);
  EXPECT_EQ(m->stage_done(300), 0);
  EXPECT_EQ(m->get_lot_data(300, type, size, lot), 1);   // not finished yet
  m->advance_stage(300);
  EXPECT_EQ(m->stage_done(300), 1);
  EXPECT_EQ(m->get_lot_data(300, type, size, lot), 16);
  EXPECT_EQ(type, 11);
  EXPECT_EQ(size, 9);
  EXPECT_EQ(m->house(6, 2).image, 0);
  EXPECT_EQ(m->house(6, 2).id, 300);

  m->destroy_house(300);
  EXPECT_EQ(m->get_lot_data(300, type, size, lot), 1);
  EXPECT_EQ(m->house(6, 2).w, 0);

  // A demolition ended by its date before the last stage leaves a lot that can be built on.
  m->set_flag(5, ' ', 1);
  m->advance_stage(5);
  m->set_flag(5, 0);
  m->set_flag(5, '@', 1, 10, 1);
  EXPECT_EQ(m->lots[5].flags & 0x40, 0x40);
}

TEST_F(MapChangeTest, Faults) {
  const int counter = m->block_counter();
  struct Case {
    std::function<void()> f;
    std::string message;
  } cases[] = {
      {[&] { m->set_owner(0, 1); }, "map::set_owner illegal id 0"},
      {[&] { m->set_flag(1200, 0); }, "map::set_flag illegal id 1200"},
      {[&] { m->set_action(-1, 0); }, "map::set_action illegal id -1"},
      {[&] { m->destroy_house(17); }, "map::destroy_house ID 17 has NO house (2/2)"},
      {[&] { m->set_flag(17, ' ', 1); }, "map::set_flag ID 17 has NO house (2/2)"},
      {[&] { m->set_flag(5, '@', 1, 10, 0); }, "map::set_flag ID 5 has a house (2/6)"},
      {[&] { m->set_block_owner(2, 1, 0); }, "Illegal block array adressed!"},
      {[&] { m->set_block_owner(0, 0, 0); }, "Illegal block id 0"},
      {[&] { m->set_block_owner(0, counter, 0); }, "Illegal block id " + std::to_string(counter)},
      {[&] {
         int w = 0, h = 0;
         m->find_ground(18, w, h);
       },
       "Couldn't find id 18 find_ground"},
  };
  for (const Case& c : cases) expect_fatal(c.f, c.message);
}

// A lot keeps its street number in a byte: a map of more runs is bad data.
TEST_F(MapChangeTest, TooManyStreetRuns) {
  map many;
  for (int x = 1; x <= 150; ++x)
    for (int y : {1, 3}) map_test::road(many, x, y, 8);
  many.build_blocks();
  EXPECT_EQ(many.run_count(), 300);
  std::string error;
  EXPECT_FALSE(many.fill_lots(&error));
  EXPECT_EQ(error, "Too many street runs");
  expect_fatal([&] { many.build_lots(); }, "Too many street runs");
  map fits;
  for (int x = 1; x <= 150; ++x) map_test::road(fits, x, 1, 8);
  for (int x = 1; x <= 105; ++x) map_test::road(fits, x, 3, 8);
  fits.build_blocks();
  EXPECT_EQ(fits.run_at(105, 3), 255);
  EXPECT_TRUE(fits.fill_lots(&error));
}

}  // namespace
