// The boss code keypad behind the rival boss's door: the digits typed, the verdict, and the kill.
#include <cstdio>

#include "engine/core/qzrandom.h"
#include "engine/ui/qzhot.h"
#include "engine/ui/qzinput.h"
#include "engine/ui/qzmenu2.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzflc.h"
#include "engine/video/qzfnt.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzimg.h"
#include "game/crime/zebcode.h"
#include "game/crime/zeboss.h"
#include "game/economy/zeeco.h"
#include "game/economy/zescreen.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeoption.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zesound.h"
#include "game/frame/zestatus.h"
#include "game/frame/zeutils.h"
#include "game/media/zeereig.h"
#include "game/media/zenews.h"

namespace {

// Runs a visit that switches between the room picture and the keypad picture; whether the keypad
// menu is shown is the only record of which view is on. Typed digits collect in one BossKeypad for
// the whole visit. Enter judges them, shows the verdict and, for the right code, kills the boss
// and returns to the room. Both menus are shared ones, borrowed with a changed frame and given
// back on leaving.
constexpr int16_t kRoomPicture = 5, kResultPicture = 61, kKeypadPicture = 62;
constexpr int16_t kBossImage = 463;
constexpr int16_t kKnownMenu = 70, kKeypadMenu = 71;
constexpr int16_t kHotspotList = 6, kDoorHotspot = 9;
constexpr int16_t kKilledText = 304;
constexpr int kResultPolls = 10000;


// The frame of both menus: bevel 2 in 206, 205, 204.
boxstyle* keypad_frame() {
  // Built on first use and then shared by both menus; it is never deleted, so the style pointers
  // stay valid.
  static boxstyle* frame = [] {
    auto* b = new boxstyle(2);
    b->set_colors(206, 205, 204);
    return b;
  }();
  return frame;
}

// An off-screen page of the screen size.
struct page_surface : screenbase {
  page_surface() { generate(320, 200, SCREEN_LINEAR); }
};

struct keypad_screen {
  page_surface room, pad;
  palette room_pal, pad_pal;
  image boss;
  menu* known = nullptr;
  menu* keypad = nullptr;
  BossKeypad typed;
};

// The texts of the known-code display and of the typed digits (the items keep pointers to them).
std::string known_text, typed_text;

// Both menus are hidden first, so afterwards just those wanted are up: the known code while the
// boss lives, the keypad on request. The main loop then goes by whether the keypad is shown.
void show(keypad_screen& s, screenbase& surface, const palette& pal, bool with_keypad) {
  HideMenus(MenuScreen, {s.known, s.keypad});
  ShowScreenPage(MenuScreen, surface, pal, nullptr);
  if (Boss[CurrentPlayer() & 3]->boss_alive) MenuScreen.to_front(s.known);
  if (with_keypad) MenuScreen.to_front(s.keypad);
}

// Changing typed_text can move its characters, so the item gets the pointer anew each time.
void fill_typed(keypad_screen& s) {
  typed_text = s.typed.Typed();
  s.keypad->assign_text(kKeypadTypedItem, typed_text.c_str());
  if (MenuScreen.is_shown(s.keypad)) s.keypad->redraw();
}

// The verdict over picture 61 with the boss's face; any input (or 10,000 polls) goes on.
void result_view(keypad_screen& s, BossCodeVerdict v) {
  HideMenus(MenuScreen, {s.known, s.keypad});
  mouse_hide();
  const uint16_t page = NextDisplayPage();
  palette pal;
  s.pad.on();
  LoadPicture(kResultPicture, &pal);
  s.pad.off();
  s.pad.draw(0, int16_t(page));
  s.boss.put(64, int16_t(page + 43), 1);
  Font[1].print_aligned_colour(98, page + 70, 253, 240, FONT_ALIGN_CENTRE, "%s", BossCodeVerdictText(v));
  set_display_start_palette(0, page, pal);
  mouse_show();
  // Without this the click that pressed Enter could end the view at once.
  mouse_wait_release();
  for (int i = 0; i < kResultPolls && !poll_input(); ++i) gfx_wait_retrace();
  if (v == CODE_RIGHT && Options && Options->animations) {
    flc film;
    if (film.open(ResAni1.seek_id(94))) {
      mouse_wait_release();
      for (int16_t n = 0;; ++n) {
        // Back to 1, not 0: the first frame and its palette come once, then 1 to the last repeat
        // until there is input.
        if (n >= film.frame_count()) n = 1;
        film.draw(136, int16_t(page + 100), n, n == 0 ? 1 : FlcNoPalette());
        film.wait_frame();
        if (poll_input()) break;
      }
    }
  }
}

// The right code: the boss dies, with the film, the box, the article and the news.
void kill_boss(keypad_screen& s) {
  if (Options && Options->animations) {
    PauseMusic();
    PlayFilm(6, "killboss", true);
    ResumeMusic();
  }
  PlayerBossNode& boss = *Boss[CurrentPlayer() & 3];
  // Must come before show(), which leaves out the known code once the boss is dead. It also stops
  // the main loop from opening the door again.
  boss.boss_alive = 0;
  show(s, s.room, s.room_pal, false);
  ScreenInfoBox("%s", GeneralTexts.get(kKilledText));
  const int16_t player = int16_t(CurrentPlayer());
  AddNewsArticle(44, GetZeitungMeldungK44(player), Tomorrow(), 0, 1, {std::to_string(player)});
  QueueTvNews(13, int16_t(Player[player & 3]->GetColor()), 1);
}

void enter(keypad_screen& s) {
  const BossCodeVerdict v = s.typed.Enter(*Boss[CurrentPlayer() & 3]);
  result_view(s, v);
  if (v == CODE_RIGHT) kill_boss(s);
  else show(s, s.pad, s.pad_pal, true);
  // Each try costs 0.5 of game time, whatever the verdict.
  GameStatus->AddTime(0.5f);
}

}  // namespace

