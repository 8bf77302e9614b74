// The rating table.
#include "game/frame/zerating.h"

#include "game/frame/zestatus.h"

void RatingTable::AddPopularity(int16_t slot, uint16_t n) {
  popularity[slot] += float(n);
  if (popularity[slot] > 100.0f) popularity[slot] = 100.0f;
}

void RatingTable::SubPopularity(int16_t slot, uint16_t n) {
  popularity[slot] -= float(n);
  if (popularity[slot] < -100.0f) popularity[slot] = -100.0f;
}

void RatingTable::ChangePopularity(int16_t slot, float delta) {
  popularity[slot] += delta;
  if (popularity[slot] > 100.0f) popularity[slot] = 100.0f;
  if (popularity[slot] < -100.0f) popularity[slot] = -100.0f;
}

bool RatingTable::LoadGameState(std::FILE* file) { return ReadGuardedBlock(file, *this, "rating"); }
bool RatingTable::SaveGameState(std::FILE* file) { return WriteGuardedBlock(file, *this); }
