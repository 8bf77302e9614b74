// The random generator (L'Ecuyer's combined multiplicative congruential generator) and the
// engine's small time helpers.
#pragma once

#include <cstdint>

// Generator state; both 0 before seeding. The saved game stores and restores the two words.
struct random_state_t {
  int32_t s1 = 0;
  int32_t s2 = 0;
};
extern random_state_t random_state;

// 0 to 32767, advancing the state.
int16_t random_next();
// 0 to n - 1 for n >= 1 (a 15-bit draw modulo n, so never above 32767); 0 for n = 0; 1 for n < 0.
int32_t random(int32_t n);
// Seeds the generator; -1 for either part takes that part from the clock.
void random_seed(int16_t a, int16_t b);

// The run time's clock: hundredths of a second since the machine started (a poll point).
uint32_t clock_hundredths();

void stopwatch_start();
// Seconds since stopwatch_start, in steps of 0.01.
float stopwatch_seconds();
// Returns after n hundredths of a second (0 to 32767; a negative n returns at once); result n.
int16_t busy_wait(int16_t n);
// Sets the DOS time of day from the real-time clock.
int32_t sync_dos_clock();
