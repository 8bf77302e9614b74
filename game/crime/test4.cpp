// The street fight.
#include "game/crime/test4.h"

#include <cstdlib>

#include "aniscr/aniobj.h"
#include "aniscr/anispr.h"
#include "engine/core/qzerror.h"
#include "engine/core/qzrandom.h"

namespace {

// Figure animations by side and weapon; the bullet and the grenade's explosion.
constexpr int16_t kFigureAnim[2][3] = {{541, 542, 543}, {736, 737, 738}};
constexpr int16_t kBulletAnim = 371;
constexpr int16_t kBlastAnim = 1036;

}  // namespace

bool street_loss_marker(int16_t n, int16_t base, int16_t& x, int16_t& y) {
  const int16_t k = int16_t(n - 1);
  if (k < 0 || k >= 15) return false;
  if (k <= 5) {
    x = int16_t(base + 13 * k);
    y = 38;
  } else if (k <= 10) {
    x = int16_t(base + 6 + 13 * (k - 6));
    y = 40;
  } else {
    x = int16_t(base + 12 + 13 * (k - 11));
    y = 42;
  }
  return true;
}

bool street_hit_counts(uint8_t shooter_side, uint8_t caught_side) {
  if (shooter_side == ASPR_SIDE_PLAYER) return caught_side == ASPR_SIDE_ENEMY || random(20) == 0;
  return caught_side == ASPR_SIDE_PLAYER ? random(3) == 0 : random(20) == 0;
}

StreetFight::StreetFight(ani_table* scene_, rooms* set_, loader load) : scene(scene_), set(set_), load_(std::move(load)) {}

StreetFight::~StreetFight() {
  // The figures go before the animations their objects share.
  side_a.clear();
  side_b.clear();
  clones_.clear();
}

void StreetFight::place(aspr& f, int16_t index) {
  const int16_t n = set->room_count;
  int16_t x = 0, y = 0, room = -1;
  // At most ten draws a room; a full set places the fighter at a room's first try, rooms in turn.
  for (int t = 0; t < 10 * n && room < 0; t++) {
    const int16_t r = int16_t(random(n));
    if (set->free_spot(r, x, y)) room = r;
  }
  if (room < 0) {
    room = n > 0 ? int16_t(index % n) : 0;
    set->first_try(room, x, y);
    debug_log("no free spot for fighter %d: room %d at %d %d", int(index), int(room), int(x), int(y));
  }
  f.man->x = uint16_t(x);
  f.man->y = uint16_t(y);
  f.x = x;
  f.y = y;
  f.set_offset(25, -6);
  set->add_figure(f, room);
}

void StreetFight::add_fighters(const StreetFighter* a, int16_t na, const StreetFighter* b, int16_t nb) {
  debug_log("bef. actres alloc, men: %d", int(na + nb));
  int16_t throwers = 0;
  for (int side = 0; side < 2; side++) {
    const StreetFighter* list = side == 0 ? a : b;
    const int16_t n = side == 0 ? na : nb;
    debug_log(side == 0 ? "bef. play init loop" : "bef. enm init loop");
    for (int16_t i = 0; i < n; i++) {
      const uint8_t w = list[i].weapon;
      if (w > 2) {
        SET_ERROR_LOCATION();
        fatal_error(side == 0 ? "wrong ag ply weapon %d of %d" : "wrong ag enm weapon %d of %d", int(w), int(i));
        return;
      }
      if (!kinds_[side][w]) kinds_[side][w] = load_(kFigureAnim[side][w]);
      if (!bullet_) bullet_ = load_(kBulletAnim);
      if (w == 2 && !blast_) blast_ = load_(kBlastAnim);
      const auto copy = [&](anires* source) {
        clones_.push_back(std::make_unique<anires>());
        clones_.back()->clone(*source);
        return clones_.back().get();
      };
      anires* body = copy(kinds_[side][w]);
      anires* bullet = copy(bullet_);
      anires* blast = w == 2 ? copy(blast_) : nullptr;
      if (w == 2) throwers++;
      auto f = std::make_unique<aspr>(set, scene, body, bullet, blast, int16_t(0), int16_t(0),
                                      uint8_t(side == 0 ? ASPR_SIDE_PLAYER : ASPR_SIDE_ENEMY), w, list[i].klasse);
      place(*f, i);
      (side == 0 ? side_a : side_b).push_back(std::move(f));
    }
  }
  debug_log("aft. actres alloc, men: %d bull: %d gre %d", int(na + nb), int(na + nb), int(throwers));
  alive_a = na;
  alive_b = nb;
  losses_a = losses_b = 0;
  for (int16_t& c : per_weapon) c = 0;
  for (const auto& f : side_a) {
    if (f->weapon > 2) {
      SET_ERROR_LOCATION();
      fatal_error("wrong ply muckel %d type %d", int(&f - &side_a[0]), int(f->weapon));
      return;
    }
    per_weapon[f->weapon]++;
  }
  if (!side_a.empty()) {
    selected = side_a[0].get();
    selected->man->marker = 1;
  }
}

