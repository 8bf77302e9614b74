// Random events.
#include "game/media/zeereig.h"

#include <cstdint>

#include "engine/core/qzrandom.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zestatus.h"

EreignisNode::EreignisNode() {
  const Date today = GameStatus ? GameStatus->date : Date();
  today.Plus(uint16_t(90 + random(270)), disaster);
  for (Date& d : loss) today.Plus(uint16_t(45 + random(45)), d);
  today.Plus(uint16_t(45 + random(45)), festival);
  today.Plus(uint16_t(90 + random(90)), stock_swing);
  election.Set(today.day, 2, today.year);
  for (Date& d : raid) today.Plus(uint16_t(20 + random(70)), d);
}

EventRates EventRatesFor(uint16_t start_mode) {
  static const EventRates kRates[4] = {
      {0.2f, 0.05f, 0.1f}, {0.4f, 0.10f, 0.2f}, {0.6f, 0.15f, 0.3f}, {0.8f, 0.20f, 0.4f}};
  return kRates[start_mode <= 3 ? start_mode : 3];
}

int32_t EventLoss(int32_t balance, int32_t percent) {
  if (balance <= 0) return 0;
  return int32_t(int64_t(balance) * percent / 100);
}

int32_t EventFine(int64_t amount, float rate) {
  if (amount <= 0) return 0;
  const double v = double(amount) * double(rate);
  return v >= 2147483647.0 ? INT32_MAX : int32_t(v);
}

int16_t ElectionWinner(const float (&scores)[4]) {
  float best = -100000000.0f;
  int16_t winner = -1;
  for (int16_t s = 0; s < 4; ++s)
    if (scores[s] > best) {
      best = scores[s];
      winner = s;
    }
  return best > 1000000.0f ? winner : -1;
}

void EreignisNode::PurgeTvNews() {
  const Date today = GameStatus->date;
  uint16_t kept = 0;
  for (uint16_t i = 0; i < tv_count; ++i) {
    Date last;
    tv_date[i].Plus(1, last);
    if (today.IsLater(last)) continue;
    tv_kind[kept] = tv_kind[i];
    tv_date[kept] = tv_date[i];
    tv_value[kept] = tv_value[i];
    tv_flag[kept] = tv_flag[i];
    ++kept;
  }
  for (uint16_t i = kept; i < tv_count; ++i) {
    tv_kind[i] = 0;
    tv_date[i] = Date();
    tv_value[i] = 0;
    tv_flag[i] = 0;
  }
  tv_count = kept;
  for (uint8_t& s : tv_seen) s = 0;
}

bool EreignisNode::SeenTvToday() const { return tv_seen[GameStatus->current] != 0; }

void PushTvNewsItem(EreignisNode* events, uint8_t kind, int16_t value, uint8_t flag) {
  if (events->tv_count >= kTvQueue) return;
  if (random(100) >= 50) return;
  const uint16_t i = events->tv_count++;
  events->tv_kind[i] = kind;
  CopyDate(events->tv_date[i], GameStatus->date);
  events->tv_value[i] = value;
  events->tv_flag[i] = flag;
}

bool EreignisNode::LoadGameState(std::FILE* file) { return ReadGuardedBlock(file, *this, "events"); }
bool EreignisNode::SaveGameState(std::FILE* file) { return WriteGuardedBlock(file, *this); }

void zeereig_InitGlobalData() {}
void zeereig_ExitGlobalData() {}
