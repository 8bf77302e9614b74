// The title menu, new game with its screens, and the office screen until the office is built.
#include <cstdio>
#include <cstring>

#include "engine/core/qzerror.h"
#include "engine/core/qzrandom.h"
#include "engine/core/qzstdfnc.h"
#include "engine/ui/qzmenu5.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzpal.h"
#include "game/frame/zeformats.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zemain.h"
#include "game/frame/zemmenu.h"
#include "game/frame/zeoption.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zesave.h"
#include "game/frame/zesound.h"
#include "game/frame/zestatus.h"
#include "game/frame/zeutils.h"
#include "sound/acmus.h"

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// Runs the title menu and the way into a game: starting, loading, saving, removing or resuming
// one, then handing over to the office screen. TitleMenu acts on the clicked item and redraws the
// title after an action that took over the screen. NewGame chains StartOptions, PlayerSetup and
// the steps run through the hook, in a fixed order. ScreenPic[0] is the shared surface on which
// full pictures are prepared before they are copied to a display page, and GameInMemory decides
// which menu items work.
void log_heap(const char* label) { debug_log(label, (unsigned long)heap_free_bytes()); }
#pragma GCC diagnostic pop

// Pages are 200 rows high and wrap at 800, so the origins run 0, 200, 400, 600 and then (600 +
// 200) % 800 = 0.
uint16_t next_page() { return uint16_t((draw_state.origin_y + 200) % 800); }

// A picture into ScreenPic 0, shown on the next page with its palette.
void show_picture(int16_t id, palette& pal, bool advance) {
  ScreenPic[0].on();
  LoadPicture(id, &pal);
  ScreenPic[0].off();
  // Without advance the picture overwrites the page on display, so the colours should already be
  // black; NewGame calls FadeOut first.
  const uint16_t page = advance ? next_page() : draw_state.origin_y;
  ScreenPic[0].draw(0, int16_t(page));
  set_display_start_palette(0, page, pal);
}

menu& title_menu() {
  // The menu is looked up on each call and a missing one is fatal, so callers use the reference
  // without a check.
  menu* m = find_menu(Menus, 13);
  if (!m) {
    SET_ERROR_LOCATION();
    fatal_error("Menu 13 missing zemmenu@TitleMenu");
  }
  return *m;
}

// Only a result of 1 drops the game; after any other result it stays loaded and item 79 can return
// to it.
void play_office() {
  if (OfficeScreen() == 1) RemoveGame();
}

// Left edges of the four colour markers. Positions are relative to the page: drawing adds the page
// origin, the mouse test does not.
constexpr int16_t kMarkerX[4] = {21, 102, 180, 261};
constexpr int16_t kMarkerY = 165;

}  // namespace

// Edges do not count: for a marker at x 21 with width 20, a corner hits from 22 to 40. A first
// rectangle that wholly encloses the second has no corner inside it and gives false.
bool RectCornerInside(int16_t cx, int16_t cy, int16_t cw, int16_t ch, int16_t x, int16_t y, int16_t width,
                      int16_t height) {
  const int xs[2] = {cx, cx + cw};
  const int ys[2] = {cy, cy + ch};
  for (int px : xs)
    for (int py : ys)
      if (x < px && px < x + width && y < py && py < y + height) return true;
  return false;
}

// Tests the cursor's whole rectangle, so any of its corners inside the field is enough.
bool MouseOverlaps(int16_t x, int16_t y, int16_t width, int16_t height) {
  return RectCornerInside(mouse_x(), mouse_y(), int16_t(input_state.width), int16_t(input_state.height), x, y,
                          width, height);
}

void UpdateTitleItems() {
  cursor_off off;
  menu& m = title_menu();
  // Saving (84) and returning to the game (79) need a loaded game. TitleMenu checks this again,
  // because item 79 can also be chosen without clicking on it.
  m.set_active(84, GameInMemory);
  m.set_active(79, GameInMemory);
}

void DrawTitleScreen() {
  palette pal;
  ScreenPic[0].on();
  LoadPicture(67, &pal);
  ScreenPic[0].off();
  mouse_hide();
  const uint16_t page = next_page();
  ScreenPic[0].draw(0, int16_t(page));
  set_display_start(0, page);
  title_menu().show(1);
  // The palette comes last, so after a FadeOut the picture and menu stay black until both are
  // complete.
  set_display_start_palette(0, page, pal);
  mouse_show();
}

