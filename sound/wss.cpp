/*
 * Drives the codec through an index and a data port at the configured base, and reaches a Windows
 * virtual device through a real-mode stub. WssCardConfigure finds the device's entry point and
 * reads the card settings; the acquire and release calls depend on that entry. WssStart
 * invalidates the cached format so that the next WssSetRate programs the codec, and
 * WssPlaybackStart then loads the count and starts the output. Register accesses share
 * wss_state.index_mask, which carries the mode-change bit during a format change.
 */
#include "sound/wss.h"

#include <cstring>

#include "platform/pc.h"
#include "sound/cards.h"
#include "sound/digital.h"
#include "sound/sndcfg.h"

wss_state_t wss_state;

namespace {

constexpr int kReadyPolls = 8192;
constexpr int kCalibrationReads = 5000;
constexpr int kPinDelayReads = 4608;
constexpr int kSoundScapeDelayReads = 4096;

struct RateStep {
  uint32_t midpoint;
  uint8_t code;
};
constexpr RateStep kRates[] = {{6065, 0x01},  {7310, 0x0F},  {8800, 0x00},  {10312, 0x0E}, {13512, 0x03},
                               {17450, 0x02}, {20475, 0x05}, {24735, 0x07}, {29710, 0x04}, {32537, 0x06},
                               {35437, 0x0D}, {40950, 0x09}, {46050, 0x0B}};
constexpr uint8_t kTopCode = 0x0C;

// The real-mode stub the virtual device is called through: a far call through the pointer at 6, an
// interrupt return; the parameter block follows at 10.
constexpr uint32_t kStubBytes = 102;
constexpr uint8_t kStub[] = {0x2E, 0xFF, 0x1E, 0x06, 0x00, 0xCF};
constexpr uint32_t kEntryAt = 6, kBlockAt = 10;

uint16_t base() { return sound_config.wss_port; }
uint16_t index_port() { return uint16_t(base() + 4); }
uint16_t data_port() { return uint16_t(base() + 5); }
uint16_t status_port() { return uint16_t(base() + 6); }

// Bit 7 of the index port means the codec is busy. After 8192 busy polls the answer is false, and
// WssRegWrite then drops its write.
bool ready() {
  if (sound_devices.wave_soundscape) return true;
  for (int i = 0; i < kReadyPolls; ++i)
    if (!(pc::inp(index_port()) & 0x80)) return true;
  return false;
}

void extra_delay() {
  if (!sound_devices.wave_soundscape) return;
  for (int i = 0; i < kSoundScapeDelayReads; ++i) pc::inp(index_port());
}

uint32_t stub_linear() { return uint32_t(wss_state.stub_segment) << 4; }

uint16_t driver_call(uint16_t function, uint16_t bx, uint16_t ax, uint16_t es = 0) {
  wss_state_t& s = wss_state;
  // Without an entry point from WssCardConfigure the call is skipped, so starting and releasing
  // still work when no device was found.
  if (!s.entry_segment && !s.entry_offset) return 0;
  pc::poke16(stub_linear() + kEntryAt, s.entry_offset);
  pc::poke16(stub_linear() + kEntryAt + 2, s.entry_segment);
  pc::RealModeRegs r;
  r.edx = function;
  r.ebx = bx;
  r.eax = ax;
  r.es = es;
  pc::dpmi::simulate_real_int(0x1F, r);
  return uint16_t(r.eax);
}

void driver_acquire() {
  driver_call(2, 1, base());
  driver_call(2, 2, base());
}

uint8_t irq_code(uint8_t irq) {
  switch (irq) {
    case 7: return 0x08;
    case 9: return 0x10;
    case 10: return 0x18;
    case 11: return 0x20;
    default: return 0;
  }
}
uint8_t dma_code(uint8_t dma) {
  if (dma == 2) return 0;
  return dma < 2 ? uint8_t(dma + 1) : uint8_t(dma & 3);
}

}  // namespace

// Takes the first step whose midpoint is not below the rate, so the table must stay ascending:
// 22050 passes 20475 and stops at 24735, code 0x07.
uint8_t WssRateCode(uint32_t rate) {
  for (const RateStep& s : kRates)
    if (s.midpoint >= rate) return s.code;
  return kTopCode;
}

bool WssRegWrite(uint8_t index, uint8_t value) {
  if (!ready()) return false;
  // An interrupt handler that moved the index between the two writes would send the value to
  // another register.
  pc::InterruptsOff off;
  pc::outp(index_port(), uint8_t(index | wss_state.index_mask));
  pc::outp(data_port(), value);
  return true;
}

uint8_t WssRegRead(uint8_t index) {
  ready();
  pc::InterruptsOff off;
  pc::outp(index_port(), uint8_t(index | wss_state.index_mask));
  return pc::inp(data_port());
}

