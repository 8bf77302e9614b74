// Crimes carried out: the daily pass over an organisation's activities, the success chance, the
// loot, each type's resolution, the block businesses, the attack on a rival's location and the
// computer organisations' planning.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/qzerror.h"
#include "engine/core/qzrandom.h"
#include "game/city/map.h"
#include "game/city/zecity.h"
#include "game/crime/zefight.h"
#include "game/crime/zekrimi.h"
#include "game/economy/zebestec.h"
#include "game/economy/zeboerse.h"
#include "game/economy/zeeco.h"
#include "game/economy/zefahrze.h"
#include "game/economy/zelabour.h"
#include "game/economy/zelager.h"
#include "game/frame/zeformats.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zepresent.h"
#include "game/frame/zerating.h"
#include "game/frame/zeutils.h"
#include "game/media/zenews.h"
#include "game/media/zepaper.h"
#include "game/media/zerepo.h"

// Shared by all organisations and raised during NextDay and the computer planning. An attack is
// counted even when its target turns out to be no longer valid, and the weekly block businesses
// are not part of the executed count.
CrimeStats CrimeCounts;

namespace {

// Indexed by quarter and added to the sum in SuccessChance before the division by 7.25, so 100 is
// worth about 14 points of chance and 60 about 8.
constexpr int kQuarterBase[9] = {90, 70, 100, 80, 80, 70, 60, 60, 70};

struct LootRow {
  uint8_t type;
  float a, b;
};
// Factor a scales the total loot and b is the share of it that is money. The table is searched by
// type, so the order of the rows does not matter.
constexpr LootRow kLoot[] = {
    {2, 1.0f, 0.3f},   {4, 2.0f, 0.7f},   {5, 1.5f, 0.6f},   {6, 1.2f, 0.6f},   {7, 1.0f, 0.75f},
    {9, 1.1f, 0.4f},   {12, 2.0f, 0.25f}, {13, 1.5f, 0.5f},  {14, 0.8f, 0.65f}, {15, 0.9f, 0.65f},
    {16, 0.7f, 0.7f},  {17, 0.6f, 0.6f},  {18, 0.7f, 0.7f},  {19, 2.0f, 0.15f}, {20, 1.4f, 0.5f},
    {21, 1.5f, 0.5f},  {22, 1.0f, 0.5f},  {23, 1.0f, 0.5f},  {24, 1.0f, 0.65f}, {25, 3.0f, 0.75f},
    {26, 1.0f, 0.8f},  {27, 0.7f, 0.8f},  {28, 2.5f, 0.75f}, {30, 1.5f, 0.7f},  {31, 1.5f, 0.7f},
    {33, 2.0f, 0.5f},  {34, 3.5f, 0.85f}, {35, 0.5f, 0.85f}, {36, 0.4f, 0.85f}, {37, 3.0f, 0.85f},
    {38, 5.0f, 0.85f}, {39, 2.0f, 0.85f}, {40, 1.0f, 0.7f},  {41, 2.0f, 0.6f},
};

// Pairs of house type and rate. Each member of the collecting crew brings a quarter of the rate,
// so 10000 with a crew of 3 gives 7500.
constexpr uint32_t kProtectionRate[][2] = {
    {4, 10000}, {5, 8000}, {6, 5000},  {7, 3000},  {9, 3000},  {12, 3000}, {13, 5000}, {14, 3000}, {15, 3000},
    {16, 3000}, {17, 3000}, {18, 3000}, {20, 3500}, {21, 2500}, {22, 2500}, {23, 2750}, {24, 4000}, {25, 8000},
    {26, 2000}, {27, 5000}, {28, 5000}, {30, 4000}, {31, 6000}, {33, 5000}, {40, 2500}, {41, 2500},
};

// Indexed by the worker's class; earn_block caps the class at 4 to stay inside the table.
constexpr uint32_t kClassRate[5] = {2500, 6000, 9000, 12000, 18000};
constexpr double kQuarterFactor[9] = {0.6, 1.0, 1.5, 0.7, 1.0, 1.5, 1.3, 0.6, 0.7};

// Every business pays unless it refuses: refusal value x 20 above random(100). The value is 1 for
// every business, so about one in five refuses.
constexpr int kRefusalValue = 1;

// Read anew on each call, so the helpers below follow a change of the current player.
uint16_t me() { return CurrentPlayer(); }
uint16_t humans() { return GameStatus ? GameStatus->humans : 1; }
int16_t my_colour() { return OwnerColour(me()); }

std::string str(long v) { return std::to_string(v); }
// The cap comes before the signed cast: 3000000000 is shown as 2147483647 instead of a negative
// amount.
std::string money(uint32_t v) { return OutFormatGeld1(int32_t(std::min<uint32_t>(v, 0x7FFFFFFF))); }

std::string general(int16_t line, const std::vector<std::string>& args = {}) {
  return FormatLine(GeneralTexts, kGeneralTextsId, line, args);
}

// Slots from 4 up and slots without a report list are dropped silently. The finished line is
// passed through "%s", so a percent sign in a name does no harm.
void report(uint16_t player, int16_t category, int16_t line, const std::vector<std::string>& args) {
  if (player >= 4 || !Reports[player]) return;
  const std::string s = FormatLine(ReportTexts, kReportTextsId, line, args);
  Reports[player]->AddFormatted(category, Today(), "%s", s.c_str());
}

void show(int16_t p1, int16_t p2, const std::string& title, const std::string& body) {
  CurrentPresenter().MessageScreen(p1, p2, true, title.c_str(), body.c_str());
}

// The message lines of the loot crimes are report texts; the title is the type's name.
void show_report_text(int16_t p1, int16_t p2, int8_t type, int16_t line, const std::vector<std::string>& args) {
  show(p1, p2, NameLine(10, type + 1), FormatLine(ReportTexts, kReportTextsId, line, args));
}

void popularity(float delta) {
  if (Rating) Rating->ChangePopularity(int16_t(me()), delta);
}

// There is no answer for a missing location, unlike block_of: City must exist and the id must
// belong to a location.
Location& location_of(int16_t id) { return City->location(City->FindLocationNr(id)); }

// Null both for an unknown id and without a City, so callers test one result for both.
Block* block_of(int16_t id) {
  for (int i = 0; City && i < City->GetBlockCount(); ++i)
    if (City->block(i).id == id) return &City->block(i);
  return nullptr;
}

std::string type_name(const Location& l) { return NameLine(409, l.house_type); }
std::string street_name(const Location& l) { return NameLine(400, l.street); }
std::string quarter_name(int q) { return NameLine(13, q + 1); }
std::string owner_name(int16_t code) { return NameLine(12, OwnerColour(uint16_t(code)) + 1); }
std::string block_name(int16_t id) { return NameLine(495, id); }

}  // namespace

