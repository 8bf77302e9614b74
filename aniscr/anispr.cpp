// Action-scene sprites and rooms.
#include "aniscr/anispr.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "aniscr/aniobj.h"
#include "aniscr/aniscript.h"
#include "engine/core/qzerror.h"
#include "engine/core/qzrandom.h"
#include "engine/video/qzimg.h"
#include "sound/acmus.h"

// Shared by the figures and the room set: the constructors of aspr and rooms fill in set and
// scene, the sound setters the samples. A null sample is silent.
anispr_state_t anispr_state;

namespace {

constexpr int kCmdSize = 100;

// Scene objects carry their figure as a 32-bit link: 1 + the figure's place in this table. Places are
// not reused while any figure lives, so a stale link never names another figure.
std::vector<aspr*> figure_table;

void play(sound_sample* s) {
  if (s) sample_play_loaded(s);
}

// Writes text into the figure's command buffer.
void put_cmd(char* cmd, const std::string& text) {
  const size_t n = std::min(text.size(), size_t(kCmdSize - 1));
  std::memcpy(cmd, text.data(), n);
  cmd[n] = '\0';
}

std::string at(char c, int x, int y) {
  std::string s(1, c);
  s += number3(x);
  s += number3(y);
  return s;
}

// Flight of a bullet by aiming sequence: step per frame and the way from the muzzle to its end.
struct flight_row {
  int16_t sequence, step_x, step_y, way_x, way_y;
};
constexpr flight_row kFlights[] = {
    {ASPR_SEQ_AIM_UP, 0, -12, 0, -37},          {ASPR_SEQ_AIM_DOWN, 0, 12, 0, 37},
    {ASPR_SEQ_AIM_LEFT, -20, 0, -48, 0},        {ASPR_SEQ_AIM_RIGHT, 20, 0, 48, 0},
    {ASPR_SEQ_AIM_UP_LEFT, -5, -4, -35, -28},   {ASPR_SEQ_AIM_UP_RIGHT, 5, -4, 35, -28},
    {ASPR_SEQ_AIM_DOWN_LEFT, -8, 3, -42, 15},   {ASPR_SEQ_AIM_DOWN_RIGHT, 8, 3, 42, 15},
};

// Muzzle offsets from the body position, weapons 0 and 1, in the order of kFlights.
constexpr int16_t kMuzzle[2][8][2] = {
    {{33, -33}, {26, -8}, {-1, -27}, {49, -27}, {8, -34}, {40, -34}, {5, -15}, {48, -15}},
    {{33, -33}, {26, -8}, {-1, -21}, {49, -21}, {5, -31}, {43, -31}, {2, -13}, {48, -13}},
};

// A sequence outside the table counts as row 0, so the index is valid for both tables.
int flight_index(int16_t sequence) {
  for (int i = 0; i < 8; i++)
    if (kFlights[i].sequence == sequence) return i;
  return 0;
}

struct box {
  int32_t left, right, top, bottom;
};

}  // namespace

int16_t aspr_random(int32_t n) { return n > 0 ? int16_t(random(n)) : 0; }

aspr* aspr_of(const aniobject* o) {
  // Links of shots and explosions lead to the figure too, so callers that want the body compare
  // the result's man with the object. The place of a destroyed figure gives null.
  if (!o || o->owner_link == 0 || o->owner_link > figure_table.size()) return nullptr;
  return figure_table[o->owner_link - 1];
}

// ---------------------------------------------------------------- aspr

aspr::aspr(rooms* set, ani_table* scene, anires* man_res_, anires* shot_res_, anires* blast_res_, int16_t x_,
           int16_t y_, uint8_t side_, uint8_t weapon_, uint8_t skill_)
    : shot_res(shot_res_), man_res(man_res_), blast_res(blast_res_), x(x_), y(y_), side(side_), weapon(weapon_),
      skill(skill_) {
  // Null arguments keep the set and scene already in the shared state. A scene must be known by
  // this point, since the figure's objects are added to it.
  if (set) anispr_state.set = set;
  if (scene) anispr_state.scene = scene;
  cmd = new (std::nothrow) char[kCmdSize];
  if (!cmd) {
    SET_ERROR_LOCATION();
    fatal_error("aspr alloc");
    return;
  }
  figure_table.push_back(this);
  // The size after the push is the new place plus one, which leaves 0 for objects without a
  // figure.
  const uint32_t link = uint32_t(figure_table.size());
  ani_table* t = anispr_state.scene;
  put_cmd(cmd, at('S', x, y) + " H");
  man_id = uint16_t(t->add_anires_area_object(*man_res, cmd, 0, 0));
  man = t->get_object(int16_t(man_id));
  put_cmd(cmd, at('S', x, y) + " K0 H");
  shot_id = uint16_t(t->add_anires_area_object(*shot_res, cmd, 0, 0));
  shot = t->get_object(int16_t(shot_id));
  if (shot) shot->next_command();
  if (blast_res) {
    blast_id = uint16_t(t->add_anires_object(*blast_res, cmd, 0, 0));
    blast = t->get_object(int16_t(blast_id));
    if (blast) blast->next_command();
  }
  for (aniobject* o : {man, shot, blast})
    if (o) o->owner_link = link;
}

