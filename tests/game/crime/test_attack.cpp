// The attack on a rival's location with a scripted fight, and the headless fight and its counting.
#include "game/city/citycheck.h"
#include "game/crime/zefight.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeplayer.h"
#include "tests/game/crime/crime_fixture.h"

namespace {

using crime_test::CrimeTest;

// Side A keeps its first `a` fighters standing, side B its first `b`.
class ScriptedResolver : public FightResolver {
 public:
  int a = 0, b = 0, fights = 0;
  size_t size_a = 0, size_b = 0;
  void Fight(TroopList& t, int, bool) override {
    ++fights;
    size_a = t.side_a.size();
    size_b = t.side_b.size();
    for (size_t i = 0; i < t.side_a.size(); ++i) t.side_a[i].status = int(i) < a ? FIGHTER_STANDING : FIGHTER_FALLEN;
    for (size_t i = 0; i < t.side_b.size(); ++i) t.side_b[i].status = int(i) < b ? FIGHTER_STANDING : FIGHTER_FALLEN;
  }
};

class AttackTest : public CrimeTest {
 protected:
  AttackTest() : CrimeTest("attack") {}
  ScriptedResolver fight;
  void SetUp() override {
    CrimeTest::SetUp();
    SetFightResolver(&fight);
  }
  // The attack of slot `by` on location `target`, due now.
  void attack(uint16_t by, int16_t target, bool computer) {
    ActivityNode a = planned(7, 6, target, computer);
    a.computer_crew = 5;
    a.date = Date(31, 12, 1934);
    Activities[by]->AddActivity(a);
    CurrentPlayerAs as{by};
    Activities[by]->NextDay();
  }
  // The numbers of the last K41: persons, dead, wounded.
  std::string k41() {
    const PresentCall c = last(PK_ARTICLE);
    if (c.picture != 41) return "none";
    return c.text.substr(c.text.find('|', c.text.find('|') + 1) + 1);
  }
};

TEST_F(AttackTest, ComputerAgainstTheOnlyHumansUnguardedHeadquarters) {
  game(1);
  place(1, 42, 0);
  attack(2, 1, true);
  EXPECT_EQ(GameStatus->game_over, 1);
  EXPECT_EQ(fight.fights, 0);
  // No fight: the 7 to 13 attackers, and the least dead and wounded.
  const std::string numbers = k41();
  EXPECT_EQ(numbers.substr(numbers.find('|')), "|2|2");
  EXPECT_GE(std::stoi(numbers), 11);
  EXPECT_LE(std::stoi(numbers), 17);
  EXPECT_EQ(Activities[2]->GetCount(), 0);
}

TEST_F(AttackTest, ComputerAgainstAHumanWithGuards) {
  struct Case {
    int standing_a, standing_b;
    bool held;
  } cases[] = {{2, 1, true}, {1, 1, false}, {0, 3, false}};
  for (const Case& c : cases) {
    game(2);
    place(1, 42, 1);
    Player[1]->SetGeld(-5000);
    Player[1]->SetSchwarzgeld(7000);
    for (uint16_t g : {9, 5, 7}) guard(1, 1, g);
    fight.a = c.standing_a;
    fight.b = c.standing_b;
    attack(3, 1, true);
    EXPECT_EQ(fight.size_a, 3u);
    EXPECT_GE(fight.size_b, 7u);
    EXPECT_LE(fight.size_b, 13u);
    EXPECT_EQ(Employees[1]->GetEmployeeCount(), c.standing_a);   // the fallen guards are gone
    EXPECT_EQ(GameStatus->game_over, 0);
    EXPECT_EQ(Player[1]->GetGeld(), -5000);   // held or lost: a debt is not lost
    EXPECT_EQ(Player[1]->GetSchwarzgeld(), c.held ? 7000 : 0);
    EXPECT_EQ(last(PK_ARTICLE).picture, 41);
    RemoveGame();
  }
}

// A human raid on a human rival's headquarters: only what is there changes hands.
TEST_F(AttackTest, HumanRaidTakesOnlyPositiveBalances) {
  game(2);
  place(1, 43, 1);
  Player[1]->SetGeld(-5000);
  Player[1]->SetSchwarzgeld(3000);
  const int32_t money = Player[0]->GetGeld(), black = Player[0]->GetSchwarzgeld();
  crew(0, 7, 1);   // the driver is no fighter
  crew(0, 7, 9);
  attack(0, 1, false);
  EXPECT_EQ(fight.fights, 0);   // no guards: won without a fight
  EXPECT_EQ(Player[0]->GetGeld(), money);
  EXPECT_EQ(Player[0]->GetSchwarzgeld(), black + 3000);
  EXPECT_EQ(Player[1]->GetGeld(), -5000);   // the debt stays with the raided
  EXPECT_EQ(Player[1]->GetSchwarzgeld(), 0);
  EXPECT_EQ(k41(), "5|2|2");
  EXPECT_EQ(Employees[0]->GetEmployeeData(0).state, ' ');
}

// A won raid on a type-5 house moves the rival's workers: nobody passes the labour market twice.
TEST_F(AttackTest, TakenOverWorkersMoveOnce) {
  game(2);
  place(1, 5, 1);
  block(1);
  Block& b = City->block(0);
  b.claimed3 = 1;
  b.holder3 = 1;
  b.holder_activity3 = 4;
  Activities[1]->AddActivity(planned(4, 3, 1));
  crew(1, 4, 3);
  crew(1, 4, 3);
  crew(0, 7, 9);
  const uint16_t market = LabourMarket->GetCount();
  attack(0, 1, false);
  EXPECT_EQ(Employees[1]->GetEmployeeCount(), 0);
  EXPECT_EQ(Activities[1]->GetCount(), 0);
  EXPECT_EQ(b.claimed3, 0);
  ASSERT_EQ(Employees[0]->GetEmployeeCount(), 3);
  EXPECT_EQ(Employees[0]->GetEmployeeData(1).state, ' ');
  EXPECT_EQ(LabourMarket->GetCount(), market);
  EXPECT_TRUE(CheckCityInvariants().empty());
}

TEST_F(AttackTest, HumanAgainstAComputerOrganisation) {
  struct Case {
    int standing_a, standing_b;
    bool won;
  } cases[] = {{1, 0, true}, {2, 2, false}};
  for (const Case& c : cases) {
    game(1);
    place(1, 44, 2);
    crew(0, 7, 1);
    crew(0, 7, 9);
    crew(0, 7, 5);
    fight.a = c.standing_a;
    fight.b = c.standing_b;
    const int32_t black = Player[0]->GetSchwarzgeld();
    attack(0, 1, false);
    EXPECT_EQ(fight.size_a, 2u);   // without the driver
    EXPECT_EQ(Employees[0]->GetEmployeeCount(), 1 + c.standing_a);   // the driver stays
    if (c.won)
      EXPECT_GE(Player[0]->GetSchwarzgeld() - black, 50000);
    else
      EXPECT_EQ(Player[0]->GetSchwarzgeld(), black);
    RemoveGame();
  }
}

// A target that changed hands, or an attack in the special start: only the release.
TEST_F(AttackTest, NothingToAttack) {
  for (int special = 0; special < 2; ++special) {
    game(1);
    place(1, special ? 42 : 12, special ? 2 : 20);   // a private warehouse / a rival headquarters
    SpecialStart = uint8_t(special);
    crew(0, 7, 9);
    attack(0, 1, false);
    EXPECT_EQ(fight.fights, 0);
    EXPECT_EQ(count(PK_ARTICLE), 0u);
    EXPECT_EQ(Employees[0]->GetEmployeeData(0).state, ' ');
    EXPECT_EQ(CrimeCounts.attacks, uint32_t(special + 1));
    RemoveGame();
    SpecialStart = 0;
  }
}

// Two computer organisations: no fight, an article on about every other attack.
TEST_F(AttackTest, BetweenComputerOrganisations) {
  game(1);
  place(1, 12, 3);   // a warehouse of slot 3
  int articles = 0;
  for (int i = 0; i < 40; ++i) {
    presenter.Clear();
    attack(2, 1, true);
    articles += int(count(PK_ARTICLE));
  }
  EXPECT_EQ(fight.fights, 0);
  EXPECT_GT(articles, 8);
  EXPECT_LT(articles, 32);
  EXPECT_EQ(count(PK_MESSAGE), 0u);
}

// A won raid on a human rival's warehouse takes its goods over; a lost one leaves them.
TEST_F(AttackTest, RaidOnAWarehouse) {
  for (int won = 0; won < 2; ++won) {
    game(2);
    place(1, 12, 1);
    Warehouses[0]->AddLager(99, 10000);
    Warehouses[1]->AddLager(1, 10000);
    Warehouses[1]->DistributeGoods(2, 40, 100);
    guard(1, 1, 9);
    crew(0, 7, 9);
    crew(0, 7, 9);
    fight.fights = 0;
    fight.a = won ? 0 : 1;
    fight.b = won ? 2 : 0;
    attack(0, 1, false);
    EXPECT_EQ(fight.fights, 1);
    EXPECT_EQ(Warehouses[0]->GetAmount(2), won ? 40u : 0u) << won;
    EXPECT_EQ(Warehouses[1]->GetAmount(2), won ? 0u : 40u) << won;
    EXPECT_EQ(Employees[1]->GetEmployeeCount(), won ? 0 : 1) << won;
    EXPECT_EQ(Employees[0]->GetEmployeeCount(), won ? 2 : 0) << won;
    RemoveGame();
  }
}

TEST(FightCounting, AtLeastTwoDeadAndWounded) {
  struct Case {
    uint16_t fighters, fallen, persons, dead, wounded;
  } cases[] = {{10, 0, 14, 2, 2}, {10, 3, 12, 2, 2}, {10, 4, 10, 2, 2}, {20, 9, 20, 4, 4}, {0, 0, 4, 2, 2}};
  for (const Case& c : cases) {
    uint16_t p = 0, d = 0, w = 0;
    CountFight(c.fighters, c.fallen, p, d, w);
    EXPECT_EQ(p, c.persons) << c.fighters << " " << c.fallen;
    EXPECT_EQ(d, c.dead);
    EXPECT_EQ(w, c.wounded);
  }
}

TEST(ModelFight, EndsWithOneSideDownOrAfterFiftyRounds) {
  random_state = {5, 6};
  for (int n = 0; n < 20; ++n) {
    TroopList t;
    for (int i = 0; i < 1 + n % 7; ++i) t.side_a.push_back(Fighter{{}, -1, 0, uint8_t(i % 3), uint8_t(n % 5), 0});
    for (int i = 0; i < 1 + n % 5; ++i) t.side_b.push_back(Fighter{{}, -1, 0, 0, 0, 0});
    uint16_t p = 0, d = 0, w = 0;
    const int won = GangFight(t, 0, "", 0, 1, false, p, d, w, true);
    const uint16_t a = Standing(t.side_a), b = Standing(t.side_b);
    EXPECT_TRUE(a == 0 || b == 0) << n;   // these small fights never last 50 rounds
    EXPECT_EQ(won, a > b ? 1 : 0);
    for (const Fighter& f : t.side_a) EXPECT_TRUE(f.status == FIGHTER_STANDING || f.status == FIGHTER_FALLEN);
  }
  // One against one: exactly one is left.
  TroopList none;
  none.side_a.push_back(Fighter{{}, -1, 0, 0, 0, 0});
  none.side_b.push_back(Fighter{{}, -1, 0, 0, 0, 0});
  random_state = {7, 8};
  ModelFightResolver().Fight(none, 0, false);
  EXPECT_EQ(Standing(none.side_a) + Standing(none.side_b), 1);   // 30 % a shot: someone falls
}

}  // namespace
