// zview: shows the engine's pictures, or writes them as PNG, through the engine's own readers.
//   zview --lib LIB --picture ID [--png FILE]   a QZP picture of a resource library
//   zview --lib LIB --images ID [--png FILE]    every image of an image list on one sheet
//   zview --pcx FILE [--png OUT]                a PCX file
//   zview --iff FILE [--png OUT]                an IFF ILBM or PBM file
//   zview --scene ..., --film ..., --items ...  the scene, film and item viewers (zscene, zfilm, zitems)
//   zview --dialog KIND, zview --menu FILE --id N   a standard dialog or a menu of a file (zdialog)
// Without --png the picture is shown (in a window, or headless under ZEMO_HEADLESS with the keys of
// ZEMO_INPUT) until a key or a right click. Paths are host paths. Errors go to standard error,
// status 1; a usage error has status 2.
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/qzerror.h"
#include "engine/core/qzres.h"
#include "engine/core/qzstdfnc.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzimg.h"
#include "engine/video/qzimgdrw.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzmode.h"
#include "engine/video/qzpal.h"
#include "engine/video/qzpcx.h"
#include "engine/video/qzpic.h"
#include "engine/video/qzscrn.h"
#include "engine/ui/qzmouse.h"
#include "platform/pc.h"
#include "platform/present.h"
#include "tools/tool_common.h"

namespace fs = std::filesystem;

