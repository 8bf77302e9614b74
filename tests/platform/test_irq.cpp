// Interrupt delivery, the 8259 pair, the 8254's channel 0 and the BIOS timer handler.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/irq.h"
#include "platform/pc.h"

namespace {

using pc::irq::Handler;

// Each test sets up the emulated PC through port writes, moves virtual time forward and then
// checks how often its handler ran. Handlers are plain functions without arguments, so they report
// through the counters here, which SetUp zeroes before each test. The fixture saves vectors 08h
// and 1Ch after booting and puts them back afterwards; a test that takes another vector restores
// it itself. Time is virtual except in the last test, which lets a real thread deliver the
// interrupts.
int g_calls = 0;
bool g_if_inside = true;
void counting_eoi() {
  ++g_calls;
  g_if_inside = pc::interrupts_enabled();
  pc::outp(0x20, 0x20);
}
void counting_no_eoi() { ++g_calls; }
int g_1c = 0;
void count_1c() { ++g_1c; }
int g_slave = 0;
// IRQ 10 is in service on both controllers, on the slave itself and on the master as the cascade
// line, so each needs its own end of interrupt.
void slave_handler() {
  ++g_slave;
  pc::outp(0xA0, 0x20);
  pc::outp(0x20, 0x20);
}

// The count goes out low byte first, as control words 36h and 38h ask. Only 16 bits are sent, and
// a count of 0 stands for 65536.
void program_pit(uint8_t control, uint32_t divisor) {
  pc::outp(0x43, control);
  pc::outp(0x40, uint8_t(divisor));
  pc::outp(0x40, uint8_t(divisor >> 8));
}

class Irq : public testing::Test {
 protected:
  void SetUp() override {
    pc::boot();
    pc::set_deterministic(true);
    g_calls = 0;
    g_1c = 0;
    g_slave = 0;
    saved8_ = pc::irq::get_vector(0x08);
    saved1c_ = pc::irq::get_vector(0x1C);
  }
  void TearDown() override {
    pc::irq::set_vector(0x08, saved8_);
    pc::irq::set_vector(0x1C, saved1c_);
  }
  Handler saved8_ = nullptr, saved1c_ = nullptr;
};

TEST_F(Irq, BootLeavesTheBiosTimerAt18HzCountingTicksAndRaising1Ch) {
  EXPECT_EQ(pc::irq::get_vector(0x08), &pc::irq::bios_timer_isr);
  EXPECT_EQ(pc::irq::pit_mode(), 3);
  EXPECT_EQ(pc::irq::pit_divisor(), 65536u);
  EXPECT_EQ(pc::irq::pic_mask(0), 0xF8);
  pc::irq::set_vector(0x1C, count_1c);
  program_pit(0x36, 0);   // restart the count so the phase is known
  uint32_t ticks = pc::peek32(pc::kBiosTickCount);
  uint64_t irqs = pc::irq::delivered(0);
  // The spare 100 clocks carry the run past the tenth edge and stay far short of an eleventh.
  pc::advance(10 * 65536 + 100);
  EXPECT_EQ(pc::irq::delivered(0) - irqs, 10u);
  EXPECT_EQ(pc::peek32(pc::kBiosTickCount) - ticks, 10u);
  EXPECT_EQ(g_1c, 10);
  EXPECT_EQ(pc::irq::pic_in_service(0), 0) << "the BIOS handler acknowledges";
}

TEST_F(Irq, BiosTickCountWrapsAtMidnightAndSetsTheFlag) {
  pc::poke8(pc::irq::kBiosMidnightFlag, 0);
  // Two ticks short of the day's end: the first tick gives kTicksPerDay - 1 with the flag still 0,
  // the second wraps to 0 and sets it.
  pc::poke32(pc::kBiosTickCount, pc::irq::kTicksPerDay - 2);
  program_pit(0x36, 0);
  pc::advance(65536 + 10);
  EXPECT_EQ(pc::peek32(pc::kBiosTickCount), pc::irq::kTicksPerDay - 1);
  EXPECT_EQ(pc::peek8(pc::irq::kBiosMidnightFlag), 0);
  pc::advance(65536);
  EXPECT_EQ(pc::peek32(pc::kBiosTickCount), 0u);
  EXPECT_EQ(pc::peek8(pc::irq::kBiosMidnightFlag), 1);
}

TEST_F(Irq, ModeThreeRepeatsAndTheOneShotFiresOnceUntilReloaded) {
  pc::irq::set_vector(0x08, counting_eoi);
  program_pit(0x36, 0x8000);
  EXPECT_EQ(pc::irq::pit_mode(), 3);
  EXPECT_EQ(pc::irq::pit_divisor(), 0x8000u);
  pc::advance(4 * 0x8000 + 50);
  EXPECT_EQ(g_calls, 4);

  g_calls = 0;
  uint64_t edges = pc::irq::pit_irq_count();
  // 38h is 00 11 100 0: channel 0, low then high byte, mode 4. It counts down once and does not
  // reload.
  program_pit(0x38, 0x4000);
  EXPECT_EQ(pc::irq::pit_mode(), 4);
  pc::advance(0x4000 - 10);
  EXPECT_EQ(g_calls, 0);
  pc::advance(20);
  EXPECT_EQ(g_calls, 1);
  pc::advance(10 * 0x10000);
  EXPECT_EQ(g_calls, 1) << "silent until reloaded";
  // UINT64_MAX means that no edge is scheduled.
  EXPECT_EQ(pc::irq::pit_next_edge(), UINT64_MAX);
  pc::outp(0x40, 0x00);   // a new count re-arms it
  pc::outp(0x40, 0x40);
  pc::advance(0x4000 + 10);
  EXPECT_EQ(g_calls, 2);
  EXPECT_EQ(pc::irq::pit_irq_count() - edges, 2u);
}

TEST_F(Irq, ControlWordStopsTheCounterUntilTheCountIsWritten) {
  pc::irq::set_vector(0x08, counting_eoi);
  pc::outp(0x43, 0x36);
  pc::advance(3 * 65536);
  EXPECT_EQ(g_calls, 0);
  pc::outp(0x40, 0x00);
  EXPECT_EQ(g_calls, 0) << "half a divisor written";
  // The high byte completes 1000h, and counting starts only now.
  pc::outp(0x40, 0x10);
  pc::advance(0x1000 + 5);
  EXPECT_EQ(g_calls, 1);
}

TEST_F(Irq, LatchedCountReadsLowThenHigh) {
  program_pit(0x36, 0x3000);
  pc::advance(0x1000);
  pc::outp(0x43, 0x00);   // latch channel 0
  pc::advance(0x0800);    // the latch holds the value of the latch command
  uint16_t lo = pc::inp(0x40), hi = pc::inp(0x40);
  uint16_t count = uint16_t(lo | hi << 8);
  // 3000h less 1000h leaves 2000h at the latch. A live read 800h clocks later would give about
  // 1800h and miss the lower bound.
  EXPECT_LE(count, 0x2000);
  EXPECT_GE(count, 0x2000 - 8);   // the port accesses themselves take a clock each
}

TEST_F(Irq, MaskedLineStaysRequestedAndIsDeliveredWhenUnmasked) {
  pc::irq::set_vector(0x08, counting_eoi);
  pc::outp(0x21, 0xF9);   // mask IRQ 0
  program_pit(0x36, 0x1000);
  pc::advance(5 * 0x1000);
  EXPECT_EQ(g_calls, 0);
  EXPECT_EQ(pc::irq::pic_requests(0) & 1, 1);
  pc::outp(0x21, 0xF8);
  pc::poll();
  EXPECT_EQ(g_calls, 1) << "one latched request, however many edges";
  EXPECT_EQ(pc::irq::pic_requests(0) & 1, 0);
}

TEST_F(Irq, WithoutEndOfInterruptTheLineStaysInService) {
  pc::irq::set_vector(0x08, counting_no_eoi);
  program_pit(0x36, 0x1000);
  // The first of four edges is delivered and stays in service; the second sets the request bit and
  // the later ones merge into it.
  pc::advance(4 * 0x1000 + 10);
  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(pc::irq::pic_in_service(0), 0x01);
  pc::outp(0x20, 0x0B);   // OCW3: read the in-service register
  EXPECT_EQ(pc::inp(0x20), 0x01);
  pc::outp(0x20, 0x0A);   // back to the request register
  pc::outp(0x20, 0x60);   // specific end of interrupt, level 0
  EXPECT_EQ(pc::irq::pic_in_service(0), 0);
  pc::poll();
  EXPECT_EQ(g_calls, 2) << "the request latched meanwhile comes now";
  // This handler sends no end of interrupt, so the second delivery is acknowledged here.
  pc::outp(0x20, 0x20);
}

// Priority: nothing of equal or lower priority interrupts a handler before its end of interrupt.
TEST_F(Irq, InServiceLevelBlocksEqualAndLowerButNotHigher) {
  // Static, because a lambda must capture nothing to become a plain handler pointer. Statics
  // outlive a run, hence the reset of n below.
  static int order[4];
  static int n;
  n = 0;
  static auto irq3 = [] {
    order[n++] = 3;
    pc::irq::raise(4);   // lower: waits
    pc::irq::raise(0);   // higher: may come once interrupts are enabled
    // The only window for nesting: IRQ 0 outranks 3 and runs here, while 4 waits for the end of
    // interrupt below. The order is therefore 3, 0, -3, 4, with -3 marking the end of the outer
    // handler.
    pc::sti();
    pc::cli();
    order[n++] = -3;
    pc::outp(0x20, 0x20);
  };
  static auto irq0 = [] {
    order[n++] = 0;
    pc::outp(0x20, 0x20);
  };
  static auto irq4 = [] {
    order[n++] = 4;
    pc::outp(0x20, 0x20);
  };
  Handler s3 = pc::irq::get_vector(0x0B), s4 = pc::irq::get_vector(0x0C);
  pc::irq::set_vector(0x0B, +irq3);
  pc::irq::set_vector(0x0C, +irq4);
  pc::irq::set_vector(0x08, +irq0);
  pc::outp(0x43, 0x36);   // stop the PIT so only the raised lines count
  pc::outp(0x21, 0xE0);   // unmask 0..4
  pc::irq::raise(3);
  pc::poll();
  // All is restored before ASSERT_EQ, which returns from the test on failure and would leave these
  // vectors in place.
  pc::irq::set_vector(0x0B, s3);
  pc::irq::set_vector(0x0C, s4);
  pc::outp(0x21, 0xF8);
  program_pit(0x36, 0);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(order[0], 3);
  EXPECT_EQ(order[1], 0);
  EXPECT_EQ(order[2], -3);
  EXPECT_EQ(order[3], 4);
}

TEST_F(Irq, SlaveLinesComeThroughTheCascade) {
  Handler saved = pc::irq::get_vector(0x72);
  pc::irq::set_vector(0x72, slave_handler);
  pc::irq::raise(10);
  pc::poll();
  EXPECT_EQ(g_slave, 0) << "masked on the slave";
  pc::outp(0x21, 0xFC);   // cascade masked on the master
  pc::outp(0xA1, 0xFB);
  pc::poll();
  EXPECT_EQ(g_slave, 0);
  pc::outp(0x21, 0xF8);
  pc::poll();
  EXPECT_EQ(g_slave, 1);
  EXPECT_EQ(pc::irq::delivered(10), 1u);
  EXPECT_EQ(pc::irq::pic_in_service(0), 0);
  EXPECT_EQ(pc::irq::pic_in_service(1), 0);
  pc::outp(0xA1, 0xFF);
  pc::irq::set_vector(0x72, saved);
}

TEST_F(Irq, InterruptsWaitForStiAndHandlersRunWithInterruptsOff) {
  pc::irq::set_vector(0x08, counting_eoi);
  program_pit(0x36, 0x1000);
  pc::cli();
  pc::cli();   // cli and sti do not nest
  pc::advance(3 * 0x1000);
  EXPECT_EQ(g_calls, 0);
  EXPECT_FALSE(pc::interrupts_enabled());
  // One sti undoes both cli calls and delivers the pending request before it returns, with no poll
  // needed. Three edges give one call.
  pc::sti();
  EXPECT_EQ(g_calls, 1);
  EXPECT_FALSE(g_if_inside);
  EXPECT_TRUE(pc::interrupts_enabled());
  {
    // The edge falls inside the scope and stays pending; it has been delivered by the time the
    // scope has ended.
    pc::InterruptsOff off;
    pc::advance(0x1000);
  }
  EXPECT_EQ(g_calls, 2);
}

TEST_F(Irq, ChainRestoresTheCallersInterruptFlag) {
  static auto enabling = [] { pc::sti(); };
  pc::cli();
  // The handler leaves interrupts on, yet the caller gets its own flag back; the second half
  // checks the opposite case.
  pc::irq::chain(+enabling);
  EXPECT_FALSE(pc::interrupts_enabled());
  pc::sti();
  static auto disabling = [] { pc::cli(); };
  pc::irq::chain(+disabling);
  EXPECT_TRUE(pc::interrupts_enabled());
}

TEST_F(Irq, DosGetAndSetVectorCarryHandlersAsTokens) {
  pc::Regs r;
  // AH 35h asks for a vector, here 08h in AL, and the answer comes in ES:EBX. AH 25h below sets it
  // from DS:EDX.
  r.eax = 0x3508;
  pc::int86(0x21, r);
  EXPECT_EQ(r.es, pc::irq::kHandlerSelector);
  EXPECT_EQ(pc::irq::handler_from_token(r.ebx), &pc::irq::bios_timer_isr);
  uint32_t bios = r.ebx;

  pc::Regs s;
  s.eax = 0x2508;
  s.ds = pc::irq::kHandlerSelector;
  const uint32_t token = pc::irq::handler_token(counting_eoi);
  EXPECT_NE(token, bios);
  s.edx = token;
  pc::int86(0x21, s);
  EXPECT_EQ(pc::irq::get_vector(0x08), &counting_eoi);
  s.ds = 0x1234;   // not a handler this machine knows: ignored
  s.edx = bios;
  pc::int86(0x21, s);
  EXPECT_EQ(pc::irq::get_vector(0x08), &counting_eoi);
  EXPECT_EQ(pc::irq::handler_token(counting_eoi), token) << "a handler keeps its token";
  EXPECT_EQ(pc::irq::handler_from_token(0), nullptr);
  EXPECT_EQ(pc::irq::handler_from_token(0xFFFF), nullptr);
}

// The same inputs give the same interrupts at the same virtual times.
TEST_F(Irq, DeterministicRunsRepeatExactly) {
  pc::irq::set_vector(0x08, counting_eoi);
  // Returns differences, not absolute values, since the second run starts later. Reprogramming the
  // PIT gives both runs the same phase.
  auto run = [] {
    g_calls = 0;
    uint64_t t0 = pc::now();
    uint32_t ticks0 = pc::peek32(pc::kBiosTickCount);
    program_pit(0x36, 0x2345);
    for (int i = 0; i < 3000; ++i) {
      pc::poll();
      if (i % 100 == 0) pc::inp(0x61);
    }
    // 2345h is 9029 clocks, so this stretch alone holds at least eleven edges.
    pc::advance(100000);
    return std::tuple(g_calls, pc::now() - t0, pc::peek32(pc::kBiosTickCount) - ticks0);
  };
  auto a = run();
  auto b = run();
  EXPECT_EQ(a, b);
  EXPECT_GT(std::get<0>(a), 0);
}

TEST_F(Irq, RealtimeModeDeliversFromTheInterruptThread) {
  static std::atomic<int> on_thread{0};
  static std::atomic<std::thread::id> main_id;
  main_id = std::this_thread::get_id();
  static auto h = [] {
    // Only calls off the main thread count, but every call must acknowledge. The counter is atomic
    // because two threads use it.
    if (std::this_thread::get_id() != main_id.load()) on_thread.fetch_add(1);
    pc::outp(0x20, 0x20);
  };
  pc::irq::set_vector(0x08, +h);
  program_pit(0x36, 0x1000);   // about 290 a second
  pc::set_deterministic(false);
  for (int i = 0; i < 2000 && on_thread.load() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Interrupts wait while the program has them disabled.
  pc::cli();
  // Read after cli, so the count should stand still; at about 290 a second, some five edges pass
  // in the 20 ms.
  int held = on_thread.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(on_thread.load(), held);
  pc::sti();
  pc::set_deterministic(true);
  EXPECT_GE(on_thread.load(), 3);
  pc::irq::set_vector(0x08, saved8_);
  program_pit(0x36, 0);
}

}  // namespace
