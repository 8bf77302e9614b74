// The warehouse department: the plan of the player's warehouses, each warehouse's card with its
// goods, selling and moving goods, and the summary with the threshold of the automatic sale.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/qzerror.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzfnt.h"
#include "engine/video/qzpal.h"
#include "game/city/zecity.h"
#include "game/economy/zeeco.h"
#include "game/economy/zelabour.h"
#include "game/economy/zelager.h"
#include "game/economy/zescreen.h"
#include "game/frame/zeformats.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zeutils.h"
#include "game/media/zerepo.h"

namespace {

// Runs the warehouse department for the current player, from the plan of owned warehouses to one
// warehouse's card and the summary. LagerScreen fills the plan, then loops over the item ids the
// menus return and acts on each. A click on the plan sets currentLager, which fill_card, sell and
// move read, so a warehouse must be chosen before they run. The goods rows live in a GoodsList
// owned by LagerScreen, and a completed sale or move refills them through fill_card.
constexpr size_t kEntryChars = 60;
constexpr int16_t kHouseTypeNames = 409;
constexpr int16_t kStreetNames = 400;

// The picture and the text item of each place of the plan.
constexpr int16_t kPlacePicture[kMaxWarehouses] = {212, 216, 225, 616, 674, 684, 691, 702, 703, 704,
                                                   705, 713, 714, 715, 719, 722, 725, 726, 727, 728};
constexpr int16_t kPlaceText[kMaxWarehouses] = {730, 737, 745, 768, 731, 739, 747, 753, 733, 741,
                                                749, 754, 735, 743, 751, 755, 760, 761, 762, 763};
constexpr const char* kWarehouseFilm[4] = {"LAGEBLA", "LAGEGEL", "LAGEGRN", "LAGEROT"};

// An index into the player's warehouse list, not a place on the plan; -1 until a warehouse is
// picked.
int16_t currentLager = -1;

// Row text for the card's list: cells is one block of 127 x 60 characters and lines[k] points at
// cells[k * 60]. Resizing cells after the pointers are set would leave them dangling.
struct GoodsList {
  std::vector<char> cells;
  std::vector<const char*> lines;
  std::vector<uint8_t> visible;
};

// The references bind when the struct is built, and GameMenu ends the game if one of the menus is
// missing.
struct LagerMenus {
  menu& base = GameMenu(60);
  menu& plan = GameMenu(63);
  menu& card = GameMenu(61);
  menu& summary = GameMenu(62);
};

// Dereferences without a check, so it relies on LagerScreen having left early when the player has
// no warehouse record.
PlayerLagerNode& warehouses() { return *Warehouses[CurrentPlayer()]; }

// For lines that serve as format strings themselves; plain messages go through "%s" instead.
const char* general(int16_t line) { return checked_format(kGeneralTextsId, line, GeneralTexts.get(line)); }

// The warehouse at a place of the plan, -1 for none.
int16_t lager_at_place(int16_t place) {
  // Places and list indexes differ: the warehouse at place 7 may be entry 0 of the list, so the
  // list is searched.
  PlayerLagerNode& w = warehouses();
  for (uint16_t i = 0; i < w.GetCount(); ++i)
    if (w.GetLager(i).screenPos == place) return int16_t(i);
  return -1;
}

// The place whose picture item has this id, -1 for none.
int16_t place_of_item(int16_t id) {
  for (int16_t p = 0; p < kMaxWarehouses; ++p)
    if (kPlacePicture[p] == id) return p;
  return -1;
}

void fill_plan(menu& plan) {
  // The menu object outlives the visit, so every place is switched off first; otherwise places lit
  // for an earlier player would stay lit.
  for (int16_t p = 0; p < kMaxWarehouses; ++p) {
    plan.set_active(kPlacePicture[p], 0);
    plan.set_active(kPlaceText[p], 0);
  }
  PlayerLagerNode& w = warehouses();
  for (uint16_t i = 0; i < w.GetCount(); ++i) {
    const LagerNode& l = w.GetLager(i);
    // A place outside 0 to 19 would read past the two place tables.
    if (l.screenPos < 0 || l.screenPos >= kMaxWarehouses) continue;
    plan.set_active(kPlacePicture[l.screenPos], 1);
    plan.set_active(kPlaceText[l.screenPos], 1);
    plan.store_text(kPlaceText[l.screenPos], general(291), OutFormatGewicht1(l.capacity), unsigned(l.GetFillPercent()));
  }
}

uint32_t price_ratio(const Diebesgut& g) {
  // Avoids dividing by zero. Otherwise the percentage is cut to a whole number: a base price of
  // 200 and 150 today give 75.
  if (g.basePrice == 0) return 100;
  return uint32_t(float(g.todayPrice) / float(g.basePrice) * 100.0f);
}

void fill_goods(GoodsList& list, const LagerNode& l) {
  // Every kind keeps its own row, even with no stock, so the row number equals the kind; sell and
  // move use the selected row as the kind directly.
  for (uint16_t k = 0; k < kGoodsKinds; ++k) {
    char* cell = &list.cells[size_t(k) * kEntryChars];
    const uint16_t n = l.GetAmount(k);
    list.visible[k] = n > 0;
    cell[0] = 0;
    if (!n) continue;
    const Diebesgut& g = DiebesgutTable[k];
    const char* units = OutFormatAnzahl1(n, g.singular, g.plural);
    const char* weight = OutFormatGewicht1(uint32_t(float(n) * g.weight));
    // name ^0 amount ^1 weight ^2 worth ^3 price ratio, or the weapon word in place of the worth
    std::string line = std::string(g.name) + "^0" + units + "^1" + weight + "^2";
    // Weapons end after the ^2 field; they get neither a worth nor a price ratio.
    if (k >= kFirstWeaponKind)
      line += GeneralTexts.get(467);
    else
      line += std::string(OutFormatGeld2(int32_t(uint32_t(n) * g.todayPrice))) + "^3" +
              std::to_string(price_ratio(g)) + "\x15";
    // copy adds no terminator, so the next line sets it: a line of 70 characters is cut to 59 and
    // cell[59] becomes 0.
    line.copy(cell, kEntryChars - 1);
    cell[std::min(line.size(), kEntryChars - 1)] = 0;
  }
}

void fill_card(LagerMenus& m, GoodsList& list) {
  // Needs currentLager to be a valid index; the callers make sure of that.
  LagerNode& l = warehouses().GetLager(uint16_t(currentLager));
  fill_goods(list, l);
  m.card.assign_textlist(688, list.lines.data(), kGoodsKinds, list.visible.data(), -1, nullptr);
  m.card.reset_list(688);
  m.card.assign_text(769, GeneralTexts.get(292));
  // Stays 0 without a city, which gives the lowest guard rating further down.
  uint16_t house_size = 0;
  if (City) {
    const Location& loc = City->location(City->FindLocationNr(l.locationId));
    house_size = uint16_t(loc.house_size > 0 ? loc.house_size : 0);
    const text& types = EconomyText(kHouseTypeNames);
    const text& streets = EconomyText(kStreetNames);
    m.card.store_text(687, "%s %s %u", loc.house_type >= 1 && loc.house_type <= types.count() ? types.get(loc.house_type) : "",
                      loc.street + 1 >= 1 && loc.street + 1 <= streets.count() ? streets.get(int16_t(loc.street + 1)) : "",
                      unsigned(l.locationId));
  }
  m.card.store_text(775, "%s", OutFormatGewicht1(l.capacity));
  m.card.store_text(776, "%u \x15", unsigned(l.GetFillPercent()));
  m.card.store_text(777, "%s", OutFormatGeld1(int32_t(l.GetValue())));
  // Without an employee record the counts stay 0. Otherwise the three guard counts are added up
  // and rated against the size of the house.
  uint16_t g0 = 0, g1 = 0, g2 = 0;
  if (Employees[CurrentPlayer()]) Employees[CurrentPlayer()]->CountGuards(l.locationId, g0, g1, g2);
  m.card.assign_text(732, GeneralTexts.get(int16_t(GuardRatingLine(uint32_t(g0) + g1 + g2, house_size))));
}

void fill_summary(menu& s) {
  PlayerLagerNode& w = warehouses();
  s.store_text(706, "%u", unsigned(w.GetCount()));
  s.store_text(707, "%s", OutFormatGewicht1(w.GetCapacity()));
  s.store_text(708, "%u \x15", unsigned(w.GetFillPercent()));
  s.store_text(709, "%s", OutFormatGeld1(int32_t(w.GetValue())));
  s.store_text(710, "%s", OutFormatGeld1(int32_t(w.sums.salesThisMonth)));
  s.store_text(711, "%s", OutFormatGeld1(int32_t(w.sums.salesBaseThisMonth)));
  s.store_text(712, "%u \x15", unsigned(SalesRatioPercent(w.sums.salesThisMonth, w.sums.salesBaseThisMonth)));
  s.store_text(716, "%u", unsigned(w.sums.autoSaleThreshold));
}

void sell(LagerMenus& m, GoodsList& list) {
  const int16_t k = m.card.get_selected(688);
  // No row is selected, or the number is not a goods kind.
  if (k < 0 || k >= kGoodsKinds) return;
  if (k >= kFirstWeaponKind) {
    ScreenInfoBox("%s", GeneralTexts.get(466));
    return;
  }
  LagerNode& l = warehouses().GetLager(uint16_t(currentLager));
  const Diebesgut& g = DiebesgutTable[k];
  const uint32_t n = l.GetAmount(uint16_t(k));
  // The whole stock of the kind is sold at once. 20 units with a base price of 50 and a price
  // today of 40 give a base of 1000 and proceeds of 800.
  const uint32_t base = n * g.basePrice, proceeds = n * g.todayPrice;
  // Covers an empty row as well as a kind without a base price.
  if (base == 0) return;
  if (ScreenQuestionBox(general(293), OutFormatGeld1(int32_t(base)), OutFormatGeld2(int32_t(proceeds))) != 1) return;
  l.DeleteItem(uint16_t(k), n);
  PlayerLagerNode& w = warehouses();
  // Proceeds and base value grow side by side, because the summary shows one as a percentage of
  // the other.
  w.sums.salesThisMonth += proceeds;
  w.sums.salesBaseThisMonth += base;
  PlayerNode& p = *Player[CurrentPlayer()];
  p.AddSchwarzgeld(int32_t(proceeds));
  p.month[MC_GOODS_SALES] += proceeds;
  GameStatus->AddTime(1.0f);
  Reports[CurrentPlayer()]->AddFormatted(2, Today(), checked_format(kReportTextsId, 135, ReportTexts.get(135)),
                                         OutFormatGeld1(int32_t(proceeds)));
  // Amounts, fill level and value have changed, so the card is rebuilt from the warehouse.
  fill_card(m, list);
}

// The target of a move picked on the plan: the whole amount of the kind goes there.
void pick_target(LagerMenus& m, uint16_t kind, uint32_t load) {
  LagerNode& source = warehouses().GetLager(uint16_t(currentLager));
  for (;;) {
    const int32_t code = wait_click();
    mouse_wait_release();
    if (code != 1) return;   // the right button
    menu* at = MenuScreen.menu_at(mouse_x(), mouse_y());
    if (!at) return;
    const int16_t hit = at->check();
    if (hit <= 0) continue;   // a menu that hits no item: pick again
    // Only pictures on the plan count as targets; a hit in another menu gives -1 and cancels the
    // move.
    const int16_t place = at == &m.plan ? place_of_item(hit) : -1;
    if (place < 0) return;
    const int16_t target = lager_at_place(place);
    // fill_plan activates only places that hold a warehouse, so an empty place here means the plan
    // and the list disagree.
    if (target < 0) {
      SET_ERROR_LOCATION();
      fatal_error("Error-Condition");
    }
    if (target == currentLager) {
      ScreenInfoBox("%s", GeneralTexts.get(297));
      continue;
    }
    LagerNode& to = warehouses().GetLager(uint16_t(target));
    // load is the weight of the whole stock, not a number of units; a target with exactly that
    // much room is accepted.
    if (to.GetFree() < load) {
      ScreenInfoBox("%s", GeneralTexts.get(298));
      continue;
    }
    if (ScreenQuestionBox("%s", GeneralTexts.get(299)) != 1) return;
    const uint32_t n = source.GetAmount(kind);
    // The goods arrive at the source's average price, which has to be read before DeleteItem takes
    // the stock away.
    to.AddItem(kind, n, source.GetAverageValue(kind));
    source.DeleteItem(kind, n);
    return;
  }
}

void move(LagerMenus& m, GoodsList& list) {
  const int16_t k = m.card.get_selected(688);
  if (k < 0 || k >= kGoodsKinds) return;
  PlayerLagerNode& w = warehouses();
  if (w.GetCount() == 1) {
    ScreenInfoBox("%s", GeneralTexts.get(296));
    return;
  }
  const LagerNode& l = w.GetLager(uint16_t(currentLager));
  const uint16_t n = l.GetAmount(uint16_t(k));
  // The total weight, cut to a whole number: 25 units of weight 0.5 make 12.5 and count as 12.
  const uint32_t load = uint32_t(float(n) * DiebesgutTable[k].weight);
  if (n == 0) {
    ScreenInfoBox("%s", GeneralTexts.get(294));
    return;
  }
  // Checked before the plan opens, so that the player is not sent to pick a target when no other
  // warehouse has the room.
  bool room = false;
  for (uint16_t i = 0; i < w.GetCount(); ++i)
    if (int16_t(i) != currentLager && w.GetLager(i).GetFree() > load) room = true;
  if (!room) {
    ScreenInfoBox("%s", GeneralTexts.get(295));
    return;
  }
  // The card and the base menu give way so that the plan can take the clicks; both are raised
  // again at the end, the card last and so on top.
  MenuScreen.hide(&m.card);
  MenuScreen.hide(&m.base);
  MenuScreen.to_front(&m.plan);   // the targets to pick from
  pick_target(m, uint16_t(k), load);
  MenuScreen.hide(&m.plan);
  // The time passes whether or not a target was taken, since pick_target reports nothing back.
  GameStatus->AddTime(0.5f);
  fill_card(m, list);
  MenuScreen.to_front(&m.base);
  MenuScreen.to_front(&m.card);
}

}  // namespace

