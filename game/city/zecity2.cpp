// The city's daily life: countdowns and block contests, the properties of the computer
// organisations and of the private owners, the players' own properties and their month end.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "engine/core/qzerror.h"
#include "engine/core/qzrandom.h"
#include "game/city/map.h"
#include "game/city/zecity.h"
#include "game/crime/zekrimi.h"
#include "game/economy/zeeco.h"
#include "game/frame/zeformats.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeoption.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zepresent.h"
#include "game/frame/zeutils.h"
#include "game/media/zenews.h"
#include "game/media/zepaper.h"
#include "game/media/zerepo.h"

// Moves the city's properties through their days and months and fights out contested blocks.
// ResolveBlockContests counts the sale and lease offers down, and the daily passes act on the
// counters it leaves. The computer and private passes give each location one roll, which goes
// first to SellOffered and then to ApplyOwnerRules, while NextDayPlayer and NextMonthPlayer handle
// the current player's properties. A location's flags, its mark on the map and its newspaper ad
// describe the same state, so code that changes one has to bring the others along.
CityStats CityCounts;

namespace {

// Leaves out 16, the public category, and 2048, the headquarters, so the owner rules do not put
// those on offer. Empty lots, category 1, are included.
constexpr uint32_t kSaleMask = 0x7EB;
constexpr uint32_t kEmptyLot = 1;
constexpr uint32_t kHeadquarters = 2048;

// Human players hold the slots from 0 up to this count, and computer organisations the rest up to
// 3.
uint16_t humans() { return GameStatus ? GameStatus->humans : 1; }

std::string str(long v) { return std::to_string(v); }
std::string money(int64_t v) {
  const int32_t m = int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  return OutFormatGeld1(m);
}

std::string general(int16_t line, const std::vector<std::string>& args) {
  return FormatLine(GeneralTexts, kGeneralTextsId, line, args);
}

void report(uint16_t player, int16_t category, int16_t line, const std::vector<std::string>& args) {
  // Owner codes of 4 and above and slots without a report list are dropped quietly, so callers
  // need not check.
  if (player >= 4 || !Reports[player]) return;
  const std::string s = FormatLine(ReportTexts, kReportTextsId, line, args);
  // The finished text goes in as an argument, so a percent sign in a name is not read as a
  // conversion.
  Reports[player]->AddFormatted(category, Today(), "%s", s.c_str());
}

void message(int16_t title, int16_t line, const std::vector<std::string>& args) {
  const std::string t = general(title, {});
  const std::string s = general(line, args);
  CurrentPresenter().MessageScreen(3, 4, true, t.c_str(), s.c_str());
}

void remove_ad(int16_t id) {
  if (NewsPaper) NewsPaper->DeleteArticleByKey(1, id);
}

void set_flag(int16_t id, int flag, int stage = -1) {
  if (Map) Map->set_flag(id, flag, stage);
}

// Without a map there are no stages to wait for, so the work counts as finished.
bool stage_done(int16_t id) { return !Map || Map->stage_done(id); }

void advance(Location& l) {
  // Called once a day. With stage_days 20, the twentieth call moves the map one stage on and
  // starts the count again.
  if (--l.stage_countdown < 1) {
    l.stage_countdown = l.stage_days;
    if (Map) Map->advance_stage(l.id);
  }
}

// The building now standing on the lot.
void take_lot_data(Location& l) {
  // The map decides what stands on the lot when work ends. The value is not touched here, so
  // callers reprice afterwards. Without a map the location becomes an empty lot of the same size.
  int type = l.house_type, size = l.house_size, lot = l.lot_size;
  if (Map) {
    l.category = uint32_t(uint16_t(Map->get_lot_data(l.id, type, size, lot)));
    l.house_type = uint8_t(type);
    l.house_size = int16_t(size);
    l.lot_size = int16_t(lot);
  } else {
    l.category = kEmptyLot;
    l.house_type = 1;
    l.house_size = 0;
  }
}

void reprice(Location& l) {
  if (City) l.Reprice(City->ground_price[l.quarter], City->building_price[l.quarter]);
}

std::string type_name(int n) { return NameLine(409, n); }
std::string street_name(int n) { return NameLine(400, n); }
// Quarters count from 0 and text lines from 1.
std::string quarter_name(int n) { return NameLine(13, n + 1); }
std::string block_name(int id) { return NameLine(495, id); }

}  // namespace