aspr::~aspr() {
  delete[] cmd;
  // The place is emptied rather than erased, because the links of later figures depend on their
  // positions.
  for (aspr*& f : figure_table)
    if (f == this) f = nullptr;
  if (std::all_of(figure_table.begin(), figure_table.end(), [](aspr* f) { return f == nullptr; })) figure_table.clear();
}

int16_t aspr::layer() const { return man ? man->layer : int16_t(ASPR_REMOVED); }
bool aspr::free() const { return layer() < ASPR_DEAD; }

void aspr::run(aniobject* o, bool start) {
  if (!o) return;
  o->set_script(cmd);
  if (start) o->next_command();
}

int16_t aspr::aim_sequence(uint8_t weapon, int32_t dx, int32_t dy) {
  int kind;   // 0 horizontal, 1 vertical, 2 diagonal
  // Weapon 2 aims diagonally within a ratio of 2, the others within 4: for dx 60 and dy 20 weapon
  // 2 aims sideways (40 < 60), weapon 0 diagonally (ratio 3).
  if (weapon == 2) {
    kind = std::abs(dy) * 2 < std::abs(dx) ? 0 : std::abs(dx) * 2 < std::abs(dy) ? 1 : 2;
  } else {
    // A dy of 0 would divide by zero; the large ratio makes it horizontal, and with dx 0 as well
    // the aim is to the right.
    const double r = dy == 0 ? 1e6 : std::fabs(double(dx) / double(dy));
    kind = r > 4.0 ? 0 : r < 0.25 ? 1 : 2;
  }
  if (kind == 0) return dx >= 0 ? ASPR_SEQ_AIM_RIGHT : ASPR_SEQ_AIM_LEFT;
  if (kind == 1) return dy >= 0 ? ASPR_SEQ_AIM_DOWN : ASPR_SEQ_AIM_UP;
  if (dy >= 0) return dx >= 0 ? ASPR_SEQ_AIM_DOWN_RIGHT : ASPR_SEQ_AIM_DOWN_LEFT;
  return dx >= 0 ? ASPR_SEQ_AIM_UP_RIGHT : ASPR_SEQ_AIM_UP_LEFT;
}

void aspr::muzzle(uint8_t weapon, int16_t sequence, int16_t& mx, int16_t& my) {
  const int i = flight_index(sequence);
  mx = kMuzzle[weapon == 1 ? 1 : 0][i][0];
  my = kMuzzle[weapon == 1 ? 1 : 0][i][1];
}

void aspr::shoot(int16_t tx, int16_t ty) {
  // One shot per figure: a new one has to wait until shot_hits or the shot's own script has taken
  // it off its flying layer.
  if (!man || !shot || shot->layer == ASPR_SHOT_FLYING) return;
  const int32_t rx = int32_t(man->x) + 24, ry = int32_t(man->y) - 24 + (weapon == 1 ? 3 : 0);
  rooms* set = anispr_state.set;
  if (weapon == 2 && room >= 0 && set && !set->inside(room, tx, ty)) return;
  const int32_t dx = tx - rx, dy = ty - ry;
  // A grenade at its own reference point would never arrive: its shot would stay in flight.
  if (weapon == 2 && dx == 0 && dy == 0) return;
  const int16_t seq = aim_sequence(weapon, dx, dy);
  int32_t sx, sy, ex, ey;
  if (weapon == 2) {
    sx = rx;
    sy = ry;
    // The throw is a single step as long as the whole way: a body at (200, 300) aims from (224,
    // 276), so a target at (300, 250) gives the step (100, -26).
    step_x = int16_t(dx);
    step_y = int16_t(dy);
    ex = tx;
    ey = ty;
  } else {
    // Weapons 0 and 1 fly in one of eight fixed directions; the target only picks the direction
    // and is not itself the end of the path.
    const flight_row& f = kFlights[flight_index(seq)];
    int16_t mx, my;
    muzzle(weapon, seq, mx, my);
    sx = int32_t(man->x) + mx;
    sy = int32_t(man->y) + my;
    step_x = f.step_x;
    step_y = f.step_y;
    // Destinations are stored unsigned, so an end left of or above 0 would turn into a far
    // coordinate.
    ex = std::max<int32_t>(sx + f.way_x, 0);
    ey = std::max<int32_t>(sy + f.way_y, 0);
  }
  put_cmd(cmd, "X6 O" + number3(seq) + " X1 C H");
  run(man, true);
  shot_res->set_step_offsets(0, step_x, step_y);
  const std::string path = at('S', sx, sy) + " " + at('D', ex, ey);
  // Only weapon 2 ends on layer 1 instead of 0; shot_hits knows a landed grenade by the shot's
  // layer.
  put_cmd(cmd, path + (weapon == 0   ? " X2 W002 M000 X0 K0 H"
                       : weapon == 1 ? " X2 M000 X0 K0 H"
                                     : " X2 W002 M000 X1 K0 H"));
  run(shot, true);
  if (weapon == 0) play(anispr_state.shot0);
  if (weapon == 1) play(anispr_state.shot1);
}

