// The street fight.
#include "game/crime/test4.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "aniscr/aniobj.h"
#include "aniscr/anispr.h"
#include "aniscr/aniscr.h"
#include "aniscr/rtime.h"
#include "engine/core/qzerror.h"
#include "engine/core/qzrandom.h"
#include "engine/core/qzres.h"
#include "engine/core/qzstdfnc.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzimg.h"
#include "engine/video/qzpal.h"
#include "engine/video/qzpic.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zesound.h"
#include "platform/pc.h"
#include "sound/acmus.h"

namespace {

// Figure animations by side and weapon; the bullet and the grenade's explosion.
constexpr int16_t kFigureAnim[2][3] = {{541, 542, 543}, {736, 737, 738}};
constexpr int16_t kBulletAnim = 371;
constexpr int16_t kBlastAnim = 1036;

}  // namespace

// The markers form rows of six, five and four, each starting 6 further right than the one above.
// The player's 8th loss gives k = 7, second row, x = 6 + 6 + 13 = 25, y = 40. When n is below 1 or
// above 15, x and y stay unwritten and the caller must not use them.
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

// The short circuit matters for the random sequence: a player's shot on an enemy draws no number,
// the other three pairings draw exactly one.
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

// The position goes into the figure and its man before add_figure() enters it in a room. The index
// restarts at 0 for each side.
void StreetFight::place(aspr& f, int16_t index) {
  const int16_t n = set->room_count;
  int16_t x = 0, y = 0, room = -1;
  // At most ten draws a room; a full set places the fighter at a room's first try, rooms in turn.
  for (int t = 0; t < 10 * n && room < 0; t++) {
    const int16_t r = int16_t(random(n));
    if (set->free_spot(r, x, y)) room = r;
  }
  if (room < 0) {
    // With 4 rooms and forty failed draws, fighter 5 goes to room 5 % 4 = 1.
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
      // Checked before w indexes kFigureAnim and kinds_, which have three entries per side.
      if (w > 2) {
        SET_ERROR_LOCATION();
        fatal_error(side == 0 ? "wrong ag ply weapon %d of %d" : "wrong ag enm weapon %d of %d", int(w), int(i));
        return;
      }
      // Each animation is loaded on first need and then reused through its pointer, the blast only
      // once a weapon 2 turns up.
      if (!kinds_[side][w]) kinds_[side][w] = load_(kFigureAnim[side][w]);
      if (!bullet_) bullet_ = load_(kBulletAnim);
      if (w == 2 && !blast_) blast_ = load_(kBlastAnim);
      const auto copy = [&](anires* source) {
        // The clones are held by pointer, so growth of the vector leaves the addresses given to
        // earlier figures valid.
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

// Takes the marker from the old figure before giving it to the new one; null leaves nobody
// selected. The weapon icon is not drawn here but at the end of frame(), which reads
// selection_changed.
void StreetFight::select(aspr* f) {
  if (selected && selected->man) selected->man->marker = 0;
  selected = f;
  if (f) f->man->marker = 1;
  selection_changed = true;
}

// Only the counters change: the figure stays in its side's vector, so that statuses() can match
// figures to list entries by index. frame() later draws the loss from killed and last_loss_side.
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
    // Once the side just hit has nobody left, this shooter's remaining hits are dropped.
    if ((c.side == ASPR_SIDE_PLAYER ? alive_a : alive_b) < 1) break;
  }
}

// The order is: replace a lost selection, obey the mouse, let the others decide, move, settle
// hits, redraw what changed. Both flags start false so that they speak for this frame only, while
// stop is never cleared here.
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
    // Nobody of side A is in a room any more: the fight ends without a redraw, and selected must
    // not keep pointing at a figure off the field.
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
    // Figures can be picked only while the view scrolls by the edges; a pick makes it follow
    // again. The same click then goes on to the walk order below.
    if (f && edge_scroll && f != selected) {
      select(f);
      edge_scroll = false;
    }
    if (selected) {
      // A held button gives a new walk order only when the pointer is more than 5 away from the
      // figure's reference point in x or y. A man at (100, 80) has that point at (125, 74), so a
      // pointer at (129, 70) is near and one at (131, 74) is not. A fresh press skips this test
      // because hold is false.
      const int32_t rx = int32_t(selected->man->x) + 25, ry = int32_t(selected->man->y) - 6;
      const bool near = std::abs(in.x - rx) <= 5 && std::abs(in.y - ry) <= 5;
      if (!(hold && near) && selected->free()) {
        set->walk_to(*selected, in.x, in.y, selected->room, true);
        hold = true;
      }
    }
    // A left click at world point (0, 0) ends the fight, even when escape_allowed is false.
    if (in.x == 0 && in.y == 0) stop = true;
  } else {
    hold = false;
  }
  if (in.right && selected && selected->free()) selected->shoot(in.x, in.y);

  // There is no break: the last free figure of side B wins, and every partner gets that same
  // target, or null when none is free.
  aspr* target = nullptr;
  for (const auto& f : side_b)
    if (f->free()) target = f.get();
  for (const auto& f : side_a)
    if (f.get() != selected) f->think_partner(target);
  for (const auto& f : side_b) f->think_enemy(selected);
  // Movement comes after all decisions, and free() is asked anew here.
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

