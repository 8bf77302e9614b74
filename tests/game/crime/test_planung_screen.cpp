// The planning dialog driven by scripted clicks over the real staff, fleet, city and map of a new game.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "aniscr/rtime.h"

#include "game/city/map.h"
#include "game/city/zecity.h"
#include "game/crime/zekrimi.h"
#include "game/crime/zeplan.h"
#include "game/economy/zefahrze.h"
#include "game/economy/zelabour.h"
#include "tests/game/economy/screen_fixture.h"

namespace {

using screen_test::ScreenTest;

// Points on the screen: the plan panel's commands, the rows of the crew and vehicle dialogs' lists
// (free on the left, assigned on the right) and the role buttons under the crew dialog.
constexpr int kCrewX = 57, kVehiclesX = 125, kConfirmX = 193, kDeleteX = 261, kCommandY = 166;
constexpr int kLeftX = 58, kRightX = 212;
int crew_row(int k) { return 66 + 10 * k; }
int vehicle_row(int k) { return 40 + 10 * k; }
constexpr int kRoleX[4] = {108, 142, 176, 210}, kRoleY = 173;

// Boxes are answered yes unless their text holds `refuse`.
std::string refuse;
std::vector<std::string> seen;
int16_t reply(const char* text, bool question) {
  seen.push_back(text);
  if (!question) return 1;
  return !refuse.empty() && std::string(text).find(refuse) != std::string::npos ? 2 : 1;
}

class PlanungTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    refuse.clear();
    seen.clear();
    SetScreenBoxHook(reply);
    GameStatus->hour = 9.0f;
  }
  PlayerEmployeesNode& staff() { return *Employees[0]; }
  FuhrparkNode& fleet() { return *Fleet[0]; }
  PlayerActivitiesNode& plans() { return *Activities[0]; }
  static std::string general(int16_t n) { return GeneralTexts.get(n); }

  // A location nobody aims at, of house size `size`.
  int16_t location(int16_t size) {
    for (uint16_t i = 0; i < City->GetLocationCount(); ++i) {
      Location& l = City->location(i);
      if (l.house_type == 1 || l.owner <= 3) continue;
      l.house_size = size;
      return l.id;
    }
    return -1;
  }
  // n free employees of the group put on the activity in the role of that group, as the crew
  // dialog does.
  void assign(uint16_t group, uint16_t n, int16_t id) {
    for (uint16_t i = 0; i < staff().GetEmployeeCount() && n; ++i) {
      LabourerNode& r = staff().GetEmployeeData(i);
      if (r.jobGroup != group || r.state != ' ') continue;
      r.state = 'E', r.activityId = id, r.role = int16_t(group);
      --n;
    }
    ASSERT_EQ(n, 0) << "too few free employees of group " << group;
  }
  uint16_t on(int16_t id) {
    uint16_t n = 0;
    for (uint16_t i = 0; i < staff().GetEmployeeCount(); ++i) n += staff().GetEmployeeData(i).activityId == id;
    for (uint16_t i = 0; i < fleet().GetCount(); ++i) n += fleet().GetFahrzeug(i).activityId == id;
    return n;
  }
  void dialog(Script& s, int8_t type, int16_t id, int16_t target, int16_t quarter) {
    play(s.text);
    try {
      PlanungDialog(type, id, target, quarter);
    } catch (const zemo_test::Exited& e) {
      FAIL() << "the dialog ended the program (" << e.status << "): " << error_state.deferred;
    }
  }
};

TEST_F(PlanungTest, NeedsFollowTheTargetAndTheVehicles) {
  // A type-0 plan at a house of size 8 needs 4 of job group 5 and no driver; two vehicles make two
  // drivers. Declining the right button's question keeps the plan; the yes frees its vehicles.
  ASSERT_GE(fleet().GetCount(), 2);
  const int16_t target = location(8);
  Script s;
  s.click(kVehiclesX, kCommandY).click(kLeftX, vehicle_row(0)).click(kLeftX, vehicle_row(0)).right();
  s.right().right();
  // The first question is answered no, the second yes.
  SetScreenBoxHook([](const char* text, bool) -> int16_t {
    seen.push_back(text);
    return seen.size() == 1 ? 2 : 1;
  });
  dialog(s, 0, -1, target, NoViertel);
  EXPECT_EQ(seen, (std::vector<std::string>{general(99), general(99)}));
  EXPECT_EQ(item_text(8, 242), "0 (2)");
  EXPECT_EQ(item_text(8, 243), "0 (4)");
  EXPECT_EQ(item_text(8, 248), "2");
  EXPECT_EQ(item_text(8, 262).rfind("morgen ", 0), 0u) << item_text(8, 262);   // the day after, at its hour
  EXPECT_EQ(on(0), 0);
  EXPECT_EQ(plans().GetCount(), 0);
}