// Each table row has its own static slot, so the returned pointer outlives the call and a lookup
// of another type does not overwrite it.
const LootFactors* FindLootFactors(int house_type) {
  static LootFactors rows[sizeof kLoot / sizeof kLoot[0]];
  for (size_t i = 0; i < sizeof kLoot / sizeof kLoot[0]; ++i)
    if (kLoot[i].type == house_type) {
      rows[i] = {kLoot[i].a, kLoot[i].b};
      return &rows[i];
    }
  return nullptr;
}

uint32_t ProtectionRate(int house_type) {
  for (const auto& r : kProtectionRate)
    if (int(r[0]) == house_type) return r[1];
  return 0;
}

// A skill of 50, condition 80, vehicles at top speed, bribery 100 and quarter 2 give (400 + 160 +
// 200 + 25 + 100) / 7.25, cut to 122. Results above 100 are possible and simply succeed. It reads
// the crew and vehicles, so it must be called before any losses are taken.
uint16_t SuccessChance(const ActivityNode& a) {
  if (a.computer) return 30;
  const double s = a.GetCrewSkill(), cond = a.GetAverageCondition(), v = a.GetAverageSpeed();
  const double vmax = MaxVehicleSpeed();
  const double b = Bribery[0] ? Bribery[0]->GetLevel() : 0;
  const double q = kQuarterBase[a.quarter >= 0 && a.quarter < 9 ? a.quarter : 0];
  // The average speed as a percentage of the fastest vehicle, doubled. The test avoids a division
  // by zero when there is no top speed.
  const double speed = vmax > 0 ? v / vmax * 100.0 * 2.0 : 0.0;
  return uint16_t(std::trunc((s * 8 + cond * 2 + speed + b * 0.25 + q) / 7.25));
}

// The total is split into money and goods. A house of size 10 and type 5, with no variation and f
// at 30, gives 10 x 5000 x 1.5 = 75000: 45000 in money and 30000 in goods.
void ComputeLoot(ActivityNode& a, const Location& l) {
  const Date today = Today();
  // f is in thirtieths: the full loot normally, a random part if the place was already hit this
  // month, nothing if it was hit today. The test for today must come first, since today also lies
  // in this month.
  int f = 30;
  if (l.last_crime_date.IsEqual(today))
    f = 0;
  else if (l.last_crime_date.month == today.month && l.last_crime_date.year == today.year)
    f = random(30);
  const LootFactors* k = FindLootFactors(l.house_type);
  const double factor_a = k ? k->a : 0.0, factor_b = k ? k->b : 0.0;
  const double total = std::trunc(double(RandomVariationFloat(float(l.house_size), 30.0f)) * 5000.0 * f / 30.0 * factor_a);
  // Converting a negative or too large double to an unsigned integer is undefined, so both ends
  // are clamped first.
  const uint32_t t = total <= 0 ? 0 : total >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(total);
  a.loot_money = uint32_t(std::trunc(double(t) * factor_b));
  // Taken as the remainder, so that the two parts add up to the total despite the rounding.
  a.loot_other = t - a.loot_money;
  if (!a.computer) {
    // What BeuteToDiebesgut returns is moved from goods to money: with 30000 in goods and 5000
    // returned, the money grows by 5000 and 25000 stays as goods. The min keeps the unsigned
    // subtraction from wrapping.
    const uint32_t left = BeuteToDiebesgut(a.loot_other, l.house_type);
    a.loot_money += left;
    a.loot_other -= std::min(left, a.loot_other);
  }
}

