// Map changes: owner and action marks, construction and demolition flags and stages, house removal,
// lot data and block owners.
#include <cstdlib>

#include "engine/core/qzerror.h"
#include "game/city/map.h"

namespace {

// Keeps the lots of the city map up to date as owners, player actions and houses change. set_flag
// starts a building job and stores the planned house in the lot; advance_stage counts the stages
// and writes the house into the cell layer at the end. Demolition goes the other way, through
// destroy_house. The high four bits of a lot's flags hold the job and the low four the players'
// actions, so job changes mask with 0x0F. House changes also set quarter_dirty, which tells the
// map view to render that quarter again.
constexpr uint8_t kFlagDemolition = 0x20;
constexpr uint8_t kFlagConstruction = 0x40;
constexpr int kConstructionStages = 10;
constexpr int kDemolitionStages = 6;

[[noreturn]] void fatal_id(const char* format, int id) {
  SET_ERROR_LOCATION();
  fatal_error(format, id);
  std::abort();
}

void check_id(int id, const char* format) {
  if (id < 1 || id >= MAP_LOTS) fatal_id(format, id);
}

}  // namespace

// Cells count from 1, hence the subtraction: with quarters of 50 x 30 cells a lot at (51, 31)
// gives 30 / 30 * 3 + 50 / 50 = 4, the middle quarter. A lot without a position also gives 0, so a
// caller that must tell it from the first quarter tests x itself.
int map::quarter_of(int id) const {
  const ground_entry& e = lots[id];
  if (e.x == 0 || e.y == 0) return 0;
  return ((e.y - 1) / MAP_QUARTER_H) * 3 + (e.x - 1) / MAP_QUARTER_W;
}

// A standing house: one being built or already pulled down only keeps its place.
bool map::has_house(int id) const { return id >= 1 && id < MAP_LOTS && lots[id].house_size != 0; }

void map::set_owner(int id, int colour) {
  check_id(id, "map::set_owner illegal id %d");
  lots[id].owner = uint8_t(colour >= 0 && colour <= 3 ? colour + 1 : 0);
}

// Each colour has its own bit, so several players can have an action on one lot; colour 2 sets
// 0x04. Unlike in set_owner, a colour outside 0..3 changes nothing.
void map::set_action(int id, int colour) {
  check_id(id, "map::set_action illegal id %d");
  if (colour >= 0 && colour <= 3) lots[id].flags = uint8_t(lots[id].flags | (1u << colour));
}

void map::clear_action(int id, int colour) {
  check_id(id, "map::set_action illegal id %d");
  if (colour >= 0 && colour <= 3) lots[id].flags = uint8_t(lots[id].flags & ~(1u << colour));
}

// The flag is the job bit written as a character: '@' is 0x40 for construction, ' ' is 0x20 for
// demolition. Other values replace the high four bits and do nothing more. The group and image
// number matter for construction alone.
void map::set_flag(int id, int flag, int stage, int group, int n) {
  check_id(id, "map::set_flag illegal id %d");
  ground_entry& e = lots[id];
  e.flags = uint8_t((e.flags & 0x0F) | uint8_t(flag));
  if (flag == '@') {
    if (has_house(id)) {
      SET_ERROR_LOCATION();
      fatal_error("map::set_flag ID %d has a house (%d/%d)", id, e.x, e.y);
    }
    e.stage = uint8_t(stage);
    const image* img = group_image(group, n);
    e.house_w = uint8_t(img ? img->width / MAP_CELL : 1);
    e.house_h = uint8_t(img ? img->height / MAP_CELL : 1);
    e.house_x = e.x;
    e.house_y = e.y;
    e.group = uint8_t(group);
    e.image = uint8_t(n);
    int w = 0, h = 0;
    find_ground(id, w, h);
    // Clears from the row above e.y, clipped to the grid; -1 is a value the renderer skips.
    for (int y = e.y > 0 ? e.y - 1 : e.y; y <= e.y + h - 1 && y < MAP_GRID_H; ++y)
      for (int x = e.x; x <= e.x + w - 1 && x < MAP_GRID_W; ++x) set_overlay(x, y, -1);
    quarter_dirty[quarter_of(id)] = 1;
  } else if (flag == ' ') {
    if (!has_house(id)) {
      SET_ERROR_LOCATION();
      fatal_error("map::set_flag ID %d has NO house (%d/%d)", id, e.x, e.y);
    }
    e.stage = uint8_t(stage);
    quarter_dirty[quarter_of(id)] = 1;
  }
}

