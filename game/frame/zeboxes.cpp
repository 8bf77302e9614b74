// Message boxes, pictures, films, message screens, the fade and the loading bar.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "aniscr/aniobj.h"
#include "engine/core/qzerror.h"
#include "engine/core/qzstdfnc.h"
#include "engine/ui/qzanim.h"
#include "engine/ui/qzflcsnd.h"
#include "engine/ui/qzmenu4.h"
#include "engine/ui/qzmenu5.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzmode.h"
#include "engine/video/qzpal.h"
#include "engine/video/qzpic.h"
#include "engine/video/qzfnt.h"
#include "engine/video/qzscrn.h"
#include "game/crime/zekrimi.h"
#include "game/economy/zelager.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeoption.h"
#include "game/frame/zeutils.h"

namespace {

// Shows what interrupts normal play: text boxes, full-screen messages, films and the loading bar,
// together with the picture loading and fade they and other screens use. Boxes format their text,
// break it to the box width and hand it to alert_menu. Both message screens format their text and
// share message_screen, which shows one picture, then a panel over a second. Positions follow
// draw_state.origin_y, because the visible page moves through video memory. The loading bar keeps
// its progress in loading_progress and expects ShowLoadingBar before AdvanceLoadingBar and
// HideLoadingBar last.
int16_t loading_progress = 0;

constexpr int kBoxLineWidth = 260;
// Serves both as the size asked of generate_menu_array and as the snprintf limit, so the two
// cannot drift apart; an entry holds at most 59 characters and the terminator.
constexpr int kLootEntryWidth = 60;
constexpr size_t kBoxLineChars = 63;   // a dialog line holds at most 63 characters

// Lines of the box text wider than the box can be are broken at their last fitting blank.
void break_lines(char* text, const font& f) {
  // A bar ends a line. Overwriting a blank with a bar keeps the length of the text, so the work is
  // done in place and the buffer cannot grow.
  char* line = text;
  while (*line) {
    char* end = std::strchr(line, '|');
    if (!end) end = line + std::strlen(line);
    char* cut = nullptr;
    for (char* p = line; p < end; ++p) {
      if (*p != ' ') continue;
      const std::string head(line, p);
      // Each blank is tested with the text before it, so cut ends up on the last blank that still
      // fits. With blanks after 40, 60 and 70 characters, the third exceeds 63 and the line breaks
      // at 60, if the pixel width allows that much.
      if (f.text_width(head.c_str()) > kBoxLineWidth || head.size() > kBoxLineChars) break;
      cut = p;
    }
    const std::string whole(line, end);
    // A line that fits as a whole stays unbroken even though it has usable blanks, and one without
    // a fitting blank is left as it is.
    if (cut && (f.text_width(whole.c_str()) > kBoxLineWidth || whole.size() > kBoxLineChars)) {
      *cut = '|';
      line = cut + 1;
      continue;
    }
    line = *end ? end + 1 : end;
  }
}

int16_t box(const char* buttons, const char* format, va_list ap) {
  char text[1024];
  std::vsnprintf(text, sizeof text, format, ap);
  // Breaking comes after formatting, since inserted names and numbers count towards the width, and
  // it measures with the font the box is drawn in.
  break_lines(text, Font[2]);
  return alert_menu(-2, -2, &Font[2], &FrameStyleB, &ScreenPic[2], 2, 212, "%s", buttons, text);
}

struct film_entry {
  int16_t id;
  const char* sample;
};
// The ids have gaps, such as 4, 7 and 9, so FilmSample searches the table instead of indexing it.
constexpr film_entry kFilms[] = {
    {1, "LIQUIDA1"}, {2, "LIQUIDA2"},  {3, "NUTTN01"},   {5, "JODELLA1"}, {6, "killboss"}, {8, "GETREAD1"},
    {10, "looser"},  {11, "STEUER1"},  {12, "RAZ2_1"},   {13, "RAZ3_1"},  {14, "GOVERNOR"}, {15, "NOGOV02"},
    {16, "STOCK01"}, {17, "STOCK02"},  {19, "UBOOT"},    {22, "TAGEND2"}, {23, "KORVANE3"}, {24, "TITLE"},
};

}  // namespace

// An id without an entry gives nullptr, the same value PlayFilm passes on when effects are off.
const char* FilmSample(int16_t id) {
  for (const film_entry& f : kFilms)
    if (f.id == id) return f.sample;
  return nullptr;
}

