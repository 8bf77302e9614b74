// The Sound Blaster DSP and mixer as a driver drives them, port by port, and the DMA behind them.
#include <gtest/gtest.h>

#include "sound_fixture.h"

namespace {

using namespace sound_test;
using pc::sound::dma::state;

class Dsp : public SoundHw {};

TEST_F(Dsp, EachModelResetsAnswersTheIdentificationAndReportsItsVersion) {
  struct Case {
    const char* cards;
    int major, minor;
  };
  const Case cases[] = {{"sb1 A220 I7 D1", 1, 5}, {"sb2 A220 I5 D1", 2, 1}, {"sbpro A240 I5 D1", 3, 1},
                        {"sbpro2 A220 I5 D3", 3, 2}, {"sb16 A220 I5 D1 H5", 4, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cards);
    cards(c.cards);
    const uint16_t base = std::string(c.cards).find("A240") != std::string::npos ? 0x240 : 0x220;
    ASSERT_TRUE(dsp_reset(base));
    dsp_write(0xE0, base);
    dsp_write(0xAA, base);
    EXPECT_EQ(dsp_read(base), 0x55);
    dsp_write(0xE1, base);
    EXPECT_EQ(dsp_read(base), c.major);
    EXPECT_EQ(dsp_read(base), c.minor);
    EXPECT_EQ(dsp_read(base), -1);   // nothing more to read
  }
  cards("none");
  EXPECT_FALSE(dsp_reset());
  EXPECT_EQ(pc::sound::card_count(), 0);
}

TEST_F(Dsp, AWriteLeavesTheDspBusyBrieflyAndPlayingPulsesBusy) {
  ASSERT_TRUE(dsp_reset());
  pc::outp(kBase + 0x0C, 0xD1);
  EXPECT_TRUE(pc::inp(kBase + 0x0C) & 0x80);    // 2 clocks later
  EXPECT_FALSE(pc::inp(kBase + 0x0C) & 0x80);   // 4 clocks later
  // Idle, the write port stays ready.
  int busy = 0;
  for (int i = 0; i < 1000; ++i) busy += pc::inp(kBase + 0x0C) >> 7;
  EXPECT_EQ(busy, 0);
  // Playing: the stop's wait for a busy read, then for ready, ends in a few reads and D0 halts.
  dma_program(1, 0x20000, 4096, true);
  dsp_write(0x40);
  dsp_write(211);
  dsp_write(0x1C);
  run_for(1000);
  int reads = 0;
  while (!(pc::inp(kBase + 0x0C) & 0x80) && reads < 3000) ++reads;
  EXPECT_LT(reads, 40);
  while ((pc::inp(kBase + 0x0C) & 0x80) && reads < 3000) ++reads;
  pc::outp(kBase + 0x0C, 0xD0);
  const uint16_t left = dma_remaining(1);
  run_for(10000);
  EXPECT_EQ(dma_remaining(1), left);
  // D4 carries on.
  dsp_write(0xD4);
  run_for(10000);
  EXPECT_NE(dma_remaining(1), left);
}

// A 16-bit stereo ring on the SB16: auto-initialised blocks, an IRQ per block acknowledged through
// mixer 82h and port +Fh, and the tap holding exactly what the ring held.
TEST_F(Dsp, Sb16StereoRingRaisesAnIrqPerBlockAndPlaysTheRing) {
  hook_irq5();
  constexpr uint32_t kRing = 0x30000, kBytes = 4096;   // 1024 stereo frames
  for (uint32_t f = 0; f < 1024; ++f) {
    pc::poke16(kRing + 4 * f, uint16_t(int16_t(f * 7)));
    pc::poke16(kRing + 4 * f + 2, uint16_t(int16_t(-int(f) * 7)));
  }
  ASSERT_TRUE(dsp_reset());
  pc::sound::set_tap(0, "dsp", true);
  dsp_write(0x41);
  dsp_write(22050 >> 8);
  dsp_write(22050 & 0xFF);
  dma_program(5, kRing, kBytes, true);
  dsp_write(0xB6);   // 16-bit, auto-init, FIFO
  dsp_write(0x30);   // signed stereo
  dsp_write((kBytes / 2 - 1) & 0xFF);
  dsp_write((kBytes / 2 - 1) >> 8);
  run_for(pc::kPitHz / 10);   // 2205 frames: two blocks of 1024
  EXPECT_EQ(g_irqs, 2);
  EXPECT_EQ(mixer_read(0x82) & 3, 0);   // acknowledged
  const pc::sound::Tap tap = pc::sound::tap(0, "dsp");
  ASSERT_EQ(tap.runs.size(), 1u);
  EXPECT_EQ(tap.runs[0].num, 44100u);   // units a second, two a frame
  EXPECT_EQ(tap.runs[0].den, 2u);
  const size_t frames = tap.frames.size() / 2;
  EXPECT_NEAR(double(frames), 2205, 1);
  for (size_t f = 0; f < frames; ++f) {
    ASSERT_EQ(tap.frames[2 * f], int16_t((f % 1024) * 7)) << f;
    ASSERT_EQ(tap.frames[2 * f + 1], int16_t(-int(f % 1024) * 7)) << f;
  }
  EXPECT_NEAR(dma_remaining(5), 2047 - double((frames * 2) % 2048), 2);
  // D5 pauses the 16-bit transfer: no more units, no more IRQs.
  dsp_write(0xD5);
  run_for(pc::kPitHz / 10);
  EXPECT_EQ(g_irqs, 2);
  EXPECT_EQ(pc::sound::tap(0, "dsp").frames.size() / 2, frames);
}

// The rate each card plays at for the values its registers hold: a second of virtual time.
TEST_F(Dsp, PlaysAtTheRateItsRegistersGive) {
  struct Case {
    const char* cards;
    bool pro_stereo;   // 0Eh = 22h, time constant, 48h and 90h
    bool sb16;         // 41h, C6h stereo
    uint8_t tc;
    uint32_t frames;   // in one second
  };
  const Case cases[] = {
      {"sbpro2 A220 I5 D1", true, false, 234, 22727},   // 1,000,000 / 22 bytes, two a frame
      {"sbpro A220 I5 D1", true, false, 211, 11111},    // mono's constant on a stereo transfer
      {"sb2 A220 I5 D1", false, false, 211, 22222},     // 1,000,000 / 45
      {"sb2 A220 I5 D1", false, false, 234, 45454},
      {"sb16 A220 I5 D1 H5", false, true, 0, 22050},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cards) + " tc " + std::to_string(c.tc));
    cards(c.cards);
    ASSERT_TRUE(dsp_reset());
    dsp_write(0xD1);
    pc::sound::set_tap(0, "dsp", true);
    dma_program(1, 0x20000, 8192, true);
    if (c.sb16) {
      dsp_write(0x41);
      dsp_write(22050 >> 8);
      dsp_write(22050 & 0xFF);
      dsp_write(0xC6);
      dsp_write(0x20);
      dsp_write(0xFF);
      dsp_write(0x1F);
    } else {
      if (c.pro_stereo) mixer_write(0x0E, 0x22);
      dsp_write(0x40);
      dsp_write(c.tc);
      dsp_write(0x48);
      dsp_write(0xFF);
      dsp_write(0x1F);
      dsp_write(0x90);
    }
    const uint64_t t0 = pc::now();
    pc::run_until(t0 + pc::kPitHz);
    EXPECT_NEAR(double(pc::sound::tap(0, "dsp").frames.size() / 2), c.frames, 1.0);
  }
}

