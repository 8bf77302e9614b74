// The UltraSound's GF1 as its driver drives it: detection, latches, reset, DRAM by port and by DMA
// with its bank test, voices (rate by active voices, loops, roll-over, ramps, wave and ramp
// interrupts reported twice through 8Fh) and timer 2.
#include <gtest/gtest.h>

#include <cmath>

#include "sound_fixture.h"

namespace {

using namespace sound_test;
constexpr uint16_t kG = 0x240;

void voice(uint8_t v) { pc::outp(kG + 0x102, v); }
void w8(uint8_t reg, uint8_t v) {
  pc::outp(kG + 0x103, reg);
  pc::outp(kG + 0x105, v);
}
void w16(uint8_t reg, uint16_t v) {
  pc::outp(kG + 0x103, reg);
  pc::outpw(kG + 0x104, v);
}
uint8_t r8(uint8_t reg) {
  pc::outp(kG + 0x103, reg);
  return pc::inp(kG + 0x105);
}
uint16_t r16(uint8_t reg) {
  pc::outp(kG + 0x103, reg);
  return pc::inpw(kG + 0x104);
}
void poke(uint32_t a, uint8_t v) {
  w16(0x43, uint16_t(a));
  w8(0x44, uint8_t(a >> 16));
  pc::outp(kG + 0x107, v);
}
uint8_t peek(uint32_t a) {
  w16(0x43, uint16_t(a));
  w8(0x44, uint8_t(a >> 16));
  return pc::inp(kG + 0x107);
}
// The driver's latch sequence for an IRQ code and a DMA code.
void latches(uint8_t irq_code, uint8_t dma_code) {
  const uint8_t mix = 3, irq = uint8_t(irq_code | 0x40), dma = uint8_t(dma_code | 0x40);
  pc::outp(kG + 0x0F, 5);
  pc::outp(kG, mix);
  pc::outp(kG + 0x0B, 0);
  pc::outp(kG + 0x0F, 0);
  pc::outp(kG, mix);
  pc::outp(kG + 0x0B, uint8_t(dma | 0x80));
  pc::outp(kG, mix | 0x40);
  pc::outp(kG + 0x0B, irq);
  pc::outp(kG, mix);
  pc::outp(kG + 0x0B, dma);
  pc::outp(kG, mix | 0x40);
  pc::outp(kG + 0x0B, irq);
  pc::outp(kG + 0x0F, 0);
  pc::outp(kG, mix | 0x08);
}
// Reset with `voices` active; the chip runs with DAC and interrupts on.
void reset(int voices) {
  w8(0x4C, 0);
  w8(0x4C, 1);
  w8(0x0E, uint8_t((voices - 1) | 0xC0));
  for (uint8_t v = 0; v < 32; ++v) {
    voice(v);
    w8(0x00, 3);
    w8(0x0D, 3);
  }
  w8(0x4C, 7);
}
// The driver's bank test at a: patterns against the neighbour with bit 5 inverted, then the mirror
// check against each lower bank.
bool bank_present(uint32_t a) {
  const uint32_t d = a ^ 0x20;
  for (uint8_t p : {0x55, 0x00, 0xAA, 0xFF}) {
    poke(a, p);
    poke(d, p == 0 ? 0x55 : 0);
    if (peek(a) != p) return false;
  }
  for (uint32_t i = 0; i < a >> 18; ++i) {
    const uint32_t h = (a & 0x3FFFF) | (i << 18);
    poke(h, 0xAA);
    poke(d, 0);
    if (peek(a) == 0xAA) return false;
  }
  return true;
}
// A voice playing [start, end) from `start`, with its controls.
void play(uint8_t v, uint32_t start, uint32_t end, uint16_t fc, uint8_t ctrl, uint8_t vctrl = 3,
          uint16_t volume = 0xFFF0, uint8_t pan = 7) {
  voice(v);
  w16(0x01, fc);
  w16(0x02, uint16_t((start >> 7) & 0x1FFF));
  w16(0x03, uint16_t(start << 9));
  w16(0x04, uint16_t((end >> 7) & 0x1FFF));
  w16(0x05, uint16_t(end << 9));
  w16(0x0A, uint16_t((start >> 7) & 0x1FFF));
  w16(0x0B, uint16_t(start << 9));
  w16(0x09, volume);
  w8(0x0C, pan);
  w8(0x0D, vctrl);
  w8(0x00, ctrl);
}

int g_gf1_irqs = 0;
void gf1_isr() {
  ++g_gf1_irqs;
  pc::outp(0x20, 0x20);
}

class Gus : public SoundHw {
 protected:
  void SetUp() override {
    SoundHw::SetUp();
    cards("gus A240 K1024");
    g_gf1_irqs = 0;
    pc::irq::set_vector(0x0D, gf1_isr);
    pc::outp(0x21, uint8_t(pc::inp(0x21) & ~0x20));
    latches(2, 1);   // IRQ 5, DMA 1
    reset(24);
  }
};

TEST_F(Gus, DetectionEchoesAndTheBaseAndMemoryJumpersAreChecked) {
  for (uint8_t v : {0xAA, 0x55}) {
    pc::outp(kG + 0x08, v);
    EXPECT_EQ(pc::inp(kG + 0x0A), v);
  }
  pc::outp(0x228, 0xAA);
  EXPECT_EQ(pc::inp(0x22A), 0xFF);   // no card there
  for (const char* good : {"gus A210", "gus A260 K256"}) {
    SCOPED_TRACE(good);
    cards(good);
    EXPECT_EQ(pc::sound::card_count(), 1);
  }
  for (const char* bad : {"gus A200", "gus A270", "gus A240 K128", "gus A240 K300"}) {
    SCOPED_TRACE(bad);
    EXPECT_EXIT(cards(bad), testing::ExitedWithCode(1), "ZEMO_CARDS");
  }
}

TEST_F(Gus, TheBankTestFindsTheFittedBanksAndAbsentBanksMirror) {
  const struct {
    const char* cards;
    int banks;
  } cases[] = {{"gus A240 K256", 1}, {"gus A240 K512", 2}, {"gus A240 K768", 3}, {"gus A240 K1024", 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cards);
    cards(c.cards);
    int found = 0;
    for (uint32_t b = 0; b < 4; ++b) found += bank_present(b << 18);
    EXPECT_EQ(found, c.banks);
  }
  cards("gus A240 K256");
  poke(0x00123, 0x5A);
  EXPECT_EQ(peek(0xC0123), 0x5A);
}

// 64 samples of a sine, looped, at 24 active voices (25725 Hz): frequency control 2548 gives
// 2548 / 1024 x 25725 / 64 = 1000.1 Hz, for 8- and 16-bit data alike.
TEST_F(Gus, ALoopingVoicePlaysAtTheRateOfTheActiveVoices) {
  for (int i = 0; i < 64; ++i) {
    const int16_t s = int16_t(std::lround(20000 * std::sin(2 * M_PI * i / 64)));
    poke(uint32_t(0x1000 + i), uint8_t(s >> 8));
    poke(uint32_t(0x40000 + 2 * i), uint8_t(s));
    poke(uint32_t(0x40000 + 2 * i + 1), uint8_t(s >> 8));
  }
  const struct {
    uint32_t start;
    uint8_t ctrl;
  } cases[] = {{0x1000, 0x08}, {0x40000, 0x0C}};   // 16-bit: bank bits kept, words counted within
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.ctrl));
    pc::sound::set_tap(0, "gf1", true);
    play(0, c.start, c.start + 64, 2548, c.ctrl);
    run_for(pc::kPitHz / 2);
    const pc::sound::Tap tap = pc::sound::tap(0, "gf1");
    ASSERT_EQ(tap.runs.size(), 1u);
    EXPECT_EQ(tap.runs[0].num, 25725u);
    const size_t n = tap.frames.size() / 2;
    EXPECT_NEAR(frequency(tap.frames, 0, 0, n, 25725), 1000.1, 0.5);
    voice(0);
    w8(0x00, 3);
  }
  // 14 voices run at 44100 Hz.
  w8(0x0E, 13 | 0xC0);
  pc::sound::set_tap(0, "gf1", true);
  run_for(1000);
  EXPECT_EQ(pc::sound::tap(0, "gf1").runs.at(0).num, 44100u);
}