TEST_F(PlanungTest, ChecksInOrderThenTheConfirmation) {
  // Type 0 at a house of size 8: each case's first failing check is shown and the plan stays open;
  // the crew that passes them all is asked the type's question, stored, marked on the map, and the
  // hour advances.
  const int16_t target = location(8);
  struct Case {
    const char* what;
    bool target;
    uint16_t drivers, men, vehicles, seats;
    int16_t shown;   // the first check's text; 98 the confirmation
  } cases[] = {
      {"no target", false, 0, 0, 0, 0, 195},
      {"no crew", true, 0, 0, 0, 0, 196},
      {"no driver", true, 0, 1, 1, 4, 196},
      {"fewer drivers than vehicles", true, 1, 1, 2, 4, 106},
      {"fewer seats than men", true, 1, 1, 1, 0, 107},
      {"fewer men than needed", true, 1, 1, 1, 4, 194},
      {"all hold", true, 1, 1, 1, 4, 98},
  };
  // The staff has one of group 5: the others are made so.
  for (uint16_t i = 0, n = 0; i < staff().GetEmployeeCount() && n < 3; ++i)
    if (staff().GetEmployeeData(i).jobGroup == 9) staff().GetEmployeeData(i).jobGroup = 5, ++n;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seen.clear();
    refuse = c.shown == 194 ? general(194) : "";
    const int16_t id = plans().FindFreeID();
    assign(kDriverGroup, c.drivers, id);
    assign(5, c.shown == 98 ? 4 : c.men, id);
    for (uint16_t v = 0; v < c.vehicles; ++v) {
      Fahrzeug& f = fleet().GetFahrzeug(v);
      f.state = 'E', f.activityId = id, f.seats = c.seats;
    }
    const uint16_t count = plans().GetCount();
    GameStatus->hour = 9.0f;
    Script s;
    s.click(kConfirmX, kCommandY);
    if (c.shown != 98) s.right();   // delete, answered yes
    dialog(s, 0, -1, c.target ? target : -1, NoViertel);
    ASSERT_FALSE(seen.empty());
    const std::string first = seen.front();
    if (c.shown == 98) {
      EXPECT_EQ(first, std::string(EconomyText(10).get(1)) + " so planen?");
      ASSERT_EQ(plans().GetCount(), count + 1);
      const ActivityNode& a = plans().Get(count);
      EXPECT_EQ(a.confirmed, 1);
      EXPECT_EQ(a.target, target);
      EXPECT_TRUE(a.planned_date.IsEqual(GameStatus->date));
      EXPECT_EQ(GameStatus->hour, 10.0f);
      EXPECT_EQ(on(id), 6);
      EXPECT_TRUE(ActivityListChanged);
      EXPECT_NE(Map->lots[target].flags & (1u << Player[0]->colour), 0u);
    } else {
      EXPECT_EQ(first, general(c.shown));
      EXPECT_EQ(seen.back(), general(99));
      EXPECT_EQ(plans().GetCount(), count);
      EXPECT_EQ(GameStatus->hour, 9.0f);
      EXPECT_EQ(on(id), 0);
    }
  }
}

TEST_F(PlanungTest, CrewDialogRules) {
  // An attack (roles 1, 9, 5, 7; base needs 0, 6, 4, 2): the fighters' role takes twice its need, the
  // crew without drivers stops at 15, a click on an assigned member frees him, and the panel counts.
  staff().HireFromMarket(9, 14);
  staff().HireFromMarket(5, 4);
  Script s;
  s.click(kCrewX, kCommandY).click(kRoleX[1], kRoleY);
  for (int k = 0; k < 14; ++k) s.click(kLeftX, crew_row(0));
  s.click(kRoleX[2], kRoleY);
  for (int k = 0; k < 5; ++k) s.click(kLeftX, crew_row(0));
  s.click(kRightX, crew_row(0)).right().right();
  dialog(s, PLAN_ATTACK, -1, location(4), NoViertel);
  EXPECT_EQ(item_text(8, 243), "12 (6)");
  EXPECT_EQ(item_text(8, 244), "2 (4)");   // three joined, the fourth was the 16th; one freed
  EXPECT_EQ(item_text(8, 261), "14");
  EXPECT_EQ(on(0), 0);   // the yes to the deletion freed them all
}