uint16_t GuardRatingLine(uint32_t guards, uint16_t house_size) {
  // A location without building area has no rating to show: its lowest line.
  if (house_size == 0) return 278;
  const uint32_t g = guards < house_size ? guards : house_size;
  return uint16_t(278 + uint32_t(float(g) / float(house_size) * 5.0f));
}

uint32_t SalesRatioPercent(uint32_t proceeds, uint32_t base) {
  // Nothing sold this month shows 0.
  if (base == 0) return 0;
  // A double holds both 32-bit sums exactly before the division; 750 of 1000 gives 75.
  return uint32_t(double(proceeds) / double(base) * 100.0);
}

void LagerScreen() {
  if (!GameStatus || !Warehouses[CurrentPlayer()]) return;
  LagerMenus m;
  fill_plan(m.plan);
  LogFreeHeap("INITMEM: LAGER %lu");
  MenuScreen.add(&m.base, 0, 0);
  MenuScreen.add(&m.plan, 0, 0);
  MenuScreen.add(&m.card, 0, 0);
  MenuScreen.add(&m.summary, 0, 0);
  palette pal, pal2;
  ScreenPic[0].on();
  LoadPicture(47, &pal);
  ScreenPic[0].off();
  ScreenPic[1].on();
  LoadPicture(48, &pal2);
  ScreenPic[1].off();
  // The mask keeps the index inside the four film names; without a player record the first is
  // used.
  const uint16_t colour = Player[CurrentPlayer()] ? uint16_t(Player[CurrentPlayer()]->colour & 3) : 0;
  PlayerLagerNode& w = warehouses();
  for (uint16_t i = 0; i < w.GetCount(); ++i) {
    const int16_t p = w.GetLager(i).screenPos;
    if (p >= 0 && p < kMaxWarehouses) m.plan.assign_animation(kPlacePicture[p], 0, 0, kWarehouseFilm[colour]);
  }
  GoodsList list;
  // The cells get their full size before the row pointers are taken from them below.
  list.cells.assign(size_t(kGoodsKinds) * kEntryChars, 0);
  list.lines.resize(kGoodsKinds);
  list.visible.assign(kGoodsKinds, 0);
  for (size_t k = 0; k < kGoodsKinds; ++k) list.lines[k] = &list.cells[k * kEntryChars];

  mouse_hide();
  ShowScreenPage(MenuScreen, ScreenPic[0], pal, nullptr);
  mouse_hide();
  MenuScreen.to_front(&m.base);
  MenuScreen.to_front(&m.plan);
  mouse_show();
  // One width for each of the marks ^0 to ^3 that fill_goods puts into a row.
  set_tab_width(0, 90);
  set_tab_width(1, 145);
  set_tab_width(2, 185);
  set_tab_width(3, 240);
  // The variable outlives the screen, and an index left from an earlier visit could belong to
  // another player's list.
  currentLager = -1;

  for (;;) {
    const int16_t hit = MenuScreen.run();
    if (hit == -1) {
      // -1 goes back one level at a time: the summary closes first, then the card returns to the
      // plan, and only from the plan does the screen end.
      if (MenuScreen.is_shown(&m.summary)) {
        MenuScreen.hide(&m.summary);
      } else if (MenuScreen.is_shown(&m.card)) {
        MenuScreen.hide(&m.card);
        MenuScreen.to_front(&m.base);
        MenuScreen.to_front(&m.plan);
      } else {
        break;
      }
    } else if (hit > 0 && place_of_item(hit) >= 0 && MenuScreen.is_shown(&m.plan)) {
      const int16_t l = lager_at_place(place_of_item(hit));
      if (l >= 0) {
        currentLager = l;
        fill_card(m, list);
        HideMenus(MenuScreen, {&m.base, &m.plan});
        MenuScreen.to_front(&m.card);
      }
    } else if (hit == 685) {
      fill_summary(m.summary);
      MenuScreen.to_front(&m.summary);
    } else if (hit == 689 && currentLager >= 0) {
      sell(m, list);
    } else if (hit == 690 && currentLager >= 0) {
      move(m, list);
    } else if (hit == 717 || hit == 718) {
      // A reference into the player's record, so a step takes effect at once. The limits hold it
      // within 0 to 100; without the first, 0 would wrap to 255.
      uint8_t& t = w.sums.autoSaleThreshold;
      if (hit == 717 && t > 0) --t;
      if (hit == 718 && t < 100) ++t;
      m.summary.store_text(716, "%u", unsigned(t));
    }
    // Tested after each action, because selling and moving advance the clock.
    if (DepartmentDayOver()) break;
  }

  FadeOut();
  // The menus leave the stack before their animations and stored texts are freed.
  MenuScreen.remove(&m.base);
  MenuScreen.remove(&m.plan);
  MenuScreen.remove(&m.card);
  MenuScreen.remove(&m.summary);
  m.plan.free_animations();
  m.plan.free_stored_texts();
  m.card.free_stored_texts();
  m.summary.free_stored_texts();
  LogFreeHeap("ENDMEM: LAGER %lu");
}
