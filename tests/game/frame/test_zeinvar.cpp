// The game's invariants after day changes: what the journal saw, the date step, the activities named
// by employees, each failure once with its first day.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/crime/zekrimi.h"
#include "game/economy/zelabour.h"
#include "game/frame/zeday.h"
#include "game/frame/zeinvar.h"
#include "game/frame/zeplayer.h"
#include "tests/game/game_fixture.h"

namespace {

class InvariantCheckerTest : public game_test::GameTest {
 protected:
  InvariantCheckerTest() : GameTest("ginvar") {}
  void SetUp() override {
    GameTest::SetUp();
    Options->animations = 0;
  }
  void TearDown() override {
    checker.Stop();
    GameTest::TearDown();
  }
  InvariantChecker checker;
  // One day change of a lone player, then the check.
  std::vector<std::string> day() {
    try {
      EndTurn(turn_end::day);
    } catch (const zemo_test::Exited&) {
      ADD_FAILURE() << error_state.deferred;
    }
    return checker.Check();
  }
};

TEST_F(InvariantCheckerTest, EachBreakIsNamedOnceWithItsFirstDay) {
  new_game(1);
  checker.Start();
  for (int d = 0; d < 20; ++d) ASSERT_EQ(day(), std::vector<std::string>{}) << d;   // within January
  // Money the journal did not see.
  Player[0]->SetGeld(Player[0]->GetGeld() + 1);
  EXPECT_EQ(day(), std::vector<std::string>{"money"});
  const Date first = GameStatus->date;
  EXPECT_EQ(day(), std::vector<std::string>{"money"});
  // A skipped day.
  GameStatus->date.AddDays(1);
  const std::vector<std::string> skipped = day();
  EXPECT_EQ(skipped, (std::vector<std::string>{"money", "date_step"}));
  // An employee from nowhere (market and staff no longer hold the labourers read) on an activity its
  // owner does not have.
  LabourerNode hired;
  hired.jobGroup = 1;
  hired.state = 'E';
  hired.activityId = 77;
  Employees[0]->GetEmployeeData(Employees[0]->AddEmployee(hired));
  const std::vector<std::string> now = day();
  EXPECT_NE(std::find(now.begin(), now.end(), "employee_activity"), now.end());
  EXPECT_EQ(checker.checked(), 24u);
  ASSERT_EQ(checker.failures().size(), 4u);
  EXPECT_EQ(checker.failures()[0].name, "money");
  EXPECT_TRUE(checker.failures()[0].day.IsEqual(first));
  EXPECT_EQ(checker.failures()[1].name, "date_step");
  EXPECT_EQ(checker.failures()[2].name, "labourers");
  EXPECT_EQ(checker.failures()[3].name, "employee_activity");
}

}  // namespace
