// The real-estate department's screens: the ads, the list of the own properties, the map pick, the
// property dialog and its seven actions (letting, the tenant, a business, permits, building,
// demolition, buying and offering for sale).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/qzrandom.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzfnt.h"
#include "engine/video/qzimg.h"
#include "engine/video/qzpal.h"
#include "game/city/map.h"
#include "game/city/zecity.h"
#include "game/city/zeimmobi.h"
#include "game/city/zemap.h"
#include "game/crime/zekrimi.h"
#include "game/crime/zeschutz.h"
#include "game/economy/zebestec.h"
#include "game/economy/zeeco.h"
#include "game/economy/zelager.h"
#include "game/economy/zescreen.h"
#include "game/frame/zeformats.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zerating.h"
#include "game/frame/zeutils.h"
#include "game/media/zeereig.h"
#include "game/media/zenews.h"
#include "game/media/zepaper.h"
#include "game/media/zepapscr.h"
#include "game/media/zerepo.h"

namespace {

// The labels of the screen's menus: lines of the real-estate screen text.
constexpr int16_t kLabelText = 438;
// Text ids for NameLine. Quarters, owner colours and business kinds count from 0 and are looked up
// at their number + 1; house types and streets are looked up unchanged.
constexpr int16_t kHouseTypes = 409, kStreets = 400, kQuarters = 13, kOwners = 12, kBusinesses = 417;
constexpr int16_t kBusinessIcons = 418;
// Width of one row in the property list's text block. fill_list() writes with this limit, so a
// long row is cut and does not run into the next one.
constexpr size_t kLineChars = 100;

// Items of the department's menus.
enum : int16_t {
  kAds = 335, kOwnList = 336, kMapPick = 337, kListEntry = 339, kKindBack = 340, kKindNext = 341,
  kKindName = 3450, kListTitle = 3451,
  // the sheet
  kSheetImage = 3401, kSheetType = 3402, kSheetStreet = 3403, kSheetQuarter = 3404, kSheetYear = 3405,
  kSheetValue = 3406, kSheetOwner = 3407, kSheetArea = 3408, kSheetLot = 3409, kSheetBought = 3410,
  kSheetCosts = 3411, kSheetPermit = 3412, kSheetState = 3413,   // 3413..3417
  // sale offer
  kSaleValue = 3501, kSaleFee = 3502, kSaleLower = 3503, kSalePrice = 3504, kSaleRaise = 3505, kSaleConfirm = 3506,
  kSaleWithdraw = 3507,
  // letting
  kLetStandard = 3801, kLetCost = 3802, kLetRunning = 3803, kLetLower = 3804, kLetRent = 3805, kLetRaise = 3806,
  kLetConfirm = 3807, kLetWithdraw = 3808,
  // the tenant
  kTenantStart = 3901, kTenantPeriod = 3902, kTenantNotice = 3903, kTenantRent = 3904, kTenantCrime = 3905,
  kTenantGiveNotice = 3906,
  // business
  kBizInvest = 4101, kBizStart = 4102, kBizIncomeTotal = 4103, kBizCostsTotal = 4104, kBizDifference = 4105,
  kBizIncome = 4106, kBizCosts = 4107, kBizOpen = 4108,
  // permit
  kPermitIcon = 4701, kPermitName = 4702, kPermitBack = 4703, kPermitNext = 4704, kPermitApply = 4705,
  // construction
  kBuildImage = 4501, kBuildName = 4502, kBuildBack = 4503, kBuildNext = 4504, kBuildOption = 4505,
  kBuildLess = 4506, kBuildMore = 4507, kBuildArea = 4508, kBuildLot = 4509, kBuildDays = 4510, kBuildPrice = 4511,
  kBuildFee = 4512, kBuildPermit = 4513, kBuildConfirm = 4514,
  // demolition
  kDemYear = 4601, kDemArea = 4602, kDemOption = 4603, kDemLess = 4604, kDemMore = 4605, kDemDays = 4606,
  kDemPrice = 4607, kDemFee = 4608, kDemConfirm = 4609, kBuildOptionName = 4515, kDemOptionName = 4610,
  // the dialogs' titles
  kSaleTitle = 3500, kLetTitle = 3800, kTenantTitle = 3900, kBizTitle = 4100, kPermitTitle = 4700, kBuildTitle = 4500,
  kDemTitle = 4600,
};
// The sheet's four action buttons, by place and not by action. Which action a place holds at the
// moment is kept in the actions array that fill_actions() fills.
constexpr int16_t kActionItems[4] = {22, 28, 29, 35};
// Indexed by the action number 0..6, like the offsets in kActionDy. The order has to match the
// table in PropertyActions() and the switch in PropertyDialog().
constexpr const char* kActionFilm[7] = {"I_IMMMIE", "I_IMMKUE", "I_IMMBET", "I_IMMBAU", "I_IMMABR", "I_IMMKAU", "I_IMMVER"};
constexpr int16_t kActionDy[7] = {0, -8, 0, 0, 0, -8, -6};
// Both film tables are indexed by the option 0..3, so they run in step with kOptionDuration and
// kOptionCost.
constexpr const char* kBuildFilm[4] = {"I_BAUU01", "I_BAUU02", "I_BAUU03", "I_BAUU04"};
constexpr const char* kDemolishFilm[4] = {"I_ABRI01", "I_ABRI02", "I_ABRI03", "I_ABRI04"};

// The lines of the label text, by what they name.
enum Label : int16_t {
  // The values run on from 11 and are used directly as line numbers of the label text. A name put
  // in the middle moves every later one, so the text has to change with it.
  L_YEAR = 11, L_VALUE, L_OWNER, L_AREA, L_LOT, L_BOUGHT, L_COSTS, L_FEE, L_PRICE, L_RENT_STANDARD, L_RUNNING,
  L_LEASE_START, L_NOTICE_PERIOD, L_RENT, L_INVEST, L_BIZ_START, L_INCOME_TOTAL, L_COSTS_TOTAL, L_DIFFERENCE,
  L_INCOME, L_MONTH_COSTS, L_DAYS, L_AMOUNT, L_AUTHORITY, L_OFFER, L_WITHDRAW, L_CRIME, L_GIVE_NOTICE,
  L_OPEN, L_CLOSE, L_APPLY, L_BUILD, L_DEMOLISH, L_PERMIT, L_ADS, L_OWN, L_MAP, L_LIST_TITLE, L_MONTHS,
  L_TITLE_SALE, L_TITLE_LET, L_TITLE_TENANT, L_TITLE_BUSINESS, L_TITLE_PERMIT, L_TITLE_BUILD, L_TITLE_DEMOLISH,
  L_OPTION,   // four option names
  // The + 4 leaves room for the option names, which have no constants of their own beyond the
  // first: the dialogs read them as L_OPTION + option.
  L_MINUS_1000 = L_OPTION + 4, L_PLUS_1000, L_MINUS_100, L_PLUS_100, L_BACK, L_NEXT, L_LESS, L_MORE,
};

constexpr int16_t kMenuNumbers[11] = {11, 72, 31, 34, 35, 38, 39, 41, 45, 46, 47};

// Holds references only. PropertyDialog, MapPickProperty and ImmobilienScreen each build their own
// set, and the nesting works because the same numbers stand for the same menus.
struct EstateMenus {
  menu& bar = GameMenu(11);
  menu& kinds = GameMenu(72);
  menu& list = GameMenu(31);
  menu& sheet = GameMenu(34);
  menu& sale = GameMenu(35);
  menu& let = GameMenu(38);
  menu& tenant = GameMenu(39);
  menu& business = GameMenu(41);
  menu& build = GameMenu(45);
  menu& demolish = GameMenu(46);
  menu& permit = GameMenu(47);
};

// How many entry points hold the menus right now. They run inside each other, for example
// department, map pick and property dialog, which makes 3; only the outermost one adds and removes
// the menus.
int menus_added = 0;
tenant_crime_planner crime_planner = nullptr;
palette screen_palette;
// Tell nested dialogs what lies underneath them. After a foreign screen the department page may be
// drawn again only if it is open and the map does not cover it.
bool screen_open = false, map_open = false;
images business_icons;

uint16_t me() { return CurrentPlayer(); }
PlayerNode& player() { return *Player[me()]; }
int64_t money() { return player().GetGeld(); }

std::string label(int16_t line) { return NameLine(kLabelText, line); }
std::string amount(int64_t v) { return OutFormatGeld1(int32_t(v)); }
std::string number(long v) { return std::to_string(v); }
std::string date_text(const Date& d) {
  char b[24];
  std::snprintf(b, sizeof b, "%d.%d.%d", int(d.day), int(d.month), int(d.year));
  return b;
}
std::string type_name(int type) { return NameLine(kHouseTypes, type); }
std::string type_name(const Location& l) { return type_name(l.house_type); }
std::string street_name(const Location& l) { return NameLine(kStreets, l.street); }
// Takes the category mask and not the bit number. The permit dialog already has the number and
// looks up the name at n + 1 itself.
std::string business_name(uint32_t category) { return NameLine(kBusinesses, BitNumber(category) + 1); }

std::string general(int16_t line, const std::vector<std::string>& args = {}) {
  return FormatLine(GeneralTexts, kGeneralTextsId, line, args);
}
// The finished text is passed as an argument to "%s", so a percent sign inside it is not read as a
// format.
int16_t info(int16_t line, const std::vector<std::string>& args = {}) {
  return ScreenInfoBox("%s", general(line, args).c_str());
}
// Only a result of 1 counts as consent; anything else is taken as no.
bool ask(int16_t line, const std::vector<std::string>& args = {}) {
  return ScreenQuestionBox("%s", general(line, args).c_str()) == 1;
}
void report(int16_t category, int16_t line, const std::vector<std::string>& args) {
  if (!Reports[me()]) return;
  Reports[me()]->AddFormatted(category, Today(), "%s", FormatLine(ReportTexts, kReportTextsId, line, args).c_str());
}
// Type, street and id: what most reports name.
std::vector<std::string> where(const Location& l) { return {type_name(l), street_name(l), number(l.id)}; }
std::vector<std::string> where(const Location& l, const std::string& more) {
  std::vector<std::string> v = where(l);
  v.push_back(more);
  return v;
}

void pass_time(float hours) {
  if (GameStatus) GameStatus->AddTime(hours);
}
void popularity(float delta) {
  if (Rating) Rating->ChangePopularity(int16_t(me()), delta);
}
// Takes the money and books the same sum under one month figure, so both stay in step. The balance
// is not tested here: callers compare the sum with money() first.
void pay(uint32_t sum, int month_figure) {
  player().SubGeld(int32_t(sum));
  player().month[month_figure] += sum;
}
// Flag and mark belong together, because the map pick looks at the mark to decide on a new view.
// build() and demolish() call set_flag with more arguments and therefore set the mark themselves.
void map_flag(const Location& l, int flag) {
  if (Map) Map->set_flag(l.id, flag);
  PropertyMapChanged = true;
}
Date days_from_today(int days) {
  Date d;
  Today().Plus(uint16_t(days), d);
  return d;
}
// A missing bribery record counts as level 0, which means the full authority's fee.
uint16_t bribery_level() { return Bribery[1] ? Bribery[1]->GetLevel() : 0; }

void set_line(menu& m, int16_t id, Label l, const std::string& value) {
  m.store_text(id, "%s %s", label(l).c_str(), value.c_str());
}

// Runs the dialog menu on top of the others until a hit that handle() takes as the end, the right
// button or the day's end.
template <class Handle>
void run_dialog(menu& m, Handle handle) {
  MenuScreen.to_front(&m);
  for (;;) {
    const int16_t hit = MenuScreen.run();
    // handle() gets positive hits only, and -1 closes without asking it. The day is tested after
    // handle(), so a dialog that stays open still closes once an action has used up the day.
    if (hit == -1 || (hit > 0 && handle(hit)) || DepartmentDayOver()) break;
  }
  // The menu is only hidden and stays known to MenuScreen, so the next to_front() can show it
  // again; remove_menus() takes it out for good.
  MenuScreen.hide(&m);
}

void show_film(menu& m, int16_t id, const char* film) {
  // The film of the previous option is freed before the new one takes its item. The redraw sits
  // here too, so a fill() that ends with this call shows its texts without a redraw of its own.
  m.free_animations();
  m.assign_animation(id, 0, 0, film);
  if (MenuScreen.is_shown(&m)) m.redraw();
}

// The department's two pages into the work pictures (the map and the newspaper use them too).
void load_pictures() {
  // The second page's palette is read into a local and dropped. screen_palette has to hold the
  // first page's colours, because that is the page the department shows.
  palette back;
  ScreenPic[0].on();
  LoadPicture(3, &screen_palette);
  ScreenPic[0].off();
  ScreenPic[1].on();
  LoadPicture(4, &back);
  ScreenPic[1].off();
}

// ---------------------------------------------------------------- sale offer and buying

void buy(EstateMenus&, Location& l) {
  const uint32_t price = l.offer_price;
  // Passing 0 warehouses narrows this first test to the money. The warehouse limit follows after
  // the player has agreed, when the number of stores is looked up.
  if (BuyRefusal(l, money(), 0) != 0) {
    info(113);
    return;
  }
  const bool yes = BuyQuestion(l) == 115 ? ask(115, {amount(price)}) : ask(114, {type_name(l), amount(price)});
  if (!yes) return;
  PlayerLagerNode* stores = Warehouses[me()];
  if (l.category == 64) {
    if (BuyRefusal(l, money(), stores ? stores->GetCount() : 0) == 332) {
      info(332, {number(kMaxWarehouses)});
      return;
    }
    if (stores) stores->AddLager(l.id, WarehouseCapacity(l));
  }
  if (ProtectedOnPurchase(l) && Protection[me()]) Protection[me()]->AddLocation(l.id);
  l.purchase_price = price;
  l.owner = int16_t(me());
  // The seller's sale offer, lease and building work end with the purchase. Left standing, they
  // would steer PropertyStatusText() and PropertyActions() for the new owner.
  l.sale_days = 0;
  l.for_sale = 0;
  l.lease_offer_days = 0;
  l.leased = 0;
  l.rent = 0;
  // The location id is the key of a property ad, and the department opens the dialog for the key
  // of a picked ad. The ad therefore goes together with the offer.
  if (NewsPaper) NewsPaper->DeleteArticleByKey(1, l.id);
  l.purchase_date = Today();
  l.under_construction = 0;
  l.being_demolished = 0;
  // The first real-estate figure takes purchases, + 1 the costs of sale and letting offers, + 2
  // construction, + 3 demolition and + 4 the authority's fees.
  pay(price, MC_REAL_ESTATE_FIRST);
  if (Map) Map->set_owner(l.id, player().GetColor());
  map_flag(l, 0);
  report(2, 130, {amount(price)});
  report(0, 131, where(l));
  if (Events) Events->PlayerPropertyArticle(int16_t(me()), 0, 0);
  popularity(10.0f);
  pass_time(1.0f);
}

// Serves both a new offer and a change to a running one. Which of the two it is gets fixed on
// entry in offered, and decides on the fee, the starting price, the days and the withdraw button.
void offer_for_sale(EstateMenus& m, Location& l) {
  const uint32_t value = l.value, limit = SalePriceLimit(value), fee = SaleFee(value);
  const bool offered = l.for_sale != 0;
  // The offer counts its days down: what is left is saleDays itself.
  if (offered && !ask(119, {number(l.sale_days), amount(l.offer_price)})) return;
  uint32_t price = offered ? l.offer_price : l.purchase_price;
  // Ten digits and the closing zero, enough for the largest 32-bit number, 4294967295. The input
  // item works in this buffer and the handler reads it after a hit, so it has to live as long as
  // the dialog.
  char typed[11];
  menu& s = m.sale;
  set_line(s, kSaleValue, L_VALUE, amount(value));
  s.store_text(kSaleFee, "%s %s", label(L_FEE).c_str(), offered ? general(127).c_str() : amount(fee).c_str());
  s.store_text(kSaleConfirm, "%s", label(L_OFFER).c_str());
  s.store_text(kSaleWithdraw, "%s", label(L_WITHDRAW).c_str());
  s.set_active(kSaleWithdraw, offered);
  // Puts the price in force back into the input line. Typed text that could not be read or went
  // past the limit is replaced that way.
  auto fill = [&] {
    std::snprintf(typed, sizeof typed, "%lu", (unsigned long)price);
    s.assign_inputbuffer(kSalePrice, typed, 10);
    if (MenuScreen.is_shown(&s)) s.redraw();
  };
  fill();
  run_dialog(s, [&](int16_t hit) {
    if (hit == kSaleLower) {
      // The price is unsigned, so the test comes before the subtraction: 500 goes to 0 and does
      // not wrap to a huge sum.
      price = price >= 1000 ? price - 1000 : 0;
    } else if (hit == kSaleRaise) {
      // Stops exactly at the limit: a value of 10000 allows 15000, and raising 14500 gives 15000.
      price = price + 1000 > limit ? limit : price + 1000;
    } else if (hit == kSalePrice) {
      uint32_t v = 0;
      if (ParseWholeNumber(typed, v)) price = v > limit ? limit : v;
    } else if (hit == kSaleConfirm) {
      // Works with price and not with the typed text: typed digits count only after the input item
      // itself has reported its hit.
      const int16_t q = SaleQuestion(price, value);
      if (q && !ask(q, {amount(price)})) return false;
      if (offered) {
        info(122, {amount(price)});
        pass_time(0.5f);
        l.offer_price = price;
        report(0, 126, where(l, amount(price)));
        // The ad receives the location and not the price, so offer_price has to be stored before
        // this call. A changed offer keeps its remaining days and pays no new fee.
        PlaceSaleAd(l, Today(), l.sale_days);
      } else {
        if (money() < int64_t(fee)) {
          info(124);
          return true;
        }
        info(123, {amount(price)});
        pass_time(0.5f);
        l.offer_price = price;
        l.sale_days = 30;
        l.for_sale = 1;
        pay(fee, MC_REAL_ESTATE_FIRST + 1);
        report(0, 127, where(l, amount(price)));
        report(2, 128, {amount(fee)});
        PlaceSaleAd(l, Tomorrow(), 30);
        // 0x80 is set on the map for as long as the property is offered; withdrawing and buying
        // both put the flag back to 0.
        map_flag(l, 0x80);
      }
      return true;
    } else if (hit == kSaleWithdraw && offered) {
      pass_time(0.5f);
      l.sale_days = 0;
      l.for_sale = 0;
      // Chance only picks one of two lines; what happens to the offer is the same either way.
      info(random(2) ? 126 : 125);
      report(0, 129, where(l));
      if (NewsPaper) NewsPaper->DeleteArticleByKey(1, l.id);
      map_flag(l, 0);
      return true;
    }
    fill();
    return false;
  });
}

// ---------------------------------------------------------------- letting and the tenant

void offer_to_let(EstateMenus& m, Location& l) {
  // The dialog follows the pattern of offer_for_sale(): pending is fixed on entry, and preparation
  // costs and the 30 days apply to a new offer only, while a change keeps the days that are left.
  const uint32_t standard = StandardRent(l.house_size, City->rent_price[l.quarter]);
  const uint32_t cost = LeasePreparationCost(l, City->rent_price[l.quarter]);
  const bool pending = l.lease_offer_days > 0;
  // The offer counts its days down: what is left is leaseOfferDays itself.
  if (pending && !ask(128, {number(l.lease_offer_days), amount(l.rent)})) return;
  uint32_t rent = pending ? l.rent : standard;
  char typed[11];
  menu& s = m.let;
  set_line(s, kLetStandard, L_RENT_STANDARD, amount(standard));
  s.store_text(kLetCost, "%s %s", label(L_COSTS).c_str(), pending ? general(127).c_str() : amount(cost).c_str());
  set_line(s, kLetRunning, L_RUNNING, amount(l.running_costs));
  s.store_text(kLetConfirm, "%s", label(L_OFFER).c_str());
  s.store_text(kLetWithdraw, "%s", label(L_WITHDRAW).c_str());
  s.set_active(kLetWithdraw, pending);
  auto fill = [&] {
    std::snprintf(typed, sizeof typed, "%lu", (unsigned long)rent);
    s.assign_inputbuffer(kLetRent, typed, 10);
    if (MenuScreen.is_shown(&s)) s.redraw();
  };
  fill();
  run_dialog(s, [&](int16_t hit) {
    // At the bound the test fails and the hit falls through to fill(), which shows the unchanged
    // rent again.
    if (hit == kLetLower && RentCanFall(rent, standard)) {
      rent = rent >= 100 ? rent - 100 : 0;
    } else if (hit == kLetRaise && RentCanRise(rent, standard)) {
      rent += 100;
    } else if (hit == kLetRent) {
      uint32_t v = 0;
      if (ParseWholeNumber(typed, v)) rent = ClampRent(v, standard);
    } else if (hit == kLetConfirm) {
      const int16_t q = RentQuestion(rent, standard);
      if (q && !ask(q, {amount(rent)})) return false;
      if (!pending) {
        // The money is tested only on confirming, so the player can look at costs and rents
        // without having the sum. Returning true closes the dialog with nothing stored.
        if (money() < int64_t(cost)) {
          info(124);
          return true;
        }
        pass_time(1.0f);
        l.rent = rent;
        l.lease_offer_days = 30;
        pay(cost, MC_REAL_ESTATE_FIRST + 1);
        report(0, 118, where(l, amount(rent)));
        report(2, 119, {amount(cost)});
        info(139, {amount(rent)});
      } else {
        pass_time(1.0f);
        l.rent = rent;
        report(0, 117, where(l, amount(rent)));
        info(138, {amount(rent)});
      }
      return true;
    } else if (hit == kLetWithdraw && pending) {
      pass_time(1.0f);
      info(140);
      report(0, 120, where(l));
      l.rent = 0;
      // A letting offer has no flag of its own: more than 0 days left is what marks it. Setting
      // the days to 0 is therefore what ends the offer.
      l.lease_offer_days = 0;
      return true;
    }
    fill();
    return false;
  });
}

// Searches each list in Activities and does not pick out the current player's, so an activity
// found in another list blocks the location too. Empty entries are skipped.
bool aimed_at(int16_t id) {
  for (PlayerActivitiesNode* a : Activities)
    if (a && a->FindLocationActivity(id)) return true;
  return false;
}

void tenant(EstateMenus& m, Location& l) {
  menu& s = m.tenant;
  // Besides writing the texts, fill() returns the notice period as of today. The branch that gives
  // notice calls it again, so the period stored matches the one shown.
  auto fill = [&] {
    const int16_t period = NoticePeriod(l.lease_start.DaysUntil(Today()));
    set_line(s, kTenantStart, L_LEASE_START, date_text(l.lease_start));
    set_line(s, kTenantPeriod, L_NOTICE_PERIOD, OutFormatTage1(uint16_t(period)));
    set_line(s, kTenantRent, L_RENT, amount(l.rent));
    // An empty text clears the line while no notice is running.
    s.store_text(kTenantNotice, "%s", l.notice_days > 0 ? general(173, {number(l.notice_days)}).c_str() : "");
    s.store_text(kTenantCrime, "%s", label(L_CRIME).c_str());
    s.store_text(kTenantGiveNotice, "%s", label(L_GIVE_NOTICE).c_str());
    if (MenuScreen.is_shown(&s)) s.redraw();
    return period;
  };
  fill();
  run_dialog(s, [&](int16_t hit) {
    if (hit == kTenantCrime) {
      if (aimed_at(l.id)) {
        info(406);
      } else if (crime_planner) {
        // The planner brings its own screen, so the menus go away first. Afterwards the
        // department's pictures are loaded and drawn again if that page lies underneath, and the
        // sheet comes back before this dialog so that the dialog ends up on top.
        MenuScreen.hide_all();
        crime_planner(l.id);
        if (screen_open && !map_open) {
          load_pictures();
          RedrawScreenPage(MenuScreen, ScreenPic[0], screen_palette);
        }
        MenuScreen.to_front(&m.sheet);
        MenuScreen.to_front(&s);
      }
    } else if (hit == kTenantGiveNotice) {
      // A second notice is refused, so a countdown that is already running does not start again.
      if (l.notice_days > 0) {
        info(176);
      } else {
        const int16_t period = fill();
        pass_time(0.5f);
        // Only the days left are stored. Dates shown for the end of the lease are counted from
        // today with days_from_today().
        l.notice_days = period;
        report(0, 109, {date_text(days_from_today(period))});
      }
    }
    fill();
    // No hit ends this dialog; it is left with the right button or when the day is over.
    return false;
  });
}

// ---------------------------------------------------------------- business

void business(EstateMenus& m, Location& l) {
  // The texts are written once and need no refresh, because the one button that changes anything
  // ends the dialog as well.
  const uint32_t invest = BusinessInvestment(l.house_type, l.house_size);
  menu& s = m.business;
  set_line(s, kBizInvest, L_INVEST, amount(invest));
  const bool running = l.operated != 0;
  set_line(s, kBizStart, L_BIZ_START, running ? date_text(l.operation_start) : "-");
  set_line(s, kBizIncomeTotal, L_INCOME_TOTAL, running ? amount(l.operation_income_total) : "-");
  set_line(s, kBizCostsTotal, L_COSTS_TOTAL, running ? amount(l.operation_costs_total) : "-");
  // Widened to 64 bits before subtracting, so costs above the income show as a negative amount.
  set_line(s, kBizDifference, L_DIFFERENCE,
           running ? amount(int64_t(l.operation_income_total) - l.operation_costs_total) : "-");
  set_line(s, kBizIncome, L_INCOME, running ? amount(l.operation_income) : "-");
  set_line(s, kBizCosts, L_MONTH_COSTS, amount(l.operation_costs));
  s.store_text(kBizOpen, "%s", label(running ? L_CLOSE : L_OPEN).c_str());
  run_dialog(s, [&](int16_t hit) {
    if (hit != kBizOpen) return false;
    if (!running) {
      if (money() < int64_t(invest)) {
        info(202);
        return true;
      }
      if (!ask(203, {amount(invest)})) return true;
      pass_time(1.5f);
      l.operated = 1;
      // The total costs start with the investment, so the difference begins in the red: 10000
      // invested shows as -10000 until income comes in.
      l.operation_costs_total = int32_t(invest);
      l.operation_income_total = 0;
      // Costs and income are drawn once on opening and stored with the location. With 10000
      // invested, draws of 500 and 1000 give costs of 1100 and an income of 3000.
      l.operation_costs = BusinessMonthlyCosts(invest, random(int32_t(invest / 10)));
      l.operation_income = BusinessMonthlyIncome(invest, random(int32_t(invest / 5)));
      l.operation_start = Today();
      pay(invest, MC_OPERATION_COSTS);
      report(0, 114, where(l));
      report(2, 115, {amount(invest)});
    } else {
      if (!ask(204)) return true;
      pass_time(1.0f);
      // Closing clears the flag and leaves the totals as they are. The dialog shows "-" for them
      // meanwhile, and the next opening starts them afresh.
      l.operated = 0;
      report(0, 116, where(l));
    }
    return true;
  });
}

// ---------------------------------------------------------------- permits, building, demolition

std::vector<std::pair<int, int>> houses_fitting(uint32_t mask, int16_t id) {
  if (!Map) return {};
  return Map->get_all_gtypes(int(mask), id);
}

// The permit dialog: true when a permit was applied for.
bool permit(EstateMenus& m, Location& l) {
  // Applying again gives up a granted permit or replaces a pending application, so the player has
  // to agree first.
  if (l.permit_granted && !ask(363, {business_name(l.permit_category)})) return false;
  if (!l.permit_granted && l.permit_pending && !ask(424)) return false;
  std::vector<int16_t> kinds;
  for (int16_t n = 0; n < 12; ++n)
    if (PermitKindAllowed(n) && !houses_fitting(1u << n, l.id).empty()) kinds.push_back(n);
  // Only kinds with at least one fitting house are in the list. Leaving here when there are none
  // also keeps the paging below from dividing by a size of 0.
  if (kinds.empty()) {
    info(364);
    return false;
  }
  // Loaded when the first permit dialog opens and kept for the later ones.
  if (business_icons.count() == 0) business_icons.load(kBusinessIcons);
  menu& s = m.permit;
  size_t k = 0;
  auto fill = [&] {
    const int16_t n = kinds[k];
    s.assign_image(kPermitIcon, n < business_icons.count() ? business_icons.get(n) : nullptr, -2, -2);
    s.store_text(kPermitName, "%s", NameLine(kBusinesses, n + 1));
    s.store_text(kPermitApply, "%s", label(L_APPLY).c_str());
    if (MenuScreen.is_shown(&s)) s.redraw();
  };
  fill();
  bool applied = false;
  run_dialog(s, [&](int16_t hit) {
    if (hit == kPermitBack || hit == kPermitNext) {
      // The index is unsigned, so going back adds size - 1 and wraps: with 4 kinds, 0 goes to 3
      // and 3 goes to 2.
      k = (k + (hit == kPermitNext ? 1 : kinds.size() - 1)) % kinds.size();
      fill();
      return false;
    }
    if (hit != kPermitApply) return false;
    info(365);
    // The old permit ends with the application, not with the answer. Until an answer comes the
    // location counts as pending, and build() will not open its dialog.
    l.permit_granted = 0;
    l.permit_pending = 1;
    l.permit_date = days_from_today(random(5) + 3);
    l.permit_hour = RandomFloat(12) + 9.0f;
    // Stored as a mask, because houses_fitting() and business_name() take it in that form later.
    l.permit_category = 1u << kinds[k];
    report(0, 121, where(l));
    pass_time(1.5f);
    applied = true;
    return true;
  });
  return applied;
}

void build(EstateMenus& m, Location& l) {
  // Building needs a permit that is already granted. An application made here is only answered on
  // a later day, so the function returns whatever permit() reports.
  if (!l.permit_granted) {
    info(366);
    permit(m, l);
    return;
  }
  std::vector<std::pair<int, int>> houses = houses_fitting(l.permit_category, l.id);
  if (houses.empty()) {
    info(364);
    return;
  }
  menu& s = m.build;
  size_t k = 0;
  int16_t option = 0;
  BuildingWork work;
  // fill() also recalculates work, and the confirm branch charges and stores that result. A change
  // of house, option or permit must therefore pass through fill() before the next hit.
  auto fill = [&] {
    image* img = Map->group_image(houses[k].first, houses[k].second);
    work = ConstructionWork(img ? img->width : 0, img ? img->height : 0, option, bribery_level());
    s.assign_image(kBuildImage, img, -2, -2);
    s.store_text(kBuildName, "%s", type_name(Map->house_type_of(houses[k].first, houses[k].second)).c_str());
    set_line(s, kBuildArea, L_AREA, number(work.area) + " qm");
    set_line(s, kBuildLot, L_LOT, number(long(l.lot_size) * 100) + " qm");
    char days[48];
    // A month counts as 30 days here: 3330 days are shown as 111.0 months.
    std::snprintf(days, sizeof days, "%lu (%.1f %s)", (unsigned long)work.days, work.days / 30.0, label(L_MONTHS).c_str());
    set_line(s, kBuildDays, L_DAYS, days);
    set_line(s, kBuildPrice, L_PRICE, amount(work.price));
    set_line(s, kBuildFee, L_AUTHORITY, amount(work.fee));
    s.store_text(kBuildPermit, "%s", label(L_PERMIT).c_str());
    s.store_text(kBuildConfirm, "%s", label(L_BUILD).c_str());
    s.store_text(kBuildOptionName, "%s", label(Label(L_OPTION + option)).c_str());
    show_film(s, kBuildOption, kBuildFilm[option]);
  };
  fill();
  run_dialog(s, [&](int16_t hit) {
    if (hit == kBuildBack || hit == kBuildNext) {
      k = (k + (hit == kBuildNext ? 1 : houses.size() - 1)) % houses.size();
    } else if (hit == kBuildLess && option > 0) {
      --option;
    } else if (hit == kBuildMore && option < 3) {
      ++option;
    } else if (hit == kBuildPermit) {
      MenuScreen.hide(&s);
      permit(m, l);
      // A new application has cleared the permit by now, so there is nothing left to build. If the
      // player left the permit dialog without applying, the permit still stands and building goes
      // on.
      if (!l.permit_granted) return true;
      houses = houses_fitting(l.permit_category, l.id);
      if (houses.empty()) return true;
      // The list was fetched again and may be shorter, so the old index could lie past its end.
      k = 0;
      MenuScreen.to_front(&s);
    } else if (hit == kBuildConfirm) {
      const uint32_t total = work.price + work.fee;
      // Too little money keeps the dialog open, so the player can still choose a cheaper option or
      // another house.
      if (money() < int64_t(total)) {
        info(259);
        return false;
      }
      if (!ask(207, {amount(total)})) return false;
      l.under_construction = 1;
      l.construction_price = work.price;
      l.construction_fee = work.fee;
      l.construction_start = Today();
      l.construction_end = days_from_today(int(work.days));
      l.stage_days = int16_t(work.days / 10);
      // The countdown starts with one full stage.
      l.stage_countdown = l.stage_days;
      // The map gets the chosen house pair along with the flag, which map_flag() cannot pass on.
      if (Map) Map->set_flag(l.id, '@', 1, houses[k].first, houses[k].second);
      PropertyMapChanged = true;
      // One payment, but price and fee belong to two different month figures. pay() books a single
      // figure, so the sums are entered by hand.
      player().SubGeld(int32_t(total));
      player().month[MC_REAL_ESTATE_FIRST + 2] += work.price;
      player().month[MC_REAL_ESTATE_FIRST + 4] += work.fee;
      report(0, 122, {type_name(Map->house_type_of(houses[k].first, houses[k].second))});
      report(2, 123, {amount(total)});
      popularity(10.0f);
      pass_time(3.0f);
      return true;
    }
    fill();
    return false;
  });
  // The option's film is assigned again each time the dialog opens, so it is released as soon as
  // the dialog is hidden.
  s.free_animations();
}

void demolish(EstateMenus& m, Location& l) {
  menu& s = m.demolish;
  // The house stays the same throughout the dialog, so its image is fetched once; only the option
  // changes the sums. A location without an image is reckoned as 0 x 0.
  const image* img = Map ? Map->get_house_image(l.id) : nullptr;
  int16_t option = 0;
  BuildingWork work;
  auto fill = [&] {
    work = DemolitionWork(img ? img->width : 0, img ? img->height : 0, option, bribery_level());
    // The location stores an age, and the year of building is counted back from the current one.
    // GameStatus is used untested because PropertyDialog, the way in here, returns early without
    // it.
    set_line(s, kDemYear, L_YEAR, number(GameStatus->date.year - l.age));
    set_line(s, kDemArea, L_AREA, number(work.area) + " qm");
    set_line(s, kDemDays, L_DAYS, number(long(work.days)));
    set_line(s, kDemPrice, L_PRICE, amount(work.price));
    set_line(s, kDemFee, L_AUTHORITY, amount(work.fee));
    s.store_text(kDemConfirm, "%s", label(L_DEMOLISH).c_str());
    s.store_text(kDemOptionName, "%s", label(Label(L_OPTION + option)).c_str());
    show_film(s, kDemOption, kDemolishFilm[option]);
  };
  fill();
  run_dialog(s, [&](int16_t hit) {
    if (hit == kDemLess && option > 0) {
      --option;
    } else if (hit == kDemMore && option < 3) {
      ++option;
    } else if (hit == kDemConfirm) {
      const uint32_t total = work.price + work.fee;
      if (money() < int64_t(total)) {
        info(197);
        return false;
      }
      if (!ask(211, {amount(total)})) return false;
      l.being_demolished = 1;
      l.demolition_price = work.price;
      l.demolition_fee = work.fee;
      l.demolition_start = Today();
      l.demolition_end = days_from_today(int(work.days));
      l.stage_days = int16_t(work.days / 6);
      l.stage_countdown = l.stage_days;
      // The flag is set only where the map has a house for this location; the days and costs are
      // stored in either case.
      if (Map && Map->has_house(l.id)) Map->set_flag(l.id, ' ', 1);
      PropertyMapChanged = true;
      player().SubGeld(int32_t(total));
      player().month[MC_REAL_ESTATE_FIRST + 3] += work.price;
      player().month[MC_REAL_ESTATE_FIRST + 4] += work.fee;
      report(0, 124, where(l));
      report(2, 125, {amount(total)});
      popularity(10.0f);
      pass_time(2.0f);
      return true;
    }
    fill();
    return false;
  });
  s.free_animations();
}

// ---------------------------------------------------------------- the property dialog

void fill_state(menu& s, const Location& l) {
  std::vector<std::string> lines;
  const bool own = l.owner == int16_t(me());
  if (own) {
    if (l.for_sale) {
      lines = {general(221), general(222, {amount(l.offer_price)})};
    } else if (l.lease_offer_days > 0 && !l.leased) {
      lines = {general(223), general(224, {amount(l.rent)})};
    } else if (l.leased) {
      lines = {general(217), general(245, {date_text(l.lease_start)}), general(218, {amount(l.rent)})};
      if (l.notice_days > 0) {
        lines.push_back(general(256));
        lines.push_back(general(255, {date_text(days_from_today(l.notice_days))}));
      }
    } else if (l.operated) {
      lines = {general(219), general(247, {date_text(l.operation_start)}), general(220, {amount(l.operation_income)}),
               general(248, {amount(int64_t(l.operation_income) - l.operation_costs)})};
    } else if (l.under_construction) {
      lines = {general(225), general(226, {date_text(l.construction_start)}),
               general(249, {date_text(l.construction_end)}),
               general(250, {amount(int64_t(l.construction_price) + l.construction_fee)}),
               general(208, {business_name(l.permit_category)})};
    } else if (l.being_demolished) {
      lines = {general(227), general(228, {date_text(l.demolition_start)}), general(251, {date_text(l.demolition_end)}),
               general(252, {amount(int64_t(l.demolition_price) + l.demolition_fee)})};
    } else {
      lines = {general(l.category == 1 ? 233 : 253)};
    }
  } else if (l.for_sale) {
    // Other players learn of an offer for sale and nothing else; a lease, a business or building
    // work leaves these lines empty for them.
    lines = {general(229), general(230, {amount(l.offer_price)})};
  }
  // All five items are written each time, unused ones with an empty text, so no line of an earlier
  // state remains. Five are enough: a lease under notice and a construction need exactly that
  // many.
  for (int16_t i = 0; i < 5; ++i)
    s.store_text(int16_t(kSheetState + i), "%s", size_t(i) < lines.size() ? lines[size_t(i)].c_str() : "");
}

void fill_sheet(menu& s, const Location& l) {
  const bool own = l.owner == int16_t(me());
  const bool lot = l.category == 1;
  s.assign_image(kSheetImage, Map ? Map->get_house_image(l.id) : nullptr, -2, -2);
  s.store_text(kSheetType, "%s", type_name(l).c_str());
  s.store_text(kSheetStreet, "%s %u", street_name(l).c_str(), unsigned(l.id));
  s.store_text(kSheetQuarter, "%s", NameLine(kQuarters, l.quarter + 1));
  set_line(s, kSheetYear, L_YEAR, lot ? "???" : number(GameStatus->date.year - l.age));
  set_line(s, kSheetValue, L_VALUE, amount(l.value));
  set_line(s, kSheetOwner, L_OWNER, NameLine(kOwners, OwnerColour(uint16_t(l.owner)) + 1));
  // House size counts units of 75 square metres and lot size units of 100: a house size of 14 is
  // shown as 1050 qm.
  set_line(s, kSheetArea, L_AREA, l.house_size > 0 ? number(long(l.house_size) * 75) + " qm" : "-");
  set_line(s, kSheetLot, L_LOT, number(long(l.lot_size) * 100) + " qm");
  // Category 2048 shows no purchase price or date even to its owner.
  const bool headquarters = l.category == 2048;
  set_line(s, kSheetBought, L_BOUGHT,
           own && !headquarters ? amount(l.purchase_price) + ", " + date_text(l.purchase_date) : "???");
  set_line(s, kSheetCosts, L_COSTS, own ? amount(l.running_costs) : "???");
  std::string permit_line;
  if (own && l.permit_pending) permit_line = general(241, {business_name(l.permit_category)});
  else if (own && l.permit_granted) permit_line = general(242);
  s.store_text(kSheetPermit, "%s", permit_line.c_str());
  fill_state(s, l);
}

// Puts the films of the actions that apply on the four places and switches off the rest.
// PropertyDialog() reads the same array to translate a hit, so buttons and array are always
// renewed together.
void fill_actions(menu& s, const Location& l, int16_t actions[4]) {
  PropertyActions(l, int16_t(me()), actions);
  s.free_animations();
  for (int16_t i = 0; i < 4; ++i) {
    const int16_t a = actions[i];
    if (a >= 0) s.assign_animation(kActionItems[i], 0, kActionDy[a], kActionFilm[a]);
    s.set_active(kActionItems[i], a >= 0);
  }
}

// The fixed texts of the dialogs: titles and the small buttons.
void label_dialogs(EstateMenus& m) {
  // These texts do not depend on the location, so they are set once when the menus are added.
  // Labels that change with the state are written by the dialogs themselves.
  const struct {
    menu* in;
    int16_t id;
    Label line;
  } texts[] = {
      {&m.sale, kSaleTitle, L_TITLE_SALE},          {&m.let, kLetTitle, L_TITLE_LET},
      {&m.tenant, kTenantTitle, L_TITLE_TENANT},    {&m.business, kBizTitle, L_TITLE_BUSINESS},
      {&m.permit, kPermitTitle, L_TITLE_PERMIT},    {&m.build, kBuildTitle, L_TITLE_BUILD},
      {&m.demolish, kDemTitle, L_TITLE_DEMOLISH},   {&m.sale, kSaleLower, L_MINUS_1000},
      {&m.sale, kSaleRaise, L_PLUS_1000},           {&m.let, kLetLower, L_MINUS_100},
      {&m.let, kLetRaise, L_PLUS_100},              {&m.permit, kPermitBack, L_BACK},
      {&m.permit, kPermitNext, L_NEXT},             {&m.build, kBuildBack, L_BACK},
      {&m.build, kBuildNext, L_NEXT},               {&m.build, kBuildLess, L_LESS},
      {&m.build, kBuildMore, L_MORE},               {&m.demolish, kDemLess, L_LESS},
      {&m.demolish, kDemMore, L_MORE},              {&m.kinds, kKindBack, L_BACK},
      {&m.kinds, kKindNext, L_NEXT},
  };
  for (const auto& t : texts) t.in->store_text(t.id, "%s", label(t.line).c_str());
}

void add_menus(EstateMenus& m) {
  // Only the call that finds the count at 0 goes on; nested ones just raise it.
  if (menus_added++) return;
  label_dialogs(m);
  for (menu* x : {&m.bar, &m.kinds, &m.list, &m.sheet, &m.sale, &m.let, &m.tenant, &m.business, &m.build, &m.demolish,
                  &m.permit})
    MenuScreen.add(x, 0, 0);
}

void remove_menus(EstateMenus& m) {
  // Each add_menus() needs exactly one remove_menus(). An early return between the two would leave
  // the count too high, and the menus would never be taken out.
  if (--menus_added) return;
  for (menu* x : {&m.bar, &m.kinds, &m.list, &m.sheet, &m.sale, &m.let, &m.tenant, &m.business, &m.build, &m.demolish,
                  &m.permit}) {
    // The menu leaves the screen before its films and texts are freed, so nothing on screen still
    // uses them.
    MenuScreen.remove(x);
    x->free_animations();
    x->free_stored_texts();
  }
}

// ---------------------------------------------------------------- the department

struct PropertyList {
  // One block with a row of kLineChars for each location. lines points into it, so cells must not
  // change its size once the pointers are set.
  std::vector<char> cells;
  std::vector<const char*> lines;
  std::vector<uint8_t> visible;
  // Turns a row number into a location id. Rows that do not belong to the shown kind are hidden
  // through visible and keep their place, so the numbers hold for each kind.
  std::vector<int16_t> ids;
};

void fill_list(EstateMenus& m, PropertyList& list) {
  const uint16_t n = City->GetLocationCount();
  const uint32_t bit = 1u << PropertyListKind;
  for (uint16_t i = 0; i < n; ++i) {
    const Location& l = City->location(i);
    char* cell = &list.cells[size_t(i) * kLineChars];
    list.ids[i] = l.id;
    // Own properties whose category has the bit of the chosen kind: kind 5 tests for 32.
    list.visible[i] = l.owner == int16_t(me()) && (l.category & bit) != 0;
    if (l.house_type == 0) {
      std::snprintf(cell, kLineChars, "-");
      continue;
    }
    // ^0 and ^1 lead to the two tab positions that ImmobilienScreen() sets, so street and status
    // line up in columns.
    std::snprintf(cell, kLineChars, "%s^0%s %u^1%s", type_name(l).c_str(), street_name(l).c_str(), unsigned(l.id),
                  GeneralTexts.get(PropertyStatusText(l)));
  }
  m.list.assign_textlist(kListEntry, list.lines.data(), int16_t(n), list.visible.data(), -1, nullptr);
  m.list.reset_list(kListEntry);
  m.list.store_text(kListTitle, "%s", label(L_LIST_TITLE).c_str());
  m.kinds.store_text(kKindName, "%s", NameLine(kBusinesses, PropertyListKind + 1));
  if (MenuScreen.is_shown(&m.kinds)) m.kinds.redraw();
  if (MenuScreen.is_shown(&m.list)) m.list.redraw();
}

void open_list(EstateMenus& m, PropertyList& list) {
  // Filled before it is shown, because fill_list() redraws only menus that are already on screen.
  fill_list(m, list);
  MenuScreen.to_front(&m.kinds);
  MenuScreen.to_front(&m.list);
}

// Asked twice: when the button is switched on or off, and again when it is hit.
bool has_ads() { return NewsPaper && NewsPaper->sections[1].Count() > 0; }

// Called again after dialogs, since buying, offering and withdrawing change whether there are ads.
void label_bar(menu& bar) {
  bar.store_text(kAds, "%s", label(L_ADS).c_str());
  bar.store_text(kOwnList, "%s", label(L_OWN).c_str());
  bar.store_text(kMapPick, "%s", label(L_MAP).c_str());
  bar.set_active(kAds, has_ads());
  if (MenuScreen.is_shown(&bar)) bar.redraw();
}

void redraw_department(EstateMenus& m) {
  // Has to come first: it also sets screen_palette, which the redraw uses.
  load_pictures();
  RedrawScreenPage(MenuScreen, ScreenPic[0], screen_palette);
  label_bar(m.bar);
  MenuScreen.to_front(&m.bar);
}

}  // namespace

