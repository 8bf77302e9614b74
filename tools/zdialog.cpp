// zdialog: shows one of the engine's standard dialogs on the game's 320 x 200 screen and prints what
// it reports for the clicks, one line each:
//   zdialog alert [--font SOURCE]     an alert with two lines and three buttons, shown again after
//                                     each answer: prints the button's id (1..3); a right click
//                                     prints 0 and ends
//   zdialog input [--font SOURCE]     an input dialog: prints its result and the text entered
//   zdialog buttons [--font SOURCE]   a grid of six buttons (make_2d_menu): prints the id of each
//                                     button clicked; a right click prints 0 and ends
//   zdialog menu FILE --id N [--misc MISC.QZS] [--font SOURCE]
//                                     menu N of a menu list file (with the styles and texts of a
//                                     menu miscellany): prints the id of each item selected; a right
//                                     click prints 0 and ends
//   ... --png OUT                     any of them drawn once and written as a PNG file, no input
// Built into zview the same runs as zview --dialog alert|input|buttons and zview --menu FILE --id N.
// In a window the mouse drives it; headless (ZEMO_HEADLESS=1) the clicks and keys come from the
// script of ZEMO_INPUT. SOURCE is a readable glyph source (fontmake's); the default is
// tools/data/font8.txt of the source tree. Texts go to standard output as UTF-8. Errors go to
// standard error, status 1; a usage error has status 2.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>

#include "engine/core/qzerror.h"
#include "engine/core/qzstdfnc.h"
#include "engine/ui/qzmenu1.h"
#include "engine/ui/qzmenu2.h"
#include "engine/ui/qzmenu4.h"
#include "engine/ui/qzmenu6.h"
#include "engine/ui/qzmenu5.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzfnt.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzmode.h"
#include "platform/pc.h"
#include "platform/input_script.h"
#include "platform/present.h"
#include "tools/item_sheet.h"
#include "tools/tool_common.h"
#include "tools/ztool.h"

namespace fs = std::filesystem;

namespace {

const char* const kUsage =
    "usage: zdialog alert|input|buttons [--font SOURCE] [--png OUT]\n"
    "       zdialog menu FILE --id N [--misc MISC.QZS] [--font SOURCE] [--png OUT]\n"
    "A right click ends the alert, the button grid and the menu; Enter or a click the input dialog.\n"
    "The window's close button ends each of them. ZEMO_HEADLESS=1 runs without a window.\n"
    "With --png the dialog is drawn once and written to OUT.\n";

const char* tool_name() { return "zdialog"; }

// The colours the dialogs use: black text, blue and red colour codes, the desk, and the bevel's
// light, face and shadow.
void set_colours() {
  const struct {
    int index;
    uint8_t r, g, b;
  } colours[] = {{0, 0, 0, 0},       {1, 0, 0, 40},     {4, 48, 0, 0},     {8, 16, 20, 24},
                 {15, 63, 63, 63},   {253, 60, 60, 60}, {254, 46, 46, 46}, {255, 24, 24, 24}};
  for (const auto& c : colours) {
    const uint8_t rgb[3] = {c.r, c.g, c.b};
    gfx_set_dac_nowait(0, 1, rgb, c.index);
  }
}

// A desk with a darker band, so that the dialog's saved background shows.
void paint_desk() {
  gfx_fill_rect(0, 0, 320, 200, 8);
  gfx_fill_rect(0, 80, 320, 40, 1);
}

void print_result(int r) {
  std::printf("%d\n", r);
  std::fflush(stdout);
}

// With --png: at the dialog's first poll, once it is drawn, the screen goes to the file and the run ends.
std::string png_out;
int32_t write_png_and_end() {
  pc::video::Frame frame;
  if (!pc::video::present(frame)) fail("no picture on the screen");
  if (!pc::video::write_png(png_out, frame)) fail("%s: cannot be written", png_out.c_str());
  restore_text_mode();
  std::exit(0);
}

}  // namespace