// The sale of an offered property (rule 1 of the computer organisations and the private owners).
bool SellOffered(Location& l, int r, bool to_private) {
  // Rolls 0 to 4 sell, 5 percent a day, and only up to 10 percent above value: a property worth
  // 100,000 finds no buyer above 110,000.
  if (!l.for_sale || r >= 5 || double(l.offer_price) > double(l.value) * 1.1) return false;
  const uint16_t h = humans();
  // Only a human seller is paid and told. This must come before the owner is overwritten below.
  if (l.owner >= 0 && l.owner < h && Player[l.owner]) {
    Player[l.owner]->AddGeld(int32_t(l.offer_price));
    report(uint16_t(l.owner), 0, 103,
           {type_name(l.house_type), street_name(l.street), str(l.id), money(l.offer_price)});
    report(uint16_t(l.owner), 0, 13, {money(l.offer_price)});
  }
  l.for_sale = 0;
  l.sale_days = 0;
  remove_ad(l.id);
  if (to_private) {
    l.owner = int16_t(random(42) + OWNER_PRIVATE_FIRST);
    if (Map) Map->set_owner(l.id, 4);
  } else {
    // The buyer is a computer slot: with 2 humans, 2 or 3.
    l.owner = int16_t(h + random(4 - h));
    if (Map) Map->set_owner(l.id, OwnerColour(uint16_t(l.owner)));
  }
  // Takes off the offer mark 0x80 that ApplyOwnerRules or the player's offer left on the map.
  set_flag(l.id, 0);
  ++CityCounts.sales;
  return true;
}

// Rules 1 to 6 for a property of a computer organisation or a private owner.
void ApplyOwnerRules(Location& l, int r, bool is_private) {
  const Date today = Today();
  // Rolls 0 and 1 put a property on offer, 2 percent a day. This test comes first, so the rules
  // below that need a roll of 0 see just the properties it turned down.
  const bool offer = is_private ? !l.for_sale && !l.under_construction && !l.being_demolished && (l.category & kSaleMask) && r < 2
                                : (l.category & kSaleMask) && !l.for_sale && !l.under_construction &&
                                      !l.being_demolished && r <= 1;
  if (offer) {
    l.for_sale = 1;
    // ResolveBlockContests counts these days down, and the last rule withdraws the offer at 0. The
    // sale fields are filled before PlaceSaleAd, which writes the ad from the location.
    l.sale_days = 30;
    l.offer_price = RandomVariation(l.value, 10.0f);
    PlaceSaleAd(l, Tomorrow(), 30);
    CurrentPresenter().Article(1, {str(l.id), "1", "30"});
    set_flag(l.id, 0x80);
    return;
  }
  if (!l.for_sale && l.category == kEmptyLot && !l.under_construction && r == 0) {
    l.under_construction = 1;
    // Work takes 130 to 269 days. With d = 200 a stage lasts 20 days.
    const int d = random(140) + 130;
    l.construction_start = today;
    today.Plus(uint16_t(d), l.construction_end);
    l.stage_days = int16_t(d / 10);
    l.stage_countdown = l.stage_days;
    ++CityCounts.constructions;
    return;
  }
  // Neither kind of owner tears down an empty lot, and a computer organisation keeps its
  // headquarters.
  const bool may_demolish = is_private ? l.category != 1 && l.category != 16 && l.category != 4096
                                       : l.category != kHeadquarters && l.category != kEmptyLot;
  if (!l.for_sale && may_demolish && !l.being_demolished && r == 0 && Map && Map->has_house(l.id)) {
    l.being_demolished = 1;
    const int d = random(140) + 130;
    l.demolition_start = today;
    today.Plus(uint16_t(d), l.demolition_end);
    // Demolition divides its time by 6 rather than 10, so 200 days give stages of 33 days.
    l.stage_days = int16_t(d / 6);
    l.stage_countdown = l.stage_days;
    set_flag(l.id, ' ', 1);
    ++CityCounts.demolitions;
    return;
  }
  // A construction or demolition ends on its date or at its last stage; until then it advances.
  const auto work = [&](uint8_t& running, const Date& end) {
    // The date matches on the day itself only. If that day passes unseen, the last stage still
    // ends the work.
    if (end.IsEqual(today) || stage_done(l.id)) {
      running = 0;
      // The new type and size must be in place before reprice, which works from them. The flag in
      // running is a reference, so the same steps serve construction and demolition.
      take_lot_data(l);
      reprice(l);
      set_flag(l.id, 0);
    } else {
      advance(l);
    }
  };
  if (l.under_construction) {
    work(l.under_construction, l.construction_end);
    return;
  }
  if (l.being_demolished) {
    work(l.being_demolished, l.demolition_end);
    return;
  }
  // Reached only when no work is under way, as both kinds of work return above.
  if (l.for_sale && l.sale_days == 0) {
    l.for_sale = 0;
    remove_ad(l.id);
    set_flag(l.id, 0);
  }
}

