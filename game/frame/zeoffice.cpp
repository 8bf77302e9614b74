// The office screen.
#include "game/frame/zeoffice.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "aniscr/aniscr.h"
#include "aniscr/rtime.h"
#include "engine/core/qzerror.h"
#include "engine/core/qzrandom.h"
#include "engine/core/qzres.h"
#include "engine/core/qzstdfnc.h"
#include "engine/ui/qzmenu5.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzfnt.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzmode.h"
#include "engine/video/qzpal.h"
#include "game/crime/zefight.h"
#include "game/frame/zeday.h"
#include "game/frame/zebuero.h"
#include "game/frame/zedept.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zemain.h"
#include "game/frame/zeoption.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zepresent.h"
#include "game/frame/zestatus.h"
#include "game/frame/zeutils.h"
#include "platform/pc.h"
#include "sound/acmus.h"

// Runs the office, a scrolling picture in which a click on a room, the clock or the money leads to
// a department, a box or the end of a turn. HQ_InitGlobalData loads the animations once;
// OfficeScreen installs the presenters and calls RunOffice, which cycles through
// OfficeScreenBuild, OfficeScreenLoop and OfficeScreenClose. The loop returns the id that was
// clicked and leaves its cue in g.choice, and RunOffice turns the two into an action. The ids kept
// in g belong to one build, since each build fills the scene anew, while the view position passes
// from visit to visit.
const OfficeHotspot kOfficeHotspotTable[kOfficeHotspots] = {
    {"BOSS", 9, 118, 61, 0, 0, "S084061 O000 H", 21},      {"SEKR", 10, 64, 103, 0, 0, "S030103 O000 H", 23},
    {"PRIVAT", 7, 112, 103, 0, 0, "S078103 O000 H", 49},   {"SCHUTZ", 7, 160, 103, 0, 0, "S126103 O000 H", 36},
    {"PERSON", 7, 56, 143, 0, 0, "S022143 O000 H", 35},    {"PLAN", 7, 96, 143, 0, 0, "S060143 O000 H", 37},
    {"BEST", 7, 120, 143, 0, 0, "S086143 O000 H", 25},     {"SPENDEN", 7, 64, 183, 0, 0, "S030183 O000 H", 26},
    {"IMMOB", 7, 112, 183, 0, 0, "S078183 O000 H", 27},    {"B_RSE", 7, 160, 183, 0, 0, "S126183 O000 H", 28},
    {"LAGER", 7, 56, 223, 0, 0, "S022223 O000 H", 29},     {"WAFFE", 7, 96, 223, 0, 0, "S060223 O000 H", 22},
    {"TARN", 8, 64, 262, 0, 0, "S030262 O000 H", 30},      {"WASCH", 8, 160, 262, 0, 0, "S126262 O000 H", 31},
    {"AUTO", 0, 250, 263, 70, 32, "S216263 O000 H", 32},   {"AUSBILD", 8, 112, 295, 0, 0, "S078295 O000 H", 44},
    {"GELD", 0, 133, 332, 102, 61, "S105295 O000 H", 34},
};
// Kept out of the table, so hotspot_row finds no row for it and a click on it has no cue to play.
const OfficeHotspot kOfficeInertObject = {"", 7, 120, 223, 0, 0, "S086223 O000 H", 50};

// The mask keeps the index inside the four scripts, which differ only in the O number: colour 2
// gives O002.
const char* OfficeSignScript(uint16_t colour) {
  static const char* const kScripts[4] = {"S252056 O000 H", "S252056 O001 H", "S252056 O002 H", "S252056 O003 H"};
  return kScripts[colour & 3];
}

