// Delta images: a CEL film decoded into one raw image.
#include "engine/video/qzdelta.h"

#include <atomic>
#include <new>

#include "engine/core/qzerror.h"
#include "engine/core/qzfile.h"
#include "engine/core/qzres.h"
#include "engine/video/qzdraw.h"

// Turns a film into one raw image that is brought to the requested frame on demand. read empties
// the object, loads the film and allocates a zeroed block of its size, while load and load_file
// only supply the stream. get draws film frames into that block, and current records how far the
// drawing has come, so a later request can continue from there.
void deltaimages::free() {
  picture.clear();
  film.free();
  current = -1;
}

int32_t deltaimages::read(std::FILE* s) {
  free();
  if (!film.load(s)) return 0;
  const uint32_t n = uint32_t(film.width()) * film.height();
  SET_ERROR_LOCATION();
  set_error_class(ERR_MEMORY);
  picture.data = new (std::nothrow) uint8_t[n ? n : 1]();
  if (!picture.data) {
    // A film without its block could not be shown, so both go together.
    film.free();
    return fail_on_error();
  }
  picture.size = n;
  picture.mode = IMG_RAW;
  picture.width = film.width();
  picture.height = film.height();
  return 1;
}

int32_t deltaimages::load(int16_t id) {
  SET_ERROR_LOCATION();
  return load_library_entry(id, "deltaimages", [this](std::FILE* f) { return read(f); });
}

int32_t deltaimages::load_file(const char* name) {
  set_file_context(name, "CEL");
  SET_ERROR_LOCATION();
  file_stream f(open_file_ext(name, "cel", "rb"));
  if (!f) return 0;
  const int32_t r = read(f);
  f.close();
  return r;
}

image* deltaimages::get(int16_t n) {
  if (n < 0 || n >= film.frame_count() || !picture.data) {
    SET_ERROR_LOCATION();
    fatal_error("Accessing not existing deltaimage (%d)", int(n));
    return &picture;
  }
  // The image becomes the current surface while the frames are drawn.
  uint8_t* const planes[4] = {picture.data, nullptr, nullptr, nullptr};
  {
    const draw_target_scope on_picture(
        draw_target::host(MODEL_LINEAR, planes, film.width(), film.height(), film.width(), picture.size));
    // Frames build on the picture already there: with current 5, get(7) draws 6 and 7, while
    // get(5) or get(2) starts again at 0.
    const int16_t first = n > current ? int16_t(current + 1) : int16_t(0);
    for (int16_t i = first; i <= n; ++i) film.draw(0, 0, i);
  }
  current = n;
  return &picture;
}
