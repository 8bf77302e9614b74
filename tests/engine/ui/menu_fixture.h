// The menu tests' machine: the input tests' one (mode X 320 x 200, the mouse started with its cursor
// hidden) with a test font, the standard images written as STDMENUB.QZI and menu_init run; helpers
// that build menus and click.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "engine/ui/qzanim.h"
#include "engine/ui/qzmenu1.h"
#include "engine/ui/qzmenu2.h"
#include "engine/ui/qzmenu3.h"
#include "engine/ui/qzmenu4.h"
#include "engine/ui/qzmenu5.h"
#include "engine/video/qzimg.h"
#include "tests/engine/ui/ui_fixture.h"

namespace menu_test {

class MenuTest : public ui_test::UiTest {
 protected:
  font f;

  void SetUp() override {
    UiTest::SetUp();
    menu_state_reset();
    menu_module_reset();
    ui_test::make_test_font(f);
    write_standard_images();
    ASSERT_EQ(menu_init(nullptr, nullptr), 1);
    menu_anim_install();
  }

  void TearDown() override {
    menu_module_reset();
    menu_state_reset();
    set_poll_hook(nullptr);
    UiTest::TearDown();
  }

  // Arrows 7 x 7 (left, right, up, down), each a square of its own colour with a dark centre.
  void write_standard_images() {
    images list;
    list.add(4);
    for (int16_t i = 0; i < 4; ++i) {
      std::vector<uint8_t> px(49, uint8_t(60 + i));
      px[24] = 1;
      ASSERT_EQ(list.get(i)->set_data(px.data(), 7, 7, IMG_RAW), 1);
    }
    std::FILE* file = pc::dos::fopen("C:\\STDMENUB.QZI", "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(list.write(file), 1);
    std::fclose(file);
  }

  // The whole frame buffer (every line of the virtual screen).
  static std::vector<uint8_t> frame_buffer() {
    std::vector<uint8_t> v;
    v.reserve(size_t(draw_state.virtual_width) * draw_state.virtual_height);
    for (int y = 0; y < int(draw_state.virtual_height); ++y)
      for (int x = 0; x < int(draw_state.virtual_width); ++x) v.push_back(plane_pixel(x, y));
    return v;
  }

  // A push (or other type) box text with the test font.
  boxtextmitem& add_button(menu& m, int16_t id, int16_t x, int16_t y, int16_t w, int16_t h, const char* text,
                           uint8_t type = MITEM_PUSH) {
    m.add_boxtext(1);
    boxtextmitem& b = *m.boxtexts.back();
    b.assign(m.style, x, y, w, h, type, &f, 15, 0, 1, FONT_ALIGN_CENTRE, text);
    b.id = id;
    return b;
  }

  // A menu of inner size w x h in the default style with its outer corner at (x, y).
  void make_menu_at(menu& m, int16_t x, int16_t y, int16_t w, int16_t h, const char* name = "TEST") {
    m.set_boxstyles(menu_styles.default_style, menu_styles.default_style);
    m.set_size(w, h);
    m.place(x, y);
    m.movable = 1;
    m.set_name(name);
  }

  // A click that reaches the program as code 1 while still held (the release follows 100 ms later).
  void click_at(int x, int y, uint64_t at_ms = 20, const char* button = "left") {
    play("at " + std::to_string(at_ms) + " click " + button + " " + std::to_string(x) + " " + std::to_string(y) +
         "\n");
  }
  // The machine's time base moved to now, for a further script.
  void rebase() { base_ms = pc::clocks_to_ms(pc::now()) + 10; }

  // The fatal message of a call that ends the program ("" when it returns). No exit handler runs, so
  // graphics stay on and several fatal paths can be tried in one test.
  std::string fatal_of(const std::function<void()>& fn) {
    pc::reset_exit_handlers();
    vexil_lib.exiting = 0;
    error_state.deferred[0] = '\0';
    if (exit_status(fn) != 1) return "";
    return error_state.deferred;
  }
};

}  // namespace menu_test
