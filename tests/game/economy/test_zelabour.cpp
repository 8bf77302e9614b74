// The labourers, the labour market and the employees.
#include <gtest/gtest.h>

#include <set>

#include "engine/core/qzrandom.h"
#include "game/economy/zelabour.h"
#include "game/frame/zeplayer.h"
#include "tests/game/economy/economy_fixture.h"

namespace {

using economy_test::Bytes;
using economy_test::lab;
using economy_test::labourers;
using zemo_test::operator+;

class LabourTest : public economy_test::EconomyTest {
 protected:
  LabourTest() : EconomyTest("glabour") {}
};

// Reduces the list to its job groups in their order, so that one comparison checks both the
// content and the grouping.
std::vector<uint16_t> groups(PlayerEmployeesNode& e) {
  std::vector<uint16_t> g;
  for (uint16_t i = 0; i < e.GetEmployeeCount(); ++i) g.push_back(e.GetEmployeeData(i).jobGroup);
  return g;
}

// A labourer with just names and a group; the wage stays 0 until SetWage is called. snprintf cuts
// a long name and still ends it with a zero byte.
LabourerNode person(uint16_t group, const char* first = "A") {
  LabourerNode r;
  std::snprintf(r.firstName, sizeof r.firstName, "%s", first);
  std::snprintf(r.lastName, sizeof r.lastName, "B");
  r.jobGroup = group;
  return r;
}

TEST_F(LabourTest, WagesClassesAndSkill) {
  struct Case {
    uint16_t group, prof;
    uint32_t wage;
  } cases[] = {{0, 40, 4000}, {0, 2, 200}, {8, 49, 39200}, {3, 33, 5940}, {11, 40, 0}, {6, 0, 0}};
  // The wage is the skill times a rate of the group: 4000 / 40 = 100 for group 0, 5940 / 33 = 180
  // for group 3 and 39200 / 49 = 800 for group 8. Group 11 is paid nothing at any skill.
  for (const Case& c : cases) EXPECT_EQ(WageFor(c.group, c.prof), c.wage) << c.group << " " << c.prof;
  // Each class covers ten points of skill. The highest skill is 49, so there are five classes and
  // 50 is already fatal.
  for (uint16_t p : {0, 9, 10, 49}) EXPECT_EQ(GetRoughProfessionality(p), p / 10);
  expect_fatal([] { GetRoughProfessionality(50); }, "Invalid professionality LabourerNode::GetRoughProfessionality");

  LabourerNode r = person(0);
  r.professionality = 45;
  r.learning = 3;
  // The gain is the argument times the learning value: 45 + 10 x 3 = 75, held at 49.
  r.AddProfessionality(10);
  EXPECT_EQ(r.professionality, 49);
  r.professionality = 10;
  r.learning = 60000;   // n x learning beyond 16 bits
  r.AddProfessionality(10);
  EXPECT_EQ(r.professionality, 49);
  r.learning = 1;
  r.professionality = 20;
  r.AddProfessionality(10);
  EXPECT_EQ(r.professionality, 30);
  // Whoever raises the skill has to set the wage anew; the training does this when it ends.
  EXPECT_EQ(r.wage, 0u) << "skill alone leaves the wage";

  // Groups 9, 5 and 7 are the fighters of kind 0, 1 and 2. All others are 3, which CountGuards
  // leaves out.
  const uint8_t kinds[kJobGroups] = {3, 3, 3, 3, 3, 1, 3, 2, 3, 0, 3, 3};
  for (uint16_t g = 0; g < kJobGroups; ++g) EXPECT_EQ(FighterKindOf(g), kinds[g]) << g;
}

TEST_F(LabourTest, ListsStayGrouped) {
  PlayerEmployeesNode e;
  EXPECT_EQ(e.AddEmployee(person(3, "a")), 0);
  EXPECT_EQ(e.AddEmployee(person(1, "b")), 1);
  // A newcomer goes behind the last one of the same group, and the return value is that place.
  // Here the c goes to index 1 and pushes the b to 2, so indexes taken earlier may be out of date.
  EXPECT_EQ(e.AddEmployee(person(3, "c")), 1);
  EXPECT_EQ(groups(e), (std::vector<uint16_t>{3, 3, 1}));
  EXPECT_STREQ(e.GetEmployeeData(1).firstName, "c") << "behind the run, not at the end";
  e.AddEmployee(person(7));
  e.AddEmployee(person(1));
  EXPECT_EQ(groups(e), (std::vector<uint16_t>{3, 3, 1, 1, 7}));

  // Dismissing a whole group looks at the same position again after each removal.
  market({});
  // Those dismissed go to the labour market, so one has to exist, even if it is empty.
  e.DeleteGroupEmployees(3);
  EXPECT_EQ(groups(e), (std::vector<uint16_t>{1, 1, 7}));
  EXPECT_EQ(LabourMarket->GetCount(), 2);
  e.DeleteGroupEmployees(1);
  EXPECT_EQ(groups(e), (std::vector<uint16_t>{7}));
  // The market received 3, 3, 1, 1 in that order, so group 1 begins at index 2. A group nobody
  // belongs to gives -1.
  EXPECT_EQ(LabourMarket->FindFirstOfGroup(1), 2);
  EXPECT_EQ(LabourMarket->FindFirstOfGroup(5), -1);

  PlayerEmployeesNode other;
  other.AddEmployee(person(4));
  other.AddEmployee(person(7, "x"));
  other.AddEmployee(person(7, "y"));
  // Returns how many were copied. Other groups, here the 4, are left out, and the source list
  // keeps its people.
  EXPECT_EQ(e.CopyGroupEmployees(other, 7), 2);
  EXPECT_EQ(groups(e), (std::vector<uint16_t>{7, 7, 7}));
  EXPECT_EQ(other.GetEmployeeCount(), 3) << "the caller dismisses them there";
}

TEST_F(LabourTest, DismissalHandsTheRecordBack) {
  market({lab("Max", "Muster", 4, 30, 2)});
  PlayerEmployeesNode e;
  // The return value is the number that could not be hired, so 0 means the order was filled.
  EXPECT_EQ(e.HireFromMarket(4, 1), 0);
  EXPECT_EQ(LabourMarket->GetCount(), 0);
  LabourerNode& r = e.GetEmployeeData(0);
  // Marks the man as busy on a job. All of this has to be wiped on dismissal, or the market would
  // offer somebody still bound to an old activity.
  r.state = 'E';
  r.activityId = 7;
  r.activities = 5;
  e.DeleteEmployee(0);
  EXPECT_EQ(e.GetEmployeeCount(), 0);
  ASSERT_EQ(LabourMarket->GetCount(), 1);
  const LabourerNode& back = LabourMarket->GetLabourerData(0);
  EXPECT_STREQ(back.firstName, "Max");
  EXPECT_EQ(back.state, ' ');
  EXPECT_EQ(back.activityId, -1);
  EXPECT_EQ(back.activities, 0);
  EXPECT_EQ(back.applicant, 0);
}

TEST_F(LabourTest, HiringFromTheMarket) {
  market(labourers(3, 2) + labourers(4, 1));
  // Hiring stamps the day's date into the record, so the date is set first.
  GameStatus->date.Set(3, 4, 1936);
  PlayerEmployeesNode e;
  // Five are wanted and the market has two of group 3. Both are hired, and the three still lacking
  // are returned.
  EXPECT_EQ(e.HireFromMarket(3, 5), 3);
  EXPECT_EQ(e.GetEmployeeCount(), 2);
  EXPECT_EQ(LabourMarket->GetCount(), 1);
  EXPECT_EQ(LabourMarket->FindFirstOfGroup(3), -1);
  EXPECT_TRUE(e.GetEmployeeData(1).hired.IsEqual(Date(3, 4, 1936)));
}

TEST_F(LabourTest, GameStartStaff) {
  std::vector<std::string> table;
  for (int g = 0; g < kJobGroups; ++g) table = table + labourers(g, 12);
  // The third pass repeats the normal start after the special one, to show that nothing of it
  // remains. It also leaves the global at 0 for the checks behind the loop.
  for (uint8_t special : {0, 1, 0}) {
    SpecialStart = special;
    market(table);
    PlayerEmployeesNode e;
    e.GameStart(0);
    uint16_t per_group[kJobGroups] = {};
    for (uint16_t g : groups(e)) ++per_group[g];
    const uint16_t* want = special ? kSpecialStartStaff : kStartStaff[0];
    // The market offers 12 of each group, so a larger wish ends at 12.
    for (int g = 0; g < kJobGroups; ++g) EXPECT_EQ(per_group[g], std::min<uint16_t>(want[g], 12)) << g;
    // Nobody is lost or doubled: market and staff together still make 12 x 12 = 144.
    EXPECT_EQ(LabourMarket->GetCount() + e.GetEmployeeCount(), 12 * kJobGroups);
  }
  // Mode 2 hires no group 7 or 8; a market without a group skips those hires.
  market(labourers(3, 1) + labourers(7, 3));
  PlayerEmployeesNode e;
  e.GameStart(2);
  EXPECT_EQ(groups(e), (std::vector<uint16_t>{3}));
  expect_fatal([] { PlayerEmployeesNode().GameStart(4); }, "Illegal GameStartMode PlayerEmployeesNode::GameStart");
}

TEST_F(LabourTest, TableReading) {
  // Loading draws a description line for each labourer, so both texts must be set before the
  // market is built.
  SetEconomyText(6, {"d1", "d2", "d3", "d4"});
  SetEconomyText(7, {"e1"});
  market({"# a comment - x - 1 - 1 - 1", lab("Abcdefghijkl", "Short", 1, 20, 1), lab("Ok", "Abcdefghijklm", 1, 20, 1),
          lab("Anna", "Berg", 3, 55, 2), lab("Bert", "Cole", 5, 40, 3)});
  // Of the five rows two are taken. The comment row is skipped, and the names with 12 and 13
  // letters are logged and dropped without ending the program.
  ASSERT_EQ(LabourMarket->GetCount(), 2);
  const LabourerNode& a = LabourMarket->GetLabourerData(0);
  EXPECT_STREQ(a.firstName, "Anna");
  EXPECT_EQ(a.professionality, 55) << "kept, logged";
  // Group 3 draws from text 7, which has a single line here, so the result is certain. Others draw
  // from the four lines of text 6.
  EXPECT_EQ(a.descriptionLine, 1) << "group 3 draws from its own text";
  const LabourerNode& b = LabourMarket->GetLabourerData(1);
  // 40 points at a rate of 160 for group 5.
  EXPECT_EQ(b.wage, 6400u);
  EXPECT_EQ(b.fighterKind, 1);
  EXPECT_EQ(b.employer, -1);
  EXPECT_EQ(b.activityId, -1);
  EXPECT_EQ(b.state, ' ');
  EXPECT_GE(b.descriptionLine, 1);
  EXPECT_LE(b.descriptionLine, 4);
  EXPECT_TRUE(b.hired.IsEqual(Date(1, 1, 1900)));
  const std::string l = log();
  EXPECT_NE(l.find("FirstName to long (2-12) LabourMarketNode::LoadInitialValues"), std::string::npos) << l;
  EXPECT_NE(l.find("LastName to long (3-13) LabourMarketNode::LoadInitialValues"), std::string::npos) << l;
  // A skill of 55 is over the limit of 49, yet it is reported and kept. Anna's is the fourth row,
  // because skipped rows are counted too.
  EXPECT_NE(l.find("Invalid Professionality (Lab 4) LabourMarketNode::LoadInitialValues"), std::string::npos) << l;

  expect_fatal([] { LabourMarket->LoadInitialValues(); }, "cannot load Labourermarket LabourMarketNode::LoadInitialValues");
  // The first row lacks its last field, the second names group 12 where 11 is the highest. Either
  // one ends the program, unlike a name that is too long.
  for (const char* bad : {"Kurt - Lang - 3 - 20", "Kurt - Lang - 12 - 20 - 1"}) {
    SetEconomyText(5, {lab("Ok", "Fine", 1, 1, 1), bad});
    LabourMarketNode m;
    expect_fatal([&] { m.LoadInitialValues(); }, "Error reading LabourMarketData 2    LabourMarketNode::LoadInitialValues");
  }
}

TEST_F(LabourTest, ApplicantsADay) {
  struct Case {
    int count, applicants;
  } cases[] = {{100, 2}, {500, 14}, {501, 15}, {33, 0}, {34, 1}};
  for (const Case& c : cases) {
    market(labourers(1, c.count));
    // The applicants are drawn anew each day. If those of the day before stayed marked, the number
    // would grow from day to day.
    for (int day = 0; day < 3; ++day) {
      LabourMarket->NextDay();
      EXPECT_EQ(LabourMarket->GetAvailableCount(), c.applicants) << c.count;
    }
  }
}

TEST_F(LabourTest, ApplicantsOfAnotherEmployer) {
  market(labourers(2, 40));
  // Everybody applies, so what a player sees depends on the employer field alone. People whose
  // employer is the current player are left out of his list.
  for (uint16_t i = 0; i < 40; ++i) LabourMarket->GetLabourerData(i).applicant = 1;
  LabourMarket->GetLabourerData(0).employer = 1;
  LabourMarket->GetLabourerData(5).employer = 0;
  GameStatus->humans = 2;
  GameStatus->current = 1;
  EXPECT_EQ(LabourMarket->GetAvailableCount(), 39);
  // Indexes among the available skip those left out. For player 1 labourer 0 is hidden, so 0 means
  // G2n1 and 4 means G2n5.
  EXPECT_STREQ(LabourMarket->GetLabourerAvailableData(0).firstName, "G2n1");
  PlayerEmployeesNode e;
  e.AddEmployee(4, true);
  EXPECT_STREQ(e.GetEmployeeData(0).firstName, "G2n5");
  // Index 38 among the available is the market's last entry, 39. Removing it leaves 39 of 40,
  // which also shows that the AddEmployee above took nobody off the market.
  LabourMarket->DeleteLabourerAvailable(38);
  EXPECT_STREQ(LabourMarket->GetLabourerData(38).firstName, "G2n38");
  EXPECT_EQ(LabourMarket->GetCount(), 39);
  GameStatus->current = 0;
  // For player 0 it is labourer 5 who is hidden, so 38 of the 39 remain and 38 is the first index
  // past the end.
  EXPECT_EQ(LabourMarket->GetAvailableCount(), 38);
  expect_fatal([] { LabourMarket->GetLabourerAvailableData(38); },
               "Invalid AvailableLabourerSpecified LabourMarketNode::GetLabourerAvailableData");
  expect_fatal([] { LabourMarket->DeleteLabourerAvailable(38); },
               "Invalid AvailableLabourerSpecified LabourMarketNode::DeleteLabourerAvailable");
}

TEST_F(LabourTest, SkillRollByStartMode) {
  // Everyone starts with skill 0, so any other skill found below comes from the roll.
  market(labourers(1, 400, 0));
  LabourMarket->SetGameStartOptions(3);
  std::map<uint16_t, int> seen;
  for (uint16_t i = 0; i < 400; ++i) {
    const LabourerNode& l = LabourMarket->GetLabourerData(i);
    ++seen[l.professionality];
    EXPECT_EQ(l.wage, WageFor(1, l.professionality));
  }
  // count looks without adding an entry, where seen[40] would create one. Mode 3 gives no 40 at
  // all and mostly low skills.
  EXPECT_EQ(seen.count(40), 0u);
  EXPECT_GT(seen[2], 150);
  LabourMarket->SetGameStartOptions(0);
  // The second roll replaces the skills of the same 400 people, so the old tally has to go.
  seen.clear();
  for (uint16_t i = 0; i < 400; ++i) ++seen[LabourMarket->GetLabourerData(i).professionality];
  // Mode 0 gives five different skills, with 40 among them.
  EXPECT_EQ(seen.size(), 5u);
  EXPECT_GT(seen[40], 15);
}

TEST_F(LabourTest, TrainingsFallDue) {
  PlayerEmployeesNode e;
  LabourerNode r = person(0, "Karl");
  std::snprintf(r.lastName, sizeof r.lastName, "Kurz");
  r.professionality = 20;
  r.learning = 2;
  r.state = 'A';
  r.trainingEnd.Set(5, 1, 1935);
  r.trainingEndHour = 15.0f;
  e.AddEmployee(r);
  GameStatus->date.Set(5, 1, 1935);
  // On the due day the training runs on until its hour, so 9:00 and 14:30 change nothing. At
  // exactly 15:00 it is over.
  for (float h : {9.0f, 14.5f}) {
    GameStatus->hour = h;
    e.CompleteTrainings();
    EXPECT_EQ(e.GetEmployeeData(0).state, 'A') << h;
  }
  GameStatus->hour = 15.0f;
  e.CompleteTrainings();
  EXPECT_EQ(e.GetEmployeeData(0).state, ' ');
  // Skill 20 with a learning value of 2 gains 10 x 2 and reaches 40. The wage is set along with
  // it: 40 x 100 = 4000.
  EXPECT_EQ(e.GetEmployeeData(0).professionality, 40);
  EXPECT_EQ(e.GetEmployeeData(0).wage, 4000u);
  ASSERT_EQ(Reports[0]->Count(4), 1);
  EXPECT_STREQ(Reports[0]->Entry(4, 0).text, "Karl Kurz ausgebildet");
  ASSERT_EQ(presenter.counts[PK_MESSAGE], 1u);
  EXPECT_EQ(presenter.calls.back().picture, 13);
  EXPECT_EQ(presenter.calls.back().picture2, 14);
  EXPECT_EQ(presenter.calls.back().title, "Ausbildung");
  EXPECT_EQ(presenter.calls.back().text, "Karl Kurz verdient jetzt " + std::string(OutFormatGeld1(4000)));

  // A later day at any hour.
  r.trainingEnd.Set(31, 12, 1934);
  r.trainingEndHour = 20.5f;
  e.AddEmployee(r);
  GameStatus->hour = 9.0f;
  // The end lies on an earlier day, so its hour of 20:30 no longer matters although it is only
  // 9:00 now. This goes through NextDay, which must finish trainings as well.
  e.NextDay();
  EXPECT_EQ(e.GetEmployeeData(1).state, ' ');
  EXPECT_EQ(presenter.counts[PK_MESSAGE], 2u);
}

TEST_F(LabourTest, WagesAtTheMonthEnd) {
  PlayerEmployeesNode e;
  for (uint16_t p : {40, 10, 49}) {
    LabourerNode r = person(8);
    r.professionality = p;
    r.SetWage();
    e.AddEmployee(r);
  }
  // Group 8 earns 800 for each point, and 40 + 10 + 49 = 99 points make 79200.
  EXPECT_EQ(e.GetWageSum(), 32000u + 8000u + 39200u);
  Player[0]->SetGeld(50000);
  // The month in the report's heading is taken from the current date, here March.
  GameStatus->date.Set(1, 3, 1935);
  e.PayWages();
  EXPECT_EQ(Player[0]->month[MC_WAGES], 79200u);
  EXPECT_EQ(Player[0]->GetGeld(), 50000 - 79200) << "the balance may fall below zero";
  ASSERT_EQ(Reports[0]->Count(2), 1);
  EXPECT_EQ(std::string(Reports[0]->Entry(2, 0).text),
            std::string("Loehne Monat3: ") + OutFormatGeld1(79200));
}

TEST_F(LabourTest, GuardsAndDismissalByPost) {
  market({});
  PlayerEmployeesNode e;
  // One guard of each fighter kind, a guard of group 1 whose kind is not counted, two people on
  // activity 2 and one idle. The last three are of a fighting group but not in state S, so they
  // must not count as guards.
  const struct {
    uint16_t group;
    char state;
    int16_t location, activity, role;
  } staff[] = {{9, 'S', 4, -1, 0}, {5, 'S', 6, -1, 0}, {7, 'S', 4, -1, 0}, {1, 'S', 4, -1, 0},
               {9, 'E', 4, 2, 1}, {9, 'E', 4, 2, 3}, {9, ' ', 4, -1, 0}};
  for (const auto& s : staff) {
    LabourerNode r = person(s.group);
    r.fighterKind = FighterKindOf(s.group);
    r.state = s.state;
    r.guardLocation = s.location;
    r.activityId = s.activity;
    r.role = s.role;
    e.AddEmployee(r);
  }
  uint16_t k0, k1, k2;
  e.CountGuards(-1, k0, k1, k2);
  // Packs the three counts into one number with a digit for each: 111 is one of each kind, 101 is
  // none of kind 1. A location of -1 means all places.
  EXPECT_EQ(k0 * 100 + k1 * 10 + k2, 111);
  e.CountGuards(4, k0, k1, k2);
  EXPECT_EQ(k0 * 100 + k1 * 10 + k2, 101);
  // Dismisses one person of activity 2 but passes over the given role, so of roles 1 and 3 the 3
  // has to go.
  e.DeleteEmployeeActivity(2, 1);
  e.CountGuards(-1, k0, k1, k2);
  uint16_t role1 = 0;
  // The list sorts people by group, so they no longer stand in the order of the table above and
  // have to be searched for.
  for (uint16_t i = 0; i < e.GetEmployeeCount(); ++i) role1 += e.GetEmployeeData(i).role == 1;
  EXPECT_EQ(role1, 1) << "role 1 spared";
  // The one guard at location 6 is of kind 1. Once he is gone, a second call finds nobody there,
  // which is fatal.
  e.DeleteEmployeeSchutztruppe(6);
  e.CountGuards(-1, k0, k1, k2);
  EXPECT_EQ(k1, 0);
  expect_fatal([&] { e.DeleteEmployeeSchutztruppe(6); },
               "Unable to find another Employee PlayerEmployeesNode::DeleteEmployeeSchutztruppe");
  expect_fatal([&] { e.DeleteEmployeeActivity(9, 0); },
               "Unable to find another Employee PlayerEmployeesNode::DeleteEmployeeActivity");
}

TEST_F(LabourTest, BadIndexesAreFatal) {
  PlayerEmployeesNode e;
  // An empty list has its own message, different from the one for an index past the end.
  expect_fatal([&] { e.DeleteEmployee(0); }, "PlayerEmployeesNode::DeleteEmployee deleting illegal item (am = 0)");
  e.AddEmployee(person(1));
  expect_fatal([&] { e.DeleteEmployee(1); }, "Error accessing invalid employee PlayerEmployeesNode::DeleteEmployee");
  expect_fatal([&] { e.GetEmployeeData(1); },
               "Illegal Employee specified (1 max. 0) PlayerEmployeesNode::GetEmployeeData");
  // This market was never loaded, which is reported before any index matters.
  LabourMarketNode m;
  expect_fatal([&] { m.DeleteLabourer(0); }, "LabourMarket not initialised LabourMarketNode::DeleteLabourer");
  expect_fatal([&] { m.GetLabourerData(0); }, "LabourMarket not initialised LabourMarketNode::GetLabourerData");
  expect_fatal([&] { m.AddLabourer(nullptr); }, "Invalid destination labournode passed LabourMarketNode::AddLabourer");
  market(labourers(1, 1));
  expect_fatal([] { LabourMarket->GetLabourerData(1); }, "Error accessing invalid labourer LabourMarketNode::GetLabourerData");
  expect_fatal([] { LabourMarket->DeleteLabourer(1); }, "Error accessing invalid labourer LabourMarketNode::DeleteLabourer");
  // A loaded market whose last labourer is gone is a third case: initialised, but with nothing to
  // delete.
  LabourMarket->DeleteLabourer(0);
  expect_fatal([] { LabourMarket->DeleteLabourer(0); }, "LabourMarketNode::DeleteLabourer deleting illegal item (am = 0)");
}

TEST_F(LabourTest, SavedListsRoundTrip) {
  market(labourers(3, 2) + labourers(9, 1));
  LabourMarket->GetLabourerData(0).applicant = 1;
  LabourMarket->GetLabourerData(2).trainingEndHour = 12.25f;
  const Bytes market_bytes = saved([](std::FILE* f) { return LabourMarket->SaveGameState(f); });
  // Sixteen bytes of header, then 76 for each labourer: a guard, 68 bytes of fields and a closing
  // guard.
  ASSERT_EQ(market_bytes.size(), 16u + 3u * 76u);
  EXPECT_EQ(market_bytes[4], 1) << "initialised";
  EXPECT_EQ(market_bytes[6], 3) << "count";
  for (int i = 8; i < 12; ++i) EXPECT_EQ(market_bytes[size_t(i)], 0) << "pointer written as 0";
  const size_t first = 16 + 4;   // the first labourer's bytes
  EXPECT_EQ(market_bytes[first + 24], 3);
  EXPECT_EQ(market_bytes[first + 44], 0xFF) << "employer -1";
  EXPECT_EQ(market_bytes[first + 46], 1);
  EXPECT_EQ(market_bytes[first + 47], ' ');
  EXPECT_EQ(market_bytes[first + 36], 1);   // hired day
  // The year is stored with its low byte first. The hiring date of a labourer who was never hired
  // is 1 January 1900.
  EXPECT_EQ(market_bytes[first + 40] | market_bytes[first + 41] << 8, 1900);

  LabourMarketNode back;
  ASSERT_TRUE(loads(market_bytes, [&](std::FILE* f) { return back.LoadGameState(f); }));
  EXPECT_EQ(saved([&](std::FILE* f) { return back.SaveGameState(f); }), market_bytes);
  EXPECT_TRUE(back.IsInitialised());

  PlayerEmployeesNode empty;
  const Bytes none = saved([&](std::FILE* f) { return empty.SaveGameState(f); });
  // Without employees the file is just the header, with its zero fields between two guards.
  EXPECT_EQ(none, (Bytes{0xAA, 0xAA, 0xAA, 0xAA, 0, 0, 0, 0, 0, 0, 0, 0, 0xAA, 0xAA, 0xAA, 0xAA}));

  struct Case {
    const char* what;
    size_t at;
    uint8_t v;
  } bad[] = {{"first guard", 0, 0xAB},        {"labourer guard", 16, 0},           {"closing guard", 16 + 72, 0},
             {"count beyond the file", 6, 4}, {"count far beyond", 7, 0xFF},      {"job group", first + 24, 12},
             {"state", first + 47, 'X'},      {"name unterminated", first + 11, 'x'}, {"fighter kind", first + 66, 4},
             {"hired date", first + 38, 13}};
  // A fresh market is used for each spoiled file. With 0xFF in the upper byte the count reads
  // 65283, far more than the file holds, and the load must refuse it.
  for (const Case& c : bad) {
    Bytes b = market_bytes;
    // One x at the end of the field would not be enough, as the short name ends long before it.
    // The whole field is filled so that no zero byte is left.
    if (std::string(c.what) == "name unterminated") std::fill(b.begin() + long(first), b.begin() + long(first + 12), 'x');
    else b[c.at] = c.v;
    LabourMarketNode m;
    EXPECT_FALSE(loads(b, [&](std::FILE* f) { return m.LoadGameState(f); })) << c.what;
    EXPECT_FALSE(last_load_failure().reason.empty()) << c.what;
  }
  // The cuts go from an empty file over a broken guard, a header without its end, the header alone
  // and a lone record guard to the first record's closing guard and the last byte.
  for (size_t n : {size_t(0), size_t(3), size_t(12), size_t(16), size_t(20), size_t(90), market_bytes.size() - 1}) {
    LabourMarketNode m;
    EXPECT_FALSE(loads(Bytes(market_bytes.begin(), market_bytes.begin() + long(n)),
                       [&](std::FILE* f) { return m.LoadGameState(f); }))
        << n;
  }
}

}  // namespace
