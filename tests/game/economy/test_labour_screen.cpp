// The labour office driven by scripted clicks over the real labour market and staff.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/crime/zekrimi.h"
#include "game/economy/zelabour.h"
#include "game/frame/zerating.h"
#include "tests/game/economy/screen_fixture.h"

namespace {

using screen_test::ScreenTest;

// Points on the screen: the page buttons and the rows of the list on the left.
constexpr int kApplicantsX = 50, kStaffX = 158, kStatisticX = 262, kButtonsY = 192;
constexpr int kListX = 40;
int row_y(int row) { return 58 + 10 * row; }

class LabourScreenTest : public ScreenTest {
 protected:
  PlayerEmployeesNode& staff() { return *Employees[0]; }
  std::string name_of(const LabourerNode& r) { return std::string(r.firstName) + " " + r.lastName; }
  std::string last_report(int16_t category) {
    const uint16_t n = report_count(category);
    return n ? report().Entry(category, uint16_t(n - 1)).text : "";
  }
  void run(Script& s) {
    run_screen(s.text, LabourScreen);
  }
};

TEST_F(LabourScreenTest, HiringFromTheApplicantList) {
  // The first click on the current applicant (0 at start-up) hires at once; on another applicant it
  // shows his card, and a second click on him hires; a question answered no hires nobody.
  struct Case {
    const char* what;
    int row;
    int clicks;
    bool yes;
  } cases[] = {{"current applicant", 0, 1, true}, {"second click", 1, 2, true}, {"answered no", 0, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LabourScreenReset();
    GameStatus->hour = 9.0f;
    const uint16_t staff0 = staff().GetEmployeeCount(), market0 = LabourMarket->GetAvailableCount();
    const uint16_t reports0 = report_count(4);
    const LabourerNode wanted = LabourMarket->GetLabourerAvailableData(uint16_t(c.row));
    Script s;
    s.click(kApplicantsX, kButtonsY);
    for (int k = 0; k < c.clicks; ++k) s.click(kListX, row_y(c.row));
    s.right().right();
    answers = {int16_t(c.yes ? 1 : 0)};
    boxes.clear();
    run(s);
    EXPECT_EQ(boxes.size(), 1u);
    if (c.clicks == 2) {
      EXPECT_EQ(item_text(23, 186), wanted.lastName);   // his card was shown
    }
    EXPECT_NE(std::string(LastScreenBoxText()).find(wanted.lastName), std::string::npos) << LastScreenBoxText();
    if (!c.yes) {
      EXPECT_EQ(staff().GetEmployeeCount(), staff0);
      EXPECT_EQ(GameStatus->hour, 9.0f);
      EXPECT_EQ(report_count(4), reports0);
      continue;
    }
    ASSERT_EQ(staff().GetEmployeeCount(), staff0 + 1);
    EXPECT_EQ(LabourMarket->GetAvailableCount(), market0 - 1);
    EXPECT_EQ(GameStatus->hour, 9.5f);
    ASSERT_EQ(report_count(4), reports0 + 1);
    bool found = false;
    for (uint16_t i = 0; i < staff().GetEmployeeCount(); ++i) {
      const LabourerNode& r = staff().GetEmployeeData(i);
      if (name_of(r) != name_of(wanted)) continue;
      found = true;
      EXPECT_EQ(r.employer, 0);
      EXPECT_TRUE(r.hired.IsEqual(GameStatus->date));
    }
    EXPECT_TRUE(found);
    const std::string line = last_report(4);
    EXPECT_EQ(line.rfind(name_of(wanted) + " als ", 0), 0u) << line;
  }
}

TEST_F(LabourScreenTest, DismissalAndItsRefusals) {
  // An employee on an activity is never dismissed (line 95 for job group 3, line 94 naming the
  // activity's type otherwise); a question answered no keeps him with one of lines 78-81; a yes
  // dismisses him: report, an hour, popularity -15, back to the market.
  const int16_t group0 = int16_t(staff().GetEmployeeData(0).jobGroup);
  ActivityNode a;
  a.type = 2;
  a.id = 7;
  Activities[0]->AddActivity(a);
  struct Case {
    const char* what;
    int16_t activity, group;
    bool answer, yes;
  } cases[] = {
      {"on an activity", 7, group0, false, false},
      {"smuggler on an activity", 7, 3, false, false},
      {"answered no", -1, group0, true, false},
      {"dismissed", -1, group0, true, true},
  };
  const std::string type_name = EconomyText(10).get(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LabourScreenReset();
    GameStatus->hour = 9.0f;
    Rating->popularity[0] = 0;
    LabourerNode& r = staff().GetEmployeeData(0);
    r.activityId = c.activity;
    r.jobGroup = uint16_t(c.group);
    const std::string who = name_of(r);
    const uint16_t staff0 = staff().GetEmployeeCount(), market0 = LabourMarket->GetCount();
    const uint16_t reports0 = report_count(4);
    Script s;
    s.click(kStaffX, kButtonsY).click(kListX, row_y(0)).right().right();
    // The refusal's OK; the question and, after a no, the OK of the answer.
    answers = c.answer ? std::vector<int16_t>{int16_t(c.yes ? 1 : 2), 1} : std::vector<int16_t>{1};
    boxes.clear();
    run(s);
    EXPECT_EQ(boxes.size(), c.answer && !c.yes ? 2u : 1u);
    const std::string box = LastScreenBoxText();
    EXPECT_NE(box.find(who), std::string::npos) << box;
    if (c.activity != -1) {
      EXPECT_EQ(box, c.group == 3 ? who + " ist unterwegs und kann jetzt nicht gehen."
                                  : who + " ist f\x81r " + type_name + " eingeteilt und kann jetzt nicht gehen.");
    }
    if (!c.yes) {
      EXPECT_EQ(staff().GetEmployeeCount(), staff0);
      EXPECT_EQ(GameStatus->hour, 9.0f);
      EXPECT_EQ(report_count(4), reports0);
      EXPECT_EQ(Rating->popularity[0], 0.0f);
      continue;
    }
    EXPECT_EQ(staff().GetEmployeeCount(), staff0 - 1);
    EXPECT_EQ(LabourMarket->GetCount(), market0 + 1);
    EXPECT_EQ(GameStatus->hour, 10.0f);
    EXPECT_EQ(Rating->popularity[0], -15.0f);
    EXPECT_EQ(last_report(4), who + " wurde entlassen.");
  }
}

TEST_F(LabourScreenTest, StatisticCountsByGroup) {
  Script s;
  s.click(kStatisticX, kButtonsY).right().right();
  run(s);
  unsigned count[12] = {};
  for (uint16_t i = 0; i < staff().GetEmployeeCount(); ++i) ++count[staff().GetEmployeeData(i).jobGroup];
  const struct {
    int16_t item, group;
  } rows[] = {{213, 3}, {214, 9}, {215, 7}, {217, 10}, {218, 8}, {219, 1}, {220, 6}, {221, 5}, {222, 4}};
  for (const auto& row : rows) EXPECT_EQ(item_text(24, row.item), std::to_string(count[row.group])) << row.item;
  EXPECT_EQ(item_text(24, 223), std::to_string(staff().GetEmployeeCount()));
  EXPECT_EQ(item_text(24, 224), OutFormatGeld1(int32_t(staff().GetWageSum())));
}

TEST_F(LabourScreenTest, LeavesAtTheDaysEnd) {
  // A hire at 20:45 ends the day: the screen closes without the right button.
  GameStatus->hour = 20.75f;
  Script s;
  s.click(kApplicantsX, kButtonsY).click(kListX, row_y(0));
  answers = {1};
  run(s);
  EXPECT_EQ(GameStatus->hour, 21.25f);
  EXPECT_TRUE(pc::input::finished());
}

}  // namespace
