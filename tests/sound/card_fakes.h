// Port-level stand-ins for a Sound Blaster (DSP, mixer), its OPL chip and the 8237 pair, enough to
// bring the drivers up and to read back what they programmed. The DMA count each channel reports
// is set by the test (the play position), not run by the clock.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "platform/bus.h"
#include "platform/pc.h"

namespace sound_test {

// Answers port reads and writes from plain fields, so a driver can probe, reset and program the
// cards while the test inspects the result. The port handlers capture nothing and find the object
// through current(), so it must outlive their use, and the last one attached gets the traffic.
// Accesses in the base range go to the OPL first, then to the mixer or DSP. DMA programming lands
// in dma, whose remaining counts stay put until play_to moves them.
struct FakeCards {
  // DSP
  uint16_t base = 0x220;
  uint8_t major = 4, minor = 5;
  bool dsp_present = true;
  std::deque<uint8_t> out;            // bytes the DSP has to read
  std::vector<uint8_t> commands;      // every byte written to the command port
  int args_left = 0;
  uint8_t pending = 0;
  // Every byte written to the command port sets this; the next status read returns 0x80 and clears
  // it, so a polling driver sees busy once and then ready.
  bool busy_once = false;
  uint8_t reset_latch = 0;
  std::array<uint8_t, 256> mixer{};
  uint8_t mixer_index = 0;
  int acks8 = 0, acks16 = 0;
  // DMA: per channel 0..7
  struct Channel {
    uint8_t mode = 0, page = 0;
    uint16_t address = 0, count = 0;
    uint16_t remaining = 0xFFFF;
    bool masked = true;
  };
  std::array<Channel, 8> dma{};
  bool flipflop[2] = {};
  // OPL
  bool opl_present = true;
  uint16_t opl_base = 0x388;
  uint16_t opl_index[2] = {};
  std::array<uint8_t, 512> opl{};
  std::vector<std::pair<uint16_t, uint8_t>> opl_log;
  uint8_t opl_status = 0;

  static FakeCards*& current() {
    static FakeCards* c = nullptr;
    return c;
  }

  void attach() {
    current() = this;
    // The range is fixed from base here, while sb_in and sb_out subtract base on each access, so
    // base must be set before attaching and left alone afterwards.
    pc::bus::map_ports(base, uint16_t(base + 0x0F), [](uint16_t p) { return current()->sb_in(p); },
                       [](uint16_t p, uint8_t v) { current()->sb_out(p, v); });
    pc::bus::map_ports(0x388, 0x38B, [](uint16_t p) { return current()->opl_in(p); },
                       [](uint16_t p, uint8_t v) { current()->opl_out(p, v); });
    pc::bus::map_ports(0x00, 0x0F, [](uint16_t p) { return current()->dma_in(p); },
                       [](uint16_t p, uint8_t v) { current()->dma_out(p, v); });
    pc::bus::map_ports(0xC0, 0xDF, [](uint16_t p) { return current()->dma_in(p); },
                       [](uint16_t p, uint8_t v) { current()->dma_out(p, v); });
    pc::bus::map_ports(0x81, 0x8F, [](uint16_t p) { return current()->page_in(p); },
                       [](uint16_t p, uint8_t v) { current()->page_out(p, v); });
  }

  // The OPL of the SB16 and SB Pro 2 answers at the base too.
  bool opl_at_base() const { return major >= 4 || (major == 3 && minor >= 2); }

  uint8_t sb_in(uint16_t p) {
    const uint16_t off = uint16_t(p - base);
    if (off < 4 && opl_at_base()) return opl_in(uint16_t(0x388 + off));
    // Offsets 8 and 9 reach bank 0 of the OPL on any DSP version, and even with the DSP absent,
    // because dsp_present is tested later.
    if (off == 8 || off == 9) return opl_in(uint16_t(0x388 + (off - 8)));
    if (!dsp_present) return 0xFF;
    switch (off) {
      case 0x05: return mixer[mixer_index];
      case 0x0A: {
        if (out.empty()) return 0;
        const uint8_t v = out.front();
        out.pop_front();
        return v;
      }
      case 0x0C:
        if (busy_once) {
          busy_once = false;
          return 0x80;
        }
        return 0;
      // One read both acknowledges the 8-bit interrupt and reports in bit 7 whether a byte is
      // waiting, so polls for data raise acks8 too.
      case 0x0E: ++acks8; return out.empty() ? 0x7F : 0xFF;
      case 0x0F: ++acks16; return 0xFF;
      default: return 0xFF;
    }
  }

  void sb_out(uint16_t p, uint8_t v) {
    const uint16_t off = uint16_t(p - base);
    if (off < 4 && opl_at_base()) return opl_out(uint16_t(0x388 + off), v);
    if (off == 8 || off == 9) return opl_out(uint16_t(0x388 + (off - 8)), v);
    if (!dsp_present) return;
    switch (off) {
      case 0x04: mixer_index = v; break;
      case 0x05: mixer[mixer_index] = v; break;
      case 0x06:
        // The reset takes effect on the change from nonzero to zero: 1 then 0 queues 0xAA, a lone
        // 0 does nothing. Clearing args_left makes the next byte a command again.
        if (reset_latch && !v) {
          out.clear();
          out.push_back(0xAA);
          args_left = 0;
        }
        reset_latch = v;
        break;
      case 0x0C: command(v); break;
      default: break;
    }
  }

