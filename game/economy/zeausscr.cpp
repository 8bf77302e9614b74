// The training centre: a room twice the screen's width with a station for each job group that has
// courses, the group's employees, starting and cancelling a course, and the training statistic.
#include <cstdio>
#include <new>
#include <vector>

#include "engine/core/qzerror.h"
#include "engine/core/qzstdfnc.h"
#include "engine/ui/qzhot.h"
#include "engine/ui/qzmenu6.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzcel.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzfnt.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzimg.h"
#include "engine/video/qzmode.h"
#include "engine/video/qzpal.h"
#include "game/crime/zekrimi.h"
#include "game/economy/zeausbil.h"
#include "game/economy/zeeco.h"
#include "game/economy/zelabour.h"
#include "game/economy/zescreen.h"
#include "game/frame/zeformats.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeutils.h"

// Runs the training centre as one input loop over a 640-pixel room seen through a 320-pixel view.
// A click on a station picks a job group and opens the staff list, whose buttons start or cancel a
// course for the selected employee. The list, its filter and the selection live in one state
// object, indexed by employee position throughout. While neither the staff nor the statistic menu
// is open, the loop also follows the mouse over the stations and steps the films of groups with
// trainees.
const TrainingStation kTrainingStations[kTrainingStationCount] = {
    {26, 1}, {27, 8}, {29, 9}, {30, 6}, {31, 3}, {32, 4}, {33, 5},
};

// The index is also the film number counted from 72, so rows cannot be reordered alone. A group
// may own several slots: one trainee of group 5 starts both slot 8 and slot 9.
const TrainingRoomSlot kTrainingRoomSlots[kTrainingRoomSlotCount] = {
    {1, 160, 47}, {1, 67, 9},  {8, 179, 84}, {4, 381, 132}, {3, 442, 2},  {9, 258, 26},
    {6, 320, 44}, {2, 56, 117}, {5, 588, 28}, {5, 465, 77},  {-1, 0, 0},
};

int16_t TrainingStationGroup(int16_t hotspot) {
  for (const TrainingStation& s : kTrainingStations)
    if (s.hotspot == hotspot) return int16_t(s.group);
  return -1;
}

bool TrainingSlotPlayed(int slot, const uint16_t trainees[kJobGroups]) {
  if (slot < 0 || slot >= kTrainingRoomSlotCount || slot == 2) return false;
  // The last row has group -1 and so never plays; the test keeps it from indexing the trainees.
  const int16_t g = kTrainingRoomSlots[slot].group;
  return g >= 0 && g < kJobGroups && trainees[g] > 0;
}

// More films mean fewer polls between steps, making up for the time spent drawing: 275 with none
// played, 265 with five.
uint16_t TrainingPollsPerStep(int played) { return uint16_t(275 - 2 * played); }

