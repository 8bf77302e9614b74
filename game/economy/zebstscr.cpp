// The bribery screen: four persons in the city hall's corridor, each zoomed in on a click, where the
// player drags the level he wants to buy along a bar and pays the difference from the black money.
#include <cstdio>

#include "engine/core/qzstdfnc.h"
#include "engine/ui/qzhot.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzcel.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzimg.h"
#include "engine/video/qzpal.h"
#include "game/economy/zebestec.h"
#include "game/economy/zeeco.h"
#include "game/economy/zescreen.h"
#include "game/frame/zeformats.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeoption.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zeutils.h"

// Two nested input loops run the screen: BestechungScreen waits in the corridor for a click on a
// hotspot, and bribe_dialog takes over for the chosen target until the purchase is settled, the
// player right-clicks or the day ends. The target number 0 to 3 found here selects the pictures,
// films, name and Bribery entry. Both loops share ScreenPic[0], the palette and menu 43, so the
// dialog puts the corridor back before it returns. Item and marker positions are in frame-buffer
// coordinates, the mouse in screen coordinates; draw_state's origin is the difference.
int16_t BribeTargetOfHotspot(int16_t hotspot) {
  switch (hotspot) {
    case 22: return 0;
    case 23: return 3;
    case 24: return 1;
    case 25: return 2;
    default: return -1;
  }
}

uint16_t DraggedBribeLevel(int16_t mouse_x, int16_t half_width, int16_t bar_left, float scale, uint16_t current) {
  const float v = float(mouse_x + half_width - bar_left) / scale;
  const int level = v < 0.0f ? 0 : int(v);
  if (level < current) return current;
  return level > kMaxBriberyLevel ? kMaxBriberyLevel : uint16_t(level);
}

namespace {

constexpr int16_t kHotspotList = 2;
constexpr int16_t kTargetNames = 411;
constexpr int16_t kSignX = 241;
constexpr int16_t kFilmX = 226, kFilmY = 134;
constexpr uint8_t kBarColour = 244;

images Signs;
images Marker;

bool animations() { return Options && Options->animations; }

const char* target_name(int16_t target) {
  const text& names = EconomyText(kTargetNames);
  return target + 1 <= names.count() ? names.get(int16_t(target + 1)) : "";
}

void picture_to(screenbase& surface, int16_t id, palette& pal) {
  surface.on();
  LoadPicture(id, &pal);
  surface.off();
}

// The page of the surface with sign n of list 412 at its place.
void show_page(screenbase& surface, const palette& pal, int16_t sign) {
  mouse_hide();
  // The picture is built on the next page while the old one stays in view, then page and palette
  // are switched together.
  const uint16_t page = NextDisplayPage();
  MenuScreen.hide_all();
  surface.draw(0, int16_t(page));
  if (sign < Signs.count()) Signs.get(sign)->put(kSignX, int16_t(page), 1);
  set_display_start_palette(0, page, pal);
  mouse_show();
}

// A film of the first animation library frame by frame at (x, y) of the page, over the backdrop
// when one is given; a left click stops it when stoppable.
void play_cel(int16_t id, int16_t x, int16_t y, screenbase* backdrop, bool stoppable) {
  std::FILE* f = ResAni1.seek_id(id);
  if (!f) return;
  palcel film;
  film.load(f);
  std::fclose(f);
  if (backdrop) film.assign_background(backdrop);
  mouse_hide();
  // The film runs on the page already shown, without a flip; the call in the loop sets the film's
  // palette.
  const int16_t page = int16_t(draw_state.origin_y);
  for (int32_t n = 0; n < film.frame_count(); ++n) {
    film.draw(x, int16_t(page + y), int16_t(n));
    set_display_start_palette(0, uint16_t(page), film.pal);
    delay_ms(film.header.speed);
    if (stoppable && poll_input() == POLL_LEFT) break;
  }
  film.assign_background(nullptr);
  mouse_show();
}

// The bar with its filled share and the marker over it, which keeps what it covers.
struct LevelBar {
  menu& m;
  int16_t left = 0, top = 0, width = 0, height = 0;   // frame-buffer coordinates
  float scale = 1.0f;
  int16_t half = 0;
  image under;
  int16_t under_x = 0, under_y = 0;

