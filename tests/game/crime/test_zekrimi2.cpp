// Crimes carried out: the success chance, the loot, when activities fall due, the block businesses,
// the attack on a rival's location with a scripted fight, and the computer organisations' planning
// over many days.
#include <set>

#include "game/city/citycheck.h"
#include "game/economy/zefahrze.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zeutils.h"
#include "game/media/zepaper.h"
#include "tests/game/crime/crime_fixture.h"

namespace {

using crime_test::CrimeTest;

class ExecutionTest : public CrimeTest {
 protected:
  ExecutionTest() : CrimeTest("krimi2") {}
};

TEST_F(ExecutionTest, SuccessChance) {
  game(1);
  struct Case {
    const char* what;
    bool computer;
    uint16_t prof;
    bool with_vehicle;
    int16_t quarter;
    uint16_t chance;
  } cases[] = {
      {"a computer organisation", true, 0, false, 0, 30},
      {"no crew, no vehicle: the quarter alone", false, 0, false, 0, 12},        // 90 / 7.25
      {"the best crew without vehicles", false, 49, false, 2, 67},                // (392 + 100) / 7.25
      {"a fast vehicle in full repair", false, 40, true, 0, 111},                 // (320 + 200 + 200 + 90) / 7.25
  };
  for (const Case& c : cases) {
    ActivityNode a = planned(int16_t(&c - cases), 0, 1, c.computer);
    a.quarter = c.quarter;
    if (c.prof) {
      crew(0, a.id, 1, c.prof);
      crew(0, a.id, 5, c.prof);
    }
    if (c.with_vehicle) vehicle(0, a.id, MaxVehicleSpeed(), 100);
    EXPECT_EQ(SuccessChance(a), c.chance) << c.what;
  }
}

// The crew of a human activity is the current player's staff bound to it.
TEST_F(ExecutionTest, CrewOperations) {
  game(1);
  ActivityNode a = planned(3, 8, 1);
  crew(0, 3, 5, 40);
  crew(0, 3, 5, 30, 9);   // a member of another job group counts half
  crew(0, 3, 1, 10);
  crew(0, 4, 5, 49);      // another activity's
  vehicle(0, 3, 100, 60);
  vehicle(0, 3, 50, 81);
  EXPECT_EQ(a.GetCrewCount(), 3);
  EXPECT_EQ(a.GetRoleSkill(5), 27);   // (40 + 15) / 2
  EXPECT_EQ(a.GetNonDriverCount(), 2);
  EXPECT_EQ(a.GetAverageCondition(), 70);
  EXPECT_EQ(a.GetAverageSpeed(), 75);
  EXPECT_EQ(a.GetSeats(), 8);
  ASSERT_NE(a.GetRandomCrewName(1), nullptr);
  EXPECT_EQ(a.GetRandomCrewName(9), nullptr);
  a.killed = 2;
  a.arrested = 2;
  expect_fatal([&] { a.PersonalKilled(); }, "Trying to kill too many personal ActivityNode::PersonalKilled");
  a.arrested = 0;
  a.PersonalKilled();
  EXPECT_EQ(a.GetCrewCount(), 1);
  EXPECT_EQ(Reports[0]->Count(4), 2);
  a.LoseVehicles();
  EXPECT_EQ(Fleet[0]->GetCount(), 0);
  a.Release();
  EXPECT_EQ(a.GetCrewCount(), 0);
  // A computer crew only shrinks, never below 0.
  ActivityNode c = planned(5, 0, 1, true);
  c.computer_crew = 3;
  c.killed = 5;
  c.PersonalKilled();
  EXPECT_EQ(c.computer_crew, 0);
}

TEST_F(ExecutionTest, LootByDaysAndTables) {
  game(1);
  Location& l = place(1, 4, 20, 4);   // type 4: loot factor 2.0, money share 0.7
  ActivityNode a = planned(0, 0, 1, true);
  // Hit today: nothing.
  l.last_crime_date = Today();
  ComputeLoot(a, l);
  EXPECT_EQ(a.loot_money + a.loot_other, 0u);
  // Not hit this month: the whole loot, 4 x (1 +- 30 %) x 5000 x 2.0.
  l.last_crime_date = Date(1, 12, 1934);
  const random_state_t before = random_state;
  const float size = RandomVariationFloat(4.0f, 30.0f);
  random_state = before;
  ComputeLoot(a, l);
  const uint32_t total = uint32_t(double(size) * 5000.0 * 2.0);
  EXPECT_EQ(a.loot_money + a.loot_other, total);
  EXPECT_EQ(a.loot_money, uint32_t(double(total) * double(0.7f)));
  EXPECT_GE(total, 28000u);
  EXPECT_LE(total, 52000u);
  // A type without loot (a headquarters).
  Location& hq = place(2, 42, 1);
  ComputeLoot(a, hq);
  EXPECT_EQ(a.loot_money + a.loot_other, 0u);
  ASSERT_NE(FindLootFactors(38), nullptr);
  EXPECT_FLOAT_EQ(FindLootFactors(38)->a, 5.0f);
  EXPECT_EQ(FindLootFactors(3), nullptr);
  EXPECT_EQ(ProtectionRate(4), 10000u);
  EXPECT_EQ(ProtectionRate(42), 0u);
}

// Which activities fall due, by date and hour; two due ones side by side both go.
TEST_F(ExecutionTest, DueRules) {
  game(1);
  place(1, 2, 20);
  block(1);
  GameStatus->hour = 12.0f;
  const Date today = Today();
  Date yesterday(31, 12, 1934), tomorrow;
  today.Plus(1, tomorrow);
  struct Case {
    const char* what;
    int8_t type;
    Date date;
    float hour;
    bool due;
  } cases[] = {
      {"yesterday", 7, yesterday, 23.0f, true},
      {"today, an hour ago", 7, today, 11.0f, true},
      {"today at this very hour", 7, today, 12.0f, false},
      {"tomorrow", 7, tomorrow, 0.0f, false},
  };
  for (const Case& c : cases) {
    PlayerActivitiesNode& list = *Activities[0];
    ActivityNode a = planned(0, c.type, 1, true);
    a.date = c.date;
    a.hour = c.hour;
    list.AddActivity(a);
    list.AddActivity(planned(1, 7, 1, true));   // due: dated today at 0.0
    list.NextDay();
    EXPECT_EQ(list.GetCount(), c.due ? 0 : 1) << c.what;
    EXPECT_EQ(list.GetExecutedCount(), c.due ? 2 : 1) << c.what;
    while (list.GetCount()) list.DeleteActivity(0);
    list.ResetExecutedCount();
  }
  // Block businesses: a week after their planned day, from their hour on; they stay.
  Date week_ago(25, 12, 1934), six_days(26, 12, 1934);
  struct Weekly {
    Date planned;
    float hour;
    bool due;
  } weekly[] = {{week_ago, 11.0f, true}, {week_ago, 13.0f, false}, {six_days, 0.0f, false}, {Date(1, 12, 1934), 23.0f, true}};
  for (const Weekly& w : weekly) {
    ActivityNode a = planned(3, 3, 1, true);
    a.planned_date = w.planned;
    a.hour = w.hour;
    Activities[0]->AddActivity(a);
    Activities[0]->NextDay();
    ASSERT_EQ(Activities[0]->GetCount(), 1);
    Date moved;
    w.planned.Plus(7, moved);
    EXPECT_TRUE(Activities[0]->Get(0).planned_date.IsEqual(w.due ? moved : w.planned));
    Activities[0]->DeleteActivity(0);
  }
}

// A collection fails about one week in five: the business goes and its claim with it.
TEST_F(ExecutionTest, BlockCollectionUntilItFails) {
  game(1);
  place(1, 4, 20);
  Block& b = block(1);
  b.claimed2 = 1;
  b.holder2 = 0;
  b.holder_activity2 = 0;
  b.success_count = 3;
  Activities[0]->AddActivity(planned(0, 2, 1, true));
  int weeks = 0;
  while (Activities[0]->GetCount() && weeks < 200) {
    ActivityNode& a = Activities[0]->Get(0);
    Date d = a.planned_date;
    d.AddDays(7);
    GameStatus->date = d;
    Activities[0]->NextDay();
    ++weeks;
    if (Activities[0]->GetCount()) {
      EXPECT_EQ(b.success_count, 0);
    }
  }
  EXPECT_EQ(Activities[0]->GetCount(), 0);
  EXPECT_GT(weeks, 1);
  EXPECT_EQ(b.claimed2, 0);
  const uint32_t articles = count(PK_ARTICLE);
  EXPECT_GE(articles, 1u);   // K31 or K32 at the end
  const int16_t g = last(PK_ARTICLE).picture;
  EXPECT_TRUE(g == 31 || g == 32);
}

// A human collection: organisations' properties never pay; the others pay R x 0.25 x crew or refuse.
TEST_F(ExecutionTest, BlockCollectionSheet) {
  game(1);
  place(1, 4, 20);   // R 10000
  place(2, 4, 2);    // an organisation's
  place(3, 3, 20);   // no rate: not listed
  block(1);
  Activities[0]->AddActivity(planned(0, 2, 1));
  for (int i = 0; i < 4; ++i) crew(0, 0, 9);
  int paid = 0, refused = 0;
  for (int week = 0; week < 40; ++week) {
    City->block(0).contested2 = 0;
    ActivityNode& a = Activities[0]->Get(0);
    Date d = a.planned_date;
    d.AddDays(7);
    GameStatus->date = d;
    const int32_t before = Player[0]->GetSchwarzgeld();
    presenter.Clear();
    Activities[0]->NextDay();
    if (count(PK_SHEET) == 1) {
      const int32_t got = Player[0]->GetSchwarzgeld() - before;
      EXPECT_TRUE(got == 10000 || got == 0) << got;   // 10000 x 0.25 x 4
      (got ? paid : refused)++;
      const std::string sheet = last(PK_SHEET).text;
      EXPECT_EQ(std::count(sheet.begin(), sheet.end(), '\n'), 4);   // 2 lines, 2 texts
    }
    if (!Activities[0]->GetCount()) break;
  }
  EXPECT_GT(paid, 0);
}

TEST_F(ExecutionTest, BlockEarningsFactor) {
  struct Case {
    int guards;
    int32_t each;
  } cases[] = {{1, 1350}, {0, 1080}, {3, 1080}};   // 9000 x 0.25 x 0.6, x 1.0 for 1 in 5, else x 0.8
  for (const Case& c : cases) {
    game(1);
    block(1);
    Activities[0]->AddActivity(planned(0, 3, 1));
    for (int i = 0; i < 5; ++i) crew(0, 0, 3, 20);
    for (int i = 0; i < c.guards; ++i) crew(0, 0, 10, 20);
    Date d = Today();
    d.AddDays(7);
    GameStatus->date = d;
    const int32_t before = Player[0]->GetSchwarzgeld();
    Activities[0]->NextDay();
    EXPECT_EQ(Player[0]->GetSchwarzgeld() - before, 5 * c.each) << c.guards;
    RemoveGame();
  }
}

// A removed type loses its crews and claims first.
TEST_F(ExecutionTest, DeletingATypeReleases) {
  game(1);
  Block& b = block(1);
  b.claimed3 = 1;
  b.holder3 = 0;
  b.holder_activity3 = 2;
  Activities[0]->AddActivity(planned(2, 3, 1));
  crew(0, 2, 3);
  Activities[0]->DeleteActivitiesOfType(3);
  EXPECT_EQ(Activities[0]->GetCount(), 0);
  EXPECT_EQ(b.claimed3, 0);
  EXPECT_EQ(Employees[0]->GetEmployeeData(0).state, ' ');
  EXPECT_TRUE(CheckCityInvariants().empty());
}

// Three computer organisations plan and carry out their crimes for a year.
TEST_F(ExecutionTest, ComputerOrganisationsOverAYear) {
  game(1);
  const uint8_t types[] = {2, 4, 5, 6, 7, 9, 12, 13, 14, 20, 34, 38, 1, 1, 19, 28};
  int16_t id = 1;
  for (int16_t blk = 1; blk <= 4; ++blk) {
    block(blk);
    for (uint8_t t : types) {
      place(id, t, int16_t(id % 5 == 0 ? 2 : id % 7 == 0 ? 3 : 7 + id % 40), 4, blk);
      ++id;
    }
  }
  place(id++, 42, 0);
  place(id++, 44, 2);
  NewsPaper = new NewsPaperNode;
  size_t crime_articles = 0, ads = 0;
  std::set<int> kinds;
  for (int day = 0; day < 365; ++day) {
    for (uint16_t s = 1; s < 4; ++s) {
      CurrentPlayerAs as{s};
      Activities[s]->GenerateComputerActivities();
      std::set<int16_t> targets;
      for (int p = 0; p < 4; ++p)
        for (int i = 0; i < Activities[p]->GetCount(); ++i) {
          const ActivityNode& a = Activities[p]->Get(i);
          ASSERT_NE(a.type, 7);
          kinds.insert(a.type);
          if (a.type != 2 && a.type != 3) {
            EXPECT_TRUE(targets.insert(a.target).second) << "twice " << a.target;
          }
        }
      Activities[s]->NextDay();
    }
    City->NextDayComputerPlayers();
    City->NextDayPrivateOwners();
    City->ResolveBlockContests();
    const std::vector<std::string> failed = CheckCityInvariants();
    ASSERT_TRUE(failed.empty()) << day << " " << failed[0];
    // Every ad in the property section stands for a property still on offer.
    for (const auto& ad : NewsPaper->sections[1].articles) {
      ASSERT_GE(City->FindLocationNr(ad->key), 0) << day;
      EXPECT_EQ(loc(ad->key).for_sale, 1) << day << " ad of " << ad->key;
    }
    crime_articles = std::max(crime_articles, NewsPaper->sections[0].articles.size());
    ads = std::max(ads, NewsPaper->sections[1].articles.size());
    GameStatus->date.Increment();
    NewsPaper->NextDay();
  }
  EXPECT_GT(crime_articles, 0u);
  EXPECT_GT(ads, 0u);
  EXPECT_GE(kinds.size(), 8u);
  EXPECT_GT(CrimeCounts.executed, 500u);
  // About one try in five on a rival's claim challenges it.
  ASSERT_GT(CrimeCounts.rival_claims, 50u);
  const double share = double(CrimeCounts.challenges) / CrimeCounts.rival_claims;
  EXPECT_GT(share, 0.1);
  EXPECT_LT(share, 0.3);
  EXPECT_GT(CityCounts.contests, 0u);
  EXPECT_GT(CityCounts.sales, 0u);
  EXPECT_EQ(Player[0]->GetSchwarzgeld(), 0);   // computer crimes never touch money
}

}  // namespace
