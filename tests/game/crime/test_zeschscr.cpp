// The protection department's rules behind its screen: guards posted and withdrawn, the gang fight's
// line-up and outcome as the screens get them, and the practice fight.
#include <gtest/gtest.h>

#include "game/crime/zefight.h"
#include "game/crime/zeschutz.h"
#include "game/economy/zelabour.h"
#include "game/economy/zescreen.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeplayer.h"
#include "tests/game/crime/crime_fixture.h"

namespace {

using crime_test::CrimeTest;

// What the screens were shown, both calls of a gang fight.
class ViewPresenter : public RecordingPresenter {
 public:
  std::vector<gang_fight_view> starts, ends;
  void GangFightStart(const gang_fight_view& v) override { starts.push_back(v); }
  void GangFight(const gang_fight_view& v) override {
    ends.push_back(v);
    RecordingPresenter::GangFight(v);
  }
};

// Side A keeps its fighters of the listed positions standing, side B all but its first `b_fall`.
class Resolver : public FightResolver {
 public:
  std::vector<size_t> a_fall;
  size_t b_fall = 0;
  int kind = -1, fights = 0;
  bool escape = false;
  size_t na = 0, nb = 0;
  void Fight(TroopList& t, int k, bool e) override {
    ++fights;
    kind = k;
    escape = e;
    na = t.side_a.size();
    nb = t.side_b.size();
    for (Fighter& f : t.side_a) f.status = FIGHTER_STANDING;
    for (size_t i : a_fall) t.side_a[i].status = FIGHTER_FALLEN;
    for (size_t i = 0; i < t.side_b.size(); ++i) t.side_b[i].status = i < b_fall ? FIGHTER_FALLEN : FIGHTER_STANDING;
  }
};

class ProtectionScreenTest : public CrimeTest {
 protected:
  ProtectionScreenTest() : CrimeTest("protscr") {}
  ViewPresenter views;
  Resolver fight;
  void SetUp() override {
    CrimeTest::SetUp();
    std::map<int, std::string> g = game_test::general_lines();
    for (auto [n, a] : crime_test::kGeneralArgs) g[n] = crime_test::line_of(n, a);
    g[462] = "refused";
    g[488] = "practice";
    g[489] = "police";
    g[490] = "tie";
    game_test::set_text(GeneralTexts, 600, g);
    SetPresenter(&views);
    SetFightResolver(&fight);
  }
  void TearDown() override {
    SetScreenBoxHook(nullptr);
    CrimeTest::TearDown();
  }
  static void staff(std::initializer_list<std::pair<uint16_t, char>> people) {
    for (auto [group, state] : people) {
      LabourerNode l;
      l.jobGroup = group;
      l.fighterKind = group == 9 ? 0 : group == 5 ? 1 : group == 7 ? 2 : 3;
      l.state = state;
      l.guardLocation = state == 'S' ? 7 : -1;
      Employees[0]->AddEmployee(l);
    }
  }
};

TEST_F(ProtectionScreenTest, TheSixteenthGuardIsRefusedAndOnlyFreeFightersArePosted) {
  game(1);
  // Fourteen guards at location 7; then free fighters of groups 9, 5, 7, a driver (3), one busy.
  for (int i = 0; i < 14; ++i) staff({{9, 'S'}});
  staff({{5, ' '}, {7, ' '}, {3, ' '}, {9, 'E'}});
  PlayerEmployeesNode& e = *Employees[0];
  // The employees' places in the list by group and state.
  const auto find = [&e](uint16_t group, char state) {
    for (uint16_t i = 0; i < e.GetEmployeeCount(); ++i)
      if (e.GetEmployeeData(i).jobGroup == group && e.GetEmployeeData(i).state == state) return i;
    return uint16_t(999);
  };
  const uint16_t guard = find(9, 'S'), g5 = find(5, ' '), g7 = find(7, ' '), driver = find(3, ' '),
                 busy = find(9, 'E');
  struct row {
    uint16_t employee;
    int16_t location;
    int result;
  };
  for (const row r : {row{driver, 7, 0},    // job group 3 guards nothing
                      row{busy, 7, 0},      // on an activity: not changed
                      row{g5, 7, 1},        // the 15th guard
                      row{g7, 7, -1},       // the 16th: refused
                      row{driver, 7, -1},   // refused before anything else is asked
                      row{g7, 8, 1},        // elsewhere there is room
                      row{guard, 8, 0},     // already a guard
                      row{999, 8, 0}}) {    // no such employee
    EXPECT_EQ(PostGuard(e, r.employee, r.location), r.result) << r.employee << " at " << r.location;
  }
  EXPECT_EQ(e.GetEmployeeData(g5).guardLocation, 7);
  EXPECT_EQ(e.GetEmployeeData(g7).guardLocation, 8);
  EXPECT_EQ(e.GetEmployeeData(busy).state, 'E');
  // Withdrawing frees a guard; anybody else stays as is.
  WithdrawGuard(e, g5);
  EXPECT_EQ(e.GetEmployeeData(g5).state, ' ');
  EXPECT_EQ(e.GetEmployeeData(g5).guardLocation, -1);
  WithdrawGuard(e, busy);
  EXPECT_EQ(e.GetEmployeeData(busy).state, 'E');
  EXPECT_EQ(PostGuard(e, g5, 7), 1);   // the freed place is taken again
}

TEST_F(ProtectionScreenTest, TheOutcomeScreenForMoreEqualAndFewerStanding) {
  game(1);
  struct row {
    uint16_t a, b;
    int colour_b;
    int16_t picture, backdrop;
    const char* winner;
  };
  // Owner names: colour c is line c + 1, "N<c + 1>".
  for (const row r : {row{3, 2, 1, 75, 81, "N3"}, row{2, 2, 1, 75, 81, "tie"}, row{1, 2, 1, 73, 79, "N2"},
                      row{0, 4, -1, 73, 79, "tie"}, row{5, 4, -1, 75, 81, "N3"}, row{0, 0, -1, 75, 81, "tie"}}) {
    gang_fight_view v;
    v.colour_a = 2;
    v.colour_b = r.colour_b;
    v.standing_a = r.a;
    v.standing_b = r.b;
    const gang_fight_outcome o = GangFightOutcome(v);
    EXPECT_EQ(o.picture, r.picture) << r.a << ":" << r.b;
    EXPECT_EQ(o.backdrop, r.backdrop) << r.a << ":" << r.b;
    EXPECT_EQ(o.winner, r.winner) << r.a << ":" << r.b;
  }
}

TEST_F(ProtectionScreenTest, TheScreensGetTheSidesBeforeAndTheFallenAfterTheFight) {
  game(1);
  TroopList t;
  for (uint8_t w : {0, 1, 2, 0, 2}) t.side_a.push_back(Fighter{{}, -1, 0, w, 2, 0});
  for (uint8_t w : {1, 1, 0}) t.side_b.push_back(Fighter{{}, -1, 0, w, 1, 0});
  fight.a_fall = {2, 3};   // a grenade thrower and a revolver
  fight.b_fall = 2;        // both with a tommy gun
  uint16_t persons = 0, dead = 0, wounded = 0;
  EXPECT_EQ(GangFight(t, 1, "Lager", 2, 0, false, persons, dead, wounded, false), 1);
  ASSERT_EQ(views.starts.size(), 1u);
  ASSERT_EQ(views.ends.size(), 1u);
  const gang_fight_view& s = views.starts[0];
  EXPECT_EQ(s.label, "Lager");
  EXPECT_EQ(s.colour_a, 2);
  EXPECT_EQ(s.colour_b, 0);
  EXPECT_FALSE(s.a_attacks);
  EXPECT_EQ((std::vector<uint16_t>(s.start_a, s.start_a + 3)), (std::vector<uint16_t>{2, 1, 2}));
  EXPECT_EQ((std::vector<uint16_t>(s.start_b, s.start_b + 3)), (std::vector<uint16_t>{1, 2, 0}));
  EXPECT_EQ((std::vector<uint16_t>(s.fallen_a, s.fallen_a + 3)), (std::vector<uint16_t>{0, 0, 0}));
  const gang_fight_view& e = views.ends[0];
  EXPECT_EQ((std::vector<uint16_t>(e.fallen_a, e.fallen_a + 3)), (std::vector<uint16_t>{1, 0, 1}));
  EXPECT_EQ((std::vector<uint16_t>(e.fallen_b, e.fallen_b + 3)), (std::vector<uint16_t>{0, 2, 0}));
  EXPECT_EQ(e.standing_a, 3);
  EXPECT_EQ(e.standing_b, 1);
  EXPECT_EQ(views.lines().back(), "fight 3 1");
  // 8 fighters, 4 fallen: 2 dead and 2 wounded.
  EXPECT_EQ(persons, 8);
  EXPECT_EQ(dead, 2);
  EXPECT_EQ(wounded, 2);
}

TEST_F(ProtectionScreenTest, ThePracticeFightSevenAgainstTheNinePoliceChangesNothing) {
  game(1);
  Player[0]->colour = 3;
  const int32_t money = Player[0]->GetGeld();
  const float hour = GameStatus->hour;
  PracticeFight();
  EXPECT_EQ(fight.fights, 1);
  EXPECT_EQ(fight.na, 7u);
  EXPECT_EQ(fight.nb, 9u);
  EXPECT_TRUE(fight.escape);
  EXPECT_GE(fight.kind, 0);
  EXPECT_LE(fight.kind, 2);
  ASSERT_EQ(views.starts.size(), 1u);
  const gang_fight_view& v = views.starts[0];
  EXPECT_EQ(v.label, "practice");
  EXPECT_EQ(v.colour_a, 3);
  EXPECT_EQ(v.colour_b, -1);
  EXPECT_TRUE(v.a_attacks);
  EXPECT_EQ(Player[0]->GetGeld(), money);
  EXPECT_EQ(GameStatus->hour, hour);
  EXPECT_EQ(Employees[0]->GetEmployeeCount(), 0);
}

TEST_F(ProtectionScreenTest, NoPracticeFightInTheSpecialStart) {
  game(1);
  SpecialStart = 1;
  static std::string said;
  SetScreenBoxHook([](const char* text, bool) -> int16_t {
    said = text;
    return 1;
  });
  PracticeFight();
  SpecialStart = 0;
  EXPECT_EQ(said, "refused");
  EXPECT_EQ(fight.fights, 0);
  EXPECT_TRUE(views.starts.empty());
}

}  // namespace
