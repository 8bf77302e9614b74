// The title menu, new game with its screens, and the office screen until the office is built.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "engine/core/qzerror.h"
#include "engine/core/qzrandom.h"
#include "engine/core/qzstdfnc.h"
#include "engine/ui/qzmenu5.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzcel.h"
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
void log_heap(const char* label) { debug_log(label, (unsigned long)heap_free_bytes()); }
#pragma GCC diagnostic pop

uint16_t next_page() { return uint16_t((draw_state.origin_y + 200) % 800); }

// A picture into ScreenPic 0, shown on the next page with its palette.
void show_picture(int16_t id, palette& pal, bool advance) {
  ScreenPic[0].on();
  LoadPicture(id, &pal);
  ScreenPic[0].off();
  const uint16_t page = advance ? next_page() : draw_state.origin_y;
  ScreenPic[0].draw(0, int16_t(page));
  set_display_start_palette(0, page, pal);
}

menu& title_menu() {
  menu* m = find_menu(Menus, 13);
  if (!m) {
    SET_ERROR_LOCATION();
    fatal_error("Menu 13 missing zemmenu@TitleMenu");
  }
  return *m;
}

void play_office() {
  if (OfficeScreen() == 1) RemoveGame();
}

// The player setup's four figures: film and marker positions, speech samples.
constexpr int16_t kFirstFigureFilm = 52;
constexpr int16_t kFigureX[4] = {0, 81, 159, 240};
constexpr int16_t kFigureY[4] = {19, 18, 21, 14};
constexpr int16_t kMarkerX[4] = {21, 102, 180, 261};
constexpr int16_t kMarkerY = 165;
constexpr int16_t kMarkerWidth = 20;
constexpr int16_t kMarkerHeight = 30;
constexpr int kReactionFrames = 17;
constexpr const char* kFigureSpeech[4] = {"COOKIE", "DUCKY", "LATEX", "COIN"};

// A page composed before it is shown: the films' backgrounds line up with it meanwhile.
struct page_origin {
  uint16_t saved = std::atomic_ref<uint16_t>(draw_state.origin_y).load();
  explicit page_origin(uint16_t page) { std::atomic_ref<uint16_t>(draw_state.origin_y).store(page); }
  ~page_origin() { std::atomic_ref<uint16_t>(draw_state.origin_y).store(saved); }
  page_origin(const page_origin&) = delete;
  page_origin& operator=(const page_origin&) = delete;
};

}  // namespace

bool RectCornerInside(int16_t cx, int16_t cy, int16_t cw, int16_t ch, int16_t x, int16_t y, int16_t width,
                      int16_t height) {
  const int xs[2] = {cx, cx + cw};
  const int ys[2] = {cy, cy + ch};
  for (int px : xs)
    for (int py : ys)
      if (x < px && px < x + width && y < py && py < y + height) return true;
  return false;
}

bool MouseOverlaps(int16_t x, int16_t y, int16_t width, int16_t height) {
  return RectCornerInside(mouse_x(), mouse_y(), int16_t(input_state.width), int16_t(input_state.height), x, y,
                          width, height);
}

