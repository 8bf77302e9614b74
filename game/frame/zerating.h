// The rating table: the organisations' popularity (-100 to 100), the ranking values each player
// saw last and the governor.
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
  bool LoadGameState(std::FILE* file);
  bool SaveGameState(std::FILE* file);
};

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