namespace {

const char* const kUsage =
    "usage: zview --lib LIB --picture ID [--png FILE]   a picture of a resource library\n"
    "       zview --lib LIB --images ID [--png FILE]    the images of an image list on one sheet\n"
    "       zview --pcx FILE [--png OUT]                a PCX file\n"
    "       zview --iff FILE [--png OUT]                an IFF ILBM or PBM file\n"
    "       zview --film FILE [--stream] [--png-dir DIR | --decode-only]\n"
    "                                                   an FLC or CEL film\n"
    "       zview --scene DEMO [--png-dir DIR] [--frames N]\n"
    "                                                   the animation scene demo\n"
    "       zview --items [--png FILE] [--font SOURCE]  one menu item of each kind\n"
    "       zview --dialog alert|input|buttons [--font SOURCE] [--png OUT]\n"
    "                                                   a standard dialog\n"
    "       zview --menu FILE --id N [--misc MISC.QZS] [--font SOURCE] [--png OUT]\n"
    "                                                   menu N of a menu list file\n"
    "       zview --help\n"
    "With --png (or --png-dir) the picture goes to a file and no window opens. In a window a key or\n"
    "a right click ends a picture, the film and the item sheet; Escape or a right click the scene;\n"
    "a right click the alert, the button grid and the menu; Enter or a click the input dialog. The\n"
    "window's close button ends every mode. ZEMO_HEADLESS=1 runs without a window (keys and clicks\n"
    "from the script of ZEMO_INPUT).\n";

int usage_error() {
  std::fputs(kUsage, stderr);
  return 2;
}

const char* tool_name() { return "zview"; }

// The modes a picture can be shown in, smallest first: the chained 320 x 200 screen and the VESA ones.
struct shown_mode {
  int16_t mode;
  int w, h;
};
constexpr shown_mode kModes[] = {{0, 320, 200}, {12, 640, 480}, {13, 800, 600}, {14, 1024, 768}, {15, 1280, 1024}};

const shown_mode& mode_for(int w, int h, bool banked_only) {
  for (const shown_mode& m : kModes)
    if ((!banked_only || m.mode != 0) && w <= m.w && h <= m.h) return m;
  fail("a picture of %d x %d is larger than the largest screen (1280 x 1024)", w, h);
}

// The engine starts in a scratch directory of its own (its log header lands there, the log is dropped
// from then on); then the file's directory becomes drive C:, where the engine finds the file by name.
std::string start_engine(const char* host_path) {
  std::error_code ec;
  const fs::path p = fs::absolute(host_path, ec);
  if (ec || !fs::is_regular_file(p, ec)) fail("%s: no such file", host_path);
  start_library_in_scratch(0);
  pc::dos::set_root(p.parent_path().string());
  pc::dos::chdir("C:\\");
  return "C:\\" + p.filename().string();
}

// The picture to show: a linear surface of its size (its width rounded up to the copies' step of 4)
// and its colours, or, for bodies only the banked screen shows, the screen itself.
struct shown_picture {
  int w = 0, h = 0;
  screenbase pixels;
  palette colours;
  bool on_screen = false;
  int16_t mode = 0;
};

void make_surface(shown_picture& pic, int w, int h) {
  if (w <= 0 || h <= 0) fail("an empty picture (%d x %d)", w, h);
  pic.w = w;
  pic.h = h;
  if (!pic.pixels.generate(uint16_t((w + 3) & ~3), uint16_t(h), SCREEN_LINEAR)) fail("out of memory");
  std::memset(pic.pixels.planes[0], 0, pic.pixels.memory_size());
}

void load_qzp(shown_picture& pic, const char* lib, const char* typed, int16_t id) {
  if (!main_resource.open(lib)) fail("%s: not a resource library, or a damaged one", typed);
  if (main_resource.find_id(id) < 0) fail("%s: no entry %d", typed, int(id));
  std::FILE* f = main_resource.seek_id(id);
  const long at = std::ftell(f);
  pic_info info;
  if (!PIC_info_qzp(f, info)) fail("entry %d is not a picture", int(id));
  std::fseek(f, at, SEEK_SET);
  if (info.version == QZP_CHUNKY_LZSS) {
    // Only the banked screen shows LZSS chunky bodies: the picture is loaded there.
    pic.w = info.width;
    pic.h = info.height;
    pic.mode = mode_for(pic.w, pic.h, true).mode;
    pic.on_screen = true;
    set_video_mode(pic.mode, 0);
    gfx_clear();
    if (!SCR_load_pic_stream(0, 0, f, &pic.colours)) fail("picture %d is damaged", int(id));
  } else {
    make_surface(pic, info.width, info.height);
    pic.pixels.on();
    const int32_t ok = SCR_load_pic_stream(0, 0, f, &pic.colours);
    pic.pixels.off();
    if (!ok) fail("picture %d is damaged", int(id));
  }
  std::fclose(f);
}

// Every image of a list on one sheet, in rows of at most 320 pixels with a gap of 2, drawn on the
// mode X screen (which draws every storage) in the default colours; the sheet is read back from the
// screen into a linear surface of its size.
void load_images(shown_picture& pic, const char* lib, const char* typed, int16_t id) {
  if (!main_resource.open(lib)) fail("%s: not a resource library, or a damaged one", typed);
  if (main_resource.find_id(id) < 0) fail("%s: no entry %d", typed, int(id));
  images list;
  if (!list.load(id)) fail("entry %d is not an image list", int(id));
  if (list.count() == 0) fail("image list %d is empty", int(id));
  struct place { int x, y; };
  std::vector<place> at(size_t(list.count()));
  int x = 0, y = 0, row_h = 0, sheet_w = 0;
  for (int16_t i = 0; i < list.count(); ++i) {
    const image& img = *list.get(i);
    if (x > 0 && x + img.width > 320) {
      x = 0;
      y += row_h + 2;
      row_h = 0;
    }
    at[size_t(i)] = {x, y};
    sheet_w = std::max(sheet_w, x + int(img.width));
    row_h = std::max(row_h, int(img.height));
    x += img.width + 2;
  }
  const int sheet_h = y + row_h;
  const uint16_t vw = uint16_t(std::max(320, (sheet_w + 7) & ~7));
  set_video_mode(1, vw);
  if (sheet_h > int(draw_state.virtual_height)) fail("the sheet of %d lines does not fit the screen", sheet_h);
  gfx_clear();
  gfx_fill_rect(0, 0, vw, uint16_t(std::min<int>(sheet_h, draw_state.virtual_height)), 0);
  for (int16_t i = 0; i < list.count(); ++i) list.get(i)->put(int16_t(at[size_t(i)].x), int16_t(at[size_t(i)].y), 0);
  make_surface(pic, std::max(sheet_w, 1), std::max(sheet_h, 1));
  for (int yy = 0; yy < pic.h; ++yy)
    for (int xx = 0; xx < pic.w; ++xx)
      pic.pixels.planes[0][size_t(yy) * pic.pixels.bytes_per_line + xx] = gfx_get_pixel(xx, yy);
  pic.colours.from_dac();
}

void load_bitmap(shown_picture& pic, const char* path, const char* typed, bool pcx) {
  std::FILE* f = pc::dos::fopen(path, "rb");
  if (!f) fail("%s: cannot be opened", typed);
  pic_bitmap b;
  const int ok = pcx ? PIC_read_pcx(f, b) : PIC_read_iff(f, b);
  std::fclose(f);
  if (!ok)
    fail("%s: not a readable %s file (%s)", typed, pcx ? "PCX" : "IFF", error_class_text(error_state.error_class));
  make_surface(pic, b.width, b.height);
  for (int y = 0; y < b.height; ++y)
    std::memcpy(pic.pixels.planes[0] + size_t(y) * pic.pixels.bytes_per_line, b.pixels.data() + size_t(y) * b.width,
                b.width);
  if (b.has_palette) std::memcpy(pic.colours.colours, b.palette, PAL_BYTES);
}

// Puts the picture on the screen of a mode it fits, with its colours.
void show(shown_picture& pic) {
  if (!pic.on_screen) {
    pic.mode = mode_for(pic.pixels.width, pic.h, false).mode;
    set_video_mode(pic.mode, 0);
    gfx_clear();
    pic.pixels.put_rect(0, 0, int16_t(pic.pixels.width), int16_t(pic.h), 0, 0);
  }
  pic.colours.set();
}

void write_png(const shown_picture& pic, const char* out) {
  pc::video::Frame screen;
  if (!pc::video::present(screen)) fail("no picture on the screen");
  pc::video::Frame f;
  f.width = pic.w;
  f.height = pic.h;
  f.pixels.resize(size_t(pic.w) * size_t(pic.h));
  for (int y = 0; y < pic.h; ++y)
    for (int x = 0; x < pic.w; ++x) f.pixels[size_t(y) * pic.w + x] = screen.at(x, y);
  if (!pc::video::write_png(out, f)) fail("%s: cannot be written", out);
}

// Shows the screen until a key is pressed or the right button clicked. The input poll serves the
// global hotkeys meanwhile (Alt-P screenshot, Alt-D shell, Alt-X "User abort").
void wait_for_key() {
  mouse_init();
  for (;;) {
    if (poll_input() == POLL_RIGHT) break;
    if (key_peek()) break;
    gfx_wait_retrace();
  }
}

}  // namespace

