// The protection department: the protected locations, their guards and protection level, posting
// and withdrawing guards, and the practice fight.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/qzerror.h"
#include "engine/core/qzrandom.h"
#include "engine/core/qzstdfnc.h"
#include "engine/ui/qzmenu6.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzfnt.h"
#include "engine/video/qzpal.h"
#include "game/city/zecity.h"
#include "game/crime/zefight.h"
#include "game/crime/zeschutz.h"
#include "game/economy/zeeco.h"
#include "game/economy/zelabour.h"
#include "game/economy/zescreen.h"
#include "game/frame/zeformats.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zeutils.h"

namespace {

// Shows the player's protected locations and moves employees between being free and standing
// guard, by changing the state and guardLocation in their records. The screen object turns those
// records into text lists whose lines remember the employee's number, and builds them again after
// a posting or withdrawal. SchutztruppenScreen runs the loop: one click on a place selects it and
// shows its figures, a second click opens its guard lists. The practice fight uses troops made up
// for the occasion and leaves the staff alone.
constexpr size_t kLineChars = 60;
constexpr int16_t kScreenPicture = 46, kBackdrop = 45;
constexpr int16_t kHouseTypeNames = 409, kStreetNames = 400;
// The kind and the filter are added to these as offsets: kinds 0 to 2 give texts 288 to 290,
// filters 0 to 2 give 284 to 286.
constexpr int16_t kTitleText = 287, kKindNames = 288, kFilterNames = 284;
constexpr int16_t kTooManyGuards = 414, kPracticeLabel = 488, kRefusedInSpecial = 462;

struct Lines {
  std::vector<char> cells;
  std::vector<const char*> lines;
  std::vector<uint16_t> index;   // the employee of each line
  // Takes the final number of lines at once and discards what was there, so callers count first
  // and fill afterwards. At least one line of storage is kept, even for an empty list.
  void make(size_t n) {
    cells.assign(std::max<size_t>(n, 1) * kLineChars, 0);
    lines.assign(n, nullptr);
    index.assign(n, 0);
    for (size_t i = 0; i < n; ++i) lines[i] = &cells[i * kLineChars];
  }
  char* at(size_t i) { return &cells[i * kLineChars]; }
  int16_t count() const { return int16_t(lines.size()); }
};

struct ProtectionMenus {
  menu& base = GameMenu(57);
  menu& places = GameMenu(58);
  menu& place = GameMenu(59);
};

// Dereferences without a test, as staff() does; SchutztruppenScreen checks both entries before it
// creates the screen.
PlayerSchutztruppenNode& protection() { return *Protection[CurrentPlayer()]; }
PlayerEmployeesNode& staff() { return *Employees[CurrentPlayer()]; }

// A negative id gives null at once, which covers the -1 that location_id() returns when nothing is
// selected.
const Location* location_by_id(int16_t id) {
  if (!City || id < 0) return nullptr;
  for (uint16_t i = 0; i < City->GetLocationCount(); ++i)
    if (City->location(i).id == id) return &City->location(i);
  return nullptr;
}

const char* kind_name(uint8_t kind) { return kind <= 2 ? GeneralTexts.get(int16_t(kKindNames + kind)) : ""; }

// The job groups that can stand guard. Both the list of employees and PostGuard go by this test.
bool fighter_group(uint16_t group) { return group == 9 || group == 5 || group == 7; }

class Screen {
 public:
  ProtectionMenus m;
  Lines places, people, guards;
  int16_t selected = -1;   // the selected protected location (its index in the list)
  int16_t filter = 0;      // 0 all, 1 guards only, 2 free only
  palette pal;

  int16_t location_id() const { return selected >= 0 ? int16_t(protection().locations[selected]) : -1; }

  // Line numbers must equal positions in the protected list, because a clicked line is used
  // directly as that position. A location that isn't found therefore gets an empty line and isn't
  // skipped.
  void build_places() {
    const PlayerSchutztruppenNode& p = protection();
    places.make(p.count);
    for (uint16_t i = 0; i < p.count; ++i) {
      const Location* l = location_by_id(int16_t(p.locations[i]));
      std::snprintf(places.at(i), kLineChars, "%s", l ? NameLine(kHouseTypeNames, l->house_type) : "");
    }
    m.places.assign_textlist(639, places.lines.data(), places.count(), nullptr, -1, nullptr);
  }