namespace {

// The losses of a failed human activity.
void lose_crew(ActivityNode& a) {
  // Needs the counts from DrawLosses and a crew still on the activity, so it stands between
  // DrawLosses and Release.
  a.PersonalKilled();
  a.LoseVehicles();
}

// The crime articles written from the activity record (there are none numbered 24 and 25).
using CrimeArticleText = const char* (*)(const ActivityNode&);
// Entry 0 is article 8. The two nulls keep the later entries in place, so that k - 8 finds the
// right function.
constexpr CrimeArticleText kCrimeArticles[] = {
    GetZeitungMeldungK8,  GetZeitungMeldungK9,  GetZeitungMeldungK10, GetZeitungMeldungK11, GetZeitungMeldungK12,
    GetZeitungMeldungK13, GetZeitungMeldungK14, GetZeitungMeldungK15, GetZeitungMeldungK16, GetZeitungMeldungK17,
    GetZeitungMeldungK18, GetZeitungMeldungK19, GetZeitungMeldungK20, GetZeitungMeldungK21, GetZeitungMeldungK22,
    GetZeitungMeldungK23, nullptr,              nullptr,              GetZeitungMeldungK26, GetZeitungMeldungK27,
    GetZeitungMeldungK28, GetZeitungMeldungK29, GetZeitungMeldungK30, GetZeitungMeldungK31, GetZeitungMeldungK32,
    GetZeitungMeldungK33,
};

// Article k about the activity into the newspaper's first section, dated tomorrow unless given.
void crime_article(int16_t k, const ActivityNode& a, const std::vector<std::string>& args, const Date& date = Tomorrow()) {
  // Numbers outside 8 to 33 and the two gaps write nothing.
  const CrimeArticleText text = k >= 8 && k <= 33 ? kCrimeArticles[k - 8] : nullptr;
  if (text) AddNewsArticle(k, text(a), date, 0, 1, args);
}

// Draws the outcome, then works out either the loot or the losses, since the article and messages
// quote them. After that come the human player's bookkeeping, the record on the house and block,
// and the release last.
void resolve_loot(ActivityNode& a) {
  Location& l = location_of(a.target);
  const uint16_t chance = SuccessChance(a);
  // A draw equal to the chance still succeeds, as in resolve_eviction; destruction and takeover
  // need a draw below it.
  const bool ok = uint16_t(random(100)) <= chance;
  // The numbers of the article, broadcast, report and message for each outcome. An article of 0 or
  // a tv of -1 means there is none.
  struct Texts {
    int16_t article_ok, article_fail, tv, report_ok, report_fail, message_ok, message_fail, p1, p2;
  } x{};
  switch (a.type) {
    case 0: x = {10, 11, 1, 43, 44, 45, 46, 93, 104}; break;
    case 1: x = {18, 19, 5, 36, 36, 38, 39, 92, 103}; break;
    case 4:
      if (l.category == 32) x = {20, 21, 6, 50, 51, 52, 53, 95, 106};
      else if (l.category == 2) x = {16, 17, 4, 50, 51, 52, 53, 94, 105};
      else x = {14, 15, 3, 50, 51, 52, 53, 96, 107};
      break;
    default:
      if (l.category == 32) x = {8, 9, 0, 57, 58, 59, 60, 93, 104};
      else if (l.category == 512) x = {12, 13, 2, 57, 58, 59, 60, 93, 104};
      else x = {0, 0, -1, 57, 58, 59, 60, 93, 104};
      break;
  }
  const std::string T = type_name(l), S = street_name(l), I = str(l.id), Q = quarter_name(l.quarter);
  // ComputeLoot depends on the date of the previous crime here, so it has to run before that date
  // is overwritten below.
  if (ok) ComputeLoot(a, l);
  else a.DrawLosses();
  const std::string M = money(a.loot_money + a.loot_other), L = str(long(a.killed) + a.arrested);
  if (x.article_ok) crime_article(ok ? x.article_ok : x.article_fail, a, {T, S, I, Q, M});
  if (x.tv >= 0) CurrentPresenter().TvNews(x.tv, my_colour());
  if (!a.computer) {
    // Done before lose_crew, which deletes the records that these two calls work on.
    a.GainExperience();
    a.DamageVehicles();
    const std::string v = ok ? M : L;
    std::vector<std::string> rep, msg;
    switch (a.type) {
      case 0: rep = ok ? std::vector<std::string>{T, S, I, M} : std::vector<std::string>{T, S, I}; msg = {T, S, I, v}; break;
      case 1: rep = {T, S, I, M}; msg = {S, I, Q, v}; break;
      default: rep = ok ? std::vector<std::string>{T, S, I, M} : std::vector<std::string>{T, S, I}; msg = {T, S, I, Q, v}; break;
    }
    if (!ok) lose_crew(a);
    report(me(), 1, ok ? x.report_ok : x.report_fail, rep);
    show_report_text(x.p1, x.p2, a.type, ok ? x.message_ok : x.message_fail, msg);
    // Just the money part is paid out here. The goods part is entered in the monthly figures, and
    // StoreBeute follows for the goods handed over in ComputeLoot.
    if (ok && Player[me()]) {
      Player[me()]->AddSchwarzgeld(int32_t(a.loot_money));
      Player[me()]->month[MC_LOOT_MONEY] += a.loot_money;
      Player[me()]->month[MC_LOOT_GOODS] += a.loot_other;
      StoreBeute();
      popularity(-10);
    }
  }
  if (ok) {
    // From now on another loot crime here on the same day yields nothing.
    l.last_crime_date = Today();
    // Computer crimes count too. collect_block reads both fields for its weekly sheet and then
    // sets the count back.
    if (Block* b = block_of(l.block)) {
      ++b->success_count;
      b->last_actor = int16_t(me());
    }
  }
  a.Release();
}

void resolve_destruction(ActivityNode& a) {
  Location& l = location_of(a.target);
  const bool ok = uint16_t(random(100)) < SuccessChance(a);
  // Built before DestroyBuilding gets the location, so that the messages and articles name the
  // house as it was.
  const std::string T = type_name(l), S = street_name(l), I = str(l.id);
  if (ok) {
    Location::DestroyBuilding(l);
    if (!a.computer) {
      a.GainExperience();
      a.DamageVehicles();
      show(97, 108, general(512), general(513, {T, S, I}));
      report(me(), 1, 233, {S, I});
      popularity(-40);
    }
    crime_article(28, a, {T, S, I});
  } else {
    // Drawn for a computer crew as well, because the article is written from the activity record;
    // its crew number is not reduced here.
    a.DrawLosses();
    if (!a.computer) {
      show(97, 108, general(512), general(514, {T, S, I}));
      report(me(), 1, 232, {S, I});
      lose_crew(a);
    }
    crime_article(29, a, {T, S, I});
  }
  a.Release();
}

void resolve_eviction(ActivityNode& a) {
  Location& l = location_of(a.target);
  // The tenant may have gone since the plan was made. Then there is no draw and no message, just
  // the release.
  if (!l.leased) return a.Release();
  const std::string S = street_name(l), I = str(l.id);
  if (uint16_t(random(100)) <= SuccessChance(a)) {
    if (!a.computer) {
      a.GainExperience();
      a.DamageVehicles();
    }
    // A second draw decides whether the tenant really leaves. With a chance of 60 that happens in
    // about a quarter of the cases. For a computer activity the article appears but the lease is
    // not touched.
    if (random(100) < 40) {
      if (!a.computer) {
        l.leased = 0;
        l.notice_days = 0;
        show(98, 109, general(402), general(403, {S, I}));
        report(me(), 1, 68, {S, I});
        popularity(-20);
      }
      crime_article(22, a, {S, I});
    } else if (!a.computer) {
      show(98, 109, general(402), general(404, {S, I}));
      report(me(), 1, 69, {S, I});
    }
  } else {
    a.DrawLosses();
    if (!a.computer) {
      show(98, 109, general(402), general(405, {S, I}));
      report(me(), 1, 70, {S, I});
      lose_crew(a);
    }
    crime_article(23, a, {S, I});
  }
  a.Release();
}

void resolve_takeover(ActivityNode& a) {
  Location& l = location_of(a.target);
  // A house owned by a human player cannot be taken this way: with two humans, owners 0 and 1 make
  // it fail whatever the draw.
  const bool ok = uint16_t(random(100)) < SuccessChance(a) && !(l.owner >= 0 && l.owner < int16_t(humans()));
  // The owner's name is fixed here because the branch below may overwrite l.owner before the name
  // is shown.
  const std::string T = type_name(l), S = street_name(l), I = str(l.id), O = owner_name(l.owner);
  if (!ok) {
    a.DrawLosses();
    crime_article(27, a, {T, S, I, O});
    if (!a.computer) {
      lose_crew(a);
      show(99, 110, general(410), general(413, {O}));
      report(me(), 1, 76, {T, O});
    }
    return a.Release();
  }
  // In about three of four successes the owner is driven to offer the house for sale; otherwise it
  // changes hands at once without payment.
  if (random(100) >= 25) {
    // An existing advertisement for the house goes first, or it would stand beside the new one
    // with the old price.
    if (l.for_sale && NewsPaper) NewsPaper->DeleteArticleByKey(1, l.id);
    l.for_sale = 1;
    l.sale_days = 60;
    // The price is the drawn fraction plus 0.3, times the value: a draw of 0.5 on a value of
    // 100000 gives 80000.
    l.offer_price = uint32_t(std::trunc((double(RandomFloat(0.7f)) + 0.3) * double(l.value)));
    if (Map) Map->set_flag(l.id, 0x80);
    PlaceSaleAd(l, Tomorrow(), 60);
    CurrentPresenter().Article(1, {I, "1", "60"});
    crime_article(26, a, {T, S, I, O});
    if (!a.computer) {
      show(99, 110, general(410), general(412, {O}));
      report(me(), 1, 75, {T, O});
      popularity(-10);
    }
  } else {
    if (l.for_sale && NewsPaper) NewsPaper->DeleteArticleByKey(1, l.id);
    l.owner = int16_t(me());
    // Sale, lease and operation of the former owner end together with the ownership.
    l.for_sale = l.leased = l.operated = 0;
    l.lease_offer_days = 0;
    if (Map) {
      Map->set_flag(l.id, 0);
      Map->set_owner(l.id, my_colour());
    }
    if (!a.computer) {
      show(99, 110, general(410), general(411, {O}));
      report(me(), 1, 74, {T, O});
      popularity(-10);
    }
  }
  // Experience and vehicle wear come with success here; a failed takeover has already lost its
  // crew and vehicles and returned.
  if (!a.computer) {
    a.GainExperience();
    a.DamageVehicles();
  }
  a.Release();
}

// The rival in a contested claim: the holder for the challenger, else the challenger.
int16_t rival(uint16_t holder, uint16_t challenger) { return int16_t(me() == challenger ? holder : challenger); }

// Type 2: 1 when the business ends.
int collect_block(ActivityNode& a) {
  Block* b = block_of(a.target);
  // Without its block the activity cannot go on. The 1 tells NextDay to erase it, which must
  // follow the release.
  if (!b) return a.Release(), 1;
  const std::string B = block_name(b->id);
  // Nobody is paid during a contest. planned_date is not moved, so the activity is due again on
  // the next pass until one side gives up.
  if (b->contested2) {
    if (!a.computer) {
      show(91, 102, general(386), general(387, {B, owner_name(rival(b->holder2, b->challenger2))}));
      report(me(), 1, 82, {B});
    }
    return 0;
  }
  // In about one of five weeks the business breaks up. Release passes on or clears the claim
  // before the 1 makes NextDay erase the activity.
  if (random(100) < 20) {
    const bool k32 = random(100) >= 40;
    crime_article(k32 ? 32 : 31, a, {B, owner_name(int16_t(me()))});
    if (!a.computer) {
      show(91, 102, general(394), general(k32 ? 396 : 395, {B}));
      report(me(), 1, k32 ? 84 : 83, {B});
    }
    a.Release();
    return 1;
  }
  if (random(100) < 30) crime_article(30, a, {B, owner_name(int16_t(me()))});
  if (!a.computer) {
    const uint16_t n = a.GetCrewCount();
    uint64_t sum = 0;
    std::vector<std::string> lines;
    int quarter = 0;
    for (int i = 0; i < City->GetLocationCount(); ++i) {
      const Location& l = City->location(i);
      if (l.block != b->id) continue;
      quarter = l.quarter;
      const uint32_t r = ProtectionRate(l.house_type);
      // Houses without a rate do not appear on the sheet, while those that refuse are listed with
      // 0.
      if (!r) continue;
      uint32_t pay = 0;
      // Houses of owners 0 to 3 pay nothing, and no refusal is drawn for them. Otherwise a rate of
      // 8000 with a crew of 3 pays 8000 x 0.25 x 3 = 6000.
      if (!(l.owner >= 0 && l.owner <= 3) && !(kRefusalValue * 20 > random(100)))
        pay = uint32_t(std::trunc(double(r) * 0.25 * n));
      sum += pay;
      lines.push_back(std::string(owner_name(l.owner)) + "^0" + type_name(l) + "^1" + money(pay));
    }
    // Summed in 64 bits and capped, as the payout below takes a signed 32-bit amount.
    const uint32_t total = uint32_t(std::min<uint64_t>(sum, 0x7FFFFFFF));
    const int lots = Map ? Map->get_block_size(b->id) : 0;
    // Chooses a remark by the number of crimes per lot: 12 crimes on 5 lots give 2 and so text
    // 391. Fewer than 2 crimes or an unknown block size give the plain text 389.
    const int k = b->success_count < 2 || lots <= 0 ? 0 : std::min(3, b->success_count / lots);
    lines.push_back(k == 0 ? general(389) : general(int16_t(389 + k), {str(b->success_count), owner_name(b->last_actor)}));
    lines.push_back(general(393));
    const std::string heading = B + " im " + quarter_name(quarter);
    CurrentPresenter().BlockSheet(91, 102, heading.c_str(), lines, money(total).c_str());
    if (Player[me()]) {
      Player[me()]->AddSchwarzgeld(int32_t(total));
      Player[me()]->month[MC_ACTIVITY_INCOME_A] += total;
    }
    report(me(), 1, 81, {B, money(total)});
    popularity(-10);
  }
  // Counted from the planned date and not from today, so a late pass does not shift the rhythm of
  // the following weeks.
  a.planned_date.AddDays(7);
  b->success_count = 0;
  return 0;
}

// The counterpart for type 3. It has no result, as this business does not end by itself.
void earn_block(ActivityNode& a) {
  Block* b = block_of(a.target);
  if (!b) return;
  const std::string B = block_name(b->id);
  if (b->contested3) {
    if (!a.computer) {
      show(90, 101, general(384), general(385, {B, owner_name(rival(b->holder3, b->challenger3))}));
      report(me(), 1, 65, {B});
    }
    return;
  }
  if (!a.computer) {
    const uint16_t girls = a.GetRoleCount(3), guards = a.GetRoleCount(10);
    if (random(100) < 30 && girls >= 1 && guards >= 1) {
      Date when;
      Today().Plus(uint16_t(1 + random(6)), when);
      crime_article(33, a, {B, owner_name(int16_t(me()))}, when);
    }
    // Guards per girl: 1 guard for 4 girls is 0.25 and earns in full, 1 for 2 is 0.5 and earns 80
    // percent. Without girls the -1 avoids the division and falls outside the range.
    const double x = girls ? double(guards) / double(girls) : -1.0;
    const double factor = x >= 0.15 && x <= 0.35 ? 1.0 : 0.8;
    const int q = a.quarter >= 0 && a.quarter < 9 ? a.quarter : 0;
    uint64_t sum = 0;
    std::vector<std::string> lines;
    if (PlayerEmployeesNode* e = Employees[me() & 3]) {
      for (uint16_t i = 0; i < e->GetEmployeeCount(); ++i) {
        const LabourerNode& r = e->GetEmployeeData(i);
        if (r.state != 'E' || r.activityId != a.id || r.role != 3) continue;
        // Rounded down before and after the guard factor. Class 2 in quarter 2 gives 9000 x 0.25 x
        // 1.5 = 3375, and with the factor 0.8 that is 2700.
        const uint32_t pay = uint32_t(std::trunc(std::trunc(kClassRate[std::min<uint16_t>(r.GetKlasse(), 4)] * 0.25 *
                                                            kQuarterFactor[q]) * factor));
        sum += pay;
        lines.push_back(std::string(r.firstName) + " " + r.lastName + "^0" + money(pay));
      }
    }
    const uint32_t total = uint32_t(std::min<uint64_t>(sum, 0x7FFFFFFF));
    if (Player[me()]) {
      Player[me()]->AddSchwarzgeld(int32_t(total));
      Player[me()]->month[MC_ACTIVITY_INCOME_B] += total;
    }
    report(me(), 1, 64, {str(b->id), quarter_name(q), money(total)});
    popularity(-10);
    const std::string heading = B + " im " + quarter_name(q);
    CurrentPresenter().BlockSheet(90, 101, heading.c_str(), lines, money(total).c_str());
  }
  // Reached by computer activities too, which earn nothing above but still need their next date.
  a.planned_date.AddDays(7);
}

// ---------------------------------------------------------------- the attack

void computer_troops(std::vector<Fighter>& side) {
  // The class follows the game mode, so mode 1 gives fighters of class 2. The loop index is the
  // weapon number: at least 4 fighters with weapon 0, at least 3 with weapon 1, and perhaps none
  // with weapon 2.
  const uint8_t klasse = uint8_t((GameStatus ? GameStatus->mode : 0) + 1);
  const int n[3] = {random(3) + 4, random(2) + 3, random(3)};
  for (int w = 0; w < 3; ++w)
    for (int i = 0; i < n[w]; ++i) {
      Fighter f;
      f.weapon = uint8_t(w);
      f.klasse = klasse;
      side.push_back(f);
    }
}

// Attackers are armed by the role they fill, guards by their own job group. A group without a
// weapon stops the program, as there is no sensible value to return.
uint8_t weapon_of(int group, const char* where) {
  switch (group) {
    case 9: return 0;
    case 5: return 1;
    case 7: return 2;
    default:
      SET_ERROR_LOCATION();
      fatal_error("Illegal Weapon: ActivityNode::%s", where);
      std::abort();
  }
}

Fighter fighter_of(const LabourerNode& r, uint16_t position, uint8_t weapon) {
  Fighter f;
  // The copy length is taken from the target, so equal sizes are what keeps the read inside
  // lastName.
  static_assert(sizeof f.name == sizeof r.lastName);
  std::memcpy(f.name, r.lastName, sizeof f.name - 1);
  // The position in the employee list at this moment; it no longer fits once an employee before it
  // is deleted.
  f.person = int16_t(position);
  f.weapon = weapon;
  f.klasse = uint8_t(r.GetKlasse());
  return f;
}

// The attacking crew without its drivers.
void crew_troops(const ActivityNode& a, uint16_t owner, std::vector<Fighter>& side) {
  PlayerEmployeesNode* e = Employees[owner & 3];
  for (uint16_t i = 0; e && i < e->GetEmployeeCount(); ++i) {
    const LabourerNode& r = e->GetEmployeeData(i);
    // Type 6 has the roles 1, 9, 5 and 7. With role 1 left out here, the rest have a weapon in
    // weapon_of.
    if (r.state != 'E' || r.activityId != a.id || r.role == 1) continue;
    side.push_back(fighter_of(r, i, weapon_of(r.role, "BuildTroopsPlayerAngreifer")));
  }
}

void guard_troops(uint16_t owner, int16_t location, std::vector<Fighter>& side) {
  PlayerEmployeesNode* e = Employees[owner & 3];
  for (uint16_t i = 0; e && i < e->GetEmployeeCount(); ++i) {
    const LabourerNode& r = e->GetEmployeeData(i);
    if (r.state != 'S' || r.guardLocation != location) continue;
    side.push_back(fighter_of(r, i, weapon_of(r.jobGroup, "BuildTroopsPlayerVerteidiger")));
  }
}

}  // namespace