// A voice that ends raises one interrupt; 8Fh names it twice, the wave cause in a cleared bit 7
// (bit 6 set: no ramp cause).
TEST_F(Gus, AWaveEndIsReportedTwiceThroughTheIrqSource) {
  play(3, 0x100, 0x200, 1024, 0x20);   // a sample a frame: 256 frames
  run_for(pc::kPitHz / 200);           // 128 frames
  EXPECT_EQ(g_gf1_irqs, 0);
  run_for(pc::kPitHz / 100);
  EXPECT_EQ(g_gf1_irqs, 1);
  EXPECT_EQ(pc::inp(kG + 6) & 0x20, 0x20);
  voice(3);
  EXPECT_EQ(r8(0x80) & 0x81, 0x81);   // stopped, interrupt pending
  EXPECT_EQ(r8(0x8F), 0x40 | 0x03);
  EXPECT_EQ(r8(0x8F), 0x40 | 0x03);
  EXPECT_EQ(r8(0x8F) & 0xC0, 0xC0);   // nothing more
  EXPECT_EQ(pc::inp(kG + 6) & 0x20, 0);
  EXPECT_EQ(r8(0x80) & 0x80, 0);
  // Roll-over: the interrupt comes and the voice plays on past its end.
  play(4, 0x100, 0x200, 1024, 0x20, 0x07);
  run_for(pc::kPitHz / 50);
  EXPECT_EQ(g_gf1_irqs, 2);
  voice(4);
  EXPECT_EQ(r8(0x80) & 0x03, 0);
  EXPECT_GT(r16(0x8A) & 0x1FFF, (0x200 >> 7) & 0x1FFF);
}