void SetTenantCrimePlanner(tenant_crime_planner planner) { crime_planner = planner; }

void PropertyDialog(int16_t location_id) {
  // The actions use the city, the game status and the current player without testing them again,
  // so all three are checked here before any menu is added.
  if (!City || !GameStatus || !Player[me()]) return;
  Location& l = City->location(City->FindLocationNr(location_id));
  EstateMenus m;
  add_menus(m);
  int16_t actions[4];
  fill_sheet(m.sheet, l);
  fill_actions(m.sheet, l, actions);
  MenuScreen.to_front(&m.sheet);
  for (;;) {
    const int16_t hit = MenuScreen.run();
    if (hit == -1) break;
    // The four items have different ids, so a hit starts at most one action, even though
    // fill_actions() rewrites the array inside this loop.
    for (int16_t i = 0; i < 4; ++i) {
      if (hit != kActionItems[i] || actions[i] < 0) continue;
      switch (actions[i]) {
        case 0: offer_to_let(m, l); break;
        case 1: tenant(m, l); break;
        case 2: business(m, l); break;
        case 3: build(m, l); break;
        case 4: demolish(m, l); break;
        case 5: buy(m, l); break;
        case 6: offer_for_sale(m, l); break;
      }
      fill_sheet(m.sheet, l);
      fill_actions(m.sheet, l, actions);
      MenuScreen.to_front(&m.sheet);
      m.sheet.redraw();
    }
    // Actions let hours pass, so the day can be over after any of them.
    if (DepartmentDayOver()) break;
  }
  MenuScreen.hide(&m.sheet);
  remove_menus(m);
}

