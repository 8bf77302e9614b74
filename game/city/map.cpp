// The city map: grids, the map file, block and street-run numbering, lots.
#include "game/city/map.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/core/qzcmprss.h"
#include "engine/core/qzerror.h"
#include "engine/core/qzfile.h"
#include "engine/core/qzrecord.h"
#include "platform/pc.h"

// Holds the city map as byte grids in the layout of the map file and derives block numbers,
// street-run numbers and the table of lots from them. A map file goes through read_layers, then
// number_blocks, then fill_lots, which needs the numbers of the step before. A saved game takes
// the same first two steps but reads its lots from the stream, and puts the old grids back when a
// later step fails. House types come from the loaded images, so the images have to be there before
// the lots are built. next_location then walks the lot headers and answers from the table.
const int16_t map_group_resources[MAP_GROUPS] = {
    0,   39,  158, 222, 126, 0,   0,   340, 582, 176,   // 0..9
    1,   34,  55,  63,  79,  0,   111, 102, 130, 132,   // 10..19
    139, 143, 0,   207, 382, 201, 435, 424, 425, 504,   // 20..29
    0,   0,   0,   0,   0,   294, 229,                  // 30..36
};

namespace {

// Byte offsets of the house and ground layers inside the layer block.
constexpr size_t kHouseBase = MAP_AREA_BYTES;
// 200 + 14,288 cells * 6 bytes = 85,928, where the house layer ends.
constexpr size_t kGroundBase = MAP_AREA_BYTES + size_t(MAP_CELLS) * MAP_HOUSE_CELL;

// House and ground cells share this 6-byte form, with the id in little-endian order; write_house
// has to keep the same offsets, since these bytes go to the map file as they are.
house_cell read_house(const uint8_t* p) {
  house_cell c;
  c.group = p[0];
  c.image = p[1];
  c.w = p[2];
  c.h = p[3];
  c.id = int16_t(get_le16(p + 4));
  return c;
}
void write_house(uint8_t* p, const house_cell& c) {
  p[0] = c.group;
  p[1] = c.image;
  p[2] = c.w;
  p[3] = c.h;
  put_le16(p + 4, uint16_t(c.id));
}

// Squares and pedestrian areas are not streets here, whatever their tile.
bool is_street(const street_cell& c) { return c.kind == STREET_ROAD && c.tile >= 0; }

bool tile_in(int tile, std::initializer_list<int> set) { return std::find(set.begin(), set.end(), tile) != set.end(); }

// Unpacks one RLE block of exactly n bytes.
bool unpack_exact(std::FILE* f, uint8_t* out, int32_t n) {
  uint8_t head[CMP_HEADER_SIZE];
  const long at = std::ftell(f);
  if (std::fread(head, 1, sizeof head, f) != sizeof head) return false;
  // The product of the two header fields has to equal the expected size before anything is
  // unpacked into out. It is taken in 64 bits, so 65,536 * 65,536 cannot wrap to 0.
  if (int64_t(int32_t(get_le32(head))) * int32_t(get_le32(head + 4)) != n) return false;
  // Back to the start of the block, so that unpacking begins at the header just read.
  if (std::fseek(f, at, SEEK_SET) != 0) return false;
  return CMP_unpack_flat(CMP_RLE, f, out, size_t(n)) == 1;
}

}  // namespace

map::map()
    : street_(MAP_STREET_BYTES), layers_(MAP_LAYER_BYTES), overlay_(MAP_OVERLAY_BYTES),
      blocks_(size_t(MAP_GRID_W) * MAP_BLOCK_H), runs_(size_t(MAP_GRID_W) * MAP_BLOCK_H) {
  // Zeroed bytes would not mean empty: fill_lots takes house image 0 for a house, while 255 reads
  // as -1 there.
  const house_cell empty;
  for (int x = 0; x < MAP_GRID_W; ++x)
    for (int y = 0; y < MAP_GRID_H; ++y) {
      set_street(x, y, street_cell{});
      set_house(x, y, empty);
      set_ground(x, y, empty);
      set_overlay(x, y, -1);
    }
}