#ifdef ZVIEW_HAS_ZSCENE
int zscene_main(int argc, char** argv);
#endif
#ifdef ZVIEW_HAS_ZFILM
int zfilm_main(int argc, char** argv);
#endif
#ifdef ZVIEW_HAS_ZITEMS
int zitems_main(int argc, char** argv);
#endif
#ifdef ZVIEW_HAS_ZDIALOG
int zdialog_main(int argc, char** argv);
#endif

int main(int argc, char** argv) {
  // The viewers of scenes, films and items take the whole command line.
  const std::string_view first = argc > 1 ? argv[1] : "";
#ifdef ZVIEW_HAS_ZSCENE
  if (first == "--scene") return zscene_main(argc, argv);
#endif
#ifdef ZVIEW_HAS_ZFILM
  if (first == "--film") return zfilm_main(argc, argv);
#endif
#ifdef ZVIEW_HAS_ZITEMS
  if (first == "--items") return zitems_main(argc, argv);
#endif
#ifdef ZVIEW_HAS_ZDIALOG
  if (first == "--dialog" || first == "--menu") return zdialog_main(argc, argv);
#endif
  const char* lib = nullptr;
  const char* png = nullptr;
  const char* file = nullptr;
  std::string_view what;
  int16_t id = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (i + 1 >= argc) return usage_error();
    const char* v = argv[++i];
    long n = 0;
    if (a == "--lib") lib = v;
    else if (a == "--png") png = v;
    else if (a == "--picture" || a == "--images") {
      if (!parse_number(v, -32768, 32767, n)) {
        std::fprintf(stderr, "zview: not a resource id: %s\n", v);
        return usage_error();
      }
      what = a, id = int16_t(n);
    } else if (a == "--pcx" || a == "--iff") what = a, file = v;
    else return usage_error();
  }
  const bool from_lib = what == "--picture" || what == "--images";
  if (what.empty() || from_lib != (lib != nullptr)) return usage_error();
  if (png) check_output_path(png);

  pc::boot();
  console_to_stderr();
  if (png) pc::display::set_window_wanted(false);
  if (from_lib) check_library_name(lib);
  const std::string dos_path = start_engine(from_lib ? lib : file);
  graphics_init(0, 320);

  shown_picture pic;
  if (what == "--picture") load_qzp(pic, dos_path.c_str(), lib, id);
  else if (what == "--images") load_images(pic, dos_path.c_str(), lib, id);
  else load_bitmap(pic, dos_path.c_str(), file, what == "--pcx");
  show(pic);

  if (png) write_png(pic, png);
  else wait_for_key();
  restore_text_mode();
  return 0;
}
