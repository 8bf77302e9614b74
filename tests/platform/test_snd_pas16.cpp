// The Pro Audio Spectrum 16 as its driver drives it: the resident driver's interrupt 2Fh answers
// and mixer calls, and the transfer started and stopped through the card's ports.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "sound_fixture.h"

namespace {

using namespace sound_test;

pc::Regs mux(uint16_t ax, uint16_t bx = 0) {
  pc::Regs r;
  r.eax = ax;
  r.ebx = bx;
  pc::int86(0x2F, r);
  return r;
}

int g_pas_irqs = 0;
void pas_isr() {
  ++g_pas_irqs;
  const uint8_t st = pc::inp(0xB89);
  if (st & 0x08) pc::outp(0xB89, st);
  pc::outp(0x20, 0x20);
}

class Pas : public SoundHw {
 protected:
  void SetUp() override {
    SoundHw::SetUp();
    cards("pas16 I5 D5");
    g_pas_irqs = 0;
    pc::irq::set_vector(0x0D, pas_isr);
    pc::outp(0x21, uint8_t(pc::inp(0x21) & ~0x20));
  }
  // The driver's start: the divisor, the count of DMA units, the mode, then the gates.
  void start(uint16_t divisor, uint16_t units, bool mono, bool sixteen) {
    const uint8_t cross = uint8_t(0x99 | (mono ? 0x20 : 0));
    pc::outp(0xB8B, uint8_t(pc::inp(0xB8B) | 8));
    pc::outp(0xF8A, cross);
    pc::outp(0x138B, 0x36);
    pc::outp(0x1388, uint8_t(divisor));
    pc::outp(0x1388, uint8_t(divisor >> 8));
    pc::outp(0x138B, 0x74);
    pc::outp(0x1389, uint8_t(units));
    pc::outp(0x1389, uint8_t(units >> 8));
    pc::outp(0x8389, uint8_t((pc::inp(0x8389) & 0xF3) | 3 | (sixteen ? 4 : 0)));
    pc::outp(0xF8A, cross);
    pc::outp(0xF8A, uint8_t(cross | 0x40));
    pc::outp(0xB8A, 0xE9);
  }
};

TEST_F(Pas, TheResidentDriverAnswersAndRecordsItsMixerCalls) {
  const pc::Regs id = mux(0xBC00, 0x3F3F);
  EXPECT_EQ(id.bx() ^ id.cx() ^ id.dx(), 0x4D56);
  const pc::Regs hw = mux(0xBC04);
  EXPECT_EQ(hw.ecx & 0xFF, 5u);
  EXPECT_EQ(hw.ebx & 0xFF, 5u);
  const pc::Regs table = mux(0xBC02);
  EXPECT_GE(table.dx(), 0x0800);
  EXPECT_LT(table.dx(), 0xA000);
  pc::poke8(uint32_t(table.dx()) * 16 + table.bx() + 0x0D, 0x08);   // the driver's own bookkeeping
  EXPECT_EQ(pc::peek8(uint32_t(table.dx()) * 16 + table.bx() + 0x0D), 0x08);
  pc::RealModeRegs m;
  m.esi = 1, m.ebx = 100, m.ecx = 4;
  ASSERT_TRUE(pc::dpmi::simulate_real_int(0x66, m));
  m.esi = 0, m.ebx = 55, m.ecx = 0xFF, m.edx = 6;
  ASSERT_TRUE(pc::dpmi::simulate_real_int(0x66, m));
  const std::vector<pc::sound::PasMixerCall> calls = pc::sound::pas_mixer_calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].si, 1);
  EXPECT_EQ(calls[0].bx, 100);
  EXPECT_EQ(calls[0].cx, 4);
  EXPECT_EQ(calls[1].dx, 6);
  // Without the card nobody answers.
  cards("sb16 A220 I5 D1 H5");
  const pc::Regs none = mux(0xBC00, 0x3F3F);
  EXPECT_NE(none.bx() ^ none.cx() ^ none.dx(), 0x4D56);
}