map::~map() {
  for (images*& g : groups_) {
    delete g;
    g = nullptr;
  }
  if (mapres_.is_open()) mapres_.close();
}

// Cells lie column by column, 94 to a column: (2, 3) is at 2 * 94 + 3 = 191. The accessors of the
// four layers all pass through this range check.
size_t map::cell(int x, int y) const {
  if (x < 0 || x >= MAP_GRID_W || y < 0 || y >= MAP_GRID_H) {
    SET_ERROR_LOCATION();
    fatal_error("map cell (%d %d) outside the grid", x, y);
  }
  return size_t(x) * MAP_GRID_H + size_t(y);
}

// Columns are 92 high here, so (2, 3) is at 187, not at 191 as in cell. There is no range check:
// callers keep x below 152 and y below 92.
size_t map::block_cell(int x, int y) const { return size_t(x) * MAP_BLOCK_H + size_t(y); }

street_cell map::street(int x, int y) const {
  const uint8_t* p = street_.data() + cell(x, y) * MAP_STREET_CELL;
  return street_cell{p[0], int8_t(p[1])};
}
void map::set_street(int x, int y, street_cell c) {
  uint8_t* p = street_.data() + cell(x, y) * MAP_STREET_CELL;
  p[0] = c.kind;
  p[1] = uint8_t(c.tile);
}
house_cell map::house(int x, int y) const { return read_house(layers_.data() + kHouseBase + cell(x, y) * MAP_HOUSE_CELL); }
void map::set_house(int x, int y, house_cell c) { write_house(layers_.data() + kHouseBase + cell(x, y) * MAP_HOUSE_CELL, c); }
ground_cell map::ground(int x, int y) const {
  return read_house(layers_.data() + kGroundBase + cell(x, y) * MAP_GROUND_CELL);
}
void map::set_ground(int x, int y, ground_cell c) {
  write_house(layers_.data() + kGroundBase + cell(x, y) * MAP_GROUND_CELL, c);
}
int16_t map::overlay(int x, int y) const { return int16_t(get_le16(overlay_.data() + cell(x, y) * 2)); }
void map::set_overlay(int x, int y, int16_t v) { put_le16(overlay_.data() + cell(x, y) * 2, uint16_t(v)); }

// Inside the grid a negative value is a street or border code left by number_blocks, and 0 a cell
// that no fill reached.
int16_t map::block_at(int x, int y) const {
  return x >= 0 && x < MAP_GRID_W && y >= 0 && y < MAP_BLOCK_H ? blocks_[block_cell(x, y)] : 0;
}
int16_t map::run_at(int x, int y) const {
  return x >= 0 && x < MAP_GRID_W && y >= 0 && y < MAP_BLOCK_H ? runs_[block_cell(x, y)] : 0;
}

// ---------------------------------------------------------------- images

int32_t map::load_images(const char* path) {
  // The name is appended as it is, so the path must end in its separator.
  const std::string name = std::string(path ? path : "") + "MAPRES";
  // The library stays open between calls; a later call reads from the one already open, whatever
  // path it gives.
  if (!mapres_.is_open() && !mapres_.open(name.c_str())) return 0;
  for (int g = 0; g < MAP_GROUPS; ++g) {
    if (!map_group_resources[g]) continue;
    std::FILE* f = mapres_.seek_id(map_group_resources[g]);
    // A group whose resource is not found keeps the list it had, and the result is still 1.
    if (!f) continue;
    delete groups_[g];
    groups_[g] = new images;
    groups_[g]->read(f);
    std::fclose(f);
  }
  return 1;
}

void map::set_group(int g, images* list) {
  if (g < 0 || g >= MAP_GROUPS) {
    // The list is owned from the call on, so one for a group out of range is freed here.
    delete list;
    return;
  }
  delete groups_[g];
  groups_[g] = list;
}

image* map::group_image(int group, int n) const {
  // The group test also catches MAP_NONE (255), the group of an empty cell.
  if (group < 0 || group >= MAP_GROUPS || !groups_[group] || n < 0 || n >= groups_[group]->count()) return nullptr;
  return groups_[group]->get(int16_t(n));
}

