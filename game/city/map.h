// The city map: the cell grids of the map file (street, house, ground and overlay layers), the
// table of lots, the numbering of blocks and street runs, the street of a lot, the walk over all
// lots, the house categories and the image groups of the map resources.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/qzres.h"
#include "engine/video/qzimg.h"

// Playing area and grid shapes. Grids are stored column by column: cell (x, y) at x * height + y.
inline constexpr int MAP_WIDTH = 150;
inline constexpr int MAP_HEIGHT = 90;
inline constexpr int MAP_GRID_W = 152;
inline constexpr int MAP_GRID_H = 94;
inline constexpr int MAP_BLOCK_H = 92;     // block and street-run maps
inline constexpr int MAP_CELL = 12;        // pixels per cell
inline constexpr int MAP_QUARTER_W = 50;
inline constexpr int MAP_QUARTER_H = 30;
inline constexpr int MAP_LOTS = 1200;      // ids 1..1199
inline constexpr int MAP_GROUPS = 37;
inline constexpr int MAP_MAX_BLOCK_COUNTER = 50;   // the counter may not reach this: at most 48 blocks

// The map file: two version bytes and three RLE blocks of these sizes.
inline constexpr uint8_t MAP_VERSION_A = 222;
inline constexpr uint8_t MAP_VERSION_B = 9;
inline constexpr int MAP_STREET_CELL = 4;
inline constexpr int MAP_HOUSE_CELL = 6;
inline constexpr int MAP_GROUND_CELL = 6;
inline constexpr int MAP_AREA_BYTES = 200;   // ten 20-byte records kept and saved, never read
inline constexpr int MAP_CELLS = MAP_GRID_W * MAP_GRID_H;
inline constexpr int32_t MAP_STREET_BYTES = MAP_CELLS * MAP_STREET_CELL;                         // 57,152
inline constexpr int32_t MAP_LAYER_BYTES = MAP_AREA_BYTES + MAP_CELLS * (MAP_HOUSE_CELL + MAP_GROUND_CELL);  // 171,656
inline constexpr int32_t MAP_OVERLAY_BYTES = MAP_CELLS * 2;                                      // 28,576

// Street layer kinds and the ground kind of a lot's header cell.
enum : uint8_t { STREET_ROAD = 1, STREET_PEDESTRIAN = 3, STREET_SQUARE = 7, GROUND_HEADER = 4 };
inline constexpr uint8_t MAP_NONE = 255;

// The mapres resources the map reads besides the groups.
enum : int16_t {
  MAPRES_PALETTE = 260, MAPRES_EMPTY_HOUSE = 475, MAPRES_VEHICLES = 292, MAPRES_PEDESTRIANS = 581,
  MAPRES_HOUSE_ANIMS = 789, MAPRES_SQUARE_DECOR = 827, MAPRES_SHADE_MASK = 777, MAPRES_SELECT_MARK = 776,
};
// The resource id of each group (0: the group is not loaded from mapres).
extern const int16_t map_group_resources[MAP_GROUPS];

// One cell of the street layer.
struct street_cell {
  uint8_t kind = MAP_NONE;   // 1 street, 3 pedestrian area, 7 square; also the tile's image group
  int8_t tile = -1;          // tile number in that group; negative: no tile
};
// One cell of the house layer or of the ground layer (same shape).
struct house_cell {
  uint8_t group = MAP_NONE;   // house: image group 0..36; ground: image group offset of the tiles
  uint8_t image = MAP_NONE;   // house: image number (255 none); ground: the kind (4 a lot's header)
  uint8_t w = 0, h = 0;       // house size in cells / lot width and height including the header row
  int16_t id = 0;             // the location the cell belongs to
};
using ground_cell = house_cell;

// One lot of the table (its stored form is 20 bytes; see Algorithms of the saved game).
struct ground_entry {
  uint8_t lot_size = 0, house_size = 0;
  uint8_t x = 0, y = 0, house_x = 0, house_y = 0, house_w = 0, house_h = 0;
  uint8_t group = MAP_NONE, image = MAP_NONE;
  uint8_t street = 0, flags = 0, owner = 0, selectable = 0, house_type = 0, block = 0, stage = 0, reserved = 0;
  int16_t category = 0;
};

template <class S>
void sync(S& s, ground_entry& e) {
  s.u8("lot_size", e.lot_size);
  s.u8("house_size", e.house_size);
  s.u8("x", e.x);
  s.u8("y", e.y);
  s.u8("house_x", e.house_x);
  s.u8("house_y", e.house_y);
  s.u8("house_w", e.house_w);
  s.u8("house_h", e.house_h);
  s.u8("group", e.group);
  s.u8("image", e.image);
  s.u8("street", e.street);
  s.u8("flags", e.flags);
  s.u8("owner", e.owner);
  s.check(e.owner <= 4, "owner");
  s.u8("selectable", e.selectable);
  s.u8("house_type", e.house_type);
  s.u8("block", e.block);
  s.check(e.block < MAP_MAX_BLOCK_COUNTER, "block");
  s.u8("stage", e.stage);
  s.u8("reserved", e.reserved);
  s.i16("category", e.category);
}
inline constexpr int MAP_LOT_RECORD = 20;

// One lot of the walk.
struct map_location {
  int16_t id = 0;
  int house_type = 0, house_size = 0, lot_size = 0, quarter = 0, street = 0, has_house = 0, block = 0;
};

class map {
 public:
  ground_entry lots[MAP_LOTS];
  uint8_t block_owners[2][50] = {};

  // Empty grids, no images, the table of lots zeroed.
  map();
  ~map();
  map(const map&) = delete;
  map& operator=(const map&) = delete;

