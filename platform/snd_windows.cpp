// Interrupt 2Fh's Windows functions as the sound drivers ask them: plain DOS by default, and a test
// fake of enhanced mode with the sound card's virtual device.
#include <cstring>

#include "platform/bus.h"
#include "platform/pc.h"
#include "platform/sound_dev.h"

namespace pc::sound {
namespace {

constexpr uint16_t kEntrySegment = 0xF000, kEntryOffset = 0x5F00;   // the device's entry point

WindowsFake g_fake;
WindowsStats g_stats;

void multiplex(Regs& r) {
  HwLock lk(hw_mutex());
  if (r.ax() == 0x1600) {
    r.eax = g_fake.on ? 0x0A03 : 0x0000;   // 3.10, or not running
  } else if (r.ax() == 0x1684) {
    const bool found = g_fake.on && r.bx() == 0x045F;
    r.es = found ? kEntrySegment : 0;
    r.edi = found ? kEntryOffset : 0;
  }
}

void device_call(RealModeRegs& r) {
  HwLock lk(hw_mutex());
  if (!g_fake.on) return;
  const uint16_t fn = uint16_t(r.edx);
  if (fn > 3) {
    r.eax = 0x100;
    return;
  }
  ++g_stats.calls[fn];
  r.eax = 0;
  if (fn == 1) {
    const uint32_t block = uint32_t(r.es) * 16 + uint16_t(r.ebx);
    pc::poke16(block + 6, g_fake.port);
    pc::poke8(block + 8, g_fake.irq);
    pc::poke8(block + 9, g_fake.dma);
  }
}

void windows_init() {
  bus::set_service_fn(0x2F, 0x16, multiplex);
  bus::set_real_service(0x1F, device_call);
}
const bus::BootStep g_windows_step{"windows", 21, &windows_init};

}  // namespace

void set_windows(const WindowsFake& fake) {
  HwLock lk(hw_mutex());
  g_fake = fake;
  g_stats = WindowsStats{};
}

WindowsStats windows_stats() {
  HwLock lk(hw_mutex());
  return g_stats;
}

}  // namespace pc::sound