int map::house_type_of(int group, int n) const {
  const image* i = group_image(group, n);
  return i ? i->extra : 0;
}

// ---------------------------------------------------------------- the map file

bool map::read_layers(std::FILE* f, bool fatal) {
  const int a = std::fgetc(f);
  const int b = std::fgetc(f);
  if (a != MAP_VERSION_A || b != MAP_VERSION_B) {
    if (fatal) {
      SET_ERROR_LOCATION();
      fatal_error("Wrong map version");
    }
    return false;
  }
  // All three blocks are unpacked into scratch buffers and swapped in only when the last one has
  // succeeded, so a damaged third block leaves the first two layers untouched.
  std::vector<uint8_t> s(MAP_STREET_BYTES), l(MAP_LAYER_BYTES), o(MAP_OVERLAY_BYTES);
  if (!unpack_exact(f, s.data(), MAP_STREET_BYTES) || !unpack_exact(f, l.data(), MAP_LAYER_BYTES) ||
      !unpack_exact(f, o.data(), MAP_OVERLAY_BYTES))
    return false;
  street_.swap(s);
  layers_.swap(l);
  overlay_.swap(o);
  CMP_free_buffer();
  return true;
}

int32_t map::write(std::FILE* f) const {
  if (std::fputc(MAP_VERSION_A, f) == EOF || std::fputc(MAP_VERSION_B, f) == EOF) return 0;
  return CMP_pack(CMP_RLE, f, street_.data(), MAP_STREET_BYTES) && CMP_pack(CMP_RLE, f, layers_.data(), MAP_LAYER_BYTES) &&
                 CMP_pack(CMP_RLE, f, overlay_.data(), MAP_OVERLAY_BYTES)
             ? 1
             : 0;
}

int32_t map::save_game(std::FILE* f) const {
  if (!write(f)) return 0;
  // 1200 lots * 20 bytes + 100 block owners = 24,100 bytes after the layers. Entry 0, which no lot
  // uses, is written too, so a record's place follows from its id.
  std::vector<uint8_t> out(size_t(MAP_LOTS) * MAP_LOT_RECORD + sizeof block_owners);
  for (int i = 0; i < MAP_LOTS; ++i) {
    // sync takes a reference it could write through, so it gets a copy of the lot.
    ground_entry e = lots[i];
    qzrec::record_writer w(out.data() + size_t(i) * MAP_LOT_RECORD, MAP_LOT_RECORD);
    sync(w, e);
  }
  std::memcpy(out.data() + size_t(MAP_LOTS) * MAP_LOT_RECORD, block_owners, sizeof block_owners);
  return std::fwrite(out.data(), 1, out.size(), f) == out.size() ? 1 : 0;
}

int32_t map::load_game(std::FILE* f) {
  // The layers and the numbering go into a copy of the grids first, so a failure changes nothing.
  const std::vector<uint8_t> street = street_, layers = layers_, overlay = overlay_;
  const std::vector<int16_t> blocks = blocks_, runs = runs_;
  const int counter = block_counter_;
  uint8_t owners[2][50];
  std::memcpy(owners, block_owners, sizeof owners);
  // Returns 0 so that a failing step can restore and leave in one statement. The block owners are
  // included because number_blocks clears them.
  auto undo = [&] {
    street_ = street;
    layers_ = layers;
    overlay_ = overlay;
    blocks_ = blocks;
    runs_ = runs;
    block_counter_ = counter;
    std::memcpy(block_owners, owners, sizeof owners);
    return 0;
  };
  // No undo is needed here: read_layers swaps its grids in only on success.
  if (!read_layers(f, false)) return 0;
  // Passing a string makes too many blocks a returned failure instead of a fatal error.
  std::string why;
  if (!number_blocks(&why)) return undo();
  std::vector<uint8_t> in(size_t(MAP_LOTS) * MAP_LOT_RECORD + sizeof block_owners);
  if (std::fread(in.data(), 1, in.size(), f) != in.size()) return undo();
  std::vector<ground_entry> table(MAP_LOTS);
  for (int i = 0; i < MAP_LOTS; ++i) {
    qzrec::record_reader r(in.data() + size_t(i) * MAP_LOT_RECORD, MAP_LOT_RECORD);
    sync(r, table[size_t(i)]);
    // Stricter than the limit in sync: the block must exist in the grids just numbered. With
    // block_counter_ at 4, blocks 1..3 pass, and so does 0. This is why the numbering comes before
    // the lots.
    r.check(table[size_t(i)].block < block_counter_, "block");
    if (!r.ok()) return undo();
  }
  const uint8_t* o = in.data() + size_t(MAP_LOTS) * MAP_LOT_RECORD;
  for (size_t i = 0; i < sizeof block_owners; ++i)
    if (o[i] > 4) return undo();
  // Lots and owners are overwritten only after every record and owner byte has passed.
  std::copy(table.begin(), table.end(), lots);
  std::memcpy(block_owners, o, sizeof block_owners);
  return 1;
}

