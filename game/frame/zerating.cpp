// The rating table.
#include "game/frame/zerating.h"

#include "engine/core/qzrandom.h"
#include "game/city/zecity.h"
#include "game/economy/zeboerse.h"
#include "game/economy/zefahrze.h"
#include "game/economy/zelabour.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeoption.h"
#include "game/frame/zestatus.h"

// Keeps the popularity of four organisation slots within -100 to 100 and turns it, along with
// wealth, into election scores and display steps. GetElectionScore and ComputeRanking both rest on
// OrganisationWealth, which is partly random for computer slots, so two calls can differ and move
// the generator on. ComputeRanking and ComputeComparison store what a viewer saw as the starting
// point of the next look.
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

int64_t OrganisationWealth(int16_t slot) {
  // Human slots are split off first because a loaded game has Fleet, Portfolio and Employees
  // objects for those slots alone.
  if (slot < int16_t(GameStatus->humans))
    return int64_t(City->GetOwnerValue(slot)) + int64_t(Fleet[slot]->GetValue()) +
           int64_t(Portfolio[slot]->GetValue()) + int64_t(Employees[slot]->GetWageSum());
  int64_t w = random(200000);
  w += City->GetOwnerValue(slot);
  w += random(1000000);
  w += random(200000);
  return w;
}

float RatingTable::GetElectionScore(int16_t slot) const {
  // Popularity 50 with a wealth of 200000 scores 100000; with popularity below zero, greater
  // wealth lowers the score.
  if (slot < int16_t(GameStatus->humans)) return popularity[slot] / 100.0f * float(OrganisationWealth(slot));
  const float f = float(random(200) - 100) / 100.0f;
  return f * float(OrganisationWealth(slot));
}

namespace {

int16_t bar_height(float v, float largest) {
  if (largest == 0.0f) return 0;
  return int16_t(8.0f * v / largest);
}

float largest_of(const float (&v)[4]) {
  float m = v[0];
  for (float x : v)
    if (x > m) m = x;
  return m;
}

bool animations_on() { return Options && Options->animations == 1; }

}  // namespace

RankingBars ComputeRanking(RatingTable& r, int16_t v) {
  // Must come before the new figures overwrite current, or the last look would be lost.
  for (int s = 0; s < 4; ++s) r.previous[v][s] = r.current[v][s];
  for (int16_t s = 0; s < 4; ++s) r.current[v][s] = float(OrganisationWealth(s));
  if (!animations_on())
    for (int s = 0; s < 4; ++s) r.previous[v][s] = r.current[v][s];
  RankingBars bars;
  // Old and new bars are scaled to their own largest value, so both leaders stand at 8; 300
  // against 1000 gives 2.4, cut to 2.
  const float p = largest_of(r.previous[v]);
  const float c = largest_of(r.current[v]);
  for (int s = 0; s < 4; ++s) {
    bars.shown[s] = bar_height(r.previous[v][s], p);
    bars.target[s] = bar_height(r.current[v][s], c);
  }
  return bars;
}

ComparisonGauges ComputeComparison(RatingTable& r, int16_t v) {
  static const int kSteps[2] = {14, 16};
  const float p = r.popularity[v];
  const float q = r.shown_popularity[v];
  ComparisonGauges g;
  for (int i = 0; i < 2; ++i) {
    // Popularity 20 maps to 60 percent: 8 of 14 steps and 9 of 16, fractions cut off.
    g.shown[i] = int16_t((q * 0.5f + 50.0f) / 100.0f * float(kSteps[i]));
    g.target[i] = int16_t((p * 0.5f + 50.0f) / 100.0f * float(kSteps[i]));
    if (!animations_on()) g.shown[i] = g.target[i];
  }
  r.shown_popularity[v] = p;
  return g;
}

bool ComparisonBarsStep(ComparisonGauges& g) {
  ++g.frames;
  // A false during the first 20 calls means waiting, not arrival.
  if (g.frames < 21) return false;
  bool moved = false;
  for (int i = 0; i < 2; ++i)
    if (g.shown[i] != g.target[i]) {
      g.shown[i] = int16_t(g.shown[i] + (g.shown[i] < g.target[i] ? 1 : -1));
      moved = true;
    }
  return moved;
}

bool RatingTable::LoadGameState(std::FILE* file) { return ReadGuardedBlock(file, *this, "rating"); }
bool RatingTable::SaveGameState(std::FILE* file) { return WriteGuardedBlock(file, *this); }
