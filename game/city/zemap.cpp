// The map module.
#include "game/city/zemap.h"

#include <new>
#include <string>

#include "engine/core/qzerror.h"
#include "game/city/map.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeoption.h"
#include "game/frame/zestatus.h"
#include "platform/pc.h"

int16_t MapAnimationLimits[8];

namespace {

void make_map(const char* message) {
  Map = new (std::nothrow) map;
  if (!Map) {
    SET_ERROR_LOCATION();
    fatal_error("%s", message);
  }
}

bool has_file(const std::string& name) {
  std::FILE* f = pc::dos::fopen(name.c_str(), "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

// The map's images when the map resources are there (a machine without the city's data runs the
// models on the empty map).
void load_map_images() {
  if (has_file(std::string(MAPRESPATH) + "MAPRES.QZR")) Map->load_images(MAPRESPATH);
}

}  // namespace

// The map file of a new game, below the data directory.
const char kMapFile[] = "res\\map11.dmp";

void InitMap() {
  make_map("Error allocating memory zemap@InitMap");
  if (!has_file(kMapFile)) return;
  load_map_images();
  Map->load(kMapFile, 1);
}

void FreeMap() {
  delete Map;
  Map = nullptr;
}

bool LoadMap(std::FILE* file) {
  make_map("Error allocating memory zemap@LoadMap");
  load_map_images();
  if (Map->load_game(file) == 1) return true;
  note_load_failure(std::ftell(file), "map: record damaged or cut short");
  return false;
}

bool SaveMap(std::FILE* file) { return Map && file && Map->save_game(file) == 1; }

void SetMapAnimationLevel() {
  if (!Map) {
    SET_ERROR_LOCATION();
    fatal_error("Error accessing uninitialised map");
  }
  static const int16_t kLimits[4][4] = {{20, 20, 10, 10}, {20, 10, 10, 5}, {10, 5, 10, 5}, {0, 0, 0, 0}};
  const uint16_t level = Options ? Options->map_level : 0;
  if (level > 3) {
    SET_ERROR_LOCATION();
    fatal_error("Invalid Map-Animation Level specified");
  }
  const int16_t* l = kLimits[level];
  const int16_t limits[8] = {l[0], l[1], l[0], l[1], l[2], l[3], l[2], l[3]};
  for (int i = 0; i < 8; ++i) MapAnimationLimits[i] = limits[i];
}

void zemap_InitGlobalData() {}
void zemap_ExitGlobalData() {}
