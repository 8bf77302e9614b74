// Films with sound: the pace without and with a sample, a click ending the film; the click-sound
// list and the hook set_menu_sounds installs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/qztimer.h"
#include "engine/ui/qzflcsnd.h"
#include "engine/video/qzflc.h"
#include "engine/video/qzflcw.h"
#include "sound/acmus.h"
#include "tests/engine/ui/ui_fixture.h"
#include "tests/engine/video/film_fixture.h"

namespace {

using film_test::Bytes;

class FlcSound : public ui_test::UiTest {
 protected:
  static constexpr int kW = 40, kH = 20, kFrames = 6;

  void SetUp() override {
    UiTest::SetUp();
    const char* dirs[kSoundDirs] = {"SOUND\\", "SOUND\\", "SOUND\\", "SOUND\\"};
    sound_set_dirs(dirs);
    std::filesystem::create_directories(root / "SOUND");
    // A film without colours, so only the frame waits take retraces.
    flcw_options o;
    o.width = kW;
    o.height = kH;
    o.speed = 70;
    std::vector<flcw_frame> frames(kFrames);
    for (int k = 0; k < kFrames; ++k) frames[size_t(k)].pixels = film_test::picture(kW, kH, k);
    Bytes film;
    std::string error;
    ASSERT_TRUE(flc_encode(o, frames, film, error)) << error;
    put("INTRO.FLC", film);
  }
  void put(const std::string& name, const Bytes& b) {
    std::ofstream(root / name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }
  static std::FILE* film() { return pc::dos::fopen("C:\\INTRO.FLC", "rb"); }
  // The film's rectangle at the top-left of the screen.
  static Bytes shown() {
    Bytes v;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) v.push_back(plane_pixel(x, y));
    return v;
  }
  static uint64_t retrace() { return pc::vga::frame_index(pc::now()); }
  // The exit status of a fatal error in f; the library's exit handler has run then, and is taken as
  // not running again so that the next fatal error ends the program too.
  static int fatal_status(const std::function<void()>& f) {
    const int status = exit_status(f);
    vexil_lib.exiting = 0;
    return status;
  }
};

TEST_F(FlcSound, WithoutASampleEveryFrameWaitsTheFilmsFrameTime) {
  for (const char* name : {static_cast<const char*>(nullptr), "NOWAV"}) {
    SCOPED_TRACE(name ? name : "no name");
    const uint64_t before = retrace();
    play_flc_with_sound(0, 0, film(), name, 1);
    EXPECT_EQ(retrace() - before, uint64_t(kFrames * 4));   // speed 70: 4 retraces a frame
    // Streamed: frame n shows chunk n - 1, so the last frame shows the last chunk but one.
    EXPECT_EQ(shown(), film_test::picture(kW, kH, kFrames - 2));
  }
}

TEST_F(FlcSound, WithASampleTheFilmRunsAtTenFramesASecondByTheSoundClock) {
  put("SOUND/INTRO.WAV", Bytes(64, 0));
  // The timer interrupt drives the sound clock.
  ASSERT_EQ(timer_install(), 1);
  uint64_t before = pc::now();
  play_flc_with_sound(0, 0, film(), "INTRO", 1);
  uint64_t ms = pc::clocks_to_ms(pc::now() - before);
  timer_remove();
  EXPECT_GE(ms, uint64_t(kFrames * 100));
  EXPECT_LT(ms, uint64_t(kFrames * 100 + 20));
  EXPECT_EQ(shown(), film_test::picture(kW, kH, kFrames - 2));
  // Without a timer the clock stands: each frame waits half a second of machine time, no more.
  before = pc::now();
  play_flc_with_sound(0, 0, film(), "INTRO", 1);
  ms = pc::clocks_to_ms(pc::now() - before);
  EXPECT_GE(ms, uint64_t(kFrames * 500));
  EXPECT_LT(ms, uint64_t(kFrames * 520));
}

TEST_F(FlcSound, AClickEndsTheFilmAfterTheFrameItCameIn) {
  // The press is seen by the first poll, the release (the click's code) by the second.
  pc::mouse::host_button(0, true);
  pc::mouse::host_button(0, false);
  const uint64_t before = retrace();
  play_flc_with_sound(0, 0, film(), nullptr, 1);
  EXPECT_EQ(retrace() - before, 4u);   // one frame time, after frame 0
  EXPECT_EQ(shown(), film_test::picture(kW, kH, 0));
}

TEST_F(FlcSound, AFilmThatCannotBeOpenedIsFatal) {
  put("BAD.FLC", Bytes(200, 0));
  // The header's wrong magic ends the program at the severe exit level already.
  EXPECT_EQ(fatal_status([] { play_flc_with_sound(0, 0, pc::dos::fopen("C:\\BAD.FLC", "rb"), nullptr, 1); }), 1);
  vexil_lib.exit_level = 0;
  EXPECT_EQ(fatal_status([] { play_flc_with_sound(0, 0, pc::dos::fopen("C:\\BAD.FLC", "rb"), nullptr, 1); }), 1);
  EXPECT_NE(std::string(error_state.deferred).find("Couldn't open flc file"), std::string::npos) << error_state.deferred;
}

// ---------------------------------------------------------------- click sounds

TEST_F(FlcSound, SoundFileListsReadWriteAndRefuseDamagedFiles) {
  put("ICONS.SRF", Bytes{'3', '\r', '\n', 'K', 'L', 'I', 'C', 'K', '.', 'W', 'A', 'V', ' ', 'T', 'U', 'E', 'R',
                         '\t', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', '\n'});
  soundfiles list;
  std::FILE* f = pc::dos::fopen("C:\\ICONS.SRF", "rb");
  ASSERT_EQ(list.read(f), 1);
  std::fclose(f);
  ASSERT_EQ(list.count(), 3);
  EXPECT_STREQ(list.name(0), "KLICK.WAV");
  EXPECT_STREQ(list.name(2), "ABCDEFGHIJKL");
  EXPECT_EQ(list.name(3), nullptr);
  f = pc::dos::fopen("C:\\OUT.SRF", "wb");
  ASSERT_EQ(list.write(f), 1);
  std::fclose(f);
  std::ifstream in(root / "OUT.SRF", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "3\r\nKLICK.WAV\r\nTUER\r\nABCDEFGHIJKL\r\n");

  list.kill(1);
  EXPECT_STREQ(list.name(1), "ABCDEFGHIJKL");
  EXPECT_EQ(fatal_status([&] { list.kill(2); }), 1);
  EXPECT_NE(std::string(error_state.deferred).find("Killing illegal soundfile"), std::string::npos);
  EXPECT_EQ(fatal_status([&] { list.add("ABCDEFGHIJKLM"); }), 1);
  EXPECT_NE(std::string(error_state.deferred).find("Soundfile name too lang (MAX 12)"), std::string::npos);
  list.clear();
  for (int i = 0; i < 300; ++i) list.add("X");
  EXPECT_EQ(list.count(), SOUNDFILES_MAX);

  // More than 255 names, a name of 13 characters, fewer names than the count, no count.
  for (const char* text : {"256 A", "1 ABCDEFGHIJKLM", "3 A B", "", "-1"}) {
    SCOPED_TRACE(text);
    put("D.SRF", Bytes(text, text + std::strlen(text)));
    vexil_lib.exit_level = SEVERE_EXIT_LEVEL;
    std::FILE* d = pc::dos::fopen("C:\\D.SRF", "rb");
    EXPECT_EQ(fatal_status([&] { list.read(d); }), 1);
    EXPECT_EQ(std::string(error_state.deferred), "\r\nERROR ( 3:" + std::string(error_class_text(ERR_FORMAT)) +
                                                     ")\r\nsoundfiles\r\n");
    std::rewind(d);
    vexil_lib.exit_level = 0;
    EXPECT_EQ(list.read(d), 0);
    EXPECT_EQ(list.count(), 0);
    std::fclose(d);
  }
}

TEST_F(FlcSound, SetMenuSoundsInstallsTheClickSoundHook) {
  put("ICONS.SRF", Bytes{'2', ' ', 'K', 'L', 'I', 'C', 'K', '.', 'W', 'A', 'V', ' ', 'T', 'U', 'E', 'R'});
  menu_click_sound_hook = nullptr;
  set_menu_sounds(pc::dos::fopen("C:\\ICONS.SRF", "rb"), 3);
  EXPECT_EQ(menu_click_sound_hook, &menu_click_sound);
  ASSERT_EQ(menu_sounds.count(), 2);
  // Numbers outside the list only reap; those inside play (silently here: no sound card).
  for (int32_t n : {0, 1, 2, 3, -5, 255}) menu_click_sound_hook(n);
}

}  // namespace
