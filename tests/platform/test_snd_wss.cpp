// The Windows Sound System card as its driver drives it: the ready wait, the mode change with
// autocalibration, the rate codes and formats, the sample count and its interrupt, the card's
// configuration register and the output attenuation.
#include <gtest/gtest.h>

#include <cmath>

#include "sound_fixture.h"

namespace {

using namespace sound_test;
constexpr uint16_t kW = 0x530;

bool codec_ready() {
  for (int i = 0; i < 8192; ++i)
    if (!(pc::inp(kW + 4) & 0x80)) return true;
  return false;
}
uint8_t g_mask = 0;
void reg_write(uint8_t i, uint8_t v) {
  ASSERT_TRUE(codec_ready());
  pc::outp(kW + 4, uint8_t(i | g_mask));
  pc::outp(kW + 5, v);
}
uint8_t reg_read(uint8_t i) {
  EXPECT_TRUE(codec_ready());
  pc::outp(kW + 4, uint8_t(i | g_mask));
  return pc::inp(kW + 5);
}
// Reads of register 9's data until bit 5 is `set`; the reads it took, or -1 after 5000.
int wait_calibration(bool set) {
  for (int i = 0; i < 5000; ++i)
    if (bool(pc::inp(kW + 5) & 0x20) == set) return i;
  return -1;
}
// The driver's format change: mode change on, register 8, register 9 (8: calibrate), mode change off.
void set_format(uint8_t format, uint8_t reg9 = 4) {
  g_mask = 0x40;
  pc::outp(kW + 4, g_mask);
  reg_write(8, format);
  reg_write(9, reg9);
  g_mask = 0;
  pc::outp(kW + 4, 9);
}

int g_codec_irqs = 0;
void codec_isr() {
  ++g_codec_irqs;
  pc::outp(kW + 6, 0);
  pc::outp(0xA0, 0x20);
  pc::outp(0x20, 0x20);
}

class Wss : public SoundHw {
 protected:
  void SetUp() override {
    SoundHw::SetUp();
    cards("wss W530 I7 D1");
    g_mask = 0;
    g_codec_irqs = 0;
    for (uint8_t v : {uint8_t(0x0F), uint8_t(0x71)}) saved_vec_[v == 0x71] = pc::irq::get_vector(v);
    pc::irq::set_vector(0x0F, codec_isr);
    pc::irq::set_vector(0x71, codec_isr);
    pc::outp(0x21, uint8_t(pc::inp(0x21) & ~0x84));
    pc::outp(0xA1, uint8_t(pc::inp(0xA1) & ~0x02));
  }
  void TearDown() override {
    pc::irq::set_vector(0x0F, saved_vec_[0]);
    pc::irq::set_vector(0x71, saved_vec_[1]);
    SoundHw::TearDown();
  }
  // Playback of `frames_per_irq` frames a block from the ring on `dma`, as the driver starts it.
  void start(uint32_t frames_per_irq) {
    reg_write(6, 0);
    reg_write(7, 0);
    reg_write(15, uint8_t(frames_per_irq - 1));
    reg_write(14, uint8_t((frames_per_irq - 1) >> 8));
    pc::outp(kW + 6, 0);
    reg_write(10, 0x02);
    reg_write(9, 0x01);
  }
  pc::irq::Handler saved_vec_[2] = {nullptr, nullptr};
};

TEST_F(Wss, IdentifiesItselfAndTheModeChangeHandshakeEndsWithinTheDriversBounds) {
  EXPECT_EQ(pc::inp(kW + 3) & 0x3F, 4);
  EXPECT_EQ(pc::inp(kW + 4) & 0x40, 0x40);   // mode change on after reset
  EXPECT_EQ(reg_read(12) & 0x0F, 0x0A);
  // Register 8 takes a value only in a mode change.
  pc::outp(kW + 4, 0);
  reg_write(8, 0x57);
  EXPECT_EQ(reg_read(8), 0x00);
  set_format(0x57, 0x08);
  // Calibrating: bit 5 of register 9's data comes and goes within 5000 reads each.
  const int rise = wait_calibration(true), fall = wait_calibration(false);
  EXPECT_GE(rise, 0);
  EXPECT_GT(fall, 0);
  EXPECT_TRUE(codec_ready());
  EXPECT_EQ(reg_read(8), 0x57);
  // Without autocalibration register 9 never shows bit 5.
  set_format(0x5B);
  EXPECT_EQ(wait_calibration(true), -1);
}

// Every rate code at the rate its crystal and divisor give.
TEST_F(Wss, PlaysAtTheRateOfEachCode) {
  struct Case {
    uint8_t code;
    double hz;
  };
  const Case cases[] = {{0x01, 5512.5}, {0x0F, 6615},   {0x00, 8000},  {0x0E, 9600},  {0x03, 11025},
                        {0x02, 16000},  {0x05, 18900},  {0x07, 22050}, {0x04, 27428.571}, {0x06, 32000},
                        {0x0D, 33075},  {0x09, 37800},  {0x0B, 44100}, {0x0C, 48000}};
  dma_program(1, 0x20000, 0x8000, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.code));
    set_format(c.code);
    pc::sound::set_tap(0, "codec", true);
    start(1000);
    run_for(pc::kPitHz / 4);
    reg_write(9, 0x04);
    const pc::sound::Tap tap = pc::sound::tap(0, "codec");
    ASSERT_EQ(tap.runs.size(), 1u);
    EXPECT_NEAR(double(tap.runs[0].num) / tap.runs[0].den, c.hz, 0.001);
    EXPECT_NEAR(double(tap.frames.size() / 2), c.hz / 4, 1.0);
  }
}