void map::load(const char* name, int16_t /*render*/) {
  SET_ERROR_LOCATION();
  std::FILE* f = pc::dos::fopen(name, "rb");
  if (!f) {
    coded_error(ERR_OPEN, "%s", name);   // the engine's file-open error
    return;
  }
  // A wrong version is reported inside the call; a short or damaged block comes back as false and
  // is reported below.
  const bool ok = read_layers(f, true);
  std::fclose(f);
  if (!ok) {
    SET_ERROR_LOCATION();
    fatal_error("Wrong map version");
  }
  const house_cell empty;
  for (int x = 0; x < MAP_GRID_W; ++x) {
    set_street(x, 0, street_cell{MAP_NONE, -1});
    set_house(x, 0, empty);
    set_ground(x, 0, empty);
    set_overlay(x, 0, -1);
  }
  // The order matters: fill_lots looks up the block and street run of each lot.
  build_blocks();
  build_lots();
}

void map::build_lots() { fill_lots(nullptr); }

void map::build_blocks() { number_blocks(nullptr); }

bool map::fill_lots(std::string* error) {
  char text[96];
  // Ends the building at the first fault: the text goes to the caller's string if there is one,
  // otherwise the error is fatal.
  auto fault = [&](const char* format, auto... v) {
    std::snprintf(text, sizeof text, format, v...);
    if (error) {
      *error = text;
      return false;
    }
    SET_ERROR_LOCATION();
    fatal_error("%s", text);
    return false;
  };
  // A lot keeps its street in a byte.
  if (run_count_ > 255) return fault("Too many street runs");
  // Resets owners, flags and stages as well; x stays 0 for an id without a lot, which other code
  // uses as the test for one.
  for (ground_entry& e : lots) e = ground_entry{};
  for (int y = 1; y <= MAP_HEIGHT; ++y)
    for (int x = 1; x <= MAP_WIDTH; ++x) {
      const ground_cell g = ground(x, y);
      if (g.image != GROUND_HEADER) continue;
      // The id is read from the cell below the header, not from the header itself.
      const int id = ground(x, y + 1).id;
      if (id >= MAP_LOTS) return fault("Illegal ID found %d", id);
      if (id <= 0) return fault("Ground with no id found (%d %d)", x, y);
      ground_entry& e = lots[id];
      // The header row is not counted: w = 3 and h = 5 give 3 * 4 = 12.
      e.lot_size = uint8_t(g.w * (g.h - 1));
      e.x = uint8_t(x);
      e.y = uint8_t(y);
      e.street = uint8_t(street_of_lot(x, y));
      if (!e.street) return fault("House with no Street found %d", id);
      e.block = uint8_t(block_at(x, y + 1));
      if (!e.block) return fault("Id with no block found! (%d)", id);
      // Looks through h - 1 rows starting at the header's own row. The last cell with an image in
      // row order wins; the cast turns 255, no house, into -1.
      int hx = -1, hy = -1;
      for (int yy = y; yy <= y + g.h - 2; ++yy)
        for (int xx = x; xx < x + g.w; ++xx)
          if (int8_t(house(xx, yy).image) >= 0) hx = xx, hy = yy;
      e.house_x = e.x;
      e.house_y = e.y;
      if (hx >= 0) {
        const house_cell h = house(hx, hy);
        const image* img = group_image(h.group, h.image);
        e.house_x = uint8_t(hx);
        e.house_y = uint8_t(hy);
        // The picture's size in whole cells, 36 pixels giving 3; without the image the size in the
        // cell serves. house_size below uses the cell's values in either case.
        e.house_w = uint8_t(img ? img->width / MAP_CELL : h.w);
        e.house_h = uint8_t(img ? img->height / MAP_CELL : h.h);
        e.group = h.group;
        e.image = h.image;
        e.house_size = uint8_t(h.w * h.h);
        e.house_type = uint8_t(house_type_of(h.group, h.image));
        e.category = house_category(e.house_type);
      } else {
        // house_w stays 0 on this path, which is how next_location knows an empty lot.
        e.house_type = 1;
        e.category = 1;
      }
    }
  return true;
}