namespace {

// The user values the office's objects are added with.
constexpr int16_t AniUserValueOne = 1, AniUserValueOne2 = 1;

// The anires entries of the first animation library the module loads at start, in that order.
constexpr int16_t kEntries[] = {17, 18, 19, 20, 38, 18, 18, 7,  10, 9,  8,  6,  21, 23, 35, 37, 25, 26, 27,
                                28, 29, 22, 30, 31, 32, 44, 34, 36, 49, 50, 12, 13, 15, 2,  4,  46, 47, 62};
constexpr int kEntryCount = int(std::size(kEntries));
constexpr int16_t kMainEntry = 497;
constexpr int16_t kClockEntry = 19;
constexpr int16_t kWalkerEntry = 2;
constexpr uint8_t kClockTextColour = 212;
constexpr int16_t kSpecialRefusedText = 462;
constexpr int16_t kClockText = 22;
// "Nächster Tag|Nächste Woche" in code page 437.
constexpr const char* kClockButtons = "N\x84" "chster Tag|N\x84" "chste Woche";

anires g_res[kEntryCount];
anires g_main;

// Returns the first match. Entry 18 is listed three times and loaded three times, but a search for
// it yields g_res[1]. An entry has to be in kEntries before an object can use it.
anires& res(int16_t entry) {
  for (int i = 0; i < kEntryCount; ++i)
    if (kEntries[i] == entry) return g_res[i];
  SET_ERROR_LOCATION();
  fatal_error("HQ: anires %d not loaded", int(entry));
  return g_res[0];
}

struct office_state {
  int16_t view_y = 0;   // the view position carried from visit to visit
  uint16_t origin_x = 0, origin_y = 0, display_x = 0, display_y = 0;
  int16_t hotspot[kOfficeHotspots] = {};   // object or area id of each row
  int16_t label[kOfficeHotspots] = {};
  int16_t inert = 0, inert_label = 0;
  int16_t clock = 0, sign = 0;
  int16_t walker[3] = {};
  int16_t next_walker = 0;
  bool latched = false;   // a left click was taken; the buttons must be released before the next
  const char* choice = "";
};
// Lives as long as the program. A rebuild overwrites the ids, but view_y and latched carry over
// from one loop to the next.
office_state g;

// Rows not yet filled hold 0, so id 0 is turned away first instead of matching one of them. The
// clock and the inert object also give -1.
int hotspot_row(int16_t id) {
  if (!id) return -1;
  for (int i = 0; i < kOfficeHotspots; ++i)
    if (g.hotspot[i] == id) return i;
  return -1;
}

int16_t add_hotspot_object(const OfficeHotspot& h) {
  char script[32];
  // The boss has a script of its own with the position written out, so a new x or y in the table
  // must be repeated here. Other rows build theirs: SEKR at 64, 103 becomes "S064103 O000 O001 H".
  if (std::strcmp(h.cue, "BOSS") == 0) std::snprintf(script, sizeof script, "S118061 O000 O000 H");
  else std::snprintf(script, sizeof script, "S%03d%03d O000 O001 H", int(h.x), int(h.y));
  const int16_t id = Scene.add_anires_area_object(res(h.entry), script, 0, AniUserValueOne);
  Scene.step_script(id);
  return id;
}

// Hidden straight away; the label appears when show_label gives it its script afresh and steps it.
int16_t add_label(const OfficeHotspot& h) {
  const int16_t id = Scene.add_anires_object(res(h.label_entry), h.label, 0, AniUserValueOne);
  Scene.hide_object(id);
  return id;
}

void show_label(int row) {
  const int16_t id = g.label[row];
  Scene.set_script(id, kOfficeHotspotTable[row].label);
  Scene.step_script(id);
}

// The lift: five cabins in a column, each starting the next and the one before.
void add_lift() {
  static const int16_t kY[5] = {103, 143, 183, 223, 263};
  int16_t id[5];
  for (int i = 0; i < 5; ++i) {
    char at[16];
    // A first script with nothing but the position. The real ones name the neighbouring cabins by
    // id, and those ids are known only once all five objects have been added.
    std::snprintf(at, sizeof at, "S193%03d", int(kY[i]));
    id[i] = Scene.add_anires_object(res(6), at, 0, AniUserValueOne);
  }
  char s[128];
  std::snprintf(s, sizeof s, "S193103 O000 O005 W010 P%04d H O002 O001 W030", int(id[1]));
  Scene.set_script(id[0], s);
  for (int i = 1; i < 4; ++i) {
    // The first half hands on to the cabin below and the second, run when the lift comes back, to
    // the one above. For i = 2 that is height 183 with the ids of cabins 3 and 1.
    std::snprintf(s, sizeof s, "S193%03d O004 O001 W030 O000 O005 W010 P%04d H O002 O001 W030 O000 O003 W010 P%04d H",
                  int(kY[i]), int(id[i + 1]), int(id[i - 1]));
    Scene.set_script(id[i], s);
  }
  std::snprintf(s, sizeof s, "S193263 O004 O001 W030 O000 O003 W010 P%04d H", int(id[3]));
  Scene.set_script(id[4], s);
  // Only the top cabin is started. The others stay hidden until a neighbour's script starts them,
  // so one cabin at a time carries the lift.
  Scene.step_script(id[0]);
  for (int i = 1; i < 5; ++i) Scene.hide_object(id[i]);
}

// The street: three cars that send each other along.
void add_cars() {
  const int16_t a = Scene.add_anires_object(res(12), "S290376 D000176 O000 M000 K0 S290376 H", 1, AniUserValueOne);
  // This car and the next name each other, so both are added with a provisional script and get the
  // final one below, when both ids exist.
  const int16_t b = Scene.add_anires_object(res(12), "S320376 D000176 O001 M001", 1, AniUserValueOne);
  const int16_t c = Scene.add_anires_object(res(13), "S320376 D000176 K0 H O000 M000", 1, AniUserValueOne);
  char s[96];
  std::snprintf(s, sizeof s, "S320376 D000176 O001 M001 K0 W030 P%04d H P%04d", int(c), int(a));
  Scene.set_script(b, s);
  std::snprintf(s, sizeof s, "S320376 D000176 K0 H O000 M000 W030 P%04d", int(b));
  Scene.set_script(c, s);
  Scene.step_script(c);
  Scene.step_script(b);
}

void add_content() {
  add_lift();
  add_cars();
  Scene.step_script(Scene.add_anires_object(
      res(15), "S030460 D260999 M001 D200999 M000 D290999 M001 O005 O005 O003 O005 D100999 M000 D140999 M001 D030999 M000",
      0, AniUserValueOne));
  for (int i = 0; i < kOfficeHotspots; ++i) {
    const OfficeHotspot& h = kOfficeHotspotTable[i];
    // Rows with entry 0, AUTO and GELD, have no animation of their own and become plain
    // rectangles, AUTO for instance 70 by 32 at 250, 263. The adding order matters:
    // OfficeScreenLoop accepts any id from the first row's to the last row's, and the inert object
    // falls inside that span because it is added within this loop.
    g.hotspot[i] = h.entry ? add_hotspot_object(h) : Scene.add_area(h.x, h.y, h.w, h.h);
    // The inert object stands between the weapons and the front company.
    if (std::strcmp(h.cue, "WAFFE") == 0) g.inert = add_hotspot_object(kOfficeInertObject);
  }
  // Screen objects stand on their bottom line: the clock hangs from the screen's top line.
  anires& clock = res(kClockEntry);
  const uint16_t clock_h = uint16_t(clock.imgs ? clock.imgs->max_height() : 1);
  g.clock = Scene.add_screen_loop_object(clock, 193, uint16_t(clock_h - 1), 5);
  // Added after all the hotspots, which keeps the label ids out of the span that counts as a click
  // on a room.
  for (int i = 0; i < kOfficeHotspots; ++i) g.label[i] = add_label(kOfficeHotspotTable[i]);
  g.inert_label = add_label(kOfficeInertObject);
  // The screen can also be built without a game: the sign then takes colour 0 and the date and
  // time stay empty.
  const uint16_t colour = GameStatus ? Player[GameStatus->current]->GetColor() : 0;
  g.sign = Scene.add_screen_object(res(62), OfficeSignScript(colour));
  if (GameStatus) GameStatus->FormatDate();
  Scene.add_text(GameStatus ? GameStatus->date_text : "", &Font[2], 225, 60, kClockTextColour, 95, FONT_ALIGN_CENTRE);
  Scene.add_text(GameStatus ? GameStatus->time_text : "", &Font[2], 225, 80, kClockTextColour, 95, FONT_ALIGN_CENTRE);
  Scene.step_script(Scene.add_anires_object(res(4), "S135330 E000", 0, 0));
  Scene.set_default_floors();
  static const char* const kWalks[3] = {"S162103 O002 A O009 W018 L", "S212143 O004 A O008 W012 L",
                                        "S100183 O002 A O009 W018 L"};
  for (int i = 0; i < 3; ++i) {
    g.walker[i] = Scene.add_anires_object(res(kWalkerEntry), kWalks[i], 1, AniUserValueOne2);
    Scene.step_script(g.walker[i]);
  }
  g.next_walker = 0;
  Scene.step_script(Scene.add_anires_object(res(46), "S010050 E000 H", 0, AniUserValueOne));
  Scene.step_script(Scene.add_anires_object(res(47), "S050045 E000 H", 0, AniUserValueOne));
}

void play(const char* sample) {
  day_trace_note(std::string("cue ") + sample);
  sample_play(sample, 3);
}

// With menu_sounds at 1 a room plays the sample named by its cue, while the clock, the inert
// object and leaving have no row and stay silent. The plain effect is used only when menu_sounds
// is not 1.
void play_cue(int16_t chosen) {
  const int row = hotspot_row(chosen);
  if (Options && Options->menu_sounds == 1) {
    if (row >= 0) play(kOfficeHotspotTable[row].cue);
  } else if (Options && Options->effects == 1) {
    play("01");
  }
}

}  // namespace