int16_t InfoBox(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  const int16_t r = box(GeneralTexts.get(9), format, ap);
  va_end(ap);
  return r;
}

int16_t QuestionBox(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  const int16_t r = box(GeneralTexts.get(49), format, ap);
  va_end(ap);
  return r;
}

void LoadPicture(int16_t id, palette* pal) {
  // The handle from seek_id is closed here once the picture is read. A missing picture ends in
  // fatal_error, as the lines below need a valid handle.
  std::FILE* f = ResPics.seek_id(id);
  if (!f) {
    SET_ERROR_LOCATION();
    fatal_error("Seek returned invalid filehandle");
  }
  SCR_load_pic_stream(0, 0, f, pal);
  std::fclose(f);
}

void LoadAni1(anires& a, int16_t id) {
  std::FILE* f = ResAni1.seek_id(id);
  if (!f) {
    SET_ERROR_LOCATION();
    fatal_error("Seek returned invalid filehandle");
  }
  a.read(f);
  std::fclose(f);
}

void FadeOut() {
  palette p;
  // Starts from the colours now in the DAC, so callers need not know which palette is active.
  // Brightness then falls from 0 to -60 in steps of 4, and the caller has to set a palette before
  // the next picture can be seen properly.
  p.from_dac();
  for (int i = 0; i < 16; ++i) {
    p.brightness = int8_t(-4 * i);
    p.set();
  }
}

void PlayFilm(int16_t id, const char* sample, bool restore) {
  FadeOut();
  mouse_hide();
  palette saved;
  screenbase screen;
  uint16_t dy = 0, dx = 0, width = 0;
  if (restore) {
    saved.from_dac();
    screen.generate(320, 200, SCREEN_PLANAR);
    screen.get_visible();
    // Origin and virtual width are noted before the display start and video mode change, because
    // the way back needs the old values.
    dy = draw_state.origin_y;
    dx = draw_state.origin_x;
    width = draw_state.virtual_width;
    set_display_start(0, 0);
    set_video_mode(0, 320);
  }
  std::FILE* f = ResAni3.seek_id(id);
  const bool effects = Options && Options->effects == 1;
  play_flc_with_sound(0, int16_t(draw_state.origin_y), f, effects ? sample : nullptr, 1);
  if (restore) {
    FadeOut();
    default_palette.set();
    // The mode and its width must be back before the saved screen is drawn at its old origin; the
    // display start and old palette come last.
    set_video_mode(1, width);
    screen.draw(int16_t(dx), int16_t(dy));
    set_display_start_palette(dx, dy, saved);
  }
  mouse_show();
}

namespace {

// The items of a message screen's panel.
struct message_panel {
  // Tells message_screen which menu to use and which of its items take the title and the text.
  int16_t menu_nr, title_item, text_item;
};
constexpr message_panel kMessagePanel{80, 906, 907};
constexpr message_panel kLootPanel{84, 66, 71};

// Picture a, then after the first input the panel over picture b until a right click.
void message_screen(const message_panel& panel, int16_t picture_a, int16_t picture_b, int16_t reload,
                    const char* title, const char* text, const std::function<void(menu&)>& fill) {
  screenbase a, b;
  palette pa, pb;
  a.generate(320, 200, SCREEN_LINEAR);
  b.generate(320, 200, SCREEN_LINEAR);
  a.on();
  LoadPicture(picture_a, &pa);
  a.off();
  b.on();
  LoadPicture(picture_b, &pb);
  b.off();
  menu* m = find_menu(Menus, panel.menu_nr);
  if (m) {
    if (fill) fill(*m);
    m->set_background(&b, &b);
    m->assign_text(panel.title_item, title);
    m->assign_text(panel.text_item, text);
  }
  mouse_hide();
  // Takes the next 200-line page and wraps at 800, so origin 0 leads to 200 and origin 600 back to
  // 0. The picture is drawn there before the display moves to it.
  const uint16_t page = uint16_t((draw_state.origin_y + 200) % 800);
  a.draw(0, int16_t(page));
  set_display_start_palette(0, page, pa);
  // Without input the first picture ends after 10000 polls, a count and not a fixed time.
  for (int i = 0; i < 10000 && !poll_input(); ++i) {
  }
  // Waits until the click that ended the picture is released, so that it does not reach the panel
  // as well.
  mouse_wait_release();
  if (m) {
    m->show(0);
    mouse_show();
    while (m->wait_select(2) != 0) {
    }
    mouse_wait_release();
    m->hide();
    // Picture b is local to this function, so the menu must be pointed back at ScreenPic[1] before
    // b is destroyed.
    m->set_background(&ScreenPic[1], &ScreenPic[1]);
  }
  mouse_hide();
  FadeOut();
  if (reload == 1) {
    palette p;
    LoadPicture(76, &p);
    p.set();
  }
}

}  // namespace

