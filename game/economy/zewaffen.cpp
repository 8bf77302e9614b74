// Weapons.
#include "game/economy/zewaffen.h"

#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/qzerror.h"
#include "engine/core/qzrandom.h"
#include "game/city/zecity.h"
#include "game/economy/zeeco.h"
#include "game/economy/zelager.h"
#include "game/frame/zeformats.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zepresent.h"
#include "game/frame/zeutils.h"
#include "game/media/zeereig.h"
#include "game/media/zenews.h"

namespace {

// Moves the weapon trade on from day to day, for the dealers and for each human. InitNewGame reads
// the weapons, and the market's NextDay then renews stock, prices and delivery factors and carries
// a tender from DrawTender to Award. Award copies the whole tender into the winner's
// PlayerWaffenNode, whose own NextDay settles it against the warehouse on the delivery date.
// Orders lie in that same node until DeliverWeapons hands them to the warehouse. A weapon is
// numbered 0 to 10 here and shifted by kFirstWeaponKind wherever goods are meant.
inline constexpr int16_t kWeaponDb = 492;
inline constexpr int16_t kClients = 493;
inline constexpr int16_t kOwnerNames = 12;

// The root is cut to a whole number: 50 gives 7.
int32_t isqrt(uint32_t v) { return int32_t(std::sqrt(double(v))); }

// Lines count from 1; a number outside the text gives an empty string.
const char* line_of(int16_t id, int16_t n) {
  const text& t = EconomyText(id);
  return n >= 1 && n <= t.count() ? t.get(n) : "";
}

const char* general(int16_t line, const char* conversions) {
  return checked_format(kGeneralTextsId, line, GeneralTexts.get(line), conversions);
}

// sscanf filled the buffer inside the string, so from.size() still covers the whole line and only
// the part up to the first zero counts. A longer word is cut to size - 1 characters.
void copy_word(char* to, size_t size, std::string& from) {
  TrimRight(from.data());
  std::strncpy(to, from.c_str(), size - 1);
  to[size - 1] = 0;
}

// Delivery factors drift by -1, 0 or +1 within 0 to 32767.
int32_t drift(int32_t v) {
  v += random(3) - 1;
  return v < 0 ? 0 : v > 32767 ? 32767 : v;
}

}  // namespace

// An amount of 50 with factor 3 takes 21 days (21.2 cut). The bounds come before the cast because
// converting a double outside the range of uint16_t is undefined.
uint16_t DeliveryDays(uint16_t amount, int16_t factor) {
  const double d = std::sqrt(double(amount)) * factor;
  return uint16_t(d <= 0 ? 0 : d >= 65535.0 ? 65535 : d);
}

bool WaffenMarktNode::LoadGameState(std::FILE* file) {
  if (!ReadGuardedBlock(file, *this, "weapon_market")) return false;
  // The goods table has to follow the weapons just loaded. After a failed read it is left as it
  // was.
  CopyToGoods();
  return true;
}

bool WaffenMarktNode::SaveGameState(std::FILE* file) { return WriteGuardedBlock(file, *this); }

void WaffenMarktNode::ReadWeapons() {
  const text& t = EconomyText(kWeaponDb);
  if (t.count() != kWeapons) {
    SET_ERROR_LOCATION();
    fatal_error("Error reading Weapon-DB");
  }
  std::string n, one, many;
  for (int w = 0; w < kWeapons; ++w) {
    const char* line = t.get(int16_t(w + 1));
    // Each buffer can take the whole line and its zero, so a field without a width limit always
    // fits.
    const size_t size = std::strlen(line) + 1;
    n.assign(size, '\0');
    one.assign(size, '\0');
    many.assign(size, '\0');
    unsigned long price = 0;
    uint16_t dem = 0, factor = 0, room = 0;
    // The name runs up to the separator character and may hold blanks, while the two units end at
    // the first blank. The skipped %*c fields do not count, so a full line yields 7.
    const int got = std::sscanf(line, "%[^\x15] %*c %s %*c %s %*c %lu %*c %hu %*c %hu %*c %hu", n.data(), one.data(),
                                many.data(), &price, &dem, &factor, &room);
    // A weapon without room would make every warehouse endless.
    if (got < 7 || room == 0 || price > 0xFFFFFFFFul) {
      SET_ERROR_LOCATION();
      fatal_error("Error reading Weapon-DB (%u)", unsigned(w));
    }
    copy_word(name[w], sizeof name[w], n);
    copy_word(unit_singular[w], sizeof unit_singular[w], one);
    copy_word(unit_plural[w], sizeof unit_plural[w], many);
    base_price[w] = uint32_t(price);
    demand[w] = dem;
    base_delivery_factor[w] = factor;
    room_per_unit[w] = room;
  }
}