void HQ_InitGlobalData() {
  // Loads each entry into the same index it has in kEntries, the pairing res() depends on.
  for (int i = 0; i < kEntryCount; ++i) {
    std::FILE* f = ResAni1.seek_id(kEntries[i]);
    if (!f || !g_res[i].read(f)) library_load_failed("anires", kEntries[i]);
    std::fclose(f);
  }
  g_main.load(kMainEntry);
}

void HQ_ExitGlobalData() { Scene.kill(); }

// Points to a table cue or a string literal, so the pointer itself stays valid; the next
// OfficeScreenLoop replaces the choice.
const char* OfficeLastChoice() { return g.choice; }

void OfficeScreenBuild() {
  OfficePicture.generate(320, 480, SCREEN_LINEAR);
  OfficePicture.on();
  LoadPicture(18, &OfficePicture.pal);
  OfficePicture.off();
  OfficePicture.pal.colours[0] = OfficePicture.pal.colours[1] = OfficePicture.pal.colours[2] = 0;
  OfficePicture2.generate(320, 480, SCREEN_LINEAR);
  OfficePicture2.on();
  // The foreground's palette is read and dropped, because the scene takes its colours from the
  // background picture.
  palette unused;
  LoadPicture(19, &unused);
  OfficePicture2.off();

  mouse_hide();
  mouse_push();
  default_palette.set();
  gfx_fill_rect(0, 0, 320, 800, 240);

  ani_system_objects = &Scene;
  Scene.create(nullptr, nullptr, 320, 480, 0, 50, 0, 0, 0);
  Scene.pal.copy(OfficePicture.pal);
  Scene.set_background(&OfficePicture);
  Scene.set_foreground(&OfficePicture2);
  add_content();

  // Saved before on_at shows the scene, and put back by OfficeScreenClose.
  g.origin_x = draw_state.origin_x;
  g.origin_y = draw_state.origin_y;
  g.display_x = screen_state.origin_x;
  g.display_y = screen_state.origin_y;
  Scene.set_scroll_zone(2, 198, 0, 319, 0);
  // The top of the picture on the first visit, later the position the last close stored.
  Scene.on_at(0, uint16_t(g.view_y));
}

