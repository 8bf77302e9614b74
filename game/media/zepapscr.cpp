// The newspaper's reading screen: the printed pages shown one at a time in the game's scene,
// scrolled through the screen, with a previous-page and a next-page button; a click on an
// advertisement hands its key to the caller.
#include "game/media/zepapscr.h"

#include "aniscr/rtime.h"
#include "engine/core/qzerror.h"
#include "engine/core/qzres.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzmode.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeutils.h"
#include "game/media/zearticle.h"
#include "game/media/zepage.h"
#include "game/media/zepaper.h"
#include "platform/pc.h"

namespace {

// Shows the laid-out newspaper one page at a time in the shared Scene. ShowNewspaper has the
// sections build their pages, OpenNewspaperScreen flattens those into PageList, DisplayPage runs
// one page until a click decides what follows, and CloseNewspaperScreen restores the display
// before the pages are freed. The page list, the button identifiers and the saved display position
// are shared by these functions, so they must run in that order. An entry pairs a section with a
// page number inside that section.
struct PageEntry {
  uint8_t section = 0;
  uint16_t page = 0;
};

anires PaperAnires[3];   // previous page, next page, a third loaded and not shown
PageEntry PageList[kPaperSections * kPaperPages];
uint16_t PageListCount = 0;
int16_t PrevButton = 0, NextButton = 0;
uint16_t SavedOriginX = 0, SavedOriginY = 0;
int16_t SavedScrollX = 0, SavedScrollY = 0;

constexpr int16_t kPaperScroll = 4;
constexpr int16_t kNormalScroll = 2;

}  // namespace

// Callers spin on this: until a retrace has passed it only polls the platform and returns an empty
// tick. Both flags are cleared once they are handled, and the buttons once read, so a click is
// reported in one tick only.
SceneTick SceneStep(aniscr& scene) {
  SceneTick t;
  if (!scroll_control.retrace_passed.load()) {
    pc::poll();
    return t;
  }
  t.retrace = true;
  poll_mouse();
  t.buttons = mouse_last_buttons();
  mouse_clear_buttons();
  scene.edge_scroll();
  scroll_control.retrace_passed.store(0);
  if (scroll_control.frame_due.load()) {
    scroll_control.frame_due.store(0);
    scene.update();
    scene.draw_overlays();
    scene.flip_page();
    t.frame = true;
  }
  scene.frame_hook();
  return t;
}

void zepaper_InitGlobalData() {
  for (int n = 0; n < 3; ++n) LoadAni1(PaperAnires[n], int16_t(41 + n));
}

void zepaper_ExitGlobalData() {}

bool CursorTouchesRect(int16_t mx, int16_t my, int16_t x, int16_t y, int16_t w, int16_t h) {
  // Only the four corners are tested, and strictly: for x 100 and w 50 a corner counts from 101 to
  // 149. A rectangle lying between the corners without containing one is not touched.
  const int cw = input_state.width, ch = input_state.height;
  const int px[4] = {mx, mx + cw, mx, mx + cw};
  const int py[4] = {my, my, my + ch, my + ch};
  for (int i = 0; i < 4; ++i)
    if (x < px[i] && px[i] < x + w && y < py[i] && py[i] < y + h) return true;
  return false;
}

int16_t FindArticleAtMouse(uint16_t index) {
  const PageEntry& e = PageList[index];
  const SparteRecord& r = NewsPaper->sections[e.section].record;
  uint16_t x = 0, y = 0;
  // Placements are stored in page coordinates, so the mouse is asked for in scene coordinates,
  // which allow for scrolling.
  Scene.mouse_world_pos(x, y);
  // The second bound keeps k inside the 50 slots whatever the stored placement count says.
  for (uint16_t k = 0; k < r.placements[e.page] && k < kArticlesPerSection; ++k) {
    const uint16_t* p = r.placement[e.page][k];
    if (CursorTouchesRect(int16_t(x), int16_t(y), int16_t(p[PL_X]), int16_t(p[PL_Y]), int16_t(p[PL_WIDTH]),
                          int16_t(p[PL_HEIGHT])))
      return int16_t(p[PL_KEY]);
  }
  return -1;
}