namespace {

constexpr int16_t kStationList = 3;
constexpr int16_t kFirstRoomFilm = 72;
constexpr size_t kLineChars = 60;
constexpr int16_t kJobGroupNames = 8;
constexpr int16_t kClassNames = 9;
constexpr int16_t kFilterAll = 0, kFilterTraining = 1, kFilterFree = 2;

images ListImages;
images ClassIcons;

struct TrainingMenus {
  menu& bar = GameMenu(53);
  menu& left = GameMenu(54);
  menu& right = GameMenu(55);
  menu& staff = GameMenu(56);
  menu& statistic = GameMenu(81);
};

// The three vectors run parallel, with one entry per employee of the player. The pointers in lines
// aim into cells, so the two must be resized together.
struct TrainingState {
  uint16_t group = 0;
  int16_t filter = kFilterAll;
  int32_t selected = -1;
  bool right_half = false;
  std::vector<char> cells;
  std::vector<const char*> lines;
  std::vector<uint8_t> shown;
};

// Dereferences without a test; AusbildungScreen leaves at once when the player has no employees
// node, and the helpers here rely on that.
PlayerEmployeesNode& staff() { return *Employees[CurrentPlayer()]; }

const char* group_name(uint16_t group) { return EconomyText(kJobGroupNames).get(int16_t(group + 1)); }

bool passes(int16_t filter, char state) {
  if (filter == kFilterTraining) return state == 'A';
  if (filter == kFilterFree) return state == ' ';
  return true;
}

void allocate(TrainingState& s, size_t n) {
  try {
    s.cells.assign(n * kLineChars, 0);
    s.lines.assign(n, nullptr);
    s.shown.assign(n, 0);
  } catch (const std::bad_alloc&) {
    SET_ERROR_LOCATION();
    fatal_error("Out of memory allocating zeausbil@InitAusbildungSubMenu");
  }
  for (size_t i = 0; i < n; ++i) s.lines[i] = &s.cells[i * kLineChars];
}

void fill_line(TrainingState& s, size_t i, const LabourerNode& r) {
  // A longer name is cut so that the line, with its ending zero, stays within its 60 bytes and
  // does not run into the next employee's.
  std::snprintf(&s.cells[i * kLineChars], kLineChars, "%s^0%c", r.lastName, r.state);
}

void fill_detail(menu& m, const TrainingState& s) {
  PlayerEmployeesNode& e = staff();
  if (s.selected < 0 || s.selected >= e.GetEmployeeCount()) {
    // With nobody selected the fields are blanked, or the details of the employee shown before
    // would stay on the menu.
    for (int16_t id : {622, 623, 625, 626, 630, 633, 636}) m.store_text(id, "%s", "");
    m.assign_image(634, nullptr, -2, -2);
    return;
  }
  const LabourerNode& r = e.GetEmployeeData(uint16_t(s.selected));
  m.store_text(622, "%s", r.firstName);
  m.store_text(623, "%s", r.lastName);
  const uint16_t k = r.GetKlasse();
  m.store_text(625, "%s", EconomyText(kClassNames).get(int16_t(k + 1)));
  m.store_text(626, "%s", OutFormatGeld1(int32_t(r.wage)));
  m.store_text(630, "%s", OutFormatDatum1(r.hired));
  m.store_text(633, "%u", unsigned(r.activities));
  // A class without an icon gets a null image instead of an index past the end.
  m.assign_image(634, k < ClassIcons.count() ? ClassIcons.get(int16_t(k)) : nullptr, -2, -2);
  if (r.state == 'A') {
    m.store_text(636, checked_format(kGeneralTextsId, 267, GeneralTexts.get(267)), OutFormatDatum1(r.trainingEnd));
  } else if (r.state == 'E') {
    // Stays empty when the activity is not found, so the text is still printed, without a date.
    const char* when = "";
    if (PlayerActivitiesNode* a = Activities[CurrentPlayer()]) {
      const int16_t nr = a->FindActivityNr(r.activityId);
      if (nr >= 0) when = OutFormatDatum1(a->Get(nr).date);
    }
    m.store_text(636, checked_format(kGeneralTextsId, 268, GeneralTexts.get(268)), when);
  } else if (r.state == 'S') {
    m.store_text(636, "%s", GeneralTexts.get(269));
  } else {
    m.store_text(636, "%s", GeneralTexts.get(270));
  }
}

// The list of the chosen group under the filter; the last shown employee becomes the selected one.
void build_list(TrainingMenus& m, TrainingState& s) {
  PlayerEmployeesNode& e = staff();
  const uint16_t n = e.GetEmployeeCount();
  allocate(s, n);
  s.selected = -1;
  for (uint16_t i = 0; i < n; ++i) {
    const LabourerNode& r = e.GetEmployeeData(i);
    fill_line(s, i, r);
    // Employees who fail the test are flagged as hidden, not left out. A list index is thus also
    // the employee's position, and the selection can be handed straight to OfferTraining and
    // CancelTraining.
    s.shown[i] = r.jobGroup == s.group && passes(s.filter, r.state);
    if (s.shown[i]) s.selected = i;
  }
  m.staff.assign_textlist(621, s.lines.data(), int16_t(n), s.shown.data(), -1, nullptr);
  m.staff.reset_list(621);
  if (s.selected >= 0) m.staff.assign_selected(621, int16_t(s.selected));
  m.staff.store_text(614, "%s %s", GeneralTexts.get(266), group_name(s.group));
  // The caption follows the filter's value: 263 for all, 264 for those in training, 265 for the
  // free.
  m.staff.assign_text(618, GeneralTexts.get(int16_t(263 + s.filter)));
  fill_detail(m.staff, s);
}

// Rewrites the one line in place, keeping selection and scroll position. The filter is not applied
// again: under the "free" filter an employee who has just begun a course stays listed, now with
// 'A', until the list is next built.
void refresh_selected(TrainingMenus& m, TrainingState& s) {
  if (s.selected >= 0 && s.selected < staff().GetEmployeeCount()) {
    fill_line(s, size_t(s.selected), staff().GetEmployeeData(uint16_t(s.selected)));
    m.staff.redraw_item(621);
  }
  fill_detail(m.staff, s);
}

void fill_statistic(menu& m) {
  // Item and job group.
  static constexpr int16_t kRows[][2] = {{1027, 1}, {1021, 3}, {1030, 4}, {1029, 5}, {1028, 6},
                                         {1023, 7}, {1026, 8}, {1022, 9}, {1025, 10}};
  uint16_t count[kJobGroups] = {};
  PlayerEmployeesNode& e = staff();
  for (uint16_t i = 0; i < e.GetEmployeeCount(); ++i)
    if (e.GetEmployeeData(i).state == 'A') ++count[e.GetEmployeeData(i).jobGroup];
  // Labels are numbered in row order, not by group, so the order of kRows decides which name
  // stands beside which count. The second row puts group 3 on label 3602 and its count on item
  // 1021.
  int16_t label = 3601;
  for (const auto& row : kRows) {
    m.assign_text(label++, group_name(uint16_t(row[1])));
    m.store_text(row[0], "%u", unsigned(count[row[1]]));
  }
}

void start_course(TrainingMenus& m, TrainingState& s) {
  const TrainingOffer offer = OfferTraining(s.selected);
  // This refusal is -1 and not a text number, so it must leave before the text lookup below.
  if (offer.refusal == TRAINING_NO_COURSE) return;
  if (offer.refusal != TRAINING_OK) {
    ScreenInfoBox("%s", GeneralTexts.get(offer.refusal));
    return;
  }
  // Shows the days and price already drawn; an answer other than 1 drops the offer with nothing
  // paid.
  if (ScreenQuestionBox(checked_format(kGeneralTextsId, 276, GeneralTexts.get(276)), unsigned(offer.days),
                        OutFormatGeld1(int32_t(offer.price))) != 1)
    return;
  StartTraining(offer);
  refresh_selected(m, s);
}

void cancel_course(TrainingMenus& m, TrainingState& s) {
  PlayerEmployeesNode& e = staff();
  if (s.selected < 0 || s.selected >= e.GetEmployeeCount()) {
    ScreenInfoBox("%s", GeneralTexts.get(TRAINING_NONE_SELECTED));
    return;
  }
  // Tested before the question, so the player is not asked to confirm a cancellation that would be
  // refused.
  if (e.GetEmployeeData(uint16_t(s.selected)).state != 'A') {
    ScreenInfoBox("%s", GeneralTexts.get(TRAINING_NOT_IN_TRAINING));
    return;
  }
  if (ScreenQuestionBox("%s", GeneralTexts.get(275)) != 1) return;
  CancelTraining(s.selected);
  refresh_selected(m, s);
}

// The room's animations: one film per slot, played where its job group has someone in training.
struct RoomFilms {
  celbase film[kTrainingRoomSlotCount];
  int16_t frame[kTrainingRoomSlotCount] = {};

