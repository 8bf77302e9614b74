// Shared by the scene tests: the machine of the object tests with the library started, graphics on,
// the mouse driver and the engine's timer installed; a scene's driving loop; video memory read back.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "anim_fixture.h"
#include "aniscr/aniscr.h"
#include "aniscr/rtime.h"
#include "engine/core/qzstdfnc.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzmode.h"
#include "engine/video/qzscrn.h"
#include "platform/irq.h"
#include "platform/pc.h"
#include "platform/present.h"
#include "platform/vga.h"

namespace scene_test {

using anim_test::Exited;

// A world-sized linear picture: colour (x / 8 + y / 8) % 16 + 16, or one colour.
inline void fill_world(screenbase& s, uint16_t w, uint16_t h, int colour = -1) {
  s.generate(w, h, SCREEN_LINEAR);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      s.planes[0][size_t(y) * w + size_t(x)] = colour >= 0 ? uint8_t(colour) : uint8_t((x / 8 + y / 8) % 16 + 16);
}

class SceneTest : public anim_test::AnimTest {
 protected:
  void SetUp() override {
    AnimTest::SetUp();
    vexil_lib_init(1, nullptr, nullptr);
    pc::display::set_window_wanted(false);
    graphics_init(0, 0);
    mouse_init();
    int_prep();
    int_on();
  }
  void TearDown() override {
    scene.kill();
    int_off();
    mouse_reset_state();
    restore_text_mode();
    video_mode_reset();
    AnimTest::TearDown();
  }

  // The library's debug log (the started library writes it under its own name).
  std::string scene_log() const {
    std::ifstream f(pc::dos::host_path(vexil_lib.log_name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // f must end the program with status 1 and a message holding text, shown and logged.
  void expect_scene_fatal(const std::function<void()>& f, const std::string& text) {
    console.clear();
    try {
      f();
    } catch (const Exited& e) {
      EXPECT_EQ(e.status, 1);
      EXPECT_NE(console.find(text), std::string::npos) << console;
      EXPECT_NE(scene_log().find("ERROR: " + text), std::string::npos) << scene_log();
      return;
    }
    ADD_FAILURE() << "the program did not end: " << text;
  }

  // One pixel of mode X video memory with the scene's stride.
  uint8_t vram(int x, int y) const {
    return pc::vga::plane(x & 3)[size_t(y) * (scene.page_width / 4) + size_t(x / 4)];
  }

  // Until the timer's next interrupt in scroll mode has passed.
  void next_retrace() {
    scroll_control.retrace_passed.store(0);
    while (!scroll_control.retrace_passed.load()) pc::poll();
  }

  // The driving loop of a screen for `frames` frames: at each retrace the mouse poll and `scroll`
  // (edge_scroll when none is given), at each frame due the rebuild, the overlays and the flip,
  // then `each_frame`. `each_retrace` sees every retrace before anything else.
  void run_frames(int frames, const std::function<int16_t()>& scroll = nullptr,
                  const std::function<void()>& each_frame = nullptr,
                  const std::function<void()>& each_retrace = nullptr) {
    int done = 0;
    while (done < frames) {
      if (!scroll_control.retrace_passed.load()) {
        pc::poll();
        continue;
      }
      if (each_retrace) each_retrace();
      poll_mouse();
      if (scroll)
        scroll();
      else
        scene.edge_scroll();
      scroll_control.retrace_passed.store(0);
      if (scroll_control.frame_due.load()) {
        scroll_control.frame_due.store(0);
        scene.update();
        scene.draw_overlays();
        scene.flip_page();
        ++done;
        if (each_frame) each_frame();
      }
      scene.frame_hook();
    }
  }

  aniscr scene;
};

}  // namespace scene_test