TEST_F(PlanungTest, BlockClaims) {
  // A block plan claims its slot when free (type 2 also clears the success count), asks before
  // contesting another's claim, and is refused at a claim already contested.
  ASSERT_GT(City->GetBlockCount(), 0);
  Block& b = City->block(0);
  struct Case {
    const char* what;
    int8_t type;
    bool claimed, contested;
    bool yes;
    int16_t box;   // after the confirmation
    bool stored;
  } cases[] = {
      {"type 3 free", 3, false, false, true, 0, true},
      {"type 3 contest", 3, true, false, true, 360, true},
      {"type 3 contest declined", 3, true, false, false, 360, false},
      {"type 3 contested", 3, true, true, true, 361, false},
      {"type 2 free", 2, false, false, true, 0, true},
      {"type 2 contested", 2, true, true, true, 382, false},
      {"type 2 contest", 2, true, false, true, 383, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool three = c.type == 3;
    (three ? b.claimed3 : b.claimed2) = c.claimed;
    (three ? b.contested3 : b.contested2) = c.contested;
    (three ? b.holder3 : b.holder2) = 1;
    (three ? b.challenger3 : b.challenger2) = 2;
    b.success_count = 7;
    seen.clear();
    const int16_t id = plans().FindFreeID();
    assign(three ? 3 : 9, 1, id);
    if (three) assign(10, 1, id);
    refuse = c.yes ? "" : "streitig";
    const uint16_t count = plans().GetCount();
    Script s;
    s.click(kConfirmX, kCommandY);
    if (!c.stored) s.right();
    dialog(s, c.type, -1, b.id, 0);
    std::string box;
    for (const std::string& t : seen)
      if (t.find("streit") != std::string::npos) box = t;
    if (c.box == 0) {
      EXPECT_EQ(box, "");
    } else {
      std::string want = general(c.box);
      EXPECT_EQ(box.substr(0, 10), want.substr(0, 10)) << box;
      EXPECT_NE(box.find(NameLine(12, OwnerColour(1) + 1)), std::string::npos) << box;
    }
    EXPECT_EQ(plans().GetCount(), count + (c.stored ? 1 : 0));
    if (!c.stored) continue;
    const ActivityNode& a = plans().Get(count);
    if (!c.claimed) {
      EXPECT_EQ(three ? b.holder3 : b.holder2, 0);
      EXPECT_EQ(three ? b.holder_activity3 : b.holder_activity2, a.id);
      EXPECT_EQ(Map->block_owner(three ? 0 : 1, b.id), Player[0]->colour + 1);   // marks keep colour + 1
      EXPECT_EQ(b.success_count, three ? 7 : 0);
    } else {
      EXPECT_EQ(three ? b.contested3 : b.contested2, 1);
      EXPECT_EQ(three ? b.challenger3 : b.challenger2, 0);
      EXPECT_EQ(three ? b.challenger_activity3 : b.challenger_activity2, a.id);
    }
    // Leave the next case a free staff and list.
    CurrentPlayerAs as{0};
    plans().DeleteActivitiesOfType(c.type);
  }
}

TEST_F(PlanungTest, AnExistingPlanIsShownAndDeleted) {
  // The right button closes an existing plan without a question; the delete command's yes releases
  // it: crew free, map mark gone, out of the list.
  const int16_t target = location(4);
  ActivityNode a;
  a.type = 0;
  a.id = 5;
  a.target = target;
  a.confirmed = 1;
  plans().AddActivity(a);
  assign(kDriverGroup, 1, 5);
  Map->set_action(target, Player[0]->colour);
  ActivityListChanged = false;
  Script s;
  s.right();
  dialog(s, ACTIVITY_NO_TYPE, 5, -1, -1);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(plans().GetCount(), 1);
  Script d;
  d.click(kDeleteX, kCommandY);
  dialog(d, ACTIVITY_NO_TYPE, 5, -1, -1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], general(99));
  EXPECT_EQ(plans().GetCount(), 0);
  EXPECT_EQ(on(5), 0);
  EXPECT_EQ(Map->lots[target].flags & (1u << Player[0]->colour), 0u);
  EXPECT_TRUE(ActivityListChanged);
}

}  // namespace