void aspr::walk_to(int16_t tx, int16_t ty, bool store_start) {
  if (!man || !(30 < tx && tx < 610 && 25 < ty && ty < 395)) return;
  if (store_start) {
    x = int16_t(man->x);
    y = int16_t(man->y);
  }
  const int32_t bx = tx - off_x, by = ty - off_y;
  const int32_t dx = bx - int32_t(man->x), dy = by - int32_t(man->y);
  const int32_t d = int32_t(std::sqrt(double(dx) * dx + double(dy) * dy));
  // Already there: the way has no direction, and the division below would be by zero.
  if (d == 0) return;
  // Scales the way to a step of about 5: dx 30 and dy 40 have length 50 and give (3, 4). Fractions
  // are cut towards zero.
  const int16_t sx = int16_t(dx * 5 / d), sy = int16_t(dy * 5 / d);
  int16_t seq;
  if (std::abs(dy) >= std::abs(dx) / 2)
    seq = dy >= 0 ? ASPR_SEQ_DOWN : ASPR_SEQ_UP;
  else
    seq = dx < 0 ? ASPR_SEQ_LEFT : ASPR_SEQ_RIGHT;
  man_res->set_step_offsets(seq, sx, sy);
  put_cmd(cmd, at('D', bx, by) + " M" + number3(seq) + " H");
  run(man, true);
}

bool aspr::hit() {
  play(anispr_state.hit);
  const int16_t l = layer();
  // Layers from ASPR_DEAD up take no hit except ASPR_FIRING, so a figure can be struck while it
  // shoots.
  if (l >= ASPR_DEAD && l != ASPR_FIRING) return false;
  // With 3 hits left the third call gets past this line. shot_hits sets the count to 1 where a
  // single hit must be deadly.
  if (hits_left-- != 1) {
    put_cmd(cmd, "X7 O018 X0 H");
    run(man, true);
    return false;
  }
  man->marker = 0;
  hits_left = 3;
  put_cmd(cmd, "X4 O012 W005 K0 X3 H");
  run(man, true);
  // The figure is only noted here; it keeps its place in the room until remove_dead finds its
  // layer at ASPR_DEAD.
  if (rooms* set = anispr_state.set) {
    for (aspr*& d : set->dead)
      if (!d) {
        d = this;
        break;
      }
  }
  return true;
}

void aspr::show_selected() {
  put_cmd(cmd, "X6 O013 X0 H");
  run(man, true);
}

void aspr::aim_at_room_point(const rooms& set) {
  int16_t px, py;
  set.random_point(room, px, py);
  shoot(px, py);
}

void aspr::think_partner(aspr* target) {
  rooms* set = anispr_state.set;
  if (!set || !free()) return;
  if (aspr_random(20) == 0) {
    if (room < 0) set->add_figure(*this, 0);
    int16_t px, py;
    set->random_point(room, px, py);
    set->walk_to(*this, px, py, room, false);
  }
  // Skill narrows the scatter and raises the rate of fire: skill 0 has a range of 12 and a chance
  // of 1 in 22 per call, skill 2 a range of 6 and 1 in 12.
  const int32_t spread = 12 - 3 * int32_t(skill);
  if (aspr_random(22 - 5 * int32_t(skill)) == 0 && room >= 0 && target && target->man && target->room == room) {
    const aniobject& t = *target->man;
    const int16_t ax = int16_t(t.x + t.width / 2 + aspr_random(spread));
    const int16_t ay = int16_t(t.y - t.height / 2 + aspr_random(spread));
    shoot(ax, ay);
  }
}

// Works like think_partner with two differences: a figure without a room enters room 1, not 0, and
// when the selected figure is not in its room it fires at a random point there.
void aspr::think_enemy(aspr* selected) {
  rooms* set = anispr_state.set;
  if (!set || !free()) return;
  if (aspr_random(20) == 0) {
    if (room < 0) set->add_figure(*this, 1);
    int16_t px, py;
    set->random_point(room, px, py);
    set->walk_to(*this, px, py, room, false);
  }
  if (aspr_random(22 - 5 * int32_t(skill)) != 0) return;
  const int32_t spread = 12 - 3 * int32_t(skill);
  if (selected && selected->man && room >= 0 && selected->room == room) {
    const aniobject& t = *selected->man;
    const int16_t ax = int16_t(t.x + t.width / 2 + aspr_random(spread));
    const int16_t ay = int16_t(t.y - t.height / 2 + aspr_random(spread));
    shoot(ax, ay);
  } else if (room >= 0) {
    aim_at_room_point(*set);
  }
}

