// The AWE32's synthesiser driver on the virtual EMU8000: detection and start-up through sound_init,
// the sample memory's size, the ROM id, the FM pass-through, voice choice, controllers, pitch bend,
// the effect messages, and the conversions of pitch and generators.
#include "engine/core/qzdpmi.h"
#include "sound/awe32.h"
#include "sound/cards.h"
#include "sound/sequencr.h"
#include "sound/sndcfg.h"
#include "sound_fixture.h"

namespace sound_test {
namespace {

class AweTest : public SoundTest {
 protected:
  void start(const char* cards, const char* blaster) {
    pc::sound::set_cards(cards);
    write_text("rqsound.cfg", std::string("wave=blaster\nmidi=blaster\nblaster=") + blaster + "\n");
    indos_flag_lock();
    baseline = locked();
    ASSERT_EQ(sound_init(nullptr), 1);
  }
  void stop() {
    sound_shutdown();
    sound_configured = 0;
    EXPECT_EQ(locked(), baseline);
  }
  static uint32_t reg32(uint16_t id) {
    return pc::sound::awe_register(id) | uint32_t(pc::sound::awe_register(uint16_t(id | 0x200))) << 16;
  }
  size_t baseline = 0;
};

TEST_F(AweTest, DetectionTakesMidiFromTheFmAndSizesTheMemory) {
  const struct {
    const char* cards;
    const char* blaster;
    uint32_t words;
  } cases[] = {
      {"awe32 A220 I5 D1 H5 E620 K512", "A220 I5 D1 H5 E620 T6", 0x40000},
      {"awe32 A220 I5 D1 H5 E620 K2048", "A220 I5 D1 H5 T6", 0x100000},   // 220h + 400h
      {"awe32 A220 I5 D1 H5 E680 K0", "A220 I5 D1 H5 E680 T6", 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.cards);
    start(k.cards, k.blaster);
    EXPECT_EQ(sound_config.awe_count, 1);
    EXPECT_EQ(sound_devices.midi_fm, 0);
    EXPECT_EQ(sound_devices.midi_external, 1);
    EXPECT_EQ(awe_state.dram_words, k.words);
    EXPECT_EQ(pc::sound::awe_register(0x141F), 4);
    EXPECT_EQ(pc::sound::awe_register(0x141D), 0x59);
    // The FM pass-through on voices 30 and 31.
    EXPECT_EQ(reg32(0x601E), 0xFFFFFFE0u);
    EXPECT_EQ(reg32(0x601F), 0xFFFFF0u);
    EXPECT_EQ(reg32(0x301E), 0xFFFFFFFFu);
    // Every note voice free again after the memory test.
    for (int v = 0; v < kAweVoices; ++v) EXPECT_EQ(awe_state.voices[v].state, 0xFFFF) << v;
    uint8_t id[4];
    AweRomIdRead(id);
    EXPECT_EQ(std::string(id, id + 4), "ZEMO");
    stop();
    EXPECT_EQ(pc::sound::awe_register(0x5400), 0xFF);
  }
}

TEST_F(AweTest, WithoutTheChipTheFmKeepsTheMusic) {
  start("sb16 A220 I5 D1 H5", "A220 I5 D1 H5 T6");
  EXPECT_EQ(sound_config.awe_count, 0);
  EXPECT_EQ(sound_devices.midi_fm, 1);
  EXPECT_EQ(AweSetBase(0x220), 1);
  stop();
}

TEST_F(AweTest, VoiceChoiceTakesTheQuietestReleasingVoice) {
  start("awe32 A220 I5 D1 H5 E620 K512", "A220 I5 D1 H5 T6");
  for (int v = 0; v < kAweVoices; ++v) {
    awe_state.voices[v].state = uint16_t(0x0100 | v);
    AweRegWrite32(0x01000000, uint16_t(0x3000 + v));
    AweRegWrite(0x007F, uint16_t(0x5400 + v));
  }
  for (auto [v, volume] : {std::pair{7, 0x50}, {12, 0x80}, {21, 0x50}}) {
    AweRegWrite32(uint32_t(volume) << 16, uint16_t(0x3000 + v));
    AweRegWrite(0x807F, uint16_t(0x5400 + v));
  }
  EXPECT_EQ(AweVoiceAllocate(0xFFFE), 21);   // on a tie the later voice of the odd pass
  EXPECT_EQ(awe_state.voices[21].state, 0xFFFE);
  // A voice whose current address passed its release point is taken at once.
  awe_state.voices[4].release_point = 1;
  EXPECT_EQ(AweVoiceAllocate(0xFFFE), 4);
  EXPECT_EQ(awe_state.voices[4].release_point, 0u);
  stop();
}

TEST_F(AweTest, ControllersPitchBendAndNotesOff) {
  start("awe32 A220 I5 D1 H5 E620 K512", "A220 I5 D1 H5 T6");
  const awe_channel_t& c = awe_state.channels[2];
  EXPECT_EQ(AweController(127, 91, 2), 0);
  EXPECT_EQ(c.reverb, 114);
  EXPECT_EQ(AweController(50, 93, 2), 0);
  EXPECT_EQ(c.chorus, 45);
  EXPECT_EQ(AweController(0, 5, 2), 1);   // not in the table
  // Two voices of channel 2 with their stored pitch.
  for (int v : {3, 8}) {
    awe_state.voices[v].state = uint16_t(0x0200 | 60);
    awe_state.voices[v].pitch = 0xE123;
  }
  AwePitchBend(64, 0, 2);   // centre
  EXPECT_EQ(pc::sound::awe_register(0x0803), 0xE123);
  AwePitchBend(127, 127, 2);
  EXPECT_EQ(pc::sound::awe_register(0x0808), 0xE123 + 2 * 341 * 8191 / 8192);
  // RPN 0 sets the bend range.
  AweController(0, 101, 2);
  AweController(0, 100, 2);
  AweController(12, 6, 2);
  EXPECT_EQ(c.bend_range, 12);
  AwePitchBend(0, 0, 2);
  EXPECT_EQ(pc::sound::awe_register(0x0803), 0xE123 - 12 * 341);
  // Sustain holds a note off; its release lets the voice go.
  AweController(127, 64, 2);
  AweNoteOff(0, 60, 2);
  EXPECT_EQ(awe_state.voices[3].state, 0x02FF);
  AweController(0, 64, 2);
  EXPECT_EQ(awe_state.voices[3].state, 0xFFFF);
  EXPECT_EQ(pc::sound::awe_register(0x5403) & 0x8000, 0x8000);
  stop();
}

TEST_F(AweTest, TheSequencersChannelEventsReachTheDriver) {
  start("awe32 A220 I5 D1 H5 E620 K512", "A220 I5 D1 H5 T6");
  const uint8_t reverb[] = {91, 127};
  MidiEventOut(0xB0, 4, reverb);
  EXPECT_EQ(awe_state.channels[4].reverb, 114);
  awe_state.voices[5].state = 0x0400 | 70;
  awe_state.voices[5].pitch = 0xE200;
  const uint8_t bend[] = {0x00, 0x60};   // LSB, MSB
  MidiEventOut(0xE0, 4, bend);
  EXPECT_EQ(pc::sound::awe_register(0x0805), 0xE200 + 2 * 341 * (0x60 * 128 - 8192) / 8192);
  const uint8_t off[] = {70, 0};
  MidiEventOut(0x90, 4, off);
  EXPECT_EQ(awe_state.voices[5].state, 0xFFFF);
  stop();
}

TEST_F(AweTest, EffectMessagesAreMatchedByTheirPatterns) {
  start("awe32 A220 I5 D1 H5 E620 K512", "A220 I5 D1 H5 T6");
  uint8_t reverb[] = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x01, 0x30, 0x04, 0x00, 0xF7};
  uint8_t chorus[] = {0xF0, 0x41, 0x33, 0x42, 0x12, 0x40, 0x01, 0x38, 0x02, 0x00, 0xF7};
  const uint16_t before = pc::sound::awe_register(0x2403);
  EXPECT_EQ(AweSysEx(11, reverb), 0);
  EXPECT_NE(pc::sound::awe_register(0x2403), before);
  EXPECT_EQ(AweSysEx(11, chorus), 0);
  EXPECT_EQ(reg32(0x140D), 0x8000u);
  EXPECT_EQ(AweSysEx(10, reverb), 1);   // shorter than the pattern
  reverb[8] = 8;
  EXPECT_EQ(AweSysEx(11, reverb), 1);
  chorus[3] = 0x43;
  EXPECT_EQ(AweSysEx(11, chorus), 1);
  stop();
}

TEST(AweConversions, PitchFromCents) {
  const std::pair<int32_t, int32_t> cases[] = {{0, 0xE000},     {1200, 0xF000}, {2400, 0xF000}, {2500, 0xF155},
                                               {-1200, 0xD000}, {-100, 0xDEAA}, {600, 0xE800}};
  for (auto [cents, pitch] : cases) EXPECT_EQ(AwePitchFromCents(cents), pitch) << cents;
}

TEST(AweConversions, GeneratorsByNumber) {
  const struct {
    int32_t g, v, m, out;
  } cases[] = {
      {5, 200, 1, 127},  {7, -300, 1, -127}, {8, 10, 1, 20},   {9, -15, 1, -1},   {21, 725, 1, 0x8000 - 1000},
      {21, 725, 4, 0x8000 - 4000}, {26, 6, 1, 127}, {26, 20000, 1, 1}, {27, 920, 1, 117}, {27, 20000, 1, 0},
      {27, -200, 1, -200}, {28, 0, 1, 127}, {28, 50000, 1, 0}, {29, 75, 1, 100}, {29, 200, 1, 127},
      {37, -10, 1, 0},   {36, 5, 4, 20},    {50, 77, 4, 77},
      // The searches at the stated table heads: the first entry below the value.
      {28, 47514, 1, 0}, {28, 47513, 1, 1}, {38, 23756, 1, 2}, {30, 15839, 1, 2}, {26, 11879, 1, 1},
      {34, 11878, 1, 2}, {26, 5939, 1, 3},
  };
  for (const auto& k : cases) EXPECT_EQ(AweGeneratorConvert(k.g, k.v, k.m), k.out) << k.g << " " << k.v;
  // The generators marked unconverted keep every value.
  for (int32_t g = 0; g < 80; ++g) {
    if (AweGeneratorConverted(g)) continue;
    for (int32_t v : {-5000, 3, 30000})
      for (int32_t m : {1, 4}) EXPECT_EQ(AweGeneratorConvert(g, v, m), v) << g;
  }
}

}  // namespace
}  // namespace sound_test