// The order matters: ReadWeapons supplies the base values, NextDay sets the first dealer prices
// from them, and CopyToGoods passes the weapons on. NextDay may already open a tender.
void WaffenMarktNode::InitNewGame() {
  ReadWeapons();
  for (int d = 0; d < kDealers; ++d) {
    for (int w = 0; w < kWeapons; ++w) {
      // The base itself drifts once per dealer. From 10 it may go to 11 for dealer 0 and back to
      // 10 for dealer 1, and the last value remains as the base for NextDay.
      base_delivery_factor[w] = uint16_t(drift(base_delivery_factor[w]));
      delivery_factor[d][w] = int16_t(base_delivery_factor[w]);
      dealer_stock[d][w] = uint32_t(random(isqrt(demand[w])));
    }
  }
  NextDay();
  CopyToGoods();
}

// Rewrites the weapon entries completely, so any other field of an entry returns to its default.
// Only the name is cut to fit; the unit fields of Diebesgut must be at least as long as those of
// the market.
void WaffenMarktNode::CopyToGoods() const {
  for (int w = 0; w < kWeapons; ++w) {
    Diebesgut& g = DiebesgutTable[kFirstWeaponKind + w];
    g = Diebesgut{};
    std::memcpy(g.name, name[w], sizeof name[w] < sizeof g.name ? sizeof name[w] : sizeof g.name);
    g.name[sizeof g.name - 1] = 0;
    std::memcpy(g.singular, unit_singular[w], sizeof unit_singular[w]);
    std::memcpy(g.plural, unit_plural[w], sizeof unit_plural[w]);
    g.basePrice = base_price[w];
    g.weight = float(room_per_unit[w]);
    g.todayPrice = 0;
  }
}

// Bidding ends 1 to 7 days from today and delivery falls 10 to 39 days after that. The caller
// opens the tender and clears the bids; this fills in the rest.
void WaffenMarktNode::DrawTender(const Date& today) {
  tender.client = uint16_t(random(6));
  today.Plus(uint16_t(random(7) + 1), tender.deadline);
  tender.deadline.Plus(uint16_t(random(30) + 10), tender.delivery_date);
  // Never more slots than weapons in demand: the draw would not end.
  uint16_t wanted = 0;
  for (uint16_t d : demand) wanted += d > 0;
  tender.count = uint16_t(random(4) + 1);
  if (tender.count > wanted) tender.count = wanted;
  // -1 marks an unused slot and is also what the drawing loop below waits on.
  for (int16_t& w : tender.weapon) w = -1;
  for (uint16_t& a : tender.amount) a = 0;
  for (int i = 0; i < tender.count; ++i) {
    while (tender.weapon[i] < 0) {
      for (int j = 0; j < kWeapons; ++j) {
        // Demand serves as a percentage: with 30 a weapon is taken on 30 of 100 draws, with 0 not
        // at all. Each pass starts at weapon 0 and repeats until the slot is filled.
        if (random(100) >= demand[j]) continue;
        bool taken = false;
        // A weapon appears in one slot at most, which is why count may not exceed the number of
        // weapons in demand.
        for (int k = 0; k < i; ++k) taken |= tender.weapon[k] == j;
        if (taken) continue;
        tender.weapon[i] = int16_t(j);
        tender.amount[i] = uint16_t(RandomVariation(demand[j], 75.0f));
        break;
      }
    }
  }
}

// The lowest entered bid wins. On a tie the lower player number keeps it, because a later bid has
// to be strictly lower.
void WaffenMarktNode::Award() {
  const int humans = HumanCount();
  uint32_t best = kNoBid;
  int winner = -1;
  for (int p = 0; p < humans && p < 4; ++p) {
    // A sum in tender.bid counts only once bid_placed is set. Bids of kNoBid or more cannot win.
    if (bid_placed[p] != 1 || tender.bid[p] >= best) continue;
    best = tender.bid[p];
    winner = p;
  }
  // Closed before the winner is tested, so a tender without bids ends as well and a new one can be
  // drawn.
  tender_open = 0;
  if (winner < 0 || !WeaponOrders[winner]) return;
  ++EconomyCounters().awards;
  WeaponOrders[winner]->contract = 1;
  // The copy keeps the bids too; PlayerWaffenNode::NextDay reads the price to be paid from there.
  WeaponOrders[winner]->contract_data = tender;
  const int16_t colour = OwnerColour(uint16_t(winner));
  char body[kFormatBufferSize];
  std::snprintf(body, sizeof body, general(321, "%s %s %s"), line_of(kOwnerNames, int16_t(colour + 1)),
                OutFormatGeld1(int32_t(best)), OutFormatDatum1(tender.delivery_date));
  CurrentPresenter().MessageScreen(63, 64, false, GeneralTexts.get(334), body);
}

