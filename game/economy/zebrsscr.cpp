// The stock exchange department: the stocks page, the portfolio, the market overview and a card per
// stock with its buy and sell dialogs; and the course chart, a stock's last 30 days, their 30-day
// means and today's course on a small surface, grabbed into an image that a menu item shows.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/core/qzerror.h"
#include "engine/ui/qzmenu3.h"
#include "engine/ui/qzmenu6.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzfnt.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzimg.h"
#include "engine/video/qzscrn.h"
#include "game/economy/zeboerse.h"
#include "game/economy/zeeco.h"
#include "game/economy/zescreen.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zeutils.h"

namespace {

// Runs the department as one loop over menu hits: each hit hides some pages, fills the wanted one
// from the market and the current player's portfolio, and brings it to the front. Opening a card
// sets the current stock, which the card and both trade dialogs then read. The dialogs only settle
// a number; the portfolio books the trade, and the card is filled again afterwards. Card and
// overview draw their charts into one shared image, so each has to be filled just before it is
// shown. Menus are removed before the images they use are cleared.
constexpr int kDays = 30;
// The columns left of the axis hold the scale's numbers and marks.
constexpr int kAxisX = 20;

}  // namespace

void DrawCourseChart(const STOCKNODE& stock, int16_t width, int16_t height, bool fixed_scale, int16_t marker,
                     image& chart) {
  // The surface is 2 larger each way than the size asked for; the callers place the image at -2,
  // -2. A chart of 110 by 60 is drawn on 112 by 62.
  const int W = width + 2, H = height + 2;
  int32_t mean[kDays];
  for (int d = 0; d < kDays; ++d) {
    int32_t sum = 0;
    // The mean for a day covers that day and the 29 before it. The oldest, at 29, reaches history
    // element 58, which is why the history must be longer than the 30 days shown.
    for (int k = d; k < d + kDays; ++k) sum += stock.history[k];
    mean[d] = sum / kDays;
  }
  // The fixed scale takes the stock's lowest and highest course. Otherwise the range starts at
  // today's course and widens to every history value, mean and marker drawn, so that no line
  // leaves the chart.
  int32_t low = stock.low, high = stock.high;
  if (!fixed_scale) {
    low = high = stock.course;
    for (int d = 0; d < kDays; ++d) {
      low = std::min({low, int32_t(stock.history[d]), mean[d]});
      high = std::max({high, int32_t(stock.history[d]), mean[d]});
    }
    if (marker != 0) {
      low = std::min(low, int32_t(marker));
      high = std::max(high, int32_t(marker));
    }
  }
  // Leaves three rows below the axis, enough for the day marks.
  const int base = H - 4;   // the time axis
  // A value's row; with low = high every value lies on the middle line.
  auto row = [&](int32_t v) -> int16_t {
    if (high == low) return int16_t(base / 2);
    // The lowest value lands on the axis and the highest on row 0. With low 100, high 300 and base
    // 58, a course of 200 gives 58 - 100 * 58 / 200 = 29. Equal bounds are handled first, as they
    // would divide by zero.
    return int16_t(base - int64_t(v - low) * base / (high - low));
  };
  // The column of day i counted from the oldest (0) to today (30).
  auto column = [&](int i) -> int16_t { return int16_t(kAxisX + i * (W - 1 - kAxisX) / kDays); };

  screenbase surface;
  surface.generate(uint16_t(W), uint16_t(H), SCREEN_LINEAR);
  // Drawing goes to this surface until off, so the image has to be grabbed before that and before
  // the surface is freed.
  surface.on();
  gfx_clear();
  draw_line(kAxisX, int16_t(base), int16_t(W - 1), int16_t(base), 255);
  draw_line(kAxisX, 0, kAxisX, int16_t(H - 1), 255);
  for (int q = 1; q <= 4; ++q) {
    // Marks at each quarter of the height; with base 58 they fall on rows 44, 29, 15 and 0.
    const int16_t y = int16_t(base - base * q / 4);
    draw_line(kAxisX - 3, y, kAxisX, y, 255);
  }
  for (int i = 0; i <= kDays; i += 5) draw_line(column(i), int16_t(base), column(i), int16_t(base + 2), 255);
  font& f = Font[2];
  const int16_t th = int16_t(f.height());
  // Lowest, middle and highest value of the scale; the max with 0 keeps the labels from starting
  // above the surface.
  f.print_aligned_colour(0, std::max(0, base - th), 255, 50, FONT_ALIGN_LEFT, "%hd", int16_t(low));
  f.print_aligned_colour(0, std::max(0, base / 2 - th / 2), 255, 50, FONT_ALIGN_LEFT, "%hd",
                         int16_t(low + (high - low) / 2));
  f.print_aligned_colour(0, 0, 255, 50, FONT_ALIGN_LEFT, "%hd", int16_t(high));
  for (int i = 0; i < kDays; ++i) {
    // The history runs from newest to oldest, the chart from left to right in time, so day 0 is
    // element 29 and day 29 is element 0, yesterday. The last course segment joins that to today's
    // course. The means have no value for today, so their line ends one day earlier.
    const int d0 = kDays - 1 - i;   // the history index of day i
    const int32_t next = i + 1 < kDays ? stock.history[d0 - 1] : stock.course;
    draw_line(column(i), row(stock.history[d0]), column(i + 1), row(next), 244);
    if (i + 1 < kDays) draw_line(column(i), row(mean[d0]), column(i + 1), row(mean[d0 - 1]), 247);
  }
  if (marker != 0) draw_line(kAxisX, row(marker), int16_t(W - 1), row(marker), 247);
  chart.get(0, 0, uint16_t(W), uint16_t(H), 2);
  surface.off();
  surface.free();
}

