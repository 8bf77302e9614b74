// CEL films in memory, with or without their palettes.
#include "engine/video/qzcel.h"

#include <new>

#include "engine/core/qzerror.h"
#include "engine/core/qzfile.h"
#include "engine/core/qzstdfnc.h"
#include "engine/video/qzscrn.h"

// Reads a whole animation from a stream into a vector of frames and decodes a frame only when it
// is drawn. Both ways of loading, from a stream or by name, end in load_frames; palcel passes it
// another read mode and uses the palette chunk kept with a frame when drawing. The width and
// height in the header come from the load and size each decode, so a film has to be loaded before
// it is drawn.
celbase::~celbase() { free(); }

void celbase::free() {
  frames_.clear();
  frames_.shrink_to_fit();
  header.frames = 0;
}

int32_t celbase::load_frames(std::FILE* s, flc_read_mode mode) {
  free();
  centre_x = centre_y = 0;
  if (!s || !flc_read_header(s, header)) {
    header.frames = 0;
    return 0;
  }
  flc_prefix prefix;
  try {
    while (frames_.size() < header.frames) {
      flc_frame f;
      const int r = flc_read_frame(s, f, mode, &prefix);
      if (r < 0) {
        free();
        return 0;
      }
      // A zero result ends the loop and keeps the frames read so far, while a negative one drops
      // them all. The header count is lowered to match afterwards: 10 announced and 7 read leaves
      // header.frames at 7.
      if (r == 0) break;
      frames_.push_back(std::move(f));
    }
    frames_.shrink_to_fit();
  } catch (const std::bad_alloc&) {
    free();
    SET_ERROR_LOCATION();
    coded_error(ERR_MEMORY, "%s", "celbase::load");
    return 0;
  }
  header.frames = uint16_t(frames_.size());
  // The offsets can be negative: a prefix x of 10 with a width of 25 gives 10 - 12 = -2.
  if (prefix.seen) {
    // Halves truncated toward zero.
    centre_x = int16_t(int(prefix.x) - header.width / 2);
    centre_y = int16_t(int(prefix.y) - header.height / 2);
  }
  if (frames_.empty()) {
    SET_ERROR_LOCATION();
    // At any other exit level an empty film returns 0 with no report.
    if (vexil_lib.exit_level == SEVERE_EXIT_LEVEL) fatal_error("%s", "cel no frame found");
    return 0;
  }
  return int32_t(frames_.size());
}

int32_t celbase::load_named(const char* name, flc_read_mode mode) {
  set_file_context(name, "CEL");
  SET_ERROR_LOCATION();
  file_stream f(open_file_ext(name, "cel", "rb"));
  if (!f) return 0;
  const int32_t r = load_frames(f, mode);
  f.close();
  return r;
}

int32_t celbase::load(std::FILE* s) { return load_frames(s, flc_read_mode::images); }
int32_t celbase::load_file(const char* name) { return load_named(name, flc_read_mode::images); }

const flc_frame* celbase::frame(int16_t n) const {
  if (n < 0 || size_t(n) >= frames_.size()) {
    SET_ERROR_LOCATION();
    fatal_error("Illegal frame %d in cel", int(n));
    return nullptr;
  }
  return &frames_[size_t(n)];
}

void celbase::draw(int16_t x, int16_t y, int16_t n) {
  const flc_frame* f = frame(n);
  if (f) flc_decode_frame(*f, x, y, header.width, header.height, background, false);
}

void celbase::assign_background(screenbase* bg) {
  if (bg && bg->type != SCREEN_LINEAR) {
    SET_ERROR_LOCATION();
    fatal_error("%s", "Background must be LINEAR (celbase::assign_background)");
    return;
  }
  background = bg;
}

int32_t palcel::load(std::FILE* s) { return load_frames(s, flc_read_mode::palettes); }
int32_t palcel::load_file(const char* name) { return load_named(name, flc_read_mode::palettes); }

void palcel::draw(int16_t x, int16_t y, int16_t n) {
  const flc_frame* f = frame(n);
  if (!f) return;
  // A frame without a palette chunk leaves pal as an earlier draw set it, so the colours depend on
  // the order in which frames are drawn.
  if (f->has_palette) flc_apply_palette(f->palette_chunk.data(), f->palette_chunk.size(), pal.colours);
  flc_decode_frame(*f, x, y, header.width, header.height, background, background == nullptr);
}