// ---------------------------------------------------------------- rooms

rooms::rooms(ani_table* scene_) : scene(scene_) {
  anispr_state.set = this;
  anispr_state.scene = scene_;
  empty_ranges();
  builtin_exits();
}

rooms::~rooms() {
  delete[] items;
  if (anispr_state.set == this) anispr_state.set = nullptr;
}

void rooms::empty_ranges() {
  // Each room owns a run of places in scene->objects, count[r] long from first[r], and the runs
  // follow each other in room order. Empty runs begin behind the objects already in the scene,
  // which therefore belong to no room.
  const int16_t end = scene ? int16_t(scene->count) : 0;
  for (int r = 0; r < kMaxRooms; r++) {
    first[r] = end;
    count[r] = 0;
  }
}

void rooms::builtin_exits() {
  for (auto& row : exit_room)
    for (int16_t& e : row) e = -1;
  struct built_in {
    int16_t from, to, x, y;
  };
  static constexpr built_in kExitsBuiltIn[] = {
      {0, 1, 95, 238},  {0, 2, 277, 126}, {1, 0, 95, 240},  {1, 2, 263, 265}, {1, 3, 263, 360},
      {2, 0, 295, 126}, {2, 1, 264, 265}, {2, 3, 381, 314}, {3, 1, 264, 360}, {3, 2, 381, 316},
  };
  for (const built_in& e : kExitsBuiltIn)
    for (int i = 0; i < kExits; i++)
      if (exit_room[e.from][i] < 0) {
        exit_room[e.from][i] = e.to;
        exit_x[e.from][i] = e.x;
        exit_y[e.from][i] = e.y;
        break;
      }
}

bool rooms::add_exit(int16_t a, int16_t b, int16_t xa, int16_t ya, int16_t xb, int16_t yb) {
  const auto free_slot = [&](int16_t r) {
    for (int i = 0; i < kExits; i++)
      if (exit_room[r][i] < 0) return i;
    return -1;
  };
  const int sa = free_slot(a);
  int sb = free_slot(b);
  if (a == b && sb == sa) {   // a room's exit to itself takes two slots
    sb = -1;
    for (int i = sa + 1; i < kExits && sa >= 0; i++)
      if (exit_room[b][i] < 0) {
        sb = i;
        break;
      }
  }
  // Both slots are sought before either is written, so a full room leaves no one-way exit behind.
  // The room numbers must be valid; load checks them before it calls.
  if (sa < 0 || sb < 0) return false;
  exit_room[a][sa] = b;
  exit_x[a][sa] = xa;
  exit_y[a][sa] = ya;
  exit_room[b][sb] = a;
  exit_x[b][sb] = xb;
  exit_y[b][sb] = yb;
  return true;
}