// A 16-bit stereo ring at 22050 Hz: an interrupt every count, acknowledged at the status port,
// and the tap holding what the ring held. The configuration register moves it to IRQ 9.
TEST_F(Wss, CountsFramesToItsInterruptAndPlaysTheRing) {
  constexpr uint32_t kRing = 0x30000, kFrames = 1024;
  for (uint32_t f = 0; f < kFrames; ++f) {
    pc::poke16(kRing + 4 * f, uint16_t(int16_t(f * 11)));
    pc::poke16(kRing + 4 * f + 2, uint16_t(int16_t(-int(f) * 11)));
  }
  pc::outp(kW, 0x10 | 0x01);   // IRQ 9, DMA 0
  dma_program(0, kRing, kFrames * 4, true);
  set_format(0x57);
  pc::sound::set_tap(0, "codec", true);
  start(kFrames / 2);
  run_for(pc::kPitHz / 10);   // 2205 frames
  EXPECT_EQ(g_codec_irqs, 4);
  EXPECT_EQ(pc::irq::delivered(9), 4u);
  EXPECT_EQ(pc::inp(kW + 6) & 1, 0);
  const pc::sound::Tap tap = pc::sound::tap(0, "codec");
  const size_t frames = tap.frames.size() / 2;
  EXPECT_EQ(frames, 2205u);
  for (size_t f = 0; f < frames; ++f) {
    ASSERT_EQ(tap.frames[2 * f], int16_t((f % kFrames) * 11)) << f;
    ASSERT_EQ(tap.frames[2 * f + 1], int16_t(-int(f % kFrames) * 11)) << f;
  }
  // Unacknowledged, the status keeps its bit and no second interrupt comes.
  pc::irq::set_vector(0x71, [] {
    ++g_codec_irqs;
    pc::outp(0xA0, 0x20);
    pc::outp(0x20, 0x20);
  });
  run_for(pc::kPitHz / 10);
  EXPECT_EQ(g_codec_irqs, 5);
  EXPECT_EQ(pc::inp(kW + 6) & 1, 1);
  // Playback off: no more frames.
  reg_write(9, 0x04);
  const size_t stopped = pc::sound::tap(0, "codec").frames.size();
  run_for(pc::kPitHz / 10);
  EXPECT_EQ(pc::sound::tap(0, "codec").frames.size(), stopped);
}