// ---------------------------------------------------------------- blocks and street runs

void map::fill_block(int x0, int y0, int16_t number) {
  // The cells a column walk reaches: up from the start while the cell above is free, then down
  // while free; each cell taken brings in its free left and right neighbours. An explicit stack
  // in place of recursion: the same cells, without a deep call chain.
  std::vector<std::pair<int, int>> todo{{x0, y0}};
  while (!todo.empty()) {
    auto [x, y] = todo.back();
    todo.pop_back();
    while (y > 0 && blocks_[block_cell(x, y - 1)] == 0) --y;
    // Streets and borders hold negative codes and stop the walk. The number must not be 0, or the
    // cells taken would still look free and the fill would not end.
    for (; y <= MAP_HEIGHT && blocks_[block_cell(x, y)] == 0; ++y) {
      blocks_[block_cell(x, y)] = number;
      if (x > 0 && blocks_[block_cell(x - 1, y)] == 0) todo.push_back({x - 1, y});
      if (x < MAP_WIDTH && blocks_[block_cell(x + 1, y)] == 0) todo.push_back({x + 1, y});
    }
  }
}

// Works in three passes: street tiles are turned into negative codes, the codes then show where
// free areas start and each is flooded with a number, and last the straight stretches of street
// are numbered.
bool map::number_blocks(std::string* error) {
  block_counter_ = 1;
  std::fill(blocks_.begin(), blocks_.end(), int16_t(0));
  auto at = [&](int x, int y) -> int16_t& { return blocks_[block_cell(x, y)]; };
  // The border stops the floods. Row 90 and column 150 still belong to the area scanned below, so
  // street tiles there can replace the -1.
  for (int x = 0; x < MAP_GRID_W; ++x) at(x, 0) = at(x, MAP_HEIGHT) = -1;
  for (int y = 0; y < MAP_BLOCK_H; ++y) at(0, y) = at(MAP_WIDTH, y) = -1;

  for (int y = 1; y <= MAP_HEIGHT; ++y)
    for (int x = 1; x <= MAP_WIDTH; ++x) {
      const street_cell s = street(x, y);
      if (s.kind == STREET_SQUARE && s.tile == 6) {
        // A square marks nine columns in the third and fourth rows below it. The bounds keep this
        // inside the map: at y = 88 row 91 is written and row 92 dropped.
        for (int k = 0; k < 9 && x + k < MAP_GRID_W; ++k) {
          if (y + 3 < MAP_BLOCK_H) at(x + k, y + 3) = -4;
          if (y + 4 < MAP_BLOCK_H) at(x + k, y + 4) = -5;
        }
        continue;
      }
      if (!is_street(s)) continue;
      // The code tells the next pass where to look for a free cell: -3 to the right, -4 below, -5
      // above. -1 and -6 only block a flood and start none.
      switch (s.tile) {
        case 0: at(x, y) = -5; break;
        case 1:
          if (at(x, y) != -1) {
            // The code goes one row up and the tile's own cell is freed: a tile at y = 10 puts -4
            // in row 9, and the next pass starts its flood at row 10. A cell already at -1 is left
            // alone.
            at(x, y - 1) = -4;
            at(x, y) = 0;
          }
          break;
        case 3: at(x, y) = -3; break;
        case 7: at(x, y) = -2; break;
        case 22:
        case 23:
          // As with tile 1 the cell itself is freed, but -6 above it starts no flood; the cell
          // gets its number from a neighbour's.
          at(x, y - 1) = -6;
          at(x, y) = 0;
          break;
        default: at(x, y) = -1; break;
      }
    }

  // A flooded area holds positive numbers, so a later code next to it no longer finds a 0 there.
  for (int y = 1; y <= MAP_HEIGHT; ++y)
    for (int x = 1; x <= MAP_WIDTH; ++x) {
      int sx = -1, sy = -1;
      switch (at(x, y)) {
        case -2:
          if (at(x, y + 1) == 0) sx = 1, sy = y + 1;
          break;
        case -3:
          if (at(x + 1, y) == 0) sx = x + 1, sy = y;
          break;
        case -4:
          if (at(x, y + 1) == 0) sx = x, sy = y + 1;
          break;
        case -5:
          if (at(x, y - 1) == 0) sx = x, sy = y - 1;
          break;
        default: break;
      }
      if (sx < 0) continue;
      fill_block(sx, sy, int16_t(block_counter_));
      ++block_counter_;
      debug_log("BLOCKAM %d", block_counter_);
      // The counter is one ahead of the last number: block 48 leaves it at 49, and a 49th block
      // makes it 50 and fails. Numbers thus stay within the 50 columns of block_owners.
      if (block_counter_ >= MAP_MAX_BLOCK_COUNTER) {
        if (error) {
          *error = "Too many Blocks";
          return false;
        }
        SET_ERROR_LOCATION();
        fatal_error("Too many Blocks");
      }
    }

  // Owners are stored by block number, and the numbers have just been given out anew.
  std::memset(block_owners, 0, sizeof block_owners);
  std::fill(runs_.begin(), runs_.end(), int16_t(0));
  int16_t run = 1;
  // Only the upper bounds are tested, since runs grow to the right or downwards from a cell inside
  // the area.
  auto open = [&](int x, int y) {
    return x <= MAP_WIDTH && y <= MAP_HEIGHT && is_street(street(x, y)) && runs_[block_cell(x, y)] == 0;
  };
  for (int y = 1; y <= MAP_HEIGHT; ++y)
    for (int x = 1; x <= MAP_WIDTH; ++x) {
      if (!open(x, y)) continue;
      const int tile = street(x, y).tile;
      int dx = 0, dy = 0;
      // Tiles 8, 14, 20 and 21 start a run downwards, 9, 13 and 19 one to the right. Tiles 10, 12,
      // 15 and 18 can continue a run but do not start one.
      if (tile_in(tile, {8, 14, 20, 21}))
        dy = 1;
      else if (tile_in(tile, {9, 13, 19}))
        dx = 1;
      else
        continue;
      int cx = x, cy = y;
      do {
        runs_[block_cell(cx, cy)] = run;
        cx += dx;
        cy += dy;
      } while (open(cx, cy) && tile_in(street(cx, cy).tile, {8, 9, 10, 12, 13, 14, 15, 18, 19, 20, 21}));
      ++run;
    }
  // run is the next free number, so the count is one less.
  run_count_ = run - 1;
  return true;
}

