// The vehicle department: the market and the fleet by type, the cards, buying, repairs, the sale to a
// dealer or a private buyer, and the fleet statistic. Money moves on the books account.
#include <cstdio>
#include <vector>

#include "engine/core/qzerror.h"
#include "engine/core/qzrandom.h"
#include "engine/ui/qzmenu6.h"
#include "engine/video/qzfnt.h"
#include "engine/video/qzimg.h"
#include "engine/video/qzpal.h"
#include "game/crime/zekrimi.h"
#include "game/economy/zeeco.h"
#include "game/economy/zefahrze.h"
#include "game/economy/zescreen.h"
#include "game/frame/zeformats.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zeutils.h"
#include "game/media/zerepo.h"

namespace {

// Width of one list row in ListBuffers::cells. snprintf in fill_list gets the same width, so a
// longer row is cut to 39 characters plus the terminator.
constexpr size_t kEntryChars = 40;
constexpr int16_t kActivityTypeNames = 10;

// Both filters outlive a visit to the screen and go back to kAnyVehicleType, which matches all
// types, in FuhrparkScreenReset.
int16_t marketFilter = kAnyVehicleType;
int16_t fleetFilter = kAnyVehicleType;
// Positions in the market and the fleet, set by a click on a list row and read by the buy, repair
// and sale functions. A deletion shifts the later vehicles, so those functions check the position
// against the count first, and a completed purchase or sale hides the card that belonged to it.
uint16_t currentMarketVehicle = 0;
uint16_t currentFleetVehicle = 0;

// Indexed by vehicle type. Loaded on the first visit and kept when the screen closes.
images VehicleIcons;

// Backing store of one text list. The pointers in lines aim into cells, so a plain copy of this
// struct would still point into the cells of the source.
struct ListBuffers {
  std::vector<char> cells;
  std::vector<const char*> lines;
  std::vector<uint8_t> visible;
  // Called with the full capacity of the market or the fleet, so a purchase needs no reallocation
  // that would move the rows. Row 2, for example, starts at cells[80].
  void make(size_t n) {
    cells.assign(n * kEntryChars, 0);
    lines.assign(n, nullptr);
    visible.assign(n, 0);
    for (size_t i = 0; i < n; ++i) lines[i] = &cells[i * kEntryChars];
  }
};
ListBuffers MarketList, FleetList;

struct FleetMenus {
  menu& base = GameMenu(17);
  menu& market = GameMenu(18);
  menu& fleet = GameMenu(19);
  menu& offer = GameMenu(20);
  menu& own = GameMenu(21);
  menu& statistic = GameMenu(22);
};

// Looks the fleet up afresh for the current player. The pointer must be set, which FuhrparkScreen
// checks on entry.
FuhrparkNode& fleet() { return *Fleet[CurrentPlayer()]; }
PlayerNode& player() { return *Player[CurrentPlayer()]; }

// For texts that serve as a format string themselves. Texts without arguments are printed through
// "%s" instead.
const char* general(int16_t line) { return checked_format(kGeneralTextsId, line, GeneralTexts.get(line)); }
const char* condition_word(uint16_t condition) { return GeneralTexts.get(int16_t(24 + ZustandIndex(condition))); }

// Finds the kind of the activity a busy vehicle is tied to, for the refusal messages. Gives an
// empty string when the player has no activity list, the id is not found or the type has no name.
const char* activity_type(int16_t id) {
  PlayerActivitiesNode* a = Activities[CurrentPlayer()];
  const int16_t nr = a ? a->FindActivityNr(id) : -1;
  const text& names = EconomyText(kActivityTypeNames);
  if (nr < 0 || a->Get(nr).type + 1 > names.count()) return "";
  return names.get(int16_t(a->Get(nr).type + 1));
}

// Writes one row per vehicle and hides those the filter rejects instead of leaving them out. That
// keeps the row number equal to the vehicle's position, which FuhrparkScreen relies on when a row
// is clicked. The count must not exceed what make() was given.
void fill_list(ListBuffers& b, int16_t filter, uint16_t count, Fahrzeug& (*at)(uint16_t), bool fleet_list) {
  for (uint16_t i = 0; i < count; ++i) {
    const Fahrzeug& v = at(i);
    // The condition of a vehicle under repair is withheld in the fleet list, as it is on the card.
    const char* word = fleet_list && v.state == 'R' ? "??" : condition_word(v.condition);
    std::snprintf(&b.cells[size_t(i) * kEntryChars], kEntryChars, "%s^0%s", v.typeName, word);
    b.visible[i] = filter == kAnyVehicleType || v.type == filter;
  }
  // Rows left over from a longer list must be hidden, since their old text stays in cells.
  for (size_t i = count; i < b.visible.size(); ++i) b.visible[i] = 0;
}

Fahrzeug& market_at(uint16_t i) { return VehicleMarket->GetFahrzeug(i); }
Fahrzeug& fleet_at(uint16_t i) { return fleet().GetFahrzeug(i); }

const char* type_name(int16_t type) {
  return type >= 0 && type < kAnyVehicleType ? VehicleTemplate(uint16_t(type)).typeName : GeneralTexts.get(453);
}

// Needed after each change to the market, the fleet, a filter or a vehicle's repair state, because
// the rows hold text copied from the vehicles. Both lists are redone together, since a purchase
// moves a vehicle from one to the other.
void rebuild_lists(FleetMenus& m) {
  fill_list(MarketList, marketFilter, VehicleMarket->GetCount(), market_at, false);
  fill_list(FleetList, fleetFilter, fleet().GetCount(), fleet_at, true);
  m.market.assign_textlist(104, MarketList.lines.data(), int16_t(VehicleMarket->GetCount()), MarketList.visible.data(),
                           -1, nullptr);
  m.fleet.assign_textlist(109, FleetList.lines.data(), int16_t(fleet().GetCount()), FleetList.visible.data(), -1,
                          nullptr);
  m.market.reset_list(104);
  m.fleet.reset_list(109);
  m.market.assign_text(130, type_name(marketFilter));
  m.fleet.assign_text(132, type_name(fleetFilter));
}

// Menu item numbers of the fields on a card. The offer card and the card of an own vehicle show
// the same fields under different numbers, so fill_card serves both through this table.
struct CardItems {
  int16_t picture, name, feature, weight, seats, payload, cost, price, condition, value, speed;
};
constexpr CardItems kOfferCard = {112, 133, 134, 123, 124, 125, 120, 126, 127, 128, 129};
constexpr CardItems kOwnCard = {154, 147, 153, 144, 145, 146, 149, 152, 150, 151, 148};

void fill_card(menu& m, const CardItems& c, const Fahrzeug& v) {
  // A type without an icon gets no new picture, which keeps the index inside VehicleIcons.
  if (v.type < VehicleIcons.count()) m.assign_image(c.picture, VehicleIcons.get(int16_t(v.type)), -2, -2);
  m.store_text(c.name, "%s", v.typeName);
  m.store_text(c.feature, "%s", v.feature == 1 ? GeneralTexts.get(34) : "");
  m.store_text(c.weight, "%s", OutFormatGewicht1(v.weight));
  m.store_text(c.seats, "%u", unsigned(v.seats));
  m.store_text(c.payload, "%s", OutFormatGewicht1(v.payload));
  m.store_text(c.cost, "%s", OutFormatGeld1(int32_t(v.runningCost)));
  m.store_text(c.price, "%s", OutFormatGeld1(int32_t(v.price)));
  m.store_text(c.condition, "%s", v.state == 'R' ? "??" : condition_word(v.condition));
  m.store_text(c.value, "%s", OutFormatGeld1(int32_t(v.value)));
  m.store_text(c.speed, "%s", OutFormatTempo1(v.speed));
}

// Adds up the fleet once and stores the results as text, so the page shows the state at the moment
// it is opened. Averages are whole numbers rounded down: conditions 80, 70 and 45 give 195 / 3 =
// 65. An empty fleet shows zeros, as each division is guarded by n.
void fill_statistic(menu& s) {
  FuhrparkNode& f = fleet();
  const uint32_t n = f.GetCount();
  uint32_t condition = 0, seats = 0, payload = 0, repair = 0, busy = 0;
  for (uint16_t i = 0; i < n; ++i) {
    const Fahrzeug& v = f.GetFahrzeug(i);
    condition += v.condition;
    seats += v.seats;
    payload += v.payload;
    repair += v.state == 'R';
    busy += v.state == 'E';
  }
  s.store_text(169, "%u", unsigned(n));
  s.store_text(351, "%s", OutFormatGeld1(int32_t(f.GetCosts())));
  s.store_text(170, "%s", OutFormatGeld1(int32_t(f.GetValue())));
  s.store_text(171, "%s", condition_word(uint16_t(n ? condition / n : 0)));
  s.store_text(172, "%lu", (unsigned long)seats);
  s.store_text(173, "%lu", (unsigned long)(n ? seats / n : 0));
  s.store_text(174, "%s", OutFormatGewicht1(payload));
  s.store_text(175, "%s", OutFormatGewicht1(n ? payload / n : 0));
  s.store_text(176, "%lu", (unsigned long)repair);
  s.store_text(177, "%2.0f \x15", n ? double(repair) / double(n) * 100.0 : 0.0);
  s.store_text(178, "%lu", (unsigned long)busy);
  s.store_text(179, "%2.0f \x15", n ? double(busy) / double(n) * 100.0 : 0.0);
}

void money_report(int16_t line, uint32_t amount) {
  Reports[CurrentPlayer()]->AddFormatted(2, Today(), checked_format(kReportTextsId, line, ReportTexts.get(line)),
                                         OutFormatGeld1(int32_t(amount)));
}

void buy(FleetMenus& m) {
  if (currentMarketVehicle >= VehicleMarket->GetCount()) return;
  // Taken by value, so the vehicle handed to the fleet does not depend on the market entry that is
  // deleted afterwards.
  const Fahrzeug v = VehicleMarket->GetFahrzeug(currentMarketVehicle);
  if (uint32_t(player().GetGeld()) < v.value) {   // unsigned: a negative balance does not stop it
    ScreenInfoBox("%s", GeneralTexts.get(35));
    return;
  }
  // A full fleet takes no further vehicle: refused before any money moves.
  if (fleet().GetCount() >= kFleetVehicles) {
    ScreenInfoBox("%s", GeneralTexts.get(kFleetFullText));
    return;
  }
  // An answer other than 1 leaves before money, fleet, market or clock are touched.
  if (ScreenQuestionBox(general(36), OutFormatGeld1(int32_t(v.value))) != 1) return;
  money_report(156, v.value);
  player().SubGeld(int32_t(v.value));
  player().month[MC_VEHICLE_PURCHASES] += v.value;
  fleet().Add(v);
  // From here on currentMarketVehicle may name another vehicle, so the offer card is hidden before
  // the player can act on it again.
  VehicleMarket->Delete(currentMarketVehicle);
  GameStatus->AddTime(0.75f);
  MenuScreen.hide(&m.offer);
  rebuild_lists(m);
}

// Busy vehicles and those already in repair are turned away first. Then the cost is drawn, the
// balance checked and the player asked. Money and state change after the last consent, so each
// earlier return leaves the vehicle as it was.
void repair(FleetMenus& m) {
  if (currentFleetVehicle >= fleet().GetCount()) return;
  Fahrzeug& v = fleet().GetFahrzeug(currentFleetVehicle);
  if (v.state == 'E') {
    ScreenInfoBox(general(110), activity_type(v.activityId));
    return;
  }
  if (v.state == 'R') {
    ScreenInfoBox(general(62), OutFormatTage1(v.repairDays));
    return;
  }
  // A vehicle with a condition index above 2 needs an extra confirmation before a price is worked
  // out.
  if (v.GetZustandIndex() > 2 && ScreenQuestionBox("%s", GeneralTexts.get(50)) != 1) return;
  // The draw runs from 0 to 14, which makes the cost 7 to 21 percent of the price. It is drawn
  // anew on each request.
  const uint32_t cost = RepairCost(v.price, uint16_t(random(15)));
  const uint16_t days = RepairDays(v.price, VehicleTemplate(16).price);
  if (uint32_t(player().GetGeld()) < cost) {
    ScreenInfoBox("%s", GeneralTexts.get(int16_t(51 + random(4))));
    return;
  }
  const int16_t ask = int16_t(55 + random(4));
  if (ScreenQuestionBox(general(ask), OutFormatGeld1(int32_t(cost)), OutFormatGeld2(int32_t(v.value))) != 1) {
    ScreenInfoBox("%s", GeneralTexts.get(59));
    return;
  }
  v.repairDays = days;
  v.state = 'R';
  player().SubGeld(int32_t(cost));
  player().month[MC_VEHICLE_REPAIRS] += cost;
  money_report(157, cost);
  ScreenInfoBox(general(int16_t(60 + random(2))), OutFormatTage1(days));
  GameStatus->AddTime(0.5f);
  rebuild_lists(m);
  // v still refers to the same entry, since a repair adds and removes no vehicle. The card is
  // refilled to show the hidden condition.
  fill_card(m.own, kOwnCard, v);
}

void sell_to_dealer(FleetMenus& m) {
  if (currentFleetVehicle >= fleet().GetCount()) return;
  const Fahrzeug& v = fleet().GetFahrzeug(currentFleetVehicle);
  if (v.state == 'E') {
    ScreenInfoBox(general(109), activity_type(v.activityId));
    return;
  }
  if (v.state == 'R') {
    ScreenInfoBox(general(67), OutFormatTage1(v.repairDays));
    return;
  }
  // The dealer pays 20 to 69 percent of the value: at 50,000 and a draw of 30 that is 25,000. The
  // product is formed in 64 bits so a high value cannot wrap.
  const uint32_t offer = uint32_t(uint64_t(v.value) * uint64_t(random(50) + 20) / 100);
  if (ScreenQuestionBox(general(43), OutFormatGeld1(int32_t(offer)), OutFormatGeld2(int32_t(v.value))) != 1) {
    ScreenInfoBox("%s", GeneralTexts.get(v.condition > 29 ? 48 : 44));
    return;
  }
  player().AddGeld(int32_t(offer));
  player().month[MC_VEHICLE_DEALER_SALES] += offer;
  money_report(154, offer);
  // v refers into the fleet, so nothing may read it after this call. The value and the condition
  // are used before it.
  fleet().Delete(currentFleetVehicle);
  ScreenInfoBox("%s", GeneralTexts.get(int16_t(45 + random(3))));
  GameStatus->AddTime(0.5f);
  rebuild_lists(m);
  MenuScreen.hide(&m.own);
}

// The outcome depends on how much of its price the vehicle is still worth. A first refusal is
// remembered in saleRefusals, and after that each further attempt here fails as well.
void sell_privately(FleetMenus& m) {
  if (currentFleetVehicle >= fleet().GetCount()) return;
  Fahrzeug& v = fleet().GetFahrzeug(currentFleetVehicle);
  if (v.state == 'E') {
    ScreenInfoBox(general(108), activity_type(v.activityId));
    return;
  }
  if (v.state == 'R') {
    ScreenInfoBox(general(66), OutFormatTage1(v.repairDays));
    return;
  }
  // The time is spent before the outcome is known, so a failed attempt or a declined offer costs
  // it too.
  GameStatus->AddTime(0.5f);
  // Value as a percentage of the price: 30,000 of 40,000 gives 75, and a draw from 0 to 75 finds a
  // buyer. A price of zero gives chance 0, which only a draw of 0 meets.
  const uint32_t chance = v.price ? uint32_t(uint64_t(v.value) * 100 / v.price) : 0;
  const uint32_t r = uint32_t(random(100));
  if (v.saleRefusals != 0 || r > chance) {
    ScreenInfoBox("%s", GeneralTexts.get(int16_t(37 + v.saleRefusals)));
    if (v.saleRefusals < 3) ++v.saleRefusals;
    return;
  }
  const int64_t offer = PrivateSaleOffer(v.value, int16_t(random(30)));
  // Turning down the offer does not count as a refusal, so the player may try again and get
  // another draw.
  if (ScreenQuestionBox(general(41), OutFormatGeld1(int32_t(offer)), OutFormatGeld2(int32_t(v.value))) != 1) return;
  player().AddGeld(int32_t(offer));
  player().month[MC_VEHICLE_PRIVATE_SALES] += uint32_t(offer);
  money_report(153, uint32_t(offer));
  fleet().Delete(currentFleetVehicle);
  // offer is a local value and may still be shown, although the vehicle itself is gone.
  ScreenInfoBox(general(42), OutFormatGeld1(int32_t(offer)));
  rebuild_lists(m);
  MenuScreen.hide(&m.own);
}

void set_filter(menu& list_menu, int16_t chooser, int16_t& filter) {
  const int16_t shown = get_visible_listitem(list_menu, chooser, 0);
  // The chooser entries stand for the types, with kAnyVehicleType as the last one. Anything
  // outside that range leaves the filter unchanged.
  if (shown < 0 || shown > kAnyVehicleType) return;
  filter = shown;
}

}  // namespace

