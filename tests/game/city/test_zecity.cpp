// The city model: prices, a new city on a small hand-made map, the queries, the saved records.
#include <memory>

#include "engine/core/qzrandom.h"
#include "game/city/map.h"
#include "game/city/zecity.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zestatus.h"
#include "tests/game/city/map_fixture.h"
#include "tests/support/zemo_test.h"

namespace {

using namespace zemo_test;

using map_test::hand_map;

// Gives each test a new city over the small hand-made map, with the four player slots filled. Map,
// City and Player are globals that the model code reads, so SetUp allocates them and TearDown
// frees them and sets them back to null, which leaves no stale pointer for the next test.
class CityTest : public MachineTest {
 protected:
  CityTest() : MachineTest("city") {}
  void SetUp() override {
    MachineTest::SetUp();
    // The fixed seed makes the owners, ages and price raises drawn at random the same in every
    // run.
    random_state = {1, 2};
    for (int p = 0; p < 4; ++p) {
      Player[p] = new PlayerNode;
      // Slots 1 and 2 swap colours (slot 1 has colour 2, slot 2 has colour 1), so code that mixes
      // up a slot number with a colour gives a wrong owner.
      Player[p]->colour = uint16_t(p == 2 ? 1 : p == 1 ? 2 : p);
    }
    Map = hand_map();
    City = new CityNode;
  }
  void TearDown() override {
    delete City;
    City = nullptr;
    delete Map;
    Map = nullptr;
    for (PlayerNode*& p : Player) {
      delete p;
      p = nullptr;
    }
    MachineTest::TearDown();
  }
};

// Needs no fixture, because Reprice works on the record and the two prices passed in. The expected
// figures fit value = land * lot * 100 + building * house * 75 * (100 - age) / 100, and costs =
// value * age / 4000. For the half-aged building that is 240000 + 60000 = 300000, and 300000 * 50
// / 4000 = 3750.
TEST(LocationPrice, RepriceTable) {
  struct Case {
    const char* what;
    uint8_t type;
    int16_t lot, house;
    uint16_t age;
    int32_t land, building;
    uint32_t value;
    int32_t costs;
  };
  const Case cases[] = {
      {"empty lot ignores house and age", 1, 12, 9, 50, 200, 400, 240000, 3000},
      {"new building, no running costs", 3, 12, 4, 0, 200, 400, 240000 + 120000, 0},
      {"half-aged building", 3, 12, 4, 50, 200, 400, 240000 + 60000, 3750},
      {"past 100 years the share is negative", 3, 12, 4, 120, 200, 400, 240000 - 24000, 6480},
      {"a share below the land is never below 0", 3, 1, 100, 300, 1, 1200, 0, 0},
      {"saturated value", 3, 30000, 0, 0, 2000000, 0, 0xFFFFFFFFu, 0},
  };
  for (const Case& c : cases) {
    Location l;
    l.house_type = c.type;
    l.lot_size = c.lot;
    l.house_size = c.house;
    l.age = c.age;
    l.Reprice(c.land, c.building);
    EXPECT_EQ(l.value, c.value) << c.what;
    EXPECT_EQ(l.running_costs, c.costs) << c.what;
  }
}

TEST_F(CityTest, NewCityOnTheHandMap) {
  City->InitNewGame();
  EXPECT_EQ(City->ground_price[4], 600);
  EXPECT_EQ(City->building_price[8], 1100);
  EXPECT_EQ(City->rent_price[2], 25);
  EXPECT_FLOAT_EQ(City->price_factor, 1.0f);
  ASSERT_EQ(City->GetLocationCount(), 3);
  ASSERT_EQ(City->GetBlockCount(), 2);
  EXPECT_EQ(City->block(0).id, 1);
  EXPECT_EQ(City->block(1).id, 2);
  EXPECT_EQ(LargestBlock, 2);

  // FindLocationNr turns a lot id into an index for location(); FindLocationID goes the other way.
  const Location& hq = City->location(City->FindLocationNr(5));
  EXPECT_EQ(hq.owner, 2);              // the slot whose colour + 42 is the type
  EXPECT_EQ(hq.category, 2048u);
  EXPECT_EQ(Map->lots[5].owner, 2);    // colour 1 + 1
  const Location& pub = City->location(City->FindLocationNr(300));
  EXPECT_EQ(pub.owner, OWNER_PUBLIC);
  EXPECT_EQ(pub.house_size, 9);
  const Location& empty = City->location(City->FindLocationNr(17));
  EXPECT_GE(empty.owner, 7);
  EXPECT_LE(empty.owner, 48);
  EXPECT_EQ(empty.value, 200u * 9 * 100);
  for (int i = 0; i < 3; ++i) {
    const Location& l = City->location(i);
    EXPECT_LT(l.age, 100);
    // Repricing a copy with the prices of the quarter must change nothing, which shows that
    // InitNewGame left value and costs in step with the drawn age.
    Location again = l;
    again.Reprice(200, 400);
    EXPECT_EQ(again.value, l.value);
    EXPECT_EQ(again.running_costs, l.running_costs);
  }
  EXPECT_EQ(City->CountOwnerLocations(OWNER_PUBLIC), 1);
  EXPECT_EQ(City->GetOwnerBuildingArea(OWNER_PUBLIC), 9 * 75);
  EXPECT_EQ(City->GetOwnerValue(2), hq.value);
  EXPECT_EQ(City->GetOwnerCosts(2), uint32_t(hq.running_costs));
}

TEST_F(CityTest, RandomLocationAndFaults) {
  City->InitNewGame();
  for (int i = 0; i < 20; ++i) {
    // No location on the map has category 4096, so the draw gives -1. Category 16 fits one lot,
    // and the result is its id, 300, not its index.
    EXPECT_EQ(City->GetRandomLocation(4096), -1);
    EXPECT_EQ(City->GetRandomLocation(16), 300);
    const int16_t b = City->GetRandomBlock();
    EXPECT_TRUE(b == 1 || b == 2);
  }
  EXPECT_EQ(CityNode().GetRandomLocation(0xFFFF), -1);
  expect_fatal([] { City->FindLocationNr(18); }, "ID not found CityNode::FindLocationNr (ID: 18)");
  expect_fatal([] { City->FindBlockNr(3); }, "ID not found CityNode::FindBlockNr (ID: 3)");
  // With three locations the valid indices are 0 to 2, so 3 is the first one past the end.
  expect_fatal([] { City->FindLocationID(3); }, "NR not found CityNode::FindLocationID");
  EXPECT_EQ(City->FindLocationID(2), City->location(2).id);
  expect_fatal(
      [] {
        Block b;
        b.id = 1;
        // Two blocks are already there, so the limit of 100 is hit before the loop ends; the
        // repeated id does not stop Add earlier.
        for (int i = 0; i < 100; ++i) City->Add(b);
      },
      "Too many blocks CityNode::Add");
  expect_fatal(
      [] {
        Location l;
        l.id = 1;
        for (int i = 0; i < 4097; ++i) City->Add(l);
      },
      "Too many locations CityNode::Add");
}

TEST_F(CityTest, DestroyAndResetClearTheState) {
  City->InitNewGame();
  Location& l = City->location(City->FindLocationNr(300));
  // Every flag is set first, so the zero sum below shows that DestroyBuilding clears each of them.
  l.for_sale = l.leased = l.operated = l.under_construction = l.being_demolished = 1;
  l.sale_days = 12;
  Location::DestroyBuilding(l);
  EXPECT_EQ(l.house_type, 1);
  EXPECT_EQ(l.category, 1u);
  EXPECT_EQ(l.house_size, 0);
  EXPECT_EQ(l.for_sale + l.leased + l.operated + l.under_construction + l.being_demolished + l.sale_days, 0);
  // Only the land is left in the value: 200 * 28 * 100 = 560000.
  EXPECT_EQ(l.value, 200u * 28 * 100);
  l.owner = 1;
  l.leased = 1;
  Location::ResetOwner(l);
  EXPECT_GE(l.owner, 7);
  EXPECT_LE(l.owner, 48);
  EXPECT_EQ(l.leased, 0);
}

// Land prices only ever rise, by 5 to 24 percent a raise, at most two raises a month; the
// locations follow them. Ageing adds a year and reprices.
TEST_F(CityTest, MonthlyLandPricesAndAgeing) {
  City->InitNewGame();
  int raises = 0;
  for (int month = 0; month < 300; ++month) {
    int32_t before[CITY_QUARTERS];
    std::copy(std::begin(City->ground_price), std::end(City->ground_price), before);
    City->ChangeQuarterPrices();
    int changed = 0;
    for (int q = 0; q < CITY_QUARTERS; ++q) {
      if (City->ground_price[q] == before[q]) continue;
      ++changed;
      // The bounds apply to last month's price, as raises compound. From 200 a raise must land
      // between 209 and 248; the 1 taken off the lower bound allows for rounding to a whole price.
      EXPECT_GE(City->ground_price[q], int32_t(before[q] * 1.05f) - 1);
      EXPECT_LE(City->ground_price[q], int32_t(before[q] * 1.24f));
    }
    EXPECT_LE(changed, 2);
    raises += changed;
    EXPECT_EQ(City->building_price[0], 400);
  }
  // 300 months at about 0.4 give some 120 raises, and the limits leave half of that on either
  // side.
  EXPECT_GT(raises, 60);    // about 0.4 a month
  EXPECT_LT(raises, 180);
  const Location& l = City->location(0);
  Location check = l;
  check.Reprice(City->ground_price[0], 400);
  EXPECT_EQ(check.value, l.value);
  const uint16_t age = City->location(1).age;
  City->AgeLocations();
  EXPECT_EQ(City->location(1).age, age + 1);
  check = City->location(1);
  check.Reprice(City->ground_price[0], 400);
  EXPECT_EQ(check.value, City->location(1).value);
}

Bytes save_city() {
  std::FILE* f = pc::dos::fopen("C:\\CITY.BIN", "w+b");
  EXPECT_TRUE(City->SaveGameState(f));
  // Closing flushes the stream, so the caller can then read the complete file from the host
  // directory.
  std::fclose(f);
  return {};
}

TEST_F(CityTest, SavedRecordsRoundTripAndDamage) {
  City->InitNewGame();
  City->rent_price[6] = 77;
  City->location(1).last_crime_date = Date(3, 4, 1936);
  City->location(1).permit_hour = 13.5f;
  City->block(1).claimed2 = 1;
  City->block(1).holder2 = 3;
  City->block(1).holder_activity2 = 9;
  save_city();
  const Bytes file = read_bytes(root / "CITY.BIN");
  // Each record carries 8 bytes beyond its own size, 4 of them in front, hence the + 4 in the
  // offsets below. The total is 16912 + 552 + 68 = 17532 bytes.
  ASSERT_EQ(file.size(), 16904u + 8 + 3 * (176 + 8) + 2 * (26 + 8));
  EXPECT_EQ(file[4 + 100], 77);      // rent price of quarter 6
  EXPECT_EQ(file[4 + 112], 3);       // location count
  EXPECT_EQ(file[4 + 16500], 2);     // block count
  const size_t loc1 = 16912 + 184 + 4;
  EXPECT_EQ(file[loc1 + 168], 3);    // last crime date: day, month, year
  EXPECT_EQ(file[loc1 + 170], 4);
  // The year is stored low byte first: 1936 is 0x0790, so 0x90 comes before 0x07.
  EXPECT_EQ(file[loc1 + 172] | file[loc1 + 173] << 8, 1936);

  CityNode back;
  std::FILE* s = stream_of(file);
  ASSERT_TRUE(back.LoadGameState(s));
  std::fclose(s);
  ASSERT_EQ(back.GetLocationCount(), 3);
  EXPECT_EQ(back.rent_price[6], 77);
  for (int i = 0; i < 3; ++i) {
    // Comparing whole record bytes covers the saved fields that the single checks below do not
    // name.
    EXPECT_EQ(qzrec::record_bytes(back.location(i)), qzrec::record_bytes(City->location(i)));
  }
  EXPECT_EQ(back.location(1).last_crime_date.year, 1936);
  EXPECT_EQ(back.block(1).holder_activity2, 9);
  EXPECT_FLOAT_EQ(back.location(1).permit_hour, 13.5f);

  struct Damage {
    const char* what;
    size_t at;
    int value;   // -1: cut there
  };
  const size_t block1 = 16912 + 3 * 184 + 34 + 4;
  // Each entry spoils one spot of a good file. The location count holds 3 in its low byte, so 0x10
  // in the next byte makes it 4099, just past 4096. Owner codes 6 and 49 lie either side of the
  // range 7 to 48.
  const Damage damages[] = {
      {"location count past 4096", 4 + 113, 0x10},
      {"block count past 100", 4 + 16500, 101},
      {"owner code 6", loc1 + 26, 6},
      {"owner code 49", loc1 + 26, 49},
      {"quarter 9", loc1 + 2, 9},
      {"house type 0", loc1 + 8, 0},
      {"block holder 4", block1 + 4, 4},
      {"guard of a location", loc1 - 1, 0},
      {"cut in the blocks", block1 + 10, -1},
  };
  for (const Damage& d : damages) {
    // A new copy for each case keeps one damage from hiding another.
    Bytes bad = file;
    if (d.value < 0)
      bad.resize(d.at);
    else
      bad[d.at] = uint8_t(d.value);
    CityNode kept;
    std::FILE* b = stream_of(bad);
    EXPECT_FALSE(kept.LoadGameState(b)) << d.what;
    std::fclose(b);
    // A failed load must leave the node empty, even when the fault comes in the blocks, after the
    // locations in the file.
    EXPECT_EQ(kept.GetLocationCount(), 0) << d.what;
  }
}

}  // namespace