int map::street_of_lot(int x, int y) const {
  const ground_cell g = ground(x, y);
  const int w = g.w, h = g.h;
  constexpr int kFar = 1000;
  // Steps from the start cell to the first numbered street cell. The start counts as distance 0;
  // leaving the playing area gives 1000.
  auto count = [&](int sx, int sy, int dx, int dy) {
    for (int d = 0;; ++d) {
      const int cx = sx + d * dx, cy = sy + d * dy;
      if (cy > MAP_HEIGHT || cy <= 0 || cx > MAP_WIDTH || cx <= 0) return kFar;
      if (run_at(cx, cy)) return d;
    }
  };
  // Down starts in the row under the lot, up in the row below the header, right and left at the
  // lot's outer columns in the header row.
  const int down = count(x, y + h, 0, 1);
  const int up = count(x, y + 1, 0, -1);
  const int right = count(x + w - 1, y, 1, 0);
  const int left = count(x, y, -1, 0);
  int cx, cy, d;
  // The nearest street wins. On equal distances left goes before right, right before up, and up
  // before down: with left 5, right 5, up 3 and down 3 the result is up.
  if (left <= right && left <= up && left <= down)
    d = left, cx = x - left, cy = y;
  else if (right <= left && right <= up && right <= down)
    d = right, cx = x + right + w - 1, cy = y;
  else if (right < up || left < up || down < up)
    d = down, cx = x, cy = y + h + down;
  else
    d = up, cx = x, cy = y - up + 1;
  // If all four walks leave the area the result is 0, which fill_lots reports as a fault.
  return d >= kFar ? 0 : run_at(cx, cy);
}

