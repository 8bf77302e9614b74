// The awe32's synthesiser as its driver reaches it: registers named by identifiers (voice in bits 0-4,
// port in bits 10-11, second word bit 9, register in bits 12-14) through the pointer at E + 802h.
#include <gtest/gtest.h>

#include <vector>

#include "sound_fixture.h"

namespace {

using namespace sound_test;

uint16_t kE = 0x620;   // the chip's base in the running test

uint16_t port_of(uint16_t id) { return uint16_t(kE + ((id >> 10) & 3) * 0x400 + ((id & 0x200) ? 2 : 0)); }
void select(uint16_t id) { pc::outpw(kE + 0x802, uint16_t(((id >> 12) & 7) * 32 + (id & 31))); }
void reg_write(uint16_t id, uint16_t v) {
  select(id);
  pc::outpw(port_of(id), v);
}
uint16_t reg_read(uint16_t id) {
  select(id);
  return pc::inpw(port_of(id));
}
void reg_write32(uint16_t id, uint32_t v) {
  select(id);
  const uint16_t p = port_of(uint16_t(id & ~0x200));
  pc::outpw(p, uint16_t(v));
  pc::outpw(uint16_t(p + 2), uint16_t(v >> 16));
}
uint32_t reg_read32(uint16_t id) {
  select(id);
  const uint16_t p = port_of(uint16_t(id & ~0x200));
  const uint16_t lo = pc::inpw(p);
  return lo | uint32_t(pc::inpw(uint16_t(p + 2))) << 16;
}

class Awe : public SoundHw {
 protected:
  void SetUp() override {
    SoundHw::SetUp();
    kE = 0x620;
    cards("awe32 A220 I5 D1 H5 E620 K512");
  }
  // Voices as memory channels: 06h write, 04h read (the others are left alone).
  void channels(int first, int count, uint8_t mode) {
    for (int v = first; v < first + count; ++v) {
      reg_write(uint16_t(0x5400 + v), 0x80);
      reg_write32(uint16_t(0x0400 + v), uint32_t(mode) << 24);
    }
  }
  uint16_t read_at(uint32_t address) {
    reg_write32(0x1414, address);
    reg_read(0x141A);   // the chip fetches the first word only now
    return reg_read(0x141A);
  }
  // The driver's memory size test: 0 when the first pattern does not read back.
  uint32_t dram_words() {
    reg_write(0x141E, 0x20);
    for (int v = 0; v < 30; ++v) channels(v, 1, (v & 1) ? 0x06 : 0x04);
    const uint16_t pattern[3] = {0xFFFF, 0xAAAA, 0x5555};
    reg_write32(0x1416, 0x200000);
    for (uint16_t w : pattern) reg_write(0x141A, w);
    reg_write32(0x1414, 0x200000);
    reg_read(0x141A);
    for (uint16_t w : pattern)
      if (reg_read(0x141A) != w) return 0;
    uint32_t a = 0x200000;
    for (;;) {
      a += 0x20000;
      if (a > 0xFF8000) break;
      reg_write32(0x1416, a);
      for (int i = 0; i < 3; ++i) reg_write(0x141A, 0x1234);
      if (read_at(0x200000) != 0xFFFF) break;
      if (read_at(a) != 0x1234) break;
    }
    return a - 0x200000;
  }
};

TEST_F(Awe, IdentificationAndConfigurationAnswerTheDetection) {
  reg_read(0x7800);
  EXPECT_EQ(reg_read(0x7800) & 0x0F, 0x0C);
  EXPECT_EQ(reg_read(0x141D) & 0x7E, 0x58);
  EXPECT_EQ(reg_read(0x141E) & 3, 3);
  reg_write(0x141D, 0x59);
  reg_write(0x141E, 0x20);
  reg_write(0x141F, 0);
  EXPECT_FALSE(reg_read(0x141E) & 0x40);
  reg_write(0x141F, 4);
  EXPECT_TRUE(reg_read(0x141E) & 0x40);
  // The sound blaster half answers at A as an SB16.
  EXPECT_TRUE(dsp_reset());
  // Without the chip nothing answers at E.
  cards("sb16 A220 I5 D1 H5");
  EXPECT_NE(reg_read(0x141D) & 0x7E, 0x58);
}

TEST_F(Awe, SampleCounterRunsAt44kHzAndThePointerBitFollowsIt) {
  const uint16_t before = reg_read(0x161B);
  run_for(pc::kPitHz / 10);
  EXPECT_NEAR(uint16_t(reg_read(0x161B) - before), 4410, 1);
  // The start-up's wait: bit 12 of the pointer port sets and clears again within a few hundred reads.
  int reads = 0;
  while (!(pc::inpw(kE + 0x802) & 0x1000) && reads < 1000) ++reads;
  while ((pc::inpw(kE + 0x802) & 0x1000) && reads < 1000) ++reads;
  EXPECT_LT(reads, 1000);
}

TEST_F(Awe, MemorySizeTestFindsTheFittedDramByItsWrap) {
  const struct {
    const char* cards;
    uint16_t e;
    uint32_t words;
  } cases[] = {
      {"awe32 A220 I5 D1 H5 E620 K512", 0x620, 0x40000},
      {"awe32 A240 I5 D1 H5 K2048", 0x640, 0x100000},   // E follows A
      {"awe32 A220 I5 D1 H5 E680 K0", 0x680, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cards);
    cards(c.cards);
    kE = c.e;
    EXPECT_EQ(dram_words(), c.words);
  }
  for (const char* bad : {"awe32 A220 I5 D1 H5 E600", "awe32 A220 I5 D1 H5 E630", "awe32 A220 I5 D1 H5 K100"}) {
    SCOPED_TRACE(bad);
    EXPECT_EXIT(cards(bad), testing::ExitedWithCode(1), "ZEMO_CARDS");
  }
}

TEST_F(Awe, StreamsNeedTheirChannelsAndTheRomHoldsOnlyItsIdentification) {
  reg_write32(0x1416, 0x200010);
  reg_write(0x141A, 0x4242);   // no write channel yet: lost
  channels(0, 2, 0x04);
  EXPECT_EQ(read_at(0x200010), 0);
  channels(2, 2, 0x06);
  reg_write32(0x1416, 0x200010);
  reg_write(0x141A, 0x4242);
  reg_write(0x141A, 0x4343);
  EXPECT_EQ(read_at(0x200010), 0x4242);
  EXPECT_EQ(reg_read(0x141A), 0x4343);   // reads go on from there
  EXPECT_EQ(pc::sound::awe_memory(0x200011), 0x4343);
  EXPECT_EQ(pc::sound::awe_memory(0x240011), 0x4343);   // 512 KB mirror
  const uint16_t id[2] = {read_at(2), reg_read(0x141A)};
  EXPECT_EQ(id[0], 0x5A45);
  EXPECT_EQ(id[1], 0x4D4F);
  reg_write32(0x1416, 0x000100);
  reg_write(0x141A, 0x7777);   // the ROM takes no writes
  EXPECT_EQ(read_at(0x000100), 0);
}

TEST_F(Awe, VoicesAreDecodedAndPlayThroughTheirLoop) {
  const int v = 5;
  reg_write(uint16_t(0x5400 + v), 0x80);
  reg_write(uint16_t(0x0800 + v), 0xE000);   // 44.1 kHz
  reg_write(uint16_t(0x1800 + v), 0xFF30);
  reg_write32(uint16_t(0x1000 + v), 0x2400);
  reg_write32(uint16_t(0x6000 + v), 0x80000000u | 0x200100);
  reg_write32(uint16_t(0x7000 + v), 0x10000000u | 0x200200);
  reg_write32(uint16_t(0x0400 + v), 0x200000);
  reg_write(uint16_t(0x5400 + v), 0x7F7F);   // the envelope starts
  const std::vector<pc::sound::AweNote> notes = pc::sound::awe_notes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].voice, v);
  EXPECT_EQ(notes[0].state.pitch, 0xE000);
  EXPECT_EQ(notes[0].state.attenuation, 0x30);
  EXPECT_EQ(notes[0].state.cutoff, 0xFF);
  EXPECT_EQ(notes[0].state.pan, 0x80);
  EXPECT_EQ(notes[0].state.reverb, 0x24);
  EXPECT_EQ(notes[0].state.chorus, 0x10);
  EXPECT_EQ(notes[0].state.loop_start, 0x200100u);
  EXPECT_EQ(notes[0].state.loop_end, 0x200200u);
  EXPECT_TRUE(notes[0].state.sounding);

  run_for(pc::kPitHz / 441);   // 100 samples
  EXPECT_NEAR(double(reg_read32(uint16_t(0x0400 + v)) & 0xFFFFFF), 0x200000 + 100, 2);
  reg_write(uint16_t(0x0800 + v), 0xF000);   // an octave up from here on
  run_for(pc::kPitHz / 441);
  EXPECT_NEAR(double(pc::sound::awe_voice(v).current), 0x200000 + 300, 3);
  run_for(pc::kPitHz / 10);   // long past the loop end: inside the loop
  const uint32_t cur = pc::sound::awe_voice(v).current;
  EXPECT_GE(cur, 0x200100u);
  EXPECT_LT(cur, 0x200200u);
  reg_write(uint16_t(0x5400 + v), 0x807F);   // release: it still plays out, but no longer sounds held
  EXPECT_FALSE(pc::sound::awe_voice(v).sounding);
  // A memory channel stays where it is put.
  channels(9, 1, 0x04);
  run_for(pc::kPitHz / 100);
  EXPECT_EQ(pc::sound::awe_voice(9).current, 0u);
}

}  // namespace
