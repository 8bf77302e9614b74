// The map module.
#include "game/city/zemap.h"

#include <new>
#include <string>

#include "engine/core/qzerror.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzflc.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzmode.h"
#include "engine/video/qzpal.h"
#include "game/frame/zeutils.h"
#include "sound/acmus.h"
#include "game/city/map.h"
#include "game/city/mapview.h"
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
  // The quarter pictures of a previous game are out of date: each view renders its quarter first.
  map_all_pictures_stale();
  MapView.forget_positions();
  MapView.set_animation_limits(kMapLimitMax);
  if (!has_file(kMapFile)) return;
  load_map_images();
  Map->load(kMapFile, 1);
}

void FreeMap() {
  MapView.free_view();
  delete Map;
  Map = nullptr;
}

bool LoadMap(std::FILE* file) {
  make_map("Error allocating memory zemap@LoadMap");
  map_all_pictures_stale();
  MapView.forget_positions();
  MapView.set_animation_limits(kMapLimitMax);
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
  MapView.set_animation_limits(limits);
}

void PlayIntroFilm() {
  const uint16_t dx = draw_state.origin_x, dy = draw_state.origin_y;
  const uint16_t width = draw_state.virtual_width;
  palette saved;
  saved.from_dac();
  flc film;
  film.open(ResAni3.seek_id(20));
  mouse_hide();
  default_palette.set();
  set_display_start(0, 0);
  set_video_mode(0, 320);
  const bool effects = Options && Options->effects == 1;
  wave_stream stream;
  // Played once: a looping sound would keep the film's loop going until some input arrives.
  if (effects) {
    wave_stream_open("CS3GLUE3", stream, 1);
    wave_stream_start(stream, 0);
  }
  const uint32_t start = sound_time();
  int32_t frame = 0;
  while (frame < film.frame_count() || (effects && wave_stream_playing(stream))) {
    if (poll_input()) break;
    // Frame n is due at n / 3.8 tenths of a second.
    while (int32_t(sound_time() - start) / 10 < int32_t(frame / 3.8)) {
      if (effects) wave_stream_refill(stream);
      if (poll_input()) goto done;
    }
    if (effects) wave_stream_refill(stream);
    if (frame < film.frame_count()) {
      film.draw(0, 0, int16_t(frame), frame == 0 ? 1 : FlcNoPalette());
    }
    ++frame;
  }
done:
  if (effects) {
    wave_stream_close(stream);
    sample_stop_all();
  }
  film.free();
  FadeOut();
  saved.set();
  set_video_mode(1, width);
  set_display_start(dx, dy);
  mouse_show();
}
