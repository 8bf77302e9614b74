// The monterey card as its driver drives it: the boot through the host ports, the ready sign in the
// shared memory, the playback and message queues with the card's interrupt, the MIDI-out queue.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sound_fixture.h"

namespace {

using namespace sound_test;

constexpr uint16_t kW = 0x290;
constexpr uint32_t kWindow = 0xD0000;   // segment code 3

int g_irqs5 = 0;
void monterey_isr() {
  ++g_irqs5;
  pc::inp(kW + 7);
  pc::outp(0x20, 0x20);
}

uint64_t frames(uint64_t n) { return n * pc::kPitHz / 22050; }   // at the card's rate
void poke_word(uint32_t off, uint16_t v) { pc::poke16(kWindow + off, v); }
uint16_t peek_word(uint32_t off) { return pc::peek16(kWindow + off); }

class Monterey : public SoundHw {
 protected:
  void SetUp() override {
    SoundHw::SetUp();
    cards("monterey W290");
    g_irqs5 = 0;
    pc::irq::set_vector(0x0D, monterey_isr);
    pc::outp(0x21, uint8_t(pc::inp(0x21) & ~0x20));
  }
  void boot() {
    pc::outp(kW + 11, 1);
    pc::outp(kW + 11, 0);
    pc::outp(kW + 8, 3);
    pc::outp(kW + 10, 1);
    pc::outp(kW + 10, 0);
    ASSERT_EQ(pc::inp(kW + 1), 0x12);
    for (int w = 0; w < 512; ++w) {
      ASSERT_TRUE(pc::inp(kW + 2) & 0x02);
      pc::outp(kW + 5, 0x01);
      pc::outp(kW + 6, 0x02);
      pc::outp(kW + 7, uint8_t(w));
    }
    pc::outp(kW + 12, 0);
    for (uint32_t i = 0; i < 7184; ++i) pc::poke8(kWindow + i, 0xAA);
    run_for(pc::ms_to_clocks(2));
    ASSERT_EQ(pc::peek8(kWindow), 0);
  }
  // The queues and descriptors as the driver lays them out; `queued` descriptors wait.
  void layout(int queued, uint16_t bits) {
    const uint16_t headers[3][2] = {{0x7600, 23}, {0x7630, 511}, {0x7930, 31}};
    const uint32_t at[3] = {0x7F00, 0x7F10, 0x7F20};
    for (int q = 0; q < 3; ++q) {
      poke_word(at[q], headers[q][0]);
      poke_word(at[q] + 2, headers[q][1]);
      poke_word(at[q] + 4, 0);
      poke_word(at[q] + 6, 0);
    }
    poke_word(0x7F06, uint16_t(queued * 8));
    poke_word(0x7F44, 0x7FFF);
    poke_word(0x7F46, 0x7FFF);
    for (uint16_t i = 0; i < 3; ++i) {
      const uint16_t d[8] = {uint16_t(0x4000 + i * 4608), 9216, 1, bits, 2, 22050, i, uint16_t(i + 1)};
      for (int k = 0; k < 8; ++k) poke_word(0x6C00 + i * 16u + k * 2u, d[k]);
    }
    // The card's interrupt on IRQ 5: the vector byte under the strobe, then the enable.
    pc::outp(kW + 0, 0x02);
    pc::outp(kW + 9, 1);
    pc::outp(kW + 0, 0x01);
  }
};

TEST_F(Monterey, BootEndsWithTheReadySignShortlyAfterTheLastBootWord) {
  EXPECT_EQ(pc::inp(kW + 1) & 0x80, 0x80);   // not booted: busy
  pc::outp(kW + 8, 3);
  pc::outp(kW + 10, 1);
  pc::outp(kW + 10, 0);
  EXPECT_EQ(pc::inp(kW + 1), 0x12);
  for (int w = 0; w < 511; ++w) pc::outp(kW + 7, 0);
  EXPECT_EQ(pc::inp(kW + 1), 0x12);   // one word short
  pc::outp(kW + 7, 0);
  EXPECT_EQ(pc::inp(kW + 1), 0x00);
  for (uint32_t i = 0; i < 7184; ++i) pc::poke8(kWindow + i, 0x55);   // the image, at once
  EXPECT_EQ(pc::peek8(kWindow), 0x55);
  run_for(pc::ms_to_clocks(2));
  EXPECT_EQ(pc::peek8(kWindow), 0x00);
  EXPECT_EQ(pc::peek8(kWindow + 1), 0x55);
  // Two banks behind one window.
  pc::outp(kW + 12, 1);
  pc::poke8(kWindow + 0x100, 0x77);
  pc::outp(kW + 12, 0);
  EXPECT_NE(pc::peek8(kWindow + 0x100), 0x77);
  pc::outp(kW + 12, 1);
  EXPECT_EQ(pc::peek8(kWindow + 0x100), 0x77);
  // The window moves with the segment code; the PC's memory under the old place is its own again.
  pc::poke8(0xD4000 + 0x100, 0x11);
  pc::outp(kW + 8, 4);   // D400
  EXPECT_EQ(pc::peek8(0xD4000 + 0x100), 0x77);
  EXPECT_EQ(pc::peek8(kWindow + 0x100), 0x00);
  pc::outp(kW + 8, 3);
  EXPECT_EQ(pc::peek8(0xD4000 + 0x100), 0x11);
  EXPECT_EQ(pc::peek8(kWindow + 0x100), 0x77);
}

TEST_F(Monterey, FinishedBuffersArePostedWithTheInterruptAndPlayed) {
  boot();
  layout(2, 8);
  for (uint32_t i = 0; i < 9216; ++i) pc::poke8(kWindow + i, uint8_t(i & 1 ? 0xC0 : 0x40));
  pc::sound::set_tap(0, "pcm", true);
  pc::outp(kW + 1, 0x92);
  run_for(frames(2304));   // half of buffer 0
  EXPECT_NEAR(peek_word(0x7F40), 4608, 64);   // kept every 32 frames
  EXPECT_EQ(peek_word(0x7F26), 0);   // no message yet
  run_for(frames(2400));
  EXPECT_EQ(peek_word(0x7F26), 1);
  EXPECT_EQ(peek_word(0x7260), 0);   // buffer 0 finished
  EXPECT_EQ(peek_word(0x7F04), 8);   // the playback head moved on by a descriptor
  EXPECT_EQ(g_irqs5, 1);
  run_for(frames(4608));
  EXPECT_EQ(peek_word(0x7F26), 2);
  EXPECT_EQ(peek_word(0x7262), 1);
  EXPECT_EQ(g_irqs5, 2);
  run_for(pc::kPitHz / 10);   // nothing queued: no more messages
  EXPECT_EQ(peek_word(0x7F26), 2);
  const pc::sound::Tap tap = pc::sound::tap(0, "pcm");
  ASSERT_GE(tap.frames.size(), 200u);
  EXPECT_EQ(tap.frames[0], (0x40 - 128) * 256);
  EXPECT_EQ(tap.frames[1], (0xC0 - 128) * 256);
  // Stopped, a buffer queued again plays no more.
  pc::outp(kW + 1, 0x93);
  poke_word(0x7F06, 0);
  run_for(pc::kPitHz / 5);
  EXPECT_EQ(peek_word(0x7F26), 2);
}

TEST_F(Monterey, MidiQueueIsDrainedAtOnceWithoutItsControlWords) {
  boot();
  layout(0, 8);
  pc::sound::set_midi_tap(true);
  const uint16_t words[] = {0xFE00, 0xFFF4, 0x0090, 0x0040, 0x007F};
  for (size_t i = 0; i < std::size(words); ++i) poke_word(0x6C60 + uint32_t(i) * 2, words[i]);
  poke_word(0x7F16, uint16_t(std::size(words)));
  pc::outp(kW + 1, 0x9A);
  EXPECT_EQ(peek_word(0x7F14), std::size(words));
  std::vector<uint8_t> bytes;
  for (const pc::sound::MidiEvent& e : pc::sound::midi_tap())
    bytes.insert(bytes.end(), e.bytes.begin(), e.bytes.end());
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x90, 0x40, 0x7F}));
}

TEST_F(Monterey, NoInterruptWithoutTheVectorByte) {
  boot();
  layout(1, 16);
  pc::outp(kW + 0, 0x00);
  pc::outp(kW + 9, 0);   // strobe bit clear: the byte is not taken, nor is a later one without it
  pc::outp(kW + 0, 0x02);
  pc::outp(kW + 9, 0);   // vector 0: disabled
  pc::outp(kW + 0, 0x01);
  pc::outp(kW + 1, 0x92);
  run_for(pc::kPitHz / 5);
  EXPECT_EQ(peek_word(0x7F26), 1);
  EXPECT_EQ(g_irqs5, 0);
}

}  // namespace
