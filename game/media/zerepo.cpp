// Reports.
#include "game/media/zerepo.h"

#include <cstdarg>
#include <cstring>
#include <new>

#include "engine/core/qzerror.h"
#include "engine/core/qzstdfnc.h"
#include "engine/ui/qzmenu1.h"
#include "engine/ui/qzmenu4.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzpal.h"
#include "game/frame/zeutils.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zestatus.h"

namespace {

// Keeps dated report texts in one array per category and lets the player read them three at a
// time. Add and Delete replace a category's array with one of the exact new size, so no pointer or
// reference to an entry outlives them. New entries go to the end, which the ageing in NextDay and
// the paging both build on. ReportsScreen switches between a list menu and a page menu, and
// category_page tells it which category comes next. Dates are compared with the game's date, or
// with a default date when there is no game status.
const Date& today() {
  static const Date none;
  return GameStatus ? GameStatus->date : none;
}

void fatal(const char* text) {
  SET_ERROR_LOCATION();
  fatal_error("%s", text);
}

ReportEntryNode* new_entries(uint16_t n, const char* message) {
  // Zero entries give a null pointer, which is how an empty category is held.
  ReportEntryNode* a = n ? new (std::nothrow) ReportEntryNode[n] : nullptr;
  if (n && !a) fatal(message);
  return a;
}

}  // namespace

void ReportEntryNode::DefineText(const Date& d, const char* t) {
  // The text must leave room for its terminating zero: a field of 100 takes at most 99 characters.
  if (std::strlen(t) >= sizeof text) fatal("Text too long ReportEntryNode::DefineText");
  CopyDate(date, d);
  std::strcpy(text, t);
}

void ReportEntryNode::Copy(const ReportEntryNode& other) {
  // strnlen stops at the end of the field, so a source text without a terminating zero is refused
  // and not read past its end.
  if (strnlen(other.text, sizeof other.text) >= sizeof text) fatal("Text too long ReportEntryNode::Copy");
  CopyDate(date, other.date);
  std::strcpy(text, other.text);
}

ReportNode::~ReportNode() { Clear(); }

void ReportNode::Clear() {
  // Pointers and counts are reset as well, so clearing twice is harmless and the node can be
  // filled again.
  for (int c = 0; c < kReportCategories; ++c) {
    delete[] entries_[c];
    entries_[c] = nullptr;
    count_[c] = 0;
  }
}

void ReportNode::AddFormatted(int16_t category, const Date& date, const char* format, ...) {
  // One byte beyond the longest stored text, so the length test sees the whole text.
  char text[kReportTextSize + 2];
  va_list ap;
  va_start(ap, format);
  const int n = std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  // vsnprintf returns the length the whole text would have had, or a negative value on an error,
  // so a cut text is caught here and never stored.
  if (n < 0 || size_t(n) > kReportTextSize) {
    SET_ERROR_LOCATION();
    fatal_error("Report-Text too long (%s)", text);
  }
  ReportEntryNode e;
  e.DefineText(date, text);
  Add(category, e);
}

void ReportNode::Add(int16_t category, const ReportEntryNode& entry) {
  const uint16_t n = count_[category];
  ReportEntryNode* a = new_entries(uint16_t(n + 1), "Out of memory ReportNode::Add");
  for (uint16_t i = 0; i < n; ++i) a[i].Copy(entries_[category][i]);
  delete[] entries_[category];
  a[n].Copy(entry);
  entries_[category] = a;
  count_[category] = uint16_t(n + 1);
}

void ReportNode::Delete(int16_t category, uint16_t index) {
  const uint16_t n = count_[category];
  if (n == 0) fatal("ReportNode deleting illegal entry (amount = 0)");
  if (index >= n) fatal("Illegal report specified ReportNode::Delete");
  ReportEntryNode* a = new_entries(uint16_t(n - 1), "Out of memory ReportNode::Delete");
  for (uint16_t i = 0, j = 0; i < n; ++i)
    if (i != index) a[j++].Copy(entries_[category][i]);
  delete[] entries_[category];
  entries_[category] = a;
  count_[category] = uint16_t(n - 1);
}

