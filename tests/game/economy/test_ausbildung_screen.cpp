// The training centre driven by scripted clicks over the real staff: the stations of both halves of
// the room, the course's question, the refusals and the course's start and end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/qzmouse.h"
#include "game/economy/zeausbil.h"
#include "game/economy/zelabour.h"
#include "tests/game/economy/screen_fixture.h"

namespace {

using screen_test::ScreenTest;

// Points on the screen: a place inside each station (of the view that shows it), the slide button,
// the buttons of the employee card.
struct StationPoint {
  int16_t hotspot;
  bool right_half;
  int x, y;
};
constexpr StationPoint kStationPoints[] = {{26, false, 95, 60},  {27, false, 200, 140}, {29, false, 283, 65},
                                           {30, true, 40, 80},   {31, true, 140, 40},   {32, true, 100, 150},
                                           {33, true, 258, 70}};
constexpr int kSlideX = 240, kBarY = 192;
constexpr int kStartX = 198, kCancelX = 274, kCardButtonsY = 162;

// The titles of the employee card as the screen showed them, one for each change.
std::vector<std::string> titles;
int32_t title_hook() {
  menu* m = find_menu(Menus, 56);
  auto* b = m ? dynamic_cast<boxtextmitem*>(m->find_item(614)) : nullptr;
  const std::string t = b && b->text ? b->text : "";
  if (!t.empty() && (titles.empty() || titles.back() != t)) titles.push_back(t);
  return 0;
}

class AusbildungScreenTest : public ScreenTest {
 protected:
  PlayerEmployeesNode& staff() { return *Employees[0]; }
  // Every employee into group 0 (no station) but the first, who gets this group, class and state.
  LabourerNode& only_one(uint16_t group, uint16_t klasse, char state) {
    for (uint16_t i = 0; i < staff().GetEmployeeCount(); ++i) staff().GetEmployeeData(i).jobGroup = 0;
    LabourerNode& r = staff().GetEmployeeData(0);
    r.jobGroup = group;
    r.professionality = uint16_t(klasse * 10);
    r.state = state;
    return r;
  }
  static const StationPoint& point_of(uint16_t group) {
    for (const StationPoint& p : kStationPoints)
      if (TrainingStationGroup(p.hotspot) == group) return p;
    return kStationPoints[0];
  }
  // Opens the group's station (sliding to the right half when it stands there).
  static void open(Script& s, uint16_t group) {
    const StationPoint& p = point_of(group);
    if (p.right_half) s.click(kSlideX, kBarY);
    s.add("mouse " + std::to_string(p.x) + " " + std::to_string(p.y), 300).click(p.x, p.y);
  }
  void run(Script& s) { run_screen(s.text, AusbildungScreen); }
};

std::string group_title(uint16_t group) {
  return std::string(GeneralTexts.get(266)) + " " + EconomyText(8).get(int16_t(group + 1));
}

TEST_F(AusbildungScreenTest, EachStationOpensItsGroup) {
  // The stations of list 3 by their place in the 640-pixel room; those of the right half are
  // reached only after the slide.
  const struct {
    int16_t hotspot;
    uint16_t group;
  } stations[] = {{26, 1}, {27, 8}, {29, 9}, {30, 6}, {31, 3}, {32, 4}, {33, 5}};
  Script s;
  std::vector<std::string> want;
  bool right = false;
  for (const auto& st : stations) {
    ASSERT_EQ(TrainingStationGroup(st.hotspot), st.group) << st.hotspot;
    const StationPoint& p = point_of(st.group);
    ASSERT_EQ(p.hotspot, st.hotspot);
    if (p.right_half && !right) {
      s.click(kSlideX, kBarY);
      right = true;
    }
    s.add("mouse " + std::to_string(p.x) + " " + std::to_string(p.y), 300).click(p.x, p.y).right();
    want.push_back(group_title(st.group));
  }
  // No station in hotspot 28, and none for groups 2 and 11.
  EXPECT_EQ(TrainingStationGroup(28), -1);
  s.right();
  titles.clear();
  set_poll_hook(title_hook);
  run(s);
  set_poll_hook(nullptr);
  EXPECT_EQ(titles, want);
}

TEST_F(AusbildungScreenTest, TheCoursesDaysAndPriceByClass) {
  // The question names the days of the course table and a price of days x 2500 raised by up to 20 %;
  // yes sends the employee into training, pays from the black money, reports twice, half an hour.
  const struct {
    uint16_t group, klasse, days;
  } cases[] = {{8, 0, 15}, {8, 1, 20}, {8, 2, 25}, {8, 3, 35}, {8, 4, 40}, {1, 4, 25}, {5, 0, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.group) + "/" + std::to_string(c.klasse));
    LabourerNode& r = only_one(c.group, c.klasse, ' ');
    Player[0]->black = 1000000;
    GameStatus->hour = 9.0f;
    const uint16_t staff0 = report_count(4), money0 = report_count(2);
    boxes.clear();
    answers = {1};
    Script s;
    open(s, c.group);
    s.click(kStartX, kCardButtonsY).right().right();
    run(s);
    ASSERT_EQ(boxes.size(), 1u);
    unsigned days = 0;
    char price[32] = {};
    ASSERT_EQ(std::sscanf(boxes[0].c_str(), "Der Kurs dauert %u Tage und kostet %31[0-9.]", &days, price), 2) << boxes[0];
    EXPECT_EQ(days, c.days);
    const uint32_t paid = 1000000 - Player[0]->black;
    EXPECT_GE(paid, c.days * 2500u);
    EXPECT_LE(paid, c.days * 3000u);
    std::string digits;
    for (char ch : std::string(price))
      if (ch != '.') digits += ch;
    EXPECT_EQ(std::stoul(digits), paid);
    EXPECT_EQ(r.state, 'A');
    EXPECT_EQ(Today().DaysUntil(r.trainingEnd), c.days);
    EXPECT_GE(r.trainingEndHour, 9.0f);
    EXPECT_LT(r.trainingEndHour, 21.0f);
    EXPECT_EQ(report_count(4), staff0 + 1);
    EXPECT_EQ(report_count(2), money0 + 1);
    EXPECT_EQ(GameStatus->hour, 9.5f);
  }
}