// True means the loaded game may go. A missing menu 14 counts as yes, a result of 0 from
// wait_select as no (92).
bool AskRemoveGame() {
  menu* m = find_menu(Menus, 14);
  if (!m) return true;
  m->show(1);
  int16_t hit = 0;
  do {
    hit = m->wait_select(2);
    if (hit == 0) hit = 92;
  } while (hit != 91 && hit != 92);
  m->hide();
  return hit == 91;
}

void TitleMenu() {
  UpdateTitleItems();
  DrawTitleScreen();
  menu& m = title_menu();
  for (;;) {
    const int32_t click = wait_click();
    int16_t item = 0;
    if (click == 1) item = m.check();
    else if (GameInMemory) item = 79;
    bool redraw = false;
    switch (item) {
      case 78:
        if (GameInMemory && !AskRemoveGame()) break;
        m.hide();
        RemoveGame();
        NewGame();
        play_office();
        redraw = true;
        break;
      case 79:
        if (!GameInMemory) break;
        FadeOut();
        m.hide();
        play_office();
        redraw = true;
        break;
      case 83: {
        uint16_t slot = 0;
        // Cancelling leaves the current game untouched; it is removed only once a slot is chosen,
        // and before LoadGame runs.
        if (!SaveSlotDialog(1, slot)) break;
        RemoveGame();
        if (LoadGame(slot)) {
          FadeOut();
          m.hide();
          play_office();
          redraw = true;
        } else {
          LoadFailedBox();
        }
        break;
      }
      case 84: {
        // SpecialStart, set in StartOptions, bars saving for this game; the player only gets a
        // message.
        if (SpecialStart) {
          InfoBox("%s", GeneralTexts.get(462));
          break;
        }
        if (!GameInMemory) break;
        uint16_t slot = 0;
        if (SaveSlotDialog(0, slot)) {
          if (SaveGame(slot)) SavedBox();
          else SaveFailedBox();
        }
        break;
      }
      case 85:
        FadeOut();
        m.hide();
        PauseMusic();
        PlayFilm(24, "TITLE", FilmRestoresScreen());
        ResumeMusic();
        redraw = true;
        break;
      case 86:
        OptionsScreen();
        break;
      case 87:
        // The only way out of the loop; declining the question keeps both the game and the menu.
        if (GameInMemory && !AskRemoveGame()) break;
        RemoveGame();
        FadeOut();
        m.hide();
        return;
      default:
        break;
    }
    if (redraw) {
      // The game may have come or gone meanwhile, so the items are updated before the menu is
      // drawn again.
      UpdateTitleItems();
      DrawTitleScreen();
    }
  }
}

void StartOptions() {
  const bool sounds = Options && Options->menu_sounds == 1;
  wave_stream hover;
  bool hover_open = false;
  menu* modes = find_menu(Menus, 29);
  if (modes) {
    modes->show(1);
    // Otherwise a button still held from the title menu could be taken as the choice of a mode.
    mouse_wait_release();
    int16_t played = 0;
    for (;;) {
      const int32_t code = poll_input();
      if (code == POLL_LEFT) {
        const int16_t hit = modes->check();
        if (hit >= 320 && hit <= 323) {
          GameStatus->mode = uint16_t(hit - 320);
          break;
        }
        continue;
      }
      if (code != POLL_NONE || !sounds) continue;
      // Refilled on each idle pass, so that the stream does not run dry while the mouse rests.
      if (hover_open) wave_stream_refill(hover);
      const int16_t under = modes->item_under_mouse();
      // played keeps a description from restarting on each pass while the mouse stays on its item.
      // It is set even when the stream fails to open, so the open is not retried there.
      if (under >= 320 && under <= 323 && under != played) {
        // The spoken description of the start mode under the mouse, in a loop.
        sample_stop_all();
        if (hover_open) wave_stream_close(hover);
        char name[8];
        // Item 320 gives START1 and item 323 START4.
        std::snprintf(name, sizeof name, "START%d", under - 319);
        hover_open = wave_stream_open(name, hover, 3) != 0;
        if (hover_open) wave_stream_start(hover, 1);
        played = under;
      }
    }
    mouse_wait_release();
    modes->hide();
  }
  if (menu* players = find_menu(Menus, 30)) {
    players->show(1);
    for (;;) {
      const int16_t hit = players->wait_select(0);
      if (hit >= 329 && hit <= 332) {
        // Items 329 to 332 stand for 1 to 4 human players.
        GameStatus->humans = uint16_t(hit - 328);
        break;
      }
    }
    players->hide();
  }
  if (sounds) {
    sample_stop_all();
    // The last description's stream stays open through menu 30 and is closed only here, after its
    // samples are stopped.
    if (hover_open) wave_stream_close(hover);
  }
  if (QuestionBox("%s", GeneralTexts.get(540)) == 1) {
    // A yes overrides the mode picked above.
    GameStatus->mode = 0;
    SpecialStart = 1;
  } else {
    SpecialStart = 0;
  }
}