  void guard_counts(menu& into, int16_t id) {
    uint16_t n[3] = {};
    PlayerEmployeesNode& s = staff();
    for (uint16_t i = 0; i < s.GetEmployeeCount(); ++i) {
      const LabourerNode& e = s.GetEmployeeData(i);
      // The test on the kind also keeps the index inside the three counters.
      if (e.state == 'S' && e.guardLocation == id && e.fighterKind <= 2) ++n[e.fighterKind];
    }
    into.store_text(650, "%u", unsigned(n[0]));
    into.store_text(651, "%u", unsigned(n[1]));
    into.store_text(652, "%u", unsigned(n[2]));
  }

  void fill_info() {
    const Location* l = location_by_id(location_id());
    if (!l) {
      // With no place selected, the fields are emptied so that the last place's figures don't
      // remain.
      for (int16_t id : {650, 651, 652, 645, 646, 654}) m.places.assign_text(id, "");
      return;
    }
    guard_counts(m.places, l->id);
    char area[32];
    // One unit of house size counts as 75 in the area shown: a size of 4 gives 300.
    m.places.store_text(645, "%s", OutFormatQM(area, uint32_t(l->house_size) * 75u));
    // A date as first constructed stands for no crime so far, and dashes are shown in its place.
    const Date never;
    const Date& d = l->last_crime_date;
    if (d.day == never.day && d.month == never.month && d.year == never.year)
      m.places.store_text(646, "%s", "--------");
    else
      m.places.store_text(646, "%s", OutFormatDatum1(d));
    const uint16_t n = protection().GetGuardCount(l->id);
    // The level depends on the guards and the house size together, so the same number of guards
    // can rate differently in another house.
    m.places.assign_text(654, GeneralTexts.get(ProtectionLevelText(n, l->house_size)));
  }

  // The list of employees holds those of job groups 9, 5 and 7 that pass the filter; the guards'
  // list those posted here.
  void build_people() {
    PlayerEmployeesNode& s = staff();
    const int16_t id = location_id();
    // The matching employees are gathered first, because the lines need their final number before
    // they can be filled.
    std::vector<uint16_t> listed, here;
    for (uint16_t i = 0; i < s.GetEmployeeCount(); ++i) {
      const LabourerNode& e = s.GetEmployeeData(i);
      const bool guard = e.state == 'S', is_free = e.state == ' ';
      // Filter 0 also lets through people who are neither free nor guards; their state letter is
      // shown in the last column.
      if (fighter_group(e.jobGroup) && (filter == 0 || (filter == 1 && guard) || (filter == 2 && is_free)))
        listed.push_back(i);
      // Neither the job group nor the filter matters here, so the guards of this place are listed
      // whatever the filter says.
      if (guard && e.guardLocation == id) here.push_back(i);
    }
    people.make(listed.size());
    for (size_t k = 0; k < listed.size(); ++k) {
      const LabourerNode& e = s.GetEmployeeData(listed[k]);
      // A state of zero is written as a space, since a zero character would end the text.
      std::snprintf(people.at(k), kLineChars, "%s^0%s^1%c", e.lastName, kind_name(e.fighterKind), e.state ? e.state : ' ');
      people.index[k] = listed[k];
    }
    guards.make(here.size());
    for (size_t k = 0; k < here.size(); ++k) {
      const LabourerNode& e = s.GetEmployeeData(here[k]);
      std::snprintf(guards.at(k), kLineChars, "%s^2%s", e.lastName, kind_name(e.fighterKind));
      guards.index[k] = here[k];
    }
    m.place.assign_textlist(662, people.lines.data(), people.count(), nullptr, -1, nullptr);
    m.place.assign_textlist(671, guards.lines.data(), guards.count(), nullptr, -1, nullptr);
    m.place.assign_text(658, GeneralTexts.get(int16_t(kFilterNames + filter)));
  }

