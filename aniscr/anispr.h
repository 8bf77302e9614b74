// The sprite layer of the action scenes: fighting figures made of up to three scene objects (body,
// shot, explosion) and the room set that divides the 640x400 world into rectangular rooms with
// obstacles and exits, keeps each room's objects in depth order and moves, aims and hits.
//
// A room's objects are one range of the scene's object table: the ranges of rooms 0, 1, ... follow
// each other, objects outside every room (shots, explosions, screen objects) lie behind them.
#pragma once

#include <cstdint>
#include <cstdio>

class ani_table;
class aniobject;
class anires;
class images;
class rooms;
struct sound_sample;

// Body layers: the figure's state.
enum : int16_t {
  ASPR_READY = 0,
  ASPR_AIMED = 1,
  ASPR_SHOT_FLYING = 2,   // on the shot object
  ASPR_DEAD = 3,
  ASPR_DYING = 4,
  ASPR_REMOVED = 5,
  ASPR_FIRING = 6,
  ASPR_BEING_HIT = 7,
};

// Sides.
enum : uint8_t { ASPR_SIDE_PLAYER = 1, ASPR_SIDE_ENEMY = 2 };

// Sequences of a figure's body animation.
enum : int16_t {
  ASPR_SEQ_UP = 0,
  ASPR_SEQ_DOWN = 1,
  ASPR_SEQ_LEFT = 2,
  ASPR_SEQ_RIGHT = 3,
  ASPR_SEQ_AIM_UP = 8,
  ASPR_SEQ_AIM_DOWN = 9,
  ASPR_SEQ_AIM_LEFT = 10,
  ASPR_SEQ_AIM_RIGHT = 11,
  ASPR_SEQ_AIM_UP_LEFT = 14,
  ASPR_SEQ_AIM_UP_RIGHT = 15,
  ASPR_SEQ_AIM_DOWN_LEFT = 16,
  ASPR_SEQ_AIM_DOWN_RIGHT = 17,
  ASPR_SEQ_DYING = 12,
  ASPR_SEQ_SELECTED = 13,
  ASPR_SEQ_HIT = 18,
  ASPR_SEQUENCES = 19,
};

// One obstacle of a rooms file: its rectangle and the still image drawn for it (index into the
// scene's item image list; negative: none).
struct room_item {
  int16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int16_t image_x = 0, image_y = 0;
  int16_t image = -1;
};

// Draws 0 .. n - 1; 0 for a span that is not positive (a narrow room), as random(0) gives.
int16_t aspr_random(int32_t n);

// One fighting figure.
class aspr {
 public:
  anires* shot_res = nullptr;    // the shot's animation (bullet or grenade); not owned
  anires* man_res = nullptr;     // the body's; not owned
  anires* blast_res = nullptr;   // the explosion's, grenade throwers only; not owned
  uint16_t man_id = 0, shot_id = 0, blast_id = 0;
  int16_t x = 0, y = 0;          // start position (feet), later where the last walk began
  aniobject* man = nullptr;
  aniobject* shot = nullptr;
  aniobject* blast = nullptr;
  uint8_t side = 0;
  uint8_t weapon = 0;            // 0, 1, 2 = grenades
  uint8_t skill = 0;             // 0..4
  int16_t off_x = 0, off_y = 0;  // reference point relative to the body position
  int16_t step_x = 0, step_y = 0;   // per-frame movement of the current shot
  int16_t room = -1;
  int16_t hits_left = 3;
  uint8_t walking = 0;
  int16_t target_x = 0, target_y = 0;
  char* cmd = nullptr;           // command buffer of 100 bytes

  // The body at (x, y) (clickable), the shot and, with blast_res, the explosion object, the last two
  // run to their first wait; no room yet.
  aspr(rooms* set, ani_table* scene, anires* man_res, anires* shot_res, anires* blast_res, int16_t x, int16_t y,
       uint8_t side, uint8_t weapon, uint8_t skill);
  ~aspr();
  aspr(const aspr&) = delete;
  aspr& operator=(const aspr&) = delete;

  void set_offset(int16_t x, int16_t y) {
    off_x = x;
    off_y = y;
  }
  // Alive and free to act.
  bool free() const;
  int16_t layer() const;

  // Fires at the world point.
  void shoot(int16_t x, int16_t y);
  // Walks so that the reference point reaches (x, y); ignored outside 30 < x < 610, 25 < y < 395.
  void walk_to(int16_t x, int16_t y, bool store_start);
  // Takes a hit; true when it killed the figure.
  bool hit();
  void show_selected();
  // Computer control of an own figure other than the selected one, and of an enemy.
  void think_partner(aspr* target);
  void think_enemy(aspr* selected);

