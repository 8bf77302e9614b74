// The map module.
#include "game/city/zemap.h"

#include <new>

#include "engine/core/qzerror.h"
#include "game/city/map.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeoption.h"

int16_t MapAnimationLimits[8];

namespace {

void make_map(const char* message) {
  Map = new (std::nothrow) map;
  if (!Map) {
    SET_ERROR_LOCATION();
    fatal_error("%s", message);
  }
}

}  // namespace

void InitMap() { make_map("Error allocating memory zemap@InitMap"); }

void FreeMap() {
  delete Map;
  Map = nullptr;
}

bool LoadMap(std::FILE*) {
  make_map("Error allocating memory zemap@LoadMap");
  return true;
}

bool SaveMap(std::FILE*) { return true; }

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