TEST_F(AusbildungScreenTest, RefusalsComeBeforeAnyQuestion) {
  // Nobody selected (the group has no employees), in training, on an activity, on guard, the
  // black money short of the price (equal is enough); cancelling a course of someone not in
  // training; each only shows its line and changes nothing.
  struct Case {
    const char* what;
    char state;
    int32_t black;
    bool empty_group, cancel;
    int16_t line;   // 0: the question comes
  } cases[] = {{"nobody selected", ' ', 1000000, true, false, 272},
               {"in training", 'A', 1000000, false, false, 273},
               {"on an activity", 'E', 1000000, false, false, 271},
               {"on guard", 'S', 1000000, false, false, 271},
               {"black money short", ' ', 9999, false, false, 277},
               {"cancel, nobody selected", ' ', 1000000, true, true, 272},
               {"cancel, not in training", ' ', 1000000, false, true, 274},
               {"cancel, on an activity", 'E', 1000000, false, true, 274}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LabourerNode& r = only_one(c.empty_group ? 0 : 3, 0, c.state);
    Player[0]->black = uint32_t(c.black);
    GameStatus->hour = 9.0f;
    const uint16_t reports0 = report_count(4);
    boxes.clear();
    answers = {1, 1};
    Script s;
    open(s, 3);
    s.click(c.cancel ? kCancelX : kStartX, kCardButtonsY).right().right();
    run(s);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], GeneralTexts.get(c.line));
    EXPECT_EQ(r.state, c.state);
    EXPECT_EQ(Player[0]->black, uint32_t(c.black));
    EXPECT_EQ(report_count(4), reports0);
    EXPECT_EQ(GameStatus->hour, 9.0f);
  }
}

