// DPMI services and the lock groups.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "engine/core/qzdpmi.h"
#include "engine/core/qzerror.h"
#include "engine/core/qzstdfnc.h"
#include "platform/pc.h"
#include "tests/support/zemo_test.h"

namespace fs = std::filesystem;

namespace {

using zemo_test::Exited;

// The platform's DPMI state and the lock groups are global. Both are reset after the base class
// has set up the machine, and the platform once more after teardown, so locks and registered
// ranges of one test do not reach the next.
class DpmiTest : public zemo_test::MachineTest {
 protected:
  DpmiTest() : MachineTest("eerr-dpmi") {}

  void SetUp() override {
    MachineTest::SetUp();
    pc::dpmi::reset();
    for (int g = 0; g < LOCK_GROUP_COUNT; ++g) clear_lock_ranges(lock_group_t(g));
  }
  void TearDown() override {
    MachineTest::TearDown();
    pc::dpmi::reset();
  }
  // The fatal message when f ends the program, "" when it returns.
  static std::string fatal_text(const std::function<void()>& f) {
    // A fatal error arrives here as an Exited exception, with its message left in
    // error_state.deferred. An empty result therefore means that f came back normally.
    try {
      f();
    } catch (const Exited& e) {
      EXPECT_EQ(e.status, 1);
      const std::string d = error_state.deferred;
      // The source position after the message is cut off, as its line number is not stable.
      // Without that marker the text is taken to its end.
      const size_t end = d.find("\r\n(File:");
      // The prefix is 9 characters long: the line break is 2, the word with its colon 6, the space
      // 1.
      return d.substr(9, end == std::string::npos ? std::string::npos : end - 9);   // after "\r\nERROR: "
    }
    return "";
  }
};

TEST_F(DpmiTest, RealAllocRoundsUpToParagraphs) {
  // Blocks are handed out one after another, so each block's size shows in the next one's segment.
  struct Case {
    uint16_t bytes;
    uint16_t paragraphs;
  };
  // Sizes round up to units of 16 bytes: 17 takes 2, 100 takes 7 (112 bytes). 65535 needs 4096,
  // which comes out right only when the rounding is done in more than 16 bits, since 65535 + 15
  // would wrap to 14.
  const Case cases[] = {{1, 1}, {16, 1}, {17, 2}, {65535, 4096}, {100, 7}};
  uint16_t sel = 0, seg = 0;
  uint32_t linear = real_alloc(sel, seg, 16);
  EXPECT_EQ(linear, uint32_t(seg) * 16);
  for (const Case& c : cases) {
    uint16_t s = 0, g = 0;
    real_alloc(s, g, c.bytes);
    uint16_t s_next = 0, g_next = 0;
    real_alloc(s_next, g_next, 16);
    EXPECT_EQ(g_next - g, c.paragraphs) << c.bytes;
    // Blocks are released by selector, not by segment. Both go back before the next case starts.
    real_free(s);
    real_free(s_next);
  }
  real_free(sel);
  // A block is usable memory of the arena.
  linear = real_alloc(sel, seg, 64);
  // Offset 60 is the last place where four bytes fit into the 64 that were asked for.
  pc::poke32(linear + 60, 0xA5A5A5A5u);
  EXPECT_EQ(pc::peek32(linear + 60), 0xA5A5A5A5u);
}

TEST_F(DpmiTest, FailuresAreFatalWithTheirMessages) {
  uint16_t sel = 0, seg = 0;
  // The number counts calls from here on, so 1 makes the next one fail. The failure is then used
  // up: the request for 0 bytes that follows is fatal by itself.
  pc::dpmi::fail_call(pc::dpmi::Fn::AllocDos, 1);
  EXPECT_EQ(fatal_text([&] { real_alloc(sel, seg, 100); }), "Failed to alloc 100 bytes of REAL memory");
  EXPECT_EQ(fatal_text([&] { real_alloc(sel, seg, 0); }), "Failed to alloc 0 bytes of REAL memory");
  EXPECT_EQ(fatal_text([] { real_free(0x7777); }), "rfree failed, check selector");
  pc::dpmi::fail_call(pc::dpmi::Fn::SimulateRealInt, 1);
  pc::RealModeRegs r;
  // The interrupt number appears in decimal, 10h as 16.
  EXPECT_EQ(fatal_text([&] { real_interrupt(0x10, r); }), "Real interrupt 16 failed");
  pc::dpmi::fail_call(pc::dpmi::Fn::SegToDesc, 1);
  EXPECT_EQ(fatal_text([] { convert_real_mode_seg(0xB800); }), "convert_real_mode_seg failed");
  // Without injected failures the services answer.
  EXPECT_NE(convert_real_mode_seg(0xB800), 0);
  EXPECT_EQ(fatal_text([&] { real_interrupt(0x1A, r); }), "");
}

TEST_F(DpmiTest, LockMemLogsAndLocks) {
  static uint8_t buffer[64];
  EXPECT_EQ(lock_mem(buffer, sizeof buffer), 1);
  ASSERT_EQ(pc::dpmi::locked_ranges().size(), 1u);
  EXPECT_EQ(pc::dpmi::locked_ranges()[0].address, reinterpret_cast<uintptr_t>(buffer));
  EXPECT_EQ(unlock_mem(buffer, sizeof buffer), 1);
  EXPECT_TRUE(pc::dpmi::locked_ranges().empty());
  // Unlocking a range that is no longer locked is reported as 0 and does not end the program.
  EXPECT_EQ(unlock_mem(buffer, sizeof buffer), 0);   // not locked
  pc::dpmi::fail_call(pc::dpmi::Fn::Lock, 1);
  // A refused lock is returned as 0 as well, and it must leave no entry in the platform's list.
  EXPECT_EQ(dpmi_lock_region(reinterpret_cast<uintptr_t>(buffer), 8), 0);
  EXPECT_TRUE(pc::dpmi::locked_ranges().empty());
}

// Four separate ranges with fixed addresses, so the tests can tell from an address which one was
// locked.
uint8_t g_ranges[4][32];

TEST_F(DpmiTest, GroupWhoseThirdRangeFailsLeavesTwoLockedAndUnlocksThoseTwo) {
  for (auto& r : g_ranges) register_lock_range(LOCK_GROUP_SOUND, r, sizeof r);
  // The third lock call fails, so ranges 0 and 1 are locked, 2 is refused and 3 must not be tried.
  pc::dpmi::fail_call(pc::dpmi::Fn::Lock, 3);
  EXPECT_EQ(lock_sound_ranges(), 0);
  // The group remembers how many of its ranges are locked, counted in the order of registration;
  // unlocking works from this number.
  EXPECT_EQ(lock_group_locked(LOCK_GROUP_SOUND), 2);
  auto ledger = pc::dpmi::locked_ranges();
  ASSERT_EQ(ledger.size(), 2u);
  EXPECT_EQ(ledger[0].address, reinterpret_cast<uintptr_t>(g_ranges[0]));
  EXPECT_EQ(ledger[1].address, reinterpret_cast<uintptr_t>(g_ranges[1]));
  // The platform refuses to unlock what is not locked: success means only the two were unlocked.
  EXPECT_EQ(unlock_sound_ranges(), 1);
  EXPECT_EQ(lock_group_locked(LOCK_GROUP_SOUND), 0);
  EXPECT_TRUE(pc::dpmi::locked_ranges().empty());
  EXPECT_EQ(unlock_sound_ranges(), 1);   // nothing left to undo
}

TEST_F(DpmiTest, GroupsLockOnceAndKeepTheirOrder) {
  for (auto& r : g_ranges) register_lock_range(LOCK_GROUP_AWE, r, sizeof r);
  // This range starts at the same address as the third one of the other group but is only 4 bytes
  // long. The size tells the two entries apart once the other group is unlocked.
  register_lock_range(LOCK_GROUP_MPU, g_ranges[2], 4);
  EXPECT_EQ(lock_awe_ranges(), 1);
  EXPECT_EQ(lock_awe_ranges(), 1);   // a second lock adds nothing
  EXPECT_EQ(pc::dpmi::locked_ranges().size(), 4u);
  EXPECT_EQ(lock_mpu_code(), 1);
  EXPECT_EQ(pc::dpmi::locked_ranges().size(), 5u);
  EXPECT_EQ(unlock_awe_ranges(), 1);
  ASSERT_EQ(pc::dpmi::locked_ranges().size(), 1u);
  EXPECT_EQ(pc::dpmi::locked_ranges()[0].size, 4u);
  EXPECT_EQ(unlock_mpu_code(), 1);
  EXPECT_TRUE(pc::dpmi::locked_ranges().empty());
  // An empty group locks trivially; a range registered later is locked at the next lock.
  EXPECT_EQ(lock_sound_ranges(), 1);
  register_lock_range(LOCK_GROUP_SOUND, g_ranges[0], 8);
  EXPECT_EQ(lock_sound_ranges(), 1);
  EXPECT_EQ(lock_group_locked(LOCK_GROUP_SOUND), 1);
  EXPECT_EQ(unlock_sound_ranges(), 1);
  EXPECT_TRUE(pc::dpmi::locked_ranges().empty());
}

// Two empty functions that serve for their addresses alone; they are not called.
void code_from() {}
void code_to() {}

TEST_F(DpmiTest, CodeRangeBetweenMarkerFunctions) {
  // The markers are handed over in reverse on purpose: the range must start at the lower address
  // whichever comes first. The compiler decides where the functions lie, so the test works out
  // start and length the same way.
  register_lock_code(LOCK_GROUP_MPU, code_to, code_from);
  EXPECT_EQ(lock_mpu_code(), 1);
  ASSERT_EQ(pc::dpmi::locked_ranges().size(), 1u);
  const uintptr_t a = reinterpret_cast<uintptr_t>(code_from), b = reinterpret_cast<uintptr_t>(code_to);
  EXPECT_EQ(pc::dpmi::locked_ranges()[0].address, std::min(a, b));
  EXPECT_EQ(pc::dpmi::locked_ranges()[0].size, uint32_t(a > b ? a - b : b - a));
  unlock_mpu_code();
}

TEST_F(DpmiTest, InDosFlagIsLockedOnce) {
  indos_flag_lock();
  EXPECT_EQ(indos_flag.done, 1);
  EXPECT_EQ(indos_flag.real_linear, pc::dos::indos_flag_address());
  const uintptr_t host = reinterpret_cast<uintptr_t>(pc::low(pc::dos::indos_flag_address()));
  const auto ledger = pc::dpmi::locked_ranges();
  // One call leaves two entries, both for the single flag byte at its host address.
  ASSERT_EQ(ledger.size(), 2u);
  for (const auto& r : ledger) {
    EXPECT_EQ(r.address, host);
    EXPECT_EQ(r.size, 1u);
  }
  // The done mark from the first call makes this one return without adding further entries.
  indos_flag_lock();
  EXPECT_EQ(pc::dpmi::locked_ranges().size(), 2u);
  // The flag byte may hold other values than 1; the result is reduced to 0 or 1.
  EXPECT_EQ(indos_busy(), pc::peek8(pc::dos::indos_flag_address()) != 0 ? 1 : 0);
}

}  // namespace
