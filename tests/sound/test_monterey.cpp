// The monterey card's driver on the virtual card: its start (boot, ready sign, interrupt, MIDI
// warm-up), a tone through the ring in its shared memory, the play position, the mixer and the
// MIDI output, and everything given back at shutdown.
#include <cmath>

#include "engine/core/qzdpmi.h"
#include "platform/irq.h"
#include "sound/cards.h"
#include "sound/digital.h"
#include "sound/mixer.h"
#include "sound/monterey.h"
#include "sound/sndcfg.h"
#include "sound_fixture.h"

namespace sound_test {
namespace {

// Each test writes a settings file, starts the sound system through sound_init and reads the
// outcome back from the virtual machine: ports, interrupt mask and vector, the card's shared
// memory, and the mix and MIDI taps. plug has to run before sound_init, because it sets up the
// card and settings and takes the lock count that later checks compare with. Tests finish by
// clearing sound_configured, after sound_shutdown where the start succeeded.
constexpr const char* kCfg = "wave=monterey\nmidi=monterey\nio=290\nirq=5\nram=D000\n16bit\n";

class MontereyTest : public SoundTest {
 protected:
  void plug(const std::string& cfg) {
    pc::sound::set_cards("monterey W290");
    write_text("rqsound.cfg", cfg);
    indos_flag_lock();
    // Counted after indos_flag_lock, so a range locked there belongs to the baseline and is not
    // mistaken for one the driver left behind.
    baseline = locked();
  }
  void run(double seconds) {
    // The wait is in hundredths of a second, so run(0.02) lasts 2 counts; the unsigned difference
    // stays right if the counter wraps.
    const uint32_t t0 = sound_time();
    while (sound_time() - t0 < uint32_t(seconds * 100)) sample_reap();
    pc::sound::mix_now();
  }
  std::vector<std::vector<uint8_t>> midi() const {
    std::vector<std::vector<uint8_t>> out;
    for (const pc::sound::MidiEvent& e : pc::sound::midi_tap()) out.push_back(e.bytes);
    return out;
  }
  size_t baseline = 0;
};

TEST_F(MontereyTest, StartsTheCardWarmsItUpAndGivesEverythingBack) {
  plug(kCfg);
  pc::sound::set_midi_tap(true);
  // IRQ 5 is vector 0x0D (8 + 5) and bit 0x20 (1 << 5) of the first controller's mask, where a
  // clear bit lets the interrupt through.
  const uint8_t mask = pc::irq::pic_mask(0);
  const pc::irq::Handler vector = pc::irq::get_vector(0x0D);
  ASSERT_EQ(sound_init(nullptr), 1);
  EXPECT_EQ(monterey_state.initialised, 1);
  EXPECT_EQ(pc::irq::get_vector(0x0D), &monterey_irq_isr);
  EXPECT_EQ(pc::irq::pic_mask(0) & 0x20, 0);
  EXPECT_EQ(sound_ring.size, kMontereyRing);
  EXPECT_EQ(sound_ring.linear, 0xD0000u);
  // The warm-up: five messages, 1800 times; the queue's control words are not MIDI.
  const auto msgs = midi();
  size_t programs = 0;
  for (const auto& m : msgs) programs += m == std::vector<uint8_t>{0xC1, 0x01};
  EXPECT_EQ(programs, 1800u);
  ASSERT_GE(msgs.size(), 5u);
  EXPECT_EQ(msgs[4], (std::vector<uint8_t>{0x81, 0x40, 0x00}));

  sound_shutdown();
  sound_configured = 0;
  EXPECT_EQ(monterey_state.initialised, 0);
  EXPECT_EQ(locked(), baseline);
  EXPECT_EQ(pc::irq::pic_mask(0), mask);
  EXPECT_EQ(pc::irq::get_vector(0x0D), vector);
}

TEST_F(MontereyTest, ASegmentOrIrqOutsideItsTableFailsBeforeTheCardIsTouched) {
  for (const char* cfg : {"wave=monterey\nmidi=monterey\nio=290\nirq=5\nram=C000\n",
                          "wave=monterey\nmidi=monterey\nio=290\nirq=3\nram=D000\n"}) {
    SCOPED_TRACE(cfg);
    plug(cfg);
    // No sound_shutdown follows a failed start, so the lock count must already be back at the
    // baseline.
    EXPECT_EQ(sound_init(nullptr), 0);
    EXPECT_EQ(pc::inp(0x290 + 8), 0);      // no segment code written
    EXPECT_EQ(pc::inp(0x290 + 1), 0x80);   // never reset nor booted
    EXPECT_EQ(locked(), baseline);
    sound_configured = 0;
  }
}

TEST_F(MontereyTest, AToneKeepsItsPitchAndThePositionRunsRoundTheRing) {
  plug(kCfg);
  write_file("SOUND/TONE.WAV", tone_wav(2, 1000));
  ASSERT_EQ(sound_init(nullptr), 1);
  ASSERT_EQ(sound_config.out_16bit, 1);
  pc::sound::set_mix_tap(true);
  ASSERT_EQ(sample_play("TONE", 0), 1);
  // The position moves at 22050 stereo 16-bit frames a second and wraps at the ring's end (the
  // samples are about 55 ms apart, the refill's period).
  int32_t last = MontereyPlayPosition();
  const uint64_t t0 = pc::now();
  uint64_t travelled = 0;
  for (int i = 0; i < 20; ++i) {
    run(0.02);
    const int32_t p = MontereyPlayPosition();
    ASSERT_GE(p, 0);
    ASSERT_LT(p, int32_t(kMontereyRing));
    // Adding the ring size keeps the distance positive across the wrap: from 100 bytes before the
    // end to byte 300 is 400. This holds only while less than one lap passes between two readings.
    travelled += uint32_t((p - last + int32_t(kMontereyRing)) % int32_t(kMontereyRing));
    last = p;
  }
  const double seconds = double(pc::now() - t0) / pc::kPitHz;
  // A frame is 4 bytes, so the expected rate is 88200 bytes a second, and the tolerance is 0.05 s
  // of it, 4410 bytes.
  EXPECT_NEAR(double(travelled), seconds * 22050 * 4, 22050 * 4 * 0.05);
  const std::vector<int16_t> mix = pc::sound::mix_tap();
  int ups = 0;
  size_t first = 0, end = 0;
  // Counts rising zero crossings of the left channel; n crossings enclose n - 1 periods, so 601 of
  // them 26460 frames apart give 600 * 44100 / 26460 = 1000 Hz.
  for (size_t i = size_t(0.3 * 44100) + 1; i < size_t(0.9 * 44100) && i < mix.size() / 2; ++i)
    if (mix[2 * (i - 1)] < 0 && mix[2 * i] >= 0) {
      if (!ups) first = i;
      end = i;
      ++ups;
    }
  ASSERT_GT(ups, 10);
  EXPECT_NEAR((ups - 1) * 44100.0 / double(end - first), 1000, 5);
  sound_shutdown();
  sound_configured = 0;
}

TEST_F(MontereyTest, MixerSetsTheControlBlockAndMidiGoesOutWhole) {
  plug(kCfg);
  ASSERT_EQ(sound_init(nullptr), 1);
  MixerSetVolume(MIXER_CD, 40);
  EXPECT_EQ(pc::peek8(0xD0000 + 0x7F40 + 58), 40);
  EXPECT_EQ(pc::peek8(0xD0000 + 0x7F40 + 59), 40);
  MixerSetVolume(MIXER_LINE, 17);
  EXPECT_EQ(pc::peek8(0xD0000 + 0x7F40 + 56), 17);
  EXPECT_EQ(pc::peek8(0xD0000 + 0x7F40 + 57), 17);
  MixerSetVolume(MIXER_WAVE, 100);
  // The wave volume is a 16-bit word with the level in its high byte, unlike the byte pairs of CD
  // and line.
  EXPECT_EQ(pc::peek16(0xD0000 + 0x7F40 + 4), 100 << 8);
  // Tapped only after the start, so the warm-up messages do not count towards the two expected
  // below.
  pc::sound::set_midi_tap(true);
  const uint8_t sysex[] = {0xF0, 0x41, 0x10, 0x42, 0xF7};
  MontereyMidiOut(sysex, 5);
  MixerSetVolume(MIXER_FM, 90);
  const auto msgs = midi();
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0], (std::vector<uint8_t>(sysex, sysex + 5)));
  EXPECT_EQ(msgs[1], (std::vector<uint8_t>{0xF0, 0x00, 0x00, 0x65, 0x20, 0x00, 0x09, 90, 0xF7}));
  sound_shutdown();
  sound_configured = 0;
}

}  // namespace
}  // namespace sound_test
