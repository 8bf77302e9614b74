// The weapons department: the eleven weapons at the two dealers, buying from stock into the
// warehouses, orders delivered later, and the weapon tender. Everything is paid in black money.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/qzerror.h"
#include "engine/core/qzrandom.h"
#include "engine/core/qzstdfnc.h"
#include "engine/ui/qzmenu2.h"
#include "engine/ui/qzmenu6.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzimg.h"
#include "engine/video/qzpal.h"
#include "game/economy/zeeco.h"
#include "game/economy/zelager.h"
#include "game/economy/zescreen.h"
#include "game/economy/zewaffen.h"
#include "game/frame/zeformats.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zeutils.h"

namespace {

// Lets the current player trade with the two dealers and answer the tender through seven menus.
// WaffenScreen loads the pictures, fills the menus and then acts on the item number each
// MenuScreen.run returns. currentWeapon and currentDealer carry the selection from those handlers
// to the fill functions, buy_now and order. The fill functions copy game state into the menus and
// must run again after a change. A bid takes two steps: bid_dialog stores the sum, and item 617
// enters it.
constexpr int16_t kClientsText = 493;
constexpr int kListRows = 4;
constexpr uint32_t kBidStep = 1000;

// The tender menus' four weapon slots: pictures and counts.
constexpr int16_t kOfferPicture[kTenderSlots] = {805, 809, 810, 807};
constexpr int16_t kOfferCount[kTenderSlots] = {808, 811, 812, 813};
constexpr int16_t kStatusPicture[kTenderSlots] = {837, 839, 838, 840};
constexpr int16_t kStatusCount[kTenderSlots] = {835, 841, 842, 843};
// The weapon list's rows: names and units held.
constexpr int16_t kListName[kListRows] = {862, 868, 872, 875};
constexpr int16_t kListCount[kListRows] = {863, 869, 873, 876};

// Kept within 0 to 10 by the handlers that set it, because it indexes the market and order arrays
// unchecked.
uint16_t currentWeapon = 0;
uint16_t currentDealer = 0;
// An order may be changed only during the visit that placed it. WaffenScreen clears these marks on
// entry and order() sets them.
uint8_t placedThisVisit[kDealers][kWeapons] = {};
images WeaponPictures, ClientPictures;
// Ten digits and the zero, enough for any 32-bit number.
char amount_input[11];
char bid_input[11];

// Holds references to menus kept elsewhere, so a further WeaponMenus would show the same seven.
struct WeaponMenus {
  menu& offer = GameMenu(73);
  menu& weapon = GameMenu(74);
  menu& status = GameMenu(75);
  menu& dealer = GameMenu(76);
  menu& list = GameMenu(77);
  menu& amount = GameMenu(78);
  menu& bid = GameMenu(79);
};

// The mask keeps the index within the four players' arrays.
uint16_t slot() { return CurrentPlayer() & 3; }
// This and the next two accessors dereference without a test; WaffenScreen returns early if their
// objects are missing. Only the warehouse may be absent, so lager() returns a pointer that callers
// test.
PlayerNode& player() { return *Player[slot()]; }
WaffenMarktNode& market() { return *WeaponMarket; }
PlayerWaffenNode& orders() { return *WeaponOrders[slot()]; }
PlayerLagerNode* lager() { return Warehouses[slot()]; }

const char* general(int16_t line) { return checked_format(kGeneralTextsId, line, GeneralTexts.get(line)); }

uint32_t held_units(uint16_t w) {
  PlayerLagerNode* l = lager();
  return l ? l->GetAmount(uint16_t(kFirstWeaponKind + w)) : 0;
}

// The black money a purchase may spend: none while it is negative.
uint32_t black_money() {
  const int32_t b = player().GetSchwarzgeld();
  return b > 0 ? uint32_t(b) : 0;
}

// A capacity of 800 filled to 25 percent leaves 600. The product is formed in 64 bits, since a
// large capacity times 100 could overflow 32.
uint32_t free_room() {
  PlayerLagerNode* l = lager();
  if (!l) return 0;
  const uint16_t fill = l->GetFillPercent();
  return fill >= 100 ? 0 : uint32_t(uint64_t(l->GetCapacity()) * (100 - fill) / 100);
}

// buy_now and order divide by the price right after this, so a zero must stop here.
void need_price(uint32_t price) {
  if (price == 0) {
    SET_ERROR_LOCATION();
    fatal_error("Waffenpreis unggültig");
  }
}

// Texts are stored in hidden menus as well; only the drawing is left out.
void redraw_if_shown(menu& m) {
  if (MenuScreen.is_shown(&m)) m.redraw();
}

const char* units(uint32_t n, uint16_t w) {
  return OutFormatAnzahl1(n, market().unit_singular[w], market().unit_plural[w]);
}

// Lines count from 1, so callers add 1 to a number that starts at 0.
const char* line_of(int16_t id, int16_t n) {
  const text& t = EconomyText(id);
  return n >= 1 && n <= t.count() ? t.get(n) : "";
}

// ---------------------------------------------------------------- filling the menus

// The tender shown: the player's contract, else the market's open tender, else none.
const Ausschreibung* shown_tender() {
  // The contract comes first because the market may already have a new tender open while the
  // player still works on an old one.
  if (orders().contract) return &orders().contract_data;
  if (market().tender_open) return &market().tender;
  return nullptr;
}

// Tells whether the bid is binding. A sum in tender.bid alone means no more than that the dialog
// was confirmed.
bool entered() { return market().bid_placed[slot()] != 0; }

// Both arrays name one item per slot, in the same order. A count reads held/asked, so 12 of 40
// shows as 12/40.
void fill_slots(menu& m, const Ausschreibung& t, const int16_t* pictures, const int16_t* counts) {
  for (int i = 0; i < kTenderSlots; ++i) {
    const int16_t w = t.weapon[i];
    const bool used = i < t.count && w >= 0 && w < kWeapons;
    m.set_active(pictures[i], used);
    m.set_active(counts[i], used);
    // Unused slots are emptied too, or the text of an earlier, larger tender would remain.
    if (!used) {
      m.store_text(counts[i], "%s", "");
      continue;
    }
    m.assign_image(pictures[i], WeaponPictures.get(w), -2, -2);
    m.store_text(counts[i], "%u/%u", unsigned(held_units(uint16_t(w))), unsigned(t.amount[i]));
  }
}

// Fills the offer and status menus from the same tender, so the two agree. Without a tender they
// keep their last content.
void fill_tender(WeaponMenus& m) {
  const Ausschreibung* t = shown_tender();
  if (!t) return;
  const bool contract = orders().contract != 0;
  const bool in = entered();
  const uint32_t bid = t->bid[slot()];
  const Date today = Today();
  const uint16_t days = today.DaysUntil(t->delivery_date);
  const char* client = line_of(kClientsText, int16_t(t->client + 1));
  // Entering (617) and declining (469) are possible only while neither a bid nor a contract binds
  // the player.
  m.offer.set_active(617, !contract && !in);
  m.offer.set_active(469, !contract && !in);
  // A bid of 0 stands for none and shows text 325 instead of a sum.
  if (bid) m.offer.store_text(902, "%s", OutFormatGeld1(int32_t(bid)));
  else m.offer.store_text(902, "%s", GeneralTexts.get(325));
  if (t->client < ClientPictures.count()) m.offer.assign_image(801, ClientPictures.get(int16_t(t->client)), -2, -2);
  m.offer.store_text(885, "%s", client);
  m.offer.store_text(886, "%s", OutFormatDatum1(t->delivery_date));
  m.offer.store_text(882, "%s", OutFormatTage1(days));
  if (bid) m.status.store_text(905, "%s", OutFormatGeld1(int32_t(bid)));
  else m.status.store_text(905, "%s", GeneralTexts.get(325));
  // The client pictures come in two sets of six: client 2 uses picture 2 in the offer and picture
  // 8 here.
  if (t->client + 6 < ClientPictures.count())
    m.status.assign_image(836, ClientPictures.get(int16_t(t->client + 6)), -2, -2);
  m.status.store_text(849, "%s", OutFormatDatum1(t->delivery_date));
  m.status.store_text(850, "%s", OutFormatTage1(days));
  if (contract) {
    m.offer.store_text(802, "%s", GeneralTexts.get(307));
    m.status.store_text(881, "%s", GeneralTexts.get(310));
  } else {
    // These texts take the deadline as their argument, while the contract texts above are complete
    // in themselves.
    m.offer.store_text(802, general(in ? 306 : 305), OutFormatDatum1(t->deadline));
    m.status.store_text(881, general(in ? 309 : 308), OutFormatDatum1(t->deadline));
  }
  fill_slots(m.offer, *t, kOfferPicture, kOfferCount);
  fill_slots(m.status, *t, kStatusPicture, kStatusCount);
  redraw_if_shown(m.offer);
  redraw_if_shown(m.status);
}

// A running order's line: the amount in words and the days until delivery, or nothing.
void order_line(menu& m, int16_t id, uint16_t d, uint16_t w) {
  const uint16_t n = orders().order_amount[d][w];
  if (n == 0) {
    m.store_text(id, "%s", "");
    return;
  }
  m.store_text(id, general(311), units(n, w), OutFormatTage1(Today().DaysUntil(orders().order_date[d][w])));
}

void fill_weapon(WeaponMenus& m) {
  const uint16_t w = currentWeapon;
  WaffenMarktNode& k = market();
  // The picture list is moved only if it shows another weapon, as after a choice in the list menu.
  if (get_visible_listitem(m.weapon, 816, 0) != int16_t(w)) m.weapon.assign_selected(816, int16_t(w));
  m.weapon.store_text(829, "%s", k.name[w]);
  m.weapon.store_text(834, "%s", units(held_units(w), w));
  m.weapon.store_text(832, "%s", units(k.dealer_stock[0][w], w));
  m.weapon.store_text(833, "%s", units(k.dealer_stock[1][w], w));
  order_line(m.weapon, 828, 0, w);
  order_line(m.weapon, 830, 1, w);
  redraw_if_shown(m.weapon);
}

void fill_dealer(WeaponMenus& m) {
  const uint16_t w = currentWeapon, d = currentDealer;
  WaffenMarktNode& k = market();
  // The dealers' pictures follow the two sets of client pictures, at 12 and 13.
  if (12 + d < ClientPictures.count()) m.dealer.assign_image(851, ClientPictures.get(int16_t(12 + d)), -2, -2);
  m.dealer.assign_image(853, WeaponPictures.get(int16_t(w)), -2, -2);
  m.dealer.store_text(852, "%s", GeneralTexts.get(int16_t(312 + d)));
  m.dealer.store_text(854, "%s", k.name[w]);
  m.dealer.store_text(855, "%s", units(k.dealer_stock[d][w], w));
  m.dealer.store_text(865, "%s", OutFormatGeld1(int32_t(k.dealer_price[d][w])));
  m.dealer.store_text(889, "%s", k.unit_plural[w]);
  const uint16_t n = orders().order_amount[d][w];
  if (n) {
    m.dealer.store_text(857, "%s", units(n, w));
    m.dealer.store_text(858, "%s", OutFormatTage1(Today().DaysUntil(orders().order_date[d][w])));
  } else {
    m.dealer.store_text(857, "%s", "");
    m.dealer.store_text(858, "%s", "");
  }
  redraw_if_shown(m.dealer);
}

// The rows follow the first visible picture. With 9 in front, rows 0 and 1 show weapons 9 and 10
// and the other two are blank; a negative position blanks all four.
void fill_list(WeaponMenus& m) {
  const int16_t a = get_visible_listitem(m.list, 890, 0);
  for (int r = 0; r < kListRows; ++r) {
    const int w = a + r;
    if (a < 0 || w >= kWeapons) {
      m.list.store_text(kListName[r], "%s", "");
      m.list.store_text(kListCount[r], "%s", "");
      continue;
    }
    m.list.store_text(kListName[r], "%s", market().name[w]);
    m.list.store_text(kListCount[r], "%lu", (unsigned long)held_units(uint16_t(w)));
  }
  redraw_if_shown(m.list);
}

void fill_all(WeaponMenus& m) {
  fill_tender(m);
  fill_weapon(m);
  fill_list(m);
  // The dealer menu is filled by the handler that opens it, so it needs refreshing only while
  // shown.
  if (MenuScreen.is_shown(&m.dealer)) fill_dealer(m);
}

// ---------------------------------------------------------------- the two dialogs

// Keeps the mouse inside a dialog's menu for the scope, and its state as it was afterwards.
class DialogMouse {
 public:
  explicit DialogMouse(menu& d) {
    // The destructor undoes these steps in reverse order, on every way out of the dialog.
    mouse_save_state();
    mouse_push();
    // The -1 makes the bounds the menu's last column and row: x 100 with width 200 ends at 299.
    mouse_set_range(d.get_x(), d.get_y(), int16_t(d.get_x() + d.get_width() - 1),
                    int16_t(d.get_y() + d.get_height() - 1));
  }
  ~DialogMouse() {
    mouse_pop();
    mouse_restore_state();
  }
  // A copy would pop and restore the mouse a second time.
  DialogMouse(const DialogMouse&) = delete;
  DialogMouse& operator=(const DialogMouse&) = delete;
};

}  // namespace

