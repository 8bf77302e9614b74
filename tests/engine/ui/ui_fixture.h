// The input tests' machine: the library started, graphics in mode X 320 x 200, the mouse started
// with its cursor hidden, the console captured and the exit caught; the mouse driven through the
// window's pointer queue (one button change a poll) or timed script events.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/qzerror.h"
#include "engine/core/qzstdfnc.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzfnt.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzmode.h"
#include "platform/input_script.h"
#include "platform/mouse.h"
#include "platform/pc.h"
#include "platform/present.h"
#include "platform/vga.h"
#include "tests/support/zemo_test.h"

namespace ui_test {

namespace fs = std::filesystem;

using zemo_test::Exited;

class UiTest : public zemo_test::DisplayTest {
 protected:
  UiTest() : DisplayTest("input") {}

  void SetUp() override {
    DisplayTest::SetUp();
    pc::keyboard::clear();
    pc::keyboard::set_shift_flags(0);
    pc::input::play({});
    pc::mouse::reset();
    mouse_reset_state();
    vexil_lib_init(SEVERE_EXIT_LEVEL, nullptr, nullptr);
    ASSERT_EQ(graphics_init(1, 320), 1);
    ASSERT_EQ(mouse_init(), 1);
    base_ms = pc::clocks_to_ms(pc::now()) + 10;
  }

  void TearDown() override {
    mouse_reset_state();
    pc::input::play({});
    pc::mouse::reset();
    pc::keyboard::clear();
    pc::keyboard::set_shift_flags(0);
    DisplayTest::TearDown();
  }

  // Script events with times counted from base_ms.
  void play(const std::string& script) {
    std::vector<pc::input::Event> ev;
    std::string error;
    ASSERT_TRUE(pc::input::parse(script, ev, error)) << error;
    for (auto& e : ev) e.ms += base_ms;
    pc::input::play(ev);
  }
  uint64_t since_base_ms() const { return pc::clocks_to_ms(pc::now()) - base_ms; }

  // The mouse to a screen position, seen by one poll.
  static int32_t move(int x, int y) {
    pc::mouse::host_motion(x, y);
    return poll_input();
  }

  // The exit status when f ends the program, -1 when it returns.
  static int exit_status(const std::function<void()>& f) { return zemo_test::status_if_exits(f); }
  // The error text of a call that ends the program, "" when it returns or ends otherwise. The exit
  // handlers are dropped first, so that several ends can follow one another.
  static std::string fatal_of(const std::function<void()>& fn) {
    pc::reset_exit_handlers();
    vexil_lib.exiting = 0;
    error_state.deferred[0] = '\0';
    if (exit_status(fn) != 1) return "";
    return error_state.deferred;
  }
  static bool ends_with(const std::function<void()>& fn, const std::string& text) {
    const std::string d = fatal_of(fn);
    if (d.find(text) != std::string::npos) return true;
    ADD_FAILURE() << "wanted \"" << text << "\", got \"" << d << "\"";
    return false;
  }

  // Mode X pixels straight from and into the planes (the drawing routines' port traffic would make
  // whole-screen comparisons slow).
  static uint8_t& plane_pixel(int x, int y) {
    return pc::vga::plane(x & 3)[size_t(y) * draw_state.bytes_per_line + size_t(x / 4)];
  }
  // The visible screen.
  static std::vector<uint8_t> screen() {
    std::vector<uint8_t> v;
    v.reserve(size_t(screen_state.screen_width) * screen_state.screen_height);
    for (int y = 0; y < int(screen_state.screen_height); ++y)
      for (int x = 0; x < int(screen_state.screen_width); ++x)
        v.push_back(plane_pixel(draw_state.origin_x + x, draw_state.origin_y + y));
    return v;
  }
  // A frame buffer of varied colours (1..239, none of the cursor's) over the whole virtual screen.
  static uint8_t pattern(int x, int y) { return uint8_t((x * 7 + y * 13) % 239 + 1); }
  static void paint_pattern() {
    for (int y = 0; y < int(draw_state.virtual_height); ++y)
      for (int x = 0; x < int(draw_state.virtual_width); ++x) plane_pixel(x, y) = pattern(x, y);
  }

  uint64_t base_ms = 0;
};

// A font of every code from 0x20 up: glyph c is w x h with a full top row and c's bits below it, so
// that two characters never look alike.
inline void make_test_font(font& f, uint8_t w = 4, uint8_t h = 6, uint8_t colour = 15) {
  f.free();
  f.set_colour(0, colour);
  for (int c = 0x20; c < 0x100; ++c) {
    std::vector<uint8_t> bits(size_t(w) * h, 0);
    for (int x = 0; x < w; ++x) bits[size_t(x)] = 1;
    for (int i = 0; i < 8 && w + i < w * h; ++i) bits[size_t(w + i)] = (c >> i) & 1;
    std::vector<uint8_t> plane((size_t(w) * h + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i)
      if (bits[i]) plane[i / 8] |= uint8_t(0x80 >> (i % 8));
    f.set_glyph(uint8_t(c), w, h, 1, plane.data());
  }
}

}  // namespace ui_test
