// The FM engine against the OPL stand-in: pitch, levels, allocation and stealing, pan, sustain,
// the upkeep, and the bank files.
#include <fstream>
#include <iterator>

#include "card_fixture.h"
#include "sound/fmbankw.h"

namespace sound_test {
namespace {

TEST(FmPitch, NotesToBlockAndFnumber) {
  EXPECT_EQ(fm_note_fnum(69, 0), 4 * 1024 + 580);
  for (int n = 0; n < 12; ++n) EXPECT_EQ(fm_note_fnum(n, 0), fm_note_fnum(n + 12, 0)) << n;
  EXPECT_EQ(fm_note_fnum(12 * 9, 0) >> 10, 7);
  EXPECT_EQ(fm_note_fnum(127, 0) >> 10, 7);
  // A bend of 4096 is a semitone; half of one adds half the step.
  EXPECT_EQ(fm_note_fnum(69, 4096), fm_note_fnum(70, 0));
  EXPECT_EQ(fm_note_fnum(69, 2048), 4 * 1024 + 580 + ((256 * 35) >> 9));
  EXPECT_EQ(fm_note_fnum(69, -4096), fm_note_fnum(68, 0));
}

TEST(FmLevels, OperatorScaling) {
  EXPECT_EQ(fm_scale_operator(0x00, 255), 0);
  EXPECT_EQ(fm_scale_operator(0x00, 0), 62);
  EXPECT_EQ(fm_scale_operator(0xC0, 128), 0xC0 | (63 - 32));
  EXPECT_EQ(fm_scale_operator(0x3F, 255), 62);
}

std::vector<uint8_t> bank_of(const std::string& text) {
  std::vector<uint8_t> bank;
  std::string error;
  EXPECT_TRUE(FmBankFromText(text, bank, error)) << error;
  return bank;
}

std::string sine_text() {
  std::ifstream f(zemo_test::data_path("sine.txt"));
  return std::string{std::istreambuf_iterator<char>(f), {}};
}

class FmTest : public CardTest {
 protected:
  void SetUp() override {
    CardTest::SetUp();
    ASSERT_EQ(start("wave=none\nmidi=blaster\nblaster=A220 I5 D1 T6\n"), 1);
    ASSERT_EQ(sound_devices.midi_opl3, 1);
    write_file("SOUND/SINE.BNK", bank_of(sine_text() + "drum 36 00 24 21 3F F0 00 00 00 21 00 F0 0F 00\n"));
    ASSERT_EQ(FmBankLoad("SOUND\\SINE.BNK", 0), 1);
    cards.opl_log.clear();
  }
  uint16_t reg(int voice, uint8_t base) const { return uint16_t((voice >= 9 ? 0x100 : 0) + base + voice % 9); }
  int voices_of(int channel) const {
    int n = 0;
    for (const fm_voice_t& v : fm_voices) n += v.channel == channel;
    return n;
  }
};

TEST_F(FmTest, NoteOnProgramsTheFirstVoiceOfTheTwoOperatorOrder) {
  FmNoteOn(69, 0, 100);
  EXPECT_EQ(fm_voices[17].channel, 0);
  EXPECT_EQ(cards.opl[reg(17, 0xA0)], 580 & 0xFF);
  EXPECT_EQ(cards.opl[reg(17, 0xB0)], 0x20 | 4 << 2 | 580 >> 8);
  EXPECT_EQ(cards.opl[reg(17, 0xC0)], 0x30);   // centred: both outputs
  // Carrier level: (100 + 3 x 127 / 2) x 127 / 157 = 234; attenuation 63 - ((63 x 234 >> 8) + 1).
  EXPECT_EQ(cards.opl[0x100 + 0x43 + 18], 63 - ((63 * 234 >> 8) + 1));
  EXPECT_EQ(cards.opl[0x100 + 0x40 + 18], 0x3F);   // the modulator as stored
  FmNoteOff(69, 0);
  EXPECT_EQ(cards.opl[reg(17, 0xB0)] & 0x20, 0);
  EXPECT_EQ(fm_voices[17].channel, kFmFree);
  EXPECT_NE(fm_voices[17].release, 0u);
}

TEST_F(FmTest, DrumsPlayTheirEntrysNote) {
  FmNoteOn(36, 9, 100);
  ASSERT_EQ(fm_voices[17].channel, 9);
  // The drum entry's second byte (24h = 36... here 0x24) is the note played.
  EXPECT_EQ(cards.opl[reg(17, 0xB0)], 0x20 | ((fm_note_fnum(0x24, 0) >> 8) & 0x1F));
  FmNoteOn(35, 9, 100);   // below the first drum note: none
  FmNoteOn(37, 9, 100);   // past the drum count: none
  EXPECT_EQ(voices_of(9), 1);
}

TEST_F(FmTest, StealingTakesTheHighestChannelNeverALowerOne) {
  for (int i = 0; i < 18; ++i) FmNoteOn(40 + i, 0, 100);
  EXPECT_EQ(voices_of(0), 18);
  FmNoteOn(70, 15, 100);   // only lower channels hold voices: dropped
  EXPECT_EQ(voices_of(15), 0);
  for (int i = 0; i < 18; ++i) FmNoteOn(40 + i, 0, 0);
  FmAllVoicesOff();
  for (int i = 0; i < 18; ++i) FmNoteOn(40 + i, 15, 100);
  FmNoteOn(70, 0, 100);   // channel 0 steals from channel 15
  EXPECT_EQ(voices_of(0), 1);
  EXPECT_EQ(voices_of(15), 17);
  // A protected channel is never stolen from.
  midi_channels[15].live.steal_protect = 1;
  FmNoteOn(71, 0, 100);
  EXPECT_EQ(voices_of(0), 1);
}

TEST_F(FmTest, PanThirtySoundsTwoVoices) {
  midi_channels[2].live.pan = 30;
  FmNoteOn(69, 2, 100);
  ASSERT_EQ(fm_voices[17].channel, 2);
  ASSERT_EQ(fm_voices[16].channel, 2);
  EXPECT_EQ(cards.opl[reg(17, 0xC0)] & 0x30, 0x20);
  EXPECT_EQ(cards.opl[reg(16, 0xC0)] & 0x30, 0x10);
  const int right = (234 * (30 - 16)) >> 5;   // about 44%
  // The entry is shared: the second voice's level was written last.
  const auto writes_to = [&](uint16_t r) {
    std::vector<uint8_t> v;
    for (const auto& [reg_, value] : cards.opl_log)
      if (reg_ == r) v.push_back(value);
    return v;
  };
  EXPECT_EQ(writes_to(0x100 + 0x43 + 18).back(), 63 - ((63 * right >> 8) + 1));
  EXPECT_EQ(writes_to(0x100 + 0x43 + 17).back(), 63 - ((63 * 234 >> 8) + 1));
}

TEST_F(FmTest, SustainHoldsTheNoteUntilThePedalIsReleased) {
  midi_channels[1].live.sustain = 1;
  FmNoteOn(60, 1, 100);
  FmNoteOff(60, 1);
  EXPECT_EQ(fm_voices[17].channel, 1);
  EXPECT_EQ(fm_voices[17].held, 1);
  EXPECT_NE(cards.opl[reg(17, 0xB0)] & 0x20, 0);
  midi_channels[1].live.sustain = 0;
  FmChannelReleaseHeld(1);
  EXPECT_EQ(fm_voices[17].channel, kFmFree);
  EXPECT_EQ(cards.opl[reg(17, 0xB0)] & 0x20, 0);
}

TEST_F(FmTest, ReleasedVoicesAreMutedAfterSixTicksAlsoOverMidnight) {
  pc::poke32(pc::kBiosTickCount, pc::irq::kTicksPerDay - 3);
  FmNoteOn(60, 1, 100);
  FmNoteOff(60, 1);
  ASSERT_EQ(fm_voices[17].release, pc::irq::kTicksPerDay - 3);
  pc::poke32(pc::kBiosTickCount, 3);   // six ticks later, past midnight
  FmUpdate();
  EXPECT_NE(fm_voices[17].release, 0u);
  pc::poke32(pc::kBiosTickCount, 4);
  cards.opl_log.clear();
  FmUpdate();
  EXPECT_EQ(fm_voices[17].release, 0u);
  EXPECT_EQ(cards.opl[0x100 + 0x43 + 18], 0x3F);
}

TEST_F(FmTest, BankFilesAndLookups) {
  // Counts that pass the file's end are refused.
  std::vector<uint8_t> bank = bank_of(sine_text());
  bank[32] = 5;
  write_file("SOUND/BAD.BNK", bank);
  EXPECT_EQ(FmBankLoad("SOUND\\BAD.BNK", 1), 0);
  EXPECT_EQ(FmBankLoad("SOUND\\NONE.BNK", 1), 0);
  EXPECT_EQ(FmBankLoad("SOUND\\SINE.BNK", 16), 0);
  EXPECT_EQ(fm_banks[1].block, nullptr);
  // Empty entries, entries of zeros and programs past the count find nothing.
  write_file("SOUND/TWO.BNK", bank_of("program 1 00 00 21 3F F0 00 00 00 21 00 F0 0F 00\n"
                                      "program 2 00 00 00 00 00 00 7F 00 00 00 00 00 7F\n"));
  ASSERT_EQ(FmBankLoad("SOUND\\TWO.BNK", 1), 1);
  EXPECT_EQ(fm_instrument_lookup(0, 60, 1, 0), nullptr);
  EXPECT_NE(fm_instrument_lookup(1, 60, 1, 0), nullptr);
  EXPECT_EQ(fm_instrument_lookup(2, 60, 1, 0), nullptr);
  EXPECT_EQ(fm_instrument_lookup(3, 60, 1, 0), nullptr);
  EXPECT_EQ(fm_instrument_lookup(1, 60, 2, 0), nullptr);
  const size_t before = pc::dpmi::locked_ranges().size();
  FmBanksFree();
  EXPECT_EQ(pc::dpmi::locked_ranges().size(), before - 2);
  // On an OPL2 the odd slots stay empty and look up the even slot below.
  sound_devices.midi_opl3 = 0;
  EXPECT_EQ(FmBankLoad("SOUND\\TWO.BNK", 3), 1);
  EXPECT_EQ(fm_banks[3].block, nullptr);
  ASSERT_EQ(FmBankLoad("SOUND\\TWO.BNK", 2), 1);
  EXPECT_EQ(fm_instrument_lookup(1, 60, 3, 0), fm_instrument_lookup(1, 60, 2, 0));
  EXPECT_NE(fm_instrument_lookup(1, 60, 3, 0), nullptr);
  FmBanksFree();
  EXPECT_EQ(fm_banks[2].block, nullptr);
}

TEST(FmBankWriter, TextErrorsNameTheirLine) {
  std::vector<uint8_t> bank;
  std::string error;
  EXPECT_FALSE(FmBankFromText("program 0 00 01\n", bank, error));
  EXPECT_EQ(error.rfind("line 1:", 0), 0u);
  EXPECT_FALSE(FmBankFromText("; ok\nprogram 200 00 00 21 3F F0 00 00 00 21 00 F0 0F 00\n", bank, error));
  EXPECT_EQ(error.rfind("line 2:", 0), 0u);
  EXPECT_FALSE(FmBankFromText("voice 1\n", bank, error));
  ASSERT_TRUE(FmBankFromText("drum 40 00 28 21 3F F0 00 00 00 21 00 F0 0F 00\n"
                             "drum 42 00 2A 21 3F F0 00 00 00 21 00 F0 0F 00\n",
                             bank, error));
  EXPECT_EQ(bank.size(), 40u + 3 * 24);
  EXPECT_EQ(bank[34], 3);
  EXPECT_EQ(bank[38], 40);
  EXPECT_EQ(bank[40 + 24], 0xFF);   // note 41 is empty
}

}  // namespace
}  // namespace sound_test
