// libFuzzer target over the rooms file of the action scenes: the input as the block of a rooms file.
// A damaged file is refused with the reader's coded error (fatal at every level, thrown back here);
// a file that reads gives at most ten rooms, exits that name rooms of the file, item objects inside
// the room ranges, and spots and wander points that never draw with a negative bound.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "aniscr/aniobj.h"
#include "aniscr/anispr.h"
#include "engine/core/qzrandom.h"
#include "engine/video/qzimg.h"
#include "fuzz/fuzz_common.h"

namespace {

using fuzz::check;
using fuzz::fatal_exit;

void fuzz_rooms(const uint8_t* data, size_t size) {
  ani_table table;
  rooms set(&table);
  std::FILE* f = fuzz::stream_of(data, size);
  int16_t n = 0;
  room_item* items = nullptr;
  try {
    set.load(f, int32_t(size), n, items);
  } catch (const fatal_exit&) {
    std::fclose(f);
    fuzz::allow_fatal({"rooms file:"});
    throw;
  }
  std::fclose(f);
  check(set.room_count >= 0 && set.room_count <= rooms::kMaxRooms);
  check(n == set.item_count && items == set.items);
  for (int r = 0; r < set.room_count; r++)
    for (int e = 0; e < rooms::kExits; e++) check(set.exit_room[r][e] >= -1 && set.exit_room[r][e] < set.room_count);
  // Items with images of a two-image list: each in the ranges, the ranges within the table.
  images list(2);
  std::vector<uint8_t> px(12 * 8, 3);
  for (int16_t i = 0; i < 2; i++) list.get(i)->set_data(px.data(), 12, 8, IMG_RAW);
  set.place_items(items, n, &list);
  int in_rooms = 0;
  for (int r = 0; r < rooms::kMaxRooms; r++) {
    check(set.first[r] >= 0 && set.count[r] >= 0 && set.first[r] + set.count[r] <= int(table.count));
    if (r > 0) check(set.first[r] >= set.first[r - 1] + set.count[r - 1]);
    in_rooms += set.count[r];
  }
  check(in_rooms == int(table.count));
  // Spots and wander points of every room: the generator's draws stay within their bounds.
  for (int16_t r = 0; r < set.room_count; r++) {
    int16_t x, y;
    set.free_spot(r, x, y);
    set.random_point(r, x, y);
    set.first_try(r, x, y);
    check(x >= set.x0[r]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_machine();
  fuzz::drive_in_temp("zemo-fuzz-rooms");
  vexil_lib.exit_level = 0;
  vexil_lib.debug_mode = DEBUG_OFF;
  random_seed(1, 2);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    fuzz_rooms(data, size);
  } catch (const fatal_exit&) {
  }
  vexil_lib.debug_mode = DEBUG_OFF;
  return 0;
}
