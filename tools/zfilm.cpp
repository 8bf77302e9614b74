// zfilm: plays FLC and CEL films through the engine's film player.
//   zfilm --film FILE [--stream] --png-dir DIR   every distinct frame the player presents, as
//                                                DIR/000000.png, DIR/000001.png, ...
//   zfilm --film FILE [--stream]                 plays the film in a window (or headless under
//                                                ZEMO_HEADLESS) at its speed, over and over, until a key
//                                                or a right click
//   zfilm --film FILE [--stream] --decode-only   decodes every frame into a linear surface without
//                                                presenting or waiting; prints frames per second
// The film is loaded into memory and drawn from there, or with --stream read from its file frame by
// frame (frames 0 and 1 show the first frame chunk). Paths are host paths. Errors go to standard
// error, status 1; a usage error has status 2.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "tools/ztool.h"
#include "engine/core/qzerror.h"
#include "engine/core/qzstdfnc.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzflc.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzmode.h"
#include "engine/video/qzscrn.h"
#include "platform/pc.h"
#include "platform/present.h"
#include "tools/tool_common.h"

namespace fs = std::filesystem;

namespace {

const char* const kUsage =
    "usage: zfilm --film FILE [--stream] --png-dir DIR   every distinct frame as DIR/NNNNNN.png\n"
    "       zfilm --film FILE [--stream]                 played over and over in a window\n"
    "       zfilm --film FILE [--stream] --decode-only   decoded without showing: frames per second\n"
    "       zfilm --help\n"
    "--stream reads the film frame by frame from its file. A key, a right click or the window's\n"
    "close button ends the window. ZEMO_HEADLESS=1 runs without a window.\n";

int usage_error() {
  std::fputs(kUsage, stderr);
  return 2;
}

const char* tool_name() { return "zfilm"; }

// Opens the film for the player: loaded into memory, or kept open for streaming.
void open_film(flc& film, std::FILE* f, const char* typed, bool stream) {
  if (!f) fail("%s: cannot be opened", typed);
  if (stream) {
    if (!film.open(f)) fail("%s: not a film (FLC or CEL)", typed);
    return;
  }
  const int32_t n = film.load(f);
  std::fclose(f);
  if (!n) fail("%s: not a film (FLC or CEL)", typed);
}

int decode_only(const char* path, bool stream) {
  flc film;
  const auto t0 = std::chrono::steady_clock::now();
  open_film(film, std::fopen(path, "rb"), path, stream);
  screenbase surface;
  if (!surface.generate(film.width(), film.height(), SCREEN_LINEAR)) fail("out of memory");
  surface.on();
  const int32_t frames = film.frame_count();
  for (int32_t n = 0; n < frames; ++n) film.draw(0, 0, int16_t(n), FlcNoPalette());
  surface.off();
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%d frames of %d x %d in %.3f s: %.0f frames per second\n", int(frames), int(film.width()),
              int(film.height()), s, s > 0 ? frames / s : 0.0);
  return 0;
}

// The engine starts in a scratch directory (its log header lands there); then the film's directory
// becomes drive C:, where the engine finds the film by name.
std::string start_engine(const char* host_path) {
  std::error_code ec;
  const fs::path p = fs::absolute(host_path, ec);
  if (ec || !fs::is_regular_file(p, ec)) fail("%s: no such file", host_path);
  start_library_in_scratch(0);
  pc::dos::set_root(p.parent_path().string());
  pc::dos::chdir("C:\\");
  return "C:\\" + p.filename().string();
}

// The smallest mode the film fits: the chained 320 x 200 screen or a VESA one.
int16_t mode_for(int w, int h) {
  static constexpr struct {
    int16_t mode;
    int w, h;
  } modes[] = {{0, 320, 200}, {12, 640, 480}, {13, 800, 600}, {14, 1024, 768}, {15, 1280, 1024}};
  for (const auto& m : modes)
    if (w <= m.w && h <= m.h) return m.mode;
  fail("a film of %d x %d is larger than the largest screen (1280 x 1024)", w, h);
}

}  // namespace

ZTOOL_ENTRY(zfilm) {
  const char* path = nullptr;
  const char* png_dir = nullptr;
  bool stream = false, decode = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--film" && i + 1 < argc) {
      path = argv[++i];
    } else if (a == "--png-dir" && i + 1 < argc) {
      png_dir = argv[++i];
    } else if (a == "--stream") {
      stream = true;
    } else if (a == "--decode-only") {
      decode = true;
    } else {
      return usage_error();
    }
  }
  if (!path || (decode && png_dir)) return usage_error();
  pc::boot();
  if (decode) {
    // Below the severe exit level a file that is no film is reported here.
    start_library_in_scratch(0);
    return decode_only(path, stream);
  }

  if (png_dir) {
    prepare_output_folder(png_dir);
    pc::display::set_window_wanted(false);
  }
  const std::string dos_path = start_engine(path);
  flc film;
  open_film(film, pc::dos::fopen(dos_path, "rb"), path, stream);
  if (!graphics_init(mode_for(film.width(), film.height()), 0)) fail("no graphics");
  gfx_clear();
  const int32_t frames = film.frame_count();

  if (png_dir) {
    // A frame is presented once its pixels and its colours are in place.
    pc::display::set_frames_dir(fs::absolute(png_dir).string());
    for (int32_t n = 0; n < frames; ++n) {
      film.draw(0, 0, int16_t(n), FlcNoPalette());
      gfx_set_dac_nowait(0, PAL_COLOURS, film.pal.colours, 0);
      pc::display::present_now();
    }
    std::printf("%llu distinct frames of %d\n", static_cast<unsigned long long>(pc::display::frames_written()),
                int(frames));
    pc::display::set_frames_dir("");
    restore_text_mode();
    return 0;
  }

  mouse_init();
  for (bool done = false; !done;) {
    for (int32_t n = 0; n < frames && !done; ++n) {
      film.draw(0, 0, int16_t(n), 1);
      done = poll_input() == POLL_RIGHT || key_peek() != 0;
      film.wait_frame();
    }
  }
  restore_text_mode();
  return 0;
}
