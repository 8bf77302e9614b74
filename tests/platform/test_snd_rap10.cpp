// The RAP-10 as its driver drives it: the wave channel messages with their Roland checksum, the
// planar ring from two 16-bit DMA channels, and mono's 8-bit samples two to a word.
#include <gtest/gtest.h>

#include <vector>

#include "sound_fixture.h"

namespace {

using namespace sound_test;
constexpr uint16_t kP = 0x330;

// F0 41 10 56 12, address, data, the Roland checksum (or a wrong one), F7.
void roland(std::vector<uint8_t> body, bool good = true) {
  unsigned sum = 0;
  for (uint8_t b : body) sum += b;
  std::vector<uint8_t> m = {0xF0, 0x41, 0x10, 0x56, 0x12};
  m.insert(m.end(), body.begin(), body.end());
  m.push_back(uint8_t(((128 - sum % 128) % 128 + (good ? 0 : 1)) & 0x7F));
  m.push_back(0xF7);
  pc::inpw(kP + 6);
  for (uint8_t b : m) pc::outp(kP, b);
}
void wave_start(int n, uint8_t rate_code, bool good = true) {
  if (n == 2)
    roland({0x03, 0x00, 0x01, 0x01, 0x7F, 0x7F, rate_code, 0x40, 0x00, 0x40, 0x40}, good);
  else
    roland({0x02, 0x00, 0x0B, 0x01, 0x7F, 0x7F, rate_code, 0x40, 0x00, 0x40, 0x40}, good);
}

class Rap10 : public SoundHw {};

TEST_F(Rap10, StereoPlaysTheTwoPlanesAtTheMessagesRate) {
  cards("rap10 P330 D5 H6");
  constexpr uint32_t kLeft = 0x40000, kRight = 0x50000, kWords = 2048;
  for (uint32_t i = 0; i < kWords; ++i) {
    pc::poke16(kLeft + 2 * i, uint16_t(int16_t(i * 9)));
    pc::poke16(kRight + 2 * i, uint16_t(int16_t(-int(i) * 9)));
  }
  dma_program(5, kLeft, kWords * 2, true);
  dma_program(6, kRight, kWords * 2, true);
  pc::outpw(kP + 6, 0x0840 | 0x2000);
  pc::outp(kP + 5, uint8_t((4 << 4) | 0x80 | 0x03 | 0x0C));
  pc::sound::set_tap(0, "wave", true);
  wave_start(2, 2, false);   // a bad checksum: nothing
  run_for(pc::kPitHz / 100);
  EXPECT_TRUE(pc::sound::tap(0, "wave").frames.empty());
  wave_start(2, 2);
  run_for(pc::kPitHz / 10);
  const pc::sound::Tap tap = pc::sound::tap(0, "wave");
  ASSERT_EQ(tap.runs.size(), 1u);
  EXPECT_EQ(tap.runs[0].num, 44100u);
  const size_t frames = tap.frames.size() / 2;
  EXPECT_NEAR(double(frames), 4410, 1);
  for (size_t f = 0; f < frames; ++f) {
    ASSERT_EQ(tap.frames[2 * f], int16_t((f % kWords) * 9)) << f;
    ASSERT_EQ(tap.frames[2 * f + 1], int16_t(-int(f % kWords) * 9)) << f;
  }
  roland({0x03, 0x00, 0x01, 0x00, 0x7F, 0x7F, 0x00, 0x40, 0x00, 0x40, 0x40});   // stop
  const size_t stopped = pc::sound::tap(0, "wave").frames.size();
  run_for(pc::kPitHz / 10);
  EXPECT_EQ(pc::sound::tap(0, "wave").frames.size(), stopped);
}

TEST_F(Rap10, MonoTakesTwoEightBitSamplesAWordAtItsRateCode) {
  cards("rap10 P330 D7");
  fill(0x40000, 4096, [](uint32_t i) { return i & 1 ? 0xA0 : 0x60; });
  dma_program(7, 0x40000, 4096, true);
  pc::outpw(kP + 6, 0x0840 | 0x6000);
  pc::outp(kP + 5, uint8_t((5 << 4) | 0x80 | 0x02));
  pc::sound::set_tap(0, "wave", true);
  wave_start(1, 1);
  run_for(pc::kPitHz / 20);
  const pc::sound::Tap tap = pc::sound::tap(0, "wave");
  ASSERT_EQ(tap.runs.size(), 1u);
  EXPECT_EQ(tap.runs[0].num, 22050u);
  ASSERT_GE(tap.frames.size(), 4u);
  EXPECT_EQ(tap.frames[0], (0x60 - 128) * 256);
  EXPECT_EQ(tap.frames[2], (0xA0 - 128) * 256);
  EXPECT_EQ(tap.frames[0], tap.frames[1]);
  // The MPU-401 passes the same bytes on as MIDI once in UART mode.
  pc::sound::set_midi_tap(true);
  pc::outp(kP + 1, 0xFF);
  pc::outp(kP + 1, 0x3F);
  for (uint8_t b : {0x90, 60, 100}) pc::outp(kP, b);
  EXPECT_EQ(pc::sound::midi_tap().size(), 1u);
  pc::sound::set_midi_tap(false);
}

}  // namespace