int32_t rooms::load(std::FILE* stream, int32_t size, int16_t& out_count, room_item*& out_items) {
  long used = 0;
  bool ok = true;
  // After a short read it keeps giving 0, so a whole table can be read and ok tested once
  // afterwards. The low byte comes first: bytes 44 and 1 are 300.
  const auto i16 = [&]() -> int16_t {
    uint8_t b[2];
    if (!ok || used + 2 > size || std::fread(b, 1, 2, stream) != 2) {
      ok = false;
      return 0;
    }
    used += 2;
    return int16_t(uint16_t(b[0] | (b[1] << 8)));
  };
  // A count whose records do not fit into what is left of the block.
  const auto fits = [&](int16_t n, int record) { return ok && n >= 0 && used + long(n) * record <= size; };
  const auto refuse = [&](const char* what, int value) {
    SET_ERROR_LOCATION();
    coded_error(ERR_FORMAT, "rooms file: %s %d", what, value);
    return 0;
  };
  if (!stream) return refuse("no stream", 0);
  const int16_t n = i16();
  if (!ok) return refuse("cut at byte", int(used));
  if (n < 0 || n > kMaxRooms) return refuse("rooms", n);
  if (!fits(n, 10)) return refuse("rooms beyond the block", n);
  int16_t r[kMaxRooms][5] = {};
  for (int i = 0; i < n; i++)
    for (int16_t& v : r[i]) v = i16();
  const int16_t m = i16();
  if (!ok) return refuse("cut at byte", int(used));
  // The count is checked against the bytes left before memory is asked for; 14 is the size of an
  // item's seven 16-bit words.
  if (!fits(m, 14)) return refuse("items beyond the block", m);
  room_item* list = m > 0 ? new (std::nothrow) room_item[size_t(m)] : nullptr;
  if (m > 0 && !list) {
    SET_ERROR_LOCATION();
    fatal_error("itemrd alloc");
    return 0;
  }
  for (int i = 0; i < m; i++) {
    room_item& it = list[i];
    it.x0 = i16();
    it.y0 = i16();
    it.x1 = i16();
    it.y1 = i16();
    it.image_x = i16();
    it.image_y = i16();
    it.image = i16();
  }
  const int16_t k = i16();
  if (!ok || !fits(k, 12)) {
    delete[] list;
    if (!ok) return refuse("cut at byte", int(used));
    return refuse("exits beyond the block", k);
  }
  std::vector<int16_t> e(size_t(k) * 6);
  for (int16_t& v : e) v = i16();
  for (int i = 0; i < k; i++)
    for (int j = 0; j < 2; j++)
      if (e[size_t(i) * 6 + size_t(j)] < 0 || e[size_t(i) * 6 + size_t(j)] >= n) {
        delete[] list;
        return refuse("exit to room", e[size_t(i) * 6 + size_t(j)]);
      }
  if (!ok) {
    delete[] list;
    return refuse("cut at byte", int(used));
  }
  // The members change only from here on: a refused block leaves the former rooms and items in
  // use.
  room_count = n;
  for (int i = 0; i < n; i++) {
    x0[i] = r[i][0];
    y0[i] = r[i][1];
    x1[i] = r[i][2];
    y1[i] = r[i][3];
    // The fifth word counts from the room's upper edge; front holds the absolute y that
    // update_depth compares with.
    front[i] = int16_t(r[i][1] + r[i][4]);
    for (int16_t& x : exit_room[i]) x = -1;
  }
  for (int i = 0; i < k; i++) {
    const int16_t* x = &e[size_t(i) * 6];
    add_exit(x[0], x[1], x[2], x[3], x[4], x[5]);
  }
  delete[] items;
  items = list;
  item_count = m;
  // The caller gets the pointer but not the ownership: the set deletes the list on the next
  // successful load or in its destructor.
  out_items = list;
  out_count = m;
  empty_ranges();
  return 1;
}

void rooms::place_items(room_item* list, int16_t n, images* item_images) {
  if (!scene || !list) return;
  for (int i = 0; i < n; i++) {
    const room_item& it = list[i];
    // An index beyond the list is an obstacle without an image.
    if (it.image < 0 || !item_images || it.image >= item_images->count()) continue;
    image* img = item_images->get(it.image);
    for (int16_t r = 0; r < room_count; r++) {
      // The item's lower left corner decides, borders included. An item on a border shared by two
      // rooms is added once for each.
      if (!(x0[r] <= it.x0 && it.x0 <= x1[r] && y0[r] <= it.y1 && it.y1 <= y1[r])) continue;
      // The object's y is the image's lowest row: image_y 100 and height 40 give 139.
      const int16_t id = scene->add_image_object(*img, uint16_t(it.image_x), uint16_t(it.image_y + img->height - 1));
      scene->set_draw_order(id, first[r]);
      // One object more in room r pushes the runs of the later rooms up by one, so they stay
      // adjoining.
      for (int later = r + 1; later < kMaxRooms; later++) first[later]++;
      count[r]++;
    }
  }
}

bool rooms::inside(int16_t room, int32_t x, int32_t y) const {
  if (room < 0 || room >= kMaxRooms) return false;
  return x0[room] < x && x < x1[room] && y0[room] < y && y < y1[room];
}

int16_t rooms::room_at(int32_t x, int32_t y) const {
  for (int16_t r = 0; r < room_count; r++)
    if (inside(r, x, y)) return r;
  return -1;
}

bool rooms::holds(int16_t room, const aniobject* o) const {
  if (!scene || room < 0 || room >= kMaxRooms || !o) return false;
  const int end = std::min(int(first[room]) + count[room], int(scene->count));
  for (int i = std::max(int(first[room]), 0); i < end; i++)
    if (scene->objects[i] == o) return true;
  return false;
}

void rooms::random_point(int16_t room, int16_t& x, int16_t& y) const {
  if (room < 0 || room >= kMaxRooms) room = 0;
  // Keeps 20 clear of the walls: a room from 100 to 300 draws from 160 values and gives 120 to
  // 279.
  x = int16_t(x0[room] + aspr_random(int32_t(x1[room]) - x0[room] - 40) + 20);
  y = int16_t(y0[room] + aspr_random(int32_t(y1[room]) - y0[room] - 40) + 20);
}

void rooms::sort_room(int16_t room) {
  if (!scene || room < 0 || room >= kMaxRooms) return;
  const int start = first[room], end = std::min(int(first[room]) + count[room], int(scene->count));
  const auto key = [](const aniobject* o) {
    const aspr* f = aspr_of(o);
    return int32_t(o->y) + (f && f->man == o ? f->off_y : 0);
  };
  // One pass of neighbour swaps, not a full sort: heights 30, 20, 10 become 20, 10, 30. Repeated
  // calls from update_depth bring the rest into order.
  for (int i = std::max(start, 0) + 1; i < end; i++)
    if (key(scene->objects[i]) < key(scene->objects[i - 1])) std::swap(scene->objects[i], scene->objects[i - 1]);
}