ZTOOL_ENTRY(zdialog) {
  std::string_view what;
  fs::path source = fs::path(__FILE__).parent_path() / "data" / "font8.txt";
  fs::path menu_file, misc_file;
  long menu_nr = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--font" && i + 1 < argc) {
      source = argv[++i];
    } else if (a == "--png" && i + 1 < argc) {
      png_out = argv[++i];
      check_output_path(png_out);
    } else if (a == "--dialog" && what.empty()) {
      // zview --dialog KIND: the kind follows.
    } else if (what.empty() && (a == "alert" || a == "input" || a == "buttons")) {
      what = a;
    } else if (what.empty() && (a == "menu" || a == "--menu") && i + 1 < argc) {
      what = "menu";
      menu_file = argv[++i];
    } else if (a == "--id" && i + 1 < argc) {
      if (!parse_number(argv[++i], 0, 32767, menu_nr)) {
        std::fprintf(stderr, "zdialog: not a menu number: %s\n%s", argv[i], kUsage);
        return 2;
      }
    } else if (a == "--misc" && i + 1 < argc) {
      misc_file = argv[++i];
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (what.empty() || (what == "menu") != (menu_nr >= 0)) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  font f;
  load_font_source(f, source);
  pc::boot();
  if (!png_out.empty()) pc::display::set_window_wanted(false);
  start_library_in_scratch(0);
  if (graphics_init(1, 320) != 1) fail("no graphics");
  mouse_init();
  set_colours();
  paint_desk();
  // The picture written holds no cursor.
  if (png_out.empty()) mouse_show();
  else set_poll_hook(write_png_and_end);
  f.set_colour(0, 15);
  // The tool has no library with the standard images: the arrows of image lists are drawn here.
  item_sheet::make_arrows(menu_standard_images);

  if (what == "alert") {
    for (;;) {
      const int r = alert_menu(PLACE_CENTRE, PLACE_CENTRE, &f, nullptr, nullptr, POLL_RIGHT, 0,
                               "Ein Standarddialog|~4~mit drei Kn\x94pfen", "Eins|Zwei|~1~Drei");
      print_result(r);
      if (r == 0) break;
    }
  } else if (what == "menu") {
    menumiscs styles;
    menumiscs* misc = nullptr;
    if (!misc_file.empty()) {
      std::FILE* q = std::fopen(misc_file.c_str(), "rb");
      fs::path texts = misc_file;
      texts.replace_extension(".QZT");
      std::FILE* t = std::fopen(texts.c_str(), "rb");
      if (!q || !t) {
        if (q) std::fclose(q);
        if (t) std::fclose(t);
        fail("%s: cannot be read with its texts (%s)", misc_file.string().c_str(), texts.string().c_str());
      }
      const int32_t ok = styles.read(q, t);
      std::fclose(q);
      std::fclose(t);
      if (!ok) fail("%s: damaged menu miscellany", misc_file.string().c_str());
      misc = &styles;
    }
    std::FILE* m = std::fopen(menu_file.c_str(), "rb");
    if (!m) fail("%s: cannot be read", menu_file.string().c_str());
    menus list;
    const bool ok = list.load_stream(m, &f, &f, &f, misc) == list.count() && list.count() > 0;
    std::fclose(m);
    if (!ok) fail("%s: not a menu list, or a damaged one", menu_file.string().c_str());
    if (menu_nr >= list.count()) fail("%s has %d menus", menu_file.string().c_str(), int(list.count()));
    menu& shown = *list.get(int16_t(menu_nr));
    shown.show(1);
    for (;;) {
      const int r = shown.wait_select(POLL_RIGHT);
      print_result(r);
      if (r == 0) break;
    }
    shown.hide();
  } else if (what == "input") {
    char text[21] = "";
    const int r = input_menu(PLACE_CENTRE, PLACE_CENTRE, 160, &f, nullptr, nullptr, text, sizeof text, 0, 88,
                             "Dein Name?");
    std::printf("%d %s\n", r, pc::input::cp437_to_utf8(text).c_str());
  } else {
    menu grid;
    make_2d_menu(grid, PLACE_CENTRE, PLACE_CENTRE, &f, nullptr, 3, 6,   //
                 MAKE_BUTTON, 1, 0, 0, 0, "Eins", MAKE_BUTTON, 2, 0, 1, 0, "Zwei", MAKE_BUTTON, 3, 0, 2, 0, "Drei",
                 MAKE_TOGGLE, 4, 0, 0, 1, "Vier", MAKE_BUTTON, 5, 0, 1, 1, "F\x81nf", MAKE_BUTTON, 6, 0, 2, 1,
                 "Sechs");
    grid.show(1);
    for (;;) {
      const int r = grid.wait_select(POLL_RIGHT);
      print_result(r);
      if (r == 0) break;
    }
    grid.hide();
  }
  mouse_hide();
  restore_text_mode();
  return 0;
}