  void load() {
    for (int i = 0; i < kTrainingRoomSlotCount; ++i) {
      std::FILE* f = ResAni1.seek_id(int16_t(kFirstRoomFilm + i));
      if (f) {
        film[i].load(f);
        std::fclose(f);
      }
    }
  }
  void rewind() {
    for (int16_t& f : frame) f = 0;
  }
  // One frame of each played slot; the number of slots played.
  int step() {
    // Counted afresh at each step, so a course started or cancelled shows in the room without any
    // notice to the films.
    uint16_t trainees[kJobGroups] = {};
    PlayerEmployeesNode& e = staff();
    for (uint16_t i = 0; i < e.GetEmployeeCount(); ++i)
      if (e.GetEmployeeData(i).state == 'A') ++trainees[e.GetEmployeeData(i).jobGroup];
    int played = 0;
    for (int i = 0; i < kTrainingRoomSlotCount; ++i) {
      if (!TrainingSlotPlayed(i, trainees) || film[i].frame_count() == 0) continue;
      ++played;
      const TrainingRoomSlot& slot = kTrainingRoomSlots[i];
      mouse_hide_over(slot.x, slot.y, int16_t(film[i].width()), int16_t(film[i].height()));
      film[i].draw(slot.x, slot.y, frame[i]);
      mouse_unhide();
      // Each slot wraps at its own film's length, so films of different lengths loop
      // independently.
      if (++frame[i] >= film[i].frame_count()) frame[i] = 0;
    }
    return played;
  }
};

void load_pair(int16_t first, int16_t second, palette& pal) {
  // The second picture's palette is read and dropped; both pictures are shown with the palette of
  // the first.
  palette unused;
  ScreenPic[0].on();
  LoadPicture(first, &pal);
  ScreenPic[0].off();
  ScreenPic[1].on();
  LoadPicture(second, &unused);
  ScreenPic[1].off();
}

// The view slides by 16 pixels a step to the other half; the menus are drawn where the view is, so
// they leave with the old view and come back with the new one.
void slide(TrainingMenus& m, TrainingState& s, palette& pal) {
  mouse_hide();
  HideMenus(MenuScreen, {&m.staff, &m.statistic, &m.bar, &m.left, &m.right});
  // 320 pixels take 20 steps of 16. The loop ends only on an exact match, so the step must divide
  // 320.
  const int to = s.right_half ? 0 : 320;
  for (int x = s.right_half ? 320 : 0; x != to;) {
    x += s.right_half ? -16 : 16;
    gfx_wait_retrace();
    set_display_start(x, 0);
  }
  s.right_half = !s.right_half;
  // The flag has been turned by now, so this loads the pair of the view just reached, before the
  // menus are raised again.
  if (s.right_half) load_pair(42, 44, pal);
  else load_pair(41, 43, pal);
  MenuScreen.to_front(&m.bar);
  MenuScreen.to_front(s.right_half ? &m.right : &m.left);
  mouse_show();
}

// The item of a menu under a left click (the menu raised first), 0 for none.
int16_t menu_click() {
  menu* f = MenuScreen.menu_at(mouse_x(), mouse_y());
  if (!f) return 0;
  if (!MenuScreen.to_front(f)) return 0;
  const int16_t r = f->check();
  // A press on a menu but not on one of its items drags the menu.
  if (r == 0) f->drag();
  return r > 0 ? r : 0;
}

}  // namespace

