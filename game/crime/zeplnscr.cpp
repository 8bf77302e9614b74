// The crime department: the list of planned activities, the city map with its location and block
// panels, and the planning dialog with its crew and vehicle dialogs.
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "engine/core/qzerror.h"
#include "engine/ui/qzmenu6.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzfnt.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzimg.h"
#include "engine/video/qzpal.h"
#include "game/city/map.h"
#include "game/city/zecity.h"
#include "game/city/zemap.h"
#include "game/crime/zekrimi.h"
#include "game/crime/zeplan.h"
#include "game/economy/zeeco.h"
#include "game/economy/zefahrze.h"
#include "game/economy/zelabour.h"
#include "game/economy/zescreen.h"
#include "game/frame/zeformats.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeutils.h"

// Runs the department screen: menu hits lead to the list of plans, to the city map with its
// panels, or into the planning dialog. A new plan lives in a temporary node and enters the
// player's list only when it is confirmed, while an existing one is edited where it stands. People
// and vehicles are tied to a plan by the state 'E' and the plan's id in their own records, so
// those records have to be freed when a plan is dropped. This flag is set when a plan is added or
// deleted, and map_loop takes it to have the map rebuilt.
bool ActivityListChanged = false;

namespace {

constexpr int16_t kAllTypes = 11;
constexpr int16_t kAllGroups = 11;
// Counts the terminating zero, so snprintf cuts a longer line after 59 characters.
constexpr size_t kLineChars = 60;
constexpr int16_t kJobGroupNames = 8, kClassNames = 9, kTypeNames = 10, kOwnerNames = 12, kQuarterNames = 13;
constexpr int16_t kStreetNames = 400, kHouseTypeNames = 409, kBlockNames = 495;
// The plan panel's commands: the keys they stand for.
constexpr int16_t kDelete = '+', kCrew = '-', kVehicles = 'J', kConfirm = '9';

images ActivityIcons, FilterIcons, JobIcons;   // the filter's: the types' icons and one for all
// Kept outside the screen function, so the choice is still there when the department is entered
// again.
int16_t typeFilter = kAllTypes;

// Callers go on to use the pointer or index they have just checked, so they rely on fatal_error
// not returning.
void fail(const char* message) {
  SET_ERROR_LOCATION();
  fatal_error("%s", message);
}

// A set with a count above zero is already loaded, so the screen and the dialog can both call this
// on entry.
void load_icons() {
  if (ActivityIcons.count() == 0) ActivityIcons.load(387);
  if (FilterIcons.count() == 0) FilterIcons.load(388);
  if (JobIcons.count() == 0) JobIcons.load(144);
}

const char* name_of(int16_t text, int line) {
  // The parameter hides the type of the same name, so the type has to be written with its class
  // keyword.
  const class text& t = EconomyText(text);
  return line >= 1 && line <= t.count() ? t.get(int16_t(line)) : "";
}
const char* type_name(int type) { return name_of(kTypeNames, type + 1); }
const char* group_name(int group) { return name_of(kJobGroupNames, group + 1); }
// The raw skill is graded first, and the grade picks the line. Callers that want a dash for a
// skill of zero test that themselves.
const char* class_name(uint16_t skill) { return name_of(kClassNames, GetRoughProfessionality(skill) + 1); }
const char* org_name(uint16_t slot) { return NameLine(kOwnerNames, OwnerColour(slot) + 1); }
const char* general(int16_t line) { return GeneralTexts.get(line); }
// For texts that serve as a format with arguments. Texts shown as they are come from general() and
// are passed through "%s".
const char* general_format(int16_t line) { return checked_format(kGeneralTextsId, line, GeneralTexts.get(line)); }

// Decides how a plan's target is read: for these two types it is a block id, for the others a
// location id.
bool block_type(int type) { return type == PLAN_BLOCK_TWO || type == PLAN_BLOCK_THREE; }
// The mask keeps the index within 0 to 3. The entry is dereferenced unchecked, so the entry points
// test it for null before anything here runs.
PlayerActivitiesNode& list() { return *Activities[CurrentPlayer() & 3]; }
// Can be null, as can fleet(), so callers test the result before they use it.
PlayerEmployeesNode* staff() { return Employees[CurrentPlayer() & 3]; }
FuhrparkNode* fleet() { return Fleet[CurrentPlayer() & 3]; }
const ActivityType& type_of(const ActivityNode& a) { return ActivityTypes[a.type]; }

// The block with the id, or null (a lot outside every block).
Block* find_block(int16_t id) {
  // Without a city the loop doesn't start and the result is null.
  for (uint16_t i = 0; City && i < City->GetBlockCount(); ++i)
    if (City->block(i).id == id) return &City->block(i);
  return nullptr;
}
// Needs a loaded city and an id that exists in it, as there is no null result to report a miss.
Location& location_of(int16_t id) { return City->location(City->FindLocationNr(id)); }

// The role index of a job group among the type's roles; -1 when the type has no such role.
int role_index(const ActivityType& t, int group) {
  // The second bound keeps the index inside the four role slots, whatever the count says.
  for (int r = 0; r < t.role_count && r < 4; ++r)
    if (t.roles[r] == group) return r;
  return -1;
}

// Text lists: 60 characters a line, the pointers and what each line stands for.
struct Lines {
  std::vector<char> cells;
  std::vector<const char*> lines;
  std::vector<uint8_t> visible;
  std::vector<int16_t> index;
  void clear() { *this = Lines{}; }
  // Appends one line and returns its cell for the caller to fill. The third line, for example,
  // starts at character 120. Growing the storage can move it, so the pointers of all lines are set
  // again, and a cell pointer from an earlier call must not be used after the next one.
  char* add(int16_t what) {
    index.push_back(what);
    cells.resize(index.size() * kLineChars);
    lines.assign(index.size(), nullptr);
    for (size_t i = 0; i < index.size(); ++i) lines[i] = &cells[i * kLineChars];
    visible.assign(index.size(), 1);
    return &cells[(index.size() - 1) * kLineChars];
  }
  int16_t count() const { return int16_t(index.size()); }
  // Hands over pointers into these vectors. Since clear and add replace them, this has to be
  // called after the last line has been added.
  void assign(menu& m, int16_t id) {
    m.assign_textlist(id, lines.data(), count(), visible.data(), -1, nullptr);
    m.reset_list(id);
  }
  // The entry of the list's selected line, -1 for none.
  int16_t selected(menu& m, int16_t id) const {
    // Turns a line number into what the line stands for: a plan id in Plans, a position in the
    // staff or the fleet in the dialogs' lists.
    const int16_t s = m.get_selected(id);
    return s >= 0 && s < count() ? index[size_t(s)] : -1;
  }
};

// ---------------------------------------------------------------- the planning dialog

struct DialogMenus {
  // Menus 8 and 6 are also used by the department screen, which is why PlanungDialog notes which
  // menus it brought in itself.
  menu& panel = GameMenu(8);
  menu& crew = GameMenu(6);
  menu& roles = GameMenu(83);
  menu& vehicles = GameMenu(25);
  menu& frame = GameMenu(27);
};

// Writes the plan's current figures into the panel without drawing it or changing the plan. Crew
// and vehicle numbers are asked of the plan each time, so a call after a dialog shows the new
// state.
void show_plan(menu& m, const ActivityNode& a) {
  const ActivityType& t = type_of(a);
  m.assign_text(40, type_name(a.type));
  if (a.target < 0) {
    m.assign_text(437, general(190));
    m.assign_text(235, "-");
    m.assign_text(255, "-");
  } else if (block_type(a.type)) {
    m.assign_text(437, NameLine(kBlockNames, a.target));
    m.assign_text(235, name_of(kQuarterNames, a.quarter + 1));
    m.assign_text(255, "");
  } else {
    const Location& l = location_of(a.target);
    m.assign_text(437, NameLine(kHouseTypeNames, l.house_type));
    m.store_text(235, "%s %u", NameLine(kStreetNames, l.street), unsigned(l.id));
    m.assign_text(255, name_of(kQuarterNames, a.quarter + 1));
  }
  static constexpr int16_t kGroupItems[4] = {41, 226, 227, 228}, kCountItems[4] = {242, 243, 244, 245};
  // All four rows are written, also those the type has no role for, so that nothing stays from a
  // plan shown before.
  for (int r = 0; r < 4; ++r) {
    if (r < t.role_count) {
      m.assign_text(kGroupItems[r], group_name(t.roles[r]));
      // People assigned, then people needed: two of three reads "2 (3)".
      m.store_text(kCountItems[r], "%u (%u)", unsigned(a.GetRoleCount(t.roles[r])), unsigned(a.need[r]));
    } else {
      m.assign_text(kGroupItems[r], "-");
      m.assign_text(kCountItems[r], "-");
    }
  }
  m.store_text(261, "%lu", (unsigned long)a.GetNonDriverCount());
  const uint16_t skill = a.GetCrewSkill();
  m.assign_text(49, skill ? class_name(skill) : "-");
  m.store_text(248, "%u", unsigned(a.GetVehicleCount()));
  m.store_text(249, "%lu", (unsigned long)a.GetSeats());
  m.store_text(250, "%s", OutFormatGewicht1(a.GetCapacity()));
  // The two kinds count in opposite directions. Block plans show the time from their date up to
  // today, the others the time from today to their date, together with the hour.
  const Date today = Today();
  if (block_type(a.type)) {
    m.store_text(262, "%s", OutFormatTageWochen1(a.date.DaysUntil(today)));
  } else {
    char days[40], hour[20];
    m.store_text(262, "%s %s", OutFormatTage(days, today.DaysUntil(a.date)), OutFormatUhrzeit(hour, a.hour));
  }
}

// The texts are renewed even while the panel is hidden; only the drawing depends on its being
// shown.
void refresh(menu& m, const ActivityNode& a) {
  show_plan(m, a);
  if (MenuScreen.is_shown(&m)) m.redraw();
}

void crew_line(char* cell, const LabourerNode& r) {
  std::snprintf(cell, kLineChars, "%s^0%s^1%s", r.lastName, group_name(r.jobGroup), class_name(r.professionality));
}

// The crew dialog for the role of job group `role` and the filter `filter` (both that role at first).
void CrewDialog(DialogMenus& d, ActivityNode& a, int role) {
  PlayerEmployeesNode* e = staff();
  if (!e) return;
  const ActivityType& t = type_of(a);
  static constexpr int16_t kRoleButtons[4] = {914, 913, 285, 37};
  // Role and filter are separate: the role picks the crew list and the place new people get, the
  // filter only picks which free people are listed. A role button sets both.
  int filter = role;
  Lines free_list, crew_list;
  // Rebuilds both lists and the figures from the staff records, so no step has to keep a list and
  // the records in agreement.
  const auto fill = [&] {
    free_list.clear();
    crew_list.clear();
    for (uint16_t i = 0; i < e->GetEmployeeCount(); ++i) {
      const LabourerNode& r = e->GetEmployeeData(i);
      // The line keeps the position in the staff, which the hit handlers use to find the same
      // record again. The state ' ' means free.
      if (r.state == ' ' && (filter == kAllGroups || r.jobGroup == filter)) crew_line(free_list.add(int16_t(i)), r);
      // Id and role must both match, so a person assigned to another role of this plan doesn't
      // appear here.
      if (r.state == 'E' && r.activityId == a.id && r.role == role) crew_line(crew_list.add(int16_t(i)), r);
    }
    free_list.assign(d.crew, 325);
    crew_list.assign(d.crew, 34);
    // A group that isn't among the type's roles gives -1 and is shown with a need of 0.
    const int k = role_index(t, role);
    d.crew.store_text(918, "%u (%u)", unsigned(a.GetRoleCount(int16_t(role))), unsigned(k >= 0 ? a.need[k] : 0));
    const uint16_t skill = a.GetRoleSkill(int16_t(role));
    d.crew.assign_text(920, skill ? class_name(skill) : "-");
    d.crew.assign_selected(32, int16_t(filter));
    if (MenuScreen.is_shown(&d.crew)) d.crew.redraw();
  };
  d.crew.assign_imagelist(32, &JobIcons, nullptr);
  d.crew.assign_text(327, general(350));
  d.crew.assign_text(333, general(351));
  for (int16_t id : {int16_t(283), int16_t(284), int16_t(31)}) d.crew.set_active(id, 0);
  // Only the slots below role_count are read for a picture. The other buttons are switched off, as
  // they may still be active from a plan of another type.
  for (int r = 0; r < 4; ++r) {
    const bool used = r < t.role_count;
    if (used) d.roles.assign_image(kRoleButtons[r], JobIcons.get(t.roles[r]), -2, -2);
    d.roles.set_active(kRoleButtons[r], used);
  }
  fill();
  // The crew menu is raised last and so ends up in front of the role buttons.
  MenuScreen.to_front(&d.roles);
  MenuScreen.to_front(&d.crew);
  for (;;) {
    const int16_t hit = MenuScreen.run();
    if (hit == -1) break;
    int button = -1;
    for (int r = 0; r < 4; ++r)
      if (hit == kRoleButtons[r] && r < t.role_count) button = r;
    if (button >= 0) {
      role = filter = t.roles[button];
      fill();
    } else if (hit == 32) {
      const int16_t shown = get_visible_listitem(d.crew, 32, 0);
      // A position outside the job groups leaves the filter as it was.
      if (shown >= 0 && shown < kJobGroups) filter = shown;
      fill();
    } else if (hit == 325) {
      const int16_t i = free_list.selected(d.crew, 325);
      if (i < 0) continue;
      LabourerNode& r = e->GetEmployeeData(uint16_t(i));
      const int k = role_index(t, role);
      // Must come before the next test, which would otherwise read need[-1].
      if (k < 0) fail("Error condition");
      // The rule gets the numbers as they are before this person joins. A refusal changes nothing
      // and shows no message.
      if (!CrewAccepts(a.type, uint8_t(role), uint8_t(r.jobGroup), a.GetRoleCount(int16_t(role)), a.need[k],
                       a.GetNonDriverCount()))
        continue;
      // Plan id, state and role are set together, because fill lists a crew member only when all
      // three match.
      r.activityId = a.id;
      r.state = 'E';
      r.role = int16_t(role);
      fill();
    } else if (hit == 34) {
      const int16_t i = crew_list.selected(d.crew, 34);
      if (i < 0) continue;
      LabourerNode& r = e->GetEmployeeData(uint16_t(i));
      // The role field keeps its old value. That doesn't matter to the lists, which test the state
      // first, and a new assignment overwrites it.
      r.activityId = -1;
      r.state = ' ';
      fill();
    }
  }
  HideMenus(MenuScreen, {&d.crew, &d.roles});
}

void vehicle_line(char* cell, const Fahrzeug& v) {
  // The condition's text is found by offset: index 0 gives general text 24, index 2 gives 26.
  std::snprintf(cell, kLineChars, "%s^0%u^1%s", v.typeName, unsigned(v.seats), general(int16_t(24 + v.GetZustandIndex())));
}

// Works like CrewDialog: each click changes the vehicle's record at once and the lists are built
// anew from the fleet. No rule limits the choice here; the numbers are judged when the plan is
// confirmed.
void VehicleDialog(DialogMenus& d, ActivityNode& a) {
  FuhrparkNode* f = fleet();
  if (!f) return;
  Lines free_list, used_list;
  const auto fill = [&] {
    free_list.clear();
    used_list.clear();
    for (uint16_t i = 0; i < f->GetCount(); ++i) {
      const Fahrzeug& v = f->GetFahrzeug(i);
      if (v.state == ' ') vehicle_line(free_list.add(int16_t(i)), v);
      if (v.state == 'E' && v.activityId == a.id) vehicle_line(used_list.add(int16_t(i)), v);
    }
    free_list.assign(d.vehicles, 923);
    used_list.assign(d.vehicles, 54);
    d.vehicles.store_text(929, "%u", unsigned(a.GetVehicleCount()));
    d.vehicles.store_text(930, "%u", unsigned(a.GetSeats()));
    d.vehicles.store_text(931, "%s", OutFormatGewicht1(a.GetCapacity()));
    if (MenuScreen.is_shown(&d.vehicles)) d.vehicles.redraw();
  };
  d.vehicles.store_text(52, general_format(353), type_name(a.type));
  d.vehicles.assign_text(924, general(354));
  d.vehicles.assign_text(922, general(355));
  d.vehicles.set_active(75, 0);
  fill();
  MenuScreen.to_front(&d.vehicles);
  for (;;) {
    const int16_t hit = MenuScreen.run();
    if (hit == -1) break;
    // One path serves both directions: 923 is the list of free vehicles, 54 the list of those on
    // this plan. Other hits are ignored.
    const bool take = hit == 923;
    if (!take && hit != 54) continue;
    const int16_t i = (take ? free_list : used_list).selected(d.vehicles, hit);
    if (i < 0) continue;
    Fahrzeug& v = f->GetFahrzeug(uint16_t(i));
    // State and plan id change together, since counting a vehicle as used here needs both.
    v.state = take ? 'E' : ' ';
    v.activityId = take ? a.id : int16_t(-1);
    fill();
  }
  HideMenus(MenuScreen, {&d.vehicles});
}

// The checks before a new plan is confirmed; false keeps the dialog open.
bool checks_pass(const ActivityNode& a) {
  const ActivityType& t = type_of(a);
  // Collects the plan's figures first, so that PlanCheck can decide from plain numbers and answer
  // with the number of a text.
  PlanState p;
  p.has_target = a.target >= 0;
  p.role_count = t.role_count;
  for (int r = 0; r < t.role_count && r < 4; ++r) {
    p.members[r] = a.GetRoleCount(t.roles[r]);
    p.need[r] = a.need[r];
  }
  p.non_drivers = a.GetNonDriverCount();
  p.drivers = a.GetRoleCount(kDriverGroup);
  p.vehicles = a.GetVehicleCount();
  p.seats = a.GetSeats();
  const int16_t line = PlanCheck(a.type, p);
  // Zero means no objection. Text 194 is a question the player may answer with yes to go on all
  // the same; any other text is shown and stops the confirmation.
  if (line == 0) return true;
  if (line == 194) return ScreenQuestionBox("%s", general(194)) == 1;
  ScreenInfoBox("%s", general(line));
  return false;
}

// Claims the target of a plan being confirmed; false when the plan stays unconfirmed.
bool claim_target(ActivityNode& a) {
  const uint16_t me = CurrentPlayer() & 3;
  const int16_t colour = OwnerColour(me);
  // A plan against a location only gets its mark on the map and cannot be turned down here.
  if (!block_type(a.type)) {
    if (Map) Map->set_action(a.target, colour);
    return true;
  }
  Block* b = find_block(a.target);
  if (!b) fail("Invalid Block zekrimi@PlanungDialog");
  const bool three = a.type == PLAN_BLOCK_THREE;
  // References into the block, so one piece of code serves both kinds of block plan and its writes
  // reach the right set of fields.
  uint8_t& claimed = three ? b->claimed3 : b->claimed2;
  uint8_t& contested = three ? b->contested3 : b->contested2;
  const uint16_t holder = three ? b->holder3 : b->holder2;
  // An unclaimed block gets its holder at once, along with the id of the plan that holds it. The
  // map's owner display changes here and not when a holder is challenged.
  if (!claimed) {
    if (Map) Map->set_block_owner(three ? 0 : 1, b->id, colour);
    claimed = 1;
    (three ? b->holder3 : b->holder2) = me;
    (three ? b->holder_activity3 : b->holder_activity2) = a.id;
    if (!three) b->success_count = 0;
    return true;
  }
  // One challenger at a time: a block that has a holder and a challenger turns the plan away after
  // naming both.
  if (contested) {
    const int16_t line = three ? 361 : 382;
    ScreenInfoBox(general_format(line), org_name(holder), org_name(three ? b->challenger3 : b->challenger2));
    return false;
  }
  const int16_t line = three ? 360 : 383;
  // Nothing has been written up to this point, so declining leaves the block as it was.
  if (ScreenQuestionBox(general_format(line), org_name(holder)) != 1) return false;
  contested = 1;
  (three ? b->challenger3 : b->challenger2) = me;
  (three ? b->challenger_activity3 : b->challenger_activity2) = a.id;
  return true;
}

// Releases everything bound to the plan's id. It is for plans that were never confirmed; for a
// confirmed one the dialog calls the plan's own Release.
void free_crew_and_vehicles(const ActivityNode& a) {
  if (PlayerEmployeesNode* e = staff())
    for (uint16_t i = 0; i < e->GetEmployeeCount(); ++i) {
      LabourerNode& r = e->GetEmployeeData(i);
      if (r.state == 'E' && r.activityId == a.id) r.state = ' ', r.activityId = -1;
    }
  if (FuhrparkNode* f = fleet())
    for (uint16_t i = 0; i < f->GetCount(); ++i) {
      Fahrzeug& v = f->GetFahrzeug(i);
      if (v.state == 'E' && v.activityId == a.id) v.state = ' ', v.activityId = -1;
    }
}

}  // namespace