// Works by index because figures are added in list order and never erased from the vectors. List
// entries beyond the figures keep their status.
void StreetFight::statuses(StreetFighter* a, int16_t na, StreetFighter* b, int16_t nb) const {
  for (int16_t i = 0; i < na && i < int16_t(side_a.size()); i++)
    a[i].status = side_a[size_t(i)]->layer() > 2 ? FIGHTER_FALLEN : FIGHTER_STANDING;
  for (int16_t i = 0; i < nb && i < int16_t(side_b.size()); i++)
    b[i].status = side_b[size_t(i)]->layer() > 2 ? FIGHTER_FALLEN : FIGHTER_STANDING;
}

// ---------------------------------------------------------------- the scene

namespace {

// Resources of the action library by location kind: scene picture, foreground, rooms file, items.
struct kind_row {
  int16_t scene, front, rooms, items;
};
constexpr kind_row kKinds[3] = {{1038, 1037, 352, 538}, {1039, 1040, 1030, 1029}, {1041, 1042, 1034, 1033}};
constexpr int16_t kPalette = 354;
constexpr int16_t kBarImage = 78;
constexpr int16_t kWeaponIcons[3] = {79, 353, 355};
constexpr int16_t kLossImage = 369;
constexpr int16_t kMarkerImage = 372;
constexpr int16_t kDigitFirst = 356;
constexpr uint8_t kBoxColour = 219;
// Own fighters' boxes by weapon: y of weapons 0, 1, 2.
constexpr int16_t kOwnBoxY[3] = {25, 8, 42};

// The action library's entry at its start; fatal through the loaders when it is missing.
std::FILE* entry(qzres& lib, int16_t id) {
  SET_ERROR_LOCATION();
  std::FILE* f = lib.seek_id(id);
  if (!f) fatal_error("Res %d missing in %s", int(id), lib.path());
  return f;
}

void read_image(qzres& lib, int16_t id, image& img) {
  SET_ERROR_LOCATION();
  if (!img.read(entry(lib, id))) fatal_error("image %d", int(id));
}

}  // namespace

void StreetStatusBar::frame() {
  bar.put(0, 0, 0);
  status.put(268, 15, 1);
}

// The fill wipes the old value, so going from 10 to 9 leaves no stray tens digit. 42 puts 4 at x
// and 2 at x + 10, 7 puts only the units digit, and 120 shows as 99.
void StreetStatusBar::number(int16_t x, int16_t y, int16_t value) {
  gfx_fill_rect(x, y, 20, 14, kBoxColour);
  value = std::clamp<int16_t>(value, 0, 99);
  if (value > 9) digits[value / 10].put(x, y, 1);
  digits[value % 10].put(int16_t(x + 10), y, 1);
}

