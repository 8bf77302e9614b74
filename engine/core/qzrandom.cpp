// The random generator and the time helpers.
#include "engine/core/qzrandom.h"

#include <thread>

#include "engine/core/qzerror.h"
#include "platform/pc.h"

random_state_t random_state;

namespace {

// L'Ecuyer (1988): two multiplicative generators, stepped with Schrage's decomposition so that
// every product stays within 32 signed bits.
constexpr int32_t kM1 = 2147483563, kA1 = 40014, kQ1 = 53668, kR1 = 12211;
constexpr int32_t kM2 = 2147483399, kA2 = 40692, kQ2 = 52774, kR2 = 3791;

uint32_t g_stopwatch = 0;

uint8_t from_bcd(uint8_t v) { return uint8_t((v >> 4) * 10 + (v & 0x0F)); }

}  // namespace

int16_t random_next() {
  int32_t& s1 = random_state.s1;
  int32_t& s2 = random_state.s2;
  s1 = kA1 * (s1 % kQ1) - kR1 * (s1 / kQ1);
  if (s1 < 0) s1 += kM1;
  s2 = kA2 * (s2 % kQ2) - kR2 * (s2 / kQ2);
  if (s2 < 0) s2 += kM2;
  const int32_t z = s1 - s2;
  return int16_t(z > 0 ? z >> 16 : (z + (kM1 - 1)) >> 16);
}

int32_t random(int32_t n) {
  const int32_t d = n >= 1 ? n : 1;
  int64_t q = random_next() % d;   // 64 bits: n - 1 of the most negative n
  if (q > n) q = int64_t(n) - 1;
  if (q < 0) q = 1;
  return int32_t(q);
}

void random_seed(int16_t a, int16_t b) {
  const pc::dos::Date d = pc::dos::get_date();
  const pc::dos::Time t = pc::dos::get_time();
  const int32_t sec = t.second, min = t.minute, hour = t.hour;
  random_state.s1 = a != -1 ? a : sec * sec * hour - int32_t(d.weekday);
  random_state.s2 = b != -1 ? b : (sec - int32_t(d.day)) * min;
  if (random_state.s1 == 0) random_state.s1 = 127;
  if (random_state.s2 == 0) random_state.s2 = 23;
  debug_log("Random initialized with %ld, %ld", long(random_state.s1), long(random_state.s2));
  random(97);
  random(127);
}

uint32_t clock_hundredths() {
  pc::poll();
  return uint32_t(pc::now() * 100 / pc::kPitHz);
}

void stopwatch_start() { g_stopwatch = clock_hundredths(); }

float stopwatch_seconds() { return float(clock_hundredths() - g_stopwatch) * 0.01f; }

int16_t busy_wait(int16_t n) {
  if (n <= 0) return n;
  const uint32_t start = clock_hundredths();
  // The first clock time at which the hundredths reach start + n.
  const uint64_t end = ((uint64_t(start) + uint32_t(n)) * pc::kPitHz + 99) / 100;
  while (clock_hundredths() - start < uint32_t(n)) {
    // Deterministic mode runs the clock straight there; realtime mode waits for the host.
    const uint64_t t = pc::now();
    const uint64_t left = end > t ? end - t : 0;
    pc::poll(uint32_t(left < 0xFFFFFFFFu ? left : 0xFFFFFFFFu));
    if (!pc::deterministic()) std::this_thread::yield();
  }
  return n;
}

int32_t sync_dos_clock() {
  pc::RealModeRegs r;
  r.eax = 0x0200;
  if (pc::dpmi::simulate_real_int(0x1A, r) && !r.carry()) {
    const pc::dos::Time t{from_bcd(uint8_t(r.ecx >> 8)), from_bcd(uint8_t(r.ecx)), from_bcd(uint8_t(r.edx >> 8)), 0};
    if (pc::dos::set_time(t)) return 1;
  }
  r = pc::RealModeRegs{};
  r.eax = 0x0400;
  return !pc::dpmi::simulate_real_int(0x1A, r) || r.carry() ? 1 : 0;
}
