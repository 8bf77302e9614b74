// DPMI services: conventional memory, real-mode interrupts, descriptors and page locking.
// Lock addresses are host addresses (uintptr_t): the program's flat address space is the host's.
#pragma once

#include <cstdint>

#include "platform/pc.h"

// Allocates (bytes + 15) / 16 paragraphs of DOS memory (DPMI 0100h); stores the selector and the
// real-mode segment and returns the block's linear address (segment * 16). Failure is fatal.
uint32_t real_alloc(uint16_t& selector_out, uint16_t& segment_out, uint16_t bytes);
// Releases a block of real_alloc (DPMI 0101h); failure is fatal.
void real_free(uint16_t selector);
// Simulates real-mode interrupt n with the register block (DPMI 0300h, no stack words copied);
// the block receives the results. A failure of the DPMI call itself is fatal.
void real_interrupt(uint8_t n, pc::RealModeRegs& regs);
// A selector for a real-mode segment (DPMI 0002h); failure is fatal.
uint16_t convert_real_mode_seg(uint16_t segment);

// DPMI 0600h / 0601h: 1 on success, 0 on failure.
int dpmi_lock_region(uintptr_t address, uint32_t size);
int dpmi_unlock_region(uintptr_t address, uint32_t size);
// The same, logging "lock mem" / "unlock mem" first.
int lock_mem(uintptr_t address, uint32_t size);
int unlock_mem(uintptr_t address, uint32_t size);
template <class T>
int lock_mem(const T* p, uint32_t size) { return lock_mem(reinterpret_cast<uintptr_t>(p), size); }
template <class T>
int unlock_mem(const T* p, uint32_t size) { return unlock_mem(reinterpret_cast<uintptr_t>(p), size); }

// The DOS InDOS flag, found and locked once by indos_flag_lock; the sound drivers read it.
struct indos_flag_t {
  uint8_t done = 0;            // indos_flag_lock has run
  uint32_t real_linear = 0;    // linear address from real-mode INT 21h/34h (ES * 16 + BX)
  uint32_t pm_offset = 0;      // ES:EBX from protected-mode INT 21h/34h
  uint16_t pm_selector = 0;
};
extern indos_flag_t indos_flag;
void indos_flag_lock();
// 1 while DOS is busy (the InDOS byte is non-zero); 0 also before indos_flag_lock.
uint8_t indos_busy();

// ---------------------------------------------------------------- lock groups
// Each group is a fixed list of ranges that one call locks. A lock stops at the first failure; the
// group's counter holds how many of its ranges are locked, and the unlock releases exactly those.
// The timer layer and the drivers register their ranges (code between marker functions, data areas,
// stacks) before the first lock of the group.
enum lock_group_t : uint8_t {
  LOCK_GROUP_SOUND = 0,   // timer layer code and data, sound drivers' data and code, the timer stack
  LOCK_GROUP_AWE = 1,     // the AWE32 driver's data and code ranges
  LOCK_GROUP_MPU = 2,     // the MPU-401 output routines
  LOCK_GROUP_COUNT = 3,
};
// Appends a range to a group (in locking order); a group already locked locks it at its next lock.
void register_lock_range(lock_group_t group, uintptr_t address, uint32_t size);
template <class T>
void register_lock_range(lock_group_t group, const T* p, uint32_t size) {
  register_lock_range(group, reinterpret_cast<uintptr_t>(p), size);
}
// The range from one function to another (code bounded by marker functions, in either order).
void register_lock_code(lock_group_t group, void (*from)(), void (*to)());
// Forgets a group's ranges; they must not be locked.
void clear_lock_ranges(lock_group_t group);
int lock_group_ranges(lock_group_t group);     // ranges registered
int lock_group_locked(lock_group_t group);     // ranges locked now (the counter)

// 1 when every range of the group is locked (ranges locked by an earlier call stay locked and are
// not locked twice), 0 at the first failure, with the ranges before it locked and counted.
int lock_group(lock_group_t group);
// Unlocks the counted ranges in order and clears the counter; 1 when every unlock succeeded.
int unlock_group(lock_group_t group);

int lock_sound_ranges();
int unlock_sound_ranges();
int lock_awe_ranges();
int unlock_awe_ranges();
int lock_mpu_code();
int unlock_mpu_code();