  // Cells by (x, y) of the 152 x 94 grid; out of range is fatal.
  street_cell street(int x, int y) const;
  void set_street(int x, int y, street_cell c);
  house_cell house(int x, int y) const;
  void set_house(int x, int y, house_cell c);
  ground_cell ground(int x, int y) const;
  void set_ground(int x, int y, ground_cell c);
  int16_t overlay(int x, int y) const;
  void set_overlay(int x, int y, int16_t v);
  // Block and street-run maps (152 x 92): 0 outside.
  int16_t block_at(int x, int y) const;
  int16_t run_at(int x, int y) const;
  int block_counter() const { return block_counter_; }
  int run_count() const { return run_count_; }

  // Opens the library MAPRES in the directory path and loads the groups of map_group_resources.
  // 1, or 0 when the library does not open.
  int32_t load_images(const char* path);
  // Gives the map group g's image list (owned from now on; replaces a loaded one).
  void set_group(int g, images* list);
  // The loaded image of a group, or null.
  image* group_image(int group, int n) const;
  // The house type of a house image: the image's extra word (0 without the image).
  int house_type_of(int group, int n) const;

  // The map file (DOS path): version, layers, borders reset, blocks numbered, the table of lots
  // built. Every fault is fatal; a file that does not open is the engine's file-open error. The
  // quarters' pictures are rendered by the map view.
  void load(const char* name, int16_t render);
  // The layers from an open stream: false (nothing else changed) on a wrong version byte or a short
  // or damaged block; with fatal set, a wrong version is "Wrong map version".
  bool read_layers(std::FILE* stream, bool fatal);
  // The two version bytes and the three RLE blocks. 1, or 0 when a write fails.
  int32_t write(std::FILE* stream) const;
  // The map record of a saved game: the map file's bytes packed anew, the table of lots and the
  // block owners. Loading renumbers the blocks first; a short read, a wrong version byte, or a lot
  // or block owner out of range gives 0 and leaves the map as it was.
  int32_t save_game(std::FILE* stream) const;
  int32_t load_game(std::FILE* stream);

  // Numbers blocks and street runs; clears the block owners. Too many blocks is fatal.
  void build_blocks();
  // The same, reporting too many blocks in error (when not null) instead: false then.
  bool number_blocks(std::string* error);
  // Builds the table of lots from the grids (the map file's loading, step 5); every fault is fatal.
  void build_lots();
  // The same, reporting the first fault in error (when not null) instead: false then.
  bool fill_lots(std::string* error);
  // The street-run number nearest the lot whose header is at (x, y); 0 when none is in reach.
  int street_of_lot(int x, int y) const;
  // The next lot in scan order (first = 1 restarts): its id, or 0 after the last.
  int16_t next_location(int first, map_location& out);
  // The highest block number; the lot headers whose cell below is in that block.
  int get_block_count() const;
  int get_block_size(int block) const;

  static int16_t house_category(int house_type);
  static int type_in_mask(int mask, int house_type);

  // Owner and action marks of a lot (ids 1..1199; others are fatal). Colour 0..3 an organisation,
  // any other colour none.
  void set_owner(int id, int colour);
  void set_action(int id, int colour);
  void clear_action(int id, int colour);
  // The flags become their low four bits or flag: '@' starts a construction of the house image
  // (group, n) at the stage, ' ' a demolition at the stage; other flags only mark.
  void set_flag(int id, int flag, int stage = -1, int group = -1, int n = -1);
  // Removes the house standing on the lot; a lot without one is fatal.
  void destroy_house(int id);
  // One stage period of the lot's construction or demolition.
  void advance_stage(int id);
  int stage_done(int id) const;
  // The lot's category; house type, house size and lot size through the out arguments.
  int16_t get_lot_data(int id, int& house_type, int& house_size, int& lot_size) const;
  // The finished house's top-left cell; 0 when the lot has no finished house.
  int get_house_position(int id, int& x, int& y) const;
  // The image of the finished house, or the empty-lot image (null when not loaded).
  image* get_house_image(int id) const;
  // Lot width and height without the header row; an id without a lot is fatal.
  int find_ground(int id, int& w, int& h) const;
  // The house images of groups 10..16 whose house type is in the mask and that fit the lot (width / 12
  // and height / 12 within the lot's), in group and image order: (group, image) pairs, at most 256.
  // An id without a lot is fatal.
  std::vector<std::pair<int, int>> get_all_gtypes(int mask, int id) const;
  // Array 0 (type-3 claims) or 1 (type-2 claims); colour 4 clears.
  void set_block_owner(int array, int block, int colour);
  int block_owner(int array, int block) const;
  // A lot stands, with its header, in the quarter ((y - 1) / 30) x 3 + (x - 1) / 50.
  int quarter_of(int id) const;
  bool has_house(int id) const;

  // Quarters whose picture changed since the map view last rendered them.
  uint8_t quarter_dirty[9] = {};

 private:
  size_t cell(int x, int y) const;
  size_t block_cell(int x, int y) const;
  void fill_block(int x, int y, int16_t number);

  std::vector<uint8_t> street_;    // MAP_STREET_BYTES
  std::vector<uint8_t> layers_;    // the 200-byte area, the house layer, the ground layer
  std::vector<uint8_t> overlay_;   // MAP_OVERLAY_BYTES
  std::vector<int16_t> blocks_;    // 152 x 92
  std::vector<int16_t> runs_;
  int block_counter_ = 1;
  int run_count_ = 0;
  int walk_x_ = 1, walk_y_ = 1;
  qzres mapres_;
  images* groups_[MAP_GROUPS] = {};
};
