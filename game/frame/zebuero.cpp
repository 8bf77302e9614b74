// The private office and the asset sheet.
#include "game/frame/zebuero.h"

#include <cstdio>

#include "engine/core/qzerror.h"
#include "engine/core/qzrandom.h"
#include "engine/core/qzstdfnc.h"
#include "engine/ui/qzmenu1.h"
#include "engine/ui/qzmenu4.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzcel.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzpal.h"
#include "engine/video/qzpic.h"
#include "game/frame/zeday.h"
#include "game/frame/zedept.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zemain.h"
#include "game/frame/zeoption.h"
#include "game/frame/zestatus.h"
#include "game/frame/zeutils.h"
#include "game/media/zeereig.h"
#include "game/media/zepage.h"
#include "game/media/zepapscr.h"
#include "game/media/zerankscr.h"
#include "game/media/zerepo.h"
#include "game/media/zetvplay.h"
#include "sound/acmus.h"

namespace {

// Runs the private office, a menu over a picture from which the player reaches the newspaper,
// television news, ranking, comparison, reports and asset sheet. BueroScreen loops on
// MenuScreen.run() and sends each hit to its screen, partly through the kBueroItems table. Screens
// that take over the display follow one pattern: fade, close the office, run, then open and draw
// it again. The asset sheet instead appears over the current screen, with its own background
// picture, and can be opened from elsewhere too.
constexpr int16_t kBueroMenu = 9;
constexpr int16_t kBueroPicture = 20;
constexpr int16_t kAssetSheetPicture = 32;
constexpr int16_t kReportsIntroCel = 51;
constexpr int16_t kSpecialRefusedText = 462;

picture g_sheet_picture;   // the asset sheet's background

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// The label is itself the format string, so it must hold exactly one %lu.
void log_heap(const char* label) { debug_log(label, (unsigned long)heap_free_bytes()); }
#pragma GCC diagnostic pop

void open(menu& m) {
  log_heap("INITMEM BUERO: %lu");
  MenuScreen.add(&m, DefaultMenuRestore(), DefaultMenuMode());
  // ScreenPic[0] is shared with other screens, so the office picture and its palette are loaded
  // again each time the office opens.
  ScreenPic[0].on();
  LoadPicture(kBueroPicture, &ScreenPic[0].pal);
  ScreenPic[0].off();
}

void draw(menu& m) {
  mouse_hide();
  // Draws on the next of four 200-line pages, from origin 600 back to 0, and then moves the
  // display there. The menus are hidden first and shown again afterwards, so that they land on the
  // new page.
  const uint16_t page = uint16_t((draw_state.origin_y + 200) % 800);
  MenuScreen.hide_all();
  ScreenPic[0].draw(0, int16_t(page));
  set_display_start(0, page);
  set_display_start_palette(0, page, ScreenPic[0].pal);
  MenuScreen.show_all();
  MenuScreen.to_front(&m);
  mouse_show();
}

void close(menu& m) {
  MenuScreen.remove(&m);
  log_heap("EXITMEM BUERO: %lu");
}

void open_item(int16_t item) {
  // An item that is not in the table does nothing.
  for (const BueroItem& b : kBueroItems)
    if (b.item == item) b.open();
}

menu* buero_menu() { return find_menu(Menus, kBueroMenu); }

// A screen of its own: the private office fades, closes, gives way to it and comes back.
void away(void (*screen)()) {
  menu* m = buero_menu();
  FadeOut();
  // The office menu leaves MenuScreen before the other screen runs, since that object is shared.
  // Without an office menu the screen still runs, but nothing is reopened.
  if (m) close(*m);
  screen();
  if (m) {
    open(*m);
    draw(*m);
  }
}

void play_tv() {
  busy_wait(230);
  PlayTvNews(Events);
}

void newspaper_item() {
  // With no articles the office stays as it is, without a fade.
  if (NewspaperHasArticles(0)) away([] { ShowNewspaper(0); });
}

void tv_item() {
  if (!Events || !Events->HasTvNews()) return;
  FadeOut();
  play_tv();
  // The office was never closed here, so a redraw is enough, unlike in away.
  if (menu* m = buero_menu()) draw(*m);
}

void ranking_item() { away(RankingScreen); }
void comparison_item() { away(ComparisonScreen); }

}  // namespace

