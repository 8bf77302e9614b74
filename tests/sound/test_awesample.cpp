// An instrument list's WAV samples on the AWE32: uploaded into their own slots of the virtual
// EMU8000's memory, played there as notes held in voice slots, reaped and stopped; the cases that
// keep a sample in the software mixer.
#include <functional>

#include "engine/core/qzdpmi.h"
#include "sound/awe32.h"
#include "sound/awebank.h"
#include "sound/fmsynth.h"
#include "sound/instlist.h"
#include "sound/pcmvoice.h"
#include "sound/sequencr.h"
#include "sound/sndcfg.h"
#include "sound_fixture.h"

namespace sound_test {
namespace {

WavSpec wav8(uint16_t channels = 1) {
  WavSpec s;
  s.channels = channels;
  s.block_align = channels;
  s.data.resize(300);
  for (size_t k = 0; k < s.data.size(); ++k) s.data[k] = uint8_t(k * 7);
  return s;
}
WavSpec wav16(uint32_t rate, size_t samples) {
  WavSpec s;
  s.bits = 16;
  s.block_align = 2;
  s.rate = rate;
  s.data.clear();
  for (size_t k = 0; k < samples; ++k) {
    const int16_t v = int16_t(int(k * 997 % 40000) - 20000);
    s.data.push_back(uint8_t(v));
    s.data.push_back(uint8_t(v >> 8));
  }
  return s;
}

class AweSampleTest : public SoundTest {
 protected:
  size_t baseline = 0;
  void SetUp() override {
    SoundTest::SetUp();
    write_file("SOUND/LOW8.WAV", wav_bytes(wav8()));
    write_file("SOUND/STEREO.WAV", wav_bytes(wav8(2)));
    write_file("SOUND/HIGH16.WAV", wav_bytes(wav16(22050, 200)));
    write_file("SOUND/TONE.WAV", wav_bytes(wav16(11025, 22050)));   // one second
    indos_flag_lock();
  }
  void TearDown() override {
    if (sound_configured) sound_shutdown();
    SoundTest::TearDown();
  }
  void start(int kb = 512) {
    pc::sound::set_cards("awe32 A220 I5 D1 H5 E620 K" + std::to_string(kb));
    write_text("rqsound.cfg", "wave=blaster\nmidi=blaster\nblaster=A220 I5 D1 H5 T6\n16bit\n");
    ASSERT_EQ(sound_init(nullptr), 1);
    ASSERT_EQ(sound_config.awe_count, 1);
    baseline = locked();
  }
  int32_t read(const std::string& list) {
    write_text("SOUND/SONG.TXT", list);
    return InstrumentListRead("C:\\SOUND\\SONG.TXT", "C:\\SOUND\\x.x");
  }
  static void tick(uint32_t n) { pc::poke32(pc::kBiosTickCount, pc::peek32(pc::kBiosTickCount) + n); }
};

TEST_F(AweSampleTest, EightAndSixteenBitSamplesGoUpIntoTheirOwnSlots) {
  start();
  ASSERT_EQ(read("x i0 LOW8.WAV\nx d36 HIGH16.WAV\n"), 1);
  const instrument_table_t& t = instruments;
  EXPECT_EQ(t.count, 2u);
  EXPECT_EQ(awe_memory, 0x80000u);
  ASSERT_EQ(awe_banks.count, 3);
  EXPECT_EQ(t.awe_sample[0], 1);
  EXPECT_EQ(t.awe_sample[1], 2);
  EXPECT_EQ(awe_banks.instrument[2], 1);
  // 8-bit data takes a word a sample; each slot 160 bytes more.
  EXPECT_EQ(awe_banks.size[1], 300u * 2 + 160);
  EXPECT_EQ(awe_banks.size[2], 400u + 160);
  EXPECT_EQ(awe_slot_start[1], 0x200000u);
  EXPECT_EQ(awe_slot_start[2], 0x200000u + 380);
  EXPECT_EQ(awe_slot_start[3], 0x200000u + 380 + 280);
  // No WAV data kept: the locks are the two preset buffers.
  EXPECT_FALSE(t.data[0]);
  EXPECT_FALSE(t.data[1]);
  EXPECT_EQ(locked(), baseline + 2);
  // The words through the upload filter, two behind, the silent tail after them.
  const std::vector<uint8_t> bytes8 = wav8().data, bytes16 = wav16(22050, 200).data;
  struct Case {
    int slot;
    uint32_t samples;
    std::function<int16_t(uint32_t)> word;
  } cases[] = {
      {1, 300, [&](uint32_t k) { return int16_t((bytes8[k] - 128) * 256); }},
      {2, 200, [&](uint32_t k) { return int16_t(bytes16[2 * k] | bytes16[2 * k + 1] << 8); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    awe_filter_t f;
    for (uint32_t k = 0; k < c.samples + 12; ++k) {
      const uint16_t want = uint16_t(f.push(k < c.samples ? c.word(k) : 0));
      ASSERT_EQ(pc::sound::awe_memory(awe_slot_start[c.slot] + 48 + k), want) << k;
    }
  }
  // The next list gives everything back.
  EXPECT_EQ(InstrumentListRead(nullptr, nullptr), 1);
  EXPECT_EQ(awe_banks.count, 1);
  EXPECT_EQ(locked(), baseline);
  EXPECT_FALSE(awe_state.slots[1]);
}

// A note plays the slot's sample at key 60 on a reserved channel, held for the sample's length; the
// upkeep tick after that frees it and gives the channel back.
TEST_F(AweSampleTest, ANotePlaysFromItsSlotUntilItsTimeRunsOut) {
  start();
  ASSERT_EQ(read("x i0 TONE.WAV\n"), 1);
  ASSERT_EQ(instruments.awe_sample[0], 1);
  const size_t notes = pc::sound::awe_notes().size();
  const int32_t h = MidiSampleNoteOn(72, 0, 100, 128);
  ASSERT_NE(h, kNoVoice);
  const int slot = h >> 8;
  EXPECT_EQ(pcm_voices.state[slot], 2);
  const uint8_t sc = sample_channel;
  ASSERT_NE(sc, 0xFF);
  EXPECT_NE(sc, 9);
  EXPECT_EQ(midi_channels[sc].reservation, 2);
  ASSERT_EQ(pc::sound::awe_notes().size(), notes + 1);
  const pc::sound::AweNote n = pc::sound::awe_notes().back();
  EXPECT_EQ(awe_state.voices[n.voice].state, sc << 8 | 60);
  // The file's 11025 Hz became 22050 Hz on loading: the preset plays it at that rate.
  EXPECT_EQ(n.state.pitch, 0xD000);
  // Not looped: the loop lies behind the sample's end.
  EXPECT_EQ(n.state.loop_start, awe_slot_start[1] + 49 + 44100 + 4);
  // 44100 frames: 37 ticks.
  EXPECT_EQ(pcm_voices.duration[slot], 37u);
  EXPECT_EQ(SampleVoicePosition(h), 88200);
  tick(36);
  FmUpdate();
  EXPECT_EQ(sample_channel, sc);
  EXPECT_EQ(SampleVoicePosition(h), 88200);
  tick(1);
  EXPECT_EQ(SampleVoicePosition(h), -1);
  FmUpdate();
  EXPECT_FALSE(pcm_voices.data[slot]);
  EXPECT_EQ(sample_channel, 0xFF);
  EXPECT_EQ(midi_channels[sc].reservation, 0);
  EXPECT_EQ(awe_state.channels[sc].selected_bank, 0);
}

TEST_F(AweSampleTest, AStopReleasesTheNotesVoice) {
  start();
  ASSERT_EQ(read("x i0 TONE.WAV\nx i1 HIGH16.WAV\n"), 1);
  const int32_t h = MidiSampleNoteOn(60, 0, 100, 128);
  ASSERT_NE(h, kNoVoice);
  const int voice = pc::sound::awe_notes().back().voice;
  midi_channels[1].live.program = 1;
  ASSERT_NE(MidiSampleNoteOn(60, 1, 100, 128), kNoVoice);
  const int other = pc::sound::awe_notes().back().voice;
  ASSERT_NE(voice, other);
  ASSERT_TRUE(pc::sound::awe_voice(voice).sounding);
  SampleVoiceStop(h);
  EXPECT_FALSE(pc::sound::awe_voice(voice).sounding);
  EXPECT_FALSE(pcm_voices.data[h >> 8]);
  EXPECT_EQ(SampleVoicePosition(h), -1);
  EXPECT_TRUE(pc::sound::awe_voice(other).sounding);
}

// These samples stay with the software mixer, as loaded, and the memory's partition as before.
TEST_F(AweSampleTest, SamplesTheCardDoesNotTakeStayInTheMixer) {
  struct Case {
    const char* list;
    int kb;
  } cases[] = {
      {"a x i0 LOW8.WAV\n", 512},   // never uploaded
      {"x i0 LOW8.WAV\n", 0},       // no room
      {"x i0 STEREO.WAV\n", 512},   // one channel only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    start(c.kb);
    ASSERT_EQ(read(c.list), 1);
    const instrument_table_t& t = instruments;
    EXPECT_EQ(t.count, 1u);
    EXPECT_EQ(t.awe_sample[0], 0);
    EXPECT_EQ(awe_banks.count, 1);
    EXPECT_EQ(awe_memory_used(), 0u);
    EXPECT_EQ(awe_slot_start[1], 0x200000u);
    ASSERT_TRUE(t.data[0]);
    EXPECT_EQ(locked(), baseline + 1);
    // Signed again as the mixer plays it.
    EXPECT_EQ(t.data[0][1], uint8_t(7 - 128));
    const uint8_t channel = sample_channel;
    const int32_t h = MidiSampleNoteOn(60, 0, 100, 128);
    ASSERT_NE(h, kNoVoice);
    EXPECT_EQ(pcm_voices.state[h >> 8], 1);
    EXPECT_EQ(pcm_voices.data[h >> 8], t.data[0]);
    EXPECT_EQ(sample_channel, channel);   // none reserved
    sound_shutdown();
  }
}

}  // namespace
}  // namespace sound_test