TEST_F(Dsp, HighSpeedModeTakesNoCommandsUntilReset) {
  cards("sbpro2 A220 I5 D1");
  ASSERT_TRUE(dsp_reset());
  pc::sound::set_tap(0, "dsp", true);
  dma_program(1, 0x20000, 8192, true);
  dsp_write(0x40);
  dsp_write(234);
  dsp_write(0x48);
  dsp_write(0xFF);
  dsp_write(0x0F);
  dsp_write(0x90);
  run_for(1000);
  dsp_write(0xD0);   // ignored
  dsp_write(0xE1);   // ignored
  run_for(10000);
  EXPECT_EQ(dsp_read(), -1);
  const size_t before = pc::sound::tap(0, "dsp").frames.size();
  run_for(10000);
  EXPECT_GT(pc::sound::tap(0, "dsp").frames.size(), before);
  ASSERT_TRUE(dsp_reset());
  const size_t at_reset = pc::sound::tap(0, "dsp").frames.size();
  run_for(10000);
  EXPECT_EQ(pc::sound::tap(0, "dsp").frames.size(), at_reset);
}

// A single-cycle block: its IRQ when the last byte is taken, the DMA count at FFFFh with the
// channel masked, and nothing played after it. The SB 1.0 has no auto-initialise command.
TEST_F(Dsp, ASingleCycleBlockEndsWithItsIrqAndTheSb1KnowsNoAutoInit) {
  for (const char* model : {"sb2 A220 I5 D1", "sb1 A220 I5 D1"}) {
    SCOPED_TRACE(model);
    cards(model);
    hook_irq5();
    g_irqs = 0;
    g_sb16_ack = false;
    fill(0x20000, 1000, [](uint32_t i) { return 0x80 + (i & 0x3F); });
    ASSERT_TRUE(dsp_reset());
    pc::sound::set_tap(0, "dsp", true);
    dsp_write(0x40);
    dsp_write(211);   // 22222 Hz: 1000 bytes take 45 ms
    dma_program(1, 0x20000, 2000, false);
    dsp_write(0x1C);  // auto-init: the SB 2.0 plays from the ring, the 1.0 ignores it
    run_for(1000);
    ASSERT_TRUE(dsp_reset());
    const bool sb1 = std::string(model).rfind("sb1", 0) == 0;
    EXPECT_EQ(pc::sound::tap(0, "dsp").frames.empty(), sb1);
    pc::sound::set_tap(0, "dsp", true);
    dma_program(1, 0x20000, 1000, false);
    const uint64_t start = pc::now();
    dsp_write(0x14);
    dsp_write((1000 - 1) & 0xFF);
    dsp_write((1000 - 1) >> 8);
    const uint64_t end = start + 1000ull * 45 * pc::kPitHz / 1000000;
    pc::run_until(end - 200);
    EXPECT_EQ(g_irqs, 0);
    pc::run_until(end + 200);
    EXPECT_EQ(g_irqs, 1);
    EXPECT_EQ(dma_remaining(1), 0xFFFF);
    EXPECT_TRUE(state(1).masked);
    run_for(20000);
    const pc::sound::Tap tap = pc::sound::tap(0, "dsp");
    ASSERT_EQ(tap.frames.size(), 2000u);
    EXPECT_EQ(tap.frames[0], 0);
    EXPECT_EQ(tap.frames[2 * 5], 5 * 256);
    EXPECT_EQ(g_irqs, 1);
  }
}

