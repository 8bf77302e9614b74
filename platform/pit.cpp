// The 8254 timer, channel 0: its output edges are IRQ 0, scheduled on the virtual clock.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/bus.h"
#include "platform/irq.h"
#include "platform/pc.h"

namespace pc::irq {
namespace {

struct Channel0 {
  int mode = 3;
  uint32_t divisor = 65536;   // 0 written stands for 65536
  int access = 3;             // 1 low byte only, 2 high byte only, 3 low then high
  bool expect_high = false;   // the next byte of a low-then-high write is the high byte
  uint8_t low = 0;
  uint64_t start = 0;         // when the count was loaded
  uint64_t next_edge = UINT64_MAX;
  bool latched = false;
  uint16_t latch = 0;
  bool read_high = false;
};
std::mutex g_pit_mu;
Channel0 g_ch;
std::atomic<uint64_t> g_edges{0};

bool periodic(int mode) { return mode == 2 || mode == 3; }

uint16_t count_now(uint64_t t) {
  if (g_ch.next_edge == UINT64_MAX) return uint16_t(g_ch.divisor);
  uint64_t left = g_ch.next_edge > t ? g_ch.next_edge - t : 0;
  return uint16_t(left);
}

void load(uint32_t value) {
  g_ch.divisor = value ? value : 65536;
  g_ch.start = now();
  g_ch.next_edge = g_ch.start + g_ch.divisor;
}

void control(uint8_t v) {
  if ((v >> 6) != 0) return;   // channels 1 and 2 and the read-back command are not modelled
  int access = (v >> 4) & 3;
  if (access == 0) {   // counter latch
    g_ch.latched = true;
    g_ch.latch = count_now(now());
    g_ch.read_high = false;
    return;
  }
  g_ch.access = access;
  g_ch.mode = (v >> 1) & 7;
  if (g_ch.mode > 5) g_ch.mode -= 4;
  g_ch.expect_high = false;
  g_ch.read_high = false;
  g_ch.next_edge = UINT64_MAX;   // counting stops until the count is written
}

void write_count(uint8_t v) {
  switch (g_ch.access) {
    case 1: load(v); break;
    case 2: load(uint32_t(v) << 8); break;
    default:
      if (!g_ch.expect_high) {
        g_ch.low = v;
        g_ch.expect_high = true;
      } else {
        g_ch.expect_high = false;
        load(g_ch.low | uint32_t(v) << 8);
      }
  }
}

uint8_t read_count() {
  uint16_t c = g_ch.latched ? g_ch.latch : count_now(now());
  uint8_t out;
  if (g_ch.access == 1) {
    out = uint8_t(c);
    g_ch.latched = false;
  } else if (g_ch.access == 2) {
    out = uint8_t(c >> 8);
    g_ch.latched = false;
  } else {
    out = g_ch.read_high ? uint8_t(c >> 8) : uint8_t(c);
    if (g_ch.read_high) g_ch.latched = false;
    g_ch.read_high = !g_ch.read_high;
  }
  return out;
}

}  // namespace

uint32_t pit_divisor() {
  std::lock_guard lk(g_pit_mu);
  return g_ch.divisor;
}
int pit_mode() {
  std::lock_guard lk(g_pit_mu);
  return g_ch.mode;
}
uint64_t pit_irq_count() { return g_edges.load(); }
uint64_t pit_next_edge() {
  std::lock_guard lk(g_pit_mu);
  return g_ch.next_edge;
}

void detail::pit_init() {
  {
    std::lock_guard lk(g_pit_mu);
    g_ch = Channel0{};
    load(0);   // as the BIOS leaves it: mode 3, 18.2 Hz
  }
  bus::map_ports(
      0x40, 0x43,
      [](uint16_t port) -> uint8_t {
        std::lock_guard lk(g_pit_mu);
        return port == 0x40 ? read_count() : 0xFF;
      },
      [](uint16_t port, uint8_t v) {
        {
          std::lock_guard lk(g_pit_mu);
          if (port == 0x43)
            control(v);
          else if (port == 0x40)
            write_count(v);
        }
        detail::wake_interrupt_thread();
      });
  bus::add_clock_device(bus::ClockDevice{
      [] {
        std::lock_guard lk(g_pit_mu);
        return g_ch.next_edge;
      },
      [](uint64_t t) {
        {
          std::lock_guard lk(g_pit_mu);
          if (g_ch.next_edge > t) return;
          if (periodic(g_ch.mode))
            g_ch.next_edge += g_ch.divisor;
          else
            g_ch.next_edge = UINT64_MAX;   // one-shot: silent until reloaded
        }
        g_edges.fetch_add(1);
        raise(0);
      }});
}

}  // namespace pc::irq
