// The labour office: today's applicants, the own staff, hiring, dismissal and the staff statistic.
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/qzerror.h"
#include "engine/core/qzrandom.h"
#include "engine/core/qzstdfnc.h"
#include "engine/ui/qzmenu6.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzfnt.h"
#include "engine/video/qzimg.h"
#include "engine/video/qzpal.h"
#include "game/crime/zekrimi.h"
#include "game/economy/zeeco.h"
#include "game/economy/zelabour.h"
#include "game/economy/zescreen.h"
#include "game/frame/zeformats.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zemain.h"
#include "game/frame/zeoption.h"
#include "game/frame/zerating.h"
#include "game/frame/zesound.h"
#include "game/frame/zeutils.h"
#include "game/media/zerepo.h"

namespace {

// Doubles as a real position in the icon lists: image 11 stands for "no filter", so a filter value
// can be used directly as icon index and as job group.
constexpr int16_t kAllGroups = 11;
// Includes the terminating zero, so an entry shows at most 59 characters.
constexpr size_t kEntryChars = 60;
// This and the next four numbers select a text in EconomyText. Lines inside a text count from 1,
// while groups, classes and activity types count from 0, hence the + 1 at each lookup.
constexpr int16_t kJobGroupNames = 8;
constexpr int16_t kClassNames = 9;
constexpr int16_t kDescriptions = 6;
constexpr int16_t kDescriptionsGroup3 = 7;
constexpr int16_t kActivityTypeNames = 10;

// Kept between visits.
int16_t applicantFilter = kAllGroups;
int16_t employeeFilter = kAllGroups;
// Counts among the available applicants, not among all people in the market. It outlives a visit,
// during which the market may shrink, so hire() checks it against the current count first.
uint16_t currentApplicant = 0;
// Position in the player's staff list, kept between visits too; dismiss() checks it before use.
uint16_t currentEmployee = 0;

// Loaded on the first visit and kept; LabourScreen tests their count to avoid loading them again.
images JobIcons, ClassIcons;

// One list's entries: a text of 60 characters each, the pointers to them and the visibility bytes.
struct ListBuffers {
  // One block for all entries; lines[i] points into it at i x 60, so it must not be resized
  // without setting the pointers again.
  std::vector<char> cells;
  std::vector<const char*> lines;
  std::vector<uint8_t> visible;
  int16_t count() const { return int16_t(lines.size()); }
};
ListBuffers Applicants, Staff;

const char* group_name(uint16_t group) { return EconomyText(kJobGroupNames).get(int16_t(group + 1)); }

// The text is cut to the cell size by snprintf, so a long group name cannot run into the next
// entry.
void fill_entry(ListBuffers& b, size_t n, const LabourerNode& r) {
  std::snprintf(&b.cells[n * kEntryChars], kEntryChars, "%s^0%s", r.lastName, group_name(r.jobGroup));
}

// Discards the old contents and sets up n empty, hidden entries. For n = 3 the block has 180
// characters and lines[2] points at character 120. The assignments can move the memory, so
// addresses taken earlier may be invalid afterwards and assign_lists() has to follow.
void make_buffers(ListBuffers& b, size_t n) {
  b.cells.assign(n * kEntryChars, 0);
  b.lines.assign(n, nullptr);
  b.visible.assign(n, 0);
  for (size_t i = 0; i < n; ++i) b.lines[i] = &b.cells[i * kEntryChars];
}

void build_applicants() {
  const uint16_t n = LabourMarket->GetAvailableCount();
  make_buffers(Applicants, n);
  for (uint16_t i = 0; i < n; ++i) {
    const LabourerNode& r = LabourMarket->GetLabourerAvailableData(i);
    fill_entry(Applicants, i, r);
    // Filtered people stay in the list as hidden entries. That keeps the entry number equal to the
    // applicant number, which the click handling relies on when it passes the selection straight
    // to the market.
    Applicants.visible[i] = applicantFilter == kAllGroups || r.jobGroup == applicantFilter;
  }
}

void build_staff(PlayerEmployeesNode& staff) {
  const uint16_t n = staff.GetEmployeeCount();
  make_buffers(Staff, n);
  for (uint16_t i = 0; i < n; ++i) {
    const LabourerNode& r = staff.GetEmployeeData(i);
    fill_entry(Staff, i, r);
    // Hidden instead of left out, so that the entry number stays the position in the staff list.
    Staff.visible[i] = employeeFilter == kAllGroups || r.jobGroup == employeeFilter;
  }
}

struct LabourMenus {
  menu& base = GameMenu(2);
  menu& applicants = GameMenu(0);
  menu& applicant = GameMenu(23);
  menu& staff = GameMenu(1);
  menu& employee = GameMenu(3);
  menu& statistic = GameMenu(24);
};

// Hands the menus the current addresses of the buffers. It must run after every make_buffers(),
// and both lists have to be built by then.
void assign_lists(LabourMenus& m) {
  m.applicants.assign_textlist(2, Applicants.lines.data(), Applicants.count(), Applicants.visible.data(), -1, nullptr);
  m.staff.assign_textlist(7, Staff.lines.data(), Staff.count(), Staff.visible.data(), -1, nullptr);
}

// Needed after each hire or dismissal: both change the number of people, and with it the entry
// numbers and the buffer addresses.
void rebuild_lists(LabourMenus& m) {
  build_applicants();
  build_staff(*Employees[CurrentPlayer()]);
  assign_lists(m);
  m.applicants.reset_list(2);
  m.staff.reset_list(7);
}

// Counts the staff by job group in one pass, then writes one figure per row. The total in item 223
// comes from the list itself, so it also includes people whose group has no row and can exceed the
// sum of the rows.
void fill_statistic(menu& m, PlayerEmployeesNode& s) {
  // Item and job group; group 2 and 11 have no line.
  static constexpr int16_t kRows[][2] = {{213, 3}, {214, 9}, {215, 7}, {217, 10}, {218, 8},
                                         {219, 1}, {220, 6}, {221, 5}, {222, 4}};
  uint16_t count[kJobGroups] = {};
  for (uint16_t i = 0; i < s.GetEmployeeCount(); ++i) ++count[s.GetEmployeeData(i).jobGroup];
  for (const auto& row : kRows) m.store_text(row[0], "%u", unsigned(count[row[1]]));
  m.store_text(223, "%u", unsigned(s.GetEmployeeCount()));
  m.store_text(224, "%s", OutFormatGeld1(int32_t(s.GetWageSum())));
}

// The cards keep copies of the names: the records move whenever a list changes.
void fill_applicant_card(menu& m, const LabourerNode& r) {
  m.store_text(185, "%s", r.firstName);
  m.store_text(186, "%s", r.lastName);
  m.assign_text(187, group_name(r.jobGroup));
  const uint16_t k = r.GetKlasse();
  m.assign_text(188, EconomyText(kClassNames).get(int16_t(k + 1)));
  m.assign_image(193, ClassIcons.get(int16_t(k)), -2, -2);
  m.store_text(189, "%s", OutFormatGeld1(int32_t(r.wage)));
  const text& d = EconomyText(r.jobGroup == 3 ? kDescriptionsGroup3 : kDescriptions);
  const int16_t line = int16_t(r.descriptionLine);
  // Line numbers start at 1; 0 or a number beyond the end of the text leaves the description
  // empty.
  m.assign_text(192, line >= 1 && line <= d.count() ? d.get(line) : "");
}

void fill_employee_card(menu& m, const LabourerNode& r) {
  m.store_text(16, "%s", r.firstName);
  m.store_text(19, "%s", r.lastName);
  m.assign_text(17, group_name(r.jobGroup));
  const uint16_t k = r.GetKlasse();
  m.assign_text(18, EconomyText(kClassNames).get(int16_t(k + 1)));
  m.assign_image(13, ClassIcons.get(int16_t(k)), -2, -2);
  m.store_text(20, "%s", OutFormatGeld1(int32_t(r.wage)));
  m.store_text(198, "%u", unsigned(r.activities));
  m.store_text(21, "%s", OutFormatDatum1(r.hired));
}

// Moves the current applicant to the player's staff after a confirmation. The order matters: the
// record is dated, copied to the staff, and only then deleted from the market, because the copy is
// found through the same applicant number.
void hire(LabourMenus& m) {
  if (currentApplicant >= LabourMarket->GetAvailableCount()) return;
  LabourerNode& r = LabourMarket->GetLabourerAvailableData(currentApplicant);
  if (ScreenQuestionBox(checked_format(kGeneralTextsId, 69, GeneralTexts.get(69)), r.firstName, r.lastName,
                  OutFormatGeld1(int32_t(r.wage))) != 1)
    return;
  const uint16_t player = CurrentPlayer();
  PlayerEmployeesNode& staff = *Employees[player];
  // Set in the market's record before the copy, so the date travels along with it.
  r.hired = Today();
  currentEmployee = staff.AddEmployee(currentApplicant, true);
  // From here on the staff's copy is used, since the market's record is about to be deleted and r
  // must not be read after that.
  LabourerNode& hired = staff.GetEmployeeData(currentEmployee);
  hired.employer = int16_t(player);
  LabourMarket->DeleteLabourerAvailable(currentApplicant);
  GameStatus->AddTime(0.5f);
  Reports[player]->AddFormatted(4, Today(), checked_format(kReportTextsId, 93, ReportTexts.get(93)), hired.firstName,
                                hired.lastName, group_name(hired.jobGroup));
  // The card still shows the person who has just left the applicants.
  MenuScreen.hide(&m.applicant);
  rebuild_lists(m);
}

// Dismisses the current employee unless he is tied to an activity. After the confirmation come the
// optional film, the report, the deletion and a loss of 15 popularity points.
void dismiss(LabourMenus& m, screenbase& surface, const palette& pal) {
  const uint16_t player = CurrentPlayer();
  PlayerEmployeesNode& staff = *Employees[player];
  if (currentEmployee >= staff.GetEmployeeCount()) return;
  const LabourerNode& r = staff.GetEmployeeData(currentEmployee);
  // An activityId of -1 means no activity. Anyone else is refused here, before the question, with
  // a message that names the activity's type except for group 3.
  if (r.activityId != -1) {
    if (r.jobGroup == 3) {
      ScreenInfoBox(checked_format(kGeneralTextsId, 95, GeneralTexts.get(95)), r.firstName, r.lastName);
    } else {
      // Stays empty when the activity is not found or its type has no name, so the message can be
      // shown in either case.
      const char* type = "";
      if (PlayerActivitiesNode* a = Activities[player]) {
        const int16_t nr = a->FindActivityNr(r.activityId);
        const text& names = EconomyText(kActivityTypeNames);
        if (nr >= 0 && a->Get(nr).type + 1 <= names.count()) type = names.get(int16_t(a->Get(nr).type + 1));
      }
      ScreenInfoBox(checked_format(kGeneralTextsId, 94, GeneralTexts.get(94)), r.firstName, r.lastName, type);
    }
    return;
  }
  const int16_t ask = int16_t(74 + random(4));
  if (ScreenQuestionBox(checked_format(kGeneralTextsId, ask, GeneralTexts.get(ask)), r.firstName, r.lastName) != 1) {
    const int16_t no = int16_t(78 + random(4));
    ScreenInfoBox(checked_format(kGeneralTextsId, no, GeneralTexts.get(no)), r.firstName, r.lastName);
    return;
  }
  mouse_hide();
  MenuScreen.hide(&m.employee);
  MenuScreen.hide(&m.staff);
  if (Options && Options->animations) {
    delay_ms(2000);
    PauseMusic();
    // Of the values 0 to 9, the five from 5 to 9 choose the first film and the other five the
    // second.
    if (random(10) > 4) PlayFilm(2, "LIQUIDA2", FilmRestoresScreen());
    else PlayFilm(1, "LIQUIDA1", FilmRestoresScreen());
    ResumeMusic();
  }
  // The report must come before DeleteEmployee: r refers to the record that is deleted there.
  Reports[player]->AddFormatted(4, Today(), checked_format(kReportTextsId, 94, ReportTexts.get(94)), r.firstName,
                                r.lastName);
  GameStatus->AddTime(1.0f);
  staff.DeleteEmployee(currentEmployee);
  if (Rating) Rating->ChangePopularity(int16_t(player), -15.0f);
  rebuild_lists(m);
  RedrawScreenPage(MenuScreen, surface, pal);
  mouse_show();
}

// Takes the icon shown in the chooser as the new filter and recomputes the visibility bytes in
// place. groups must hold one job group per entry, in the order of b; the callers build it from
// the same list just before the call.
void set_filter(menu& list_menu, int16_t chooser, int16_t name_item, int16_t& filter, ListBuffers& b,
                const std::vector<uint16_t>& groups) {
  // The position of the icon is the job group itself, so the image order must match the group
  // numbers.
  const int16_t shown = get_visible_listitem(list_menu, chooser, 0);
  if (shown < 0 || shown >= kJobGroups) return;
  filter = shown;
  list_menu.assign_text(name_item, group_name(uint16_t(filter)));
  for (size_t i = 0; i < b.visible.size(); ++i) b.visible[i] = filter == kAllGroups || groups[i] == filter;
}

std::vector<uint16_t> applicant_groups() {
  std::vector<uint16_t> g;
  for (uint16_t i = 0; i < LabourMarket->GetAvailableCount(); ++i)
    g.push_back(LabourMarket->GetLabourerAvailableData(i).jobGroup);
  return g;
}

std::vector<uint16_t> staff_groups(PlayerEmployeesNode& staff) {
  std::vector<uint16_t> g;
  for (uint16_t i = 0; i < staff.GetEmployeeCount(); ++i) g.push_back(staff.GetEmployeeData(i).jobGroup);
  return g;
}

}  // namespace

