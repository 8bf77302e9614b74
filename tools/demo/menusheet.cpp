/*
 * Draws the menus of a built tree with the engine's own code and saves each as a PNG, so that they
 * can be looked at without running the game. It points the DOS layer at the tree, opens the
 * picture and main libraries, enters the graphics mode and loads the fonts, in that order. Then
 * each menu with items is shown over its background, captured and hidden again. A tree that lacks
 * a needed library, font or background gives 0 and no error.
 */
#include "tools/demo/menusheet.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "engine/core/qzres.h"
#include "engine/ui/qzmenu1.h"
#include "engine/ui/qzmenu4.h"
#include "engine/ui/qzmenu6.h"
#include "engine/video/qzfnt.h"
#include "engine/video/qzmode.h"
#include "engine/video/qzpal.h"
#include "engine/video/qzpic.h"
#include "platform/pc.h"
#include "platform/present.h"

namespace demo {

namespace {

// The start-up's fonts and their colours: id, then (plane, colour) pairs.
struct FontSetup {
  int16_t id;
  int plane1, colour1, plane2, colour2;
};
constexpr FontSetup kFonts[5] = {{21, 1, 253, 0, 0}, {20, 2, 253, 0, 0}, {18, 3, 247, 0, 0}, {410, 1, 240, 0, 0},
                                 {500, 1, 253, 2, 240}};

// The picture a menu of the game's list is shown over; the dialog background for the others.
int16_t background_of(int16_t list, int16_t menu_nr) {
  // The table holds for menus of list 39: its menu 13 gets picture 67, while menu 13 of list 23
  // gets picture 9.
  static const struct {
    int16_t menu, picture;
  } kBackgrounds[] = {{13, 67}, {9, 20}, {29, 17}, {30, 17}, {40, 84}, {32, 84}, {28, 32}, {36, 12}, {37, 12}, {92, 85}};
  if (list == 39)
    for (const auto& b : kBackgrounds)
      if (b.menu == menu_nr) return b.picture;
  return 9;
}

bool draw_background(qzres& pics, palette& pal, int16_t id) {
  // A picture missing from the library is replaced by the dialog background; the result is false
  // when that is missing too or the chosen picture does not load.
  if (pics.find_id(id) < 0) id = 9;
  if (pics.find_id(id) < 0) return false;
  std::FILE* f = pics.seek_id(id);
  const int32_t ok = SCR_load_pic_stream(0, 0, f, &pal);
  std::fclose(f);
  return ok != 0;
}

}  // namespace

int write_menu_sheets(const std::string& game_dir, const std::string& out_dir, std::string& err) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(out_dir, ec);
  pc::dos::set_root(game_dir);
  pc::dos::chdir("C:\\");
  // A tree without the libraries, fonts or background the menus need has no menus to show.
  if (!pc::dos::exists("C:\\RES\\ZEMOMAIN.QZR") || !pc::dos::exists("C:\\RES\\ZEMOPICS.QZR")) return 0;
  qzres pics;
  if (!pics.open("C:\\RES\\ZEMOPICS") || !main_resource.open("C:\\RES\\ZEMOMAIN")) {
    err = "a library does not open";
    return -1;
  }
  if (pics.find_id(9) < 0) return 0;
  graphics_init(1, 320);
  std::unique_ptr<font> fonts[5];
  for (int i = 0; i < 5; ++i) {
    // One missing font is enough to count the tree as having no menus; the library is closed and
    // the text mode restored before leaving.
    if (main_resource.find_id(kFonts[i].id) < 0) {
      main_resource.close();
      restore_text_mode();
      return 0;
    }
    fonts[i] = std::make_unique<font>();
    fonts[i]->load(kFonts[i].id);
    fonts[i]->set_colour(kFonts[i].plane1, uint8_t(kFonts[i].colour1));
    // A plane2 of 0 means there is no second plane to colour. Of the five only font 500 has one:
    // plane 1 gets colour 253, plane 2 colour 240.
    if (kFonts[i].plane2) fonts[i]->set_colour(kFonts[i].plane2, uint8_t(kFonts[i].colour2));
  }
  const struct {
    int16_t list, styles, texts;
  } lists[] = {{39, 135, 134}, {23, 32, 33}};
  int written = 0;
  palette pal;
  for (const auto& l : lists) {
    if (main_resource.find_id(l.list) < 0 || main_resource.find_id(l.styles) < 0 || main_resource.find_id(l.texts) < 0)
      continue;
    // misc is declared before list because list is given its address; locals are destroyed in
    // reverse order, so misc outlives the list.
    menumiscs misc;
    misc.load(l.styles, l.texts);
    misc.styles[2].bevel = 0;
    misc.styles[2].frame_w = 0;
    misc.styles[2].frame_h = 0;
    menus list;
    list.load(l.list, fonts[0].get(), fonts[1].get(), fonts[2].get(), &misc, fonts[2].get(),
              l.list == 39 ? fonts[4].get() : nullptr, nullptr);
    for (int16_t n = 0; n < list.count(); ++n) {
      menu& m = *list.get(n);
      // Animations are not looked at, so a menu that holds nothing else is skipped as empty.
      // Skipped menus leave gaps in the file numbers.
      if (m.boxtexts.empty() && m.boxtextlists.empty() && m.inputs.empty() && m.boximages.empty() &&
          m.textlists.empty() && m.imagelists.empty())
        continue;
      if (!draw_background(pics, pal, background_of(l.list, n))) {
        err = "picture 9 missing";
        return -1;
      }
      pal.set();
      // The menu must be drawn after the background, which would cover it, and before present
      // takes the frame that is written to the file.
      m.show(0);
      pc::video::Frame frame;
      pc::video::present(frame);
      char name[64];
      std::snprintf(name, sizeof name, "/menus-%02d-%02d.png", int(l.list), int(n));
      if (!pc::video::write_png(out_dir + name, frame)) {
        err = out_dir + name + ": cannot be written";
        return -1;
      }
      m.hide();
      ++written;
    }
  }
  main_resource.close();
  restore_text_mode();
  return written;
}

}  // namespace demo