// With an activity_id of -1 it plans a new activity of the given type, and a target of -1 then
// means that none is chosen yet. With any other id it opens that plan, and type, target and
// quarter are not read.
void PlanungDialog(int8_t type, int16_t activity_id, int16_t target, int16_t quarter) {
  if (!GameStatus || !Activities[CurrentPlayer() & 3]) return;
  load_icons();
  mouse_set_range(0, 0, 319, 199);
  DialogMenus d;
  menu* const own[] = {&d.panel, &d.crew, &d.roles, &d.vehicles, &d.frame};
  bool added[5] = {};
  for (int i = 0; i < 5; ++i) {
    // Asked before the add, because afterwards every menu would have a slot. On the way out only
    // the menus brought in here are removed, so the department screen keeps its own.
    added[i] = MenuScreen.slot_of(own[i]) < 0;
    MenuScreen.add(own[i], DefaultMenuRestore(), DefaultMenuMode());
  }

  const bool fresh = activity_id == -1;
  // Owns a new plan until it is confirmed or dropped. The plain pointer beside it owns nothing and
  // may point into the player's list instead.
  std::unique_ptr<ActivityNode> temporary;
  ActivityNode* a = nullptr;
  if (fresh) {
    // The non-throwing form returns null when memory runs out, which lets the next line report it.
    temporary.reset(new (std::nothrow) ActivityNode);
    if (!temporary) fail("Out of memory zekrimi@PlanungDialog");
    a = temporary.get();
    if (type < 0 || type >= ACTIVITY_TYPES) fail("Invalid Type zekrimi@PlanungDialog");
    a->type = type;
    a->target = -1;
    a->confirmed = 0;
    // The id is needed before the plan is in the list, because people and vehicles are bound to it
    // while the plan is still being made.
    a->id = list().FindFreeID();
    PlanTarget p;
    if (target != -1) {
      a->target = target;
      p.present = true;
      if (block_type(type)) {
        // A block plan takes its quarter from the caller, while a location brings its own, so only
        // block callers must pass one.
        if (quarter == -1) fail("Invalid Viertel passed zekrimi@PlanungDialog");
        a->quarter = quarter;
        p.block_size = Map ? Map->get_block_size(target) : 0;
        p.largest_block = LargestBlock;
      } else {
        const Location& l = location_of(target);
        a->quarter = l.quarter;
        p.house_size = l.house_size;
      }
    }
    // Comes after the target's sizes are filled in, as the needs are worked out from them. Without
    // a target the defaults of p are used.
    PlanNeeds(type, ActivityTypes[type], p, a->need);
    const Date today = Today();
    // Block plans run from today; the others are set for tomorrow.
    if (block_type(type)) a->date = today;
    else today.Plus(1, a->date);
    a->hour = PlanHour(type, ActivityTypes[type]);
  } else {
    const int16_t nr = list().FindActivityNr(activity_id);
    if (nr < 0) fail("Seeking aktivity failed");
    // Points at the entry in the list, so changes made in the dialog apply straight away.
    a = &list().Get(nr);
  }

  show_plan(d.panel, *a);
  MenuScreen.to_front(&d.panel);
  for (;;) {
    int16_t hit = MenuScreen.run();
    // Leaving an existing plan just closes the dialog. Leaving a new one would lose it, so it is
    // treated as the delete command and asks first.
    if (hit == -1) {
      if (!fresh) break;
      hit = kDelete;
    }
    if (hit == kDelete) {
      if (ScreenQuestionBox("%s", general(99)) != 1) continue;
      if (a->confirmed) {
        // The plan is released while it still exists, then taken out of the list. After that the
        // pointer must not be used, and the loop ends.
        a->Release();
        list().DeleteActivity(list().GetActivityNr(a->id));
        ActivityListChanged = true;
      } else {
        free_crew_and_vehicles(*a);
      }
      break;
    }
    if (hit == kCrew) {
      // The order of the tests matters: without a target there is no crew to choose, and once
      // confirmed a location plan's crew is fixed. The crew of a confirmed block plan can still be
      // changed.
      if (a->target < 0) ScreenInfoBox("%s", general(191));
      else if (a->confirmed && !block_type(a->type)) ScreenInfoBox("%s", general(371));
      else CrewDialog(d, *a, type_of(*a).roles[0]);
      refresh(d.panel, *a);
    } else if (hit == kVehicles) {
      if (a->target < 0) {
        ScreenInfoBox("%s", general(191));
      } else if (block_type(a->type)) {
        ScreenInfoBox("%s", general(374));
      } else if (a->confirmed) {
        ScreenInfoBox("%s", general(373));
      } else {
        VehicleDialog(d, *a);
        // The first role's need follows the vehicles: with three chosen, it needs three people.
        a->need[0] = a->GetVehicleCount();
      }
      refresh(d.panel, *a);
    } else if (hit == kConfirm) {
      // An existing plan was saved as it was edited, so confirming only closes the dialog.
      if (!fresh) break;
      if (!checks_pass(*a)) continue;
      if (ScreenQuestionBox(general_format(98), type_name(a->type)) != 1) continue;
      // Last of the steps that can refuse, because it is the one that writes to the block or the
      // map.
      if (!claim_target(*a)) continue;
      a->confirmed = 1;
      a->planned_date = Today();
      list().AddActivity(*a);
      // Frees the temporary plan and leaves the plain pointer dangling, so nothing below may use
      // it.
      temporary.reset();
      ActivityListChanged = true;
      GameStatus->AddTime(1.0f);
      break;
    }
  }

  HideMenus(MenuScreen, {&d.panel, &d.crew, &d.roles, &d.vehicles, &d.frame});
  for (int i = 0; i < 5; ++i)
    if (added[i]) MenuScreen.remove(own[i]);
}