// ---------------------------------------------------------------- the stock exchange department

namespace {

constexpr int kRows = 3;
constexpr int16_t kLastFirstStock = 12;   // the page shows stocks 12..14 last
// The two-digit number is the stock id, so stock 3 uses AKTIE03.
constexpr const char* kStockFilm = "AKTIE%02u";

// The stocks page's rows: animation (also the row's button), name, course, tendency.
constexpr int16_t kPageAnim[kRows] = {8, 10, 12};
// These tables run in parallel: one index picks all the items of a row.
constexpr int16_t kPageName[kRows] = {18, 23, 28};
constexpr int16_t kPageCourse[kRows] = {20, 25, 30};
constexpr int16_t kPageTendency[kRows] = {22, 27, 32};
// The portfolio's rows: name, course, tendency and the two labels.
constexpr int16_t kDepotName[kRows] = {74, 79, 84};
constexpr int16_t kDepotCourse[kRows] = {76, 81, 86};
constexpr int16_t kDepotTendency[kRows] = {78, 83, 88};
constexpr int16_t kDepotLabel1[kRows] = {75, 80, 85};
constexpr int16_t kDepotLabel2[kRows] = {77, 82, 87};

// The items of one trade dialog.
struct TradeItems {
  // Item numbers that let one routine serve both dialogs, which differ in their layout.
  int16_t name, value, held, amount, input, minus, plus, confirm;
};
constexpr TradeItems kBuyItems = {60, 62, 63, 64, 67, 65, 66, 68};
constexpr TradeItems kSellItems = {52, 55, 56, 57, 53, 49, 50, 69};

// Chosen by open_card; the card and the trade dialogs work on it.
uint16_t currentStock = 0;
images StockLogos;
image ChartImage;   // the card's course chart or the overview's index chart
// Ten digits and a terminator, enough for the largest 32-bit number, 4294967295.
char trade_input[11];

// All menus are looked up when this is built, so a missing one stops the program on entry and not
// in the middle of a visit.
struct BoerseMenus {
  menu& base = menu_of(0);
  menu& backdrop = menu_of(1);
  menu& page = menu_of(2);
  menu& depot = menu_of(3);
  menu& card = menu_of(4);
  menu& overview = menu_of(5);
  menu& sell = menu_of(6);
  menu& buy = menu_of(7);