// The mixer's levels scale what the DSP plays: a constant +16384 (byte C0h) through the levels.
TEST_F(Dsp, MixerLevelsScaleTheOutputAndStartAtUnity) {
  struct Case {
    const char* cards;
    uint8_t reg, value;       // written after the power-on values
    int32_t left, right;
  };
  const Case cases[] = {
      {"sbpro A220 I5 D1", 0x00, 0x00, 16384, 16384},    // power-on: unity
      {"sbpro A220 I5 D1", 0x04, 0x9F, 4115, 16384},     // level 4 of 7: -12 dB on the left
      {"sbpro A220 I5 D1", 0x22, 0x0F, 0, 16384},        // master left 0 mutes
      {"sbpro A220 I5 D1", 0x26, 0x00, 16384, 16384},    // FM levels leave the DSP alone
      {"sb16 A220 I5 D1 H5", 0x33, 0x78, 16384, 411},    // level 15 of 31: -32 dB
      {"sb16 A220 I5 D1 H5", 0x04, 0xF9, 16384, 1033},   // the Pro's register: nibble 9 is level 19
      {"sb16 A220 I5 D1 H5", 0x44, 0x00, 16384, 16384},  // treble only stored
      {"sb2 A220 I5 D1", 0x22, 0x00, 16384, 16384},      // no mixer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cards) + " reg " + std::to_string(c.reg));
    cards(c.cards);
    fill(0x20000, 4096, [](uint32_t) { return 0xC0; });
    ASSERT_TRUE(dsp_reset());
    dsp_write(0xD1);
    if (c.reg) mixer_write(c.reg, c.value);
    dma_program(1, 0x20000, 4096, true);
    dsp_write(0x40);
    dsp_write(211);
    dsp_write(0x1C);
    run_for(pc::kPitHz / 50);
    pc::sound::set_mix_tap(true);
    run_for(pc::kPitHz / 50);
    pc::sound::mix_now();
    const std::vector<int16_t> mix = pc::sound::mix_tap();
    pc::sound::set_mix_tap(false);
    ASSERT_GT(mix.size(), 100u);
    EXPECT_EQ(mix[mix.size() - 2], c.left);
    EXPECT_EQ(mix[mix.size() - 1], c.right);
  }
}