// A ramp of the top volume byte from 05h to FBh in steps of 63 twelve-bit units, one a frame: 63
// frames, then the ramp interrupt (bit 6 cleared) twice, the volume at FB0h and the ramp stopped.
TEST_F(Gus, AVolumeRampEndsWithItsInterrupt) {
  voice(5);
  w16(0x09, 0x0500);
  w8(0x06, 0x3F);
  w8(0x07, 0x05);
  w8(0x08, 0xFB);
  w8(0x0D, 0x20);
  run_for(uint64_t(62) * pc::kPitHz / 25725);
  EXPECT_EQ(g_gf1_irqs, 0);
  run_for(uint64_t(2) * pc::kPitHz / 25725);
  EXPECT_EQ(g_gf1_irqs, 1);
  EXPECT_EQ(pc::inp(kG + 6) & 0x40, 0x40);
  voice(5);
  EXPECT_EQ(r16(0x89), 0xFB00);
  EXPECT_EQ(r8(0x8D) & 0x01, 0x01);
  EXPECT_EQ(r8(0x8F), 0x80 | 0x05);
  EXPECT_EQ(r8(0x8F), 0x80 | 0x05);
  EXPECT_EQ(r8(0x8F) & 0xC0, 0xC0);
}

// Timer 2 counts 320 us steps from its preset to 256; the handler acknowledges through 45h.
TEST_F(Gus, TimerTwoInterruptsEveryPeriod) {
  pc::irq::set_vector(0x0D, [] {
    ++g_gf1_irqs;
    if (pc::inp(kG + 6) & 0x08) {
      w8(0x45, 0x00);
      w8(0x45, 0x08);
    }
    pc::outp(0x20, 0x20);
  });
  w8(0x47, 256 - 10);   // 3.2 ms
  w8(0x45, 0x08);
  pc::outp(kG + 0x08, 4);
  pc::outp(kG + 0x09, 0x02);
  run_for(pc::ms_to_clocks(33));
  EXPECT_EQ(g_gf1_irqs, 10);
  pc::outp(kG + 0x09, 0x00);
  run_for(pc::ms_to_clocks(33));
  EXPECT_EQ(g_gf1_irqs, 10);
}

// DRAM DMA from the latched channel, top bits inverted for unsigned data; the end raises the DMA
// cause, read once in bit 6 of 41h.
TEST_F(Gus, DramDmaMovesTheBlockAndRaisesItsInterrupt) {
  fill(0x20000, 64, [](uint32_t i) { return i * 3; });
  dma_program(1, 0x20000, 64, false);
  w16(0x42, 0x2000 >> 4);
  w8(0x41, 0x21 | 0x80);
  run_for(1000);
  EXPECT_EQ(g_gf1_irqs, 1);
  EXPECT_EQ(pc::inp(kG + 6) & 0x80, 0x80);
  EXPECT_EQ(r8(0x41) & 0x40, 0x40);
  EXPECT_EQ(r8(0x41) & 0x40, 0);
  for (uint32_t i = 0; i < 64; ++i) ASSERT_EQ(peek(0x2000 + i), uint8_t((i * 3) ^ 0x80)) << i;
  // 16-bit data: only each sample's high byte is inverted.
  dma_program(1, 0x20000, 64, false);
  w8(0x41, 0x21 | 0x40 | 0x80);
  run_for(1000);
  for (uint32_t i = 0; i < 64; ++i) ASSERT_EQ(peek(0x2000 + i), uint8_t((i * 3) ^ (i & 1 ? 0x80 : 0))) << i;
}

// Pan 0..15 and the logarithmic volume in the mix: FFFh is full level, each 256 down halves it.
TEST_F(Gus, PanAndVolumeShapeTheOutput) {
  for (int i = 0; i < 16; ++i) poke(uint32_t(0x3000 + i), 0x40);   // a constant 16384
  struct Case {
    uint16_t volume;
    uint8_t pan;
    double left, right;
  };
  const Case cases[] = {{0xFFF0, 0, 16384, 0}, {0xFFF0, 15, 0, 16384}, {0xEFF0, 0, 8192, 0}, {0xFFF0, 5, 10923, 5461}};
  for (const Case& c : cases) {
    play(0, 0x3000, 0x3010, 1024, 0x08, 3, c.volume, c.pan);
    pc::sound::set_tap(0, "gf1", true);
    run_for(pc::kPitHz / 100);
    const pc::sound::Tap tap = pc::sound::tap(0, "gf1");
    ASSERT_GT(tap.frames.size(), 4u);
    EXPECT_NEAR(tap.frames[tap.frames.size() - 2], c.left, c.left / 200 + 1) << c.volume << " " << int(c.pan);
    EXPECT_NEAR(tap.frames[tap.frames.size() - 1], c.right, c.right / 200 + 1);
  }
}

}  // namespace