void WaffenMarktNode::NextDay() {
  for (int d = 0; d < kDealers; ++d) {
    for (int w = 0; w < kWeapons; ++w) {
      // Scarce demand means frequent supply: with demand 30 the dealer restocks on 69 of 100
      // draws.
      if (random(100) > demand[w]) dealer_stock[d][w] += uint32_t(random(isqrt(demand[w])));
      // Stock above a quarter of the demand is sold off at once. For demand 50 the limit is 12, so
      // 13 units become 0; smaller stocks still vanish on one day in ten.
      if (dealer_stock[d][w] > uint32_t(demand[w] / 4)) dealer_stock[d][w] = 0;
      else if (random(100) < 10) dealer_stock[d][w] = 0;
      // Drawn from the base price and not from yesterday's, so prices do not wander off over time.
      dealer_price[d][w] = RandomVariation(base_price[w], 30.0f);
      const int32_t f = drift(delivery_factor[d][w]);
      // The daily drift may not bring the factor under half the base: with base 9 it stops at 4.
      const int32_t floor = base_delivery_factor[w] / 2;
      delivery_factor[d][w] = int16_t(f < floor ? floor : f);
    }
  }
  const Date today = Today();
  if (!tender_open) {
    if (random(100) > 25) {
      DrawTender(today);
      // tender_open is still 0 here, so the draw is tried again on a later day.
      if (tender.count == 0) return;   // no weapon is in demand
      tender_open = 1;
      ++EconomyCounters().tenders;
      // These fields still hold the answers to the previous tender and would otherwise count for
      // the new one.
      for (int p = 0; p < 4; ++p) {
        bid_placed[p] = 0;
        declined[p] = 0;
        tender.bid[p] = 0;
      }
    }
    return;
  }
  const int humans = HumanCount();
  // Without humans the loop below would leave this true and close the tender for no reason.
  bool all_declined = humans > 0;
  for (int p = 0; p < humans && p < 4; ++p) all_declined &= declined[p] == 1;
  if (all_declined) {
    tender_open = 0;
    return;
  }
  if (!today.IsLaterOrEqual(tender.deadline)) return;
  Award();
}

// Tests without taking anything out. A tender with no slots counts as held, provided the player
// has a warehouse.
bool WaffenMarktNode::HasTenderGoods(const Ausschreibung& t, uint16_t player) const {
  PlayerLagerNode* w = player < 4 ? Warehouses[player] : nullptr;
  if (!w) return false;
  for (int i = 0; i < t.count && i < kTenderSlots; ++i)
    if (t.weapon[i] >= 0 && w->GetAmount(uint16_t(kFirstWeaponKind + t.weapon[i])) < t.amount[i]) return false;
  return true;
}

// ---------------------------------------------------------------- a player's orders

bool PlayerWaffenNode::LoadGameState(std::FILE* file, int index) {
  return ReadGuardedBlock(file, *this, block_name("weapon_orders", index));
}

bool PlayerWaffenNode::SaveGameState(std::FILE* file) { return WriteGuardedBlock(file, *this); }

// Works for the current player only. The goods were paid when the order was placed, so no money
// moves here.
void PlayerWaffenNode::DeliverWeapons() {
  if (!GameStatus || !WeaponMarket) return;
  const uint16_t player = CurrentPlayer() & 3;
  const Date today = GameStatus->date;
  for (int d = 0; d < kDealers; ++d) {
    for (int w = 0; w < kWeapons; ++w) {
      const uint16_t n = order_amount[d][w];
      if (n == 0) continue;
      // An order for 14.5 hours waits at 14.0 on its day, but once that day has passed the hour no
      // longer matters.
      const bool due = today.IsLater(order_date[d][w]) ||
                       (today.IsEqual(order_date[d][w]) && GameStatus->hour >= order_hour[d][w]);
      if (!due) continue;
      ++EconomyCounters().deliveries;
      PlayerLagerNode* lager = Warehouses[player];
      const int32_t r = lager ? lager->DistributeGoods(uint16_t(kFirstWeaponKind + w), n, order_price[d][w]) : -1;
      const WaffenMarktNode& m = *WeaponMarket;
      char body[kFormatBufferSize];
      const char* units = OutFormatAnzahl1(n, m.unit_singular[w], m.unit_plural[w]);
      if (r == -1) std::snprintf(body, sizeof body, general(337, "%s %s"), units, m.name[w]);
      else std::snprintf(body, sizeof body, general(338, "%s %s %d"), units, m.name[w], int(r));
      CurrentPresenter().MessageScreen(63, 64, false, GeneralTexts.get(335), body);
      // Amount 0 marks the order slot as free and keeps the order from being delivered twice.
      order_amount[d][w] = 0;
    }
  }
}