void WssSetRate() {
  wss_state_t& s = wss_state;
  const sound_hw_state_t& hw = sound_hw_state;
  const uint8_t format = uint8_t(WssRateCode(hw.current_rate) | (hw.ring_stereo ? 0x10 : 0) |
                                 (sound_config.out_16bit ? 0x40 : 0));
  if (format == s.format) return;
  s.format = format;
  s.pin_control |= 0x40;
  WssRegWrite(10, uint8_t((WssRegRead(10) & 0x3F) | s.pin_control));
  {
    pc::InterruptsOff off;
    for (uint8_t i = 0; i < 6; ++i) {
      s.saved[i] = WssRegRead(i);
      WssRegWrite(i, uint8_t(s.saved[i] | 0x80));
    }
    for (uint8_t i = 6; i < 8; ++i) {
      s.saved[i] = WssRegRead(i);
      WssRegWrite(i, (s.saved[i] & 0x0F) <= 13 ? uint8_t(s.saved[i] & 0xF0) : 13);
    }
    // The codec accepts a new format only while the mode-change bit is set; held in the mask, it
    // survives the index writes of WssRegWrite.
    s.index_mask |= 0x40;
    if (!ready()) return;
    pc::outp(index_port(), s.index_mask);
  }
  WssRegWrite(8, format);
  extra_delay();
  WssRegWrite(9, 4);
  {
    pc::InterruptsOff off;
    s.index_mask &= uint8_t(~0x40);
    pc::outp(index_port(), uint8_t(s.index_mask | 9));
    if (pc::inp(data_port()) & 0x08) {
      for (int i = 0; i < kCalibrationReads && !(pc::inp(data_port()) & 0x20); ++i) {}
      for (int i = 0; i < kCalibrationReads && (pc::inp(data_port()) & 0x20); ++i) {}
    }
    // Restored only after the mask has lost 0x40, or each write would raise the mode-change bit
    // again.
    for (uint8_t i = 0; i < 8; ++i) WssRegWrite(i, s.saved[i]);
  }
  extra_delay();
  uint8_t kept = 0;
  // The repeated reads are the delay; the last one supplies the bits to keep.
  for (int i = 0; i < kPinDelayReads; ++i) kept = WssRegRead(10);
  s.pin_control &= uint8_t(~0x40);
  WssRegWrite(10, uint8_t((kept & 0x3F) | s.pin_control));
}

int32_t WssStart() {
  wss_state.format = 0xFF;
  driver_acquire();
  // The configuration port is written only when no device reported the settings. IRQ 7 with DMA 1
  // gives 0x0A; a code of 0, as for IRQ 5, leaves the port alone.
  if (!(wss_state.flags & 8) && (pc::inp(uint16_t(base() + 3)) & 0x3F) == 4) {
    const uint8_t irq = irq_code(sound_config.sb_irq), dma = dma_code(sound_config.sb_dma);
    if (irq && dma) pc::outp(base(), uint8_t(irq | dma));
  }
  WssRegWrite(6, 0);
  WssRegWrite(7, 0);
  return 1;
}

void WssPlaybackStart(uint16_t count) {
  // Turns bytes into frames: 4096 bytes of 16-bit stereo become 1024.
  if (sound_hw_state.ring_stereo) count = uint16_t(count >> 1);
  if (sound_config.out_16bit) count = uint16_t(count >> 1);
  WssRegWrite(15, uint8_t(count));
  WssRegWrite(14, uint8_t(count >> 8));
  WssPlaybackStop();
  pc::outp(status_port(), 0);
  WssRegWrite(10, uint8_t(wss_state.pin_control | 2));
  WssRegWrite(9, 1);
}

void WssPlaybackStop() {
  WssRegWrite(9, 4);
  WssRegWrite(10, wss_state.pin_control);
}

void WssIrqAck() { pc::outp(status_port(), 0); }

void WssDriverRelease() {
  driver_call(3, 1, base());
  driver_call(3, 2, base());
}

int32_t WssCardConfigure(uint16_t& port, uint8_t& dma, uint8_t& irq) {
  wss_state_t& s = wss_state;
  if (!s.stub_segment) {
    uint16_t segment = 0, selector = 0;
    // Seven paragraphs are 112 bytes, enough for the 102 of stub and block; later calls reuse
    // them.
    if (!pc::dpmi::alloc_dos(7, segment, selector)) return 0;
    s.stub_segment = segment;
    s.stub_selector = selector;
    std::memset(pc::low(stub_linear(), kStubBytes), 0, kStubBytes);
    std::memcpy(pc::low(stub_linear(), sizeof kStub), kStub, sizeof kStub);
  }
  pc::RealModeRegs r;
  r.eax = 0x1600;
  if (!pc::dpmi::simulate_real_int(0x2F, r)) return 0;
  const uint8_t major = uint8_t(r.eax), minor = uint8_t(r.eax >> 8);
  // Accepts Windows 3.10 or later; 0 and 0x80 are the replies when its enhanced mode is not
  // running.
  if (!(major & 0x7F) || major < 3 || (major == 3 && minor < 10)) return 0;
  r = pc::RealModeRegs{};
  r.eax = 0x1684;
  r.ebx = 0x045F;
  if (!pc::dpmi::simulate_real_int(0x2F, r)) return 0;
  if (!r.es && !uint16_t(r.edi)) return 0;
  s.entry_segment = r.es;
  s.entry_offset = uint16_t(r.edi);
  if (driver_call(0, 0, 0) == 0x100) return 0;
  pc::poke32(stub_linear() + kBlockAt, 0x5C);
  driver_call(1, uint16_t(kBlockAt), 0, s.stub_segment);
  s.flags |= 8;
  // These offsets count from the stub, so 16 is byte 6 of the block at 10.
  port = pc::peek16(stub_linear() + 16);
  irq = pc::peek8(stub_linear() + 18);
  dma = pc::peek8(stub_linear() + 19);
  return 1;
}
