// zitems: draws the item sheet (one menu item of each kind, framed once with the bevel style and once
// with an image style) on the game's 320 x 200 screen through the engine's own item code.
//   zitems --items --png FILE [--font SOURCE]   writes the sheet as a PNG file
//   zitems --items [--font SOURCE]              shows it (in a window, or headless under
//                                               ZEMO_HEADLESS with the keys of ZEMO_INPUT) until a key
//                                               or a right click
// SOURCE is a readable glyph source (fontmake's); the default is tools/data/font8.txt of the source
// tree. Paths are host paths. Errors go to standard error, status 1; a usage error has status 2.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "tools/ztool.h"
#include "engine/core/qzerror.h"
#include "engine/core/qzstdfnc.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzfnt.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzmode.h"
#include "platform/pc.h"
#include "platform/present.h"
#include "tools/item_sheet.h"
#include "tools/tool_common.h"

namespace fs = std::filesystem;

namespace {

const char* const kUsage =
    "usage: zitems --items --png FILE [--font SOURCE]   the item sheet written as a PNG file\n"
    "       zitems --items [--font SOURCE]              the item sheet shown in a window\n"
    "       zitems --help\n"
    "A key, a right click or the window's close button ends the window. ZEMO_HEADLESS=1 runs\n"
    "without a window.\n";

const char* tool_name() { return "zitems"; }

}  // namespace

ZTOOL_ENTRY(zitems) {
  const char* png = nullptr;
  fs::path source = fs::path(__FILE__).parent_path() / "data" / "font8.txt";
  bool items = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--items") {
      items = true;
      continue;
    }
    if (i + 1 >= argc) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    const char* v = argv[++i];
    if (a == "--png") png = v;
    else if (a == "--font") source = v;
    else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (!items) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (png) check_output_path(png);
  font f;
  load_font_source(f, source);

  pc::boot();
  console_to_stderr();
  if (png) pc::display::set_window_wanted(false);
  start_library_in_scratch(0);
  graphics_init(1, 320);   // the game's screen: mode X, 320 x 200
  item_sheet::draw(f);

  if (png) {
    pc::video::Frame frame;
    if (!pc::video::present(frame)) fail("no picture on the screen");
    if (!pc::video::write_png(png, frame)) fail("%s: cannot be written", png);
  } else {
    mouse_init();
    for (;;) {
      if (poll_input() == POLL_RIGHT) break;
      if (key_peek()) break;
      gfx_wait_retrace();
    }
  }
  restore_text_mode();
  return 0;
}