// Repeats until the amount is confirmed or the dialog is left. Each pass writes days, unit and
// input field anew from n, so unreadable input is replaced by the last valid amount. On return
// days belongs to the last amount shown; buy_now ignores it.
int32_t WeaponAmountDialog(int16_t title, uint32_t maximum, uint32_t start, int16_t factor, uint16_t& days,
                           bool order, uint16_t room, const char* singular, const char* plural) {
  menu& d = GameMenu(78);
  // The order record holds the amount in 16 bits.
  const uint32_t max = maximum > 0xFFFFu ? 0xFFFFu : maximum;
  uint32_t n = start < max ? start : max;
  DialogMouse mouse(d);
  d.store_text(880, "%s", GeneralTexts.get(title));
  MenuScreen.to_front(&d);
  int32_t result = -1;
  for (;;) {
    days = DeliveryDays(uint16_t(n), factor);
    if (order) d.store_text(860, general(316), OutFormatTage1(days));
    else d.store_text(860, "%s", GeneralTexts.get(318));
    d.store_text(887, "%s", n == 1 ? singular : plural);
    std::snprintf(amount_input, sizeof amount_input, "%lu", (unsigned long)n);
    d.assign_inputbuffer(848, amount_input, 10);
    d.redraw();
    const int16_t hit = MenuScreen.run();
    if (hit == -1) break;
    uint32_t typed = 0;
    // The button stops at 1, but n can still be 0 through typing or a maximum of 0.
    if (hit == 844 && n > 1) --n;
    else if (hit == 847 && n < max) ++n;
    else if (hit == 848 && ParseWholeNumber(amount_input, typed)) n = typed < max ? typed : max;
    else if (hit == 883) {
      const uint32_t room_free = free_room();
      // Multiplied in 64 bits, as amount times room may not fit in 32.
      if (uint64_t(n) * room > room_free) {
        if (order) {
          // An order arrives later, when there may be room again, so the player is only asked. Any
          // answer but 1 returns to the dialog.
          if (ScreenQuestionBox("%s", GeneralTexts.get(458)) != 1) continue;
        } else {
          ScreenInfoBox("%s", GeneralTexts.get(457));
          // With 100 free and 7 per unit, 20 units are cut to 14. The loop goes on, so the lowered
          // amount has to be confirmed again.
          n = room ? room_free / room : n;
          continue;
        }
      }
      // Confirming 0 counts as leaving the dialog, so callers receive either -1 or at least 1.
      result = n == 0 ? -1 : int32_t(n);
      break;
    }
  }
  MenuScreen.hide(&d);
  return result;
}