void OpenNewspaperScreen(uint8_t ads_only) {
  PageListCount = 0;
  for (uint8_t s = 0; s < kPaperSections; ++s) {
    if (ads_only && s != 1) continue;
    for (uint16_t p = 0; p < NewsPaper->sections[s].GetPageCount(); ++p) PageList[PageListCount++] = {s, p};
  }
  mouse_hide();
  mouse_push();
  default_palette.set();
  gfx_fill_rect(0, 0, 320, 800, kArticleColour);
  SavedOriginX = draw_state.origin_x;
  SavedOriginY = draw_state.origin_y;
  SavedScrollX = scroll_control.scroll_x.load();
  SavedScrollY = scroll_control.scroll_y.load();
  Scene.create(nullptr, nullptr, kPageWidth, kPageHeight, 0, 50, AniDefaultXvp(), AniDefaultYvp(), AniDefaultTop());
  Scene.set_scroll_speed(kPaperScroll);
  // The previous button is added first because DisplayPage accepts the identifiers from PrevButton
  // up to NextButton as one range.
  PrevButton = Scene.add_screen_loop_object(PaperAnires[0], 110, 190, 0);
  NextButton = Scene.add_screen_loop_object(PaperAnires[1], 170, 190, 0);
  Scene.on();
}

void CloseNewspaperScreen() {
  Scene.kill();
  FadeOut();
  mouse_hide();
  set_video_mode(1, 320);
  mouse_show();
  mouse_pop();
  Scene.set_scroll_speed(kNormalScroll);
  set_display_origin(SavedOriginX, SavedOriginY);
  scroll_control.scroll_x.store(SavedScrollX);
  scroll_control.scroll_y.store(SavedScrollY);
}

int16_t DisplayPage(uint16_t index, int16_t& key) {
  if (index >= PageListCount) {
    SET_ERROR_LOCATION();
    fatal_error("Invalid page specified zepaper@DisplayPage");
  }
  const PageEntry& e = PageList[index];
  picture* page = NewsPaper->sections[e.section].GetPagePtr(e.page);
  Scene.pal.copy(page->pal);
  Scene.pal.set();
  Scene.set_background(page);
  mouse_clear_buttons();
  // Both buttons are set afresh on each call, since the page shown before may have hidden one of
  // them. With a single page both are hidden.
  if (index == 0) Scene.hide_object(PrevButton);
  else Scene.step_script(PrevButton);
  if (index + 1 >= PageListCount) Scene.hide_object(NextButton);
  else Scene.step_script(NextButton);
  mouse_show();
  key = 0;
  int16_t result = 0;
  for (;;) {
    const SceneTick t = SceneStep(Scene);
    if (!t.retrace) continue;
    if (t.buttons == POLL_RIGHT) {
      result = -1;
      break;
    }
    if (t.buttons == POLL_LEFT) {
      const int16_t area = Scene.screen_area_at_mouse();
      // The page buttons are tested before the articles, so a button lying over an article wins
      // the click.
      if (area && area >= PrevButton && area <= NextButton) {
        result = area;
        break;
      }
      const int16_t found = FindArticleAtMouse(index);
      // -1 comes back for empty space and also for an article whose key is -1, so clicking an
      // article without a key does nothing.
      if (found != -1) {
        key = found;
        result = -2;
        break;
      }
    }
  }
  // Without this wait the press that turned the page could still be down when the next page
  // starts.
  mouse_wait_release();
  return result;
}

int16_t ShowNewspaper(uint8_t ads_only) {
  if (!NewsPaper) return 0;
  for (int s = 0; s < kPaperSections; ++s)
    if (!ads_only || s == 1) NewsPaper->sections[s].Build();
  OpenNewspaperScreen(ads_only);
  int16_t key = 0;
  // With no pages the screen is opened and closed again at once, and the key stays 0.
  if (PageListCount > 0) {
    uint16_t index = 0;
    for (;;) {
      const int16_t r = DisplayPage(index, key);
      if (r == -1 || r == -2) break;
      if (r == PrevButton && index > 0) --index;
      if (r == NextButton && index + 1 < PageListCount) ++index;
    }
  }
  CloseNewspaperScreen();
  // The pages go only after the scene is killed, because its background is one of them.
  for (NewsPaperSparteNode& s : NewsPaper->sections) s.FreePages();
  return key;
}

uint16_t NewspaperPageCount() { return PageListCount; }
int16_t NewspaperButton(int which) { return which == 0 ? PrevButton : NextButton; }
anires& NewspaperAnires(int n) { return PaperAnires[n]; }
