// A test fake of Virtual DMA Services: real-mode interrupt 4Bh with the lock, unlock and translation
// calls a DMA driver makes, announced by bit 5 of 0040:007Bh. Memory here is not paged, so a region
// locks at its own address unless a test scripted other answers.
#include <deque>
#include <mutex>

#include "platform/bus.h"
#include "platform/pc.h"
#include "platform/sound_hw.h"

namespace pc::sound {
namespace {

constexpr uint32_t kVdsFlagByte = 0x47B;
constexpr uint8_t kVdsFlag = 0x20;

std::mutex g_mu;
bool g_present = false;
std::deque<VdsAnswer> g_script;
VdsStats g_stats{};

void set_ax(RealModeRegs& r, uint16_t v) { r.eax = (r.eax & ~0xFFFFu) | v; }

void service(RealModeRegs& r) {
  std::lock_guard lk(g_mu);
  const uint16_t ax = uint16_t(r.eax);
  if (!g_present || (ax >> 8) != 0x81) {
    r.flags |= 1;
    return;
  }
  r.flags &= uint16_t(~1u);
  // The DMA descriptor at ES:DI: size u32, offset u32, segment u16, buffer id u16, physical u32.
  const uint32_t dds = uint32_t(r.es) * 16 + uint16_t(r.edi);
  switch (ax & 0xFF) {
    case 0x03: {   // lock a region
      ++g_stats.locks;
      const uint32_t linear = uint32_t(peek16(dds + 8)) * 16 + peek32(dds + 4);
      VdsAnswer a{false, 0, linear};
      if (!g_script.empty()) {
        a = g_script.front();
        g_script.pop_front();
      }
      if (a.carry) {
        poke32(dds, a.size);
        set_ax(r, 0x0001);   // the region is not contiguous
        r.flags |= 1;
        return;
      }
      poke32(dds + 12, a.physical);
      return;
    }
    case 0x04:   // unlock
      ++g_stats.unlocks;
      return;
    case 0x0B:   // disable translation
    case 0x0C: {  // enable it
      const uint16_t ch = uint16_t(r.ebx);
      if (ch < 8) g_stats.translation_disabled[ch] += (ax & 0xFF) == 0x0B ? 1 : -1;
      return;
    }
    default:
      set_ax(r, 0x000F);   // function not supported
      r.flags |= 1;
      return;
  }
}

void init_vds() {
  bus::set_real_service(0x4B, service);
  set_vds(false);
}
const bus::BootStep g_vds_step{"vds", 25, &init_vds};

}  // namespace

void set_vds(bool present) {
  {
    std::lock_guard lk(g_mu);
    g_present = present;
    g_script.clear();
    g_stats = VdsStats{};
  }
  const uint8_t b = peek8(kVdsFlagByte);
  poke8(kVdsFlagByte, present ? uint8_t(b | kVdsFlag) : uint8_t(b & ~kVdsFlag));
}

void vds_script(std::vector<VdsAnswer> answers) {
  std::lock_guard lk(g_mu);
  g_script.assign(answers.begin(), answers.end());
}

VdsStats vds_stats() {
  std::lock_guard lk(g_mu);
  return g_stats;
}

}  // namespace pc::sound
