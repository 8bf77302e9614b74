// The DPMI host: DOS blocks in the arena, selectors, failure injection and the lock ledger.
#include <gtest/gtest.h>

#include "platform/pc.h"

namespace {

using pc::dpmi::Fn;

class Dpmi : public testing::Test {
 protected:
  void SetUp() override {
    pc::boot();
    pc::dpmi::reset();
  }
  void TearDown() override { pc::dpmi::reset(); }
};

TEST_F(Dpmi, BlocksTakeExactlyTheirParagraphsAndAreReused) {
  uint16_t s1, s2, s3, sel1, sel2, sel3;
  ASSERT_TRUE(pc::dpmi::alloc_dos(1, s1, sel1));
  ASSERT_TRUE(pc::dpmi::alloc_dos(2, s2, sel2));
  ASSERT_TRUE(pc::dpmi::alloc_dos(1, s3, sel3));
  EXPECT_EQ(s2, s1 + 1);
  EXPECT_EQ(s3, s2 + 2);
  EXPECT_NE(sel1, sel2);
  EXPECT_NE(sel2, sel3);
  // Blocks lie in conventional memory below the video window, clear of the BIOS and DOS data.
  EXPECT_GE(uint32_t(s1) * 16, 0x1000u);
  pc::poke8(uint32_t(s3) * 16 + 15, 0xAA);
  ASSERT_TRUE(pc::dpmi::free_dos(sel2));
  EXPECT_FALSE(pc::dpmi::free_dos(sel2));   // freed twice
  uint16_t s4, sel4;
  ASSERT_TRUE(pc::dpmi::alloc_dos(2, s4, sel4));
  EXPECT_EQ(s4, s2);   // the gap is taken first
  uint16_t s5, sel5;
  ASSERT_TRUE(pc::dpmi::alloc_dos(3, s5, sel5));
  EXPECT_GT(s5, s3);   // too big for any gap: after the last block
}

TEST_F(Dpmi, AFailedAllocationReportsTheLargestBlock) {
  uint16_t seg = 0x1111, sel = 0x2222, largest = 0;
  EXPECT_FALSE(pc::dpmi::alloc_dos(0xFFFF, seg, sel, &largest));
  EXPECT_EQ(seg, 0x1111);
  EXPECT_EQ(sel, 0x2222);
  EXPECT_GT(largest, 0x8000);   // more than 512 KiB free
  EXPECT_LT(largest, 0xA000);   // below 640 KiB
  ASSERT_TRUE(pc::dpmi::alloc_dos(largest, seg, sel));
  EXPECT_LE(uint32_t(seg) + largest, 0xA000u);
  uint16_t largest2 = 0xFFFF;
  EXPECT_FALSE(pc::dpmi::alloc_dos(1, seg, sel, &largest2));
  EXPECT_EQ(largest2, 0);
}

TEST_F(Dpmi, AnEmptyBlockIsRefused) {
  uint16_t seg, sel, largest = 0;
  EXPECT_FALSE(pc::dpmi::alloc_dos(0, seg, sel, &largest));
  EXPECT_GT(largest, 0);
}

TEST_F(Dpmi, SegmentDescriptorsAreStablePerSegment) {
  uint16_t a, b, c;
  ASSERT_TRUE(pc::dpmi::seg_to_desc(0xA000, a));
  ASSERT_TRUE(pc::dpmi::seg_to_desc(0xB800, b));
  ASSERT_TRUE(pc::dpmi::seg_to_desc(0xA000, c));
  EXPECT_EQ(a, c);
  EXPECT_NE(a, b);
}

// Fails the nth call of each function, and only that one.
TEST_F(Dpmi, FailureInjectionHitsTheNthCallOnly) {
  const Fn fns[] = {Fn::SegToDesc, Fn::AllocDos, Fn::FreeDos, Fn::SimulateRealInt, Fn::FreeMemInfo, Fn::Lock, Fn::Unlock};
  for (Fn fn : fns) {
    SCOPED_TRACE(int(fn));
    pc::dpmi::reset();
    uint16_t blocks[3];
    for (uint16_t& b : blocks) {
      uint16_t seg;
      ASSERT_TRUE(pc::dpmi::alloc_dos(1, seg, b));
    }
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(pc::dpmi::lock(0x1000 + i, 1));
    pc::dpmi::fail_call(fn, 2);
    std::vector<bool> results;
    for (int i = 0; i < 3; ++i) {
      uint16_t seg, sel;
      uint32_t info[12];
      pc::RealModeRegs rm;
      switch (fn) {
        case Fn::SegToDesc: results.push_back(pc::dpmi::seg_to_desc(0x2000, sel)); break;
        case Fn::AllocDos: results.push_back(pc::dpmi::alloc_dos(1, seg, sel)); break;
        case Fn::FreeDos: results.push_back(pc::dpmi::free_dos(blocks[i])); break;
        case Fn::SimulateRealInt: results.push_back(pc::dpmi::simulate_real_int(0x1A, rm)); break;
        case Fn::FreeMemInfo: results.push_back(pc::dpmi::free_mem_info(info)); break;
        case Fn::Lock: results.push_back(pc::dpmi::lock(0x2000 + i, 1)); break;
        case Fn::Unlock: results.push_back(pc::dpmi::unlock(0x1000 + i, 1)); break;
      }
    }
    EXPECT_EQ(results, (std::vector<bool>{true, false, true}));
  }
  pc::dpmi::fail_call(Fn::Lock, 1);
  pc::dpmi::fail_call(Fn::Lock, 0);   // cleared
  EXPECT_TRUE(pc::dpmi::lock(0x3000, 4));
}

TEST_F(Dpmi, TheLedgerHoldsWhatIsLockedAndUnlocksMustMatch) {
  int data[4];
  const auto a = reinterpret_cast<uintptr_t>(data);
  ASSERT_TRUE(pc::dpmi::lock(a, sizeof data));
  ASSERT_TRUE(pc::dpmi::lock(a, sizeof data));   // locks count
  ASSERT_TRUE(pc::dpmi::lock(a + 4, 4));
  EXPECT_EQ(pc::dpmi::locked_ranges().size(), 3u);
  EXPECT_FALSE(pc::dpmi::unlock(a, 4));          // no such lock
  EXPECT_TRUE(pc::dpmi::unlock(a, sizeof data));
  EXPECT_TRUE(pc::dpmi::unlock(a, sizeof data));
  EXPECT_FALSE(pc::dpmi::unlock(a, sizeof data));
  auto left = pc::dpmi::locked_ranges();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].address, a + 4);
  EXPECT_EQ(left[0].size, 4u);
  pc::dpmi::reset();
  EXPECT_TRUE(pc::dpmi::locked_ranges().empty());
}

TEST_F(Dpmi, FreeMemoryInformationIsPlausible) {
  uint32_t info[12];
  ASSERT_TRUE(pc::dpmi::free_mem_info(info));
  EXPECT_GE(info[0], 4u << 20);                 // at least 4 MiB in the largest block
  EXPECT_EQ(info[1], info[0] / 4096);           // pages of it
  EXPECT_LE(info[5], info[6]);                  // free pages within the physical ones
  EXPECT_EQ(info[11], 0xFFFFFFFFu);             // reserved
}

}  // namespace