  static menu& menu_of(int16_t n) {
    menu* m = find_menu(ExchangeMenus, n);
    if (!m) {
      SET_ERROR_LOCATION();
      fatal_error("Trying to access unknown menu (nr: %d max :%d)", int(n), int(ExchangeMenus.count()));
    }
    return *m;
  }
};

// The mask keeps the index within four slots. BoerseScreen makes sure the player and his portfolio
// exist before anything here uses them.
PlayerNode& player() { return *Player[CurrentPlayer() & 3]; }
PortfolioNode& portfolio() { return *Portfolio[CurrentPlayer() & 3]; }
STOCKNODE& stock(uint16_t id) { return StockMarket->GetStock(id); }

void redraw_if_shown(menu& m) {
  if (ExchangeMenuScreen.is_shown(&m)) m.redraw();
}

void fill_page(BoerseMenus& m) {
  // The old animations are released first, since this runs again on each scroll step. Drawing is
  // left to the caller.
  m.page.free_animations();
  for (int r = 0; r < kRows; ++r) {
    const uint16_t id = uint16_t(ExchangeFirstStock + r);
    STOCKNODE& s = stock(id);
    char film[16];
    std::snprintf(film, sizeof film, kStockFilm, unsigned(id));
    m.page.assign_animation(kPageAnim[r], 0, 0, film);
    m.page.store_text(kPageName[r], "%s", s.name);
    m.page.store_text(kPageCourse[r], "%s", OutFormatGeld1(s.course));
    m.page.store_text(kPageTendency[r], "%s", s.GetTendencyText());
  }
}

void fill_depot(BoerseMenus& m) {
  PortfolioNode& pf = portfolio();
  const uint16_t n = StockMarket->GetCount();
  // The test against the market's count comes first, because asking the portfolio for a stock it
  // lacks is fatal.
  for (uint16_t i = 0; i < kExchangeStocks; ++i) ExchangeOwnedMarks[i] = i < n && pf.GetShares(i) > 0;
  // The rows follow the list as it draws: from its first marked entry on.
  if (auto* list = dynamic_cast<imagelistmitem*>(m.depot.find_item(16));
      list && list->first >= 0 && list->first < kExchangeStocks && !ExchangeOwnedMarks[list->first]) {
    // If the stock at the top of the list is no longer held, the next held one moves up, or else
    // the previous one. With nothing held the position stays.
    int16_t f = list->next_visible(list->first);
    if (f == -1) f = list->prev_visible(list->first);
    if (f != -1) list->first = f;
  }
  for (int r = 0; r < kRows; ++r) {
    // Gives the list entry behind a visible row. It has to be asked after the position was
    // corrected, or rows and pictures would show different stocks.
    const int16_t e = get_visible_listitem(m.depot, 16, int16_t(r));
    const bool held = e >= 0 && e < n && ExchangeOwnedMarks[e];
    // Rows without a held stock are switched off and their texts emptied, so nothing of an earlier
    // stock remains.
    for (int16_t id : {kDepotName[r], kDepotCourse[r], kDepotTendency[r], kDepotLabel1[r], kDepotLabel2[r]})
      m.depot.set_active(id, held);
    if (held) {
      STOCKNODE& s = stock(uint16_t(e));
      m.depot.store_text(kDepotName[r], "%s", s.name);
      m.depot.store_text(kDepotCourse[r], "%s", OutFormatGeld1(s.course));
      m.depot.store_text(kDepotTendency[r], "%s", s.GetTendencyText());
    } else {
      for (int16_t id : {kDepotName[r], kDepotCourse[r], kDepotTendency[r]}) m.depot.store_text(id, "%s", "");
    }
  }
  uint64_t value = 0, bought = 0;
  for (uint16_t i = 0; i < n; ++i) {
    // Both sums use 64 bits, since shares times course soon passes 32.
    value += uint64_t(pf.GetShares(i)) * uint32_t(stock(i).course);
    bought += uint64_t(pf.GetShares(i)) * pf.GetAveragePrice(i);
  }
  // Signed, as a loss is possible: 10 shares bought at 150 and now at 120 give 1200 - 1500 = -300.
  // The amount is shown as 300 and the text beside it tells loss from gain.
  const int64_t difference = int64_t(value) - int64_t(bought);
  m.depot.store_text(91, "%s", OutFormatGeld1(int32_t(value)));
  m.depot.store_text(92, "%s", OutFormatGeld1(int32_t(difference < 0 ? -difference : difference)));
  m.depot.store_text(89, "%s", GeneralTexts.get(difference < 0 ? 469 : 468));
  redraw_if_shown(m.depot);
}

void fill_card(BoerseMenus& m) {
  PortfolioNode& pf = portfolio();
  STOCKNODE& s = stock(currentStock);
  const uint32_t held = pf.GetShares(currentStock);
  // Item 6 opens the sale and item 7 the purchase, so each is active only when there is something
  // to trade.
  m.base.set_active(6, held > 0);
  m.base.set_active(7, s.offered > 0);
  char film[16];
  std::snprintf(film, sizeof film, kStockFilm, unsigned(currentStock));
  m.card.free_animations();
  m.card.assign_animation(5, 0, 0, film);
  m.card.store_text(33, "%s", s.name);
  m.card.store_text(35, "%s", OutFormatGeld1(s.course));
  m.card.store_text(37, "%s", s.GetTendencyText());
  m.card.store_text(40, "%s", OutFormatGeld1(s.low));
  m.card.store_text(41, "%s", OutFormatGeld1(s.high));
  m.card.store_text(43, "%lu", (unsigned long)s.offered);
  m.card.store_text(45, "%lu", (unsigned long)held);
  const uint16_t average = pf.GetAveragePrice(currentStock);
  if (held > 0) {
    // Signed arithmetic is needed: 50 shares at 80 bought for 100 on average give -1000.
    const int64_t gain = (int64_t(s.course) - int64_t(average)) * int64_t(held);
    m.card.store_text(47, "%s", OutFormatGeld1(int32_t(gain)));
    m.card.store_text(46, "%s", GeneralTexts.get(s.course < average ? 469 : 468));
  } else {
    m.card.store_text(47, "%s", "");
    m.card.store_text(46, "%s", "");
  }
  // The average price is drawn as a level line, showing whether the course is above what was paid.
  // A marker of 0 means no line, and a held stock's average is at least 1.
  DrawCourseChart(s, 110, 60, false, held > 0 ? int16_t(average) : int16_t(0), ChartImage);
  m.card.assign_image(70, &ChartImage, -2, -2);
  redraw_if_shown(m.base);
  redraw_if_shown(m.card);
}

// This draws over the card's chart, so a card must be filled again before it is next shown;
// open_card does that.
void fill_overview(BoerseMenus& m) {
  DrawCourseChart(StockMarket->GetDax(), 150, 80, false, 0, ChartImage);
  m.overview.assign_image(71, &ChartImage, -2, -2);
  m.overview.store_text(73, "%s", StockMarket->GetTendencyText(Texts4.get(20), Texts4.get(21), Texts4.get(22)));
}

void open_card(BoerseMenus& m, uint16_t id) {
  // Must be set before fill_card, which reads it.
  currentStock = id;
  gfx_wait_retrace();
  fill_card(m);
  ExchangeMenuScreen.to_front(&m.card);
}

// The buy or sell dialog over the open card's stock.
void trade(BoerseMenus& m, bool buying) {
  menu& d = buying ? m.buy : m.sell;
  const TradeItems& it = buying ? kBuyItems : kSellItems;
  PortfolioNode& pf = portfolio();
  STOCKNODE& s = stock(currentStock);
  const uint32_t course = uint32_t(s.course);
  mouse_save_state();
  // The mouse is confined to the dialog's area. Both ways out of this function have to undo the
  // push and the saved state.
  mouse_push();
  mouse_set_range(d.get_x(), d.get_y(), int16_t(d.get_x() + d.get_width() - 1),
                  int16_t(d.get_y() + d.get_height() - 1));
  // A purchase is limited by the offer and then by the money, a sale by the holding.
  uint32_t max = buying ? s.offered : pf.GetShares(currentStock);
  // The money on the books taken as unsigned: a negative balance does not stop a purchase.
  if (buying && uint32_t(player().GetGeld()) < uint64_t(max) * course) max = uint32_t(player().GetGeld()) / course;
  // The dialog starts at half the possible number. With nothing to trade it returns before the
  // dialog is put on screen.
  uint32_t n = max / 2;
  if (max == 0) {
    mouse_pop();
    mouse_restore_state();
    return;
  }
  d.store_text(it.name, "%s", s.name);
  d.store_text(it.held, "%lu", (unsigned long)pf.GetShares(currentStock));
  d.store_text(it.value, "%s", OutFormatGeld1(int32_t(pf.GetStockValue(currentStock))));
  ExchangeMenuScreen.add(&d, 0, 0);
  ExchangeMenuScreen.to_front(&d);
  bool confirmed = false;
  for (;;) {
    // Each round writes the number back into the input field and works out its cost again, so text
    // that could not be read as a number is replaced by the last good value.
    std::snprintf(trade_input, sizeof trade_input, "%lu", (unsigned long)n);
    d.assign_inputbuffer(it.input, trade_input, 10);
    d.store_text(it.amount, "( %s )", OutFormatGeld1(int32_t(uint64_t(n) * course)));
    d.redraw();
    const int16_t hit = ExchangeMenuScreen.run();
    if (hit == -1) break;
    if (hit == it.confirm) {
      confirmed = true;
      break;
    }
    if (hit == it.minus && n >= 10) n -= 10;
    // With a limit of 100 the start is 50 and this button leads up to 90; the limit itself can be
    // typed in, and anything larger is cut to it.
    if (hit == it.plus && n + 10 < max) n += 10;
    uint32_t typed = 0;
    if (hit == it.input && ParseWholeNumber(trade_input, typed)) n = typed < max ? typed : max;
  }
  ExchangeMenuScreen.hide(&d);
  ExchangeMenuScreen.remove(&d);
  // Confirming with 0 books nothing and takes no time. The portfolio applies its own limits again
  // when booking.
  if (confirmed && n > 0 && n <= max) {
    if (buying) pf.BuyShares(currentStock, n);
    else pf.SellShares(currentStock, n);
    GameStatus->AddTime(0.25f);
  }
  mouse_pop();
  mouse_restore_state();
}

}  // namespace