  explicit LevelBar(menu& dialog) : m(dialog) {}

  image& marker() { return *Marker.get(0); }
  int16_t marker_x(uint16_t level) const { return int16_t(left + int(float(level) * scale) - half); }
  int16_t marker_y() { return int16_t(top + (height - int16_t(marker().get_height())) / 2); }

  void place() {
    left = m.get_item_x(472);
    top = m.get_item_y(472);
    width = m.get_item_width(472);
    height = m.get_item_height(472);
    scale = float(width) / 100.0f;
    half = int16_t(marker().get_width() / 2);
  }
  void draw(uint16_t current, uint16_t level) {
    mouse_hide();
    // The old place is restored first and the new one saved before the marker is put there; in
    // another order the saved pixels would hold a marker and leave a trace on the next move.
    if (under.get_width()) under.put(under_x, under_y, 0);
    // The filled share shows the level already owned, while the marker alone follows the drag.
    m.draw_bar(472, kBarColour, 0.0f, float(current), 100.0f);
    under_x = marker_x(level);
    under_y = marker_y();
    under.get(uint16_t(under_x), uint16_t(under_y), marker().get_width(), marker().get_height(), IMG_RAW);
    marker().put(under_x, under_y, 1);
    mouse_show();
  }
  // Whether the mouse (screen coordinates) is on the marker.
  bool on_marker(uint16_t level) {
    return mouse_in_rect(int16_t(marker_x(level) - draw_state.origin_x), int16_t(marker_y() - draw_state.origin_y),
                         int16_t(marker().get_width()), int16_t(marker().get_height())) != 0;
  }
};

void show_cost(menu& m, int16_t target, uint16_t level) {
  m.store_text(474, "%s", OutFormatGeld1(int32_t(BribeCost(target, level))));
}

// Drags the marker while the left button is held; the level bought.
uint16_t drag(LevelBar& bar, menu& m, int16_t target, uint16_t current, uint16_t level) {
  const int16_t ox = int16_t(draw_state.origin_x), oy = int16_t(draw_state.origin_y);
  const int16_t bar_left = int16_t(bar.left - ox);
  // Keeps the pointer within the bar's height and to the right of roughly the current level. The
  // right end can work out above the top level, which DraggedBribeLevel cuts off.
  mouse_set_range(int16_t(bar_left + int(float(current) * bar.scale) - bar.half + 3), int16_t(bar.top - oy),
                  int16_t(bar_left + int(99.0f * bar.scale) + bar.half - 3), int16_t(bar.top - oy + bar.height - 1));
  int16_t last_x = mouse_x();
  while (poll_mouse() & 1) {
    const int16_t x = mouse_x();
    if (x == last_x) continue;
    last_x = x;
    const uint16_t next = DraggedBribeLevel(x, bar.half, bar_left, bar.scale, current);
    if (next == level) continue;
    level = next;
    bar.draw(current, level);
    show_cost(m, target, level);
  }
  mouse_set_range(0, 0, 319, 199);
  // Drops the drag's button state so that bribe_dialog does not take it for a click.
  mouse_clear_buttons();
  return level;
}

// The dialog of one target; true when a bribe was paid.
bool bribe_dialog(int16_t target, menu& m, palette& pal) {
  palette backdrop_pal;
  picture_to(ScreenPic[0], int16_t(24 + target), pal);
  // Only the surface is wanted here, as the backdrop of the films; its palette is not used.
  picture_to(ScreenPic[1], int16_t(28 + target), backdrop_pal);
  if (animations()) {
    HideMenus(MenuScreen, {&m});
    play_cel(int16_t(63 + target), 0, 0, &ScreenPic[1], false);
  }
  show_page(ScreenPic[0], pal, 1);

  const uint16_t current = Bribery[target]->GetLevel();
  uint16_t level = current;
  m.store_text(474, "%s", OutFormatGeld1(0));
  m.assign_text(471, target_name(target));
  MenuScreen.to_front(&m);
  LevelBar bar(m);
  // Placed after show_page, since the item's coordinates include the page being shown.
  bar.place();
  bar.draw(current, level);

  bool paid = false;
  for (;;) {
    if (DepartmentDayOver()) break;
    // Tested before poll_input, so that a press on the marker starts a drag and is not read as a
    // click.
    if ((poll_mouse() & 1) && bar.on_marker(level)) {
      level = drag(bar, m, target, current, level);
      continue;
    }
    const int32_t code = poll_input();
    if (code == POLL_RIGHT) {
      // Without the wait the same right click could also end the loop of BestechungScreen.
      mouse_wait_release();
      break;
    }
    if (code != POLL_LEFT) {
      gfx_wait_retrace();
      continue;
    }
    menu* f = MenuScreen.menu_at(mouse_x(), mouse_y());
    if (f != &m || m.check() != 382) continue;
    // At cost 0 the money check and the question are both skipped and the dialog closes.
    const uint32_t cost = BribeCost(target, level);
    if (cost > 0) {
      if (uint32_t(Player[CurrentPlayer() & 3]->GetSchwarzgeld()) < cost) {
        ScreenInfoBox(checked_format(kGeneralTextsId, 205, GeneralTexts.get(205)), target_name(target));
        continue;
      }
      if (ScreenQuestionBox(checked_format(kGeneralTextsId, 206, GeneralTexts.get(206)), target_name(target)) != 1)
        continue;
    }
    // Without a higher level nothing is bought.
    paid = Bribe(target, level) == BRIBE_DONE;
    break;
  }
  mouse_hide();
  // The marker is drawn straight into the frame buffer, so it is wiped before the menu is hidden.
  if (bar.under.get_width()) bar.under.put(bar.under_x, bar.under_y, 0);
  mouse_show();
  HideMenus(MenuScreen, {&m});
  if (paid && animations()) play_cel(71, kFilmX, kFilmY, nullptr, true);
  if (animations()) play_cel(int16_t(67 + target), 0, 0, &ScreenPic[1], false);
  // The dialog's picture replaced the corridor in both ScreenPic[0] and the caller's palette.
  picture_to(ScreenPic[0], 23, pal);
  show_page(ScreenPic[0], pal, 0);
  return paid;
}

}  // namespace

