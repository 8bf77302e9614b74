// Random events.
#include "game/media/zeereig.h"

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