void ReportNode::NextDay() {
  // An entry 30 days old stays and one of 31 days goes. Only the front entry is tested, so a
  // category must be in date order; the loop stops at the first entry young enough.
  for (int16_t c = 0; c < kReportCategories; ++c)
    while (count_[c] > 0 && entries_[c][0].date.DaysUntil(today()) > 30) Delete(c, 0);
}

uint16_t ReportNode::GetReportCountThisDay(int16_t category) const {
  uint16_t n = 0;
  for (uint16_t i = 0; i < count_[category]; ++i) n += entries_[category][i].date.IsEqual(today());
  return n;
}

uint16_t ReportNode::GetReportThisDay(int16_t category, uint16_t n) const {
  // n counts down only on entries of today, and the result is an index into the whole category.
  // With two older entries followed by two of today, n 1 returns 3.
  for (uint16_t i = 0; i < count_[category]; ++i)
    if (entries_[category][i].date.IsEqual(today()) && n-- == 0) return i;
  fatal("Reportnumber not found ReportNode::GetReportThisDay");
  return 0;
}

bool ReportNode::LoadGameState(std::FILE* file, int index) {
  ReportHeader h;
  // The old reports go only after the header has been read, so a bad header leaves them untouched.
  // If an entry fails later, those read before it remain.
  if (!ReadGuardedBlock(file, h, block_name("reports", index))) return false;
  Clear();
  // Entries are read one by one and appended: a count claims no memory before its entries are there.
  for (int16_t c = 0; c < kReportCategories; ++c)
    for (uint16_t k = 0; k < h.count[c]; ++k) {
      ReportEntryNode e;
      if (!ReadGuardedBlock(file, e, block_name("reports", index, ".entry", c, k))) return false;
      Add(c, e);
    }
  return true;
}

bool ReportNode::SaveGameState(std::FILE* file) {
  ReportHeader h;
  // The counts tell LoadGameState how many entries to read, so the entries must follow in the same
  // order, category by category from the oldest.
  for (int c = 0; c < kReportCategories; ++c) h.count[c] = count_[c];
  if (!WriteGuardedBlock(file, h)) return false;
  for (int c = 0; c < kReportCategories; ++c)
    for (uint16_t k = 0; k < count_[c]; ++k)
      if (!WriteGuardedBlock(file, entries_[c][k])) return false;
  return true;
}

text ReportCategoryNames;
images ReportIcons;

// Opens on the newest three: a count of 8 starts at 5 and shows entries 5 to 7, while a count of 2
// starts at 0.
int16_t ReportPageFirst(uint16_t count) { return int16_t(count > 3 ? count - 3 : 0); }

int16_t ReportPageScroll(int16_t first, uint16_t count, int direction) {
  if (direction < 0 && first > 0) return int16_t(first - 1);
  // Moves on only while an entry lies below the third row: with 8 entries, first 5 stays where it
  // is because 5 + 3 is not below 8.
  if (direction > 0 && first + 3 < count) return int16_t(first + 1);
  return first;
}

