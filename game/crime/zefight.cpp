// The fight seam and the gang fight's counting.
#include "game/crime/zefight.h"

#include "engine/core/qzrandom.h"
#include "game/frame/zepresent.h"

namespace {

ModelFightResolver g_model;
// The pointer does not own its target: a resolver that is set must live until another one, or
// nullptr, replaces it.
FightResolver* g_resolver = &g_model;

// The result points into the vector, so it holds only while the side is not resized.
Fighter* first_standing(std::vector<Fighter>& side) {
  for (Fighter& f : side)
    if (f.status < FIGHTER_FALLEN) return &f;
  return nullptr;
}

}  // namespace

void ModelFightResolver::Fight(TroopList& t, int, bool) {
  for (Fighter& f : t.side_a) f.status = FIGHTER_STANDING;
  for (Fighter& f : t.side_b) f.status = FIGHTER_STANDING;
  // The cap ends a fight in which both sides keep missing; both may then still have fighters
  // standing.
  for (int round = 0; round < 50 && Standing(t.side_a) && Standing(t.side_b); ++round) {
    for (int s = 0; s < 2; ++s) {
      std::vector<Fighter>& own = s == 0 ? t.side_a : t.side_b;
      std::vector<Fighter>& enemy = s == 0 ? t.side_b : t.side_a;
      for (Fighter& f : own) {
        // Hits take effect at once: a side B fighter felled by side A earlier in this round no
        // longer shoots.
        if (f.status >= FIGHTER_FALLEN) continue;
        Fighter* target = first_standing(enemy);
        if (!target) break;
        // Class 4 with weapon 2 gives 30 + 40 + 20 = 90, so rolls 0 to 89 hit; class 0 with weapon
        // 0 hits on 0 to 29.
        if (random(100) >= 30 + 10 * f.klasse + 10 * f.weapon) continue;
        if (s == 1 && random(3) != 0) continue;
        target->status = FIGHTER_FALLEN;
      }
    }
  }
}

FightResolver& CurrentFightResolver() { return *g_resolver; }
void SetFightResolver(FightResolver* resolver) { g_resolver = resolver ? resolver : &g_model; }

uint16_t Standing(const std::vector<Fighter>& side) {
  uint16_t n = 0;
  for (const Fighter& f : side) n = uint16_t(n + (f.status < FIGHTER_FALLEN));
  return n;
}

// An odd fallen fighter is dropped by the halving: 7 fallen give 3 dead and 3 wounded. With 10
// persons and 3 fallen, both counts start at 1 and are raised to 2, which makes the persons 12;
// with none fallen, persons grows by 4.
void CountFight(uint16_t persons_before, uint16_t fallen, uint16_t& persons, uint16_t& dead, uint16_t& wounded) {
  persons = persons_before;
  dead = uint16_t(fallen / 2);
  wounded = dead;
  while (dead < 2) ++persons, ++dead;
  while (wounded < 2) ++persons, ++wounded;
}

namespace {

// Adds to the counters without clearing them. A null array skips that count, so one walk serves
// both the strengths before the fight and the losses after it.
void per_weapon(const std::vector<Fighter>& side, uint16_t* start, uint16_t* fallen) {
  for (const Fighter& f : side) {
    const uint8_t w = f.weapon > 2 ? 2 : f.weapon;
    if (start) ++start[w];
    if (fallen && f.status >= FIGHTER_FALLEN) ++fallen[w];
  }
}

}  // namespace

int GangFight(TroopList& troops, int location_kind, const char* label, int colour_a, int colour_b, bool escape,
              uint16_t& persons, uint16_t& dead, uint16_t& wounded, bool a_attacks) {
  gang_fight_view v;
  v.label = label ? label : "";
  v.colour_a = colour_a;
  v.colour_b = colour_b;
  v.a_attacks = a_attacks;
  per_weapon(troops.side_a, v.start_a, nullptr);
  per_weapon(troops.side_b, v.start_b, nullptr);
  CurrentPresenter().GangFightStart(v);
  troops.variant = 0;
  CurrentFightResolver().Fight(troops, location_kind, escape);
  const uint16_t a = Standing(troops.side_a), b = Standing(troops.side_b);
  // The fallen are whoever no longer stands: sides of 6 and 5 with 4 and 2 standing give 11 - 4 -
  // 2 = 5.
  const uint16_t all = uint16_t(troops.side_a.size() + troops.side_b.size());
  CountFight(all, uint16_t(all - a - b), persons, dead, wounded);
  per_weapon(troops.side_a, nullptr, v.fallen_a);
  per_weapon(troops.side_b, nullptr, v.fallen_b);
  v.standing_a = a;
  v.standing_b = b;
  CurrentPresenter().GangFight(v);
  // A tie returns 0, just like a defeat of side A.
  return a > b ? 1 : 0;
}