void StreetFight::select(aspr* f) {
  if (selected && selected->man) selected->man->marker = 0;
  selected = f;
  if (f) f->man->marker = 1;
  selection_changed = true;
}

void StreetFight::lose(aspr& f) {
  if (f.side == ASPR_SIDE_PLAYER) {
    alive_a--;
    losses_a++;
    per_weapon[f.weapon]--;
    last_loss_side = 1;
  } else {
    alive_b--;
    losses_b++;
    last_loss_side = 2;
  }
  killed = true;
}

void StreetFight::process_hits(aspr& shooter) {
  int16_t n = 0;
  aspr** caught = set->shot_hits(shooter, n);
  for (int16_t i = 0; i < n; i++) {
    aspr& c = *caught[i];
    if (!street_hit_counts(shooter.side, c.side)) continue;
    if (c.hit()) lose(c);
    if ((c.side == ASPR_SIDE_PLAYER ? alive_a : alive_b) < 1) break;
  }
}

void StreetFight::frame(const street_input& in) {
  selection_changed = false;
  killed = false;
  // The selected figure left the field: the first side-A figure still in a room.
  if (selected && selected->room == -1) {
    selected->man->marker = 0;
    aspr* next = nullptr;
    for (const auto& f : side_a)
      if (f->room >= 0) {
        next = f.get();
        break;
      }
    if (!next) {
      selected = nullptr;
      stop = true;
      return;
    }
    select(next);
    edge_scroll = true;
  }
  if (in.left) {
    int16_t room;
    aspr* f = set->figure_at(in.x, in.y, room);
    if (f && edge_scroll && f != selected) {
      select(f);
      edge_scroll = false;
    }
    if (selected) {
      const int32_t rx = int32_t(selected->man->x) + 25, ry = int32_t(selected->man->y) - 6;
      const bool near = std::abs(in.x - rx) <= 5 && std::abs(in.y - ry) <= 5;
      if (!(hold && near) && selected->free()) {
        set->walk_to(*selected, in.x, in.y, selected->room, true);
        hold = true;
      }
    }
    if (in.x == 0 && in.y == 0) stop = true;
  } else {
    hold = false;
  }
  if (in.right && selected && selected->free()) selected->shoot(in.x, in.y);

  aspr* target = nullptr;
  for (const auto& f : side_b)
    if (f->free()) target = f.get();
  for (const auto& f : side_a)
    if (f.get() != selected) f->think_partner(target);
  for (const auto& f : side_b) f->think_enemy(selected);
  for (auto* side : {&side_a, &side_b})
    for (const auto& f : *side)
      if (f->free()) set->step(*f);

  for (const auto& f : side_a) process_hits(*f);
  for (const auto& f : side_b) process_hits(*f);

  if (selection_changed && selected) {
    if (draw_weapon) draw_weapon(selected->weapon);
    selected->show_selected();
  }
  if (killed) {
    if (draw_counters) draw_counters();
    if (draw_loss) draw_loss(last_loss_side, last_loss_side == 1 ? losses_a : losses_b);
    if (alive_a < 1 || alive_b < 1) stop = true;
  }
}

void StreetFight::statuses(StreetFighter* a, int16_t na, StreetFighter* b, int16_t nb) const {
  for (int16_t i = 0; i < na && i < int16_t(side_a.size()); i++)
    a[i].status = side_a[size_t(i)]->layer() > 2 ? FIGHTER_FALLEN : FIGHTER_STANDING;
  for (int16_t i = 0; i < nb && i < int16_t(side_b.size()); i++)
    b[i].status = side_b[size_t(i)]->layer() > 2 ? FIGHTER_FALLEN : FIGHTER_STANDING;
}