  void command(uint8_t v) {
    commands.push_back(v);
    busy_once = true;
    if (args_left > 0) {
      // Command 0xE0 answers its argument inverted, so 0xAA comes back as 0x55.
      if (--args_left == 0 && pending == 0xE0) out.push_back(uint8_t(~v));
      return;
    }
    pending = v;
    switch (v) {
      case 0xE0: args_left = 1; break;
      case 0xE1: out.push_back(major); out.push_back(minor); break;
      case 0x40: args_left = 1; break;
      case 0x41: case 0x42: args_left = 2; break;
      case 0x14: case 0x1C: case 0x48: args_left = 2; break;
      default:
        if ((v & 0xF0) == 0xB0 || (v & 0xF0) == 0xC0) args_left = 3;
        break;
    }
  }

  uint8_t opl_in(uint16_t p) {
    if (!opl_present) return 0xFF;
    if ((p & 1) == 0) return (p & 2) ? 0 : opl_status;
    return 0xFF;
  }

  void opl_out(uint16_t p, uint8_t v) {
    if (!opl_present) return;
    const int bank = (p & 2) ? 1 : 0;
    if ((p & 1) == 0) {
      opl_index[bank] = v;
      return;
    }
    const uint16_t reg = uint16_t(bank * 0x100 + opl_index[bank]);
    opl[reg] = v;
    opl_log.emplace_back(reg, v);
    // The timer is not timed: starting it with bit 0 raises the status to 0xC0 at once, and bit 7
    // clears it and takes precedence.
    if (reg == 0x004) {
      if (v & 0x80) opl_status = 0;
      else if (v & 1) opl_status = 0xC0;
    }
  }

  uint8_t dma_in(uint16_t p) {
    const bool word = p >= 0xC0;
    const int chip = word ? 1 : 0;
    const int reg = word ? (p - 0xC0) / 2 : p;
    if (reg >= 8) return 0;
    // The second controller's registers lie two ports apart: port 0xC6 gives register 3, hence the
    // count of channel 5.
    const int ch = (reg / 2) + (word ? 4 : 0);
    const uint16_t value = (reg & 1) ? dma[ch].remaining : dma[ch].address;
    const uint8_t b = flipflop[chip] ? uint8_t(value >> 8) : uint8_t(value);
    flipflop[chip] = !flipflop[chip];
    return b;
  }

  void dma_out(uint16_t p, uint8_t v) {
    const bool word = p >= 0xC0;
    const int chip = word ? 1 : 0;
    const int reg = word ? (p - 0xC0) / 2 : p;
    if (reg < 8) {
      const int ch = (reg / 2) + (word ? 4 : 0);
      uint16_t& target = (reg & 1) ? dma[ch].count : dma[ch].address;
      target = flipflop[chip] ? uint16_t((target & 0xFF) | v << 8) : uint16_t((target & 0xFF00) | v);
      // The count takes effect only with its high byte, so the driver must clear the flip-flop and
      // write low then high.
      if ((reg & 1) && flipflop[chip]) dma[ch].remaining = dma[ch].count;
      flipflop[chip] = !flipflop[chip];
      return;
    }
    switch (reg) {
      case 0x0A: dma[(v & 3) + 4 * chip].masked = v & 4; break;
      case 0x0B: dma[(v & 3) + 4 * chip].mode = v; break;
      case 0x0C: flipflop[chip] = false; break;
      default: break;
    }
  }

  static int page_channel(uint16_t p) {
    static constexpr uint16_t kPages[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};
    for (int i = 0; i < 8; ++i)
      if (kPages[i] == p) return i;
    return -1;
  }
  uint8_t page_in(uint16_t p) {
    const int ch = page_channel(p);
    return ch < 0 ? 0 : dma[ch].page;
  }
  void page_out(uint16_t p, uint8_t v) {
    const int ch = page_channel(p);
    if (ch >= 0) dma[ch].page = v;
  }

  // The byte address a channel was programmed with.
  uint32_t dma_address(int ch) const {
    // A 16-bit channel counts words, so its address is doubled and supplies bit 16, and page bit 0
    // is dropped: page 3 with address 0x8000 gives 0x30000.
    return ch >= 4 ? (uint32_t(dma[ch].page & 0xFE) << 16) | (uint32_t(dma[ch].address) << 1)
                   : uint32_t(dma[ch].page) << 16 | dma[ch].address;
  }
  // Sets the channel's count as after `played` bytes of a ring of `length`.
  void play_to(int ch, uint32_t length, uint32_t played) {
    const uint32_t units = ch >= 4 ? 2 : 1;
    // The controller holds the transfers left less one: channel 5 with 1024 of 4096 bytes played
    // gives 3072 / 2 - 1 = 1535. With the whole ring played it wraps to 0xFFFF; played must not
    // exceed length.
    dma[ch].remaining = uint16_t((length - played) / units - 1);
  }
};

}  // namespace sound_test