void AusbildungScreen() {
  const uint16_t player = CurrentPlayer();
  if (!GameStatus || player >= 4 || !Employees[player] || !Player[player]) return;
  LogFreeHeap("AUSBILDUNG BEGIN MEM %lu");
  if (ClassIcons.count() == 0) ClassIcons.load(138);
  TrainingMenus m;
  TrainingState s;
  allocate(s, staff().GetEmployeeCount());

  palette pal;
  load_pair(41, 42, pal);
  set_tab_width(0, 60);
  m.staff.assign_text(742, GeneralTexts.get(472));
  m.staff.assign_imagelist(615, &ListImages, nullptr);
  m.staff.assign_selected(615, s.filter);
  RoomFilms films;
  films.load();

  for (menu* x : {&m.bar, &m.left, &m.right, &m.staff, &m.statistic}) MenuScreen.add(x, 0, 0);
  mouse_hide();
  set_video_mode(1, 640);
  ScreenPic[0].draw(0, 0);
  ScreenPic[1].draw(320, 0);
  set_display_start_palette(0, 0, pal);
  // Both halves stand side by side: the left view's pair takes over (the menus' ground is the second).
  load_pair(41, 43, pal);
  MenuScreen.to_front(&m.bar);
  MenuScreen.to_front(&m.left);
  menuhotspot::check_init(Hotspots, kStationList);
  mouse_show();

  int16_t spot = 0;
  int polls = 0, played = 0;
  for (;;) {
    if (DepartmentDayOver()) break;
    // An open staff or statistic menu stops both the hotspots and the films, so neither draws
    // beneath it.
    const bool room = !AnyMenuShown(MenuScreen, {&m.staff, &m.statistic});
    const int32_t code = poll_input();
    if (code == POLL_NONE) {
      if (room) {
        // Remembered across polls, because the click arrives in a later pass and is then matched
        // against this spot.
        spot = Hotspots.hover();
        if (++polls >= TrainingPollsPerStep(played)) {
          polls = 0;
          played = films.step();
        }
      }
      continue;
    }
    if (code == POLL_RIGHT) {
      mouse_wait_release();
      // The first right click closes an open menu; with none open it leaves the centre.
      if (!AnyMenuShown(MenuScreen, {&m.staff, &m.statistic})) break;
      HideMenus(MenuScreen, {&m.staff, &m.statistic});
      films.rewind();
      continue;
    }
    if (code != POLL_LEFT) continue;
    if (room && spot) {
      const int16_t group = TrainingStationGroup(spot);
      // The hover mark is taken back and the spot forgotten before the menu opens, so the next
      // click is not read as one on the station.
      Hotspots.restore();
      spot = 0;
      if (group < 0) continue;
      s.group = uint16_t(group);
      build_list(m, s);
      MenuScreen.to_front(&m.staff);
      continue;
    }
    switch (menu_click()) {
      case 611:
        fill_statistic(m.statistic);
        HideMenus(MenuScreen, {&m.staff});
        MenuScreen.to_front(&m.statistic);
        break;
      case 612:
        if (!s.right_half) slide(m, s, pal);
        // Also done when the view is already on that side: the button then just restarts the
        // films.
        films.rewind();
        break;
      case 613:
        if (s.right_half) slide(m, s, pal);
        films.rewind();
        break;
      case 615: {
        const int16_t f = get_visible_listitem(m.staff, 615, 0);
        // The rows of the filter list stand in the order of the filter constants, so the row
        // number is the filter itself.
        if (f >= kFilterAll && f <= kFilterFree) {
          s.filter = f;
          build_list(m, s);
        }
        break;
      }
      case 621: {
        const int16_t k = m.staff.get_selected(621);
        // Accepts only a row inside the list and shown under the present filter; otherwise the old
        // selection stays.
        if (k >= 0 && size_t(k) < s.shown.size() && s.shown[size_t(k)]) {
          s.selected = k;
          fill_detail(m.staff, s);
        }
        break;
      }
      case 624:
        start_course(m, s);
        break;
      case 627:
        cancel_course(m, s);
        break;
      default:
        break;
    }
  }

  Hotspots.restore();
  // The picture is faded before the menus go and the video mode returns to 320, so the dismantling
  // is not seen.
  FadeOut();
  HideMenus(MenuScreen, {&m.staff});
  m.staff.free_stored_texts();
  m.statistic.free_stored_texts();
  // Frees the list buffers, after the staff menu that displayed them has been hidden.
  s = TrainingState{};
  palette black;
  black.set();
  set_video_mode(1, 320);
  for (menu* x : {&m.staff, &m.bar, &m.right, &m.left, &m.statistic}) MenuScreen.remove(x);
  LogFreeHeap("AUSBILDUNG ENDE MEM %lu");
}

void zeausbil_InitGlobalData() { ListImages.load(444); }
void zeausbil_ExitGlobalData() { ListImages.clear(); }
