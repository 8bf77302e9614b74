// The planning rules: the crew a plan needs, its hour, the order of the checks, the crew rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "engine/core/qzrandom.h"
#include "game/crime/zekrimi.h"
#include "game/crime/zeplan.h"

namespace {

// PlanNeeds writes its four counts through a plain array. Copying them into a vector lets one
// comparison cover all four slots, so a stray count in an unused role fails too.
std::vector<uint16_t> needs(int8_t type, const PlanTarget& t) {
  uint16_t n[4];
  PlanNeeds(type, ActivityTypes[type], t, n);
  return {n[0], n[1], n[2], n[3]};
}

// The target's second value is the house size. The last two act as a share for block activities: 9
// of 20 gives 20 x 9 / 20 = 9 and 5 x 9 / 20 = 2.25, which ends as 2.
TEST(PlanRules, NeedsByTypeAndTarget) {
  PlanTarget house{true, 8, 0, 0};
  // Type 0 at a house of size 8: 2 x 8 x 0.25 = 4 of job group 5, no driver until vehicles come.
  EXPECT_EQ(needs(0, house), (std::vector<uint16_t>{0, 4, 0, 0}));
  EXPECT_EQ(needs(1, PlanTarget{true, 3, 0, 0}), (std::vector<uint16_t>{0, 0, 1, 0}));
  // Attacks need the base crew, whatever the house.
  EXPECT_EQ(needs(6, house), (std::vector<uint16_t>{0, 6, 4, 2}));
  // Block activities: the largest block needs 20 and 5, a tiny one 5 and 1; type 2 15 at most.
  EXPECT_EQ(needs(3, PlanTarget{true, 0, 12, 12}), (std::vector<uint16_t>{20, 5, 0, 0}));
  // The lower limits apply here: 20 x 1 / 20 = 1 is raised to 5, and 5 x 1 / 20 = 0.25 becomes 1.
  EXPECT_EQ(needs(3, PlanTarget{true, 0, 1, 20}), (std::vector<uint16_t>{5, 1, 0, 0}));
  EXPECT_EQ(needs(3, PlanTarget{true, 0, 9, 20}), (std::vector<uint16_t>{9, 2, 0, 0}));
  EXPECT_EQ(needs(2, PlanTarget{true, 0, 12, 12}), (std::vector<uint16_t>{15, 0, 0, 0}));
  // 15 x 2 / 12 = 2.5 lies below the minimum, so type 2 also ends at 5.
  EXPECT_EQ(needs(2, PlanTarget{true, 0, 2, 12}), (std::vector<uint16_t>{5, 0, 0, 0}));
  // No target: nothing.
  EXPECT_EQ(needs(0, PlanTarget{}), (std::vector<uint16_t>{0, 0, 0, 0}));
}

// The window gives only its length, not its start: 10.0 to 24.0 is 14 hours, so the hours run from
// 9.0 to 23.0 and may fall before the window opens.
TEST(PlanRules, TheHourCountsFromNineOverTheWindowsLength) {
  // The fixed seed makes the draws repeatable; the bounds near the edges below depend on how the
  // draws spread.
  random_seed(2, 3);
  // Both start outside the possible range, so the first draw replaces them.
  float lo = 99, hi = 0;
  for (int i = 0; i < 2000; i++) {
    const float h = PlanHour(8, ActivityTypes[8]);   // window 10.0 .. 24.0: 14 hours long
    lo = std::min(lo, h);
    hi = std::max(hi, h);
  }
  // The outer bounds must hold for every draw. The inner ones, half an hour from each edge, show
  // that the 2000 draws fill the whole range and don't cluster.
  EXPECT_GE(lo, 9.0f);
  EXPECT_LT(lo, 9.5f);
  EXPECT_GT(hi, 22.5f);
  EXPECT_LT(hi, 23.0f);
  EXPECT_EQ(PlanHour(6, ActivityTypes[6]), 9.0f);
  for (int i = 0; i < 200; i++) EXPECT_LT(PlanHour(3, ActivityTypes[3]), 21.0f);
}

// Several rows break two rules at once, and the text returned shows which check comes first:
// target 195, crew 196, drivers 106, seats 107, then too small a crew 194. A result of 0 means
// that nothing is objected to.
TEST(PlanRules, ChecksInTheirOrder) {
  // The base plan passes every check: two drivers for two vehicles, four others where four are
  // needed, and eight seats for six people.
  PlanState ok;
  ok.has_target = true;
  ok.role_count = 2;
  ok.members[0] = 2;
  ok.members[1] = 4;
  ok.need[1] = 4;
  ok.non_drivers = 4;
  ok.drivers = 2;
  ok.vehicles = 2;
  ok.seats = 8;
  struct row {
    const char* what;
    int8_t type;
    std::function<void(PlanState&)> change;
    int16_t text;
  };
  // With one driver and one seat the answer is 106, so drivers are checked before seats. With
  // three seats and one member where four are needed it is 107, so seats come before crew size.
  const row rows[] = {
      {"all hold", 0, [](PlanState&) {}, 0},
      {"no target first", 0, [](PlanState& p) { p.has_target = false; p.non_drivers = 0; }, 195},
      {"no crew", 0, [](PlanState& p) { p.non_drivers = 0; p.drivers = 0; }, 196},
      {"an empty role", 0, [](PlanState& p) { p.members[0] = 0; p.drivers = 0; }, 196},
      {"drivers short", 0, [](PlanState& p) { p.drivers = 1; p.seats = 1; }, 106},
      {"seats short", 0, [](PlanState& p) { p.seats = 3; p.members[1] = 1; }, 107},
      {"blocks have no vehicles", 3, [](PlanState& p) { p.drivers = 0; p.seats = 0; }, 0},
      {"crew short asks", 0, [](PlanState& p) { p.members[1] = 3; }, 194},
  };
  for (const row& r : rows) {
    // Each row changes its own copy, so one row's damage can't leak into the next.
    PlanState p = ok;
    r.change(p);
    EXPECT_EQ(PlanCheck(r.type, p), r.text) << r.what;
  }
}

// A role takes up to twice its need, so with a need of 4 the eighth member is accepted and the
// ninth refused. Role 1 is exempt from this, but an attack's limit of 15 non-drivers stops drivers
// too.
TEST(PlanRules, CrewRules) {
  struct row {
    const char* what;
    int8_t type;
    // The role is named by the job group it asks for; the group is that of the employee offered.
    uint8_t role, group;
    // Members and non-drivers are counted before the new one joins, so 14 non-drivers means that
    // the 15th is being asked about.
    uint16_t members, need;
    uint32_t non_drivers;
    bool accepted;
  };
  const row rows[] = {
      {"group 5 into its role", 0, 5, 5, 0, 4, 0, true},
      {"group 9 into a role of group 5", 0, 5, 9, 0, 4, 0, true},
      {"group 5 into the role of group 3", 3, 3, 5, 0, 20, 0, false},
      {"group 3 into a role of group 10", 3, 10, 3, 0, 5, 0, false},
      {"group 3 into its role", 3, 3, 3, 19, 20, 19, true},
      {"up to twice the need", 0, 5, 5, 7, 4, 7, true},
      {"not beyond", 0, 5, 5, 8, 4, 8, false},
      {"drivers without limit", 0, 1, 1, 9, 0, 0, true},
      {"the 15th fighter of an attack", 6, 9, 9, 5, 6, 14, true},
      {"the 16th", 6, 9, 9, 5, 6, 15, false},
      {"the 16th however many drivers", 6, 1, 1, 5, 0, 15, false},
  };
  for (const row& r : rows)
    EXPECT_EQ(CrewAccepts(r.type, r.role, r.group, r.members, r.need, r.non_drivers), r.accepted) << r.what;
}

}  // namespace