// Both comparisons are strict, so a tie for the lowest place falls through to mixed: 500, 500 and
// 700 give 700.
uint32_t WeaponBidStart(uint32_t own, uint32_t market_value, uint32_t mixed) {
  if (own < market_value && own < mixed) return own;
  if (market_value < own && market_value < mixed) return market_value;
  return mixed;
}

namespace {

// Shows three valuations of the tender and lets the player set a bid. Goods held count at their
// average purchase value, the others at the dealers' unit value. Needing 10 and holding 4, with
// average 100 and unit 150, gives own 1000, value 1500 and mixed 400 + 900 = 1300.
void bid_dialog(WeaponMenus& m) {
  const bool contract = orders().contract != 0;
  Ausschreibung* t = contract ? &orders().contract_data : market().tender_open ? &market().tender : nullptr;
  if (!t) return;
  menu& d = m.bid;
  const uint16_t p = slot();
  PlayerLagerNode* l = lager();
  WaffenMarktNode& k = market();
  uint64_t own = 0, value = 0, mixed = 0;
  for (int i = 0; i < t->count && i < kTenderSlots; ++i) {
    const int16_t w = t->weapon[i];
    if (w < 0 || w >= kWeapons) continue;
    const uint32_t n = t->amount[i];
    const uint32_t average = l ? l->GetAverageValue(uint16_t(kFirstWeaponKind + w)) : 0;
    const uint32_t unit = k.dealer_price[0][w] + k.dealer_price[1][w] / 2;
    const uint32_t held = held_units(uint16_t(w)) < n ? held_units(uint16_t(w)) : n;
    own += uint64_t(n) * average;
    value += uint64_t(n) * unit;
    mixed += uint64_t(held) * average + uint64_t(n - held) * unit;
  }
  const bool all_held = k.HasTenderGoods(*t, p);
  // Sums beyond 32 bits stop at the highest value instead of wrapping round to a small bid.
  auto cap = [](uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(v); };
  // If goods are missing, the own sum means nothing; kNoBid is so high that WeaponBidStart passes
  // it over for any lower sum.
  const uint32_t own32 = all_held ? cap(own) : kNoBid;
  // A bid stored earlier takes precedence over the proposal.
  uint32_t bid = t->bid[p] ? t->bid[p] : WeaponBidStart(own32, cap(value), cap(mixed));
  const bool locked = contract;
  DialogMouse mouse(d);
  d.store_text(859, "%s", GeneralTexts.get(entered() || contract ? 323 : 322));
  if (all_held) d.store_text(878, "%s", OutFormatGeld1(int32_t(own32)));
  else d.store_text(878, "%s", GeneralTexts.get(326));
  d.store_text(879, "%s", OutFormatGeld1(int32_t(cap(value))));
  d.store_text(892, "%s", OutFormatGeld1(int32_t(cap(mixed))));
  // A contract's bid is fixed: the buttons show 327 for this dialog.
  const int16_t kBidButtons[3] = {895, 896, 899};
  const char* labels[3] = {};
  // Keeps the buttons' own texts. The menu outlives this dialog, so they must be put back at the
  // end; an item that is not a text box stays null and is skipped.
  for (int i = 0; i < 3; ++i) {
    auto* b = dynamic_cast<boxtextmitem*>(d.find_item(kBidButtons[i]));
    labels[i] = b ? b->text : nullptr;
    if (locked && b) d.assign_text(kBidButtons[i], GeneralTexts.get(327));
  }
  MenuScreen.to_front(&d);
  bool store = false;
  for (;;) {
    if (locked) std::snprintf(bid_input, sizeof bid_input, "%.10s", GeneralTexts.get(327));
    else std::snprintf(bid_input, sizeof bid_input, "%lu", (unsigned long)bid);
    d.assign_inputbuffer(897, bid_input, 10);
    d.redraw();
    const int16_t hit = MenuScreen.run();
    if (hit == -1) break;
    // With a contract only leaving has an effect, as the bid was fixed by the award.
    if (locked) continue;
    uint32_t typed = 0;
    // The test keeps the bid above 0, which would mean no bid: 1001 becomes 1, while 1000 stays.
    if (hit == 895 && bid > kBidStep) bid -= kBidStep;
    else if (hit == 896 && bid < kNoBid) bid += kBidStep;
    else if (hit == 897 && ParseWholeNumber(bid_input, typed)) bid = typed;
    else if (hit == 899) {
      store = true;
      break;
    }
  }
  MenuScreen.hide(&d);
  if (locked)
    for (int i = 0; i < 3; ++i)
      if (labels[i]) d.assign_text(kBidButtons[i], labels[i]);
  // Once entered, a bid is final and a change made in the dialog is dropped. Storing does not
  // enter it; item 617 does that.
  if (store && !contract && !entered()) t->bid[p] = bid;
}

// ---------------------------------------------------------------- buying and ordering

void buy_now(WeaponMenus& m) {
  // Sells from the dealer's stock into the warehouse at once, in contrast to order(), which needs
  // no stock.
  const uint16_t w = currentWeapon, d = currentDealer;
  WaffenMarktNode& k = market();
  if (k.dealer_stock[d][w] == 0) {
    ScreenInfoBox("%s", GeneralTexts.get(456));
    return;
  }
  const uint32_t price = k.dealer_price[d][w];
  need_price(price);
  const uint32_t by_money = black_money() / price;
  // The smaller of money and stock counts: 10,000 at 300 each pays for 33, but a stock of 12
  // allows only 12. The subtractions below rely on this, so neither the money nor the stock can go
  // below zero.
  const uint32_t max = by_money < k.dealer_stock[d][w] ? by_money : k.dealer_stock[d][w];
  uint16_t days = 0;
  const int32_t n = WeaponAmountDialog(317, max, 1, k.delivery_factor[d][w], days, false, k.room_per_unit[w],
                                       k.unit_singular[w], k.unit_plural[w]);
  if (n < 0) return;
  PlayerLagerNode* l = lager();
  const int32_t added = l ? l->DistributeGoods(uint16_t(kFirstWeaponKind + w), uint32_t(n), price) : -1;
  // Only -1 uses the text without a number; any other result of DistributeGoods is passed into
  // text 320.
  if (added == -1) ScreenInfoBox(general(319), units(uint32_t(n), w), k.name[w]);
  else ScreenInfoBox(general(320), units(uint32_t(n), w), k.name[w], int(added));
  const uint32_t cost = uint32_t(n) * price;
  player().SubSchwarzgeld(int32_t(cost));
  player().month[MC_WEAPON_TRADE] += cost;
  k.dealer_stock[d][w] -= uint32_t(n);
  // Follows the bookings, so the menus show the new stock and holdings.
  fill_all(m);
  GameStatus->AddTime(0.25f);
}

// Places an order or changes one made in this visit. The full price is due now and the goods come
// through DeliverWeapons. There is one order per dealer and weapon.
void order(WeaponMenus& m) {
  const uint16_t w = currentWeapon, d = currentDealer;
  WaffenMarktNode& k = market();
  PlayerWaffenNode& o = orders();
  const uint16_t running = o.order_amount[d][w];
  if (running > 0 && !placedThisVisit[d][w]) {
    ScreenInfoBox("%s", GeneralTexts.get(314));
    return;
  }
  const uint32_t price = k.dealer_price[d][w];
  need_price(price);
  uint16_t days = 0;
  // The dealer's stock sets no limit here, only the money does. The dialog starts with the running
  // amount.
  const int32_t n = WeaponAmountDialog(315, black_money() / price, running, k.delivery_factor[d][w], days, true,
                                       k.room_per_unit[w], k.unit_singular[w], k.unit_plural[w]);
  if (n < 0) return;
  PlayerNode& p = player();
  // Only the difference moves. At 200 each, going from 10 to 14 units costs another 800 and going
  // down to 7 returns 600; an unchanged amount returns 0. Only a new order takes time.
  if (running == 0) {
    const uint32_t cost = uint32_t(n) * price;
    p.SubSchwarzgeld(int32_t(cost));
    p.month[MC_WEAPON_TRADE] += cost;
    GameStatus->AddTime(0.25f);
  } else if (uint32_t(n) > running) {
    const uint32_t cost = (uint32_t(n) - running) * price;
    p.SubSchwarzgeld(int32_t(cost));
    p.month[MC_WEAPON_TRADE] += cost;
  } else {
    const uint32_t refund = (running - uint32_t(n)) * price;
    p.AddSchwarzgeld(int32_t(refund));
    // The refund also lowers the month's figure, so the books show just what was finally spent.
    p.month[MC_WEAPON_TRADE] -= refund;
  }
  o.order_amount[d][w] = uint16_t(n);
  // The delivery time starts again from today, using the days for the whole new amount.
  Today().Plus(days, o.order_date[d][w]);
  o.order_price[d][w] = price;
  // An hour from 9 o'clock on, within the 12 hours after it; DeliverWeapons compares it with the
  // game's clock.
  o.order_hour[d][w] = RandomFloat(12.0f) + 9.0f;
  fill_all(m);
  // Set only after a confirmed order, so leaving the dialog changes nothing.
  placedThisVisit[d][w] = 1;
}

void show_after_pause(menu& m) {
  delay_ms(200);
  MenuScreen.to_front(&m);
}

}  // namespace