namespace {

// A side's losses shown: all, none, or the number.
std::string loss_text(uint16_t loss, uint16_t crew) {
  // Tested before zero, so a crew of 0 is shown as wholly lost.
  if (loss == crew) return general(398, {});
  if (loss == 0) return general(399, {});
  return str(loss);
}

const char* name_of(uint16_t slot) { return NameLine(12, OwnerColour(slot) + 1); }

// One contested claim of the block: type 3 or 2.
void contest(Block& b, int type) {
  uint8_t& contested = type == 3 ? b.contested3 : b.contested2;
  if (!contested) return;
  const uint16_t holder = type == 3 ? b.holder3 : b.holder2;
  const uint16_t challenger = type == 3 ? b.challenger3 : b.challenger2;
  const int16_t hid = type == 3 ? b.holder_activity3 : b.holder_activity2;
  const int16_t cid = type == 3 ? b.challenger_activity3 : b.challenger_activity2;
  // If either side has no activity list, the claim is left contested and nothing is counted.
  if (!Activities[holder] || !Activities[challenger]) return;
  ++CityCounts.contests;
  uint16_t nh = 0, nc = 0;
  {
    // Each crew is counted among its own organisation's employees.
    CurrentPlayerAs as{holder};
    nh = Activities[holder]->GetIDActivity(hid).GetCrewCount();
  }
  {
    CurrentPlayerAs as{challenger};
    nc = Activities[challenger]->GetIDActivity(cid).GetCrewCount();
  }
  // Losses run from 1 to the crew size, capped at 10: a crew of 4 loses 1 to 4, and a crew of 25
  // loses 10 in 16 of 25 draws. So a crew above 10 cannot be wiped out in one contest. The last
  // cap holds an empty crew's loss at 0.
  const uint16_t lc = uint16_t(std::min<int>(std::min(random(nc) + 1, 10), nc));
  const uint16_t lh = uint16_t(std::min<int>(std::min(random(nh) + 1, 10), nh));
  {
    // The losses are stored on both activities before side() calls PersonalKilled on them.
    ActivityNode& c = Activities[challenger]->GetIDActivity(cid);
    c.killed = lc;
    c.arrested = 0;
    ActivityNode& h = Activities[holder]->GetIDActivity(hid);
    h.killed = lh;
    h.arrested = 0;
  }
  const uint16_t hu = humans();
  // The film and message appear only if a human is on one side; the losses are settled either way.
  if (holder < hu || challenger < hu) {
    if (type == 3 && Options && Options->animations) CurrentPresenter().Film(3, "NUTTN01", true);
    const std::string t = general(type == 3 ? 362 : 400, {});
    const std::string s = general(type == 3 ? 397 : 401, {block_name(b.id), name_of(challenger), name_of(holder),
                                                         loss_text(lc, nc), loss_text(lh, nh)});
    CurrentPresenter().MessageScreen(type == 3 ? 89 : 91, type == 3 ? 100 : 102, true, t.c_str(), s.c_str());
  }
  // Applies one side's losses and returns true if the whole crew is gone, in which case the
  // activity is released and then deleted. An empty crew counts as gone, since 0 equals 0. The
  // reference a must not be used after DeleteActivity.
  auto side = [&](uint16_t slot, int16_t id, uint16_t loss, uint16_t crew) {
    CurrentPlayerAs as{slot};
    ActivityNode& a = Activities[slot]->GetIDActivity(id);
    a.PersonalKilled();
    if (loss != crew) return false;
    a.Release();
    Activities[slot]->DeleteActivity(Activities[slot]->GetActivityNr(id));
    return true;
  };
  side(challenger, cid, lc, nc);
  // Only the holder's fall makes the news, even if the challenger was wiped out as well.
  if (side(holder, hid, lh, nh)) {
    const int16_t k = type == 3 ? 50 : 51;
    const int16_t block = int16_t(b.id - 1);
    AddNewsArticle(k, k == 50 ? GetZeitungMeldungK50(int16_t(challenger), int16_t(holder), block)
                              : GetZeitungMeldungK51(int16_t(challenger), int16_t(holder), block),
                   Tomorrow(), 0, 1, {name_of(challenger), name_of(holder), block_name(b.id)});
  }
}

}  // namespace

