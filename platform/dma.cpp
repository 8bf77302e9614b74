// The 8237 pair with its page registers: controller 1 (channels 0..3, bytes) on ports 00h..0Fh,
// controller 2 (channels 4..7, words) on the even ports C0h..DEh. The address counts inside its
// page: 64 KB for byte channels, 128 KB for word channels, so a ring across that line wraps.
#include <cstring>

#include "platform/bus.h"
#include "platform/pc.h"
#include "platform/sound_dev.h"

namespace pc::sound::dma {
namespace {

struct Channel {
  uint16_t base_address = 0, base_count = 0, address = 0, count = 0;
  uint8_t page = 0, mode = 0;
  bool masked = true, tc = false;
};
struct Controller {
  bool flip_flop = false;   // false: the next byte is the low byte
  uint8_t status = 0;       // terminal count bits 0..3, cleared by reading
};
Channel g_ch[8];
Controller g_ctl[2];

// Page register ports by channel.
constexpr uint16_t kPagePort[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};

bool auto_init(const Channel& c) { return c.mode & 0x10; }
bool decrement(const Channel& c) { return c.mode & 0x20; }

uint32_t physical(int ch) {
  const Channel& c = g_ch[ch];
  if (ch < 4) return uint32_t(c.page) << 16 | c.address;
  return uint32_t(c.page & 0xFE) << 16 | uint32_t(c.address) << 1;
}

// Memory as the bus sees it: the arena, with nothing behind the video window or above 1 MiB.
uint8_t mem_byte(uint32_t a) {
  if (a >= kLowMemSize || (a >= 0xA0000 && a < 0xC0000)) return 0xFF;
  return *low(a);
}

void write_word_register(Channel& c, Controller& ctl, bool is_count, uint8_t v) {
  uint16_t& base = is_count ? c.base_count : c.base_address;
  uint16_t& cur = is_count ? c.count : c.address;
  if (!ctl.flip_flop)
    base = uint16_t((base & 0xFF00) | v);
  else
    base = uint16_t((base & 0x00FF) | v << 8);
  cur = base;
  ctl.flip_flop = !ctl.flip_flop;
}

uint8_t read_word_register(const Channel& c, Controller& ctl, bool is_count) {
  const uint16_t v = is_count ? c.count : c.address;
  const uint8_t out = ctl.flip_flop ? uint8_t(v >> 8) : uint8_t(v);
  ctl.flip_flop = !ctl.flip_flop;
  return out;
}

// Register number r (0..15 in controller 1's port order) of controller `k`.
void ctl_write(int k, int r, uint8_t v) {
  Controller& ctl = g_ctl[k];
  const int base = k * 4;
  if (r < 8) {
    write_word_register(g_ch[base + r / 2], ctl, r & 1, v);
    g_ch[base + r / 2].tc = false;
    return;
  }
  switch (r) {
    case 0x0A:   // single mask
      g_ch[base + (v & 3)].masked = v & 4;
      break;
    case 0x0B:   // mode
      g_ch[base + (v & 3)].mode = uint8_t(v & 0xFC);
      g_ch[base + (v & 3)].tc = false;
      break;
    case 0x0C:   // clear the flip-flop
      ctl.flip_flop = false;
      break;
    case 0x0D:   // master clear
      ctl = Controller{};
      for (int i = 0; i < 4; ++i) g_ch[base + i].masked = true;
      break;
    case 0x0E:   // clear all masks
      for (int i = 0; i < 4; ++i) g_ch[base + i].masked = false;
      break;
    case 0x0F:   // all masks
      for (int i = 0; i < 4; ++i) g_ch[base + i].masked = v & (1u << i);
      break;
    default:     // command, request: not modelled
      break;
  }
}

uint8_t ctl_read(int k, int r) {
  Controller& ctl = g_ctl[k];
  if (r < 8) return read_word_register(g_ch[k * 4 + r / 2], ctl, r & 1);
  if (r == 0x08) {
    const uint8_t s = ctl.status;
    ctl.status = 0;
    return s;
  }
  return 0xFF;
}

void init() {
  {
    HwLock lk(hw_mutex());
    reset();
  }
  bus::map_ports(
      0x00, 0x0F,
      [](uint16_t p) -> uint8_t {
        HwLock lk(hw_mutex());
        sync_cards(pc::now());
        return ctl_read(0, p);
      },
      [](uint16_t p, uint8_t v) {
        HwLock lk(hw_mutex());
        sync_cards(pc::now());
        ctl_write(0, p, v);
      });
  bus::map_ports(
      0xC0, 0xDF,
      [](uint16_t p) -> uint8_t {
        if (p & 1) return 0xFF;
        HwLock lk(hw_mutex());
        sync_cards(pc::now());
        return ctl_read(1, (p - 0xC0) / 2);
      },
      [](uint16_t p, uint8_t v) {
        if (p & 1) return;
        HwLock lk(hw_mutex());
        sync_cards(pc::now());
        ctl_write(1, (p - 0xC0) / 2, v);
      });
  for (int ch = 0; ch < 8; ++ch) {
    bus::map_ports(
        kPagePort[ch], kPagePort[ch],
        [ch](uint16_t) -> uint8_t {
          HwLock lk(hw_mutex());
          return g_ch[ch].page;
        },
        [ch](uint16_t, uint8_t v) {
          HwLock lk(hw_mutex());
          sync_cards(pc::now());
          g_ch[ch].page = v;
        });
  }
}
const bus::BootStep g_dma_step{"dma", 12, &init};

}  // namespace

State state(int channel) {
  HwLock lk(hw_mutex());
  const Channel& c = g_ch[channel & 7];
  return State{c.base_address, c.base_count, c.address, c.count, c.page, c.mode, c.masked, c.tc};
}

uint32_t next_physical(int channel) {
  HwLock lk(hw_mutex());
  return physical(channel & 7);
}

uint32_t read(int ch, uint8_t* out, uint32_t units, bool* tc) {
  HwLock lk(hw_mutex());
  if (tc) *tc = false;
  Channel& c = g_ch[ch & 7];
  const uint32_t width = ch < 4 ? 1 : 2;
  uint32_t done = 0;
  while (done < units && !c.masked) {
    const uint32_t a = physical(ch);
    for (uint32_t i = 0; i < width; ++i) out[done * width + i] = mem_byte(a + i);
    ++done;
    c.address = uint16_t(decrement(c) ? c.address - 1 : c.address + 1);
    if (c.count-- != 0) continue;
    // Terminal count: the count reads FFFFh; auto-init reloads, single mode masks the channel.
    c.tc = true;
    g_ctl[ch / 4].status |= uint8_t(1u << (ch & 3));
    if (tc) *tc = true;
    if (auto_init(c)) {
      c.address = c.base_address;
      c.count = c.base_count;
    } else {
      c.masked = true;
    }
  }
  return done;
}

void reset() {
  HwLock lk(hw_mutex());
  for (Channel& c : g_ch) c = Channel{};
  for (Controller& k : g_ctl) k = Controller{};
}

}  // namespace pc::sound::dma