int16_t OfficeScreenLoop() {
  const uint16_t colour = GameStatus ? Player[GameStatus->current]->GetColor() : 0;
  Scene.set_script(g.sign, OfficeSignScript(colour));
  Scene.step_script(g.sign);
  sample_reap();
  mouse_clear_buttons();
  mouse_show();

  const int16_t first = g.hotspot[0], last = g.hotspot[kOfficeHotspots - 1];
  int16_t chosen = -1;   // none yet
  // The last button code, read at each passed retrace; none until the first read, so that only a
  // read with no button releases the latch of a click taken by the loop before.
  int32_t buttons = -1;
  bool ending = false;
  int16_t pointed = 0;
  long frames = 0;
  for (;;) {
    // A choice does not leave at once. It sets ending on the next pass, and the break waits for a
    // due frame, so the loop stops on a frame boundary.
    if (chosen >= 0) {
      ending = true;
    } else {
      const int32_t b = buttons;
      if (b == 2) {
        // A button code of 2 leaves the office: id 0 makes RunOffice stop. It needs no latch.
        chosen = 0;
      } else if (b == 1) {
        // One press counts once, however long it is held. A press on empty ground sets the latch
        // too, so dragging onto a room with the button down does not choose it.
        if (!g.latched) {
          g.latched = true;
          // The clock hangs on the screen and not in the picture, so it is asked first and wins
          // over a room scrolled beneath it.
          if (Scene.screen_area_at_mouse() == g.clock) {
            chosen = g.clock;
          } else {
            const int16_t a = Scene.area_at_mouse();
            if (a >= first && a <= last) chosen = a;
          }
        }
      } else if (b == 0) {
        g.latched = false;
      }
    }
    if (chosen < 0) {
      const int16_t a = Scene.area_at_mouse();
      // Labels change only when the area under the mouse does. Ground and areas without a row give
      // -1, so the old label goes and no new one appears.
      if (a != pointed) {
        const int was = hotspot_row(pointed);
        if (was >= 0) Scene.hide_object(g.label[was]);
        const int now = hotspot_row(a);
        if (now >= 0) show_label(now);
        pointed = a;
      }
    }
    // Until the next retrace the pass ends here after polling the platform. The tests above then
    // run again with the same button code, which the latch makes harmless.
    if (!scroll_control.retrace_passed.load()) {
      pc::poll();
      continue;
    }
    buttons = poll_mouse();
    Scene.edge_scroll();
    scroll_control.retrace_passed.store(0);
    if (scroll_control.frame_due.load()) {
      scroll_control.frame_due.store(0);
      if (ending) break;
      Scene.update();
      // Frames 0, 10, 20 and so on send one walker to a new random spot. The three take turns, so
      // each is redirected every 30 frames.
      if (frames++ % 10 == 0) {
        const uint16_t y = uint16_t(60 + random(200));
        const uint16_t x = uint16_t(50 + random(200));
        Scene.walk_floors(g.walker[g.next_walker], x, y);
        g.next_walker = int16_t((g.next_walker + 1) % 3);
      }
      Scene.draw_overlays();
      Scene.flip_page();
    }
    // Runs at every retrace that was passed, even when no frame was due.
    Scene.frame_hook();
  }
  const int row = hotspot_row(chosen);
  // The clock and the inert object are tested by id because they have no row. An empty choice is
  // traced as "leave".
  g.choice = chosen == 0        ? ""
             : chosen == g.clock ? "clock"
             : chosen == g.inert ? "inert"
             : row >= 0          ? kOfficeHotspotTable[row].cue
                                 : "";
  day_trace_note(std::string("office ") + (*g.choice ? g.choice : "leave"));
  play_cue(chosen);
  return chosen;
}