std::string FormatLine(const text& t, int16_t id, int16_t line, const std::vector<std::string>& args) {
  std::string conversions;
  // Two arguments give "%s %s", the pattern that checked_format holds the line against.
  for (size_t i = 0; i < args.size(); ++i) conversions += i ? " %s" : "%s";
  // A line outside the text becomes an empty format.
  const char* raw = line >= 1 && line <= t.count() ? t.get(line) : "";
  const char* f = checked_format(id, line, raw, conversions.c_str());
  // Six strings are passed whatever the line uses; printf ignores surplus arguments. A longer
  // argument list would lose its tail here, so widen the array and the call together.
  const char* a[6] = {"", "", "", "", "", ""};
  for (size_t i = 0; i < args.size() && i < 6; ++i) a[i] = args[i].c_str();
  char buffer[kFormatBufferSize];
  std::snprintf(buffer, sizeof buffer, f, a[0], a[1], a[2], a[3], a[4], a[5]);
  return buffer;
}

const char* NameLine(int16_t id, int n) {
  const text& t = EconomyText(id);
  return n >= 1 && n <= t.count() ? t.get(int16_t(n)) : "";
}

void PlaceSaleAd(const Location& l, const Date& date, int16_t days) {
  if (!NewsPaper) return;
  // Uses the same key as remove_ad, article 1 with the location's id, so a property has one ad at
  // a time.
  NewsPaper->DeleteArticleByKey(1, l.id);
  NewsPaper->AddArticleWithImage(1, date, GetZeitungMeldungK1(l), Map ? Map->get_house_image(l.id) : nullptr, 0, 2,
                                 l.id, days);
}

void CityNode::ResolveBlockContests() {
  for (Location& l : locations_) {
    // Covers the properties of all owners. Counters stop at 0, the value the daily passes read as
    // run out.
    if (l.for_sale == 1 && l.sale_days > 0) --l.sale_days;
    if (l.lease_offer_days > 0) --l.lease_offer_days;
  }
  for (size_t i = 0; i < blocks_.size(); ++i) {
    contest(blocks_[i], 3);
    contest(blocks_[i], 2);
  }
}