TEST_F(Dsp, MixerRegistersReadBackAsTheCardKeepsThem) {
  mixer_write(0x22, 0x99);
  EXPECT_EQ(mixer_read(0x30), 0x98);   // nibble 9 is level 19
  EXPECT_EQ(mixer_read(0x31), 0x98);
  EXPECT_EQ(mixer_read(0x22), 0x99);
  mixer_write(0x44, 0x20);
  mixer_write(0x45, 0x40);
  EXPECT_EQ(mixer_read(0x44), 0x20);
  EXPECT_EQ(mixer_read(0x45), 0x40);
  EXPECT_EQ(mixer_read(0x80), 0x02);   // IRQ 5
  EXPECT_EQ(mixer_read(0x81), 0x22);   // DMA 1 and 5
  mixer_write(0x00, 0);                // reset: levels back to unity
  EXPECT_EQ(mixer_read(0x30), 0xF8);
  EXPECT_EQ(mixer_read(0x80), 0x02);
  cards("sbpro A220 I5 D1");
  EXPECT_EQ(mixer_read(0x0E), 0x00);
  EXPECT_EQ(mixer_read(0x04), 0xFF);
}

// The Pro's stereo switch decides whether bytes alternate left and right or each is a frame.
TEST_F(Dsp, TheProStereoSwitchPairsTheBytes) {
  for (bool stereo : {true, false}) {
    SCOPED_TRACE(stereo);
    cards("sbpro A220 I5 D1");
    fill(0x20000, 4096, [](uint32_t i) { return i % 2 ? 0x40 : 0xC0; });
    ASSERT_TRUE(dsp_reset());
    mixer_write(0x0E, stereo ? 0x22 : 0x00);
    pc::sound::set_tap(0, "dsp", true);
    dma_program(1, 0x20000, 4096, true);
    dsp_write(0x40);
    dsp_write(234);
    dsp_write(0x1C);
    run_for(pc::kPitHz / 100);
    const pc::sound::Tap tap = pc::sound::tap(0, "dsp");
    ASSERT_GE(tap.frames.size(), 8u);
    const std::vector<int16_t> head(tap.frames.begin(), tap.frames.begin() + 4);
    if (stereo)
      EXPECT_EQ(head, (std::vector<int16_t>{16384, -16384, 16384, -16384}));
    else
      EXPECT_EQ(head, (std::vector<int16_t>{16384, 16384, -16384, -16384}));
  }
}

// ---------------------------------------------------------------- the 8237 pair
class Dma : public SoundHw {};

TEST_F(Dma, SingleModeStopsAtTerminalCountAndAutoInitReloads) {
  fill(0x12340, 8, [](uint32_t i) { return 0x10 + i; });
  for (bool auto_init : {false, true}) {
    SCOPED_TRACE(auto_init);
    dma_program(1, 0x12340, 4, auto_init);
    uint8_t buf[8] = {};
    bool tc = false;
    EXPECT_EQ(pc::sound::dma::read(1, buf, 6, &tc), auto_init ? 6u : 4u);
    EXPECT_TRUE(tc);
    EXPECT_EQ(buf[3], 0x13);
    if (auto_init) {
      EXPECT_EQ(buf[4], 0x10);   // from the start again
      EXPECT_EQ(buf[5], 0x11);
      EXPECT_EQ(dma_remaining(1), 1);
    } else {
      EXPECT_EQ(dma_remaining(1), 0xFFFF);
      EXPECT_TRUE(state(1).masked);
      EXPECT_EQ(pc::sound::dma::read(1, buf, 1), 0u);
    }
    EXPECT_EQ(pc::inp(0x08) & 0x02, 0x02);   // the status register's TC bit, cleared by reading
    EXPECT_EQ(pc::inp(0x08) & 0x02, 0);
  }
}