void rooms::update_depth() {
  if (!scene) return;
  for (int16_t r = 0; r < kMaxRooms; r++) {
    if (count[r] > 1) sort_room(r);
    const int end = std::min(int(first[r]) + count[r], int(scene->count));
    for (int i = std::max(int(first[r]), 0); i < end; i++)
      scene->objects[i]->foreground = int32_t(scene->objects[i]->y) >= front[r] ? 1 : 0;
  }
}

void rooms::add_figure(aspr& f, int16_t room) {
  if (!scene || room < 0 || room >= kMaxRooms || !f.man) return;
  // The later runs move up to make room, then the object goes to the start of this run and
  // sort_room moves it on by its height. The figure must not be counted in a room yet.
  for (int r = room + 1; r < kMaxRooms; r++) first[r]++;
  count[room]++;
  scene->set_draw_order(int16_t(f.man_id), first[room]);
  sort_room(room);
  f.room = room;
}

void rooms::remove_figure(aspr& f, int16_t room) {
  if (!scene || !holds(room, f.man)) {
    f.room = -1;
    return;
  }
  int end = 0;
  for (int r = 0; r < kMaxRooms; r++) end = std::max(end, first[r] + count[r]);
  // Moves the object to the last place of the runs, which falls outside once they shrink: with
  // runs at 5 (two objects) and 7 (one) it goes to 7, and the runs then cover 5 and 6.
  scene->set_draw_order(int16_t(f.man_id), int16_t(end - 1));
  for (int r = room + 1; r < kMaxRooms; r++) first[r]--;
  count[room]--;
  sort_room(room);
  f.room = -1;
}

int16_t rooms::walk_to(aspr& f, int16_t x, int16_t y, int16_t room, bool set_walking) {
  if (room == -1) return -1;
  f.walk_to(x, y, true);
  if (set_walking) f.walking = 1;
  f.target_x = x;
  f.target_y = y;
  return 0;
}

void rooms::step(aspr& f) {
  if (f.room < 0 || !f.man || !holds(f.room, f.man)) return;
  aniobject& m = *f.man;
  // The steps of a walk are up to 5 long and may pass over the exact goal, so 3 either way counts
  // as arrived.
  if (f.walking && std::abs(int32_t(m.x) + f.off_x - f.target_x) <= 3 &&
      std::abs(int32_t(m.y) + f.off_y - f.target_y) <= 3) {
    f.walking = 0;
    m.animating = 0;
    return;
  }
  int32_t sdx = 0, sdy = 0;
  if (m.animating)
    if (const asq* s = m.current_sequence()) {
      const int16_t i = m.frame >= 0 && m.frame < s->count ? m.frame : 0;
      sdx = s->steps[i].dx;
      sdy = s->steps[i].dy;
    }
  // The strip at the feet after the next step, 6 high and 20 narrower on each side: x 200, width
  // 60 and a step of 3 give 223 to 243.
  const box b{int32_t(m.x) + sdx + 20, int32_t(m.x) + m.width + sdx - 20, int32_t(m.y) + sdy + f.off_y - 6,
              int32_t(m.y) + sdy + f.off_y};
  bool by_figure = false;
  const int end = std::min(int(first[f.room]) + count[f.room], int(scene->count));
  for (int i = std::max(int(first[f.room]), 0); i < end && !by_figure; i++) {
    const aniobject& o = *scene->objects[i];
    const aspr* other = aspr_of(&o);
    // Only bodies of the other side block; figures of one side walk through each other, and shots
    // and explosions do not count.
    if (!other || other == &f || other->man != &o || other->side == f.side) continue;
    by_figure = o.x - 10 < b.right && b.left < o.x + o.width + 10 && b.top < o.y && o.y - o.height + 5 < b.bottom;
  }
  const room_item* by_item = nullptr;
  for (int i = 0; i < item_count && !by_figure && !by_item; i++) {
    const room_item& it = items[i];
    if (it.x0 < b.right && b.left < it.x1 && b.top < it.y1 && it.y0 < b.bottom) by_item = &it;
  }
  if (by_item && f.walking) {
    slide(f, *by_item, b.left, b.right, b.top, b.bottom);
    return;
  }
  if (by_figure || by_item) {
    // Blocked by an enemy a walking figure stops, as an idle one does.
    f.walking = 0;
    m.animating = 0;
    return;
  }
  // The upper left corner of the strip decides the room. Between rooms the figure stays listed in
  // the old one until the corner is inside another.
  if (!inside(f.room, b.left, b.top)) {
    const int16_t r = room_at(b.left, b.top);
    if (r >= 0 && r != f.room) {
      remove_figure(f, f.room);
      add_figure(f, r);
    }
  }
}