// ---------------------------------------------------------------- the department screen

namespace {

// The location and block panels are not added to MenuScreen; run_panel shows and hides them
// itself.
struct ScreenMenus {
  menu& bar = GameMenu(5);
  menu& crew = GameMenu(6);
  menu& panel = GameMenu(8);
  menu& list = GameMenu(7);
  menu& location = GameMenu(86);
  menu& block = GameMenu(87);
};

Lines Plans;

// Collects the player's plans as text lines that carry the plan's id, so a selected line can be
// passed to PlanungDialog directly. It has to run again after a plan may have been deleted or
// changed.
void build_list(menu& m) {
  Plans.clear();
  PlayerActivitiesNode& l = list();
  char date[40], hour[20];
  try {
    for (uint16_t i = 0; i < l.GetCount(); ++i) {
      const ActivityNode& a = l.Get(i);
      std::snprintf(Plans.add(a.id), kLineChars, "%s %s %s", type_name(a.type), OutFormatDatum(date, a.date),
                    OutFormatUhrzeit(hour, a.hour));
      Plans.visible.back() = typeFilter == kAllTypes || a.type == typeFilter;
    }
  } catch (const std::bad_alloc&) {
    fail("Zu wenig Speicher zekrimi@InitListMenu");
  }
  Plans.assign(m, 39);
}

void set_filter(menu& m) {
  m.assign_selected(73, typeFilter);
  m.assign_text(263, typeFilter == kAllTypes ? general(398) : type_name(typeFilter));
}

// Looks through the plans of all players, skipping those without a list.
bool aimed_by_anyone(int16_t location) {
  for (PlayerActivitiesNode* l : Activities)
    if (l && l->FindLocationActivity(location)) return true;
  return false;
}

// The location panel; the types its buttons offer into `types`.
void fill_location_panel(menu& m, const Location& l, int8_t types[4]) {
  const uint16_t me = CurrentPlayer() & 3;
  m.assign_text(943, NameLine(kOwnerNames, Location::GetOwnerColour(l) + 1));
  m.assign_text(942, NameLine(kHouseTypeNames, l.house_type));
  m.assign_text(48, NameLine(kStreetNames, l.street));
  if (image* house = Map ? Map->get_house_image(l.id) : nullptr) m.assign_image(935, house, -2, -2);
  // Null when the player has no plan against this location; button 431, which opens that plan, is
  // then switched off.
  const ActivityNode* mine = list().FindLocationActivity(l.id);
  m.assign_text(940, mine ? type_name(mine->type) : "");
  m.set_active(431, mine != nullptr);
  LocationPanelInput in;
  in.category = l.category;
  in.owner = l.owner;
  in.player = int16_t(me);
  in.leased = l.leased != 0;
  in.house_type = l.house_type;
  in.aimed_by_player = mine != nullptr;
  in.aimed_by_anyone = aimed_by_anyone(l.id);
  // The rule chooses the types to offer and returns their number. Buttons beyond it are emptied
  // and switched off, so nothing of the last location shown remains.
  const int16_t n = OfferedTypes(in, types);
  static constexpr int16_t kButtons[4] = {944, 945, 946, 949}, kLabels[4] = {948, 950, 951, 952};
  for (int k = 0; k < 4; ++k) {
    const bool used = k < n;
    if (used) m.assign_image(kButtons[k], ActivityIcons.get(types[k]), -2, -2);
    m.assign_text(kLabels[k], used ? type_name(types[k]) : "");
    m.set_active(kButtons[k], used);
    m.set_active(kLabels[k], used);
  }
}

void fill_block_panel(menu& m, const Block& b, int block_array) {
  const uint16_t me = CurrentPlayer() & 3;
  // A block_array of 1 picks the block's "2" fields, any other value its "3" fields; map_location
  // chooses the plan type by the same test.
  const bool two = block_array == 1;
  BlockSlot s;
  s.claimed = (two ? b.claimed2 : b.claimed3) != 0;
  s.contested = (two ? b.contested2 : b.contested3) != 0;
  s.holder = int16_t(two ? b.holder2 : b.holder3);
  s.challenger = int16_t(two ? b.challenger2 : b.challenger3);
  const BlockPanel p = BlockPanelFor(s, int16_t(me));
  const char* title = general(two ? 400 : 409);
  m.assign_text(229, title);
  m.assign_text(251, s.claimed ? org_name(uint16_t(s.holder)) : general(407));
  m.assign_text(231, NameLine(kBlockNames, b.id));
  // The rule answers with a label number: 1 stands for the title, 408 for that general text, and
  // others leave the label empty.
  m.assign_text(430, p.open_label == 1 ? title : p.open_label == 408 ? general(408) : "");
  m.set_active(432, p.open_active);
  m.assign_image(254, ActivityIcons.get(two ? 2 : 3), -2, -2);
  m.assign_text(252, p.plan_label == 408 ? general(408) : title);
  m.set_active(254, p.plan_active);
  m.set_active(252, p.plan_active);
}

// A panel over the map: shown with the screen under it kept, until a click or the right button.
int16_t run_panel(menu& m) {
  // The map took the lot at the press: its release is no click on the panel.
  while (poll_mouse() > 0) {
  }
  // Clears the held button too, so the press that chose the lot cannot carry over into the panel's
  // own wait.
  input_state.hold = 0;
  // The pointer is hidden around each draw, so that it isn't caught in the picture kept under the
  // panel.
  mouse_hide();
  m.show(1);
  mouse_show();
  const int16_t hit = m.wait_select(2);
  mouse_hide();
  m.hide();
  mouse_show();
  return hit;
}

// Mode 3 treats the lot as a location, other modes use the block it lies in. A lot outside every
// block, or a house type without a panel, does nothing.
void map_location(int16_t id, int quarter, int mode, int block_array, ScreenMenus& m) {
  if (!City) return;
  const Location& l = location_of(id);
  if (mode == 3) {
    if (!PanelOpens(l.house_type)) return;
    int8_t types[4];
    fill_location_panel(m.location, l, types);
    const int16_t hit = run_panel(m.location);
    if (hit == 431) {
      const ActivityNode* a = list().FindLocationActivity(id);
      // Button 431 is active only when a plan was found while filling the panel, so finding none
      // now is an inner error and not a player's mistake.
      if (!a) fail("Activity not found zekrimi@PlanungScreen");
      PlanungDialog(a->type, a->id, -1, -1);
    }
    static constexpr int16_t kButtons[4] = {944, 945, 946, 949};
    for (int k = 0; k < 4; ++k)
      if (hit == kButtons[k] && types[k] >= 0) PlanungDialog(types[k], -1, id, -1);
    return;
  }
  const Block* b = find_block(l.block);
  if (!b) return;
  fill_block_panel(m.block, *b, block_array);
  const int16_t hit = run_panel(m.block);
  const int8_t type = block_array == 1 ? PLAN_BLOCK_TWO : PLAN_BLOCK_THREE;
  if (hit == 254) {
    // Passes the quarter along, since the dialog refuses a block target without one.
    PlanungDialog(type, -1, b->id, int16_t(quarter));
  } else if (hit == 432) {
    const ActivityNode* a = list().FindLocationActivityOfType(b->id, type);
    if (!a) fail("Activity not found zekrimi@PlanungScreen");
    PlanungDialog(type, a->id, -1, -1);
  }
}

// The department's page and the backdrop of its cards (the quarter menu draws into the first).
void load_pictures(palette& pal) {
  palette back;
  ScreenPic[0].on();
  LoadPicture(15, &pal);
  ScreenPic[0].off();
  ScreenPic[1].on();
  LoadPicture(16, &back);
  ScreenPic[1].off();
}

void map_loop(ScreenMenus& m, screenbase& surface, palette& pal) {
  MenuScreen.hide_all();
  OpenMapScreen();
  int quarter = -1, mode = 3, block_array = 1;
  for (;;) {
    // The flag is taken and cleared before the map is shown, so a change made in a panel during
    // this round reaches the next call.
    const bool rebuild = ActivityListChanged;
    ActivityListChanged = false;
    const int id = SelectMapLocation(quarter, mode, block_array, rebuild);
    if (id == -1) break;
    // Negative one leaves the map. Zero chose no lot and only goes round again.
    if (id > 0) map_location(int16_t(id), quarter, mode, block_array, m);
    if (DepartmentDayOver()) break;
  }
  CloseMapScreen();
  load_pictures(pal);
  mouse_hide();
  // The screen is drawn on the page that isn't visible and then switched to together with its
  // palette, so the player doesn't see it being built up.
  const uint16_t page = NextDisplayPage();
  surface.draw(0, int16_t(page));
  set_display_start_palette(0, page, pal);
  MenuScreen.show_all();
  mouse_show();
}

}  // namespace

