// DPMI services and page locking.
#include "engine/core/qzdpmi.h"

#include <utility>
#include <vector>

#include "engine/core/qzerror.h"

// Wraps the platform's DPMI calls and keeps the table of memory ranges that are locked as groups.
// Allocation, freeing, real-mode interrupts and segment conversion treat a failure as fatal, while
// locking reports it as 0. Registration only appends to a group in g_groups; lock_group then walks
// the list and unlock_group takes it back. The InDOS lookup fills indos_flag once, and indos_busy
// reads through it afterwards.
indos_flag_t indos_flag;

namespace {

struct lock_range_t {
  uintptr_t address;
  uint32_t size;
};

// The counter splits the list into a locked front and an unlocked rest, so ranges may be appended
// at the end but not reordered or inserted.
struct lock_group_state_t {
  std::vector<lock_range_t> ranges;
  int locked = 0;   // the first `locked` ranges are locked
};

lock_group_state_t g_groups[LOCK_GROUP_COUNT];

// A group number of LOCK_GROUP_COUNT or more gives null, which the callers turn into no action or
// a result of 0.
lock_group_state_t* group_state(lock_group_t group) {
  return group < LOCK_GROUP_COUNT ? &g_groups[group] : nullptr;
}

uintptr_t host_address_of_low(uint32_t linear) { return reinterpret_cast<uintptr_t>(pc::low(linear)); }

}  // namespace

uint32_t real_alloc(uint16_t& selector_out, uint16_t& segment_out, uint16_t bytes) {
  // Rounds up to whole 16-byte paragraphs: 16 bytes need 1, 17 need 2, and 65535 need 65550 / 16 =
  // 4096.
  const uint16_t paragraphs = uint16_t((uint32_t(bytes) + 15) / 16);
  uint16_t segment = 0, selector = 0;
  if (!pc::dpmi::alloc_dos(paragraphs, segment, selector)) {
    SET_ERROR_LOCATION();
    fatal_error("Failed to alloc %d bytes of REAL memory", int(bytes));
    // Reached only when fatal_error returns because the program is already exiting; the two
    // outputs are then unchanged.
    return 0;
  }
  selector_out = selector;
  segment_out = segment;
  return uint32_t(segment) * 16;
}

void real_free(uint16_t selector) {
  if (!pc::dpmi::free_dos(selector)) {
    SET_ERROR_LOCATION();
    fatal_error("rfree failed, check selector");
  }
}

void real_interrupt(uint8_t n, pc::RealModeRegs& regs) {
  if (!pc::dpmi::simulate_real_int(n, regs)) {
    SET_ERROR_LOCATION();
    fatal_error("Real interrupt %d failed", int(n));
  }
}

uint16_t convert_real_mode_seg(uint16_t segment) {
  uint16_t selector = 0;
  if (!pc::dpmi::seg_to_desc(segment, selector)) {
    SET_ERROR_LOCATION();
    fatal_error("convert_real_mode_seg failed");
    return 0;
  }
  return selector;
}

int dpmi_lock_region(uintptr_t address, uint32_t size) { return pc::dpmi::lock(address, size) ? 1 : 0; }

int dpmi_unlock_region(uintptr_t address, uint32_t size) { return pc::dpmi::unlock(address, size) ? 1 : 0; }

int lock_mem(uintptr_t address, uint32_t size) {
  debug_log("lock mem");
  return dpmi_lock_region(address, size);
}

int unlock_mem(uintptr_t address, uint32_t size) {
  debug_log("unlock mem");
  return dpmi_unlock_region(address, size);
}

void indos_flag_lock() {
  if (indos_flag.done) return;
  indos_flag.done = 1;
  pc::RealModeRegs rr;
  rr.eax = 0x3400;
  real_interrupt(0x21, rr);
  // A real-mode offset has 16 bits, so the upper half of EBX is masked off. ES 0050h with BX 0010h
  // gives 0510h.
  indos_flag.real_linear = uint32_t(rr.es) * 16 + (rr.ebx & 0xFFFF);
  dpmi_lock_region(host_address_of_low(indos_flag.real_linear), 1);

  pc::Regs r;
  r.set_ah(0x34);
  pc::int86(0x21, r);
  indos_flag.pm_selector = r.es;
  indos_flag.pm_offset = r.ebx;
  // The flat selector's base is 0: the offset is the flag's linear address.
  dpmi_lock_region(host_address_of_low(indos_flag.pm_offset), 1);
}

// Testing done first keeps the address from being read before the lookup has set it.
uint8_t indos_busy() { return indos_flag.done && pc::peek8(indos_flag.real_linear) != 0 ? 1 : 0; }

void register_lock_range(lock_group_t group, uintptr_t address, uint32_t size) {
  if (lock_group_state_t* g = group_state(group)) g->ranges.push_back({address, size});
}

void register_lock_code(lock_group_t group, void (*from)(), void (*to)()) {
  uintptr_t a = reinterpret_cast<uintptr_t>(from), b = reinterpret_cast<uintptr_t>(to);
  // Without the swap, a negative distance would become a huge unsigned size. The range stops where
  // the higher function starts, so that function's own body is not covered.
  if (a > b) std::swap(a, b);
  register_lock_range(group, a, uint32_t(b - a));
}

void clear_lock_ranges(lock_group_t group) {
  if (lock_group_state_t* g = group_state(group)) {
    // Only the records go; nothing is unlocked here, so unlock_group has to run first.
    g->ranges.clear();
    g->locked = 0;
  }
}

int lock_group_ranges(lock_group_t group) {
  const lock_group_state_t* g = group_state(group);
  return g ? int(g->ranges.size()) : 0;
}

int lock_group_locked(lock_group_t group) {
  const lock_group_state_t* g = group_state(group);
  return g ? g->locked : 0;
}

int lock_group(lock_group_t group) {
  lock_group_state_t* g = group_state(group);
  if (!g) return 0;
  // Starts at the counter: with 2 of 5 ranges locked, the first one tried is index 2. An empty
  // group succeeds at once.
  for (size_t i = size_t(g->locked); i < g->ranges.size(); ++i) {
    if (!dpmi_lock_region(g->ranges[i].address, g->ranges[i].size)) return 0;
    ++g->locked;
  }
  return 1;
}

int unlock_group(lock_group_t group) {
  lock_group_state_t* g = group_state(group);
  if (!g) return 0;
  int ok = 1;
  // One failed unlock does not stop the loop; the remaining ranges are still released and the
  // result becomes 0.
  for (int i = 0; i < g->locked; ++i)
    if (!dpmi_unlock_region(g->ranges[size_t(i)].address, g->ranges[size_t(i)].size)) ok = 0;
  g->locked = 0;
  return ok;
}

int lock_sound_ranges() { return lock_group(LOCK_GROUP_SOUND); }
int unlock_sound_ranges() { return unlock_group(LOCK_GROUP_SOUND); }
int lock_awe_ranges() { return lock_group(LOCK_GROUP_AWE); }
int unlock_awe_ranges() { return unlock_group(LOCK_GROUP_AWE); }
int lock_mpu_code() { return lock_group(LOCK_GROUP_MPU); }
int unlock_mpu_code() { return unlock_group(LOCK_GROUP_MPU); }