int16_t map::next_location(int first, map_location& out) {
  // The position is kept in the map itself, so only one walk can run at a time. After the last lot
  // further calls give 0 until first is 1 again.
  if (first == 1) walk_x_ = 1, walk_y_ = 1;
  for (; walk_y_ <= MAP_HEIGHT; ++walk_y_, walk_x_ = 1)
    for (; walk_x_ <= MAP_WIDTH; ++walk_x_) {
      const int x = walk_x_, y = walk_y_;
      if (ground(x, y).image != GROUND_HEADER) continue;
      // Moves on before returning, or the next call would find the same lot again.
      ++walk_x_;
      const int16_t id = ground(x, y + 1).id;
      SET_ERROR_LOCATION();
      if (id <= 0 || id >= MAP_LOTS) fatal_error("Found Ground with no id! (%d %d)", x, y);
      const ground_entry& e = lots[id];
      out = map_location{};
      out.id = id;
      out.block = e.block;
      out.street = street_of_lot(x, y);
      out.lot_size = e.lot_size;
      // Three quarters to a row, numbered from 0: (120, 45) gives (44 / 30) * 3 + 119 / 50 = 3 + 2
      // = 5.
      out.quarter = ((y - 1) / MAP_QUARTER_H) * 3 + (x - 1) / MAP_QUARTER_W;
      if (e.house_w) {
        out.house_size = e.house_size;
        out.house_type = e.house_type;
        out.has_house = 1;
        if (out.house_type <= 0)
          fatal_error("House with no exact type GROUP %d IMG %d POSX %d POSY %d", e.group, e.image, e.house_x,
                      e.house_y);
      } else {
        out.house_type = 1;
      }
      return id;
    }
  return 0;
}

int map::get_block_count() const {
  // Starting at 0 keeps the negative street codes out; a map without blocks gives 0.
  int16_t top = 0;
  for (int16_t b : blocks_) top = std::max(top, b);
  return top;
}

int map::get_block_size(int block) const {
  // Counts lots, not cells. The block is read below the header, as in fill_lots.
  int n = 0;
  for (int y = 1; y <= MAP_HEIGHT; ++y)
    for (int x = 1; x <= MAP_WIDTH; ++x)
      if (ground(x, y).image == GROUND_HEADER && block_at(x, y + 1) == block) ++n;
  return n;
}

// Each category is a single bit from 1 to 2048, so several can be joined in one mask; 4096 stands
// for a type in no category.
int16_t map::house_category(int t) {
  switch (t) {
    case 1: return 1;
    case 2: return 2;
    case 34: case 38: case 39: return 4;
    case 4: return 8;
    case 11: case 35: case 36: return 16;
    case 13: case 16: case 18: case 21: case 22: case 23: case 24: case 25: case 26: case 33: case 40: case 41:
      return 32;
    case 12: case 19: case 28: return 64;
    case 27: return 128;
    case 30: return 256;
    case 7: case 14: case 15: case 17: return 512;
    case 5: case 6: case 9: case 20: case 31: return 1024;
    case 42: case 43: case 44: case 45: return 2048;
    default: return 4096;
  }
}

int map::type_in_mask(int mask, int t) {
  const int c = house_category(t);
  // Mask 24 (8 + 16) accepts type 4, whose category is 8, and refuses type 1. A type without
  // category is refused even if the mask has bit 4096.
  return c != 4096 && (mask & c) ? 1 : 0;
}