  void open_place() {
    const Location* l = location_by_id(location_id());
    if (!l) return;
    // The text is used as a format with three arguments, so it goes through checked_format first.
    m.place.store_text(657, checked_format(kGeneralTextsId, kTitleText, GeneralTexts.get(kTitleText)),
                       NameLine(kHouseTypeNames, l->house_type), NameLine(kStreetNames, l->street), int(l->id));
    MenuScreen.to_front(&m.place);
    build_people();
    m.place.reset_list(662);
    m.place.reset_list(671);
    MenuScreen.redraw_item(&m.place, 662);
    MenuScreen.redraw_item(&m.place, 671);
  }

  // The lists and counts after a change.
  void refresh_place() {
    build_people();
    m.place.reset_list(662);
    m.place.reset_list(671);
    MenuScreen.redraw_item(&m.place, 658);
    fill_info();
    // Only the guard figures are redrawn; the area and the last crime don't change with a posting.
    for (int16_t id : {650, 651, 652, 654}) MenuScreen.redraw_item(&m.places, id);
  }

  // PostGuard's result has three cases: below zero the place is full and the player is told, above
  // zero the lists are renewed, and zero passes without a message.
  void post(int16_t line) {
    if (line < 0 || line >= people.count()) return;
    const int16_t id = location_id();
    const int r = PostGuard(staff(), people.index[size_t(line)], id);
    if (r < 0) ScreenInfoBox("%s", checked_format(kGeneralTextsId, kTooManyGuards, GeneralTexts.get(kTooManyGuards)));
    if (r > 0) refresh_place();
  }

  void withdraw(int16_t line) {
    if (line < 0 || line >= guards.count()) return;
    WithdrawGuard(staff(), guards.index[size_t(line)]);
    refresh_place();
  }
};

void load_pictures(palette& pal) {
  palette backdrop;
  ScreenPic[0].on();
  LoadPicture(kScreenPicture, &pal);
  ScreenPic[0].off();
  ScreenPic[1].on();
  LoadPicture(kBackdrop, &backdrop);
  ScreenPic[1].off();
}

}  // namespace

// Returns 1 when the employee is posted, -1 when the place can take no more guards and 0 when the
// employee can't be posted. The limit is tested first, so a full place gives -1 even for someone
// who is already on guard.
int PostGuard(PlayerEmployeesNode& staff, uint16_t employee, int16_t location) {
  if (employee >= staff.GetEmployeeCount()) return 0;
  uint16_t n = 0;
  for (uint16_t i = 0; i < staff.GetEmployeeCount(); ++i) {
    const LabourerNode& g = staff.GetEmployeeData(i);
    // The comparison adds 1 for a guard standing here and 0 for anyone else.
    n = uint16_t(n + (g.state == 'S' && g.guardLocation == location));
  }
  if (!CanPostGuard(n)) return -1;
  LabourerNode& e = staff.GetEmployeeData(employee);
  if (!fighter_group(e.jobGroup) || e.state != ' ') return 0;
  // State and place are set together, because the counts and lists look for both.
  e.state = 'S';
  e.guardLocation = location;
  return 1;
}

// Does nothing for a number out of range or an employee who isn't on guard, so people busy with
// other tasks keep their state.
void WithdrawGuard(PlayerEmployeesNode& staff, uint16_t employee) {
  if (employee >= staff.GetEmployeeCount()) return;
  LabourerNode& e = staff.GetEmployeeData(employee);
  if (e.state != 'S') return;
  e.state = ' ';
  e.guardLocation = -1;
}

// Builds both sides afresh from constants and random spares, with no link to real employees.
TroopList PracticeTroops() {
  TroopList t;
  t.side_a.resize(kPracticeSideA);
  t.side_b.resize(kPracticeSideB);
  const auto fill = [](std::vector<Fighter>& side, int first) {
    for (size_t i = 0; i < side.size(); ++i) {
      Fighter& f = side[i];
      // Names are running numbers: side A starts at "0", side B at "20", so the third fighter of
      // side B is "22".
      std::snprintf(f.name, sizeof f.name, "%d", int(i) + first);
      // Weapons go round in turn, 0, 1, 2, 0 and so on, while the spare is drawn at random from
      // the same range.
      f.weapon = uint8_t(i % 3);
      f.spare = uint8_t(random(3));
      f.klasse = kPracticeClass;
      f.status = 0;
    }
  };
  fill(t.side_a, 0);
  fill(t.side_b, 20);
  return t;
}

