// The UltraSound's hardware layer on the virtual GF1: ports from the base, counted opens with their
// error codes, reset to 24 voices, timer 2, the critical section holding the card's interrupt back,
// the chip's double wave-end report, voice allocation by priority and age, handler slots.
#include "gus_fixture.h"

namespace sound_test {
namespace {

GusSettings settings(int16_t base = kGusBase, uint8_t irq = 5, uint8_t dma = 1) {
  GusSettings s;
  s.base = base;
  s.gf1_irq = s.midi_irq = irq;
  s.playback_dma = s.record_dma = dma;
  return s;
}

int g_calls = 0;
int32_t counting(int32_t) {
  ++g_calls;
  return 1;
}

class GusLayer : public GusTest {
 protected:
  void SetUp() override {
    GusTest::SetUp();
    gus_state = GusState{};
    g_calls = 0;
  }
  void TearDown() override {
    while (gus_state.flags & 1) GusClose();
    GusTest::TearDown();
  }
  // A one-shot 8-bit voice over 200 bytes of card memory with its wave interrupt on.
  static void one_shot(int v) {
    gus_select(v);
    gus_write16(0x01, 2 * 512);
    gus_write_address(0x02, 1000);
    gus_write_address(0x04, 1200);
    gus_write_address(0x0A, 1000);
    gus_write8(0x0D, 3);
    gus_write8(0x00, 0x20);
  }
};

TEST_F(GusLayer, OpensCountAndErrorsComeBeforeAnythingIsInstalled) {
  struct Bad {
    GusSettings s;
    int32_t code;
  } bad[] = {
      {settings(0x250), GUS_NO_CARD},
      {settings(kGusBase, 4), GUS_BAD_IRQ},
      {settings(kGusBase, 5, 2), GUS_BAD_DMA},
  };
  const pc::irq::Handler before = pc::irq::get_vector(0x0D);
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.code);
    EXPECT_EQ(GusOpen(b.s), b.code);
    GusClose();
    EXPECT_EQ(pc::irq::get_vector(0x0D), before);
    EXPECT_FALSE(gus_state.flags & 1);
  }
  for (uint16_t base : {0x210, 0x260}) EXPECT_EQ(gus_ports_rebase(base), 0);
  for (uint16_t base : {0x200, 0x270}) EXPECT_EQ(gus_ports_rebase(base), GUS_BAD_BASE);

  ASSERT_EQ(GusOpen(settings()), GUS_OK);
  EXPECT_EQ(gus_state.active_voices, 24);
  EXPECT_EQ(GusVoiceRate(), 25725u);
  EXPECT_EQ(gus_read8(0x8E), 0xC0 | 23);
  EXPECT_EQ(gus_state.irq_latch, 0x42);   // IRQ 5 for both causes
  EXPECT_EQ(gus_state.dma_latch, 0x41);   // DMA 1 for both directions
  EXPECT_EQ(pc::irq::get_vector(0x0D), &gus_irq_isr);
  EXPECT_EQ(GusOpen(settings()), GUS_OK);
  EXPECT_EQ(GusClose(), GUS_OK);
  EXPECT_TRUE(gus_state.flags & 1);
  EXPECT_EQ(pc::irq::get_vector(0x0D), &gus_irq_isr);
  EXPECT_EQ(GusClose(), GUS_OK);
  EXPECT_FALSE(gus_state.flags & 1);
  EXPECT_EQ(pc::irq::get_vector(0x0D), before);
  EXPECT_EQ(GusClose(), GUS_NOT_OPEN);
}

TEST_F(GusLayer, SlotsTimersAndTheVibratoClockRate) {
  ASSERT_EQ(GusOpen(settings()), GUS_OK);
  // The uploads and the digital voices hold both DMA slots; MIDI and digital both wave slots.
  EXPECT_EQ(GusCallbackRegister(GUS_CAUSE_DMA, counting), GUS_SLOT_TAKEN);
  EXPECT_EQ(GusCallbackRegister(GUS_CAUSE_WAVE, counting), GUS_SLOT_TAKEN);
  EXPECT_EQ(GusTimerCallbackSet(3, counting), GUS_BAD_TIMER);
  EXPECT_EQ(GusTimerCallbackSet(1, counting), GUS_OK);
  EXPECT_EQ(GusTimerCallbackSet(1, counting), GUS_SLOT_TAKEN);
  EXPECT_EQ(GusTimerCallbackSet(1, nullptr), GUS_OK);
  ASSERT_EQ(GusTimer2Start([](int32_t) -> int32_t { return ++g_calls, 0; }, 187), GUS_OK);
  EXPECT_EQ(GusTimer2Start(counting, 187), GUS_SLOT_TAKEN);
  pc::advance(pc::kPitHz);
  // 69 steps of 320 us: 45.29 a second.
  EXPECT_NEAR(g_calls, 45, 1);
  GusTimer2Stop();
  const int seen = g_calls;
  pc::advance(pc::kPitHz / 4);
  EXPECT_EQ(g_calls, seen);
}

TEST_F(GusLayer, AWaveEndReachesItsHandlerOnceAndWaitsForTheCriticalSection) {
  ASSERT_EQ(GusOpen(settings()), GUS_OK);
  gus_state.wave_handlers[0] = counting;
  gus_state.wave_handlers[1] = nullptr;
  one_shot(3);
  pc::advance(pc::ms_to_clocks(20));
  EXPECT_EQ(g_calls, 1);   // reported twice by the chip

  GusCriticalEnter();
  one_shot(3);
  pc::advance(pc::ms_to_clocks(20));
  EXPECT_EQ(g_calls, 1);
  EXPECT_TRUE(gus_state.flags & 2);
  GusCriticalEnter();
  GusCriticalLeave();
  EXPECT_EQ(g_calls, 1);   // not before the outermost leave
  GusCriticalLeave();
  EXPECT_EQ(g_calls, 2);
  EXPECT_FALSE(gus_state.flags & 2);
}

int g_stolen = -1;
TEST_F(GusLayer, VoicesAreTakenByPriorityThenAgeAndPriorityZeroIsNeverTaken) {
  ASSERT_EQ(GusOpen(settings()), GUS_OK);
  const GusStealCallback steal = [](int32_t v) { g_stolen = v; };
  // Voices 0..23 with priorities 1, 2, 3, 1, 2, 3, ...
  for (int v = 0; v < 24; ++v) ASSERT_EQ(GusVoiceAlloc(uint32_t(1 + v % 3), steal), v);
  struct Step {
    uint32_t priority;
    int32_t expect;
  } steps[] = {{1, 2}, {1, 5}, {9, 8}};   // the oldest of priority 3, then the next oldest
  for (const Step& s : steps) {
    g_stolen = -1;
    EXPECT_EQ(GusVoiceAlloc(s.priority, steal), s.expect);
    EXPECT_EQ(g_stolen, s.expect);
  }
  GusVoicePriorityRaise(0, 32);
  EXPECT_EQ(GusVoiceAlloc(1, steal), 0);   // raised above the rest (a released note)
  EXPECT_EQ(GusVoiceAlloc(1, steal), 8);   // priority 9
  GusVoiceFree(4);
  EXPECT_EQ(GusVoiceAlloc(0, nullptr), 4);

  gus_state.alloc_mask = 0;
  for (int v = 0; v < 24; ++v) ASSERT_EQ(GusVoiceAlloc(0, nullptr), v);
  EXPECT_EQ(GusVoiceAlloc(5, nullptr), -1);
}

}  // namespace
}  // namespace sound_test
