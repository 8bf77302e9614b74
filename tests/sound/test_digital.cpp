// Digital output on a Sound Blaster: start-up, the ring, the card interrupt, the refill and the stop.
#include <algorithm>

#include "card_fixture.h"
#include "engine/core/qzdpmi.h"
#include "platform/irq.h"

namespace sound_test {
namespace {

// Runs the digital output on a fake Sound Blaster that records DSP commands, DMA channel settings
// and mixer registers. A test starts the driver with a configuration and, where needed, a DSP
// version, then looks for runs of command bytes in the record. Playback is simulated by moving the
// DMA position and calling the refill, timer hook or interrupt routine by hand. Since the driver
// takes vectors, interrupt masks and DOS memory, the tests that stop it or make a start fail also
// check that these are given back.
bool contains(const std::vector<uint8_t>& v, std::initializer_list<uint8_t> run) {
  return std::search(v.begin(), v.end(), run.begin(), run.end()) != v.end();
}

TEST_F(CardTest, DefaultCardPlays16BitStereoFromARingOnDma5) {
  // Mask and vector are noted before the start to be compared after shutdown. IRQ 5 uses vector
  // 08h + 5 = 0Dh and mask bit 20h.
  const uint8_t mask_before = pc::irq::pic_mask(0);
  const pc::irq::Handler vector_before = pc::irq::get_vector(0x0D);
  ASSERT_EQ(start(kDefaultCfg), 1);
  EXPECT_EQ(sound_hw_state.dsp_version, 0x405);
  EXPECT_EQ(sound_ring.size, 61440u);
  // 41h with 22050 + 4 x tune, then B6h (16-bit, auto-init, FIFO) with mode 30h and the words - 1.
  EXPECT_TRUE(contains(cards.commands, {0x41, 0x56, 0x22}));
  EXPECT_TRUE(contains(cards.commands, {0xB6, 0x30, uint8_t(30719 & 0xFF), uint8_t(30719 >> 8)}));
  const FakeCards::Channel& ch = cards.dma[5];
  // Channel 5 is channel 1 of the second DMA controller, hence the 1. 48h is a single-mode
  // transfer from memory to the card and 10h makes it restart by itself.
  EXPECT_EQ(ch.mode, 0x48 | 0x10 | 1);
  EXPECT_FALSE(ch.masked);
  // Channel 5 counts words and takes the count less one: 61440 / 2 - 1 = 30719.
  EXPECT_EQ(ch.count, 30719);
  EXPECT_EQ(cards.dma_address(5), sound_ring.physical);
  // A word channel's ring stays inside its 128 KB page.
  EXPECT_LE(sound_ring.physical % 0x20000 + sound_ring.size, 0x20000u);
  EXPECT_EQ(pc::irq::get_vector(0x0D), &sound_irq_isr);
  EXPECT_EQ(pc::irq::pic_mask(0) & 0x20, 0);
  EXPECT_EQ(sound_devices.sound_ready, 1);

  sound_shutdown();
  sound_configured = 0;
  EXPECT_TRUE(ledger_clean());
  EXPECT_EQ(pc::irq::get_vector(0x0D), vector_before);
  EXPECT_EQ(pc::irq::pic_mask(0), mask_before);
  EXPECT_EQ(cards.dma[5].masked, true);
  EXPECT_EQ(sound_ring.linear, 0u);
}

TEST_F(CardTest, TimeConstantsFollowTheCardAndItsTransfer) {
  struct Case {
    const char* what;
    uint8_t major;
    uint16_t stereo;
    uint8_t variant;
    uint8_t soundman;
    int16_t tune;
    // The constant is 256 - 1000000 / rate with the quotient rounded down: 22050 gives 256 - 45 =
    // 211. Stereo on the SB Pro doubles the rate, so 1000000 / 44100 = 22 gives 234. Tune is added
    // to the result, and -1 means that no 40h constant applies.
    int32_t constant;
  } cases[] = {
      {"SB 2.0 mono", 2, 0, 0, 0, 0, 211},
      {"SB 2.0 mono, tune 3", 2, 0, 0, 0, 3, 214},
      {"SB Pro stereo", 3, 1, 0, 0, 0, 234},
      {"SB Pro stereo, tune 4", 3, 1, 0, 0, 4, 238},
      {"SoundMan stereo", 3, 1, 1, 1, 0, 232},
      {"ISP16 stereo is never halved", 3, 1, 2, 0, 0, 211},
      {"SB16 stereo sends 41h", 4, 1, 0, 0, 0, -1},
      {"SB16 mono keeps 40h", 4, 0, 0, 0, 0, 211},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    sound_hw_state.dsp_version = uint16_t(k.major << 8);
    sound_hw_state.ring_stereo = k.stereo;
    sound_config.sb_variant = k.variant;
    sound_devices.wave_soundman = k.soundman;
    sound_config.tune = k.tune;
    EXPECT_EQ(dsp_time_constant(22050), k.constant);
  }
  sound_hw_state.dsp_version = 0x400;
  sound_hw_state.ring_stereo = 1;
  sound_config.tune = -2;
  cards.commands.clear();
  dsp_set_rate(22050);
  // Command 41h takes the rate with its high byte first, unlike the block lengths, which go low
  // byte first. Tune -2 lowers the rate by 8 to 22042.
  EXPECT_EQ(cards.commands, (std::vector<uint8_t>{0x41, uint8_t(22042 >> 8), uint8_t(22042 & 0xFF)}));
  sound_config.tune = 0;
  pas_set_rate(22050);
  // Stereo is still on from above, so the PC timer clock is divided by twice the rate: 1193180 /
  // 44100 = 27.
  EXPECT_EQ(sound_hw_state.pas_divisor, 27);
}

TEST_F(CardTest, SbProStereoStartsWithTheTwoBytePreambleAndWaitsTwelveTicks) {
  const uint32_t ticks = pc::peek32(pc::kBiosTickCount);
  ASSERT_EQ(start("wave=blaster\nmidi=blaster\nblaster=A220 I7 D1 T4\n", 3, 2), 1);
  EXPECT_GE(pc::peek32(pc::kBiosTickCount) - ticks, 12u);
  // Preamble: 48h with a block of 2 bytes (count 1), single-cycle high speed; then the ring.
  EXPECT_TRUE(contains(cards.commands, {0x40, 234}));
  EXPECT_TRUE(contains(cards.commands, {0x48, 0x01, 0x00, 0x91}));
  // An 8-bit channel counts bytes, so the whole ring is 61440 - 1 = 61439, where the 16-bit case
  // had 30719.
  EXPECT_TRUE(contains(cards.commands, {0x48, uint8_t(61439 & 0xFF), uint8_t(61439 >> 8), 0x90}));
  // In this mixer register 02h switches the card to stereo and 20h bypasses the output filter.
  EXPECT_EQ(cards.mixer[0x0E], 0x22);
  EXPECT_EQ(cards.dma[1].mode, 0x48 | 0x10 | 1);
}

TEST_F(CardTest, IrqOrDmaOutsideTheirRangesFailTheDigitalStart) {
  // DMA 4 links the two controllers and IRQ 1 belongs to the keyboard, so neither can serve a card
  // although both numbers exist. IRQ 20 and DMA 9 do not exist on a PC.
  for (const char* blaster : {"A220 I20 D1 T6", "A220 I5 D4 T6", "A220 I5 D9 T6", "A220 I1 D1 T6"}) {
    SCOPED_TRACE(blaster);
    EXPECT_EQ(start(std::string("wave=blaster\nmidi=none\nblaster=") + blaster + "\n"), 0);
    EXPECT_TRUE(ledger_clean());
  }
}

TEST_F(CardTest, NoDspMeansNotConfigured) {
  cards.dsp_present = false;
  EXPECT_EQ(start("wave=blaster\nmidi=none\nblaster=A220 I5 D1 T6\n"), 0);
  EXPECT_EQ(sound_ring.linear, 0u);
  EXPECT_TRUE(ledger_clean());
}

TEST_F(CardTest, RingNeverCrossesItsBoundaryWithLowMemoryNearlyFull) {
  // Fill conventional memory so that the largest gap left starts just below a 64 KB boundary.
  uint16_t seg = 0, sel = 0;
  // One paragraph is allocated and freed at once, just to learn where free DOS memory begins.
  ASSERT_TRUE(pc::dpmi::alloc_dos(1, seg, sel));
  pc::dpmi::free_dos(sel);
  const uint32_t first = uint32_t(seg) * 16;
  // Picks a point 6 KB below a 64 KB boundary. If free memory began at 12340h, this would be
  // 30000h - 1800h = 2E800h.
  const uint32_t target = (first / 0x10000 + 2) * 0x10000 - 0x1800;
  uint16_t filler_sel = 0, big_sel = 0, big_seg = 0, tail_seg = 0, tail_sel = 0;
  ASSERT_TRUE(pc::dpmi::alloc_dos(uint16_t((target - first) / 16), seg, filler_sel));
  // 80 KB for the ring (too little for 61440), then the rest taken.
  ASSERT_TRUE(pc::dpmi::alloc_dos(0x1400, big_seg, big_sel));
  uint16_t largest = 0;
  // Asking for FFFFh paragraphs cannot succeed, but it reports the largest free block, which the
  // next call takes. Freeing the 80 KB block then leaves the one gap the ring can use.
  pc::dpmi::alloc_dos(0xFFFF, tail_seg, tail_sel, &largest);
  ASSERT_TRUE(pc::dpmi::alloc_dos(largest, tail_seg, tail_sel));
  pc::dpmi::free_dos(big_sel);
  sound_config = sound_config_t{};
  ASSERT_EQ(DmaBufferAllocateDos(61440), 0);
  ASSERT_EQ(DmaBufferAllocateDos(32768), 1);
  EXPECT_GE(sound_ring.linear, uint32_t(big_seg) * 16);
  // Only 6 KB of the gap lie below the boundary, so a 32 KB ring that stays inside one page has to
  // start at or above it.
  EXPECT_LE(sound_ring.linear % 0x10000 + sound_ring.size, 0x10000u);
  EXPECT_EQ(sound_ring.linear % 4096, 0u);
  DmaBufferRelease();
  EXPECT_TRUE(ledger_clean());
}

TEST_F(CardTest, OsTwoBoxNeverTriesTheLargestRing) {
  // The DOS version call returns major version 20 in AL, which is how an OS/2 DOS box reports
  // itself.
  pc::bus::set_service_fn(0x21, 0x30, [](pc::Regs& r) { r.eax = 20; });
  ASSERT_EQ(start(kDefaultCfg), 1);
  EXPECT_EQ(sound_config.os2_box, 1);
  EXPECT_EQ(sound_ring.size, 32768u);
}

TEST_F(CardTest, RefillSilencesThePlayedStretch) {
  ASSERT_EQ(start(kDefaultCfg), 1);
  uint8_t* r = ring();
  // The ring is filled with a value other than silence, so each byte shows whether the refill has
  // cleared it.
  std::fill(r, r + sound_ring.size, 0x11);
  play_to(1000);
  dma_refill_tick();
  EXPECT_EQ(sound_hw_state.refill_pos, 1000u);
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(r[999], 0);
  EXPECT_EQ(r[1000], 0x11);
  // Across the end of the ring.
  std::fill(r, r + sound_ring.size, 0x11);
  // The first refill stops 8 bytes before the end, so the next one must clear those 8 and then go
  // on from 0 to 399.
  play_to(sound_ring.size - 8);
  dma_refill_tick();
  play_to(400);
  dma_refill_tick();
  EXPECT_EQ(r[sound_ring.size - 1], 0);
  EXPECT_EQ(r[399], 0);
  EXPECT_EQ(r[400], 0x11);
  // A count of FFFFh is no position: nothing happens.
  cards.dma[5].remaining = 0xFFFF;
  std::fill(r, r + sound_ring.size, 0x11);
  dma_refill_tick();
  EXPECT_EQ(sound_hw_state.refill_pos, 400u);
  EXPECT_EQ(r[500], 0x11);
  EXPECT_EQ(dma_ring_position(), -1);
}

TEST_F(CardTest, RefillsStayAt18HzUnderTheEngineTimer) {
  ASSERT_EQ(start(kDefaultCfg), 1);
  int refills = 0;
  // The position moves by 4 bytes each round, so every refill changes refill_pos and can be
  // counted.
  for (uint32_t played = 4, i = 0; i < 70; ++i) {
    timer_period.store(17045);   // the engine's 70 Hz
    play_to(played);
    const uint32_t before = sound_hw_state.refill_pos;
    sound_timer_hook();
    if (sound_hw_state.refill_pos != before) ++refills;
    played += 4;
  }
  timer_period.store(0);
  // Each call adds 17045 timer counts and a refill is due at 65536: 70 x 17045 / 65536 = 18 in one
  // second of a 70 Hz timer.
  EXPECT_EQ(refills, 70 * 17045 / 65536);
  // While the engine's timer runs, interrupt 1Ch does nothing.
  timer_period.store(0x8000);
  play_to(4000);
  sound_int1c_isr();
  // The loop got no further than byte 280, so reaching 4000 here would mean that interrupt 1Ch had
  // refilled after all.
  EXPECT_NE(sound_hw_state.refill_pos, 4000u);
  timer_period.store(0);
  sound_int1c_isr();
  EXPECT_EQ(sound_hw_state.refill_pos, 4000u);
}

TEST_F(CardTest, CardInterruptAcknowledgesOnlyItsOwnBlocks) {
  ASSERT_EQ(start("wave=blaster\nmidi=none\nblaster=A220 I5 D1 T1\n", 2, 1), 1);
  // This older DSP runs without auto-init, so sound goes on only if the interrupt routine starts
  // each block itself.
  ASSERT_EQ(sound_config.dma_auto_init, 0);
  // A block not yet done: only the end of interrupt.
  cards.dma[1].remaining = 100;
  const int acks = cards.acks8;
  cards.commands.clear();
  sound_irq_isr();
  EXPECT_EQ(cards.acks8, acks);
  EXPECT_TRUE(cards.commands.empty());
  // The block done: acknowledged and the whole ring started again single-cycle.
  cards.dma[1].remaining = 0xFFFF;
  sound_irq_isr();
  EXPECT_EQ(cards.acks8, acks + 1);
  EXPECT_TRUE(contains(cards.commands, {0x14, uint8_t(61439 & 0xFF), uint8_t(61439 >> 8)}));
  EXPECT_EQ(sound_hw_state.digital_active, 1);
}

TEST_F(CardTest, HighIrqsTakeTheirVectorsAndPutThemBack) {
  const pc::irq::Handler v72 = pc::irq::get_vector(0x72), v1f = pc::irq::get_vector(0x1F);
  const uint8_t slave = pc::irq::pic_mask(1);
  ASSERT_EQ(start("wave=blaster\nmidi=none\nblaster=A220 I10 D1 T6\n"), 1);
  EXPECT_EQ(pc::irq::get_vector(0x72), &sound_irq_isr);
  EXPECT_EQ(pc::irq::get_vector(0x1F), &sound_irq_isr);
  EXPECT_EQ(pc::irq::pic_mask(1) & 4, 0);
  sound_shutdown();
  sound_configured = 0;
  EXPECT_EQ(pc::irq::get_vector(0x72), v72);
  EXPECT_EQ(pc::irq::get_vector(0x1F), v1f);
  EXPECT_EQ(pc::irq::pic_mask(1), slave);
}

TEST_F(CardTest, MixerVolumesGoToTheSbMixer) {
  ASSERT_EQ(start(kDefaultCfg), 1);
  // sound_init: wave 127, FM 100.
  EXPECT_EQ(cards.mixer[0x04], 0xFF);
  EXPECT_EQ(cards.mixer[0x26], 0xCC);
  const uint8_t volumes[5] = {64, 127, 0, 32, 16};
  mixer_set_volumes(volumes);
  // A volume is cut to four bits by dropping its low three and goes into both halves for left and
  // right: 64 >> 3 = 8 gives 88h, and the 100 set at the start gave CCh.
  EXPECT_EQ(cards.mixer[0x22], 0x88);
  EXPECT_EQ(cards.mixer[0x26], 0x00);
  EXPECT_EQ(cards.mixer[0x28], 0x44);
  EXPECT_EQ(cards.mixer[0x2E], 0x22);
}

}  // namespace
}  // namespace sound_test