void MapPickProperty() {
  if (!City) return;
  EstateMenus m;
  add_menus(m);
  MenuScreen.hide_all();
  OpenMapPickScreen();
  // While this is set, the tenant dialog does not draw the department page over the map.
  map_open = true;
  // Kept outside the loop so that the selection can go on with the same view after a dialog. A
  // quarter of -1 after the call means the map was left.
  int quarter = -1, mode = 3, blocks = 1;
  bool rebuild = false;
  for (;;) {
    const int id = SelectMapLocationSimple(quarter, mode, blocks, rebuild);
    rebuild = false;
    if (id > 0 && PickOpensDialog(City->location(City->FindLocationNr(int16_t(id))))) {
      // Cleared right before the dialog, so afterwards it speaks for this dialog alone. Only a
      // real change makes the next selection build its view again.
      PropertyMapChanged = false;
      PropertyDialog(int16_t(id));
      rebuild = PropertyMapChanged;
    }
    if (quarter == -1 || DepartmentDayOver()) break;
  }
  CloseMapScreen();
  map_open = false;
  // Without an open department there is no page to restore. The menus are released afterwards,
  // because the redraw still brings the bar to the front.
  if (screen_open) redraw_department(m);
  remove_menus(m);
}

void ImmobilienScreen() {
  if (!GameStatus || !City || !Player[me()]) return;
  LogFreeHeap("INITMEM Immobilien %lu");
  EstateMenus m;
  add_menus(m);
  load_pictures();
  PropertyList list;
  // Rows are set up once for the whole city. Changing the kind rewrites texts and visibility but
  // needs no new memory.
  const size_t n = City->GetLocationCount();
  list.cells.assign(n * kLineChars, 0);
  list.lines.resize(n);
  list.visible.assign(n, 0);
  list.ids.assign(n, 0);
  for (size_t i = 0; i < n; ++i) list.lines[i] = &list.cells[i * kLineChars];
  label_bar(m.bar);
  ShowScreenPage(MenuScreen, ScreenPic[0], screen_palette, &m.bar);
  set_tab_width(0, 85);
  set_tab_width(1, 175);
  screen_open = true;

  for (;;) {
    const int16_t hit = MenuScreen.run();
    if (hit == -1) {
      // The right button closes in two steps: first the list if it is open, then the department.
      if (!MenuScreen.is_shown(&m.list)) break;
      HideMenus(MenuScreen, {&m.list, &m.kinds});
    } else if (hit == kAds && has_ads()) {
      HideMenus(MenuScreen, {&m.list, &m.kinds});
      const int16_t key = ShowNewspaper(1);
      // The page is restored before the dialog opens, so the sheet appears over the department and
      // not over the newspaper.
      redraw_department(m);
      if (key > 0) PropertyDialog(key);
      label_bar(m.bar);
    } else if (hit == kOwnList) {
      open_list(m, list);
    } else if (hit == kMapPick) {
      HideMenus(MenuScreen, {&m.list, &m.kinds});
      MapPickProperty();
    } else if (hit == kListEntry) {
      const int16_t entry = m.list.get_selected(kListEntry);
      HideMenus(MenuScreen, {&m.list, &m.kinds});
      if (entry >= 0 && size_t(entry) < n) PropertyDialog(list.ids[size_t(entry)]);
      label_bar(m.bar);
      // The dialog may have changed the owner or the status, so the rows are written again before
      // the list returns.
      open_list(m, list);
    } else if (hit == kKindBack || hit == kKindNext) {
      // The kind is global, so the list opens with it again on the next visit.
      PropertyListKind = NextListKind(PropertyListKind, hit == kKindNext ? 1 : -1);
      fill_list(m, list);
    }
    if (DepartmentDayOver()) break;
  }

  screen_open = false;
  FadeOut();
  remove_menus(m);
  LogFreeHeap("EXTMEM Immobilien %lu");
}