void rooms::slide(aspr& f, const room_item& it, int32_t left, int32_t right, int32_t top, int32_t bottom) {
  aniobject& m = *f.man;
  // Negative values are depths of overlap, one for each edge of the item. The axis with the
  // smallest depth is the one to give way along, and a tie between the axes stops the figure.
  const int32_t dx1 = it.x0 - right, dx2 = left - it.x1, dy1 = it.y0 - bottom, dy2 = top - it.y1;
  const int32_t a1 = std::abs(dx1), a2 = std::abs(dx2), b1 = std::abs(dy1), b2 = std::abs(dy2);
  const auto stop = [&] {
    f.walking = 0;
    m.animating = 0;
  };
  if ((a1 < b1 && a1 < b2) || (a2 < b1 && a2 < b2)) {
    int32_t nx = m.x;
    if (dx1 < 0 && dx2 < 0) nx = a1 < a2 ? it.x0 + dx1 - 2 - f.off_x : it.x1 - dx2 + 2 - f.off_x;
    if (!inside(f.room, nx, f.target_y)) return stop();
    m.x = uint16_t(nx);
    // The goal's x gives way to the new position, so the rest of the walk runs along the item;
    // false keeps the stored start.
    f.walk_to(int16_t(nx), f.target_y, false);
    f.target_x = int16_t(nx);
  } else if ((b1 < a1 && b1 < a2) || (b2 < a1 && b2 < a2)) {
    int32_t ny = m.y;
    if (dy1 < 0 && dy2 < 0) ny = b1 < b2 ? it.y0 + dy1 - 2 - f.off_y : it.y1 - dy2 + 2 - f.off_y;
    if (!inside(f.room, f.target_x, ny)) return stop();
    m.y = uint16_t(ny);
    f.walk_to(f.target_x, int16_t(ny), false);
    f.target_y = int16_t(ny);
  } else {
    stop();
  }
}

aspr** rooms::shot_hits(aspr& f, int16_t& n) {
  n = 0;
  // The result is the set's own array, overwritten by later calls; only the first n entries count.
  if (f.room < 0 || !f.shot || !scene) return hits;
  aniobject& s = *f.shot;
  // A landed grenade is checked where it lies: its step was the whole throw.
  const bool landed = f.weapon == 2 && s.layer == ASPR_AIMED;
  const int32_t nx = int32_t(s.x) + (landed ? 0 : f.step_x), ny = int32_t(s.y) + (landed ? 0 : f.step_y);
  int16_t r = f.room;
  if (!inside(r, nx, ny)) r = room_at(nx, ny);
  const auto end_shot = [&] {
    s.visible = 0;
    s.animating = 0;
    s.layer = 0;
  };
  if (r < 0) {
    end_shot();
    return hits;
  }
  if (landed) {
    // The explosion ends the shot (layer 0), so that a landed grenade goes off once.
    end_shot();
    const int32_t gx = s.x, gy = s.y;
    if (f.blast) {
      put_cmd(f.cmd, at('S', gx - 20, gy + 15) + " O000 K0 H");
      f.blast->set_script(f.cmd);
      f.blast->next_command();
    }
    play(anispr_state.explosion);
    const int end = std::min(int(first[r]) + count[r], int(scene->count));
    for (int i = std::max(int(first[r]), 0); i < end && n < 3; i++) {
      const aniobject& o = *scene->objects[i];
      aspr* other = aspr_of(&o);
      if (!other || other->man != &o) continue;
      // Neither side nor thrower is tested, so figures of the own side and the thrower are struck
      // too when in reach, three at most.
      if (gx >= o.x - 6 && gx <= o.x + o.width + 6 && gy >= o.y - o.height - 5 && gy <= o.y + 5) {
        // The damage itself is done by hit: with one hit left its next call is deadly.
        other->hits_left = 1;
        hits[n++] = other;
      }
    }
    return hits;
  }
  if (f.weapon > 1 || s.layer != ASPR_SHOT_FLYING) return hits;
  // object_hit takes places in the draw order, and sorting moves objects between calls, so both
  // are looked up afresh.
  const int16_t si = scene->find_index(int16_t(f.shot_id)), bi = scene->find_index(int16_t(f.man_id));
  const int16_t hi = scene->object_hit(si, bi, first[r], count[r], 5, 5);
  if (hi < 0) {
    for (int i = 0; i < item_count; i++) {
      const room_item& it = items[i];
      if (it.x0 < nx && nx < it.x1 && it.y0 < ny && ny < it.y1) {
        end_shot();
        break;
      }
    }
    return hits;
  }
  const aniobject* o = scene->objects[hi];
  aspr* other = aspr_of(o);
  // An object without a figure, such as an item's image, stops the shot.
  if (!other) {
    end_shot();
    return hits;
  }
  if (other->man != o) return hits;   // another figure's shot or explosion: flies on
  end_shot();
  if (f.weapon == 1) other->hits_left = 1;
  hits[n++] = other;
  return hits;
}