namespace {

using screen_test::ScreenTest;

class PlanungScreenTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    PlanungScreenReset();
    GameStatus->hour = 9.0f;
  }
};

TEST_F(PlanungScreenTest, TheListOpensEachPlan) {
  // The list button shows a line per plan with its type, date and hour; a line opens its plan in the
  // dialog, whose right button closes it; the right button then closes the list, then the screen.
  const int8_t types[] = {0, 4, 8};
  for (int k = 0; k < 3; ++k) {
    ActivityNode a;
    a.type = types[k];
    a.id = int16_t(10 + k);
    a.confirmed = 1;
    a.date = GameStatus->date;
    a.hour = 12.5f;
    Activities[0]->AddActivity(a);
  }
  Script s;
  s.click(80, 192).click(60, 58 + 10 * 1).right().right().right();
  run_screen(s.text, PlanungScreen);
  EXPECT_EQ(item_text(8, 40), EconomyText(10).get(5));   // the second line's plan: type 4
  EXPECT_EQ(Activities[0]->GetCount(), 3);
  EXPECT_EQ(GameStatus->hour, 9.0f);
}

}  // namespace

namespace {

using screen_test::ScreenTest;

// The department's map: a lot of the first quarter clicked in the view opens its panel, whose
// buttons plan or open the plans at it.
class PlanungMapTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    int_prep();
    int_on();
    PlanungScreenReset();
    GameStatus->hour = 9.0f;
  }
  void TearDown() override {
    int_off();
    ScreenTest::TearDown();
  }
  // A location with a house on a lot of the first quarter inside the view: its id and screen point.
  Location* lot_in_view(int& sx, int& sy) {
    for (int16_t id = 1; id < MAP_LOTS; ++id) {
      const ground_entry& e = Map->lots[id];
      if (!e.x || Map->quarter_of(id) != 0) continue;
      sx = (e.x - 1) * MAP_CELL + 6;
      sy = e.y * MAP_CELL + 6;
      if (sx <= 20 || sx >= 300 || sy <= 20 || sy >= 140) continue;
      Location& l = City->location(City->FindLocationNr(id));
      if (l.house_type != 1 && l.house_type != 46) return &l;
    }
    return nullptr;
  }
  static bool active(int16_t menu_id, int16_t id) {
    menu* m = find_menu(Menus, menu_id);
    mitem* item = m ? m->find_item(id) : nullptr;
    return item && item->active;
  }
  // The map from the bar, the first quarter, the steps `before` in the view, the lot; then the steps;
  // the right button leaves the view, the quarter menu and the screen.
  void visit(int sx, int sy, const std::vector<std::string>& then, const std::vector<std::string>& before = {}) {
    const menuhotspot& q = *Hotspots.list(1)->find(12);
    Script s;
    s.click(237, 192);
    s.add("click left " + std::to_string((q.x0 + q.x1) / 2) + " " + std::to_string((q.y0 + q.y1) / 2), 1500);
    for (const std::string& step : before) s.add(step, 1500);
    s.add("click left " + std::to_string(sx) + " " + std::to_string(sy), 1500);
    for (const std::string& step : then) s.add(step, 1000);
    s.right().right().right();
    run_screen(s.text, PlanungScreen);
  }
};

TEST_F(PlanungMapTest, TheLocationPanelOffersByOwnerAndAim) {
  int sx = 0, sy = 0;
  Location* l = lot_in_view(sx, sy);
  ASSERT_NE(l, nullptr);
  l->category = 32;
  l->owner = 7;
  const std::string type5 = EconomyText(10).get(6), type4 = EconomyText(10).get(5);
  // A private shop: four types in the table's order; the first opens a new plan of type 5 there,
  // whose right button is answered yes.
  answers = {1};
  visit(sx, sy, {"click left 78 138", "click right 160 100"});
  EXPECT_EQ(item_text(86, 948), type5);
  EXPECT_EQ(item_text(86, 950), type4);
  EXPECT_EQ(item_text(86, 951), EconomyText(10).get(9));
  EXPECT_EQ(item_text(86, 952), EconomyText(10).get(11));
  EXPECT_FALSE(active(86, 431));
  EXPECT_EQ(item_text(8, 40), type5);
  EXPECT_EQ(item_text(8, 235).rfind(NameLine(400, l->street), 0), 0u);
  EXPECT_EQ(Activities[0]->GetCount(), 0);
}

}  // namespace