TEST_F(Wss, DecodesEachDataFormat) {
  struct Case {
    uint8_t format;
    std::vector<uint8_t> bytes;   // one frame
    int16_t left, right;
  };
  const Case cases[] = {
      {0x00, {0xFF}, 127 * 256, 127 * 256},             // 8-bit unsigned mono
      {0x10, {0x00, 0x80}, -32768, 0},                  // 8-bit unsigned stereo
      {0x20, {0x00}, -32124, -32124},                   // mu-law
      {0x20, {0xFF}, 0, 0},
      {0x60, {0xD5}, 8, 8},                             // A-law
      {0x60, {0xAA}, 32256, 32256},
      {0x50, {0x34, 0x12, 0xCC, 0xED}, 0x1234, -0x1234},   // 16-bit stereo
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.format));
    for (uint32_t i = 0; i < 64; ++i) pc::poke8(0x20000 + i, c.bytes[i % c.bytes.size()]);
    dma_program(1, 0x20000, 64, true);
    set_format(uint8_t(c.format | 0x0C));
    pc::sound::set_tap(0, "codec", true);
    start(8);
    run_for(pc::kPitHz / 1000);
    reg_write(9, 0x04);
    const pc::sound::Tap tap = pc::sound::tap(0, "codec");
    ASSERT_GE(tap.frames.size(), 2u);
    EXPECT_EQ(tap.frames[0], c.left);
    EXPECT_EQ(tap.frames[1], c.right);
  }
}

// The output controls: 0 is full level, each step 1.5 dB down, bit 7 mutes.
TEST_F(Wss, OutputControlsAttenuateTheMix) {
  for (uint32_t i = 0; i < 0x8000; i += 2) pc::poke16(0x30000 + i, uint16_t(int16_t((i / 100) & 1 ? 16000 : -16000)));
  dma_program(1, 0x30000, 0x8000, true);
  set_format(0x4B);   // 16-bit mono, 44100 Hz
  start(1000);
  struct Case {
    uint8_t left, right;
    double gain_left, gain_right;
  };
  const Case cases[] = {{0x00, 0x00, 1.0, 1.0}, {0x04, 0x80, 0.501, 0.0}, {0x3F, 0x08, 0.0, 0.251}};
  for (const Case& c : cases) {
    reg_write(6, c.left);
    reg_write(7, c.right);
    run_for(pc::kPitHz / 100);
    pc::sound::set_mix_tap(true);
    run_for(pc::kPitHz / 20);
    pc::sound::mix_now();
    const std::vector<int16_t> mix = pc::sound::mix_tap();
    double peak[2] = {0, 0};
    for (size_t i = 0; i < mix.size(); ++i) peak[i & 1] = std::max(peak[i & 1], std::abs(double(mix[i])));
    EXPECT_NEAR(peak[0] / 16000, c.gain_left, 0.01) << int(c.left);
    EXPECT_NEAR(peak[1] / 16000, c.gain_right, 0.01) << int(c.right);
  }
  pc::sound::set_mix_tap(false);
}

TEST_F(Wss, BadJumpersAreRefused) {
  for (const char* bad : {"wss W520", "wss W530 I5", "wss W530 D2"}) {
    SCOPED_TRACE(bad);
    EXPECT_EXIT(cards(bad), testing::ExitedWithCode(1), "ZEMO_CARDS");
  }
}

}  // namespace