void PlanungScreen() {
  if (!GameStatus || !Activities[CurrentPlayer() & 3] || !City) return;
  LogFreeHeap("INITMEM PLANUNG: %lu");
  load_icons();
  ScreenMenus m;
  for (menu* x : {&m.bar, &m.crew, &m.panel, &m.list}) MenuScreen.add(x, DefaultMenuRestore(), DefaultMenuMode());
  palette pal;
  load_pictures(pal);
  ShowScreenPage(MenuScreen, ScreenPic[0], pal, &m.bar);
  build_list(m.list);
  m.list.assign_imagelist(73, &FilterIcons, nullptr);
  set_filter(m.list);
  set_tab_width(0, 60);
  set_tab_width(1, 70);
  // Sets the column widths for the lists; the dialogs opened from here set none of their own.
  set_tab_width(2, 60);
  set_tab_width(3, 80);

  for (;;) {
    const int16_t hit = MenuScreen.run();
    if (hit == -1) {
      // Leaving works in steps: the first time closes the list if it is open, the next time leaves
      // the department.
      if (!MenuScreen.is_shown(&m.list)) break;
      MenuScreen.hide(&m.list);
    } else if (hit == 30) {
      build_list(m.list);
      MenuScreen.to_front(&m.list);
    } else if (hit == 39) {
      const int16_t id = Plans.selected(m.list, 39);
      if (id >= 0) {
        // The id decides which plan opens, so no type is given. The list is built again afterwards
        // because the plan may have been deleted.
        PlanungDialog(ACTIVITY_NO_TYPE, id, -1, -1);
        build_list(m.list);
        if (MenuScreen.is_shown(&m.list)) m.list.redraw();
      }
    } else if (hit == 73) {
      const int16_t shown = get_visible_listitem(m.list, 73, 0);
      if (shown >= 0 && shown <= kAllTypes) typeFilter = shown;
      set_filter(m.list);
      build_list(m.list);
      if (MenuScreen.is_shown(&m.list)) m.list.redraw();
    } else if (hit == 934) {
      map_loop(m, ScreenPic[0], pal);
    }
    // Tested after each action, since confirming a plan moves the clock on and may end the day.
    if (DepartmentDayOver()) break;
  }

  Plans.clear();
  FadeOut();
  for (menu* x : {&m.bar, &m.crew, &m.panel, &m.list}) MenuScreen.remove(x);
  LogFreeHeap("EXITMEM PLANUNG: %lu");
}

// Tests: the list's type filter as at start-up.
void PlanungScreenReset() { typeFilter = kAllTypes; }
