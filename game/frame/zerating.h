// The rating table: the organisations' popularity (-100 to 100), the ranking values each player
// saw last and the governor; the ranking's and the comparison's figures.
#pragma once

#include <cstdint>
#include <cstdio>

class RatingTable {
 public:
  float previous[4][4] = {};   // [viewing player][organisation slot]
  float current[4][4] = {};
  float popularity[4] = {};
  float shown_popularity[4] = {};
  int16_t governor = -1;

  void AddPopularity(int16_t slot, uint16_t n);
  void SubPopularity(int16_t slot, uint16_t n);
  void ChangePopularity(int16_t slot, float delta);
  int16_t GetPopularity(int16_t slot) const { return int16_t(popularity[slot]); }
  // Human slot: popularity / 100 x wealth; computer slot: a random factor -1.00 to 0.99 x wealth.
  float GetElectionScore(int16_t slot) const;
  bool LoadGameState(std::FILE* file);
  bool SaveGameState(std::FILE* file);
};

// The ranking bars of one look: heights 0 to 8 per slot.
struct RankingBars {
  int16_t shown[4] = {};
  int16_t target[4] = {};
};

// The comparison gauges of one look: steps 0 to 14 (gauge 1) and 0 to 16 (gauge 2), and the frame
// counter after which the gauges move.
struct ComparisonGauges {
  int16_t shown[2] = {};
  int16_t target[2] = {};
  uint16_t frames = 0;
};

// An organisation's wealth for the ranking and the election, summed in 64 bits; a computer slot's
// is partly drawn at random.
int64_t OrganisationWealth(int16_t slot);
// The current player's look at the ranking: moves the values on and gives the bars' heights.
RankingBars ComputeRanking(RatingTable& r, int16_t viewer);
// The current player's look at the comparison: the gauges' steps; remembers the popularity shown.
ComparisonGauges ComputeComparison(RatingTable& r, int16_t viewer);
// After each frame: from the 21st on, each gauge moves one step toward its target. True when a
// gauge moved.
bool ComparisonBarsStep(ComparisonGauges& g);

template <class S>
void sync(S& s, RatingTable& r) {
  for (auto& row : r.previous)
    for (float& v : row) s.f32("", v);
  for (auto& row : r.current)
    for (float& v : row) s.f32("", v);
  for (float& v : r.popularity) {
    s.f32("", v);
    s.check(v >= -100.0f && v <= 100.0f, "popularity");
  }
  for (float& v : r.shown_popularity) s.f32("", v);
  s.i16("governor", r.governor);
  s.check(r.governor >= -1 && r.governor <= 3, "governor");
  s.pad("", 2);
}