void PlayerSetup() {
  palette pal;
  ScreenPic[0].on();
  LoadPicture(22, &pal);
  ScreenPic[0].off();
  // Indexed by colour. A taken marker is painted 255 and ignores clicks, so no two players share a
  // colour.
  bool taken[4] = {};
  mouse_hide();
  for (int h = 0; h < HumanCount(); ++h) {
    const uint16_t page = next_page();
    ScreenPic[0].draw(0, int16_t(page));
    for (int p = 0; p < 4; ++p)
      gfx_fill_rect(kMarkerX[p], page + kMarkerY, 20, 30, taken[p] ? 255 : 244);
    set_display_start_palette(0, page, pal);
    char name[21];
    do {
      name[0] = 0;
      input_menu(-2, -2, 200, &Font[1], &FrameStyleB, &ScreenPic[2], name, 20, 247, 88,
                 checked_format(kGeneralTextsId, 349, GeneralTexts.get(349)), unsigned(h + 1));
    } while (name[0] == 0);
    Player[h]->SetName(name);
    // Keeps the strip under the prompt, so that it can be put back once a colour is chosen.
    ScreenPic[1].get(0, int16_t(page + 130), 300, Font[1].max_height, 0, 0);
    Font[1].print_colour(30, page + 130, 212, checked_format(kGeneralTextsId, 184, GeneralTexts.get(184)), name);
    mouse_show();
    // Drops clicks made during the name entry, which would otherwise count as a choice of colour.
    mouse_clear_buttons();
    int chosen = -1;
    while (chosen < 0) {
      if (wait_click() != 1) continue;
      for (int p = 0; p < 4 && chosen < 0; ++p)
        if (!taken[p] && MouseOverlaps(kMarkerX[p], kMarkerY, 20, 30)) chosen = p;
    }
    mouse_hide();
    ScreenPic[1].put_rect(0, 0, 300, Font[1].max_height, 0, int16_t(page + 130));
    taken[chosen] = true;
    gfx_fill_rect(kMarkerX[chosen], page + kMarkerY, 20, 30, 255);
    Player[h]->colour = uint16_t(chosen);
    // 17 times 40 ms leaves the chosen marker visible for about 0.7 seconds before the box
    // appears.
    for (int n = 0; n < 17; ++n) delay_ms(40);
    InfoBox(checked_format(kGeneralTextsId, 185, GeneralTexts.get(185)), Player[h]->name,
            GeneralTexts.get(int16_t(186 + chosen)));
  }
  mouse_show();
}

void NewGame() {
  new_game_hook hook = default_new_game_hook();
  NewGameBegin(hook);
  // The number of humans must be known before PlayerSetup, which loops over HumanCount() and
  // writes through Player[h].
  StartOptions();
  log_heap("%lu");
  NewGamePlayers(hook);
  PlayerSetup();
  FadeOut();
  mouse_hide();
  palette pal;
  show_picture(17, pal, false);
  ShowLoadingBar(GeneralTexts.get(449));
  // Set only after ShowLoadingBar, so that progress reported by NewGameFinish has a bar to move.
  hook.advance = [](int16_t d) { AdvanceLoadingBar(d); };
  // The computer slots' figures come first in the rest of new game, logged with "%lu".
  NewGameFinish(hook);
  Options->Apply();
  HideLoadingBar();
  FadeOut();
  mouse_show();
  log_heap("ENDNEWGAME %lu");
}