void map::destroy_house(int id) {
  check_id(id, "map::set_flag illegal id %d");
  ground_entry& e = lots[id];
  if (!has_house(id)) {
    SET_ERROR_LOCATION();
    fatal_error("map::destroy_house ID %d has NO house (%d/%d)", id, e.x, e.y);
  }
  const int bottom = e.house_y + e.house_h - 1;
  for (int y = e.house_y; y <= bottom; ++y)
    for (int x = e.house_x; x < e.house_x + e.house_w; ++x) {
      house_cell c = house(x, y);
      if (y == bottom && c.id != 0) continue;
      c.group = MAP_NONE;
      c.image = MAP_NONE;
      c.id = 0;
      set_house(x, y, c);
    }
  // The top left cell carries the picture and the size. In a house one row high the loop may have
  // passed it over, so it is cleared on its own.
  house_cell top = house(e.house_x, e.house_y);
  top.group = top.image = MAP_NONE;
  top.w = top.h = 0;
  set_house(e.house_x, e.house_y, top);
  e.group = e.image = MAP_NONE;
  e.house_size = e.house_type = e.stage = 0;
  e.category = 0;
  e.flags &= 0x0F;
  e.house_x = e.house_y = e.house_w = e.house_h = 0;
  quarter_dirty[quarter_of(id)] = 1;
}

// Moves a job on by one stage; stage 0 means no job. A construction begun at stage 1 reaches 10
// after nine calls, and the tenth puts the house up. A demolition begun at 1 loses its house on
// the first call, climbs from 2 to 6 on the next four and ends on the sixth.
void map::advance_stage(int id) {
  check_id(id, "map::set_flag illegal id %d");
  ground_entry& e = lots[id];
  if (e.stage == 0) return;
  const int was = e.stage;
  if (e.flags & kFlagConstruction) {
    e.stage = uint8_t(e.stage + 1);
    if (was < kConstructionStages) return;
    e.stage = 0;
    const int bottom = e.house_y + e.house_h - 1;
    for (int y = e.house_y; y <= bottom; ++y)
      for (int x = e.house_x; x < e.house_x + e.house_w; ++x) {
        house_cell c = house(x, y);
        if (y == bottom && c.id != 0) continue;
        c.group = MAP_NONE;
        c.image = MAP_NONE;
        c.id = int16_t(id);
        set_house(x, y, c);
      }
    house_cell top = house(e.house_x, e.house_y);
    top.group = e.group;
    top.image = e.image;
    top.w = e.house_w;
    top.h = e.house_h;
    top.id = int16_t(id);
    set_house(e.house_x, e.house_y, top);
    e.house_size = uint8_t(e.house_w * e.house_h);
    e.house_type = uint8_t(house_type_of(e.group, e.image));
    e.category = house_category(e.house_type);
    e.flags &= 0x0F;
    quarter_dirty[quarter_of(id)] = 1;
  } else if (e.flags & kFlagDemolition) {
    e.stage = uint8_t(e.stage + 1);
    if (was == 1) {
      // destroy_house wipes the place, the job flag and the stage, so the place is saved first and
      // the demolition state is set again afterwards.
      const uint8_t x = e.house_x, y = e.house_y, w = e.house_w, h = e.house_h;
      destroy_house(id);
      // The house is gone; its place stays reserved until the last stage.
      e.house_x = x, e.house_y = y, e.house_w = w, e.house_h = h;
      e.flags |= kFlagDemolition;
      e.stage = 2;
    } else if (was >= kDemolitionStages) {
      e.stage = 0;
      e.flags &= 0x0F;
      e.house_x = e.house_y = e.house_w = e.house_h = 0;
      quarter_dirty[quarter_of(id)] = 1;
    }
  }
}

