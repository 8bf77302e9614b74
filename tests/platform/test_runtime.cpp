// The run time (exit handlers, console, boot steps), conventional memory, the port bus and the
// software interrupt dispatch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/bus.h"
#include "platform/pc.h"

namespace {

// Thrown by the exit hook so that control leaves pc::exit without ending the test process,
// carrying the status the hook was given.
struct ExitCalled : std::runtime_error {
  int status;
  explicit ExitCalled(int s) : std::runtime_error("exit"), status(s) {}
};

std::string g_trace;
// The capital letter appears only while pc::exiting() is true, so the trace checks that flag along
// with the order.
void handler_a() { g_trace += pc::exiting() ? "A" : "a?"; }
void handler_b() { g_trace += "B"; }
void handler_c() { g_trace += "C"; }
// Exits again from inside the handlers: the remaining handlers still run once each.
void handler_reenter() {
  g_trace += "R";
  // This inner exit runs the handlers still waiting and then the hook, whose exception unwinds
  // both exits, so control does not come back here.
  pc::exit(7);
}

class Runtime : public testing::Test {
 protected:
  void SetUp() override {
    pc::boot();
    // Handlers registered up to this point, during boot included, are dropped so that the trace
    // holds only what the test itself adds.
    pc::reset_exit_handlers();
    g_trace.clear();
    pc::set_exit_hook([](int status) { throw ExitCalled(status); });
  }
  void TearDown() override {
    pc::set_exit_hook(nullptr);
    pc::reset_exit_handlers();
  }
  static int exit_status(int status) {
    try {
      pc::exit(status);
    } catch (const ExitCalled& e) {
      return e.status;
    }
    // Reached only if pc::exit returns without the hook throwing; -1 matches none of the statuses
    // the tests expect.
    return -1;
  }
};

TEST_F(Runtime, ExitRunsHandlersInReverseOrderOnceThenTheHook) {
  pc::atexit(handler_a);
  pc::atexit(handler_b);
  pc::atexit(handler_c);
  EXPECT_FALSE(pc::exiting());
  EXPECT_EQ(exit_status(3), 3);
  EXPECT_EQ(g_trace, "CBA");
  // The flag must drop again even though the hook left by an exception; otherwise later tests
  // would start in the exiting state.
  EXPECT_FALSE(pc::exiting());
  // The handlers are used up: a second exit runs none.
  g_trace.clear();
  EXPECT_EQ(exit_status(0), 0);
  EXPECT_EQ(g_trace, "");
}

TEST_F(Runtime, ExitFromAHandlerRunsEachRemainingHandlerOnce) {
  pc::atexit(handler_a);
  pc::atexit(handler_reenter);
  pc::atexit(handler_b);
  // The status is that of the inner exit, 7 and not 1. The handlers run last to first: B, then R,
  // which exits again, and A runs from that second exit.
  EXPECT_EQ(exit_status(1), 7);
  EXPECT_EQ(g_trace, "BRA");
}

TEST_F(Runtime, ResetForgetsHandlers) {
  pc::atexit(handler_a);
  pc::reset_exit_handlers();
  EXPECT_EQ(exit_status(0), 0);
  EXPECT_EQ(g_trace, "");
}

TEST(RuntimeProcess, DefaultExitEndsTheProcessWithTheStatusAfterTheHandlers) {
  // The death test runs its statement in a child process, so the real exit and the handler added
  // there do not touch the other tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        pc::atexit([] { pc::console_write("bye\n"); });
        pc::exit(5);
      },
      testing::ExitedWithCode(5), "");
}

TEST(RuntimeProcess, FatalNamesThePlatformAndExitsWith1) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The anchors hold the whole output to a single line, so text before or after the message would
  // fail the test.
  EXPECT_EXIT(pc::bus::fatal("bad %s %d", "thing", 42), testing::ExitedWithCode(1), "^platform: bad thing 42\n$");
  // A message is never used as a format.
  EXPECT_EXIT(pc::bus::fatal("%s", "100%s %n"), testing::ExitedWithCode(1), "platform: 100%s %n");
}