// Measures the share by base price, not by units. With 10 units at 100 and 5 at 400 the contract
// is worth 3000; holding 10 and 2 delivers 1800, which is 60 percent. What is held leaves the
// warehouse even when it falls short.
uint8_t PlayerWaffenNode::FulfilContract(uint32_t& value) {
  const uint16_t player = CurrentPlayer() & 3;
  PlayerLagerNode* lager = Warehouses[player];
  uint64_t required = 0, delivered = 0, paid = 0;
  for (int i = 0; i < contract_data.count && i < kTenderSlots; ++i) {
    const int16_t w = contract_data.weapon[i];
    if (w < 0) continue;
    const uint16_t kind = uint16_t(kFirstWeaponKind + w);
    const uint32_t need = contract_data.amount[i];
    const uint32_t price = WeaponMarket->base_price[w];
    required += uint64_t(need) * price;
    const uint32_t held = lager ? lager->GetAmount(kind) : 0;
    const uint32_t take = held >= need ? need : held;
    // Anything above 0 also proves that there is a warehouse, since held is 0 without one.
    if (take == 0) continue;
    const uint32_t average = lager->GetAverageValue(kind);
    lager->RemoveGoods(kind, take);
    paid += uint64_t(take) * average;
    delivered += uint64_t(take) * price;
  }
  value = paid > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(paid);
  // A contract that asks for nothing is met in full.
  if (required == 0) return 100;
  // The fraction is cut, so 99.9 percent returns 99 and misses the contract.
  return uint8_t(uint32_t(100.0 * double(delivered) / double(required)));
}

void PlayerWaffenNode::NextDay() {
  // Runs first so that goods due by now are in the warehouse before the contract is settled and
  // the free room is measured.
  DeliverWeapons();
  if (!GameStatus || !WeaponMarket) return;
  const uint16_t player = CurrentPlayer() & 3;
  PlayerNode* p = Player[player];
  const Date today = GameStatus->date;
  if (contract == 1 && today.IsLaterOrEqual(contract_data.delivery_date)) {
    uint32_t value = 0;
    const uint8_t percent = FulfilContract(value);
    const uint32_t bid = contract_data.bid[player];
    if (percent >= 100) {
      // Signed 64 bits, as the goods may have cost more than the bid: a bid of 50,000 for goods
      // worth 62,000 shows 12,000 with text 330.
      const int64_t difference = int64_t(bid) - int64_t(value);
      const uint32_t shown = uint32_t(difference < 0 ? -difference : difference);
      char body[kFormatBufferSize];
      std::snprintf(body, sizeof body, general(difference >= 0 ? 331 : 330, "%s %s"), OutFormatGeld1(int32_t(bid)),
                    OutFormatGeld2(int32_t(shown)));
      CurrentPresenter().MessageScreen(63, 64, false, GeneralTexts.get(336), body);
      p->AddSchwarzgeld(int32_t(bid));
      p->month[MC_WEAPON_TENDER] += bid;
    } else {
      CurrentPresenter().MessageScreen(68, 69, false, GeneralTexts.get(336), GeneralTexts.get(461));
      Date back;
      today.Plus(7, back);
      p->SetAbsentUntil(back);
      const char* client = line_of(kClients, int16_t(contract_data.client + 1));
      Date tomorrow;
      today.Plus(1, tomorrow);
      AddNewsArticle(49, GetZeitungMeldungK49(int16_t(player), 7, client), tomorrow, 0, 1,
                     {std::to_string(player), "7", client});
      QueueTvNews(16, int16_t(p->GetColor()), 1);
    }
    // The contract ends whether it was met or missed.
    contract = 0;
  }
  // Sums the room for orders due in fewer than 5 days, to warn while there is time to clear space:
  // 20 units at 3 each add 60.
  uint32_t need = 0;
  for (int d = 0; d < kDealers; ++d)
    for (int w = 0; w < kWeapons; ++w)
      if (order_amount[d][w] > 0 && today.DaysUntil(order_date[d][w]) < 5)
        need = uint32_t(float(need) + float(order_amount[d][w]) * float(WeaponMarket->room_per_unit[w]));
  PlayerLagerNode* lager = Warehouses[player];
  if (need == 0 || !lager) return;
  const uint16_t fill = lager->GetFillPercent();
  const uint64_t free_room = fill >= 100 ? 0 : uint64_t(lager->GetCapacity()) * (100 - fill) / 100;
  if (free_room >= need) return;
  char body[kFormatBufferSize];
  std::snprintf(body, sizeof body, general(460, "%s %s"), OutFormatGewicht1(need), OutFormatGewicht2(uint32_t(free_room)));
  CurrentPresenter().MessageScreen(63, 64, false, GeneralTexts.get(459), body);
}

void zewaffen_InitGlobalData() { EconomyText(kClients); }
void zewaffen_ExitGlobalData() {}