// The private office's items and their screens.
const BueroItem kBueroItems[4] = {
    {kBueroNewspaper, newspaper_item},
    {kBueroTv, tv_item},
    {kBueroRanking, ranking_item},
    {kBueroComparison, comparison_item},
};

bool BueroTvAutoShow(bool special, bool seen_today, bool animations, bool queued) {
  return !special && !seen_today && animations && queued;
}

void Finance_InitGlobalData() {}
void Finance_ExitGlobalData() {}

void PlayReportsIntro() {
  if (!Options || Options->animations != 1) return;
  std::FILE* f = ResAni1.seek_id(kReportsIntroCel);
  // A missing intro is skipped quietly, as the reports can be shown without it.
  if (!f) return;
  palcel cel;
  const int32_t frames = cel.load(f);
  std::fclose(f);
  const int16_t y = int16_t(draw_state.origin_y + 64);
  // Frames 1 up to the count less one, each for the CEL's frame delay; any input stops it.
  for (int32_t n = 1; n <= frames - 1; ++n) {
    mouse_hide();
    cel.draw(112, y, int16_t(n));
    mouse_show();
    const uint32_t start = sound_time();
    // Elapsed sound ticks times ten are compared with the frame delay: a delay of 50 holds the
    // frame for 5 ticks.
    while ((sound_time() - start) * 10 < cel.header.speed)
      if (poll_input()) return;
  }
}

// Pairs with CloseAssetSheet. The menu keeps pointing at the picture in between, which is why the
// picture lives at file scope.
void OpenAssetSheet() {
  g_sheet_picture.generate(320, 200, SCREEN_LINEAR);
  g_sheet_picture.on();
  LoadPicture(kAssetSheetPicture, &g_sheet_picture.pal);
  g_sheet_picture.off();
  if (menu* m = find_menu(Menus, kAssetSheetMenu)) m->set_background(&g_sheet_picture, &g_sheet_picture);
}

void CloseAssetSheet() {
  if (menu* m = find_menu(Menus, kAssetSheetMenu)) {
    // The menu lets go of the background before the picture is freed below.
    m->set_background(nullptr, nullptr);
    m->free_stored_texts();
  }
  g_sheet_picture.free();
}

void ShowAssetSheet() {
  menu* m = find_menu(Menus, kAssetSheetMenu);
  if (!m) return;
  const statement s = FillAssetSheet();
  OpenAssetSheet();
  for (const statement_item& it : s.items) m->store_text(it.id, "%s", it.text.c_str());
  m->show(1);
  // The click that opened the sheet must be released first, or it could count as input here; the
  // wait after the loop does the same for the caller's menu.
  mouse_wait_release();
  while (poll_input() != 2) {
  }
  mouse_wait_release();
  m->hide();
  CloseAssetSheet();
}

void BueroScreen() {
  menu* m = find_menu(Menus, kBueroMenu);
  if (!m) return;
  if (BueroTvAutoShow(SpecialStart != 0, Events && Events->SeenTvToday(), Options && Options->animations,
                      Events && Events->HasTvNews()))
    play_tv();
  open(*m);
  draw(*m);
  for (;;) {
    // Keeps a button still held from the last choice from triggering another one.
    mouse_wait_release();
    const int16_t hit = MenuScreen.run();
    if (hit == -1) {
      FadeOut();
      close(*m);
      return;
    }
    switch (hit) {
      case kBueroAssets:
        ShowAssetSheet();
        break;
      case kBueroReports:
        // The intro plays over the office while it is still visible, so the closing and reopening
        // is written out here instead of using away.
        PlayReportsIntro();
        FadeOut();
        close(*m);
        ReportsScreen();
        open(*m);
        draw(*m);
        break;
      case kBueroTv:
        // A special start refuses the news with a message; BueroTvAutoShow also holds back the
        // automatic showing then.
        if (SpecialStart) InfoBox("%s", GeneralTexts.get(kSpecialRefusedText));
        else open_item(hit);
        break;
      case kBueroNewspaper:
      case kBueroRanking:
      case kBueroComparison:
        open_item(hit);
        break;
      default:
        break;
    }
  }
}
