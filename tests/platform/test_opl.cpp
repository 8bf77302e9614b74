// The FM chip: its status register and timers as a detection sees them, the OPL2's limits, and a
// tone at the frequency its registers give.
#include <gtest/gtest.h>

#include "sound_fixture.h"

namespace {

using namespace sound_test;

class Opl : public SoundHw {
 protected:
  // A register write with the status reads a driver makes after the index and the value.
  void fm(uint16_t reg, uint8_t v, uint16_t port = 0x388) {
    const uint16_t p = uint16_t(port + (reg >> 8 ? 2 : 0));
    pc::outp(p, uint8_t(reg));
    for (int i = 0; i < 6; ++i) pc::inp(p);
    pc::outp(uint16_t(p + 1), v);
    for (int i = 0; i < 35; ++i) pc::inp(p);
  }
  // The detection: 0 present, 1 or 2 absent, status tests of up to 64 reads.
  int detect(uint16_t port = 0x388) {
    auto wait_for = [&](uint8_t want) {
      for (int i = 0; i < 64; ++i)
        if ((pc::inp(port) & 0xE0) == want) return true;
      return false;
    };
    fm(0x01, 0, port);
    fm(0x04, 0x60, port);
    fm(0x04, 0x80, port);
    if (!wait_for(0x00)) return 1;
    fm(0x02, 0xFF, port);
    fm(0x04, 0x21, port);
    if (!wait_for(0xC0)) return 2;
    fm(0x04, 0x60, port);
    fm(0x04, 0x80, port);
    return 0;
  }
  // Channel 0 as a pure sine carrier at F-number `fnum`, block `block`, with carrier waveform `wave`.
  void tone(uint16_t fnum, uint8_t block, uint8_t wave = 0, uint16_t port = 0x388) {
    fm(0x20, 0x21, port);   // sustained, multiple 1
    fm(0x23, 0x21, port);
    fm(0x40, 0x3F, port);   // the modulator silent
    fm(0x43, 0x00, port);   // the carrier at full level
    fm(0x60, 0xF0, port);
    fm(0x63, 0xF0, port);
    fm(0x80, 0x0F, port);
    fm(0x83, 0x0F, port);
    fm(0xE3, wave, port);
    fm(0xC0, 0x30, port);   // both outputs (an OPL2 ignores the bits)
    fm(0xA0, uint8_t(fnum), port);
    fm(0xB0, uint8_t(0x20 | block << 2 | fnum >> 8), port);
  }
  std::vector<int16_t> mix_for(uint64_t clocks) {
    pc::sound::set_mix_tap(true);
    run_for(clocks);
    pc::sound::mix_now();
    std::vector<int16_t> m = pc::sound::mix_tap();
    pc::sound::set_mix_tap(false);
    return m;
  }
};

TEST_F(Opl, DetectionFindsBothChipsAndTellsThemApartByTheLowStatusBits) {
  struct Case {
    const char* cards;
    uint16_t port;
    uint8_t low_bits;
  };
  const Case cases[] = {{"sb2 A220 I5 D1", 0x388, 0x06}, {"sb2 A220 I5 D1", 0x228, 0x06},
                        {"sbpro A220 I5 D1", 0x228, 0x06}, {"sbpro2 A220 I5 D1", 0x220, 0x00},
                        {"sb16 A240 I5 D1 H5", 0x388, 0x00}, {"sb16 A240 I5 D1 H5", 0x240, 0x00}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cards) + " at " + std::to_string(c.port));
    cards(c.cards);
    EXPECT_EQ(detect(c.port), 0);
    EXPECT_EQ(pc::inp(c.port) & 0x06, c.low_bits);
  }
  cards("none");
  EXPECT_EQ(detect(), 1);
}

// Timers count from their preset to 256 in steps of 80 us (1) or 320 us (2); a masked timer sets no
// flag; 80h on register 4 clears the flags. Port accesses take 2 clocks, so 16 + 64 reads of the
// status after starting timer 1 at FFh still see its 80 us pass.
TEST_F(Opl, TimersSetTheirFlagsWhenTheirTimeIsUp) {
  struct Case {
    uint8_t reg, preset, control;
    uint64_t us;      // until the flag
    uint8_t flags;    // the status then
  };
  const Case cases[] = {{0x02, 0xFF, 0x21, 80, 0xC0},   {0x02, 0x00, 0x21, 20480, 0xC0},
                        {0x03, 0xFF, 0x42, 320, 0xA0},  {0x03, 0xF0, 0x42, 5120, 0xA0},
                        {0x02, 0xFF, 0x61, 0, 0x00}};   // masked: never
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.reg) + " preset " + std::to_string(c.preset));
    fm(0x04, 0x60);
    fm(0x04, 0x80);
    fm(c.reg, c.preset);
    pc::outp(0x388, 0x04);
    pc::outp(0x389, c.control);
    const uint64_t start = pc::now();
    const uint64_t due = start + c.us * pc::kPitHz / 1000000;
    if (c.us) {
      pc::run_until(due - 3);
      EXPECT_EQ(pc::inp(0x388) & 0xE0, 0);
      pc::run_until(due + 2);
      EXPECT_EQ(pc::inp(0x388) & 0xE0, c.flags);
      fm(0x04, 0x80);
      EXPECT_EQ(pc::inp(0x388) & 0xE0, 0);
    } else {
      run_for(pc::kPitHz / 10);
      EXPECT_EQ(pc::inp(0x388) & 0xE0, 0);
    }
  }
  // The detection's reads: 80 us is 95 clocks, which 64 reads at 2 clocks outlast.
  fm(0x04, 0x60);
  fm(0x04, 0x80);
  fm(0x02, 0xFF);
  pc::outp(0x388, 0x04);
  pc::outp(0x389, 0x21);
  const uint64_t t0 = pc::now();
  int reads = 0;
  while ((pc::inp(0x388) & 0xE0) != 0xC0 && reads < 64) ++reads;
  EXPECT_LT(reads, 64);
  EXPECT_GE(pc::now() - t0, 95u);
}

