// The two sides of a fight, the seam that fights them out, and the gang fight's counting.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/frame/zepresent.h"

// One fighter: a copy of the employee's last name (none for a computer fighter), the employee's
// position in its organisation's list when the fight began (-1 none), weapon 0..2, class 0..4 and
// the fate the fight writes: 1 standing, 3 and above fallen.
struct Fighter {
  char name[12] = {};
  int16_t person = -1;
  uint8_t spare = 0;
  uint8_t weapon = 0;
  uint8_t klasse = 0;
  uint8_t status = 0;
};

// Side A is the human side.
struct TroopList {
  std::vector<Fighter> side_a, side_b;
  uint8_t variant = 0;
};

inline constexpr uint8_t FIGHTER_STANDING = 1;
inline constexpr uint8_t FIGHTER_FALLEN = 3;

// Fights a troop list out: writes every fighter's status.
class FightResolver {
 public:
  virtual ~FightResolver() = default;
  virtual void Fight(TroopList& troops, int location_kind, bool escape) = 0;
};

// The headless fight: up to 50 rounds while both sides stand; each standing fighter, side A then
// side B in order, shoots the first standing enemy and hits on random(100) < 30 + 10 x class + 10 x
// weapon; a hit of side B on side A counts only when random(3) is 0.
class ModelFightResolver : public FightResolver {
 public:
  void Fight(TroopList& troops, int location_kind, bool escape) override;
};

// The animated street fight on the screen, from the action library under the configured path,
// with sound effects as the options say. Fighters beyond 255 a side stand aside.
class StreetFightResolver : public FightResolver {
 public:
  void Fight(TroopList& troops, int location_kind, bool escape) override;
};

// The resolver fights use: the model one until one is set; nullptr sets it back.
FightResolver& CurrentFightResolver();
void SetFightResolver(FightResolver* resolver);

// The fighters of a side standing (status below 3).
uint16_t Standing(const std::vector<Fighter>& side);
// The numbers of a fight: everybody; half of those fallen as dead and as many wounded, each at
// least 2 with the persons raised alike.
void CountFight(uint16_t persons_before, uint16_t fallen, uint16_t& persons, uint16_t& dead, uint16_t& wounded);

// The outcome screen of a gang fight: its picture and backdrop and the line of item 1047. More
// standing on side A: 75, 81 and side A's name; as many: 75, 81 and general text 490; fewer: 73, 79
// and side B's name (general text 490 for the police).
struct gang_fight_outcome {
  int16_t picture = 0, backdrop = 0;
  std::string winner;
};
gang_fight_outcome GangFightOutcome(const gang_fight_view& v);

// The gang fight: the frame, the fight, the counting. 1 when side A has more standing fighters.
int GangFight(TroopList& troops, int location_kind, const char* label, int colour_a, int colour_b, bool escape,
              uint16_t& persons, uint16_t& dead, uint16_t& wounded, bool a_attacks);
