// The departments behind the office: every office hotspot but the asset sheet has its department,
// the special start refuses three of them, and what runs around each visit.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "game/economy/zelabour.h"
#include "game/economy/zewaffen.h"
#include "game/frame/zebuero.h"
#include "game/frame/zeday.h"
#include "game/frame/zedept.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeoffice.h"
#include "game/frame/zepresent.h"
#include "game/frame/zestatus.h"
#include "tests/game/game_fixture.h"

namespace {

TEST(Departments, EachOfficeHotspotButTheAssetSheetLeadsToOne) {
  std::set<std::string> seen;
  for (const OfficeHotspot& h : kOfficeHotspotTable) {
    const DepartmentEntry* d = FindDepartment(h.cue);
    if (std::string(h.cue) == "GELD") {
      EXPECT_EQ(d, nullptr);
      continue;
    }
    ASSERT_NE(d, nullptr) << h.cue;
    EXPECT_NE(d->open, nullptr) << h.cue;
    seen.insert(h.cue);
  }
  EXPECT_EQ(seen.size(), kDepartmentCount);
  EXPECT_EQ(FindDepartment("person"), nullptr);
  EXPECT_EQ(FindDepartment(""), nullptr);
  // Only the boss, the informant and the protection troops wait for the special start to end; the
  // informant's screen uploads the colours again, protection and weapons restore the cursor.
  std::set<std::string> refused, after;
  for (size_t i = 0; i < kDepartmentCount; ++i) {
    if (kDepartments[i].refused_in_special) refused.insert(kDepartments[i].hotspot);
    if (kDepartments[i].after) after.insert(kDepartments[i].hotspot);
  }
  EXPECT_EQ(refused, (std::set<std::string>{"BOSS", "SEKR", "SCHUTZ"}));
  EXPECT_EQ(after, (std::set<std::string>{"SEKR", "SCHUTZ", "WAFFE"}));
}

TEST(Departments, TheTvNewsStartByThemselvesOnlyWhenEverythingAllows) {
  for (int bits = 0; bits < 16; ++bits) {
    const bool special = bits & 1, seen = bits & 2, animations = bits & 4, queued = bits & 8;
    SCOPED_TRACE(bits);
    EXPECT_EQ(BueroTvAutoShow(special, seen, animations, queued), !special && !seen && animations && queued);
  }
}

class VisitTest : public game_test::GameTest {
 protected:
  RecordingPresenter screen;
  void SetUp() override {
    GameTest::SetUp();
    game_test::set_text(GeneralTexts, 543, game_test::general_lines());
    game_test::set_text(ReportTexts, 230, game_test::report_lines());
    SetPresenter(&screen);
    new_game(1);
    GameStatus->date.Set(14, 3, 1935);
    game_test::quiet_events();
  }
  void TearDown() override {
    SetPresenter(nullptr);
    GameTest::TearDown();
  }
};

// Before and after each visit the current player's due trainings end and due weapons arrive; from
// 21.00 on the turn ends.
TEST_F(VisitTest, AfterDepartmentDeliversCompletesAndEndsTheTurnAtNine) {
  LabourerNode r;
  r.state = 'A';
  r.trainingEnd = GameStatus->date;
  r.trainingEndHour = 10.0f;
  const uint16_t at = Employees[0]->AddEmployee(r);
  PlayerWaffenNode& w = *WeaponOrders[0];
  w.order_amount[0][0] = 3;
  w.order_date[0][0] = GameStatus->date;
  w.order_hour[0][0] = 11.0f;

  struct Step {
    float hour;
    char state;          // the trainee's afterwards
    uint16_t ordered;    // still on order afterwards
    const char* date;    // the clock's afterwards
  };
  const Step steps[] = {
      {9.5f, 'A', 3, "14.3.1935"},
      {10.0f, ' ', 3, "14.3.1935"},
      {11.0f, ' ', 0, "14.3.1935"},
      {20.99f, ' ', 0, "14.3.1935"},
      {21.0f, ' ', 0, "15.3.1935"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.hour);
    GameStatus->hour = s.hour;
    AfterDepartment();
    EXPECT_EQ(Employees[0]->GetEmployeeData(at).state, s.state);
    EXPECT_EQ(w.order_amount[0][0], s.ordered);
    const Date& d = GameStatus->date;
    EXPECT_EQ(std::to_string(d.day) + "." + std::to_string(d.month) + "." + std::to_string(d.year), s.date);
  }
  EXPECT_EQ(screen.counts[PK_MESSAGE], 2u);   // the trainee back, the delivery
}

}  // namespace
