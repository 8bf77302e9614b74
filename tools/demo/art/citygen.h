// The seeded city generator: the map file res\map11.dmp (150 x 90 cells in nine quarters, streets
// around at most 48 blocks, lots with their houses) and the map resources (MAPRES) whose house
// images carry their house type in the image's extra word.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/demo/art/art.h"
#include "tools/demo/art/paint.h"

class map;

namespace demo {

// Street tiles of group 1 (the street kind is the tile's image group). The pavement ring round a
// block: its bottom, top, right and left edges and its corners, the tiles pedestrians walk on.
enum : int8_t {
  TILE_WALK_BOTTOM = 0,
  TILE_WALK_TOP = 1,
  TILE_WALK_RIGHT = 2,
  TILE_WALK_LEFT = 3,
  TILE_WALK_BR = 4,
  TILE_WALK_TR = 5,
  TILE_WALK_BL = 6,
  TILE_WALK_TL = 7,
  TILE_ROAD_V = 8,
  TILE_ROAD_H = 9,
  TILE_CROSSING = 10,
  TILE_WATER = 11,
  TILE_WATER_QUAY = 16,   // the water's first row under a quay wall
};
// The square's picture (kind 7, image 6 of group 7): nine cells wide, three high.
inline constexpr int8_t TILE_SQUARE = 6;
// Pedestrian areas (kind 3) draw from group 3 after the lot frame tiles 0..10.
enum : int8_t {
  TILE_AREA_LAWN = 11,
  TILE_AREA_PATH_H = 12,
  TILE_AREA_PATH_V = 13,
  TILE_AREA_PATH_CROSS = 14,
  TILE_AREA_FLOWERS = 15,
  TILE_AREA_POND = 16,
  TILE_AREA_COBBLES = 17,
};

// One house image of the catalogue: its group, number, house type and size in cells.
struct HouseImage {
  int group = 0, number = 0, type = 0, w = 0, h = 0;
};

struct City {
  std::vector<HouseImage> houses;   // by group, then number
  int lots = 0, blocks = 0, squares = 0, parks = 0;
};

// Generates the city into m (which starts empty) with this seed; the catalogue of house images.
City generate_city(map& m, uint32_t seed);
// The house images of a group, drawn for the palette's night colours.
std::vector<Canvas> house_canvases(const City& c, int group);

// build_art_entry's kinds "map" (the map file; requirement seed=N) and "mapres" (the resource of
// the entry's id; ext is set to the entry's extension).
std::vector<uint8_t> build_city_map(const ArtEntry& e);
std::vector<uint8_t> build_city_resource(const ArtEntry& e, std::string& ext);
// Reads the map bytes back with the house images of the tree's MAPRES and checks every invariant.
bool verify_city_map(const ArtEntry& e, const std::vector<uint8_t>& bytes, const std::string& game_dir,
                     std::string& err);
// The rules a map must keep (blocks, lots, streets, runs, headquarters, warehouses); false with
// "RULE: detail" in err. The map's groups must hold the house images.
bool check_city(map& m, std::string& err);
// The whole map drawn at one pixel a cell (for the contact sheet) or at full cells.
Canvas render_city(const map& m, int cell);

}  // namespace demo