namespace {

class CodecCards : public SoundHw {};

// The AudioTrix's configuration register 19h places the codec (and the configuration block before
// it); register 12 bit 6 opens the extended registers; an MPU-401 answers at P.
TEST_F(CodecCards, TheAudioTrixMovesItsCodecAndHasExtendedRegisters) {
  cards("audiotrix W530 P330 I7 D1");
  pc::outp(0x390, 0x19);
  EXPECT_EQ(pc::inp(0x391) & 3, 0);
  EXPECT_EQ(pc::inp(0x533) & 0x3F, 4);
  // The driver's extended write: index 12, set bit 6, then register 18's field.
  pc::outp(0x534, 12);
  const uint8_t mode = pc::inp(0x535);
  pc::outp(0x534, 12);
  pc::outp(0x535, uint8_t(mode | 0x40));
  pc::outp(0x534, 18);
  pc::outp(0x535, 0x15);
  pc::outp(0x534, 18);
  EXPECT_EQ(pc::inp(0x535), 0x15);
  pc::outp(0x534, 12);
  EXPECT_EQ(pc::inp(0x535), 0x4A);
  // Register 19h = 2: the codec moves to E84h.
  pc::outp(0x390, 0x19);
  pc::outp(0x391, 2);
  EXPECT_EQ(pc::inp(0x535), 0xFF);
  EXPECT_EQ(pc::inp(0xE83) & 0x3F, 4);
  pc::outp(0xE84, 18);
  EXPECT_EQ(pc::inp(0xE85), 0x15);
  pc::outp(0x331, 0xFF);
  EXPECT_EQ(pc::inp(0x330), 0xFE);
}

int g_scape_irqs = 0;

// The SoundScape's start handshake: the gate array's type, the host port's answers, and gate
// register 6 routing the always-ready codec to IRQ 5 and DMA 0.
TEST_F(CodecCards, TheSoundScapeAnswersItsGateArrayAndHostPort) {
  cards("soundscape P330 W534 I9 D1");
  pc::outp(0x334, 0xF5);
  const uint8_t v = pc::inp(0x334);
  EXPECT_EQ(v & 0x0F, 5);
  EXPECT_NE(v & 0xF0, 0xF0);
  pc::outp(0x332, 0);
  for (uint8_t b : {0x89, 0x04}) {
    EXPECT_TRUE(pc::inp(0x332) & 0x02);
    pc::outp(0x333, b);
  }
  EXPECT_TRUE(pc::inp(0x332) & 0x01);
  pc::inp(0x333);
  EXPECT_FALSE(pc::inp(0x332) & 0x01);
  for (uint8_t b : {0x88, 0x04, 0x40}) pc::outp(0x333, b);
  EXPECT_TRUE(pc::inp(0x332) & 0x01);
  // Gate register 6: DMA 0, wave IRQ code 1 (IRQ 5).
  pc::outp(0x334, 6);
  pc::outp(0x335, uint8_t((0 << 4) | 0x89 | (1 << 1)));
  g_scape_irqs = 0;
  pc::irq::set_vector(0x0D, [] {
    ++g_scape_irqs;
    pc::outp(0x536, 0);
    pc::outp(0x20, 0x20);
  });
  pc::outp(0x21, uint8_t(pc::inp(0x21) & ~0x20));
  dma_program(0, 0x20000, 4096, true);
  pc::outp(0x534, 0x40);
  EXPECT_EQ(pc::inp(0x534) & 0x80, 0);
  pc::outp(0x534, 0x48);
  pc::outp(0x535, 0x0B);   // 44100 Hz, 8-bit mono
  pc::outp(0x534, 0x09);
  EXPECT_EQ(pc::inp(0x534) & 0x80, 0);   // ready at once
  for (auto [i, x] : {std::pair{15, 99}, {14, 0}, {10, 2}, {9, 1}}) {
    pc::outp(0x534, uint8_t(i));
    pc::outp(0x535, uint8_t(x));
  }
  run_for(pc::kPitHz / 100);   // 441 frames: four counts of 100
  EXPECT_EQ(g_scape_irqs, 4);
  pc::outp(0x331, 0xFF);
  EXPECT_EQ(pc::inp(0x330), 0xFE);
}

}  // namespace