TEST_F(Dma, TheAddressWrapsInsideItsPage) {
  // A byte channel at FFFEh of page 1 goes on at 10000h, not 20000h.
  pc::poke8(0x1FFFE, 1);
  pc::poke8(0x1FFFF, 2);
  pc::poke8(0x10000, 3);
  pc::poke8(0x20000, 4);
  dma_program(3, 0x1FFFE, 3, false);
  uint8_t b[3];
  ASSERT_EQ(pc::sound::dma::read(3, b, 3), 3u);
  EXPECT_EQ(b[2], 3);
  // A word channel counts words in a 128 KB page: after 3FFFEh comes 20000h.
  pc::poke16(0x3FFFE, 0x1111);
  pc::poke16(0x20000, 0x2222);
  pc::poke16(0x40000, 0x3333);
  dma_program(6, 0x3FFFE, 4, false);
  EXPECT_EQ(state(6).page, 0x02);
  EXPECT_EQ(state(6).address, 0xFFFF);
  uint8_t w[4];
  ASSERT_EQ(pc::sound::dma::read(6, w, 2), 2u);
  EXPECT_EQ(w[0] | w[1] << 8, 0x1111);
  EXPECT_EQ(w[2] | w[3] << 8, 0x2222);
  EXPECT_EQ(dma_remaining(6), 0xFFFF);
}

TEST_F(Dma, MasksAndTheFlipFlopBehaveAsTheControllerDoes) {
  dma_program(5, 0x40000, 0x200, true);
  EXPECT_FALSE(state(5).masked);
  pc::outp(0xD4, 0x05);   // mask channel 5
  uint8_t b[2];
  EXPECT_EQ(pc::sound::dma::read(5, b, 1), 0u);
  pc::outp(0xDE, 0x00);   // all four unmasked
  EXPECT_FALSE(state(5).masked);
  EXPECT_EQ(state(5).mode, 0x58);
  // The flip-flop: a lone low-byte read leaves the next read on the high byte.
  pc::outp(0xD8, 0);
  EXPECT_EQ(pc::inp(0xC6), 0xFF);   // 0x00FF words - 1 = 0xFF
  EXPECT_EQ(pc::inp(0xC6), 0x00);
  EXPECT_EQ(pc::inp(0xC6), 0xFF);
}

}  // namespace

namespace {

// F2h raises the card's IRQ line; an IRQ 2 jumper reaches the slave's IRQ 9, as on an AT.
TEST_F(Dsp, TheForcedInterruptArrivesOnTheJumperedLine) {
  struct Case {
    const char* cards;
    int line;
  };
  for (const Case& c : {Case{"sb2 A220 I2 D1", 9}, Case{"sbpro A220 I7 D1", 7}, Case{"sb16 A220 I10 D1 H5", 10}}) {
    SCOPED_TRACE(c.cards);
    cards(c.cards);
    pc::outp(0x21, 0xFF);   // masked: the request stays visible
    pc::outp(0xA1, 0xFF);
    ASSERT_TRUE(dsp_reset());
    const int chip = c.line / 8, bit = 1 << (c.line % 8);
    EXPECT_EQ(pc::irq::pic_requests(chip) & bit, 0);
    dsp_write(0xF2);
    run_for(10);
    EXPECT_EQ(pc::irq::pic_requests(chip) & bit, bit);
    if (c.line == 10) {
      EXPECT_EQ(mixer_read(0x82) & 1, 1);
      pc::inp(kBase + 0x0E);
      EXPECT_EQ(mixer_read(0x82) & 1, 0);
    }
  }
}

}  // namespace