TEST(RuntimeProcess, ConsoleGoesToTheSinkOrStandardOutput) {
  std::string seen;
  pc::set_console_sink([&](std::string_view t) { seen += t; });
  pc::console_write("Hallo ");
  pc::console_write("Welt");
  // The sink refers to the local string, so it must be removed before that string goes out of
  // scope. Removing it also brings back standard output for the check that follows.
  pc::set_console_sink(nullptr);
  EXPECT_EQ(seen, "Hallo Welt");
  testing::internal::CaptureStdout();
  pc::console_write("out");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "out");
}

// Boot steps run once, ordered by their order number and then their name, whatever the
// registration order; the core (memory, DOS, keyboard) is ready before them.
std::string g_steps;
void step_x() { g_steps += "x"; }
void step_y() { g_steps += "y"; }
// The word at 413h is filled in by the core's own start-up. A plain z shows that this had happened
// before the registered steps began.
void step_z() { g_steps += pc::peek16(0x413) == 640 ? "z" : "z?"; }

TEST(RuntimeProcess, BootRunsRegisteredStepsOnceInOrder) {
  // Boot steps run once in a process. The threadsafe style starts the program anew for the child,
  // so a boot done by an earlier test cannot use up the steps registered here.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        pc::bus::add_boot_step("late", 80, step_x);
        pc::bus::add_boot_step("b", 20, step_y);
        pc::bus::add_boot_step("a", 20, step_z);
        pc::boot();
        pc::boot();
        std::fprintf(stderr, "[%s]", g_steps.c_str());
        std::exit(0);
      },
      testing::ExitedWithCode(0), "\\[zyx\\]");
}

// The variable is read during boot, so each value needs its own new process. The child reports
// through its exit code: 0 when the mode is as expected, 2 when it is not.
TEST(RuntimeProcess, BootTakesTheModeFromZemoHeadless) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::setenv("ZEMO_HEADLESS", "0", 1);
        pc::boot();
        const bool realtime = !pc::deterministic() && !pc::bus::headless();
        pc::set_deterministic(true);
        std::exit(realtime ? 0 : 2);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        ::setenv("ZEMO_HEADLESS", "1", 1);
        pc::boot();
        std::exit(pc::deterministic() && pc::bus::headless() ? 0 : 2);
      },
      testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------- memory
TEST(Memory, PeekAndPokeAreLittleEndianAndShareTheArena) {
  pc::poke32(0x9000, 0x11223344);
  EXPECT_EQ(pc::peek8(0x9000), 0x44);
  // The bytes from 9000h are 44h, 33h, 22h, 11h, so the word at 9002h is made of 22h and 11h and
  // reads 1122h.
  EXPECT_EQ(pc::peek16(0x9002), 0x1122);
  EXPECT_EQ(*pc::low(0x9001), 0x33);
  pc::low(0x9000, 4)[3] = 0xAB;
  EXPECT_EQ(pc::peek32(0x9000), 0xAB223344u);
  pc::poke16(0xFFFFE, 0xBEEF);   // the last word of the arena
  EXPECT_EQ(pc::peek16(0xFFFFE), 0xBEEF);
}

TEST(Memory, BiosDataAreaAfterBoot) {
  pc::boot();
  EXPECT_EQ(pc::peek16(0x413), 640);
  // The words at 480h and 482h bound the keyboard buffer: 1Eh to 3Eh is 32 bytes, room for 16 key
  // words.
  EXPECT_EQ(pc::peek16(0x480), 0x1E);
  EXPECT_EQ(pc::peek16(0x482), 0x3E);
  // Equal head and tail pointers mean that the keyboard buffer is empty.
  EXPECT_EQ(pc::peek16(0x41A), pc::peek16(0x41C));
}

TEST(Memory, RangesOutsideTheArenaAreFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(pc::low(0xFFFFF, 2), testing::ExitedWithCode(1), "platform: range 000FFFFFh\\+2 is not in conventional");
  EXPECT_EXIT(pc::low(0x100000), testing::ExitedWithCode(1), "not in conventional memory");
  // In 32 bits 10h + FFFFFFF8h wraps to 8, so a check that simply adds start and length would
  // accept this range.
  EXPECT_EXIT(pc::low(0x10, 0xFFFFFFF8u), testing::ExitedWithCode(1), "not in conventional memory");
  EXPECT_EXIT(pc::peek8(0x100000), testing::ExitedWithCode(1), "outside conventional memory");
  // The start is inside the arena but the last two of the four bytes are not, so the whole width
  // of the access has to be checked.
  EXPECT_EXIT(pc::poke32(0xFFFFE, 0), testing::ExitedWithCode(1), "outside conventional memory");
}