  // The direction sequence (8..17) and the muzzle of a shot from (0, 0) at (dx, dy).
  static int16_t aim_sequence(uint8_t weapon, int32_t dx, int32_t dy);
  static void muzzle(uint8_t weapon, int16_t sequence, int16_t& mx, int16_t& my);

 private:
  void run(aniobject* o, bool start);
  void aim_at_room_point(const rooms& set);
};

// The figure whose object this is; null for an object without one.
aspr* aspr_of(const aniobject* o);

// The room set.
class rooms {
 public:
  static constexpr int kMaxRooms = 10;
  static constexpr int kExits = 6;
  static constexpr int kMaxDead = 10;

  int16_t first[kMaxRooms] = {};
  int16_t count[kMaxRooms] = {};
  int16_t x0[kMaxRooms] = {}, x1[kMaxRooms] = {}, y0[kMaxRooms] = {}, y1[kMaxRooms] = {};
  int16_t front[kMaxRooms] = {};
  int16_t exit_x[kMaxRooms][kExits] = {};
  int16_t exit_y[kMaxRooms][kExits] = {};
  int16_t exit_room[kMaxRooms][kExits] = {};
  aspr* hits[3] = {};
  int16_t room_count = 0;
  room_item* items = nullptr;
  int16_t item_count = 0;
  aspr* dead[kMaxDead] = {};
  ani_table* scene = nullptr;

  // No rooms, no items, the built-in exits; becomes the module's room set.
  explicit rooms(ani_table* scene);
  ~rooms();
  rooms(const rooms&) = delete;
  rooms& operator=(const rooms&) = delete;

  // The rooms file at the stream's position, size bytes long (a block of the library). Counts that
  // reach beyond the block, more than 10 rooms or an exit naming a room outside the file end the
  // program (coded error of the format class); 1 when read.
  int32_t load(std::FILE* stream, int32_t size, int16_t& out_count, room_item*& out_items);
  // A still object for each item with an image, at the front of every room holding its (x0, y1).
  void place_items(room_item* list, int16_t n, images* item_images);

  int16_t walk_to(aspr& f, int16_t x, int16_t y, int16_t room, bool set_walking);
  void step(aspr& f);
  // Figures caught by the figure's shot this frame (at most 3), count in n.
  aspr** shot_hits(aspr& f, int16_t& n);
  // A side-1 figure under the world point and its room; null when none.
  aspr* figure_at(int16_t x, int16_t y, int16_t& room) const;
  void add_figure(aspr& f, int16_t room);
  void remove_figure(aspr& f, int16_t room);
  void update_depth();
  void remove_dead();
  // A free spot for a figure (5 tries); false when every try overlapped.
  bool free_spot(int16_t room, int16_t& x, int16_t& y) const;
  // The point of a first try (no overlap test).
  void first_try(int16_t room, int16_t& x, int16_t& y) const;

  // Operations beside the fight's.
  bool place_figure(aspr& f, int16_t room);
  void move_figure(aspr& f, int16_t room);
  bool point_free(int16_t room, int16_t x, int16_t y) const;
  void wander(aspr& f);
  void show_marker(const aspr& f);
  void hide_marker(const aspr& f);

  // The first room whose rectangle holds the point strictly inside; -1 none.
  int16_t room_at(int32_t x, int32_t y) const;
  bool inside(int16_t room, int32_t x, int32_t y) const;
  // The room's range of the object table holds the object.
  bool holds(int16_t room, const aniobject* o) const;
  // A random point of the room for wandering.
  void random_point(int16_t room, int16_t& x, int16_t& y) const;

  void set_explosion_sound(sound_sample* s);
  void set_shot0_sound(sound_sample* s);
  void set_shot1_sound(sound_sample* s);
  void set_hit_sound(sound_sample* s);

  // Drops every exit, then the built-in ones.
  void builtin_exits();
  // The exit from a to b at (xa, ya) and back at (xb, yb); false when either room is full.
  bool add_exit(int16_t a, int16_t b, int16_t xa, int16_t ya, int16_t xb, int16_t yb);

 private:
  void slide(aspr& f, const room_item& it, int32_t left, int32_t right, int32_t top, int32_t bottom);
  void empty_ranges();
  void sort_room(int16_t room);
};

// The module's state: the scene and room set in use, the four sounds (each may be null).
struct anispr_state_t {
  ani_table* scene = nullptr;
  rooms* set = nullptr;
  sound_sample* explosion = nullptr;
  sound_sample* shot0 = nullptr;
  sound_sample* shot1 = nullptr;
  sound_sample* hit = nullptr;
};
extern anispr_state_t anispr_state;
