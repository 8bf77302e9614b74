// The UltraSound's MIDI synthesiser: pitch-wheel factors, note frequencies on a wave's scale and
// the volume formula as tables; notes, drums, the pedal, release priorities, vibrato's clock and
// the controllers on the virtual card.
#include "gus_fixture.h"
#include "sound/mixer.h"

namespace sound_test {
namespace {

TEST_F(GusTest, BendFactorsNoteFrequenciesAndVolumes) {
  struct Bend {
    int32_t low, high, range;
    uint32_t factor;
  } bends[] = {{0, 64, 2, 1024}, {0, 0, 2, 912}, {127, 127, 2, 1148}, {0, 0, 0, 1024}, {0, 96, 12, 1448}};
  for (const Bend& b : bends) EXPECT_EQ(GusBendFactor(b.low, b.high, b.range), b.factor) << b.low << " " << b.high;

  GusWave w;
  w.scale_factor = 1024;
  EXPECT_EQ(GusNoteFrequency(0, w), 8175u);
  EXPECT_EQ(GusNoteFrequency(69, w), 440000u);
  w.scale_frequency = 60;
  w.scale_factor = 512;   // half a semitone a note
  GusWave plain;
  plain.scale_factor = 1024;
  struct Scaled {
    int32_t note;
    uint32_t hz;
  } scaled[] = {{60, GusNoteFrequency(60, plain)},
                {62, GusNoteFrequency(61, plain)},
                {58, GusNoteFrequency(59, plain)},
                {61, (GusNoteFrequency(60, plain) + GusNoteFrequency(61, plain)) / 2}};
  for (const Scaled& s : scaled) EXPECT_NEAR(double(GusNoteFrequency(s.note, w)), double(s.hz), 1.0) << s.note;
  w.scale_frequency = 0;
  w.scale_factor = 1025;   // note 127 lands on entry 127 with a fraction: entry 127 itself
  EXPECT_EQ(GusNoteFrequency(127, w), GusNoteFrequency(127, plain));
  w.scale_factor = 4096;
  EXPECT_EQ(GusNoteFrequency(100, w), GusNoteFrequency(127, plain));

  EXPECT_EQ(GusMidiVolume(127, 127, 127), 255);
  EXPECT_EQ(GusMidiVolume(1, 127, 127), 129 * 191 * 255 / 48705);
  EXPECT_EQ(GusMidiVolume(127, 100, 100), 255 * 164 * 247 / 48705);   // curve[100] is 247
}

class GusMidi : public GusTest {
 protected:
  void SetUp() override {
    GusTest::SetUp();
    write_text("ULTRASND/MIDI/ULTRAMID.INI", "0, 0, 0, 0, 0, sine\n188, 188, 188, 188, 188, sine\n");
    ASSERT_EQ(start(), 1);
    GusMidiEvent(0xC0, 0, 0);
  }
  static int busy_voices() { return __builtin_popcount(gus_state.alloc_mask); }
  // The voice playing the newest note.
  static int newest() {
    int best = -1;
    for (int v = 0; v < kGusVoices; ++v)
      if (GusMidiVoiceActive(v) && (best < 0 || gus_state.slots[v].serial > gus_state.slots[best].serial)) best = v;
    return best;
  }
};

TEST_F(GusMidi, NotesDrumsAndReleases) {
  const int idle = busy_voices();
  GusMidiEvent(0x90, 60, 100);
  const int first = newest();
  ASSERT_GE(first, 0);
  EXPECT_EQ(gus_state.slots[first].priority, 1u);
  GusMidiEvent(0x90, 60, 100);
  const int second = newest();
  GusMidiEvent(0x90, 60, 0);   // velocity 0: the first voice found is released
  EXPECT_EQ(gus_state.slots[first].priority, 33u);
  EXPECT_EQ(gus_state.slots[second].priority, 1u);
  GusMidiEvent(0x80, 60, 0);
  EXPECT_EQ(gus_state.slots[second].priority, 33u);

  GusMidiEvent(0xC9, 5, 0);   // ignored on the drum channel
  EXPECT_EQ(GusMidiChannelGet(9).patch, nullptr);
  GusMidiEvent(0x99, 60, 100);   // map entry 188
  EXPECT_EQ(busy_voices(), idle + 3);
  GusMidiEvent(0x99, 61, 100);   // no patch for that key
  EXPECT_EQ(busy_voices(), idle + 3);
  GusMidiEvent(0xB0, 123, 0);
  GusMidiEvent(0xB9, 123, 0);
  EXPECT_EQ(busy_voices(), idle);
}

TEST_F(GusMidi, ThePedalHoldsNotesUntilItIsLifted) {
  GusMidiEvent(0x90, 64, 100);
  const int v = newest();
  GusMidiEvent(0xB0, 64, 127);
  GusMidiEvent(0x80, 64, 0);
  EXPECT_EQ(gus_state.slots[v].priority, 1u);
  GusMidiEvent(0xB0, 64, 0);
  EXPECT_EQ(gus_state.slots[v].priority, 33u);
}

TEST_F(GusMidi, ControllersAndTheVibratoClock) {
  GusMidiEvent(0xB0, 101, 0);
  GusMidiEvent(0xB0, 100, 0);
  GusMidiEvent(0xB0, 6, 30);
  EXPECT_EQ(GusMidiChannelGet(0).bend_range, 24);
  GusMidiEvent(0xB0, 7, 0);
  EXPECT_EQ(GusMidiChannelGet(0).volume, 1);
  GusMidiEvent(0xB0, 10, 127);
  EXPECT_EQ(GusMidiChannelGet(0).pan, 15);

  GusMidiEvent(0x90, 69, 100);
  const int v = newest();
  const uint16_t plain = reg16(v, 0x01);
  GusMidiEvent(0xB0, 1, 127);
  EXPECT_EQ(GusMidiChannelGet(0).vibrato_depth, 31);
  EXPECT_EQ(GusMidiVibratoVoices(), 1);
  EXPECT_TRUE(gus_state.timer_control & 8);
  run(0.1);
  EXPECT_NE(reg16(v, 0x01), plain);   // the clock moves the pitch
  GusMidiEvent(0xB0, 1, 0);
  EXPECT_EQ(GusMidiChannelGet(0).vibrato_depth, 0);
  EXPECT_EQ(GusMidiVibratoVoices(), 0);
  EXPECT_FALSE(gus_state.timer_control & 8);

  GusMidiEvent(0xE0, 0, 0);
  EXPECT_EQ(GusMidiChannelGet(0).bend_factor, GusBendFactor(0, 0, 24));
  GusMidiEvent(0xB0, 121, 0);
  EXPECT_EQ(GusMidiChannelGet(0).bend_factor, 1024);
  EXPECT_EQ(GusMidiChannelGet(0).volume, 100);
  EXPECT_EQ(GusMidiChannelGet(0).pan, 16);
}

TEST_F(GusTest, NotesRunTheirEnvelopeAndFreeTheirVoiceAfterTheRelease) {
  // Levels 200, 150, 100 to the sustain; released down to 5, then the sample plays out.
  GusPatchWaveSpec env = gus_sine_wave();
  const uint8_t levels[6] = {200, 150, 100, 60, 20, 5};
  std::copy(levels, levels + 6, env.levels);
  GusPatchWaveSpec plain = gus_sine_wave();
  plain.modes = 0x01 | 0x04;   // no envelope: the note plays its sample out after a quick release
  GusPatchWaveSpec trem = env;
  trem.tremolo[1] = 40;   // rate
  trem.tremolo[2] = 120;  // depth
  write_patch("ULTRASND/MIDI/ENV.PAT", {env});
  write_patch("ULTRASND/MIDI/PLAIN.PAT", {plain});
  write_patch("ULTRASND/MIDI/TREM.PAT", {trem});
  write_text("ULTRASND/MIDI/ULTRAMID.INI", "0, 0, 0, 0, 0, env\n1, 1, 1, 1, 1, plain\n2, 2, 2, 2, 2, trem\n");
  ASSERT_EQ(start("wave=gravis\nmidi=gravis\nultrasnd=240,1,1,5,5\nultradir=C:\\ULTRASND\nultramid=-C -M127\n"), 1);
  MixerSetVolume(MIXER_FM, 127);
  const uint32_t idle = gus_state.alloc_mask;
  for (uint8_t program : {0, 1}) {
    SCOPED_TRACE(int(program));
    GusMidiEvent(0xC0, program, 0);
    GusMidiEvent(0x90, 69, 127);
    int v = -1;
    for (int x = 0; x < kGusVoices; ++x)
      if (GusMidiVoiceActive(x)) v = x;
    ASSERT_GE(v, 0);
    run(0.3);
    if (program == 0) {
      EXPECT_EQ(reg16(v, 0x09) >> 8, 100 * 247 / 255);   // held at level 2 of the note's volume 247
    }
    GusMidiEvent(0x80, 69, 0);
    run(0.5);
    EXPECT_FALSE(GusMidiVoiceActive(v));
    EXPECT_EQ(gus_state.alloc_mask, idle);
  }
  // Tremolo: at the sustain stage the volume swings in a looping two-way ramp around level 2.
  GusMidiEvent(0xC0, 2, 0);
  GusMidiEvent(0x90, 69, 127);
  int v = -1;
  for (int x = 0; x < kGusVoices; ++x)
    if (GusMidiVoiceActive(x)) v = x;
  ASSERT_GE(v, 0);
  run(0.3);
  EXPECT_EQ(reg8(v, 0x0D) & 0x1B, 0x18);
  int low = 255, high = 0;
  for (int i = 0; i < 50; ++i) {
    const int top = reg16(v, 0x09) >> 8;
    low = std::min(low, top);
    high = std::max(high, top);
    run(0.01);
  }
  EXPECT_LT(low, 96);
  EXPECT_GT(high, 96);
  EXPECT_LE(high - low, 16);   // (depth + 1) >> 3 steps around the level
}

TEST_F(GusMidi, TheMixersMidiLevelRetargetsSoundingNotes) {
  GusMidiEvent(0x90, 69, 127);
  const int v = newest();
  run(0.2);   // the envelope holds at its sustain stage
  const uint8_t held = uint8_t(reg16(v, 0x09) >> 8);
  MixerSetVolume(MIXER_WAVE, 20);   // the card's wave level is the digital voices' matter
  EXPECT_EQ(uint8_t(reg16(v, 0x09) >> 8), held);
  MixerSetVolume(MIXER_FM, 10);
  run(0.2);
  EXPECT_LT(uint8_t(reg16(v, 0x09) >> 8), held);
  MixerSetVolume(MIXER_FM, 127);
  MixerSetVolume(MIXER_WAVE, 127);
}

}  // namespace
}  // namespace sound_test
