// Production.
#include "game/economy/zeproduk.h"

#include "engine/core/qzerror.h"
#include "engine/core/qzrandom.h"
#include "game/economy/zeeco.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeplayer.h"

namespace {

// Keeps the front company's product and laundering figures in the current player's record, which
// player() fetches or ends the game over. The laundering steps change only the caller's amount;
// DeclareLaundering stores it.
PlayerNode& player() {
  PlayerNode* p = Player[CurrentPlayer() & 3];
  if (!p || p->GetColor() > 3) {
    SET_ERROR_LOCATION();
    fatal_error("Illegal Company-Code zeproduk@InitProduktionMenu");
  }
  return *p;
}

bool near_month_end() { return Today().DaysUntil(player().next_month_end) < 7; }

}  // namespace

bool ChooseProduct(uint16_t product) {
  PlayerNode& p = player();
  if (product > 3) return false;
  if (GameStatus) GameStatus->AddTime(0.5f);
  p.product = product;
  const Date today = Today();
  // The product has already changed; only the income waits. After 5 days it stays, after 6 it is
  // rolled again.
  if (p.product_date.DaysUntil(today) <= 5) return false;
  CopyDate(p.product_date, today);
  // random never passes 32767: the income lies in 500,000 to 532,767 x factor.
  p.income = uint32_t(float(random(1500000) + 500000) * kProductFactor[product]);
  p.profit = p.income / 10;
  return true;
}

bool LaunderingMinus(uint32_t& amount) {
  if (near_month_end()) return false;
  // Stops at 0 instead of wrapping: 60 becomes 0.
  amount = amount >= 100 ? amount - 100 : 0;
  return true;
}

bool LaunderingPlus(uint32_t& amount) {
  if (near_month_end()) return false;
  // With 1000 black money, 900 stays 900, yet the result is true.
  if (int64_t(amount) + 100 < int64_t(player().GetSchwarzgeld())) amount += 100;
  return true;
}

uint32_t LaunderingTyped(uint32_t typed) {
  const int32_t black = player().GetSchwarzgeld();
  if (int64_t(typed) > int64_t(black)) return black > 0 ? uint32_t(black) : 0;
  return typed;
}

void DeclareLaundering(uint32_t amount) { player().laundering = amount; }