aspr* rooms::figure_at(int16_t x, int16_t y, int16_t& room) const {
  room = -1;
  if (!scene) return nullptr;
  for (int16_t r = 0; r < kMaxRooms; r++) {
    const int end = std::min(int(first[r]) + count[r], int(scene->count));
    for (int i = std::max(int(first[r]), 0); i < end; i++) {
      const aniobject& o = *scene->objects[i];
      aspr* f = aspr_of(&o);
      // Only bodies of free player figures can be picked; their shots share the link and are left
      // out by the man test.
      if (!f || f->man != &o || f->side != ASPR_SIDE_PLAYER || !f->free()) continue;
      if (o.x <= x && x <= o.x + o.width && o.y - o.height <= y && y <= o.y) {
        room = r;
        return f;
      }
    }
  }
  return nullptr;
}

void rooms::remove_dead() {
  for (aspr*& d : dead) {
    // A figure whose fall still runs has another layer and stays in the list for a later call.
    if (!d || d->layer() != ASPR_DEAD) continue;
    d->man->layer = ASPR_REMOVED;
    remove_figure(*d, d->room);
    d = nullptr;
  }
}

void rooms::first_try(int16_t room, int16_t& x, int16_t& y) const {
  if (room < 0 || room >= kMaxRooms) room = 0;
  // Leaves 40 at the right for the body: a room from 100 to 300 gives 100 to 259.
  x = int16_t(x0[room] + aspr_random(int32_t(x1[room]) - x0[room] - 40));
  y = int16_t(y0[room] + aspr_random(int32_t(y1[room]) - y0[room] - 20) + 20);
}

bool rooms::free_spot(int16_t room, int16_t& x, int16_t& y) const {
  if (!scene || room < 0 || room >= kMaxRooms) return false;
  for (int t = 0; t < 5; t++) {
    first_try(room, x, y);
    bool taken = false;
    const int end = std::min(int(first[room]) + count[room], int(scene->count));
    for (int i = std::max(int(first[room]), 0); i < end && !taken; i++) {
      const aniobject& o = *scene->objects[i];
      if (!aspr_of(&o)) continue;
      taken = o.x + 20 < x + 40 && x < o.x + o.width - 20 && y - 20 < o.y - 6 && o.y - o.height + 15 < y;
    }
    for (int i = 0; i < item_count && !taken; i++) {
      const room_item& it = items[i];
      taken = it.x0 < x + 40 && x < it.x1 && y - 20 < it.y1 && it.y0 < y;
    }
    if (!taken) return true;
  }
  // After five taken spots x and y hold the last try, so callers must look at the result first.
  return false;
}

bool rooms::place_figure(aspr& f, int16_t room) {
  int16_t x, y;
  if (!f.man || !free_spot(room, x, y)) return false;
  f.man->x = uint16_t(x);
  f.man->y = uint16_t(y);
  f.x = x;
  f.y = y;
  add_figure(f, room);
  return true;
}

void rooms::move_figure(aspr& f, int16_t room) {
  // Taken out first, or two rooms would count one object and the runs would no longer match the
  // scene.
  if (f.room >= 0) remove_figure(f, f.room);
  add_figure(f, room);
}

bool rooms::point_free(int16_t room, int16_t x, int16_t y) const {
  if (!scene || room < 0 || room >= kMaxRooms) return false;
  const int end = std::min(int(first[room]) + count[room], int(scene->count));
  for (int i = std::max(int(first[room]), 0); i < end; i++) {
    const aniobject& o = *scene->objects[i];
    if (aspr_of(&o) && o.x <= x && x <= o.x + o.width && o.y - o.height <= y && y <= o.y) return false;
  }
  return true;
}

void rooms::wander(aspr& f) {
  if (f.room < 0) return;
  int16_t x, y;
  random_point(f.room, x, y);
  // With false the walking mark stays as it was; without that mark step halts the figure at an
  // item instead of sliding along it.
  walk_to(f, x, y, f.room, false);
}

void rooms::show_marker(const aspr& f) {
  if (f.man) f.man->marker = 1;
}
void rooms::hide_marker(const aspr& f) {
  if (f.man) f.man->marker = 0;
}

// Only the pointer is kept, here and in the setters below, so a sample must live as long as
// figures may play it.
void rooms::set_explosion_sound(sound_sample* s) { anispr_state.explosion = s; }
void rooms::set_shot0_sound(sound_sample* s) { anispr_state.shot0 = s; }
void rooms::set_shot1_sound(sound_sample* s) { anispr_state.shot1 = s; }
void rooms::set_hit_sound(sound_sample* s) { anispr_state.hit = s; }
