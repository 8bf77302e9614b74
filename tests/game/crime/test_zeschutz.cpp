// Protection troops: the saved list, its limits, guards posted and freed, the protection level and
// the counting of a gang fight.
#include <gtest/gtest.h>

#include "game/city/zecity.h"
#include "game/crime/test4.h"
#include "game/crime/zeschutz.h"
#include "game/economy/zelabour.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zestatus.h"
#include "tests/support/zemo_test.h"

namespace {

using namespace zemo_test;

// Builds the few globals the protection code reads: one human player, an empty staff list and a
// city of thirty houses. Tests add staff through hire.
class ProtectionTest : public MachineTest {
 protected:
  ProtectionTest() : MachineTest("protect") {}
  void SetUp() override {
    MachineTest::SetUp();
    GameStatus = new GameStatusNode;
    GameStatus->humans = 1;
    Employees[0] = new PlayerEmployeesNode;
    Player[0] = new PlayerNode;
    // The colour selects the headquarters: 42 + 2 = 44, the house type given only to location 7
    // below.
    Player[0]->colour = 2;
    City = new CityNode;
    for (int16_t id = 1; id <= 30; id++) {
      Location l;
      l.id = id;
      l.house_type = id == 7 ? uint8_t(44) : uint8_t(5);
      l.house_size = 4;
      City->Add(l);
    }
  }
  // The globals outlive each test, so every pointer is cleared after its object is deleted; the
  // base class is torn down last, in reverse of SetUp.
  void TearDown() override {
    delete City;
    City = nullptr;
    delete Player[0];
    Player[0] = nullptr;
    delete Employees[0];
    Employees[0] = nullptr;
    delete GameStatus;
    GameStatus = nullptr;
    MachineTest::TearDown();
  }
  // An employee of the job group, guarding the location when given.
  void hire(uint16_t group, int16_t guarding = -1) {
    LabourerNode l;
    l.jobGroup = group;
    l.fighterKind = group == 9 ? 0 : group == 5 ? 1 : 2;
    // A guard needs both the state and the location. Without a location the employee keeps the
    // defaults and counts as free.
    if (guarding >= 0) {
      l.state = 'S';
      l.guardLocation = guarding;
    }
    Employees[0]->AddEmployee(l);
  }
};

// AddLocation returns the index of the new entry. The headquarters holds index 0, so id 10 gets 1
// and id 28 gets 19, the last of twenty places.
TEST_F(ProtectionTest, TheHeadquartersAndNineteenMoreFillTheList) {
  PlayerSchutztruppenNode p;
  p.GameStart(0);
  ASSERT_EQ(p.count, 1);
  EXPECT_EQ(p.locations[0], 7);   // house type 42 + colour 2
  for (int16_t id = 10; id < 29; id++) EXPECT_EQ(p.AddLocation(id), id - 9);
  EXPECT_EQ(p.count, 20);
  // A full list answers -1 and must stay unchanged, which the Protects calls confirm.
  EXPECT_EQ(p.AddLocation(29), -1);
  EXPECT_FALSE(p.Protects(29));
  EXPECT_TRUE(p.Protects(28));
  // Saved as 42 bytes between two guards, read back the same; a count above 20 is refused.
  std::FILE* f = std::tmpfile();
  ASSERT_TRUE(p.SaveGameState(f));
  Bytes b = contents(f);
  // The 42 bytes are a two-byte count and twenty two-byte locations. After the four-byte guard the
  // count starts at byte 4, the first location at 6 and the second at 8.
  ASSERT_EQ(b.size(), 4u + 42u + 4u);
  EXPECT_EQ(b[4], 20);
  EXPECT_EQ(b[6], 7);
  EXPECT_EQ(b[8], 10);
  // The stream must go back to its start before the same file is read.
  std::rewind(f);
  PlayerSchutztruppenNode q;
  ASSERT_TRUE(q.LoadGameState(f));
  EXPECT_EQ(q.count, 20);
  EXPECT_EQ(q.locations[19], 28);
  std::fclose(f);
  // Only the count changes and both guards stay intact, so the refusal must come from the limit
  // itself.
  b[4] = 21;
  std::FILE* g = stream_of(b);
  PlayerSchutztruppenNode r;
  EXPECT_FALSE(r.LoadGameState(g));
  std::fclose(g);
}

// GameStart isn't called, so the list holds just these three locations and no headquarters.
TEST_F(ProtectionTest, RemovingALocationFreesAllItsGuardsAtOnce) {
  PlayerSchutztruppenNode p;
  p.AddLocation(3);
  p.AddLocation(5);
  p.AddLocation(8);
  // Employees 0 to 4 guard location 5, number 5 guards location 8 and number 6 is free. The checks
  // by index below rely on this order.
  for (int i = 0; i < 4; i++) hire(9, 5);
  hire(5, 5);
  hire(7, 8);
  hire(5);
  EXPECT_EQ(p.GetGuardCount(5), 5);
  EXPECT_EQ(p.GetGuardCount(8), 1);
  p.DeleteLocation(5);
  EXPECT_EQ(p.GetGuardCount(5), 0);
  EXPECT_EQ(p.GetGuardCount(8), 1);
  EXPECT_EQ(p.count, 2);
  // The gap is closed: location 8 moves up from index 2 to 1.
  EXPECT_EQ(p.locations[0], 3);
  EXPECT_EQ(p.locations[1], 8);
  for (uint16_t i = 0; i < 5; i++) EXPECT_EQ(Employees[0]->GetEmployeeData(i).state, ' ');
  // Deleting a location that isn't listed is fatal, so callers must know that it is there.
  expect_fatal([&] { p.DeleteLocation(5); }, "Unable to find LocationID PlayerSchutztruppenNode::DeleteLocation");
  p.DeleteAllLocations();
  EXPECT_EQ(p.count, 0);
  EXPECT_EQ(p.GetGuardCount(8), 0);
}

// The level follows guards in proportion to house size: 1 of 3 still reads 279, 2 of 4 reads 280
// and 2 of 3 already 281. Guards beyond the size add nothing, and size 0 gives the lowest text
// whatever the guards.
TEST(ProtectionRules, GuardsLevelsAndTheSixteenthGuard) {
  EXPECT_TRUE(CanPostGuard(14));
  EXPECT_FALSE(CanPostGuard(15));
  struct row {
    uint16_t guards;
    int16_t size;
    int16_t text;
  };
  for (const row r : {row{0, 4, 278}, row{1, 4, 279}, row{2, 4, 280}, row{3, 4, 281}, row{4, 4, 283},
                      row{9, 4, 283}, row{1, 3, 279}, row{2, 3, 281}, row{5, 0, 278}})
    EXPECT_EQ(ProtectionLevelText(r.guards, r.size), r.text) << r.guards << " of " << r.size;
}

TEST(ProtectionRules, PracticeTroopsSevenAgainstNine) {
  const TroopList t = PracticeTroops();
  ASSERT_EQ(t.side_a.size(), 7u);
  ASSERT_EQ(t.side_b.size(), 9u);
  for (size_t i = 0; i < 7; i++) EXPECT_EQ(t.side_a[i].weapon, i % 3);
  for (size_t i = 0; i < 9; i++) EXPECT_EQ(t.side_b[i].weapon, i % 3);
  EXPECT_EQ(t.side_a[6].klasse, 2);
  EXPECT_STREQ(t.side_a[6].name, "6");
  EXPECT_STREQ(t.side_b[8].name, "28");
  EXPECT_EQ(t.side_b[8].status, 0);
  EXPECT_LT(t.side_b[8].spare, 3);
}

// In the fighter data status 1 is standing and 3 is fallen. Half the fallen count as dead and half
// as wounded, at least 2 each, and whatever is added to reach that minimum also raises the
// persons.
TEST(ProtectionRules, GangFightOutcomeByStandingFighters) {
  const auto troop = [](std::initializer_list<std::pair<uint8_t, uint8_t>> f) {
    std::vector<StreetFighter> v;
    // The pairs are weapon and status; the middle value is the same for everyone.
    for (auto [w, s] : f) v.push_back({w, 2, s});
    return v;
  };
  struct row {
    std::vector<StreetFighter> a, b;
    int16_t outcome;
    uint16_t persons, dead, wounded;
  };
  // Second row: 3 of 7 fell, (7 - 4) / 2 = 1 is raised to 2 dead and 2 wounded, and the two added
  // make 9 persons.
  const row rows[] = {
      // More standing on side B: B wins; 2 fell of 7, (7 - 5) / 2 = 1 dead, raised to 2 and 2.
      {troop({{0, 1}, {1, 1}, {2, 3}}), troop({{0, 3}, {0, 1}, {1, 1}, {2, 1}}), -1, 9, 2, 2},
      {troop({{0, 1}, {1, 1}, {2, 1}}), troop({{0, 3}, {0, 3}, {1, 3}, {2, 1}}), 1, 9, 2, 2},
      // A tie is lost by side A.
      {troop({{0, 1}, {1, 3}}), troop({{0, 1}, {2, 3}}), 0, 6, 2, 2},
      // Nobody falls: still 2 dead and 2 wounded, the persons raised by 4.
      {troop({{0, 1}, {0, 1}}), troop({{1, 1}}), 1, 7, 2, 2},
      // Many fall: (10 - 2) / 2 = 4 dead and wounded.
      {troop({{0, 3}, {0, 3}, {1, 3}, {1, 3}, {2, 1}}), troop({{0, 3}, {0, 3}, {1, 3}, {2, 3}, {2, 1}}), 0, 10, 4, 4},
  };
  for (const row& r : rows) {
    const GangFightResult g = CountGangFight(r.a.data(), uint16_t(r.a.size()), r.b.data(), uint16_t(r.b.size()));
    EXPECT_EQ(g.outcome, r.outcome);
    // Only outcome 1 is a win for side A; both 0 and -1 count as not won.
    EXPECT_EQ(g.a_wins(), r.outcome == 1);
    EXPECT_EQ(g.persons, r.persons);
    EXPECT_EQ(g.dead, r.dead);
    EXPECT_EQ(g.wounded, r.wounded);
  }
  // The first row again, now split by weapon: side B starts with weapons 0, 0, 1 and 2, giving 2,
  // 1, 1, and loses one of weapon 0.
  const GangFightResult g = CountGangFight(rows[0].a.data(), 3, rows[0].b.data(), 4);
  EXPECT_EQ((std::vector<uint16_t>(g.start_b, g.start_b + 3)), (std::vector<uint16_t>{2, 1, 1}));
  EXPECT_EQ((std::vector<uint16_t>(g.fallen_b, g.fallen_b + 3)), (std::vector<uint16_t>{1, 0, 0}));
  EXPECT_EQ((std::vector<uint16_t>(g.fallen_a, g.fallen_a + 3)), (std::vector<uint16_t>{0, 0, 1}));
}

}  // namespace