TEST(Memory, AMappedWindowGoesToItsDevice) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<std::pair<uint32_t, uint8_t>> writes;
  // Both ends of the window belong to it. The reader returns the low byte of the address, so a
  // word read at D0004h gives 04h and 05h, that is 0504h.
  pc::bus::map_memory(0xD0000, 0xD000F, [](uint32_t a) { return uint8_t(a & 0xFF); },
                      [&](uint32_t a, uint8_t v) { writes.emplace_back(a, v); });
  EXPECT_EQ(pc::peek16(0xD0004), 0x0504);
  pc::poke16(0xD000E, 0x1234);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0], (std::pair<uint32_t, uint8_t>{0xD000E, 0x34}));
  EXPECT_EQ(writes[1], (std::pair<uint32_t, uint8_t>{0xD000F, 0x12}));
  EXPECT_EQ(pc::peek8(0xD0010), 0);   // just past the window: the arena
  // The range ends at D0000h, the first byte of the window. A plain pointer would bypass the
  // device's functions, so even one shared byte is refused.
  EXPECT_EXIT(pc::low(0xCFFF0, 0x11), testing::ExitedWithCode(1), "lies in a device window");
}

TEST(Memory, ReadingTheTickCountIsAPollPoint) {
  pc::set_deterministic(true);
  // In deterministic mode time moves only as the program does something. The read itself must
  // advance the clock, or a loop waiting for the tick count would not end.
  const uint64_t t = pc::now();
  (void)pc::peek32(pc::kBiosTickCount);
  EXPECT_GT(pc::now(), t);
  const uint64_t u = pc::now();
  (void)pc::peek32(pc::kBiosTickCount + 4);
  EXPECT_EQ(pc::now(), u);
  {
    pc::InterruptsOff off;   // a handler keeps the count: no poll inside
    (void)pc::peek32(pc::kBiosTickCount);
  }
  EXPECT_EQ(pc::now(), u);
}

// ---------------------------------------------------------------- ports
TEST(Ports, UnmappedPortsReadFFAndMappedRangesDispatch) {
  std::vector<std::pair<uint16_t, uint8_t>> out;
  pc::bus::map_ports(0x310, 0x313, [](uint16_t p) { return uint8_t(p - 0x300); },
                     [&](uint16_t p, uint8_t v) { out.emplace_back(p, v); });
  EXPECT_EQ(pc::inp(0x30F), 0xFF);
  EXPECT_EQ(pc::inp(0x314), 0xFF);
  EXPECT_EQ(pc::inp(0x310), 0x10);
  // A word access is two byte accesses, low port first: 312h gives 12h and 313h gives 13h, so the
  // result is 1312h.
  EXPECT_EQ(pc::inpw(0x312), 0x1312);
  pc::outp(0x30F, 1);   // unmapped: ignored
  pc::outpw(0x311, 0xA55A);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], (std::pair<uint16_t, uint8_t>{0x311, 0x5A}));
  EXPECT_EQ(out[1], (std::pair<uint16_t, uint8_t>{0x312, 0xA5}));
  // A later mapping replaces part of a range.
  pc::bus::map_ports(0x313, 0x313, [](uint16_t) { return uint8_t(0x77); }, nullptr);
  EXPECT_EQ(pc::inp(0x313), 0x77);
  // The new mapping took over port 313h alone; its neighbour still answers through the first one.
  EXPECT_EQ(pc::inp(0x312), 0x12);
}

TEST(Ports, AnAccessIsAPollPoint) {
  pc::set_deterministic(true);
  const uint64_t t = pc::now();
  pc::inp(0x3FF);
  EXPECT_GT(pc::now(), t);
}

