// Conventional memory: the 1 MiB arena, the memory-mapped device window and the BIOS data area.
#include <cstring>
#include <vector>

#include "platform/bus.h"
#include "platform/pc.h"

namespace pc {
namespace {

alignas(16) uint8_t g_arena[kLowMemSize];

struct MemDevice {
  uint32_t first, last;
  bus::MemRead read;
  bus::MemWrite write;
};
std::vector<MemDevice> g_mem_devices;

const MemDevice* device_at(uint32_t linear) {
  for (const MemDevice& d : g_mem_devices)
    if (linear >= d.first && linear <= d.last) return &d;
  return nullptr;
}

// Reading the BIOS tick count is a poll point, so a loop that waits for it to change makes progress.
// Not inside a handler: the timer handler itself keeps the count.
void tick_read_poll(uint32_t linear, uint32_t size) {
  if (linear < kBiosTickCount + 4 && linear + size > kBiosTickCount && interrupts_enabled()) poll();
}

uint8_t read8(uint32_t linear) {
  if (linear >= kLowMemSize) bus::fatal("read of linear address %08Xh outside conventional memory", linear);
  if (const MemDevice* d = device_at(linear)) return d->read ? d->read(linear) : 0xFF;
  return g_arena[linear];
}

void write8(uint32_t linear, uint8_t v) {
  if (linear >= kLowMemSize) bus::fatal("write of linear address %08Xh outside conventional memory", linear);
  if (const MemDevice* d = device_at(linear)) {
    if (d->write) d->write(linear, v);
    return;
  }
  g_arena[linear] = v;
}

}  // namespace

uint8_t* low(uint32_t linear, uint32_t size) {
  if (size == 0) size = 1;
  if (linear >= kLowMemSize || size > kLowMemSize - linear)
    bus::fatal("range %08Xh+%u is not in conventional memory", linear, size);
  for (const MemDevice& d : g_mem_devices)
    if (linear <= d.last && linear + size - 1 >= d.first)
      bus::fatal("range %08Xh+%u lies in a device window", linear, size);
  return g_arena + linear;
}

uint8_t peek8(uint32_t linear) {
  tick_read_poll(linear, 1);
  return read8(linear);
}

uint16_t peek16(uint32_t linear) {
  tick_read_poll(linear, 2);
  return uint16_t(read8(linear) | read8(linear + 1) << 8);
}

uint32_t peek32(uint32_t linear) {
  tick_read_poll(linear, 4);
  return uint32_t(read8(linear)) | uint32_t(read8(linear + 1)) << 8 | uint32_t(read8(linear + 2)) << 16 |
         uint32_t(read8(linear + 3)) << 24;
}

void poke8(uint32_t linear, uint8_t v) { write8(linear, v); }

void poke16(uint32_t linear, uint16_t v) {
  write8(linear, uint8_t(v));
  write8(linear + 1, uint8_t(v >> 8));
}

void poke32(uint32_t linear, uint32_t v) {
  for (int i = 0; i < 4; ++i) write8(linear + i, uint8_t(v >> (8 * i)));
}

namespace bus {

void map_memory(uint32_t first, uint32_t last, MemRead read, MemWrite write) {
  if (first > last || last >= kLowMemSize) fatal("bad memory window %08Xh..%08Xh", first, last);
  g_mem_devices.push_back(MemDevice{first, last, std::move(read), std::move(write)});
}

void core::memory_init() {
  std::memset(g_arena, 0, sizeof g_arena);
  // The BIOS data area, as the BIOS leaves it after the power-on self test.
  poke16(0x410, 0x0021);   // equipment: a floppy drive, 80x25 colour
  poke16(0x413, 640);      // conventional memory in KiB
  poke16(0x41A, 0x001E);   // keyboard queue head and tail (offsets in segment 0040h)
  poke16(0x41C, 0x001E);
  poke16(0x480, 0x001E);   // keyboard queue start and end
  poke16(0x482, 0x003E);
  poke8(0x449, 0x03);      // video mode 03h
  poke16(0x44A, 80);       // text columns
  poke16(0x463, 0x03D4);   // CRT controller base port
  poke8(0x484, 24);        // text rows - 1
  poke8(0x496, 0x10);      // an enhanced keyboard
}

}  // namespace bus
}  // namespace pc