void BestechungScreen() {
  if (!GameStatus || !Player[CurrentPlayer() & 3]) return;
  for (const BestechungNode* b : Bribery)
    if (!b) return;
  LogFreeHeap("INITMEM BESTECHUNG: %lu");
  if (Signs.count() == 0) Signs.load(412);
  if (Marker.count() == 0) Marker.load(512);
  palette pal;
  picture_to(ScreenPic[0], 23, pal);
  menuhotspot::check_init(Hotspots, kHotspotList);
  menu& m = GameMenu(43);
  MenuScreen.add(&m, 0, 0);
  show_page(ScreenPic[0], pal, 0);

  int16_t spot = 0;
  for (;;) {
    if (DepartmentDayOver()) break;
    const int32_t code = poll_input();
    if (code == POLL_NONE) {
      // The hotspot is only updated while no input waits; a click uses the one last hovered.
      spot = Hotspots.hover();
      gfx_wait_retrace();
      continue;
    }
    if (code == POLL_RIGHT) {
      mouse_wait_release();
      break;
    }
    if (code != POLL_LEFT) continue;
    const int16_t target = BribeTargetOfHotspot(spot);
    if (target >= 0) {
      Hotspots.restore();
      // Cleared, so a click before the next hover does not open the same target again.
      spot = 0;
      bribe_dialog(target, m, pal);
      continue;
    }
    if (menu* f = MenuScreen.menu_at(mouse_x(), mouse_y()))
      if (MenuScreen.to_front(f)) f->check();
  }

  Hotspots.restore();
  FadeOut();
  MenuScreen.remove(&m);
  m.free_stored_texts();
  LogFreeHeap("EXITMEM BESTECHUNG: %lu");
}