// ---------------------------------------------------------------- software interrupts
TEST(SoftwareInterrupts, FunctionServiceFirstThenTheInterruptsOwnThenCarry) {
  pc::bus::set_service(0xF1, [](pc::Regs& r) { r.ebx = 1; });
  pc::bus::set_service_fn(0xF1, 0x42, [](pc::Regs& r) { r.ebx = 2; });
  pc::Regs r;
  // Carry is set beforehand so that the check below can tell a flag cleared by the call from one
  // that was never set.
  r.cflag = true;
  r.set_ah(0x41);
  pc::int86(0xF1, r);
  EXPECT_EQ(r.ebx, 1u);
  EXPECT_FALSE(r.cflag);   // cleared for the service, which left it so
  r.set_ah(0x42);
  // Function 42h has its own service, which is chosen over the one for the whole interrupt; 41h
  // above had none and fell back to that.
  pc::int86(0xF1, r);
  EXPECT_EQ(r.ebx, 2u);
  pc::Regs none;
  // Interrupt F2h has no service at all, so the call reports failure through the carry flag.
  pc::int86(0xF2, none);
  EXPECT_TRUE(none.cflag);
}

TEST(SoftwareInterrupts, RealModeRegsHaveTheFiftyByteLayout) {
  pc::RealModeRegs r;
  // Every byte of the structure gets a different value, so swapped fields or bytes would show.
  // Eight double words and nine words make the 50 bytes.
  r.edi = 0x01020304, r.esi = 0x05060708, r.ebp = 0x090A0B0C, r.reserved = 0x0D0E0F10;
  r.ebx = 0x11121314, r.edx = 0x15161718, r.ecx = 0x191A1B1C, r.eax = 0x1D1E1F20;
  r.flags = 0x2122, r.es = 0x2324, r.ds = 0x2526, r.fs = 0x2728, r.gs = 0x292A;
  r.ip = 0x2B2C, r.cs = 0x2D2E, r.sp = 0x2F30, r.ss = 0x3132;
  uint8_t b[pc::RealModeRegs::kSize];
  r.to_bytes(b);
  // The fields at their offsets, low byte first.
  EXPECT_EQ(b[0x00], 0x04);
  EXPECT_EQ(b[0x1C], 0x20);
  EXPECT_EQ(b[0x1F], 0x1D);
  EXPECT_EQ(b[0x20], 0x22);   // flags
  EXPECT_EQ(b[0x22], 0x24);   // es
  EXPECT_EQ(b[0x24], 0x26);   // ds
  EXPECT_EQ(b[0x2A], 0x2C);   // ip
  EXPECT_EQ(b[0x30], 0x32);   // ss
  EXPECT_EQ(b[0x31], 0x31);
  pc::RealModeRegs back = pc::RealModeRegs::from_bytes(b);
  uint8_t again[pc::RealModeRegs::kSize];
  back.to_bytes(again);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b), sizeof b), std::string(reinterpret_cast<char*>(again), sizeof again));
  EXPECT_EQ(back.ss, 0x3132);
  EXPECT_EQ(back.reserved, 0x0D0E0F10u);
}

TEST(SoftwareInterrupts, RealModeCallsUseTheRealServiceOrCarryRegistersAcross) {
  // With only this ordinary service installed, the real-mode call copies the registers into
  // pc::Regs and back: EDX becomes 5 + 10h = 15h.
  pc::bus::set_service(0xF3, [](pc::Regs& r) {
    r.edx = r.eax + uint32_t(r.es);
    r.cflag = true;
    r.zflag = r.ds == 0x1234;
  });
  pc::RealModeRegs rm;
  rm.eax = 5, rm.es = 0x10, rm.ds = 0x1234, rm.flags = 0x0200;   // IF set, CF and ZF clear
  ASSERT_TRUE(pc::dpmi::simulate_real_int(0xF3, rm));
  EXPECT_EQ(rm.edx, 0x15u);
  // The service sets carry (01h) and, as DS is 1234h, zero (40h). The interrupt flag 0200h must
  // survive the trip, which gives 0241h.
  EXPECT_EQ(rm.flags, 0x0241);
  EXPECT_TRUE(rm.carry());
  // Once a real-mode service exists it takes precedence over the ordinary one, so EDX is now 99.
  pc::bus::set_real_service(0xF3, [](pc::RealModeRegs& r) { r.edx = 99; });
  ASSERT_TRUE(pc::dpmi::simulate_real_int(0xF3, rm));
  EXPECT_EQ(rm.edx, 99u);
}

}  // namespace