void StreetStatusBar::counters(const int16_t per_weapon[3], int16_t alive_b) {
  for (int w = 0; w < 3; w++) number(141, kOwnBoxY[w], per_weapon[w]);
  number(292, 21, alive_b);
}

void StreetStatusBar::loss(int16_t side, int16_t n) {
  int16_t x, y;
  if (street_loss_marker(n, side == 1 ? STREET_OWN_LOSS_BASE : STREET_ENEMY_LOSS_BASE, x, y)) loss_image.put(x, y, 1);
}

void StreetStatusBar::weapon(uint8_t w) { icons[w > 2 ? 0 : w].put(2, 1, 1); }

// Loads everything, runs the fight on the global Scene and writes the statuses into a and b. The
// local pictures, items and samples are handed over by address, so they must live until the loop
// is over.
int16_t street_fight(StreetFighter* a, uint8_t na, StreetFighter* b, uint8_t nb, uint8_t variant, int16_t kind,
                     bool escape_allowed, const char* path, bool sound_effects) {
  debug_log("before main");
  if (kind < 0 || kind > 2) kind = 0;
  char name[160];
  // The path is put straight before the name, so it must end in its own separator; null or empty
  // takes the res directory.
  if (path && *path)
    std::snprintf(name, sizeof name, "%sactt", path);
  else
    std::snprintf(name, sizeof name, "res\\%s", "actt");
  qzres lib;
  SET_ERROR_LOCATION();
  if (!lib.open(name)) fatal_error("Res %s missing", name);
  StreetStatusBar screen;
  for (int i = 0; i < 10; i++) read_image(lib, int16_t(kDigitFirst + i), screen.digits[i]);
  read_image(lib, kBarImage, screen.bar);
  for (int w = 0; w < 3; w++) read_image(lib, kWeaponIcons[w], screen.icons[w]);
  read_image(lib, kLossImage, screen.loss_image);
  read_image(lib, kMarkerImage, screen.marker);
  read_image(lib, variant == 0 ? 366 : 367, screen.status);

  struct sample_slot {
    const char* name;
    sound_sample* s;
  };
  // The order is fixed by index: 0 to 3 go to the room set below, 4 sounds when the fight ends.
  // Without sound effects all five stay null.
  sample_slot samples[5] = {{"splash01", nullptr}, {"splash03", nullptr}, {"splash04", nullptr},
                            {"splash02", nullptr}, {"hit01", nullptr}};
  if (sound_effects)
    for (sample_slot& s : samples) s.s = sample_load(s.name, 3);

  mouse_set_shape(4);
  mouse_set_range(0, 0, 319, 147);
  rooms set(&Scene);
  set.set_explosion_sound(samples[0].s);
  set.set_shot0_sound(samples[1].s);
  set.set_shot1_sound(samples[2].s);
  set.set_hit_sound(samples[3].s);

  picture back, front;
  SET_ERROR_LOCATION();
  if (!back.generate(640, 400, SCREEN_LINEAR) || !front.generate(640, 400, SCREEN_LINEAR)) fatal_error("pic alloc");
  back.load(0, 0, entry(lib, kKinds[kind].scene));
  front.load(0, 0, entry(lib, kKinds[kind].front));
  palette pal;
  SET_ERROR_LOCATION();
  if (!pal.read(entry(lib, kPalette))) fatal_error("pal %d", int(kPalette));
  Scene.create(&back, &front, 640, 400, 40, 40, 0, 0, 60);
  Scene.pal.copy(pal);
  Scene.marker = &screen.marker;

  images items;
  SET_ERROR_LOCATION();
  if (!items.read(entry(lib, kKinds[kind].items))) fatal_error("items %d", int(kKinds[kind].items));
  int16_t item_count = 0;
  room_item* item_list = nullptr;
  set.load(entry(lib, kKinds[kind].rooms), lib.get_filesize(kKinds[kind].rooms), item_count, item_list);
  set.place_items(item_list, item_count, &items);

  // Declared outside the block so that it outlives fight, whose kinds_, bullet_ and blast_ point
  // to animations it owns.
  std::vector<std::unique_ptr<anires>> anims;
  {
    StreetFight fight(&Scene, &set, [&](int16_t id) {
      anims.push_back(std::make_unique<anires>());
      SET_ERROR_LOCATION();
      if (!anims.back()->read(entry(lib, id))) fatal_error("anires %d", int(id));
      return anims.back().get();
    });
    fight.escape_allowed = escape_allowed;
    fight.draw_counters = [&] { screen.counters(fight.per_weapon, fight.alive_b); };
    fight.draw_loss = [&](int16_t side, int16_t n) { screen.loss(side, n); };
    fight.draw_weapon = [&](uint8_t w) { screen.weapon(w); };
    fight.add_fighters(a, na, b, nb);
    // The loader reads from lib during add_fighters(), so the library cannot be closed earlier.
    lib.close();
    debug_log("before enter");
    debug_log("after enter");

    default_palette.set();
    Scene.on();
    Scene.pal.set();
    // The fight redraws the panel only after a change, so its first state is drawn here.
    screen.frame();
    if (fight.selected) screen.weapon(fight.selected->weapon);
    screen.counters(fight.per_weapon, fight.alive_b);
    fight.edge_scroll = true;

    bool ending = false;
    int16_t end_frames = 0;
    // Two flags pace the loop. Each retrace reads keys and mouse and scrolls the view; only when a
    // frame is due are the scene and the fight advanced too.
    for (;;) {
      if (!scroll_control.retrace_passed.load()) {
        pc::poll();
        continue;
      }
      const int key = poll_key();
      // Takes effect on the next due frame, after fight.frame() has run once more.
      if (key == 27 && fight.escape_allowed) fight.stop = true;
      if (key == ' ') {
        fight.edge_scroll = true;
        if (fight.selected) fight.selected->man->marker = 0;
      }
      const int32_t buttons = poll_mouse();
      if (fight.edge_scroll || !fight.selected)
        Scene.edge_scroll();
      else
        Scene.follow_point(uint16_t(fight.selected->man->x + 25), uint16_t(fight.selected->man->y - 30));
      scroll_control.retrace_passed.store(0);
      if (!scroll_control.frame_due.load()) continue;
      scroll_control.frame_due.store(0);
      PollMusic();
      Scene.update();
      Scene.draw_overlays();
      Scene.flip_page();
      set.update_depth();
      set.remove_dead();
      // After the end the scene keeps moving but the fight stands still; from the 16th due frame
      // on a mouse button leaves.
      if (ending) {
        if (++end_frames >= 16 && buttons > 0) break;
        continue;
      }
      street_input in;
      // A negative value would have both low bits set, hence the test for above zero first.
      in.left = buttons > 0 && (buttons & 1);
      in.right = buttons > 0 && (buttons & 2);
      uint16_t wx, wy;
      Scene.mouse_world_pos(wx, wy);
      in.x = int16_t(wx);
      in.y = int16_t(wy);
      fight.frame(in);
      if (fight.stop) {
        debug_log("fight over: own %d enemies %d", int(fight.alive_a), int(fight.alive_b));
        if (fight.killed) {
          screen.counters(fight.per_weapon, fight.alive_b);
          screen.loss(fight.last_loss_side, fight.last_loss_side == 1 ? fight.losses_a : fight.losses_b);
        }
        if (samples[4].s) sample_play_loaded(samples[4].s);
        ending = true;
      }
    }
    sample_stop_all();
    for (sample_slot& s : samples)
      if (s.s) {
        sample_free(s.s);
        delete s.s;
        s.s = nullptr;
      }
    fight.statuses(a, na, b, nb);
    Scene.kill();
    mouse_hide();
  }
  // Scene outlives this call but screen, which holds the marker image, does not.
  Scene.marker = nullptr;
  default_palette.set();
  gfx_split_screen(400);
  gfx_clear();
  return 0;
}
