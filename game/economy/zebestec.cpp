// Bribery.
#include "game/economy/zebestec.h"

#include <string>

#include "engine/core/qzerror.h"
#include "engine/core/qzrandom.h"
#include "game/economy/zeeco.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zepresent.h"
#include "game/frame/zerating.h"
#include "game/frame/zeutils.h"
#include "game/media/zenews.h"

namespace {

// Prices and carries out bribes, keeping for each target a level and a unit price per player. A
// bribe is costed from the old level, paid from the black money and then stored, which makes the
// next one dearer. Levels sink daily while the unit price stays, so regaining lost ground costs
// more than before. A bribe may also reach the newspaper.
inline constexpr int16_t kTargetNames = 411;

BestechungNode& target_node(int16_t target) {
  if (target < 0 || target >= kBriberyTargets || !Bribery[target]) {
    SET_ERROR_LOCATION();
    fatal_error("Illegal bribery target %d Bribe", int(target));
  }
  return *Bribery[target];
}

}  // namespace

bool BestechungNode::LoadGameState(std::FILE* file, int index) {
  return ReadGuardedBlock(file, *this, block_name("bribery", index));
}
bool BestechungNode::SaveGameState(std::FILE* file) { return WriteGuardedBlock(file, *this); }

void BestechungNode::NextDay() {
  // Level 5 falls to 3, 1 and then 0. The test keeps an unsigned level of 1 from wrapping round to
  // a huge value.
  for (uint16_t& l : level) l = l >= 2 ? uint16_t(l - 2) : 0;
}

uint16_t BestechungNode::GetLevel() const { return level[CurrentPlayer() & 3]; }
uint32_t BestechungNode::GetUnitPrice() const { return unitPrice[CurrentPlayer() & 3]; }

void BestechungNode::SetBribe(uint16_t new_level, uint32_t price) {
  const uint16_t p = CurrentPlayer() & 3;
  level[p] = new_level > kMaxBriberyLevel ? kMaxBriberyLevel : new_level;
  unitPrice[p] = price;
}

uint32_t BribePrice(int16_t target) { return target_node(target).GetUnitPrice() + kBribePriceStep; }

uint32_t BribeCost(int16_t target, uint16_t new_level) {
  const BestechungNode& b = target_node(target);
  const uint16_t current = b.GetLevel();
  if (new_level > kMaxBriberyLevel) new_level = kMaxBriberyLevel;
  // Zero means there is nothing to buy, and Bribe takes it so. Raising level 10 to 15 costs five
  // times the present price.
  if (new_level <= current) return 0;
  // 99 points at a high price pass 32 bits: the cost saturates.
  const uint64_t cost = uint64_t(new_level - current) * BribePrice(target);
  return cost > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(cost);
}

BribeResult Bribe(int16_t target, uint16_t new_level) {
  BestechungNode& b = target_node(target);
  const uint32_t cost = BribeCost(target, new_level);
  if (cost == 0) return BRIBE_NOTHING;
  const uint16_t player = CurrentPlayer();
  PlayerNode* p = Player[player & 3];
  // Compared unsigned: a negative balance does not stop the bribe.
  if (uint32_t(p->GetSchwarzgeld()) < cost) return BRIBE_NO_MONEY;
  // The cost had to be worked out before this, as it depends on the old level. The price just paid
  // becomes the stored one, so the next bribe is one step dearer per point.
  b.SetBribe(new_level, BribePrice(target));
  ++EconomyCounters().bribes;
  p->SubSchwarzgeld(int32_t(cost));
  if (GameStatus) GameStatus->AddTime(0.5f);
  // About one bribe in ten becomes known, split evenly between two kinds of article and dated
  // tomorrow.
  if (random(100) < 10) {
    const int16_t generator = random(100) < 50 ? 35 : 36;
    const text& names = EconomyText(kTargetNames);
    // Targets count from 0 but the names from 1; a target beyond the list gets an empty name.
    const char* name = target < names.count() ? names.get(int16_t(target + 1)) : "";
    const int32_t amount = int32_t(cost);
    Date tomorrow;
    Today().Plus(1, tomorrow);
    AddNewsArticle(generator, generator == 35 ? GetZeitungMeldungK35(name, amount) : GetZeitungMeldungK36(name, amount),
                   tomorrow, 0, 1, {name, OutFormatGeld1(amount)});
  }
  if (target == 3 && Rating) Rating->ChangePopularity(int16_t(player), 20.0f);
  return BRIBE_DONE;
}

void zebestec_InitGlobalData() { EconomyText(kTargetNames); }
void zebestec_ExitGlobalData() {}