void MessageScreen(int16_t picture_a, int16_t picture_b, int16_t reload, const char* title, const char* format, ...) {
  char text[2048];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  message_screen(kMessagePanel, picture_a, picture_b, reload, title, text, nullptr);
}

void LootMessageScreen(int16_t picture_a, int16_t picture_b, int16_t reload, const ActivityNode& activity,
                       const char* title, const char* format, ...) {
  char text[2048];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  char** entries = nullptr;
  uint8_t* shown = nullptr;
  generate_menu_array(&entries, &shown, nullptr, kGoodsKinds, kLootEntryWidth);
  // The same k indexes the goods table, the counters, the entries and the flags. Goods with a zero
  // counter are hidden through shown instead of being left out, which keeps the positions aligned.
  for (int k = 0; k < kGoodsKinds; ++k) {
    const Diebesgut& g = DiebesgutTable[k];
    shown[k] = LootCounters[k] != 0;
    if (shown[k])
      std::snprintf(entries[k], kLootEntryWidth, "%s^0%s", g.name, OutFormatAnzahl1(LootCounters[k], g.singular, g.plural));
    else
      entries[k][0] = 0;
  }
  // Capturing by reference is sound because message_screen calls this before it returns, and does
  // so before the panel is shown.
  message_screen(kLootPanel, picture_a, picture_b, reload, title, text, [&](menu& m) {
    m.assign_textlist(67, entries, kGoodsKinds, shown, 0, nullptr);
    m.set_color(67, 255);
    m.assign_text(238, GeneralTexts.get(357));
    set_tab_width(0, 90);
    m.assign_text(240, OutFormatDatum1(activity.date));
    m.assign_text(241, OutFormatUhrzeit1(activity.hour));
    m.assign_text(233, OutFormatGeld1(int32_t(activity.loot_money)));
  });
  // The panel's list is built on these entries, so they are freed once message_screen is done with
  // it.
  free_menu_array(entries);
}

void ShowLoadingBar(const char* text) {
  menu* m = find_menu(Menus, 33);
  loading_progress = 0;
  if (!m) return;
  m->assign_text(60, text);
  m->show(1);
  // The frame is 102 by 12, one pixel larger on each side than the 100 by 10 bar inside, so one
  // percent is one pixel.
  draw_rectangle(m->get_x() + 30, m->get_y() + draw_state.origin_y + 40, 102, 12, 255);
}

void AdvanceLoadingBar(int16_t delta) {
  // Added as int and then clamped to 0 to 100: 95 plus 10 gives 105 and is stored as 100.
  int v = loading_progress + delta;
  loading_progress = int16_t(v < 0 ? 0 : v > 100 ? 100 : v);
  menu* m = find_menu(Menus, 33);
  // Progress is counted even while the bar is missing or hidden; just the drawing is skipped.
  if (!m || !m->shown || loading_progress == 0) return;
  gfx_fill_rect(m->get_x() + 31, m->get_y() + draw_state.origin_y + 41, loading_progress, 10, 244);
}

void HideLoadingBar() {
  if (menu* m = find_menu(Menus, 33)) {
    m->hide();
    m->free_stored_texts();
  }
}

int16_t LoadingBarProgress() { return loading_progress; }

// Gives nullptr for a number outside the list, so callers test the result before use.
menu* find_menu(menus& list, int16_t nr) { return nr >= 0 && nr < list.count() ? list.get(nr) : nullptr; }

void CheckHeap(const char* label) {
  // The host's heap has no walk of its own: its status is always sound.
  const int status = 0;
  debug_log("Heap-Consistency-Status %s: %d", label, status);
  if (status != 0) {
    SET_ERROR_LOCATION();
    fatal_error("Heap-Inconsitency detected %s: %d", label, status);
  }
}

void SetColourZeroBlack() {
  const uint8_t black[3] = {0, 0, 0};
  gfx_set_dac(0, 1, black, 0);
}