uint16_t RemoveFallen(const ActivityNode& a, uint16_t player, const std::vector<Fighter>& side, bool guards,
                      int16_t location) {
  uint16_t n = 0;
  // Relies on the order of the status values: FIGHTER_FALLEN and those above it count as lost.
  for (const Fighter& f : side) n = uint16_t(n + (f.status >= FIGHTER_FALLEN));
  PlayerEmployeesNode* e = Employees[player & 3];
  // Removes by place or activity, as many as have fallen, without looking up the fighters
  // themselves. Their stored positions would shift with each deletion.
  for (uint16_t i = 0; e && i < n; ++i) {
    if (guards)
      e->DeleteEmployeeSchutztruppe(location);
    else
      e->DeleteEmployeeActivity(a.id, 1);
  }
  return n;
}

namespace {

// The pointer leads into the owner's warehouse list, so use it before that list changes. Null when
// the owner has none there.
LagerNode* warehouse_at(uint16_t owner, int16_t location) {
  PlayerLagerNode* w = Warehouses[owner & 3];
  for (uint16_t i = 0; w && i < w->GetCount(); ++i)
    if (w->GetLager(i).locationId == location) return &w->GetLager(i);
  return nullptr;
}

void empty_warehouse(uint16_t owner, int16_t location) {
  if (warehouse_at(owner, location)) Warehouses[owner & 3]->DeleteAllItems(location);
}

// The taken-over warehouse's goods: its value.
uint32_t take_warehouse(uint16_t from, uint16_t to, int16_t location) {
  LagerNode* l = warehouse_at(from, location);
  if (!l) return 0;
  // The value has to be read while the goods are still there, and they must be handed over before
  // the old owner's stock is deleted.
  const uint32_t w = l->GetValue();
  if (Warehouses[to & 3]) Warehouses[to & 3]->TakeOverLager(*l);
  Warehouses[from & 3]->DeleteAllItems(location);
  return w;
}

// Ends the owner's type 3 activities, giving their crews and block claims back. Callers do this
// before they remove the workers of group 3. The owner indexes the array unmasked and must be 0 to
// 3.
void drop_group3(uint16_t owner) {
  if (Activities[owner]) Activities[owner]->DeleteActivitiesOfType(3);
}

std::string sum_text(uint64_t v) { return money(uint32_t(std::min<uint64_t>(v, 0x7FFFFFFF))); }

// A raided headquarters loses the money it holds; a debt stays its own.
void lose_balances(PlayerNode& o) {
  if (o.GetSchwarzgeld() > 0) o.SubSchwarzgeld(o.GetSchwarzgeld());
  if (o.GetGeld() > 0) o.SubGeld(o.GetGeld());
}

// Article K41 on the fight at the location, dated tomorrow.
void attack_article(const Location& l, const std::string& owner, uint16_t persons, uint16_t dead, uint16_t wounded) {
  AddNewsArticle(41, GetZeitungMeldungK41(l, persons, dead, wounded), Tomorrow(), 0, 1,
                 {owner, type_name(l), str(persons), str(dead), str(wounded)});
}

// Sorts the target into a kind, then handles three cases: computer against computer, computer
// against human, and a human attacker. Each way out releases the activity. The fight decides who
// won, and the kind decides what is lost or gained.
void resolve_attack(ActivityNode& a) {
  ++CrimeCounts.attacks;
  const uint16_t A = me(), H = humans();
  Location& l = location_of(a.target);
  const int16_t O = l.owner;
  // 0, 1 and 2 choose both the consequences and the texts, and index the two tables at the end.
  int kind = -1;
  if (l.category == 2048) kind = 2;
  else if (l.category == 64) kind = 0;
  else if (l.house_type == 5) kind = 1;
  // A target no longer a rival's headquarters, warehouse or type-5 house: nothing to attack.
  if (SpecialStart || kind < 0 || O < 0 || O > 3 || O == int16_t(A)) return a.Release();
  const std::string ON = owner_name(O), T = type_name(l), S = street_name(l), I = str(l.id);
  // Human players take the slots from 0 up to the number of humans; higher slots are computer
  // organisations.
  const bool a_human = A < H, o_human = O < int16_t(H);
  uint16_t persons = 0, dead = 0, wounded = 0;
  TroopList troops;
  const std::string label = T;
  // Between two computer organisations there is no fight and nothing changes hands. The figures
  // are made up for an article that appears about half the time.
  if (!a_human && !o_human) {
    persons = uint16_t(random(10) + 20);
    dead = uint16_t(random(8) + 2);
    wounded = uint16_t(random(8) + 2);
    if (random(100) < 50) attack_article(l, ON, persons, dead, wounded);
    return a.Release();
  }
  if (!a_human) {
    computer_troops(troops.side_b);
    guard_troops(uint16_t(O), l.id, troops.side_a);
    bool held = false;
    // An unguarded place falls without a fight; CountFight fills in the figures for the article.
    if (troops.side_a.empty()) {
      CountFight(uint16_t(troops.side_b.size()), 0, persons, dead, wounded);
    } else {
      // A result of 1 means a win for side_a, which is the defenders here.
      held = GangFight(troops, kind, label.c_str(), OwnerColour(uint16_t(O)), my_colour(), false, persons, dead, wounded,
                       false) == 1;
      RemoveFallen(a, uint16_t(O), troops.side_a, true, l.id);
    }
    PlayerNode* o = Player[O];
    if (held) {
      show(75, 81, general(515), general(516, {T}));
      report(uint16_t(O), 1, 241, {T, S, I});
    } else if (kind == 2) {
      // Losing the headquarters ends the game for a single human. With several, the owner plays on
      // without money, shares and the goods stored there.
      if (H == 1) {
        show(73, 79, general(519), general(517, {ON}));
        if (GameStatus) GameStatus->game_over = 1;
      } else {
        show(73, 79, general(519), general(518, {ON}));
        if (o) lose_balances(*o);
        if (Portfolio[O]) Portfolio[O]->Clear();
        empty_warehouse(uint16_t(O), l.id);
      }
    } else if (kind == 0) {
      show(73, 79, general(520), general(521, {ON, S}));
      empty_warehouse(uint16_t(O), l.id);
    } else {
      show(73, 79, general(515), general(516, {T}));
      // The activities end first, while their crew records still exist for Release; then the
      // workers are deleted.
      drop_group3(uint16_t(O));
      if (Employees[O]) Employees[O]->DeleteGroupEmployees(3);
    }
  } else {
    bool won = false;
    if (o_human) {
      crew_troops(a, A, troops.side_b);
      guard_troops(uint16_t(O), l.id, troops.side_a);
      if (troops.side_a.empty()) {
        won = true;
        CountFight(uint16_t(troops.side_b.size()), 0, persons, dead, wounded);
      } else {
        // The defenders are side_a here, so 0 means that the attacker on side_b has won.
        won = GangFight(troops, kind, label.c_str(), OwnerColour(uint16_t(O)), my_colour(), false, persons, dead,
                        wounded, false) == 0;
        // The attackers' losses are taken from the crew of the activity, the defenders' from the
        // guards at the house.
        RemoveFallen(a, A, troops.side_b, false, l.id);
        RemoveFallen(a, uint16_t(O), troops.side_a, true, l.id);
      }
      debug_log(won ? "AKTIVER GEWINNT" : "PASSIVER GEWINNT");
    } else {
      crew_troops(a, A, troops.side_a);
      computer_troops(troops.side_b);
      // The human attacker is side_a this time, so 1 is the win. The computer's fallen have no
      // employee records to remove.
      won = GangFight(troops, kind, label.c_str(), my_colour(), OwnerColour(uint16_t(O)), false, persons, dead, wounded,
                      true) == 1;
      RemoveFallen(a, A, troops.side_a, false, l.id);
    }
    PlayerNode* p = Player[A];
    if (won && o_human) {
      PlayerNode* o = Player[O];
      if (kind == 2) {
        // Only what is there moves: a debt is not handed to the raider.
        const int32_t black = o ? o->GetSchwarzgeld() : 0, books = o ? o->GetGeld() : 0;
        if (p && black > 0) p->AddSchwarzgeld(black);
        if (p && books > 0) p->AddGeld(books);
        // Comes after both amounts were copied, since it sets the balances back.
        if (o) lose_balances(*o);
        uint64_t sum = uint64_t(std::max(black, 0)) + uint64_t(std::max(books, 0));
        if (Portfolio[O]) {
          // The value is added before the shares are taken over and the old portfolio is cleared.
          sum += Portfolio[O]->GetValue();
          if (Portfolio[A]) Portfolio[A]->TakeOverPortfolio(*Portfolio[O]);
          Portfolio[O]->Clear();
        }
        sum += take_warehouse(uint16_t(O), A, l.id);
        show(75, 81, general(519), general(524, {ON, sum_text(sum)}));
        report(A, 1, 242, {ON, sum_text(sum)});
      } else if (kind == 0) {
        const uint32_t w = take_warehouse(uint16_t(O), A, l.id);
        show(75, 81, general(520), general(525, {ON, money(w)}));
        report(A, 1, 244, {ON, money(w)});
      } else {
        // The crews are freed first; the workers then move without passing the labour market.
        drop_group3(uint16_t(O));
        uint16_t n = 0;
        // The copy must come before the removal, which would leave nothing to copy. The count goes
        // into the message.
        if (Employees[A] && Employees[O]) n = Employees[A]->CopyGroupEmployees(*Employees[O], 3);
        if (Employees[O]) Employees[O]->RemoveGroupEmployees(3);
        show(75, 81, general(520), general(526, {ON, str(n)}));
        report(A, 1, 245, {str(n)});
      }
    } else if (won) {
      // A computer organisation's own holdings are not touched; the booty is drawn at random for
      // each kind.
      if (kind == 2) {
        uint32_t goods = uint32_t(random(200000) + 50000);
        const uint32_t black = uint32_t(random(450000) + 50000), shares = uint32_t(random(790000) + 10000);
        if (Portfolio[A]) Portfolio[A]->AddRandomShares(shares);
        if (p) p->AddSchwarzgeld(int32_t(black));
        // Takes off the part BeuteToDiebesgut gives back. Unlike in ComputeLoot it is not paid out
        // as money.
        goods -= std::min(goods, BeuteToDiebesgut(goods, 42));
        StoreBeute();
        const uint64_t sum = uint64_t(goods) + black + shares;
        show(75, 81, general(519), general(524, {ON, sum_text(sum)}));
        report(A, 1, 242, {ON, sum_text(sum)});
      } else if (kind == 0) {
        uint32_t goods = uint32_t(random(200000) + 50000);
        goods -= std::min(goods, BeuteToDiebesgut(goods, 42));
        StoreBeute();
        show(75, 81, general(520), general(525, {ON, money(goods)}));
        report(A, 1, 244, {ON, money(goods)});
      } else {
        const uint16_t want = uint16_t(random(12) + 3);
        // The result of HireFromMarket is taken as the number still missing: 10 wanted and 3
        // returned means 7 hired.
        const uint16_t n = Employees[A] && LabourMarket ? uint16_t(want - Employees[A]->HireFromMarket(3, want)) : 0;
        show(75, 81, general(520), general(526, {ON, str(n)}));
        report(A, 1, 245, {str(n)});
      }
    } else {
      static const int16_t kTitle[3] = {531, 532, 530}, kText[3] = {528, 529, 527};
      show(73, 79, general(kTitle[kind]), general(kText[kind], {ON}));
      report(A, 1, 243, {ON});
    }
  }
  attack_article(l, ON, persons, dead, wounded);
  a.Release();
}

// ---------------------------------------------------------------- the computer's planning

bool targeted(int16_t location) {
  // Looks at the lists of all organisations, so two of them do not plan against the same location.
  // Block businesses do not count.
  for (PlayerActivitiesNode* list : Activities)
    if (list && list->FindLocationActivity(location)) return true;
  return false;
}

}  // namespace

