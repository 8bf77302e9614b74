// The drivers on the virtual PC's own cards, heard at the machine's output: a tone's pitch and level
// per card, an FM note through a song and its bank, and everything given back at shutdown.
#include <cmath>
#include <fstream>
#include <iterator>

#include "engine/core/qzdpmi.h"
#include "platform/irq.h"
#include "sound/digital.h"
#include "sound/fmbankw.h"
#include "sound/sndcfg.h"
#include "sound_fixture.h"

namespace sound_test {
namespace {

class MachineSoundTest : public SoundTest {
 protected:
  void plug(const char* cards, const std::string& cfg) {
    pc::sound::set_cards(cards);
    write_text("rqsound.cfg", cfg);
    indos_flag_lock();
    baseline = pc::dpmi::locked_ranges().size();
    pc::sound::set_mix_tap(true);
  }
  void run(double seconds) {
    const uint32_t t0 = sound_time();
    while (sound_time() - t0 < uint32_t(seconds * 100)) sample_reap();
    pc::sound::mix_now();
  }
  size_t baseline = 0;
};

TEST_F(MachineSoundTest, AToneKeepsItsPitchOnEachCard) {
  struct Case {
    const char* cards;
    const char* cfg;
    double hz, rms;
  } cases[] = {
      {"sb16 A220 I5 D1 H5", "wave=blaster\nmidi=blaster\nblaster=A220 I5 D1 H5 T6\n16bit\n", 1000, 0.354},
      {"sbpro2 A220 I5 D1", "wave=blaster\nmidi=blaster\nblaster=A220 I5 D1 T4\n", 1031, 0},
      {"sb2 A220 I5 D1", "wave=blaster\nmidi=blaster\nblaster=A220 I5 D1 T3\n", 1008, 0},
      {"wss W530 I7 D1", "wave=wss\nmidi=wss\nio=530\nirq=7\ndma=1\n16bit\n", 1000, -1},
      {"audiotrix W530 P330 I7 D1", "wave=audiotrix\nmidi=audiotrix\nio=530\nirq=7\ndma=1\nmpuio=330\n16bit\n", 1000, -1},
      {"soundscape P330 W534 I5 D1", "wave=soundscape\nmidi=soundscape\nio=530\nirq=5\ndma=1\nmpuio=330\n16bit\n", 1000, -1},
      {"rap10 P330 D5 H6", "wave=rap10\nmidi=rap10\nmpuio=330\ndma=5\ndma1=6\n16bit\n", 1000, -1},
  };
  write_file("SOUND/TONE.WAV", tone_wav(2, 1000));
  for (const Case& k : cases) {
    SCOPED_TRACE(k.cards);
    plug(k.cards, k.cfg);
    const uint8_t masks[2] = {pc::irq::pic_mask(0), pc::irq::pic_mask(1)};
    const pc::irq::Handler vectors[2] = {pc::irq::get_vector(0x0D), pc::irq::get_vector(0x1C)};
    ASSERT_EQ(sound_init(nullptr), 1);
    // The SoundScape's start plays its two-second preamble first.
    pc::sound::mix_now();
    const double t0 = double(pc::sound::mix_tap().size() / 2) / 44100;
    ASSERT_EQ(sample_play("TONE", 0), 1);
    run(1.7);
    const Heard h = hear(pc::sound::mix_tap(), t0 + 1.0, t0 + 1.6);
    EXPECT_NEAR(h.hz, k.hz, 5);
    if (k.rms > 0) {
      EXPECT_NEAR(h.rms, k.rms, 0.02);
    } else if (k.rms < 0) {
      EXPECT_GT(h.rms, 0.1);
    }
    sound_shutdown();
    sound_configured = 0;
    EXPECT_EQ(pc::dpmi::locked_ranges().size(), baseline);
    EXPECT_EQ(pc::irq::pic_mask(0), masks[0]);
    EXPECT_EQ(pc::irq::pic_mask(1), masks[1]);
    EXPECT_EQ(pc::irq::get_vector(0x0D), vectors[0]);
    EXPECT_EQ(pc::irq::get_vector(0x1C), vectors[1]);
    pc::sound::set_mix_tap(false);
  }
}

TEST_F(MachineSoundTest, ASongPlaysItsNoteOnTheOpl) {
  plug("sb16 A220 I5 D1 H5", "wave=blaster\nmidi=blaster\nblaster=A220 I5 D1 H5 T6\n16bit\n");
  std::ifstream text(zemo_test::data_path("sine.txt")), song(zemo_test::data_path("song.mid"), std::ios::binary);
  std::vector<uint8_t> bank;
  std::string error;
  ASSERT_TRUE(FmBankFromText(std::string{std::istreambuf_iterator<char>(text), {}}, bank, error));
  write_file("SOUND/SINE.BNK", bank);
  write_file("SOUND/SONG.MID", std::vector<uint8_t>{std::istreambuf_iterator<char>(song), {}});
  write_text("SOUND/SONG.TXT", "f0 SINE.BNK\n");
  ASSERT_EQ(sound_init(nullptr), 1);
  music_song s;
  ASSERT_EQ(music_load("SONG", s, 0), 1);
  ASSERT_EQ(music_play(s), 1);
  run(1.5);
  EXPECT_EQ(music_is_playing(s), 1);
  const Heard h = hear(pc::sound::mix_tap(), 0.5, 1.4);
  EXPECT_NEAR(h.hz, 440, 3);
  EXPECT_GT(h.rms, 0.005);
  run(1.0);
  EXPECT_EQ(music_is_playing(s), 0);
  music_stop(s);
  music_free(s);
  sound_shutdown();
  sound_configured = 0;
  EXPECT_EQ(pc::dpmi::locked_ranges().size(), baseline);
}

TEST_F(MachineSoundTest, RefillsKeepGoingUnderTheSeventyHertzEngineTimer) {
  plug("sb16 A220 I5 D1 H5", "wave=blaster\nmidi=none\nblaster=A220 I5 D1 H5 T6\n16bit\n");
  write_file("SOUND/TONE.WAV", tone_wav(2, 1000));
  ASSERT_EQ(sound_init(nullptr), 1);
  // The engine's handler owns the timer at 70 Hz and calls the hook at each of its interrupts.
  timer_period.store(17045);
  pc::irq::Handler before = pc::irq::get_vector(0x08);
  pc::irq::set_vector(0x08, [] {
    timer_tick();
    sound_timer_hook();
    pc::outp(0x20, 0x20);
  });
  timer_program_pit(17045);
  ASSERT_EQ(sample_play("TONE", 0), 1);
  run(1.7);
  const Heard h = hear(pc::sound::mix_tap(), 1.0, 1.6);
  EXPECT_NEAR(h.hz, 1000, 5);
  EXPECT_NEAR(h.rms, 0.354, 0.02);
  timer_program_pit(0);
  pc::irq::set_vector(0x08, before);
  timer_period.store(0);
  sound_shutdown();
  sound_configured = 0;
}

}  // namespace
}  // namespace sound_test

