// Shared by the printing and reading-screen tests: fixed-width fonts as the game's fonts 1, 2 and 3
// (10 x 14, 6 x 10 and 4 x 8 pixels a character; '-' a bar on the middle line), a pictures
// library of plain pages (10 colour 1, 11 colour 2, the filler 33 colour 3) and the three page
// buttons in the first animation library.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "aniscr/rtime.h"
#include "engine/core/qzres.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzmode.h"
#include "engine/video/qzfnt.h"
#include "engine/video/qzpic.h"
#include "engine/video/qzscrn.h"
#include "game/frame/zeglobal.h"
#include "game/media/zepaper.h"
#include "platform/input_script.h"
#include "platform/pc.h"
#include "tests/aniscr/anim_fixture.h"
#include "tests/game/game_fixture.h"

namespace paper_test {

using zemo_test::Bytes;

// Every printable character a filled block of w x h ('-' only its middle line).
inline void fixed_font(font& f, int w, int h) {
  std::ostringstream s;
  s << "height " << h << "\n";
  for (int c = 32; c < 127; ++c) {
    s << "char " << c << "\n";
    for (int y = 0; y < h; ++y) {
      const bool on = c != ' ' && (c != '-' || y == h / 2);
      s << std::string(size_t(w), on ? '#' : '.') << "\n";
    }
  }
  uint8_t type = 0;
  std::string error;
  ASSERT_TRUE(font_parse_source(s.str(), f, type, error)) << error;
}

// A picture file (palette chunk and body) of w x h in one colour, written as C:\NAME; grey colours.
inline void picture_file(uint16_t w, uint16_t h, uint8_t c, const std::string& name) {
  screenbase s;
  s.generate(w, h, SCREEN_LINEAR);
  std::memset(s.planes[0], c, s.memory_size());
  palette pal;
  for (int i = 0; i < 240; ++i) pal.colours[3 * i] = pal.colours[3 * i + 1] = pal.colours[3 * i + 2] = uint8_t(i / 4);
  s.on();
  SCR_save_pic_file(0, 0, int16_t(w), int16_t(h), ("C:\\" + name).c_str(), &pal, 0);
  s.off();
}

class PaperTest : public game_test::GameTest {
 protected:
  explicit PaperTest(std::string prefix = "gpaper") : GameTest(std::move(prefix)) {}

  void SetUp() override {
    GameTest::SetUp();
    fixed_font(Font[1], 10, 14);
    fixed_font(Font[2], 6, 10);
    fixed_font(Font[3], 4, 8);
    open_pictures();
  }
  void TearDown() override {
    ResPics.close();
    ResAni1.close();
    GameTest::TearDown();
  }

  // The pages 10 and 11 and the filler 33 (320 x 400), the comparison's 65 and the ranking's 66
  // (320 x 200) and the TV set 72.
  void open_pictures() {
    std::vector<std::pair<int16_t, Bytes>> entries;
    const struct {
      int16_t id;
      uint8_t colour;
      uint16_t h;
    } pics[] = {{10, 1, 400}, {11, 2, 400}, {33, 3, 400}, {65, 4, 200}, {66, 6, 200}, {72, 8, 200}};
    for (const auto& p : pics) {
      picture_file(320, p.h, p.colour, "P.QZP");
      entries.emplace_back(p.id, zemo_test::read_bytes(root / "P.QZP"));
    }
    open_res(ResPics, "PICS", entries, ".QZP");
  }
  // A library C:\NAME.QZR of these entries, opened as r.
  void open_res(qzres& r, const std::string& name, const std::vector<std::pair<int16_t, Bytes>>& entries,
                const char* suffix) {
    zemo_test::write_bytes(root / (name + ".QZR"), zemo_test::library_bytes(entries, "E", suffix));
    ASSERT_EQ(r.open(("C:\\" + name).c_str()), 1);
  }

  // An article of the newspaper's section, dated today unless told otherwise.
  NewspaperArticleNode& add(int16_t section, const std::string& text, uint8_t frame = 2, int16_t key = -1,
                            int days_ahead = 0) {
    Date d = GameStatus->date;
    for (int i = 0; i < days_ahead; ++i) d.Increment();
    NewsPaper->AddArticle(section, d, text.c_str(), -1, 1, frame, key, ArticleDefaultDays());
    return *NewsPaper->sections[section].articles.back();
  }

  // The pixels of an image drawn opaque onto a linear surface of its size.
  static std::vector<uint8_t> pixels(image& img) {
    screenbase s;
    s.generate(img.width, img.height, SCREEN_LINEAR);
    s.on();
    img.put(0, 0, 0);
    s.off();
    return std::vector<uint8_t>(s.planes[0], s.planes[0] + size_t(img.width) * img.height);
  }
};

// A QZA set of one image of w x h in colour c with n sequences of that image.
inline Bytes anires_bytes(int n, uint16_t w, uint16_t h, uint8_t c) {
  std::vector<Bytes> seqs(size_t(n), anim_test::sequence_record(0, {{0, 0, 0}}));
  return anim_test::qza_bytes(anim_test::list_bytes({anim_test::image_record(w, h, c)}), seqs);
}
// An image list of n images of w x h, image i in colour c + i.
inline Bytes list_bytes(int n, uint16_t w, uint16_t h, uint8_t c) {
  std::vector<Bytes> records;
  for (int i = 0; i < n; ++i) records.push_back(anim_test::image_record(w, h, uint8_t(c + i)));
  return anim_test::list_bytes(records);
}

// PaperTest with graphics in the game's mode, the mouse and the engine's timer, as the screens run.
class ScreenTest : public PaperTest {
 protected:
  void SetUp() override {
    PaperTest::SetUp();
    vexil_lib_init(1, nullptr, nullptr);
    pc::display::set_window_wanted(false);
    graphics_init(1, 320);
    mouse_init();
    int_prep();
    int_on();
  }
  void TearDown() override {
    Scene.kill();
    int_off();
    mouse_reset_state();
    restore_text_mode();
    video_mode_reset();
    PaperTest::TearDown();
  }

  // Clicks at these screen points, one every gap ms from now on.
  void clicks(const std::vector<std::tuple<const char*, int, int>>& list, int gap = 400) {
    const uint64_t t0 = pc::clocks_to_ms(pc::now());
    std::string script;
    int k = 1;
    for (auto [button, x, y] : list) {
      char line[96];
      std::snprintf(line, sizeof line, "at %llu click %s %d %d\n", (unsigned long long)(t0 + uint64_t(gap * k++)),
                    button, x, y);
      script += line;
    }
    std::vector<pc::input::Event> events;
    std::string error;
    ASSERT_TRUE(pc::input::parse(script, events, error)) << error;
    pc::input::play(events);
  }
};

}  // namespace paper_test