// The index advances when an entry stays, and an erased entry is followed by the next one at the
// same index. The owner must be the current player, as the resolvers pay, report and release for
// that slot.
void PlayerActivitiesNode::NextDay() {
  const Date today = Today();
  const float hour = GameStatus ? GameStatus->hour : 0.0f;
  for (size_t i = 0; i < list_.size();) {
    // The reference stays good while a resolver runs: an attack can delete activities from the
    // victim's list, but the victim is never the attacker.
    ActivityNode& a = list_[i];
    if (a.type == 2 || a.type == 3) {
      const uint16_t d = a.planned_date.DaysUntil(today);
      // On the seventh day the hour still has to be reached; after that the hour no longer
      // matters.
      const bool due = (d == 7 && hour >= a.hour) || d > 7;
      if (due && a.type == 3) earn_block(a);
      // A business that has ended was already released by collect_block, so just the erase
      // remains. These weekly passes do not raise the executed count.
      if (due && a.type == 2 && collect_block(list_[i]) == 1) {
        list_.erase(list_.begin() + long(i));
        continue;
      }
      ++i;
      continue;
    }
    // On the day itself the hour must have passed: a plan for 22.0 waits at 22.0 and runs at 22.5.
    const bool due = today.IsLater(a.date) || (today.IsEqual(a.date) && hour > a.hour);
    if (!due) {
      ++i;
      continue;
    }
    switch (a.type) {
      case 0: case 1: case 4: case 5: resolve_loot(a); break;
      case 6: resolve_attack(a); break;
      case 8: resolve_destruction(a); break;
      case 9: resolve_eviction(a); break;
      case 10: resolve_takeover(a); break;
      // Types without a resolver just give back their crew, vehicles and map mark.
      default: a.Release(); break;
    }
    ++executed_;
    ++CrimeCounts.executed;
    list_.erase(list_.begin() + long(i));
  }
}