namespace sound_test {
namespace {

TEST_F(MachineSoundTest, VirtualDmaServicesGiveTheRingAfterRetries) {
  plug("sb16 A220 I5 D1 H5", "wave=blaster\nmidi=none\nblaster=A220 I5 D1 H5 T6\n16bit\n");
  pc::sound::set_vds(true);
  // Above 16 MB, then not contiguous with too little room, then a region of the largest size the
  // service could lock: the third attempt's second lock gives the ring.
  pc::sound::vds_script({{false, 0, 0x1200000}, {true, 1000, 0}, {true, 200000, 0}, {false, 0, 0x34000}});
  ASSERT_EQ(sound_init(nullptr), 1);
  EXPECT_EQ(sound_ring.vds, 1);
  EXPECT_EQ(sound_ring.size, 61440u);
  // Moved up to the next 128 KB page of the word channel when it would cross it.
  EXPECT_LE(sound_ring.physical % 0x20000 + sound_ring.size, 0x20000u);
  pc::sound::VdsStats st = pc::sound::vds_stats();
  EXPECT_EQ(st.translation_disabled[5], 1);
  EXPECT_GE(st.locks, 4);
  sound_shutdown();
  sound_configured = 0;
  st = pc::sound::vds_stats();
  EXPECT_EQ(st.translation_disabled[5], 0);
  EXPECT_EQ(st.unlocks, st.locks - 2);   // the two failed locks held nothing
  EXPECT_EQ(pc::dpmi::locked_ranges().size(), baseline);
}

TEST_F(MachineSoundTest, WithNovdsTheRingComesFromPlainMemory) {
  plug("sb16 A220 I5 D1 H5", "wave=blaster\nmidi=none\nblaster=A220 I5 D1 H5 T6\n16bit\nnovds\n");
  pc::sound::set_vds(true);
  ASSERT_EQ(sound_init(nullptr), 1);
  EXPECT_EQ(sound_ring.vds, 0);
  EXPECT_EQ(pc::sound::vds_stats().locks, 0);
  sound_shutdown();
  sound_configured = 0;
}

}  // namespace
}  // namespace sound_test