TEST_F(Opl, AnA4AtBlock4FNumber580Sounds440Hz) {
  for (const char* c : {"sb16 A220 I5 D1 H5", "sb2 A220 I5 D1"}) {
    SCOPED_TRACE(c);
    cards(c);
    tone(580, 4);
    run_for(pc::kPitHz / 10);   // past the attack
    const std::vector<int16_t> m = mix_for(pc::kPitHz);
    const size_t n = m.size() / 2;
    EXPECT_NEAR(frequency(m, 0, 0, n, 44100), 440.0, 1.0);
    EXPECT_NEAR(frequency(m, 1, 0, n, 44100), 440.0, 1.0);
    int16_t peak = 0;
    for (int16_t v : m) peak = std::max<int16_t>(peak, v);
    EXPECT_GT(peak, 1000);
    // The tap has the chip's own frames, one every 24 clocks.
    pc::sound::set_tap(0, "opl", true);
    run_for(24 * 1000);
    const pc::sound::Tap tap = pc::sound::tap(0, "opl");
    EXPECT_EQ(tap.frames.size(), 2000u);
    ASSERT_EQ(tap.runs.size(), 1u);
    EXPECT_EQ(tap.runs[0].num / tap.runs[0].den, 49715u);
    fm(0xB0, 0);   // key off
  }
}

// The OPL2 has no second bank, and its waveforms 1..3 need register 01h bit 5: without it a
// half-sine carrier plays as a sine.
TEST_F(Opl, TheOpl2HasOneBankAndWaveformsOnlyWithTheEnableBit) {
  cards("sb2 A220 I5 D1");
  EXPECT_EQ(pc::inp(0x38A), 0xFF);   // nothing answers at the second bank's ports
  auto negative_share = [&](bool enable) {
    fm(0x01, enable ? 0x20 : 0x00);
    tone(580, 4, 1);
    run_for(pc::kPitHz / 10);
    const std::vector<int16_t> m = mix_for(pc::kPitHz / 10);
    int neg = 0;
    for (size_t i = 0; i < m.size(); i += 2) neg += m[i] < -500;
    fm(0xB0, 0);
    return double(neg) / double(m.size() / 2);
  };
  EXPECT_GT(negative_share(false), 0.3);   // a sine: half of it below zero
  EXPECT_LT(negative_share(true), 0.02);   // a half-sine: nothing below
  // The OPL3 of the SB16 takes its second bank: a tone on channel 9 (bank 1, channel 0).
  cards("sb16 A220 I5 D1 H5");
  fm(0x105, 0x01);
  fm(0x120, 0x21);
  fm(0x123, 0x21);
  fm(0x140, 0x3F);
  fm(0x143, 0x00);
  fm(0x160, 0xF0);
  fm(0x163, 0xF0);
  fm(0x1C0, 0x10);   // left only
  fm(0x1A0, 0x44);
  fm(0x1B0, 0x32);
  run_for(pc::kPitHz / 10);
  const std::vector<int16_t> m = mix_for(pc::kPitHz / 10);
  int16_t left = 0, right = 0;
  for (size_t i = 0; i < m.size(); i += 2) {
    left = std::max(left, m[i]);
    right = std::max(right, m[i + 1]);
  }
  EXPECT_GT(left, 1000);
  EXPECT_EQ(right, 0);
}

TEST_F(Opl, TheMixerFmLevelScalesTheChip) {
  cards("sbpro2 A220 I5 D1");
  tone(580, 4);
  run_for(pc::kPitHz / 10);
  auto peaks = [&] {
    const std::vector<int16_t> m = mix_for(pc::kPitHz / 20);
    std::pair<int, int> p{0, 0};
    for (size_t i = 0; i < m.size(); i += 2) {
      p.first = std::max<int>(p.first, m[i]);
      p.second = std::max<int>(p.second, m[i + 1]);
    }
    return p;
  };
  const auto full = peaks();
  mixer_write(0x26, 0x0F);   // FM left off
  const auto half = peaks();
  EXPECT_GT(full.first, 1000);
  EXPECT_EQ(half.first, 0);
  EXPECT_NEAR(half.second, full.second, full.second / 50);
}

}  // namespace
