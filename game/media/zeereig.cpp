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

bool EreignisNode::LoadGameState(std::FILE* file) { return ReadGuardedBlock(file, *this, "events"); }
bool EreignisNode::SaveGameState(std::FILE* file) { return WriteGuardedBlock(file, *this); }

void zeereig_InitGlobalData() {}
void zeereig_ExitGlobalData() {}