void OfficeScreenClose() {
  Scene.kill();
  int16_t vx = 0, vy = 0;
  Scene.get_view_pos(vx, vy);
  g.view_y = vy;
  mouse_hide();
  FadeOut();
  set_video_mode(1, 320);
  mouse_show();
  mouse_pop();
  // Freed after Scene.kill, since the scene uses both pictures as its background and foreground.
  OfficePicture.free();
  OfficePicture2.free();
  draw_state.origin_x = g.origin_x;
  draw_state.origin_y = g.origin_y;
  set_display_start(g.display_x, g.display_y);
}

namespace {

// The click that chose ends before a box over the office opens, so that the box does not take its
// release for a click on the button it puts the mouse on.
void wait_buttons_up() {
  while (poll_mouse() != 0) pc::poll();
}

int RunOffice();

// The clock's box: 0 kept, 1 the next day, 2 the next week.
int16_t clock_box() {
  wait_buttons_up();
  return alert_menu(-2, -2, &Font[2], &FrameStyleB, &ScreenPic[2], 2, kClockTextColour, "%s", kClockButtons,
                    GeneralTexts.get(kClockText));
}

}  // namespace

int OfficeScreen() {
  // While the office runs, what the models and the day loop show goes to the screens.
  Presenter& before = CurrentPresenter();
  ScreenPresenter screens;
  SetPresenter(&screens);
  FightResolver& fights_before = CurrentFightResolver();
  StreetFightResolver street;
  SetFightResolver(&street);
  const int r = RunOffice();
  // Both resolvers and presenters are locals of this function, so the earlier ones must be back in
  // place before it returns; otherwise the globals would point to dead objects.
  SetFightResolver(&fights_before);
  SetPresenter(&before);
  return r;
}

namespace {

int RunOffice() {
  OfficeScreenBuild();
  for (;;) {
    // Tested before each loop, so a game that ended during a turn or a department visit returns 1
    // without waiting for another click.
    if (GameStatus && GameStatus->game_over) {
      OfficeScreenClose();
      return 1;
    }
    const int16_t r = OfficeScreenLoop();
    if (r == 0) break;
    const char* cue = OfficeLastChoice();
    if (r == g.clock) {
      const int16_t b = clock_box();
      // Declining the box leaves the office standing, so the loop resumes without a rebuild.
      if (b <= 0) continue;
      // The office is taken down before the turn runs and built afresh afterwards, which also
      // brings in the new date and the current player's sign.
      OfficeScreenClose();
      default_palette.set();
      delay_ms(150);
      EndTurn(b == 2 ? turn_end::week : turn_end::day);
      SetGameCursor();
      AfterDepartment();
      OfficeScreenBuild();
      continue;
    }
    // The asset sheet opens over the standing office, so there is no close and build around it.
    if (std::strcmp(cue, "GELD") == 0) {
      ShowAssetSheet();
      continue;
    }
    const DepartmentEntry* d = FindDepartment(cue);
    // A cue without a department does nothing and the player stays in the office.
    if (!d) continue;
    if (DepartmentRefused(*d)) {
      day_trace_note(std::string("refused ") + cue);
      wait_buttons_up();
      InfoBox("%s", GeneralTexts.get(kSpecialRefusedText));
      continue;
    }
    // Each close here is paired with a build, because closing kills the scene and frees both
    // pictures, and the loop needs them again.
    OfficeScreenClose();
    VisitDepartment(*d);
    OfficeScreenBuild();
  }
  OfficeScreenClose();
  return 0;
}

}  // namespace