void CityNode::NextDayComputerPlayers() {
  const uint16_t h = humans();
  for (Location& l : locations_) {
    const int r = random(100);
    // Offers are tried for all owners, human players included. After a sale the pass moves on, so
    // the buyer's rules do not act on the same roll.
    if (SellOffered(l, r, false)) continue;
    // Slots from the human count up to 3 belong to computer organisations.
    if (l.owner >= int16_t(h) && l.owner < 4) ApplyOwnerRules(l, r, false);
  }
}

void CityNode::NextDayPrivateOwners() {
  for (Location& l : locations_) {
    const int r = random(100);
    if (SellOffered(l, r, true)) continue;
    // Private owners start at 7; unowned and public locations, 4 and 5, follow no rules.
    if (l.owner > 6) ApplyOwnerRules(l, r, true);
  }
}

void CityNode::NextDayPlayer() {
  // Only the current player's properties are handled, so the caller must set that player first.
  const uint16_t me = CurrentPlayer();
  const Date today = Today();
  for (Location& l : locations_) {
    if (l.owner != int16_t(me)) continue;
    // These texts are taken before any change, so a demolition report names the building that came
    // down.
    const std::string t = type_name(l.house_type), s = street_name(l.street), id = str(l.id);
    if (l.for_sale && l.sale_days == 0) {
      report(me, 0, 106, {t});
      message(341, 343, {t, s, id});
      l.sale_days = 0;
      l.for_sale = 0;
      set_flag(l.id, 0);
      remove_ad(l.id);
      continue;
    }
    // Building work, permits and notice move on only while the property is not offered to let.
    if (l.lease_offer_days < 1) {
      if (l.notice_days == 0) {
        if (l.being_demolished) {
          if (l.demolition_end.IsEqual(today) || stage_done(l.id)) {
            set_flag(l.id, 0);
            l.being_demolished = 0;
            report(me, 0, 110, {t, s, id});
            take_lot_data(l);
            reprice(l);
            message(425, 426, {s, id});
          } else {
            advance(l);
          }
        } else if (l.under_construction) {
          if (l.construction_end.IsEqual(today) || stage_done(l.id)) {
            set_flag(l.id, 0);
            l.under_construction = 0;
            take_lot_data(l);
            reprice(l);
            // The type name is read again because t still names what stood there before the work.
            const std::string built = type_name(l.house_type);
            report(me, 0, 111, {built, s, id});
            message(345, 346, {built, s, id});
          } else {
            advance(l);
          }
        } else if (l.permit_pending == 1 && today.IsLaterOrEqual(l.permit_date)) {
          const std::string business = NameLine(417, BitNumber(l.permit_category) + 1);
          l.permit_pending = 0;
          // Nine of ten applications are granted. Either way pending is already cleared, so each
          // is decided once.
          if (random(100) < 90) {
            message(369, 367, {business, s, id, quarter_name(l.quarter)});
            report(me, 0, 112, {business, s, id});
            l.permit_granted = 1;
          } else {
            report(me, 0, 113, {business, s, id});
            message(369, 368, {business, s, id, quarter_name(l.quarter)});
          }
        }
      } else {
        // The tenant leaves on the last day of notice, when the counter falls from 1 to 0. Until
        // then leased stays set and the month end still collects rent.
        if (l.notice_days == 1) {
          l.lease_offer_days = 0;
          l.leased = 0;
          report(me, 0, 108, {t, s, id});
        }
        --l.notice_days;
      }
      continue;
    }
    // An offer to let: the asked rent against the quarter's standard rent (no area finds no tenant).
    const double standard = double(l.house_size) * 75.0 * double(rent_price[l.quarter]);
    const double ratio = standard > 0 ? double(l.rent) / standard * 100.0 : std::numeric_limits<double>::infinity();
    // The roll is 50 to 199 against the rent in percent of standard. House size 10 at rent price
    // 15 has a standard of 11,250; asking just that gives 100, beaten by 99 of 150 rolls, and half
    // of those bring a tenant, 33 percent a day. From 199 percent up nobody comes.
    const int roll = random(150) + 50;
    if (double(roll) > ratio && random(100) < 50) {
      report(me, 0, 105, {t, s, id, money(l.rent)});
      l.lease_offer_days = 0;
      l.leased = 1;
      l.lease_start = today;
      message(342, 340, {t, s, id, money(l.rent)});
    } else if (l.lease_offer_days == 1) {
      report(me, 0, 107, {t});
      message(342, 344, {t, s, id});
      l.lease_offer_days = 0;
    }
  }
}

