// The sound drivers' timer layer: timer_isr owning IRQ 0, timer_tick beside the engine's handler.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/qzdpmi.h"
#include "engine/core/qztimer.h"
#include "platform/irq.h"
#include "platform/pc.h"
#include "tests/support/zemo_test.h"

namespace {

using zemo_test::run_irq0;

int g_sequencer_calls = 0;
void count_sequencer() { ++g_sequencer_calls; }

constexpr uint16_t kTestDivisor = 1000;
// A sequencer tick that takes long enough for further timer interrupts to arrive inside it.
void slow_sequencer() {
  ++g_sequencer_calls;
  pc::advance(3 * kTestDivisor + 10);
}

class Qztimer : public testing::Test {
 protected:
  void SetUp() override {
    pc::boot();
    pc::set_deterministic(true);
    g_sequencer_calls = 0;
    sequencer_tick_callback = count_sequencer;
    songs_active = 0;
    pc::irq::set_vector(0x08, pc::irq::bios_timer_isr);
    timer_program_pit(0);
  }
  void TearDown() override {
    timer_remove();
    timer_period = 0;
    sequencer_tick_callback = nullptr;
    pc::dpmi::fail_call(pc::dpmi::Fn::Lock, 0);
  }
};

TEST_F(Qztimer, InstallTakesIrq0AtTheSequencerRateAndRemoveGivesItBack) {
  ASSERT_EQ(sequencer_divisor.load(), 5950);
  ASSERT_EQ(timer_install(), 1);
  EXPECT_EQ(timer_installed(), 1);
  EXPECT_EQ(pc::irq::get_vector(0x08), &timer_isr);
  EXPECT_EQ(timer_previous_handler(), &pc::irq::bios_timer_isr);
  EXPECT_EQ(pc::irq::pit_divisor(), 5950u);
  EXPECT_EQ(pc::irq::pit_mode(), 3);
  EXPECT_EQ(lock_group_locked(LOCK_GROUP_SOUND), lock_group_ranges(LOCK_GROUP_SOUND));
  EXPECT_GE(lock_group_locked(LOCK_GROUP_SOUND), 4);
  EXPECT_EQ(timer_install(), 1) << "a second install changes nothing";

  timer_remove();
  EXPECT_EQ(timer_installed(), 0);
  EXPECT_EQ(pc::irq::get_vector(0x08), &pc::irq::bios_timer_isr);
  EXPECT_EQ(pc::irq::pit_divisor(), 0xFFFFu);
  EXPECT_EQ(lock_group_locked(LOCK_GROUP_SOUND), 0);
  EXPECT_TRUE(pc::dpmi::locked_ranges().empty());
}

TEST_F(Qztimer, FailedLockInstallsNothingAndLeavesNothingLocked) {
  pc::dpmi::fail_call(pc::dpmi::Fn::Lock, 3);
  EXPECT_EQ(timer_install(), 0);
  EXPECT_EQ(timer_installed(), 0);
  EXPECT_EQ(pc::irq::get_vector(0x08), &pc::irq::bios_timer_isr);
  EXPECT_EQ(pc::irq::pit_divisor(), 65536u);
  EXPECT_TRUE(pc::dpmi::locked_ranges().empty());
}

// Per interrupt: one sequencer tick, the divisor on both clocks, the BIOS chained once every 65536
// PIT clocks and every interrupt acknowledged.
TEST_F(Qztimer, IsrCountsTicksAndClocksAndChainsToTheBiosEvery65536Clocks) {
  ASSERT_EQ(timer_install(), 1);
  const int32_t seq0 = seq_now;
  const uint32_t clock0 = sound_clock, clock2 = sound_clock2;
  const uint32_t ticks0 = pc::peek32(pc::kBiosTickCount);
  run_irq0(110);
  EXPECT_EQ(seq_now - seq0, 110);
  EXPECT_EQ(sound_clock - clock0, 110u * 5950);
  EXPECT_EQ(sound_clock2 - clock2, 110u * 5950);
  EXPECT_EQ(pc::peek32(pc::kBiosTickCount) - ticks0, 10u);   // 110 * 5950 = 9.99 * 65536, first at once
  EXPECT_EQ(pc::irq::pic_in_service(0), 0);
  EXPECT_EQ(g_sequencer_calls, 0) << "no songs active";
  songs_active = 1;
  run_irq0(5);
  EXPECT_EQ(g_sequencer_calls, 5);
}

TEST_F(Qztimer, NestingCounterSkipsTheSequencerTick) {
  timer_set_rate(kTestDivisor);
  ASSERT_EQ(timer_install(), 1);
  EXPECT_EQ(pc::irq::pit_divisor(), kTestDivisor);
  songs_active = 1;
  sequencer_nesting = 1;   // a driver inside a critical section
  run_irq0(3);
  EXPECT_EQ(g_sequencer_calls, 0);
  sequencer_nesting = 0;
  // Interrupts that arrive while the tick runs advance the sequencer time but do not re-enter it.
  sequencer_tick_callback = slow_sequencer;
  const int32_t seq0 = seq_now;
  run_irq0(1);
  EXPECT_EQ(g_sequencer_calls, 1);
  EXPECT_GE(seq_now - seq0, 3);
  EXPECT_EQ(sequencer_nesting.load(), 0);
}

TEST_F(Qztimer, SetRateProgramsThePitOnlyWhileTheLayerOwnsIrq0) {
  timer_set_rate(4000);
  EXPECT_EQ(pc::irq::pit_divisor(), 65536u) << "the BIOS rate is not the layer's to change";
  ASSERT_EQ(timer_install(), 1);
  EXPECT_EQ(pc::irq::pit_divisor(), 4000u);
  timer_set_rate(3000);
  EXPECT_EQ(pc::irq::pit_divisor(), 3000u);
  timer_period = 0x8000;   // the engine's handler owns the timer
  timer_set_rate(2000);
  EXPECT_EQ(sequencer_divisor.load(), 2000);
  EXPECT_EQ(pc::irq::pit_divisor(), 3000u);
  timer_period = 0;
  timer_set_rate(5950);
}

// timer_tick: the engine's period on both clocks; sequencer ticks for each full divisor gathered,
// the sequencer itself run once per call at most.
TEST_F(Qztimer, TickTurnsTheEnginePeriodIntoSequencerTicks) {
  timer_period = 0x8000;
  const uint32_t clock0 = sound_clock;
  const int32_t seq0 = seq_now;
  timer_tick();
  EXPECT_EQ(sound_clock - clock0, 0x8000u);
  EXPECT_EQ(seq_now, seq0) << "not installed: clocks only";

  ASSERT_EQ(timer_install(), 1);   // period set: IRQ 0 stays with the engine
  EXPECT_EQ(pc::irq::get_vector(0x08), &pc::irq::bios_timer_isr);
  const int32_t seq1 = seq_now;
  for (int i = 0; i < 10; ++i) timer_tick();
  EXPECT_EQ(seq_now - seq1, 10 * 0x8000 / 5950);
  EXPECT_EQ(g_sequencer_calls, 10);
  EXPECT_EQ(sound_clock - clock0, 11u * 0x8000);

  timer_set_rate(0);   // 65536 clocks a tick, not an endless loop
  const int32_t seq2 = seq_now;
  timer_tick();
  timer_tick();
  timer_tick();
  EXPECT_LE(seq_now - seq2, 2);
  timer_set_rate(5950);
}

}  // namespace
