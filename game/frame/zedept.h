// The departments the office leads to: one table from the office's hotspot names to the department
// screens, with the step after each screen, and what runs around every visit. A department whose
// screen is not there yet shows a box saying so and returns, so that the office and the tools treat
// it like any other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

struct DepartmentEntry {
  const char* hotspot;              // the office's hotspot name, also the spoken cue
  void (*open)();                   // the department screen
  void (*after)() = nullptr;        // what the office does when the screen returns
  bool refused_in_special = false;  // the special start shows general text 462 instead
};

extern const DepartmentEntry kDepartments[];
extern const size_t kDepartmentCount;

// The entry of that hotspot name, or null.
const DepartmentEntry* FindDepartment(std::string_view hotspot);
// True when the game's start refuses the department (the box of general text 462 is the office's).
bool DepartmentRefused(const DepartmentEntry& entry);

// The current player's due weapon orders delivered and finished trainings completed; at 21.0 hours
// the turn ends. Runs before a department screen and again after it.
void AfterDepartment();
// A visit with the office closed: AfterDepartment, the screen and its after-step, AfterDepartment.
void VisitDepartment(const DepartmentEntry& entry);