void PracticeFight() {
  if (SpecialStart) {
    ScreenInfoBox("%s", GeneralTexts.get(kRefusedInSpecial));
    return;
  }
  delay_ms(1000);
  TroopList t = PracticeTroops();
  debug_log("BEFORE ACTPART");
  // The fight needs somewhere to put its totals, but they are not used afterwards: a practice
  // fight has no effect on the staff.
  uint16_t persons = 0, dead = 0, wounded = 0;
  // Falls back to colour 0 when the current player has no entry.
  const int colour = Player[CurrentPlayer()] ? int(Player[CurrentPlayer()]->GetColor()) : 0;
  GangFight(t, int(random(3)), GeneralTexts.get(kPracticeLabel), colour, -1, true, persons, dead, wounded, true);
  debug_log("AFTER ACTPART");
}

void SchutztruppenScreen() {
  if (!GameStatus || !Protection[CurrentPlayer()] || !Employees[CurrentPlayer()]) return;
  LogFreeHeap("INITMEM SCHUTZ: %lu");
  Screen s;
  MenuScreen.add(&s.m.base, 0, 0);
  MenuScreen.add(&s.m.places, 0, 0);
  MenuScreen.add(&s.m.place, 0, 0);
  palette& pal = s.pal;
  load_pictures(pal);
  ShowScreenPage(MenuScreen, ScreenPic[0], pal, &s.m.base);
  set_tab_width(0, 60);
  set_tab_width(1, 95);
  set_tab_width(2, 60);

  for (;;) {
    const int16_t hit = MenuScreen.run();
    if (hit == -1) {
      // Leaving closes the front panel first, then the list of places, and only then the
      // department.
      if (MenuScreen.is_shown(&s.m.place)) {
        MenuScreen.hide(&s.m.place);
        s.build_places();
        s.fill_info();
        RedrawScreenPage(MenuScreen, ScreenPic[0], pal);
      } else if (MenuScreen.is_shown(&s.m.places)) {
        MenuScreen.hide(&s.m.places);
      } else {
        break;
      }
    } else if (hit == 383) {
      // The panels are closed before the fight, and the pictures are loaded and shown again after
      // it, because the fight takes over the screen.
      HideMenus(MenuScreen, {&s.m.place, &s.m.places});
      PracticeFight();
      load_pictures(pal);
      ShowScreenPage(MenuScreen, ScreenPic[0], pal, &s.m.base);
    } else if (hit == 384) {
      // Clears the selection, so that the first click on a place selects it and doesn't open it
      // straight away.
      s.selected = -1;
      s.build_places();
      s.fill_info();
      s.m.places.reset_list(639);
      MenuScreen.to_front(&s.m.places);
    } else if (hit == 639) {
      const int16_t line = s.m.places.get_selected(639);
      if (line >= 0 && line < s.places.count()) {
        // A click on the place already selected opens it; a click on another one only moves the
        // selection and renews the figures.
        if (line == s.selected) {
          s.open_place();
        } else {
          s.selected = line;
          s.fill_info();
          for (int16_t id : {650, 651, 652, 645, 646, 654}) MenuScreen.redraw_item(&s.m.places, id);
        }
      }
    } else if (hit == 661) {
      // Steps through all, guards and free, then back to all: 0, 1, 2, 0.
      s.filter = int16_t((s.filter + 1) % 3);
      s.refresh_place();
      s.m.place.reset_list(662);
    } else if (hit == 662) {
      // The line may be negative when none is selected; post and withdraw both test the range
      // themselves.
      s.post(s.m.place.get_selected(662));
    } else if (hit == 671) {
      s.withdraw(s.m.place.get_selected(671));
    }
    if (DepartmentDayOver()) break;
  }

  // The picture is faded out before the menus are removed, so their removal isn't seen.
  FadeOut();
  MenuScreen.remove(&s.m.base);
  MenuScreen.remove(&s.m.places);
  MenuScreen.remove(&s.m.place);
  LogFreeHeap("EXITMEM SCHUTZ: %lu");
}
