// What the department screens share.
#include "game/economy/zescreen.h"

#include <cstdarg>
#include <cstdio>

#include "engine/core/qzerror.h"
#include "engine/core/qzstdfnc.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzgfx.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zestatus.h"
#include "game/frame/zeutils.h"

// Holds what the department screens share: page changes, menu helpers and message boxes. Pages lie
// 200 lines apart and wrap at 800, so the page after 600 is 0. ShowScreenPage and RedrawScreenPage
// draw on that next page and then move the display to it, with the mouse hidden meanwhile. Both
// boxes format into one shared text, which a hook can answer instead of the player.
uint16_t NextDisplayPage() { return uint16_t((draw_state.origin_y + 200) % 800); }

void ShowScreenPage(menu_screen& ms, screenbase& surface, const palette& pal, menu* front) {
  mouse_hide();
  const uint16_t page = NextDisplayPage();
  surface.draw(0, int16_t(page));
  set_display_start_palette(0, page, pal);
  if (front) ms.to_front(front);
  mouse_show();
}

void RedrawScreenPage(menu_screen& ms, screenbase& surface, const palette& pal) {
  mouse_hide();
  const uint16_t page = NextDisplayPage();
  // The menus are hidden before the page changes and shown again only once the display start has
  // moved.
  ms.hide_all();
  surface.draw(0, int16_t(page));
  set_display_start(0, page);
  ms.show_all();
  set_display_start_palette(0, page, pal);
  mouse_show();
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
void LogFreeHeap(const char* format) {
  SET_ERROR_LOCATION();
  debug_log(format, (unsigned long)heap_free_bytes());
}
#pragma GCC diagnostic pop

bool AnyMenuShown(const menu_screen& ms, std::initializer_list<menu*> list) {
  for (menu* m : list)
    if (ms.is_shown(m)) return true;
  return false;
}

void HideMenus(menu_screen& ms, std::initializer_list<menu*> list) {
  for (menu* m : list)
    if (ms.is_shown(m)) ms.hide(m);
}

bool DepartmentDayOver() { return GameStatus && GameStatus->IsDayOver(); }

namespace {
// Shared by both boxes: each call overwrites the last text, and longer texts are cut to 1023
// characters.
char box_text[1024];
screen_box_hook box_hook = nullptr;
}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
int16_t ScreenInfoBox(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(box_text, sizeof box_text, format, ap);
  va_end(ap);
  // Passed through "%s" so that a percent sign in the finished text is not read as a format again.
  return box_hook ? box_hook(box_text, false) : InfoBox("%s", box_text);
}

int16_t ScreenQuestionBox(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(box_text, sizeof box_text, format, ap);
  va_end(ap);
  return box_hook ? box_hook(box_text, true) : QuestionBox("%s", box_text);
}
#pragma GCC diagnostic pop

const char* LastScreenBoxText() { return box_text; }
void ClearScreenBoxText() { box_text[0] = 0; }
void SetScreenBoxHook(screen_box_hook hook) { box_hook = hook; }

menu& GameMenu(int16_t n) {
  menu* m = find_menu(Menus, n);
  if (!m) {
    SET_ERROR_LOCATION();
    fatal_error("Trying to access unknown menu (nr: %d max :%d)", int(n), int(Menus.count()));
  }
  return *m;
}