// The cost is 7 percent plus the draw, rounded down: a price of 50,000 with draw 3 gives 10
// percent, 5,000.
uint32_t RepairCost(uint32_t price, uint16_t draw) {
  // In 32 bits: a 16-bit cost wraps above a price of about 312,000.
  return uint32_t(uint64_t(price) * (draw + 7u) / 100u);
}

// Scales with the price: a vehicle priced like type 16 takes 15 + 1 = 16 days, one at half that
// price 8.5, cut to 8. The added 1 keeps cheap vehicles at one day or more.
uint16_t RepairDays(uint32_t price, uint32_t price_of_type16) {
  if (price_of_type16 == 0) return 1;
  return uint16_t(float(price) / float(price_of_type16) * 15.0f + 1.0f);
}

int64_t PrivateSaleOffer(uint32_t value, int16_t draw) {
  // The cast cuts toward zero, so draw 0 gives -22 and draw 29 gives 6, while 22 and 23 both give
  // 0. For a value of 20,000 the offers run from 15,600 to 21,200.
  const int64_t d = int64_t(float(draw) - 22.5f);
  return int64_t(value) + int64_t(value) * d / 100;
}

// Prepares the lists and menus, then handles one menu hit per pass until the player leaves or the
// day is over. The row buffers must be made before rebuild_lists, which writes into them.
void FuhrparkScreen() {
  if (!GameStatus || !VehicleMarket || !Fleet[CurrentPlayer()]) return;
  LogFreeHeap("INITMEM FUHRPARK %lu");
  if (VehicleIcons.count() == 0) VehicleIcons.load(360);
  MarketList.make(kMarketVehicles);
  FleetList.make(kFleetVehicles);
  currentMarketVehicle = 0;
  currentFleetVehicle = 0;
  palette pal, pal2;
  ScreenPic[0].on();
  LoadPicture(1, &pal);
  ScreenPic[0].off();
  ScreenPic[1].on();
  LoadPicture(2, &pal2);
  ScreenPic[1].off();
  FleetMenus m;
  for (menu* x : {&m.base, &m.market, &m.own, &m.offer, &m.statistic, &m.fleet}) MenuScreen.add(x, 0, 0);
  m.market.assign_imagelist(107, &VehicleIcons, nullptr);
  m.market.assign_selected(107, marketFilter);
  m.fleet.assign_imagelist(110, &VehicleIcons, nullptr);
  m.fleet.assign_selected(110, fleetFilter);
  m.fleet.assign_text(131, GeneralTexts.get(453));
  m.market.assign_text(106, GeneralTexts.get(453));
  set_tab_width(0, 60);
  rebuild_lists(m);
  RedrawScreenPage(MenuScreen, ScreenPic[0], pal);
  MenuScreen.to_front(&m.base);

  for (;;) {
    const int16_t hit = MenuScreen.run();
    if (hit == -1) {
      // The first -1 closes whatever is open above the base menu. With nothing left open, it
      // leaves the screen.
      if (!AnyMenuShown(MenuScreen, {&m.market, &m.own, &m.offer, &m.fleet, &m.statistic})) break;
      HideMenus(MenuScreen, {&m.market, &m.own, &m.offer, &m.fleet, &m.statistic});
    } else if (hit == 101) {
      HideMenus(MenuScreen, {&m.own, &m.fleet, &m.offer, &m.statistic});
      MenuScreen.to_front(&m.market);
    } else if (hit == 102) {
      HideMenus(MenuScreen, {&m.market, &m.own, &m.offer, &m.statistic});
      MenuScreen.to_front(&m.fleet);
    } else if (hit == 103) {
      // Filled before the page comes to the front, so old figures are not shown.
      fill_statistic(m.statistic);
      HideMenus(MenuScreen, {&m.own, &m.fleet, &m.offer, &m.market});
      MenuScreen.to_front(&m.statistic);
    } else if (hit == 104) {
      const int16_t s = m.market.get_selected(104);
      // The row number is used directly as the position in the market. A negative value or one
      // past the count is ignored.
      if (s >= 0 && s < VehicleMarket->GetCount()) {
        currentMarketVehicle = uint16_t(s);
        fill_card(m.offer, kOfferCard, VehicleMarket->GetFahrzeug(currentMarketVehicle));
        MenuScreen.to_front(&m.offer);
      }
    } else if (hit == 109) {
      const int16_t s = m.fleet.get_selected(109);
      if (s >= 0 && s < fleet().GetCount()) {
        currentFleetVehicle = uint16_t(s);
        fill_card(m.own, kOwnCard, fleet().GetFahrzeug(currentFleetVehicle));
        MenuScreen.to_front(&m.own);
      }
    } else if (hit == 107) {
      set_filter(m.market, 107, marketFilter);
      rebuild_lists(m);
    } else if (hit == 110) {
      set_filter(m.fleet, 110, fleetFilter);
      rebuild_lists(m);
    } else if (hit == 121) {
      buy(m);
    } else if (hit == 82) {
      repair(m);
    } else if (hit == 155) {
      sell_to_dealer(m);
    } else if (hit == 156) {
      sell_privately(m);
    }
    // Checked after each hit, because buying, repairing and selling advance the clock and may end
    // the day.
    if (DepartmentDayOver()) break;
  }

  FadeOut();
  MarketList = ListBuffers{};
  FleetList = ListBuffers{};
  for (menu* x : {&m.base, &m.market, &m.own, &m.offer, &m.statistic, &m.fleet}) MenuScreen.remove(x);
  LogFreeHeap("EXITMEM FUHRPARK %lu");
}

// Clears just the filters. The positions and row buffers are set up again each time the screen
// opens.
void FuhrparkScreenReset() {
  marketFilter = kAnyVehicleType;
  fleetFilter = kAnyVehicleType;
}
