// The UltraSound driver heard at the machine's output: a PCM tone through the digital voices, a
// note on our sine patch, and everything given back at shutdown.
#include <fstream>
#include <iterator>

#include "gus_fixture.h"

namespace sound_test {
namespace {

TEST_F(GusTest, APcmToneComesOutAtTheCardsRateAndShutdownGivesEverythingBack) {
  write_file("SOUND/TONE.WAV", tone_wav(2, 1000));
  const uint8_t masks[2] = {pc::irq::pic_mask(0), pc::irq::pic_mask(1)};
  const pc::irq::Handler vectors[2] = {pc::irq::get_vector(0x0D), pc::irq::get_vector(0x1C)};
  // 8-bit data, and 16-bit data with "16bit".
  for (const char* extra : {"", "16bit\n"}) {
    SCOPED_TRACE(extra);
    pc::sound::set_mix_tap(true);
    ASSERT_EQ(start(std::string(kGusCfg) + extra), 1);
    EXPECT_EQ(sound_config.out_16bit, extra[0] ? 1 : 0);
    EXPECT_EQ(gus_state.active_voices, 24);
    EXPECT_EQ(GusVoiceRate(), 25725u);
    ASSERT_EQ(sample_play("TONE", 0), 1);
    run(1.7);
    const Heard h = hear(pc::sound::mix_tap(), 0.5, 1.6);
    // 22050 Hz at 25725 Hz voices: a step of 439/512, 22057 samples a second; the chip leaves out
    // the sample at the end address when the buffer loops back, one in each 1 KB: 1001.3 Hz.
    const double expect = extra[0] ? 1000.3 * 1024 / 1022 : 1001.3;
    EXPECT_NEAR(h.hz, expect, 0.5);
    EXPECT_GT(h.rms, 0.1);
    sound_shutdown();
    sound_configured = 0;
    pc::sound::set_mix_tap(false);
    EXPECT_EQ(pc::dpmi::locked_ranges().size(), baseline);
    EXPECT_EQ(pc::irq::pic_mask(0), masks[0]);
    EXPECT_EQ(pc::irq::pic_mask(1), masks[1]);
    EXPECT_EQ(pc::irq::get_vector(0x0D), vectors[0]);
    EXPECT_EQ(pc::irq::get_vector(0x1C), vectors[1]);
  }
}

TEST_F(GusTest, A4OnOurSinePatchSoundsAt440Hz) {
  pc::sound::set_mix_tap(true);
  ASSERT_EQ(start(), 1);
  ASSERT_EQ(gus_patches.count, 1);
  ASSERT_TRUE(gus_patches.table[0].flags & 1);
  GusMidiEvent(0xC0, 0, 0);
  GusMidiEvent(0x90, 69, 127);
  run(1.5);
  const Heard h = hear(pc::sound::mix_tap(), 0.5, 1.4);
  EXPECT_NEAR(h.hz, 440, 0.5);
  // Envelope level 250 at FM/MIDI volume 100 is 207 on the chip's logarithmic scale.
  EXPECT_GT(h.rms, 0.02);
  GusMidiEvent(0x80, 69, 0);
  pc::sound::set_mix_tap(false);
}

}  // namespace
}  // namespace sound_test

namespace sound_test {
namespace {

TEST_F(GusTest, ASongPlaysOnTheCardWhenItsPatchesAreLoadedAtStart) {
  std::ifstream song(zemo_test::data_path("song.mid"), std::ios::binary);
  write_file("SOUND/SONG.MID", std::vector<uint8_t>{std::istreambuf_iterator<char>(song), {}});
  write_text("SOUND/SONG.TXT", "\n");
  // Loaded on demand, a patch waits for a used-instrument table that no song loader keeps here:
  // the song finds no waves. "-C" loads the memory class's patches at start.
  struct Case {
    const char* options;
    double hz;
  } cases[] = {{"", 0}, {"-C", 440}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    pc::sound::set_mix_tap(true);
    ASSERT_EQ(start(std::string("wave=gravis\nmidi=gravis\nultrasnd=240,1,1,5,5\nultradir=C:\\ULTRASND\nultramid=") +
                    c.options + "\n"),
              1);
    music_song s;
    ASSERT_EQ(music_load("SONG", s, 0), 1);
    ASSERT_EQ(music_play(s), 1);
    run(1.5);
    const Heard h = hear(pc::sound::mix_tap(), 0.5, 1.4);
    EXPECT_NEAR(h.hz, c.hz, 0.5);
    EXPECT_EQ(h.rms > 0.01, c.hz > 0);
    music_stop(s);
    music_free(s);
    pc::sound::set_mix_tap(false);
    sound_shutdown();
    sound_configured = 0;
  }
}

}  // namespace
}  // namespace sound_test