// 16-bit stereo at divisor 27 (22050 Hz asked for): 1,193,180 / 54 frames a second; the buffer
// counter raises the interrupt every 1024 DMA words and the tap holds the ring.
TEST_F(Pas, PlaysTheRingAtTheTimersRateAndInterruptsByTheCounter) {
  constexpr uint32_t kRing = 0x40000, kFrames = 1024;
  for (uint32_t f = 0; f < kFrames; ++f) {
    pc::poke16(kRing + 4 * f, uint16_t(int16_t(f * 13)));
    pc::poke16(kRing + 4 * f + 2, uint16_t(int16_t(-int(f) * 13)));
  }
  dma_program(5, kRing, kFrames * 4, true);
  pc::sound::set_tap(0, "pcm", true);
  start(27, 1024, false, true);
  run_for(pc::kPitHz / 10);
  const pc::sound::Tap tap = pc::sound::tap(0, "pcm");
  ASSERT_EQ(tap.runs.size(), 1u);
  EXPECT_NEAR(double(tap.runs[0].num) / tap.runs[0].den, 1193180.0 / 54, 0.01);
  const size_t frames = tap.frames.size() / 2;
  EXPECT_NEAR(double(frames), 2209.6, 1);
  EXPECT_EQ(g_pas_irqs, int(frames * 2 / 1024));
  for (size_t f = 0; f < frames; ++f) {
    ASSERT_EQ(tap.frames[2 * f], int16_t((f % kFrames) * 13)) << f;
    ASSERT_EQ(tap.frames[2 * f + 1], int16_t(-int(f % kFrames) * 13)) << f;
  }
  // The stop: filter 29h, cross-channel 99h then 39h.
  pc::outp(0xB8A, 0x29);
  pc::outp(0xF8A, 0x99);
  pc::outp(0xF8A, 0x39);
  run_for(pc::kPitHz / 10);
  EXPECT_EQ(pc::sound::tap(0, "pcm").frames.size() / 2, frames);
}

// 8-bit mono: divisor 54, one byte a frame.
TEST_F(Pas, PlaysEightBitMono) {
  cards("pas16 I5 D1");
  fill(0x20000, 4096, [](uint32_t i) { return i & 1 ? 0xC0 : 0x40; });
  dma_program(1, 0x20000, 4096, true);
  pc::sound::set_tap(0, "pcm", true);
  start(54, 512, true, false);
  run_for(pc::kPitHz / 20);
  const pc::sound::Tap tap = pc::sound::tap(0, "pcm");
  ASSERT_EQ(tap.runs.size(), 1u);
  EXPECT_NEAR(double(tap.runs[0].num) / tap.runs[0].den, 1193180.0 / 54, 0.01);
  ASSERT_GE(tap.frames.size(), 4u);
  EXPECT_EQ(tap.frames[0], -64 * 256);
  EXPECT_EQ(tap.frames[1], -64 * 256);
  EXPECT_EQ(tap.frames[2], 64 * 256);
  EXPECT_EQ(g_pas_irqs, int(tap.frames.size() / 2 / 512));
}

// The resident driver's DOS device: opened by name from any directory, what is written reaches the
// driver, nothing lands on the disk; with the card gone the name is an ordinary (missing) file.
TEST_F(Pas, DriverDeviceTakesWritesFromAnyDirectory) {
  const std::string root = testing::TempDir() + "pas_device_root";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root + "/RES");
  pc::dos::set_root(root);
  ASSERT_TRUE(pc::dos::chdir("C:\\RES"));
  for (const char* name : {"MVPROAS", "mvproas", "C:\\MVPROAS.DEV"}) {
    std::FILE* f = pc::dos::fopen(name, "w");
    ASSERT_NE(f, nullptr) << name;
    std::fputs("RESET\n", f);
    std::fclose(f);
  }
  EXPECT_EQ(pc::sound::pas_device_bytes(), "RESET\nRESET\nRESET\n");
  std::FILE* r = pc::dos::fopen("MVPROAS", "r");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::fgetc(r), EOF);
  std::fclose(r);
  EXPECT_TRUE(std::filesystem::is_empty(root + "/RES"));
  EXPECT_FALSE(std::filesystem::exists(root + "/MVPROAS"));

  cards("sb16 A220 I5 D1 H5");
  EXPECT_EQ(pc::dos::fopen("MVPROAS", "r"), nullptr);
  pc::dos::chdir("C:\\");
  std::filesystem::remove_all(root);
}

}  // namespace