void BoerseScreen() {
  // The helpers use these objects without asking again, so the screen does not open if one is
  // missing.
  if (!GameStatus || !StockMarket || !Portfolio[CurrentPlayer() & 3] || !Player[CurrentPlayer() & 3]) return;
  LogFreeHeap("INITMEM BOERSE: %lu");
  // The first stock is remembered between visits; a value past the last full page goes back to the
  // start.
  if (ExchangeFirstStock > kLastFirstStock) ExchangeFirstStock = 0;
  currentStock = 0;
  palette pal, pal2;
  ScreenPic[0].on();
  LoadPicture(7, &pal);
  ScreenPic[0].off();
  ScreenPic[1].on();
  LoadPicture(8, &pal2);
  ScreenPic[1].off();
  StockLogos.load(158);
  BoerseMenus m;
  // The two trade dialogs are left out, as trade adds and removes them itself.
  for (menu* x : {&m.base, &m.backdrop, &m.page, &m.depot, &m.card, &m.overview}) ExchangeMenuScreen.add(x, 0, 0);
  // No stock is open yet, so buying and selling are off.
  m.base.set_active(6, 0);
  m.base.set_active(7, 0);
  // The list works on the marks array that fill_depot updates, so later changes of holdings need
  // no new assignment.
  m.depot.assign_imagelist(16, &StockLogos, ExchangeOwnedMarks);
  ShowScreenPage(ExchangeMenuScreen, ScreenPic[0], pal, &m.base);
  ExchangeMenuScreen.to_front(&m.backdrop);

  for (;;) {
    const int16_t hit = ExchangeMenuScreen.run();
    if (hit == -1) {
      // Going back closes one level at a time: the overview, then the card, then the lists, and
      // with none of them open the department is left.
      m.base.set_active(6, 0);
      m.base.set_active(7, 0);
      m.base.redraw();
      if (ExchangeMenuScreen.is_shown(&m.overview)) {
        ExchangeMenuScreen.hide(&m.overview);
      } else if (ExchangeMenuScreen.is_shown(&m.card)) {
        ExchangeMenuScreen.hide(&m.card);
        // Trades made on the card may have changed the offer and the holdings, so both lists are
        // brought up to date. fill_depot redraws itself when shown; the page needs the extra call.
        fill_page(m);
        fill_depot(m);
        redraw_if_shown(m.page);
      } else if (AnyMenuShown(ExchangeMenuScreen, {&m.page, &m.depot})) {
        HideMenus(ExchangeMenuScreen, {&m.page, &m.depot});
      } else {
        break;
      }
    } else if (hit == 2) {
      HideMenus(ExchangeMenuScreen, {&m.overview, &m.card, &m.page});
      m.base.set_active(6, 0);
      m.base.set_active(7, 0);
      m.base.redraw();
      // Filled while still hidden, so that it does not appear with old rows.
      fill_depot(m);
      ExchangeMenuScreen.to_front(&m.depot);
    } else if (hit == 3) {
      HideMenus(ExchangeMenuScreen, {&m.depot, &m.page, &m.card});
      fill_overview(m);
      ExchangeMenuScreen.to_front(&m.overview);
    } else if (hit == 4) {
      HideMenus(ExchangeMenuScreen, {&m.overview, &m.depot, &m.card});
      fill_page(m);
      ExchangeMenuScreen.to_front(&m.page);
    } else if (hit == 8 || hit == 10 || hit == 12) {
      // The row buttons are numbered in steps of two: hit 10 gives (10 - 8) / 2 = 1, the second
      // row.
      open_card(m, uint16_t(ExchangeFirstStock + (hit - 8) / 2));
    } else if (hit == 14 || hit == 17) {
      // Item 14 moves one stock forward and item 17 one back, within 0 to 12, so the three rows
      // stay on valid stocks.
      const bool moved = hit == 14 ? ExchangeFirstStock < kLastFirstStock : ExchangeFirstStock > 0;
      if (moved) {
        ExchangeFirstStock = uint16_t(hit == 14 ? ExchangeFirstStock + 1 : ExchangeFirstStock - 1);
        // Lives to the end of the block, so the cursor stays away during the redraw.
        cursor_off hidden;
        gfx_wait_retrace();
        fill_page(m);
        m.page.redraw();
      }
    } else if (hit == 16) {
      const int16_t e = m.depot.get_selected(16);
      // A click on a picture opens its stock; other actions on the list may have moved it, so the
      // rows beside it are filled anew.
      if (m.depot.was_hit() && e >= 0 && e < StockMarket->GetCount()) open_card(m, uint16_t(e));
      else fill_depot(m);
    } else if (hit == 7 || hit == 6) {
      trade(m, hit == 7);
      // A trade changes the holding, the offer and the average price, and with them the card's
      // texts, the chart's line and the two buttons. It runs after a cancelled dialog as well.
      fill_card(m);
    }
    // Tested after every hit, so the end of the day closes the department whatever page is open.
    if (DepartmentDayOver()) break;
  }

  FadeOut();
  // The menus go first, because the card and the overview refer to ChartImage and the depot to
  // StockLogos, both cleared below.
  for (menu* x : {&m.base, &m.backdrop, &m.page, &m.depot, &m.card, &m.overview}) ExchangeMenuScreen.remove(x);
  m.page.free_animations();
  m.card.free_animations();
  // The trade dialogs are included here: they are not on screen now, but trade stored texts in
  // them.
  for (menu* x : {&m.page, &m.depot, &m.card, &m.overview, &m.sell, &m.buy}) x->free_stored_texts();
  ChartImage.clear();
  StockLogos.clear();
  LogFreeHeap("EXITMEM BOERSE: %lu");
}
