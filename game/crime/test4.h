// The street fight: the player's troop (side A) against the enemies (side B) in one of three
// locations. The player steers one selected fighter with the mouse (left button walks, right button
// fires); every other figure acts on its own. Afterwards each fighter's status says whether it
// stands (1) or fell (3).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/video/qzimg.h"
#include "game/crime/zefight.h"

class ani_table;
class anires;
class aspr;
class rooms;

// What the fight reads and writes of one fighter of a troop list.
struct StreetFighter {
  uint8_t weapon = 0;   // 0, 1 or 2 = grenades
  uint8_t klasse = 0;   // skill 0..4
  uint8_t status = 0;   // written at the end: 1 standing, 3 fallen
};


// The position of the marker of a side's n-th loss (from 1) in the status bar; false from the 16th on.
bool street_loss_marker(int16_t n, int16_t base, int16_t& x, int16_t& y);
inline constexpr int16_t STREET_OWN_LOSS_BASE = 6;
inline constexpr int16_t STREET_ENEMY_LOSS_BASE = 245;

// Whether a shot's hit counts: always on an enemy of the player's side, one time in three on the
// player's side from an enemy, one in twenty on the shooter's own side. Draws from the generator.
bool street_hit_counts(uint8_t shooter_side, uint8_t caught_side);

// The fight's status bar in the panel (video lines 0..59): the bar, the status picture, own fighters
// standing per weapon and enemies standing in 20 x 14 boxes, a marker per loss, the selected
// fighter's weapon icon. Drawn on the current surface.
struct StreetStatusBar {
  image bar, status, loss_image, marker;
  image icons[3];     // weapons 0, 1, 2
  image digits[10];

  void frame();
  // One or two digits with the tens at x and the units at x + 10 in a box of colour 219.
  void number(int16_t x, int16_t y, int16_t value);
  void counters(const int16_t per_weapon[3], int16_t alive_b);
  // The marker of side 1 (own) or 2's n-th loss.
  void loss(int16_t side, int16_t n);
  void weapon(uint8_t w);
};

// Mouse state of one due frame, in world coordinates.
struct street_input {
  bool left = false;
  bool right = false;
  int16_t x = 0, y = 0;
};

// The fight's figures and counters on a scene and a room set that the caller owns. The animations
// come from `load` (by resource id), each read once; the figures' bodies are clones of them.
class StreetFight {
 public:
  using loader = std::function<anires*(int16_t id)>;

  ani_table* scene = nullptr;
  rooms* set = nullptr;
  std::vector<std::unique_ptr<aspr>> side_a, side_b;
  int16_t alive_a = 0, alive_b = 0;
  int16_t losses_a = 0, losses_b = 0;
  int16_t per_weapon[3] = {};   // standing side-A fighters by weapon
  aspr* selected = nullptr;
  bool edge_scroll = true;
  bool stop = false;
  bool hold = false;            // the left button is held since the last walk order
  bool selection_changed = false;
  bool killed = false;          // a fighter died in the last frame
  int16_t last_loss_side = 0;   // 1 or 2: the side that lost the last fighter
  bool escape_allowed = false;

  StreetFight(ani_table* scene, rooms* set, loader load);
  ~StreetFight();
  StreetFight(const StreetFight&) = delete;
  StreetFight& operator=(const StreetFight&) = delete;

  // The figures of both sides, placed in random rooms with a free spot, reference offset (25, -6);
  // then the side-A fighters counted by weapon and the first one selected.
  void add_fighters(const StreetFighter* a, int16_t na, const StreetFighter* b, int16_t nb);
  // Steps 4 to 10 of a due frame, after the scene's frame was built.
  void frame(const street_input& in);
  // Every fighter's status from its figure's layer.
  void statuses(StreetFighter* a, int16_t na, StreetFighter* b, int16_t nb) const;

  // The status bar; the real fight draws into its panel, the tests record.
  std::function<void()> draw_counters;
  std::function<void(int16_t side, int16_t n)> draw_loss;
  std::function<void(uint8_t weapon)> draw_weapon;

 private:
  void place(aspr& f, int16_t index);
  void select(aspr* f);
  void process_hits(aspr& shooter);
  void lose(aspr& f);
  loader load_;
  std::vector<std::unique_ptr<anires>> clones_;
  anires* kinds_[2][3] = {};
  anires* bullet_ = nullptr;
  anires* blast_ = nullptr;
};

// The animated fight (location kind 0..2, resource path or null, sound effects on or off); 0. It
// owns the screen while it runs and leaves a plain 320-wide mode with a black palette.
int16_t street_fight(StreetFighter* a, uint8_t na, StreetFighter* b, uint8_t nb, uint8_t variant, int16_t kind,
                     bool escape_allowed, const char* path, bool sound_effects);

// The same on a troop list (sideA, sideACount, sideB, sideBCount, variant; fighters with weapon,
// klasse and status).
template <class TroopList>
int16_t street_fight(TroopList& troops, int16_t kind, bool escape_allowed, const char* path, bool sound_effects) {
  std::vector<StreetFighter> a(troops.sideACount), b(troops.sideBCount);
  for (size_t i = 0; i < a.size(); i++) a[i] = {troops.sideA[i].weapon, troops.sideA[i].klasse, 0};
  for (size_t i = 0; i < b.size(); i++) b[i] = {troops.sideB[i].weapon, troops.sideB[i].klasse, 0};
  const int16_t r = street_fight(a.data(), uint8_t(a.size()), b.data(), uint8_t(b.size()), troops.variant, kind,
                                 escape_allowed, path, sound_effects);
  for (size_t i = 0; i < a.size(); i++) troops.sideA[i].status = a[i].status;
  for (size_t i = 0; i < b.size(); i++) troops.sideB[i].status = b[i].status;
  return r;
}
