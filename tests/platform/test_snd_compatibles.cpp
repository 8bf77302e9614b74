// The cards on the Sound Blaster DSP: the ESS's extended mode, the ISP16's stereo time constant,
// the SoundMan's MPU-401 and the ISP16's codec, driven port by port.
#include <gtest/gtest.h>

#include "sound_fixture.h"

namespace {

using namespace sound_test;

void ess_write(uint8_t reg, uint8_t v) {
  dsp_write(reg);
  dsp_write(v);
}
int ess_read(uint8_t reg) {
  dsp_write(0xC0);
  dsp_write(reg);
  return dsp_read();
}

class Compatibles : public SoundHw {};

TEST_F(Compatibles, TheEssRegistersReadBackInExtendedModeOnly) {
  cards("ess A220 I5 D1");
  ASSERT_TRUE(dsp_reset());
  dsp_write(0xC6);
  ess_write(0xA1, 0xDC);
  ess_write(0xB7, 0xBC);
  EXPECT_EQ(ess_read(0xA1), 0xDC);
  EXPECT_EQ(ess_read(0xB7), 0xBC);
  // A reset leaves the extended mode: C0h is no register read then.
  ASSERT_TRUE(dsp_reset());
  dsp_write(0xC0);
  dsp_write(0xA1);
  EXPECT_EQ(dsp_read(), -1);
  // Only the ESS knows C6h.
  cards("sbpro2 A220 I5 D1");
  ASSERT_TRUE(dsp_reset());
  dsp_write(0xC6);
  dsp_write(0xC0);
  dsp_write(0xA1);
  EXPECT_EQ(dsp_read(), -1);
}

// The driver's 16-bit stereo start at 22050 Hz: A1h = 256 - 795,500 / 22050 = DCh (bit 7: the fast
// clock) plays 795,500 / 36 frames a second; A4h/A5h + 1 bytes to each interrupt; bit 4 of the
// write status shows the transfer until B8h bit 0 is cleared.
TEST_F(Compatibles, TheEssPlaysItsExtendedTransfer) {
  cards("ess A220 I5 D1");
  hook_irq5();
  g_sb16_ack = false;
  constexpr uint32_t kRing = 0x20000, kFrames = 1024;
  for (uint32_t f = 0; f < kFrames; ++f) {
    pc::poke16(kRing + 4 * f, uint16_t(int16_t(f * 5)));
    pc::poke16(kRing + 4 * f + 2, uint16_t(int16_t(-int(f) * 5)));
  }
  pc::outp(kBase + 6, 3);
  for (int i = 0; i < 20; ++i) pc::inp(kBase + 6);
  pc::outp(kBase + 6, 0);
  ASSERT_EQ(dsp_read(), 0xAA);
  dsp_write(0xC6);
  pc::sound::set_tap(0, "dsp", true);
  ess_write(0xB8, 4);
  ess_write(0xA8, uint8_t((ess_read(0xA8) & 0xFC) | 1));
  ess_write(0xA1, uint8_t(256 - 795500 / 22050));
  ess_write(0xA2, uint8_t(256 - 205452 / 22050));
  const uint16_t count = kFrames * 4 / 2 - 1;   // half the ring a block
  ess_write(0xA4, uint8_t(count));
  ess_write(0xA5, uint8_t(count >> 8));
  ess_write(0xB6, 0);
  ess_write(0xB7, 0x71);
  ess_write(0xB7, 0xBC);
  dma_program(1, kRing, kFrames * 4, true);
  dsp_write(0xD1);
  ess_write(0xB8, uint8_t(ess_read(0xB8) | 1));
  EXPECT_EQ(pc::inp(kBase + 0x0C) & 0x10, 0x10);
  run_for(pc::kPitHz / 10);
  ess_write(0xB8, uint8_t(ess_read(0xB8) & 0xFE));
  EXPECT_EQ(pc::inp(kBase + 0x0C) & 0x10, 0);
  const pc::sound::Tap tap = pc::sound::tap(0, "dsp");
  ASSERT_FALSE(tap.runs.empty());
  EXPECT_NEAR(double(tap.runs.back().num) / tap.runs.back().den, 795500.0 / 36, 0.01);
  const size_t frames = tap.frames.size() / 2;
  EXPECT_NEAR(double(frames), 2209.7, 2);
  EXPECT_EQ(g_irqs, int(frames / (kFrames / 2)));
  for (size_t f = 0; f < frames; ++f) {
    ASSERT_EQ(tap.frames[2 * f], int16_t((f % kFrames) * 5)) << f;
    ASSERT_EQ(tap.frames[2 * f + 1], int16_t(-int(f % kFrames) * 5)) << f;
  }
  run_for(pc::kPitHz / 10);
  EXPECT_EQ(pc::sound::tap(0, "dsp").frames.size() / 2, frames);
}

// A second of stereo at the time constant each driver programs: the ISP16 plays the constant's
// rate as frames, the SoundMan (like the Pro) as bytes.
TEST_F(Compatibles, StereoTimeConstantsGiveEachCardsRate) {
  struct Case {
    const char* cards;
    uint8_t tc;
    uint32_t frames;
  };
  const Case cases[] = {{"isp16 A220 I5 D1", 211, 22222}, {"soundman A220 I5 D1", 232, 20833}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cards);
    cards(c.cards);
    ASSERT_TRUE(dsp_reset());
    dsp_write(0xD1);
    pc::sound::set_tap(0, "dsp", true);
    dma_program(1, 0x20000, 8192, true);
    mixer_write(0x0E, 0x22);
    dsp_write(0x40);
    dsp_write(c.tc);
    dsp_write(0x48);
    dsp_write(0xFF);
    dsp_write(0x1F);
    dsp_write(0x90);
    run_for(pc::kPitHz);
    EXPECT_NEAR(double(pc::sound::tap(0, "dsp").frames.size() / 2), c.frames, 1.0);
  }
}

TEST_F(Compatibles, TheSoundManHasAnMpu401AndTheIsp16ACodec) {
  cards("soundman A220 I5 D1 P300");
  pc::outp(0x301, 0xFF);
  EXPECT_EQ(pc::inp(0x301) & 0x80, 0);
  EXPECT_EQ(pc::inp(0x300), 0xFE);
  cards("isp16 A220 I5 D1 W530");
  EXPECT_EQ(pc::inp(0x533) & 0x3F, 4);
  pc::outp(0x534, 0x0C);
  EXPECT_EQ(pc::inp(0x535) & 0x0F, 0x0A);
  cards("isp16 A220 I5 D1");
  EXPECT_EQ(pc::inp(0x533), 0xFF);
}

}  // namespace