void EnterBossCode() {
  if (!GameStatus || !Boss[CurrentPlayer() & 3]) return;
  LogFreeHeap("INITMEM: Boss %lu");
  PlayerBossNode& boss = *Boss[CurrentPlayer() & 3];
  keypad_screen s;
  s.known = &GameMenu(kKnownMenu);
  s.keypad = &GameMenu(kKeypadMenu);
  // The menus outlive this call, so their own styles are kept here and put back at the end.
  boxstyle* const known_style = s.known->style;
  boxstyle* const keypad_style = s.keypad->style;
  s.known->style = keypad_frame();
  s.keypad->style = keypad_frame();
  s.room.on();
  LoadPicture(kRoomPicture, &s.room_pal);
  s.room.off();
  s.pad.on();
  LoadPicture(kKeypadPicture, &s.pad_pal);
  s.pad.off();
  MenuScreen.add(s.known, 0, 0);
  MenuScreen.add(s.keypad, 0, 0);
  s.boss.load(kBossImage);
  known_text = KnownCodeText(boss);
  s.known->assign_text(kKnownCodeItem, known_text.c_str());
  fill_typed(s);
  show(s, s.room, s.room_pal, false);
  if (boss.boss_alive) menuhotspot::check_init(Hotspots, kHotspotList);
  for (;;) {
    if (MenuScreen.is_shown(s.keypad)) {
      const int16_t hit = MenuScreen.run();
      if (hit == -1) {
        show(s, s.room, s.room_pal, false);
        if (boss.boss_alive) menuhotspot::check_init(Hotspots, kHotspotList);
      } else if (hit == kKeypadEnterItem) {
        enter(s);
      } else if (KeypadDigit(hit) >= 0) {
        s.typed.Press(KeypadDigit(hit));
      }
      // Leaving or the right code may have taken the keypad away; then there is nothing to refill.
      if (MenuScreen.is_shown(s.keypad)) fill_typed(s);
    } else {
      int32_t code = 0;
      int16_t spot = 0;
      while (!code) {
        if (boss.boss_alive) spot = Hotspots.hover();
        code = poll_input();
        if (!code) gfx_wait_retrace();
      }
      if (boss.boss_alive) Hotspots.restore();
      mouse_wait_release();
      if (code == POLL_RIGHT) break;
      if (code == POLL_LEFT && boss.boss_alive && spot == kDoorHotspot) {
        fill_typed(s);
        show(s, s.pad, s.pad_pal, true);
      }
    }
    // Tested after each handled input in both views, since tries use up time.
    if (DepartmentDayOver()) break;
  }
  FadeOut();
  MenuScreen.remove(s.known);
  MenuScreen.remove(s.keypad);
  s.known->style = known_style;
  s.keypad->style = keypad_style;
  LogFreeHeap("EXITMEM Boss %lu");
}
