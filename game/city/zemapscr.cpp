// The map screens: the quarter menu and the location selection over the map view.
#include <cstdio>

#include "aniscr/aniobj.h"
#include "aniscr/aniscr.h"
#include "aniscr/rtime.h"
#include "engine/core/qzerror.h"
#include "engine/core/qzres.h"
#include "engine/ui/qzhot.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzmode.h"
#include "engine/video/qzpal.h"
#include "game/city/map.h"
#include "game/city/map5.h"
#include "game/city/mapview.h"
#include "game/city/zecity.h"
#include "game/city/zemap.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeoption.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zeutils.h"
#include "platform/pc.h"
#include "sound/acmus.h"

namespace {

// The five buttons' animations of the first animation library: leave, quarter menu, status marks,
// type-2 and type-3 block owners.
constexpr int16_t kButtonEntries[5] = {17, 38, 155, 153, 151};
constexpr int16_t kButtonX[5] = {5, 50, 95, 140, 185};
constexpr int16_t kButtonY1 = 193, kButtonY2 = 45;
constexpr int16_t kQuarterPicture = 17;
constexpr int16_t kQuarterTexts = 13;
// Quarters 0 to 8 map to hotspot ids 12 to 20 in order, so id 16 is quarter 4.
constexpr int16_t kFirstQuarterHotspot = 12;
// The quarter list of the hotspot set.
constexpr int16_t kQuarterList = 1;

// Filled once by zemap_InitGlobalData. The views get pointers into this array, so it has to
// outlive them.
anires g_buttons[5];

// The display state and mouse the map screens came from.
struct saved_display {
  uint16_t draw_x = 0, draw_y = 0, screen_x = 0, screen_y = 0;
} g_saved;

// The previous pass of the selection ended with a mode button.
bool g_mode_pending = false;

// The buttons up again, so that the screen that comes next does not take this click.
void wait_buttons_up() {
  while (poll_mouse() > 0) pc::poll();
}

void menu_sound(const char* name) {
  if (name && Options && Options->menu_sounds == 1) sample_play(name, 3);
}

void reap_sounds() {
  if (Options && Options->menu_sounds == 1) sample_reap();
}

void save_display() {
  g_saved.draw_x = draw_state.origin_x;
  g_saved.draw_y = draw_state.origin_y;
  g_saved.screen_x = screen_state.origin_x;
  g_saved.screen_y = screen_state.origin_y;
}

void restore_display() {
  draw_state.origin_x = g_saved.draw_x;
  draw_state.origin_y = g_saved.draw_y;
  set_display_start(g_saved.screen_x, g_saved.screen_y);
}

// Sets up the first n buttons, at most five. An animation with a count of 0 is passed as null.
void set_map_buttons(int n) {
  map_button b[5];
  for (int i = 0; i < n && i < 5; ++i) {
    b[i].x1 = b[i].x2 = kButtonX[i];
    b[i].y1 = kButtonY1;
    b[i].y2 = kButtonY2;
    b[i].anim = g_buttons[i].count ? &g_buttons[i] : nullptr;
  }
  MapView.set_buttons(b);
}

// Stops the view's timing and frees it; the screen goes back to the frame's mode and display.
void close_view() {
  // The timing goes off before the view it drives is freed. This function can run twice for one
  // screen, in select when the player leaves and again in CloseMapScreen, so each step has to
  // stand repetition.
  ani_int_off();
  MapView.free_view();
  default_palette.set();
  gfx_wait_retrace();
  set_video_mode(1, 320);
  restore_display();
  mouse_show();
}

// Needs a quarter from 0 to 8, which is split into two grid coordinates: quarter 5 gives 2 and 1.
// Without a game status the colour falls back to 0.
void build(int quarter, int mode, int array) {
  const int16_t colour = GameStatus ? int16_t(Player[GameStatus->current]->GetColor()) : 0;
  MapView.build(*Map, quarter % 3, quarter / 3, array, int16_t(mode), map_build_colour(int16_t(mode), colour), 1, 0);
}

// The outer loop makes sure there is a built view, the inner one runs it until a location is
// picked or the view is closed. With a quarter already chosen and no rebuild, the view left by the
// previous call runs on, so the first call after opening needs quarter -1 or the rebuild flag.
int select(int& quarter, int& mode, int& block_array, bool rebuild, bool simple) {
  if (!Map) {
    SET_ERROR_LOCATION();
    fatal_error("Error accessing uninitialised map");
    return -1;
  }
  MapView.show_buttons(1);
  for (;;) {
    if (quarter == -1) {
      restore_display();
      const int q = QuarterMenu();
      if (q == -1) return -1;
      quarter = q;
      build(quarter, mode, block_array);
    } else if (g_mode_pending || rebuild) {
      build(quarter, mode, block_array);
    }
    g_mode_pending = false;
    rebuild = false;
    for (;;) {
      ani_int_on();
      const int16_t code = MapView.run_view();
      ani_int_off();
      map_selection s;
      s.quarter = int16_t(quarter);
      s.mode = int16_t(mode);
      s.array = int16_t(block_array);
      const map_selection_step step = map_select_step(s, code, simple);
      quarter = s.quarter;
      mode = s.mode;
      block_array = s.array;
      // A picked location leaves the view built, so the next call can continue on it without a
      // rebuild.
      if (step.result > 0) {
        MapView.show_buttons(0);
        reap_sounds();
        return step.result;
      }
      // The view is gone from here on. Going round the outer loop is sound only with quarter at
      // -1, which leads through the menu to a new build.
      if (step.close) {
        close_view();
        if (step.result == -1) {
          menu_sound(step.sound);
          return -1;
        }
        break;   // back to the quarter menu
      }
      menu_sound(step.sound);
      if (step.rebuild) build(quarter, mode, block_array);
    }
  }
}

}  // namespace

