// Instrument lists: which lines load, how notes find their samples, and the list's release.
#include "card_fixture.h"
#include "sound/fmbankw.h"
#include "sound/instlist.h"

namespace sound_test {
namespace {

class InstListTest : public CardTest {
 protected:
  void SetUp() override {
    CardTest::SetUp();
    write_file("SOUND/PIANO.WAV", wav_bytes(WavSpec{}));
    std::vector<uint8_t> bank;
    std::string error;
    ASSERT_TRUE(FmBankFromText("program 0 00 00 21 3F F0 00 00 00 21 00 F0 0F 00\n", bank, error));
    write_file("SOUND/SINE.BNK", bank);
  }
  int32_t read(const std::string& list) {
    write_text("SOUND/SONG.TXT", list);
    return InstrumentListRead("C:\\SOUND\\SONG.TXT", "C:\\SOUND\\x.x");
  }
};

TEST_F(InstListTest, ProgramsAndDrumsPlayTheirSamples) {
  ASSERT_EQ(start(kDefaultCfg), 1);
  ASSERT_EQ(read("t a text for the list\ni0 v64 p10 PIANO.WAV\nd36 PIANO.WAV\n\nPIANO.WAV\n; i5 PIANO.WAV\n"), 1);
  const instrument_table_t& t = instruments;
  // The last word is the file name on every line, this one too.
  EXPECT_STREQ(t.list_text, " a text for the ");
  EXPECT_EQ(t.count, 2u);
  EXPECT_EQ(t.program_map[0], 1);
  EXPECT_EQ(t.drum_map[36], 2);
  EXPECT_EQ(t.program_map[5], 0);
  const int32_t h = MidiSampleNoteOn(72, 0, 100, 128);
  ASSERT_NE(h, kNoVoice);
  EXPECT_EQ(pcm_voices.pitch[h >> 8], 64 + 12);
  EXPECT_EQ(pcm_voices.pan[h >> 8], 10);
  // (100 + 190) x 127 / 157 = 234, x 64 / 128, halved; then the output curve.
  EXPECT_EQ(pcm_voices.volume[h >> 8], mix_volume_curve(234 * 64 / 128 / 2));
  const int32_t d = MidiSampleNoteOn(36, 9, 100, 128);
  ASSERT_NE(d, kNoVoice);
  EXPECT_EQ(pcm_voices.pitch[d >> 8], 64);
  EXPECT_EQ(pcm_voices.pan[d >> 8], 64);   // the channel's pan
  EXPECT_EQ(MidiSampleNoteOn(37, 9, 100, 128), kNoVoice);
  midi_channels[1].live.program = 3;
  EXPECT_EQ(MidiSampleNoteOn(60, 1, 100, 128), kNoVoice);
  SampleVoiceStopAll();
  const size_t held = pc::dpmi::locked_ranges().size();
  EXPECT_EQ(InstrumentListRead(nullptr, nullptr), 1);
  EXPECT_EQ(pc::dpmi::locked_ranges().size(), held - 2);
  EXPECT_EQ(t.program_map[0], 0);
}

TEST_F(InstListTest, FailuresUnmapTheirLineAndTheListGoesOn) {
  ASSERT_EQ(start(kDefaultCfg), 1);
  ASSERT_EQ(read("i1 i2 MISSING.WAV\ni3 PIANO.WAV\nf0 NOBANK.BNK\n"), 2);
  EXPECT_EQ(instruments.program_map[1], 0);
  EXPECT_EQ(instruments.program_map[2], 0);
  EXPECT_EQ(instruments.program_map[3], 1);
  EXPECT_EQ(instruments.count, 1u);
  EXPECT_STREQ(instruments.list_text, "Error reading 'C:\\SOUND\\MISSING.WAV'");
  EXPECT_EQ(InstrumentListRead("C:\\SOUND\\NOLIST.TXT", "C:\\SOUND\\x.x"), 0);
  // A bank line maps nothing, whatever else it names.
  EXPECT_EQ(read("d36 f0 SINE.BNK\n"), 1);
  EXPECT_EQ(instruments.drum_map[36], 0);
}

TEST_F(InstListTest, OptionsChooseWhatLoads) {
  ASSERT_EQ(start(kDefaultCfg), 1);
  uint8_t used[256] = {};
  used[7] = 1;
  struct Case {
    const char* list;
    bool with_table;
    uint32_t count;
  } cases[] = {
      {"s i4 PIANO.WAV\n", false, 1},          // no usage table: everything counts as used
      {"s i4 PIANO.WAV\n", true, 0},           // program 4 unused
      {"s i7 PIANO.WAV\n", true, 1},
      {"i200 i-1 o300 p200 PIANO.WAV\n", false, 0},   // numbers outside 0..127 are ignored
      {"l i4 PIANO.WAV\n", false, 1},          // the second directory is SOUND\ too
      {"f0 SINE.BNK\n", false, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.list);
    smf_used_instruments = k.with_table ? used : nullptr;
    EXPECT_EQ(read(k.list), 1);
    EXPECT_EQ(instruments.count, k.count);
  }
  EXPECT_NE(fm_banks[0].block, nullptr);
  smf_used_instruments = used;
  EXPECT_EQ(read("i7 PIANO.WAV\n"), 1);
  EXPECT_EQ(used[7], 0);   // now played by its sample
  smf_used_instruments = nullptr;
}

TEST_F(InstListTest, WithoutFmOnlyLinesWithXLoad) {
  ASSERT_EQ(start("wave=blaster\nmidi=none\nblaster=A220 I5 D1 T6\n"), 1);
  EXPECT_EQ(read("i1 PIANO.WAV\nx i2 PIANO.WAV\n"), 1);
  EXPECT_EQ(instruments.count, 1u);
  EXPECT_EQ(instruments.program_map[1], 0);
  EXPECT_EQ(instruments.program_map[2], 1);   // the line not loaded left its index free
}

}  // namespace
}  // namespace sound_test