// Runs the screen until the player leaves or the department's day ends. The lists are built before
// their menus are added, and the filters of the last visit are put back into the choosers. Each
// click is then handled in the loop by its item number.
void LabourScreen() {
  if (!GameStatus || !LabourMarket || !Employees[CurrentPlayer()]) return;
  LogFreeHeap("INITMEM LABOUR: %lu");
  if (JobIcons.count() == 0) JobIcons.load(144);
  if (ClassIcons.count() == 0) ClassIcons.load(138);
  LabourMenus m;
  PlayerEmployeesNode& staff = *Employees[CurrentPlayer()];

  MenuScreen.add(&m.base, 0, 0);
  MenuScreen.add(&m.statistic, 0, 0);
  build_applicants();
  MenuScreen.add(&m.applicants, 0, 0);
  MenuScreen.add(&m.applicant, 0, 0);
  m.applicants.assign_text(180, group_name(uint16_t(applicantFilter)));
  m.applicants.assign_imagelist(181, &JobIcons, nullptr);
  m.applicants.assign_selected(181, applicantFilter);
  build_staff(staff);
  MenuScreen.add(&m.staff, 0, 0);
  MenuScreen.add(&m.employee, 0, 0);
  m.staff.assign_text(183, group_name(uint16_t(employeeFilter)));
  m.staff.assign_imagelist(182, &JobIcons, nullptr);
  m.staff.assign_selected(182, employeeFilter);
  m.staff.set_active(182, 1);
  m.staff.assign_text(356, GeneralTexts.get(452));
  m.applicants.assign_text(355, GeneralTexts.get(452));

  palette pal, pal2;
  ScreenPic[0].on();
  LoadPicture(13, &pal);
  ScreenPic[0].off();
  ScreenPic[1].on();
  LoadPicture(14, &pal2);
  ScreenPic[1].off();
  ShowScreenPage(MenuScreen, ScreenPic[0], pal, &m.base);

  assign_lists(m);
  set_tab_width(0, 70);
  RedrawScreenPage(MenuScreen, ScreenPic[0], pal);

  for (;;) {
    const int16_t hit = MenuScreen.run();
    // The first -1 closes whatever sub-menu is open; only with none open does it leave the screen.
    if (hit == -1) {
      if (!AnyMenuShown(MenuScreen, {&m.applicant, &m.applicants, &m.staff, &m.employee, &m.statistic})) break;
      HideMenus(MenuScreen, {&m.applicant, &m.applicants, &m.staff, &m.employee, &m.statistic});
    } else if (hit == 4) {
      HideMenus(MenuScreen, {&m.staff, &m.employee, &m.applicant, &m.statistic});
      MenuScreen.to_front(&m.applicants);
    } else if (hit == 8) {
      HideMenus(MenuScreen, {&m.employee, &m.statistic, &m.applicants, &m.applicant});
      MenuScreen.to_front(&m.staff);
    } else if (hit == 5) {
      // Computed anew at each opening, so hires and dismissals made during the visit are included.
      fill_statistic(m.statistic, staff);
      HideMenus(MenuScreen, {&m.staff, &m.employee, &m.applicant, &m.applicants});
      MenuScreen.to_front(&m.statistic);
    } else if (hit == 2) {
      const int16_t s = m.applicants.get_selected(2);
      if (s >= 0 && s < Applicants.count()) {
        // Clicking the entry that is already current goes on to hire(); any other entry becomes
        // current and opens its card.
        if (uint16_t(s) == currentApplicant) {
          hire(m);
        } else {
          currentApplicant = uint16_t(s);
          fill_applicant_card(m.applicant, LabourMarket->GetLabourerAvailableData(currentApplicant));
          MenuScreen.to_front(&m.applicant);
        }
      }
    } else if (hit == 195) {
      hire(m);
    } else if (hit == 7) {
      const int16_t s = m.staff.get_selected(7);
      if (s >= 0 && s < Staff.count()) {
        // Same scheme as with the applicants: the current entry leads to dismiss(), another one
        // opens its card.
        if (uint16_t(s) == currentEmployee) {
          dismiss(m, ScreenPic[0], pal);
        } else {
          currentEmployee = uint16_t(s);
          fill_employee_card(m.employee, staff.GetEmployeeData(currentEmployee));
          MenuScreen.to_front(&m.employee);
        }
      }
    } else if (hit == 14) {
      dismiss(m, ScreenPic[0], pal);
    } else if (hit == 181) {
      set_filter(m.applicants, 181, 180, applicantFilter, Applicants, applicant_groups());
      assign_lists(m);
      m.applicants.reset_list(2);
    } else if (hit == 182) {
      set_filter(m.staff, 182, 183, employeeFilter, Staff, staff_groups(staff));
      assign_lists(m);
      m.staff.reset_list(7);
    }
    // Tested after each action, because hiring and dismissing move the game time on and may end
    // the day.
    if (DepartmentDayOver()) break;
  }

  FadeOut();
  MenuScreen.remove(&m.base);
  MenuScreen.remove(&m.statistic);
  // Only the entry buffers are released; filters, selections and icons stay for the next visit,
  // which builds the lists again.
  Applicants = ListBuffers{};
  MenuScreen.remove(&m.applicants);
  MenuScreen.remove(&m.applicant);
  Staff = ListBuffers{};
  MenuScreen.remove(&m.staff);
  MenuScreen.remove(&m.employee);
  LogFreeHeap("EXITMEM LABOUR: %lu");
}

// Tests: the filters and the selections as at start-up.
void LabourScreenReset() {
  applicantFilter = kAllGroups;
  employeeFilter = kAllGroups;
  currentApplicant = 0;
  currentEmployee = 0;
}
