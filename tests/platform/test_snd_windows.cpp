// Interrupt 2Fh's Windows answers: plain DOS, and the fake enhanced mode with the sound card's
// virtual device, called as the codec driver calls it.
#include <gtest/gtest.h>

#include "sound_fixture.h"

namespace {

using namespace sound_test;

pc::RealModeRegs mux(uint16_t ax, uint16_t bx = 0) {
  pc::RealModeRegs r;
  r.eax = ax;
  r.ebx = bx;
  EXPECT_TRUE(pc::dpmi::simulate_real_int(0x2F, r));
  return r;
}

class Windows : public SoundHw {
 protected:
  void TearDown() override {
    pc::sound::set_windows(pc::sound::WindowsFake{});
    SoundHw::TearDown();
  }
};

TEST_F(Windows, PlainDosSaysNoWindowsAndHasNoDevice) {
  EXPECT_EQ(mux(0x1600).eax & 0x7F, 0u);
  const pc::RealModeRegs d = mux(0x1684, 0x045F);
  EXPECT_EQ(d.es, 0);
  EXPECT_EQ(d.edi & 0xFFFF, 0u);
}

TEST_F(Windows, TheFakeAnswersVersionEntryPointAndTheDevicesFunctions) {
  pc::sound::set_windows({true, 0xE80, 11, 3});
  const pc::RealModeRegs v = mux(0x1600);
  EXPECT_EQ(v.eax & 0xFF, 3u);
  EXPECT_EQ((v.eax >> 8) & 0xFF, 10u);
  const pc::RealModeRegs d = mux(0x1684, 0x045F);
  EXPECT_NE(uint32_t(d.es) << 16 | (d.edi & 0xFFFF), 0u);
  EXPECT_EQ(mux(0x1684, 0x0440).es, 0);   // another device: none
  // Function 0, then 1 with ES:BX at the parameter block, then acquire and release.
  uint16_t seg = 0, sel = 0;
  ASSERT_TRUE(pc::dpmi::alloc_dos(7, seg, sel));
  pc::RealModeRegs r;
  r.edx = 0;
  ASSERT_TRUE(pc::dpmi::simulate_real_int(0x1F, r));
  EXPECT_EQ(r.eax & 0xFFFF, 0u);
  r = pc::RealModeRegs{};
  r.edx = 1;
  r.es = seg;
  r.ebx = 10;
  ASSERT_TRUE(pc::dpmi::simulate_real_int(0x1F, r));
  const uint32_t block = uint32_t(seg) * 16 + 10;
  EXPECT_EQ(pc::peek16(block + 6), 0xE80);
  EXPECT_EQ(pc::peek8(block + 8), 11);
  EXPECT_EQ(pc::peek8(block + 9), 3);
  for (uint16_t fn : {2, 2, 3, 3}) {
    r = pc::RealModeRegs{};
    r.edx = fn;
    ASSERT_TRUE(pc::dpmi::simulate_real_int(0x1F, r));
  }
  const pc::sound::WindowsStats st = pc::sound::windows_stats();
  EXPECT_EQ(st.calls[0], 1);
  EXPECT_EQ(st.calls[1], 1);
  EXPECT_EQ(st.calls[2], 2);
  EXPECT_EQ(st.calls[3], 2);
  pc::dpmi::free_dos(sel);
}

}  // namespace