void WaffenScreen() {
  // The accessors above depend on this test.
  if (!GameStatus || !WeaponMarket || !WeaponOrders[slot()] || !Player[slot()]) return;
  LogFreeHeap("INITMEM WAFFEN %lu");
  // These variables outlive the screen, so the last visit's selection and marks are reset here.
  std::memset(placedThisVisit, 0, sizeof placedThisVisit);
  currentWeapon = 0;
  currentDealer = 0;
  palette pal, pal2;
  ScreenPic[0].on();
  LoadPicture(63, &pal);
  ScreenPic[0].off();
  ScreenPic[1].on();
  LoadPicture(64, &pal2);
  ScreenPic[1].off();
  // Loaded before the menus are filled, because the fill functions hand out these pictures.
  WeaponPictures.load(464);
  ClientPictures.load(476);
  WeaponMenus m;
  for (menu* x : {&m.offer, &m.status, &m.weapon, &m.dealer, &m.list, &m.amount, &m.bid}) MenuScreen.add(x, 0, 0);
  // Both lists need their pictures first: fill_list and fill_weapon read the visible entry.
  m.weapon.assign_imagelist(816, &WeaponPictures, nullptr);
  m.list.assign_imagelist(890, &WeaponPictures, nullptr);
  fill_list(m);
  fill_tender(m);
  fill_weapon(m);
  const uint16_t p = slot();
  const bool contract = orders().contract != 0;
  // The offer opens the visit only while the player has given no answer and has no contract to
  // fulfil.
  const bool offer_first = market().tender_open && !contract && !market().bid_placed[p] && !market().declined[p];
  ShowScreenPage(MenuScreen, ScreenPic[0], pal, nullptr);
  if (offer_first) {
    MenuScreen.to_front(&m.offer);
  } else {
    MenuScreen.to_front(&m.weapon);
    if (contract || (market().tender_open && market().bid_placed[p])) MenuScreen.to_front(&m.status);
  }

  for (;;) {
    const int16_t hit = MenuScreen.run();
    if (hit == -1) {
      // Leaving the dealer or list menu leads back to the weapon; only from there does it end the
      // visit.
      if (AnyMenuShown(MenuScreen, {&m.dealer, &m.list})) {
        HideMenus(MenuScreen, {&m.dealer, &m.list});
        fill_weapon(m);
        MenuScreen.to_front(&m.weapon);
      } else {
        break;
      }
    } else if (hit == 12) {
      bid_dialog(m);
      fill_tender(m);
    } else if (hit == 469) {
      // WaffenMarktNode::NextDay closes the tender early once all humans have declined.
      market().declined[p] = 1;
      fill_all(m);
      MenuScreen.hide(&m.offer);
      fill_weapon(m);
      MenuScreen.to_front(&m.weapon);
      GameStatus->AddTime(1.0f);
    } else if (hit == 617) {
      const Ausschreibung* t = shown_tender();
      // Entering needs a sum stored by bid_dialog. From here on Award takes the bid into account.
      if (t && t->bid[p] != 0) {
        market().bid_placed[p] = 1;
        ScreenInfoBox(general(333), OutFormatDatum1(t->deadline));
        fill_all(m);
        MenuScreen.hide(&m.offer);
        MenuScreen.to_front(&m.weapon);
        MenuScreen.to_front(&m.status);
        GameStatus->AddTime(1.0f);
      } else {
        ScreenInfoBox("%s", GeneralTexts.get(324));
      }
    } else if (hit == 820) {
      MenuScreen.hide(&m.weapon);
      fill_list(m);
      MenuScreen.to_front(&m.list);
    } else if (hit == 890) {
      const int16_t e = m.list.get_selected(890);
      // A hit on a picture chooses that weapon. Otherwise the list may have moved, and the rows
      // are filled again.
      if (m.list.was_hit() && e >= 0 && e < kWeapons) {
        currentWeapon = uint16_t(e);
        MenuScreen.hide(&m.list);
        fill_weapon(m);
        show_after_pause(m.weapon);
      } else {
        fill_list(m);
      }
    } else if (hit == 816) {
      // Paging through the pictures selects the weapon directly, so the texts follow at once.
      const int16_t e = get_visible_listitem(m.weapon, 816, 0);
      if (e >= 0 && e < kWeapons) currentWeapon = uint16_t(e);
      fill_weapon(m);
    } else if (hit == 821 || hit == 822) {
      currentDealer = hit == 821 ? 0 : 1;
      MenuScreen.hide(&m.weapon);
      fill_dealer(m);
      show_after_pause(m.dealer);
    } else if (hit == 672) {
      buy_now(m);
    } else if (hit == 637) {
      order(m);
    }
    // Tested after each action, since trades and answers advance the clock and may end the day.
    if (DepartmentDayOver()) break;
  }

  FadeOut();
  for (menu* x : {&m.offer, &m.status, &m.weapon, &m.dealer, &m.list, &m.amount, &m.bid}) MenuScreen.remove(x);
  // The pictures go only after the menus that refer to them have left the screen.
  WeaponPictures.clear();
  ClientPictures.clear();
  for (menu* x : {&m.offer, &m.status, &m.weapon, &m.dealer, &m.list, &m.amount, &m.bid}) x->free_stored_texts();
  LogFreeHeap("EXITMEM WAFFEN %lu");
}