// Each try that finds no fitting target is dropped, so the drawn number is an upper limit. Claims
// and map marks are set at the current slot's cost, so that slot must be the planning
// organisation.
void PlayerActivitiesNode::GenerateComputerActivities() {
  if (!City) return;
  const uint16_t slot = me();
  const int16_t colour = my_colour();
  const Date today = Today();
  const int tries = random(15);
  for (int t = 0; t < tries; ++t) {
    ActivityNode a;
    // Stays free until AddActivity, so a dropped try leaves no gap and the next one gets the same
    // id.
    a.id = FindFreeID();
    a.type = int8_t(random(11));
    if (a.type == 2 || a.type == 3) {
      const int16_t id = City->GetRandomBlock();
      Block* b = id > 0 ? block_of(id) : nullptr;
      if (!b) continue;
      const bool three = a.type == 3;
      uint8_t& claimed = three ? b->claimed3 : b->claimed2;
      uint8_t& contested = three ? b->contested3 : b->contested2;
      uint16_t& holder = three ? b->holder3 : b->holder2;
      // A contest has room for one challenger, so a third organisation stays out.
      if (contested) continue;
      // A block claimed by another organisation is challenged in about one of five cases. The
      // holder and the map colour stay until one side releases its activity.
      if (claimed) {
        if (holder == slot) continue;
        ++CrimeCounts.rival_claims;
        if (random(100) >= 20) continue;
        contested = 1;
        (three ? b->challenger3 : b->challenger2) = slot;
        (three ? b->challenger_activity3 : b->challenger_activity2) = a.id;
        ++CrimeCounts.challenges;
      } else {
        if (Map) Map->set_block_owner(three ? 0 : 1, b->id, colour);
        claimed = 1;
        holder = slot;
        (three ? b->holder_activity3 : b->holder_activity2) = a.id;
      }
      a.target = b->id;
      a.date = today;
      a.hour = 22.0f;
      const int lots = Map ? Map->get_block_size(b->id) : 5;
      // A block of 12 lots gives a crew of 5 plus random(7).
      a.computer_crew = uint16_t(random(lots - 5) + 5);
    } else {
      // Indexed by type. The zeros for types 2, 3 and 7 are not used, as those types do not reach
      // the lookup.
      static const uint32_t kMask[ACTIVITY_TYPES] = {4, 4, 0, 0, 354, 1064, 3144, 0, 1962, 2, 4095};
      if (a.type == 7) continue;
      const int16_t id = City->GetRandomLocation(kMask[a.type]);
      if (id < 0) continue;
      const Location& l = location_of(id);
      bool fits = true;
      switch (a.type) {
        case 4: case 5: case 8: fits = l.owner != int16_t(slot); break;
        case 6:
          // The same conditions that resolve_attack tests again on the day, because the owner can
          // change in between.
          fits = (l.category == 2048 || l.category == 64 || l.house_type == 5) && l.owner >= 0 && l.owner <= 3 &&
                 l.owner != int16_t(slot);
          break;
        case 9: fits = l.owner == int16_t(slot); break;
        case 10: fits = l.owner >= 4; break;
        default: break;
      }
      if (!fits || targeted(id)) continue;
      a.target = id;
      a.quarter = l.quarter;
      if (Map) Map->set_action(id, colour);
      // Between the plan and the deed lies at least one day.
      today.Plus(uint16_t(random(5) + 1), a.date);
      a.hour = 22.0f;
      a.computer_crew = uint16_t(random(10) + 2);
    }
    // Makes the crew functions use computer_crew instead of looking for employees.
    a.computer = 1;
    a.planned_date = today;
    // Needed for block businesses: Release leaves the claim of an unconfirmed one standing.
    a.confirmed = 1;
    AddActivity(a);
  }
}