namespace {

TEST_F(PlanungMapTest, ALocationAimedAtOffersNothingOrItsPlan) {
  // Another organisation's plan there: no type, no open button. The player's own: its type and the
  // open button, which shows that plan (the right button closes it without a question).
  int sx = 0, sy = 0;
  Location* l = lot_in_view(sx, sy);
  ASSERT_NE(l, nullptr);
  l->category = 32;
  l->owner = 7;
  ActivityNode a;
  a.type = 4;
  a.id = 3;
  a.target = l->id;
  a.confirmed = 1;
  struct Case {
    const char* what;
    int owner;
  } cases[] = {{"a rival's plan", 1}, {"the player's plan", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Activities[c.owner]->AddActivity(a);
    boxes.clear();
    if (c.owner == 1) {
      visit(sx, sy, {"click right 160 100"});
    } else {
      visit(sx, sy, {"click left 208 105", "click right 160 100"});
    }
    for (int16_t id : {948, 950, 951, 952}) EXPECT_EQ(item_text(86, id), "") << id;
    EXPECT_FALSE(active(86, 944));
    EXPECT_EQ(active(86, 431), c.owner == 0);
    EXPECT_EQ(item_text(86, 940), c.owner == 0 ? EconomyText(10).get(5) : "");
    if (c.owner == 0) {
      EXPECT_EQ(item_text(8, 40), EconomyText(10).get(5));
    }
    EXPECT_TRUE(boxes.empty());
    Activities[c.owner]->DeleteActivity(0);
  }
}

TEST_F(PlanungMapTest, AnEmptyLotOrPublicGroundOpensNoPanel) {
  int sx = 0, sy = 0;
  Location* l = lot_in_view(sx, sy);
  ASSERT_NE(l, nullptr);
  for (uint8_t type : {uint8_t(1), uint8_t(46)}) {
    SCOPED_TRACE(int(type));
    l->house_type = type;
    visit(sx, sy, {});
    EXPECT_EQ(item_text(86, 942), "");   // the panel was never filled
    EXPECT_EQ(Activities[0]->GetCount(), 0);
  }
}

}  // namespace

namespace {

TEST_F(PlanungMapTest, ABlockModeButtonThenALotOpensTheBlockPanel) {
  // Button 4 (type-2 blocks) or 5 (type-3 blocks) of the view, then a lot of a free block: the block
  // panel names the block and its slot, and its plan button opens a new plan of that slot's type at
  // the block.
  int sx = 0, sy = 0;
  Location* l = lot_in_view(sx, sy);
  ASSERT_NE(l, nullptr);
  Block* b = nullptr;
  for (uint16_t i = 0; i < City->GetBlockCount(); ++i)
    if (City->block(i).id == l->block) b = &City->block(i);
  ASSERT_NE(b, nullptr);
  menu* panel = find_menu(Menus, 87);
  ASSERT_NE(panel, nullptr);
  mitem* plan = panel->find_item(254);
  ASSERT_NE(plan, nullptr);
  const std::string plan_click =
      "click left " + std::to_string(panel->x + plan->x + plan->w / 2) + " " + std::to_string(panel->y + plan->y + plan->h / 2);
  const std::string lot = "click left " + std::to_string(sx) + " " + std::to_string(sy);
  struct Case {
    int button;
    bool panel_first;   // the lot's location panel first, closed with the right button
    int8_t type;
    int16_t title;
  } cases[] = {{3, false, PLAN_BLOCK_TWO, 400}, {4, true, PLAN_BLOCK_THREE, 409}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button + 1);
    answers = {1};   // the new plan's right button: given up
    std::vector<std::string> before;
    if (c.panel_first) before = {lot, "click right 160 100"};
    before.push_back("click left " + std::to_string(5 + 45 * c.button + 20) + " 187");
    visit(sx, sy, {plan_click, "click right 160 100"}, before);
    EXPECT_EQ(item_text(87, 229), GeneralTexts.get(c.title));
    EXPECT_EQ(item_text(87, 231), NameLine(495, b->id));
    EXPECT_EQ(item_text(8, 40), EconomyText(10).get(c.type + 1));
    EXPECT_EQ(item_text(8, 437), NameLine(495, b->id));   // aimed at the block
    EXPECT_EQ(Activities[0]->GetCount(), 0);
  }
}

}  // namespace