int map::stage_done(int id) const { return id >= 1 && id < MAP_LOTS && lots[id].stage == 0 ? 1 : 0; }

// A house whose demolition is still at stage 1 is reported as standing. An empty lot or a building
// site gives size 0, type 1 and category 1. For an id out of range the result is 0 and the outputs
// keep their old values.
int16_t map::get_lot_data(int id, int& house_type, int& house_size, int& lot_size) const {
  if (id <= 0 || id >= MAP_LOTS) return 0;
  const ground_entry& e = lots[id];
  lot_size = e.lot_size;
  if (e.house_size != 0 && e.group != MAP_NONE && !(e.flags & kFlagConstruction)) {
    house_size = e.house_size;
    house_type = e.house_type;
    return e.category;
  }
  house_size = 0;
  house_type = 1;
  return 1;
}

int map::get_house_position(int id, int& x, int& y) const {
  if (id <= 0 || id >= MAP_LOTS) return 0;
  const ground_entry& e = lots[id];
  if (e.house_size == 0 || e.group == MAP_NONE || (e.flags & kFlagConstruction)) return 0;
  x = e.house_x;
  y = e.house_y;
  return 1;
}

image* map::get_house_image(int id) const {
  if (id <= 0 || id >= MAP_LOTS || lots[id].x == 0) fatal_id("Getting image pointer for not existing id %d", id);
  int x = 0, y = 0;
  if (get_house_position(id, x, y)) {
    const house_cell c = house(x, y);
    return group_image(c.group, c.image);
  }
  return nullptr;
}

// The height leaves out one row of the lot: a ground height of 5 gives 4. place_marks in the map
// view adds that row back.
int map::find_ground(int id, int& w, int& h) const {
  if (id <= 0 || id >= MAP_LOTS || lots[id].x == 0) fatal_id("Couldn't find id %d find_ground", id);
  const ground_cell g = ground(lots[id].x, lots[id].y);
  w = g.w;
  h = g.h - 1;
  return 1;
}

void map::set_block_owner(int array, int block, int colour) {
  if (array != 0 && array != 1) {
    SET_ERROR_LOCATION();
    fatal_error("Illegal block array adressed!");
  }
  if (block < 1 || block >= block_counter_) fatal_id("Illegal block id %d", block);
  block_owners[array][block] = uint8_t(colour >= 0 && colour <= 3 ? colour + 1 : 0);
}

int map::block_owner(int array, int block) const {
  if (array < 0 || array > 1 || block < 0 || block >= 50) return 0;
  return block_owners[array][block];
}

// Collects (group, image) pairs in ascending order. Sizes are compared in whole cells with
// find_ground's reduced height: with cells of 12 pixels, a lot of w 4 and h 3 takes a 48 x 36
// picture but not one 60 pixels wide.
std::vector<std::pair<int, int>> map::get_all_gtypes(int mask, int id) const {
  if (id < 1 || id >= MAP_LOTS || lots[id].x == 0) fatal_id("Using illegal id map4@get_all_gtypes", id);
  int w = 0, h = 0;
  find_ground(id, w, h);
  std::vector<std::pair<int, int>> out;
  for (int g = 10; g <= 16; ++g) {
    if (!groups_[g]) continue;
    for (int n = 0; n < groups_[g]->count(); ++n) {
      const image* img = groups_[g]->get(int16_t(n));
      if (!type_in_mask(mask, img->extra) || img->width / MAP_CELL > w || img->height / MAP_CELL > h) continue;
      if (out.size() == 256) {
        SET_ERROR_LOCATION();
        fatal_error("Static array IMAGE_TYPES too small");
      }
      out.emplace_back(g, n);
    }
  }
  return out;
}