void UpdateTitleItems() {
  cursor_off off;
  menu& m = title_menu();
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
  set_display_start_palette(0, page, pal);
  mouse_show();
}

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
        if (GameInMemory && !AskRemoveGame()) break;
        RemoveGame();
        FadeOut();
        m.hide();
        return;
      default:
        break;
    }
    if (redraw) {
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
      if (hover_open) wave_stream_refill(hover);
      const int16_t under = modes->item_under_mouse();
      if (under >= 320 && under <= 323 && under != played) {
        // The spoken description of the start mode under the mouse, in a loop.
        sample_stop_all();
        if (hover_open) wave_stream_close(hover);
        char name[8];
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
        GameStatus->humans = uint16_t(hit - 328);
        break;
      }
    }
    players->hide();
  }
  if (sounds) {
    sample_stop_all();
    if (hover_open) wave_stream_close(hover);
  }
  if (QuestionBox("%s", GeneralTexts.get(540)) == 1) {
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
  // The four standing figures, their four reaction films and the marker plate.
  palcel films[9];
  for (int i = 0; i < 9; ++i) {
    if (std::FILE* f = ResAni1.seek_id(int16_t(kFirstFigureFilm + i))) {
      films[i].load(f);
      std::fclose(f);
    }
    films[i].assign_background(&ScreenPic[0]);
  }
  palcel& marker = films[8];
  const bool effects = Options && Options->effects == 1;
  const bool speech = Options && Options->speech == 1;
  bool taken[4] = {};
  mouse_hide();
  for (int h = 0; h < HumanCount(); ++h) {
    const uint16_t page = next_page();
    {
      page_origin at(page);
      ScreenPic[0].draw(0, int16_t(page));
      for (int p = 0; p < 4; ++p) {
        marker.draw(kMarkerX[p], int16_t(page + kMarkerY), 0);
        if (taken[p]) marker.draw(kMarkerX[p], int16_t(page + kMarkerY), 1);
        else films[p].draw(kFigureX[p], int16_t(page + kFigureY[p]), 0);
      }
    }
    set_display_start_palette(0, page, pal);
    char name[21];
    do {
      name[0] = 0;
      input_menu(-2, -2, 200, &Font[1], &FrameStyleB, &ScreenPic[2], name, 20, 247, 88,
                 checked_format(kGeneralTextsId, 349, GeneralTexts.get(349)), unsigned(h + 1));
    } while (name[0] == 0);
    Player[h]->SetName(name);
    ScreenPic[1].get(0, int16_t(page + 130), 300, Font[1].max_height, 0, 0);
    Font[1].print_colour(30, page + 130, 212, checked_format(kGeneralTextsId, 184, GeneralTexts.get(184)), name);
    mouse_show();
    mouse_clear_buttons();
    int chosen = -1;
    while (chosen < 0) {
      if (wait_click() != 1) continue;
      for (int p = 0; p < 4 && chosen < 0; ++p)
        if (!taken[p] && MouseOverlaps(kMarkerX[p], kMarkerY, kMarkerWidth, kMarkerHeight)) chosen = p;
    }
    mouse_hide();
    taken[chosen] = true;
    Player[h]->colour = uint16_t(chosen);
    ScreenPic[1].put_rect(0, 0, 300, Font[1].max_height, 0, int16_t(page + 130));
    marker.draw(kMarkerX[chosen], int16_t(page + kMarkerY), 1);
    // The figures still free turn to the chosen one.
    wave_stream fx;
    bool fx_open = false;
    if (effects) {
      fx_open = wave_stream_open("FX001", fx, 3) != 0;
      if (fx_open) wave_stream_start(fx, 1);
    }
    const uint32_t start = sound_time();
    for (int n = 0; n < kReactionFrames; ++n) {
      if (effects) {
        while (sound_time() - start < uint32_t(n * 20))
          if (fx_open) wave_stream_refill(fx);
      } else {
        delay_ms(40);
      }
      for (int p = 0; p < 4; ++p) {
        if (taken[p]) continue;
        if (effects && fx_open) wave_stream_refill(fx);
        films[4 + p].draw(kFigureX[p], int16_t(page + kFigureY[p]), int16_t(n));
      }
    }
    if (effects) {
      if (fx_open) wave_stream_close(fx);
      sample_stop_all();
    }
    if (speech)
      sample_play(kFigureSpeech[chosen], 3);
    else
      InfoBox(checked_format(kGeneralTextsId, 185, GeneralTexts.get(185)), Player[h]->name,
              GeneralTexts.get(int16_t(186 + chosen)));
  }
  if (speech) sample_reap();
  mouse_show();
}

void NewGame() {
  new_game_hook hook = default_new_game_hook();
  NewGameBegin(hook);
  StartOptions();
  log_heap("%lu");
  NewGamePlayers(hook);
  PlayerSetup();
  FadeOut();
  mouse_hide();
  palette pal;
  show_picture(17, pal, false);
  ShowLoadingBar(GeneralTexts.get(449));
  hook.advance = [](int16_t d) { AdvanceLoadingBar(d); };
  // The computer slots' figures come first in the rest of new game, logged with "%lu".
  NewGameFinish(hook);
  Options->Apply();
  HideLoadingBar();
  FadeOut();
  mouse_show();
  log_heap("ENDNEWGAME %lu");
}
