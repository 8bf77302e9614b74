// The DPMI host's services: selectors for real-mode segments, DOS memory blocks in the arena,
// real-mode interrupt calls, the free memory figures and page locking with a ledger.
#include <algorithm>
#include <array>
#include <map>
#include <mutex>

#include "platform/bus.h"
#include "platform/pc.h"

namespace pc::dpmi {
namespace {

// DOS memory for blocks: from segment 0800h (below it the vector table, the BIOS and DOS data) to the
// video window at A000h.
constexpr uint32_t kFirstSegment = 0x0800;
constexpr uint32_t kEndSegment = 0xA000;
constexpr uint16_t kFirstSelector = 0x0100;
constexpr uint16_t kSelectorStep = 8;

struct Block {
  uint16_t segment, paragraphs;
};

std::recursive_mutex g_mu;
std::map<uint16_t, Block> g_blocks;          // by selector
std::map<uint16_t, uint16_t> g_seg_selectors;  // 0002h: segment -> selector
uint16_t g_next_selector = kFirstSelector;
std::vector<Range> g_locked;
std::array<int, 7> g_fail_in{};              // per Fn: calls until the injected failure, 0 none

bool injected_failure(Fn fn) {
  int& n = g_fail_in[size_t(fn)];
  if (n == 0) return false;
  return --n == 0;
}

uint16_t new_selector() {
  uint16_t s = g_next_selector;
  g_next_selector = uint16_t(g_next_selector + kSelectorStep);
  return s;
}

// The first gap of at least `paragraphs`; also the largest gap.
bool find_gap(uint32_t paragraphs, uint16_t& segment, uint32_t& largest) {
  std::vector<Block> used;
  for (auto& [sel, b] : g_blocks) used.push_back(b);
  std::sort(used.begin(), used.end(), [](const Block& a, const Block& b) { return a.segment < b.segment; });
  uint32_t at = kFirstSegment;
  bool found = false;
  largest = 0;
  auto gap = [&](uint32_t end) {
    uint32_t size = end > at ? end - at : 0;
    largest = std::max(largest, size);
    if (!found && size >= paragraphs) {
      segment = uint16_t(at);
      found = true;
    }
  };
  for (const Block& b : used) {
    gap(b.segment);
    at = std::max<uint32_t>(at, uint32_t(b.segment) + b.paragraphs);
  }
  gap(kEndSegment);
  return found;
}

}  // namespace

bool seg_to_desc(uint16_t segment, uint16_t& selector) {
  std::lock_guard lk(g_mu);
  if (injected_failure(Fn::SegToDesc)) return false;
  auto it = g_seg_selectors.find(segment);
  if (it == g_seg_selectors.end()) it = g_seg_selectors.emplace(segment, new_selector()).first;
  selector = it->second;
  return true;
}

bool alloc_dos(uint16_t paragraphs, uint16_t& segment, uint16_t& selector, uint16_t* largest) {
  std::lock_guard lk(g_mu);
  uint16_t seg = 0;
  uint32_t big = 0;
  bool ok = find_gap(paragraphs, seg, big);
  if (largest) *largest = uint16_t(std::min<uint32_t>(big, 0xFFFF));
  // An empty block is refused: no caller means it, and its segment would be the next block's.
  if (injected_failure(Fn::AllocDos) || paragraphs == 0 || !ok) return false;
  selector = new_selector();
  segment = seg;
  g_blocks[selector] = Block{seg, paragraphs};
  return true;
}

bool free_dos(uint16_t selector) {
  std::lock_guard lk(g_mu);
  if (injected_failure(Fn::FreeDos)) return false;
  return g_blocks.erase(selector) == 1;
}

bool simulate_real_int(uint8_t n, RealModeRegs& regs) {
  {
    std::lock_guard lk(g_mu);
    if (injected_failure(Fn::SimulateRealInt)) return false;
  }
  return bus::simulate_real(n, regs);
}

bool free_mem_info(uint32_t out[12]) {
  std::lock_guard lk(g_mu);
  if (injected_failure(Fn::FreeMemInfo)) return false;
  // A machine with 16 MiB, most of it free; 4 KiB pages. Fields not reported are FFFFFFFFh.
  constexpr uint32_t kPage = 4096;
  constexpr uint32_t kFree = 15u << 20;
  std::fill(out, out + 12, 0xFFFFFFFFu);
  out[0] = kFree;                    // largest free block in bytes
  out[1] = kFree / kPage;            // maximum unlocked page allocation
  out[2] = kFree / kPage;            // maximum locked page allocation
  out[3] = (16u << 20) / kPage;      // linear address space in pages
  out[4] = kFree / kPage;            // unlocked pages
  out[5] = kFree / kPage;            // free pages
  out[6] = (16u << 20) / kPage;      // physical pages
  out[7] = (16u << 20) / kPage;      // free linear address space in pages
  out[8] = 0;                        // paging file size in pages
  return true;
}

bool lock(uintptr_t address, uint32_t size) {
  std::lock_guard lk(g_mu);
  if (injected_failure(Fn::Lock)) return false;
  g_locked.push_back(Range{address, size});
  return true;
}

bool unlock(uintptr_t address, uint32_t size) {
  std::lock_guard lk(g_mu);
  if (injected_failure(Fn::Unlock)) return false;
  auto it = std::find_if(g_locked.begin(), g_locked.end(),
                         [&](const Range& r) { return r.address == address && r.size == size; });
  if (it == g_locked.end()) return false;   // not locked so: the lock count would go wrong
  g_locked.erase(it);
  return true;
}

std::vector<Range> locked_ranges() {
  std::lock_guard lk(g_mu);
  return g_locked;
}

void fail_call(Fn fn, int nth) {
  std::lock_guard lk(g_mu);
  g_fail_in[size_t(fn)] = std::max(0, nth);
}

void reset() {
  std::lock_guard lk(g_mu);
  g_blocks.clear();
  g_seg_selectors.clear();
  g_next_selector = kFirstSelector;
  g_locked.clear();
  g_fail_in.fill(0);
}

}  // namespace pc::dpmi