namespace {

// Who owns the place matters as much as its category: the player's own property offers nothing
// unless it is let, which gives type 9, and a rival's warehouse offers 6 where a public one offers
// 4 and 10. The order of the types is compared as well.
TEST(PlanScreen, OfferedTypesByCategoryAndOwner) {
  struct row {
    const char* what;
    uint32_t category;
    int16_t owner;
    bool leased;
    uint8_t house_type;
    std::vector<int8_t> types;
  };
  // The current player is 1.
  const row rows[] = {
      {"a private shop", 32, 7, false, 9, {5, 4, 8, 10}},
      {"the player's own shop", 32, 1, false, 9, {}},
      {"a rival's shop", 32, 2, false, 9, {5, 4, 8}},
      {"a let house of the player", 2, 1, true, 3, {9}},
      {"a private house", 2, 20, false, 3, {10, 8, 4}},
      {"a street corner", 4, 5, false, 2, {0, 1}},
      {"a rival's warehouse", 64, 0, false, 6, {6}},
      {"a public warehouse", 64, 5, false, 6, {4, 10}},
      {"a private category 256", 256, 9, false, 6, {4, 8, 10}},
      {"a private club", 512, 30, false, 8, {5, 10, 8}},
      {"a let club of the player", 512, 1, true, 8, {9}},
      {"a rival's house of type 5", 1024, 3, false, 5, {6, 8}},
      {"a rival's other house", 1024, 3, false, 7, {8}},
      {"a rival's headquarters", 2048, 0, false, 42, {6}},
      {"the player's headquarters", 2048, 1, false, 43, {}},
      {"an empty lot", 1, 7, false, 1, {}},
  };
  for (const row& r : rows) {
    LocationPanelInput in;
    in.category = r.category;
    in.owner = r.owner;
    in.player = 1;
    in.leased = r.leased;
    in.house_type = r.house_type;
    // Only the first n entries are filled, so the comparison must stop at the returned count.
    int8_t t[4];
    const int16_t n = OfferedTypes(in, t);
    EXPECT_EQ(std::vector<int8_t>(t, t + n), r.types) << r.what;
    // Aimed at by anyone: nothing; by the player: only the open button, no types either.
    in.aimed_by_anyone = true;
    EXPECT_EQ(OfferedTypes(in, t), 0) << r.what;
    // Cleared again so that the player's own flag alone has to empty the list.
    in.aimed_by_anyone = false;
    in.aimed_by_player = true;
    EXPECT_EQ(OfferedTypes(in, t), 0) << r.what;
  }
  EXPECT_FALSE(PanelOpens(1));
  EXPECT_FALSE(PanelOpens(46));
  EXPECT_TRUE(PanelOpens(5));
}

// The player is number 1 throughout. Opening is possible for the holder, with label 1, and for the
// contester, with label 408. Planning needs a block that is unclaimed, or held by a rival and not
// yet contested.
TEST(PlanScreen, BlockPanelButtons) {
  struct row {
    const char* what;
    // In order: claimed, contested, holder and contester, with -1 for nobody.
    BlockSlot slot;
    bool open_active;
    int16_t open_label;
    bool plan_active;
    int16_t plan_label;
  };
  const row rows[] = {
      {"unclaimed", {false, false, -1, -1}, false, 0, true, 1},
      {"held by the player", {true, false, 1, -1}, true, 1, false, 0},
      {"held by a rival", {true, false, 2, -1}, false, 0, true, 408},
      {"contested by the player", {true, true, 2, 1}, true, 408, false, 0},
      {"contested by others", {true, true, 2, 3}, false, 0, false, 0},
      {"held by the player, contested", {true, true, 1, 3}, true, 1, false, 0},
  };
  for (const row& r : rows) {
    const BlockPanel b = BlockPanelFor(r.slot, 1);
    EXPECT_EQ(b.open_active, r.open_active) << r.what;
    EXPECT_EQ(b.open_label, r.open_label) << r.what;
    EXPECT_EQ(b.plan_active, r.plan_active) << r.what;
    EXPECT_EQ(b.plan_label, r.plan_label) << r.what;
  }
}

}  // namespace