namespace {

constexpr int16_t kRowItems[3][2] = {{404, 407}, {408, 409}, {410, 411}};
// The position in this table is the category number, and the items are not in rising order: 395
// opens category 2 and 393 category 3.
constexpr int16_t kCategoryItems[kReportCategories] = {388, 390, 395, 393, 397};

// The page on the next display page, with menu m in front.
void draw_screen(menu& m) {
  palette pal;
  ScreenPic[0].on();
  LoadPicture(12, &pal);
  ScreenPic[0].off();
  mouse_hide();
  // Display pages are 200 lines apart and wrap at 800, so from origin 600 the next page is 0. The
  // picture is drawn there while the old page is still showing.
  const uint16_t page = uint16_t((draw_state.origin_y + 200) % 800);
  MenuScreen.hide_all();
  ScreenPic[0].draw(0, int16_t(page));
  set_display_start(0, page);
  MenuScreen.show_all();
  MenuScreen.to_front(&m);
  set_display_start_palette(0, page, pal);
  mouse_show();
}

void fill_page(menu& m, const ReportNode& r, int16_t c, int16_t first) {
  m.assign_image(399, ReportIcons.get(c), -2, -2);
  m.assign_text(400, ReportCategoryNames.get(int16_t(c + 1)));
  // Static so that the pointers given to the menu stay valid after this call; the next call
  // overwrites the dates.
  static char dates[3][40];
  for (int row = 0; row < 3; ++row) {
    const int n = first + row;
    if (n < r.Count(c)) {
      OutFormatDatum(dates[row], r.Entry(c, uint16_t(n)).date);
      m.assign_text(kRowItems[row][0], dates[row]);
      m.assign_text(kRowItems[row][1], r.Entry(c, uint16_t(n)).text);
    } else {
      // Unused rows are blanked, or they would keep the text of the category shown before.
      m.assign_text(kRowItems[row][0], "");
      m.assign_text(kRowItems[row][1], "");
    }
  }
}

// A category page: the next category to show, or -1 at its end.
int16_t category_page(menu& list, menu& page, const ReportNode& r, int16_t c) {
  MenuScreen.remove(&list);
  MenuScreen.add(&page, DefaultMenuRestore(), DefaultMenuMode());
  int16_t first = ReportPageFirst(r.Count(c));
  fill_page(page, r, c, first);
  draw_screen(page);
  int16_t next = -1;
  for (;;) {
    const int16_t hit = MenuScreen.run();
    if (hit == -1) break;
    // At the first and last category the matching button is ignored and the page stays open.
    if (hit == 401 && c > 0) {
      next = int16_t(c - 1);
      break;
    }
    if (hit == 403 && c != kReportCategories - 1) {
      next = int16_t(c + 1);
      break;
    }
    if (hit == 405 || hit == 406) {
      const int16_t moved = ReportPageScroll(first, r.Count(c), hit == 405 ? -1 : 1);
      // Redraws only when the rows really moved; the short delay then limits the speed of repeated
      // scrolling.
      if (moved != first) {
        first = moved;
        fill_page(page, r, c, first);
        page.redraw();
        delay_ms(60);
      }
    }
  }
  MenuScreen.add(&list, DefaultMenuRestore(), DefaultMenuMode());
  MenuScreen.remove(&page);
  return next;
}

}  // namespace

void ReportsScreen() {
  menu* list = find_menu(Menus, 36);
  menu* page = find_menu(Menus, 37);
  // Nothing is shown unless both menus, a game status and the current player's reports exist.
  if (!list || !page || !GameStatus || !Reports[GameStatus->current]) return;
  const ReportNode& r = *Reports[GameStatus->current];
  MenuScreen.add(list, DefaultMenuRestore(), DefaultMenuMode());
  draw_screen(*list);
  for (;;) {
    const int16_t hit = MenuScreen.run();
    if (hit == -1) break;
    int16_t c = -1;
    for (int16_t k = 0; k < kReportCategories; ++k)
      if (hit == kCategoryItems[k]) c = k;
    // A hit on an item that is no category leaves c at -1 and the list simply runs on.
    if (c < 0) continue;
    while (c >= 0) c = category_page(*list, *page, r, c);
    // By now category_page has put the list menu back, so only the display needs drawing again.
    draw_screen(*list);
  }
  MenuScreen.remove(list);
}

void zerepo_InitGlobalData() {
  // ReportsScreen takes its headings and icons from these two, so this must have run before it
  // opens.
  ReportCategoryNames.load(402);
  ReportIcons.load(403);
}
void zerepo_ExitGlobalData() {}