double BusinessIncome(int house_type) {
  // These are base figures; NextMonthPlayer turns them into a month's income. House types not
  // listed earn nothing.
  switch (house_type) {
    case 4: case 28: case 31: case 40: case 41: return 200000.0;
    case 5: return 120000.0;
    case 6: return 80000.0;
    case 7: case 22: case 33: return 100000.0;
    case 9: case 25: return 300000.0;
    case 13: return 130000.0;
    case 14: case 15: case 18: case 24: return 70000.0;
    case 16: case 17: case 21: case 26: return 50000.0;
    case 20: case 23: return 90000.0;
    default: return 0.0;
  }
}

void CityNode::NextMonthPlayer() {
  const uint16_t me = CurrentPlayer();
  PlayerNode* p = me < 4 ? Player[me] : nullptr;
  if (!p) return;
  int64_t rent = 0, costs = 0, income = 0, business_costs = 0;
  for (Location& l : locations_) {
    if (l.owner != int16_t(me)) continue;
    if (l.leased) {
      p->AddGeld(int32_t(l.rent));
      rent += l.rent;
    }
    // Running costs fall due on each owned property, let or not.
    p->SubGeld(l.running_costs);
    costs += l.running_costs;
    if (l.operated) {
      p->AddGeld(int32_t(l.operation_income));
      p->SubGeld(int32_t(l.operation_costs));
      // Added as unsigned because signed overflow is undefined; a total too large wraps.
      l.operation_costs_total = int32_t(uint32_t(l.operation_costs_total) + l.operation_costs);
      l.operation_income_total = int32_t(uint32_t(l.operation_income_total) + l.operation_income);
      income += l.operation_income;
      business_costs += l.operation_costs;
      const double t = BusinessIncome(l.house_type);
      // Drawn after this month's income is paid, so it is next month's figure. A base of 200,000
      // gives 40,000 to 79,999.
      l.operation_income = uint32_t(double(random(int32_t(t / 5))) + t / 5);
    }
  }
  const char* month = Today().GetMonthName();
  if (rent != 0) report(me, 2, 99, {month, money(rent)});
  // A loss is reported as a negative amount; income equal to costs is not reported.
  if (income != business_costs) report(me, 2, 19, {month, money(income - business_costs)});
  if (costs != 0) report(me, 2, 100, {month, money(costs)});
  auto u32 = [](int64_t v) { return uint32_t(std::clamp<int64_t>(v, 0, std::numeric_limits<uint32_t>::max())); };
  // The month's figures are overwritten, not added to. They are unsigned, so a negative sum is
  // stored as 0.
  p->month[MC_RENT_INCOME] = u32(rent);
  p->month[MC_OPERATION_INCOME] = u32(income);
  p->month[MC_OPERATION_COSTS] = u32(business_costs);
  p->month[MC_RUNNING_COSTS] = u32(costs);
}

// The bankrupt organisation's finished properties go to private owners and its map marks go.
void CityNode::ResetOwnerLocations(int16_t owner) {
  for (Location& l : locations_) {
    if (l.owner != owner) continue;
    if (l.for_sale) remove_ad(l.id);
    Location::ResetOwner(l);
    // ResetOwner leaves the map alone, so its mark is set here to 4, as SellOffered does for a
    // private buyer.
    if (Map) Map->set_owner(l.id, 4);
  }
}
