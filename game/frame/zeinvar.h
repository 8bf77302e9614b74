// The game's invariants, checked after each day change by tools and tests: every account equals its
// opening balance plus what the money journal saw, the economy's own checks, activities named by
// employees and vehicles, popularity within its bounds and the date one day further each time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/frame/zedate.h"

struct invariant_failure {
  std::string name;
  Date day;   // the first day it failed
};

class InvariantChecker {
 public:
  // Takes the game in memory as it stands: the opening balances, the labourers of market and staff,
  // the date; installs the money journal.
  void Start();
  // Removes the money journal.
  void Stop();
  // After a day change: the names of the checks that fail now (a failing name is kept once, with
  // its first day).
  std::vector<std::string> Check();
  // A reload replaces the players: the balances go on from the journal, nothing is reset.
  uint32_t checked() const { return checked_; }
  const std::vector<invariant_failure>& failures() const { return failures_; }

 private:
  uint32_t checked_ = 0;
  int32_t labourers_ = -1;
  Date last_;
  std::vector<invariant_failure> failures_;
};

// One check over the game in memory without the journal and the date (tests, the day tool).
std::vector<std::string> CheckInvariants(int32_t labourers = -1);