TEST_F(AusbildungScreenTest, CancellingFreesWithoutRefund) {
  // The last shown employee is selected; the cancel's question answered no keeps the course, yes
  // frees him with a staff report and no money back.
  for (int16_t answer : {2, 1}) {
    LabourerNode& r = only_one(3, 2, 'A');
    Player[0]->black = 5000;
    const uint16_t reports0 = report_count(4);
    boxes.clear();
    answers = {answer};
    Script s;
    open(s, 3);
    s.click(kCancelX, kCardButtonsY).right().right();
    run(s);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], GeneralTexts.get(275));
    EXPECT_EQ(r.state, answer == 1 ? ' ' : 'A');
    EXPECT_EQ(Player[0]->black, 5000u);
    EXPECT_EQ(report_count(4), reports0 + (answer == 1 ? 1 : 0));
  }
}

// The statistic's values as the screen showed them last.
std::vector<std::string> statistic;
int32_t statistic_hook() {
  menu* m = find_menu(Menus, 81);
  std::vector<std::string> now;
  for (int16_t id : {1027, 1021, 1030, 1029, 1028, 1023, 1026, 1022, 1025}) {
    auto* b = m ? dynamic_cast<boxtextmitem*>(m->find_item(id)) : nullptr;
    now.push_back(b && b->text ? b->text : "");
  }
  if (!now[0].empty()) statistic = now;
  return 0;
}

TEST_F(AusbildungScreenTest, TheStatisticCountsTraineesByGroup) {
  // Items 1027, 1021, 1030, 1029, 1028, 1023, 1026, 1022, 1025 stand for groups 1, 3, 4, 5, 6, 7, 8,
  // 9, 10; only employees in training count.
  const uint16_t groups[] = {1, 3, 4, 5, 6, 7, 8, 9, 10};
  for (uint16_t i = 0; i < staff().GetEmployeeCount(); ++i) staff().GetEmployeeData(i).state = ' ';
  for (uint16_t i = 0; i < 9 && i < staff().GetEmployeeCount(); ++i) {
    LabourerNode& r = staff().GetEmployeeData(i);
    r.jobGroup = groups[i % 3 == 0 ? 0 : i];   // three in group 1
    r.state = i == 8 ? ' ' : 'A';              // the one of group 10 is free
  }
  Script s;
  s.click(80, kBarY).right().right();
  statistic.clear();
  set_poll_hook(statistic_hook);
  run(s);
  set_poll_hook(nullptr);
  const std::vector<std::string> want = {"3", "1", "1", "0", "1", "1", "0", "1", "0"};
  EXPECT_EQ(statistic, want);
}

TEST(TrainingRoom, SlotsAndPace) {
  // Slot 2 never plays and slot 10 has no group; the pace slows by two polls a played slot.
  uint16_t all[12];
  for (uint16_t& n : all) n = 1;
  int played = 0;
  for (int slot = 0; slot < kTrainingRoomSlotCount; ++slot) played += TrainingSlotPlayed(slot, all);
  EXPECT_EQ(played, 9);
  EXPECT_FALSE(TrainingSlotPlayed(2, all));
  EXPECT_FALSE(TrainingSlotPlayed(10, all));
  uint16_t fives[12] = {};
  fives[5] = 2;
  for (int slot = 0; slot < kTrainingRoomSlotCount; ++slot) EXPECT_EQ(TrainingSlotPlayed(slot, fives), slot == 8 || slot == 9);
  EXPECT_EQ(TrainingPollsPerStep(0), 275);
  EXPECT_EQ(TrainingPollsPerStep(9), 257);
  // Stations on the right half lie at x 320 and beyond.
  for (const TrainingRoomSlot& s : kTrainingRoomSlots)
    if (s.group == 4 || s.group == 3 || s.group == 6) {
      EXPECT_GE(s.x, 320);
    }
}

}  // namespace