// The first animation library has to be open by now. A missing or empty entry is skipped, while an
// entry that is there but can't be read is reported.
void zemap_InitGlobalData() {
  debug_log("MAPINIT");
  for (int i = 0; i < 5; ++i) {
    if (!ResAni1.is_open() || ResAni1.get_filesize(kButtonEntries[i]) <= 0) continue;
    std::FILE* f = ResAni1.seek_id(kButtonEntries[i]);
    if (!f || !g_buttons[i].read(f)) library_load_failed("anires", kButtonEntries[i]);
    if (f) std::fclose(f);
  }
}

void zemap_ExitGlobalData() {}

int QuarterMenu() {
  FadeOut();
  palette pal;
  ScreenPic[0].on();
  LoadPicture(kQuarterPicture, &pal);
  ScreenPic[0].off();
  mouse_hide();
  // The next of four 200-line pages, wrapping at 800: origin 200 gives 400, origin 600 gives 0.
  // The picture is drawn there before the display start moves to it.
  const uint16_t page = uint16_t((draw_state.origin_y + 200) % 800);
  ScreenPic[0].draw(0, int16_t(page));
  set_display_start_palette(0, page, pal);
  mouse_show();
  mouse_wait_release();
  for (int16_t q = 0; q < 9; ++q) Hotspots.set_text(int16_t(kFirstQuarterHotspot + q), NameLine(kQuarterTexts, q + 1));
  menuhotspot::check_init(Hotspots, kQuarterList);
  // A press counts only after a poll with the buttons up, so a button still held on entry selects
  // nothing. A negative poll result counts as up.
  int32_t last = -1;
  for (;;) {
    pc::poll();
    const int32_t b = poll_mouse();
    const bool press = b > 0 && last == 0;
    last = b < 0 ? 0 : b;
    if (!press) {
      if (b == 0) Hotspots.hover();
      continue;
    }
    // Tested before the hotspots, so both buttons together (3) also cancel.
    if (b & 2) {
      wait_buttons_up();
      Hotspots.restore();
      FadeOut();
      return -1;
    }
    const int16_t id = Hotspots.hover();
    if (id >= kFirstQuarterHotspot && id < kFirstQuarterHotspot + 9) {
      wait_buttons_up();
      Hotspots.restore();
      FadeOut();
      return id - kFirstQuarterHotspot;
    }
  }
}

// There is one saved display state, so a second open before CloseMapScreen would overwrite it. The
// mouse_push here is matched by the mouse_pop there.
void OpenMapScreen() {
  g_mode_pending = false;
  save_display();
  mouse_push();
  set_map_buttons(5);
}

void OpenMapPickScreen() {
  g_mode_pending = false;
  save_display();
  mouse_push();
  set_map_buttons(2);
}

void CloseMapScreen() {
  mouse_hide();
  close_view();
  mouse_pop();
}

int SelectMapLocation(int& quarter, int& mode, int& block_array, bool rebuild) {
  return select(quarter, mode, block_array, rebuild, false);
}

// The simple flag only reaches map_select_step; building, closing and sounds are shared.
int SelectMapLocationSimple(int& quarter, int& mode, int& block_array, bool rebuild) {
  return select(quarter, mode, block_array, rebuild, true);
}
