/*
 * Port bytes are paired into 16-bit words, and words other than the pointer itself reach a
 * register chosen by the pointer, the port group and the half. Nothing is stepped over time: a
 * voice's position is worked out on demand from its last anchor, its pitch and the samples since,
 * so a write that affects motion first freezes the position under the old settings. The memory
 * streams keep their own addresses, which advance with each data word. The free functions at the
 * end look at the first live instance under the same lock as the port handlers.
 */
#include "platform/snd_emu8000.h"

#include <cmath>

#include "platform/bus.h"
#include "platform/pc.h"
#include "platform/sound_dev.h"

namespace pc::sound {
namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kDramStart = 0x200000;
// The ROM identification, two words at ROM address 2 (bytes "ZEMO", high byte first).
constexpr uint16_t kRomId[2] = {0x5A45, 0x4D4F};

// Registers by identifier (add the voice).
constexpr uint16_t kPtrx = 0x1000, kPsst = 0x6000, kCsl = 0x7000;
constexpr uint16_t kCcca = 0x0400, kDcysusv = 0x5400;
constexpr uint16_t kIp = 0x0800, kIfatn = 0x1800;
constexpr uint16_t kSmalr = 0x1414, kSmalw = 0x1416, kSmld = 0x141A, kSmrd = 0x161A, kWc = 0x161B;
constexpr uint16_t kHwcf1 = 0x141D, kHwcf2 = 0x141E, kHwcf3 = 0x141F, kId = 0x7800;

Emu8000* g_first = nullptr;

// Multiplying before dividing keeps times below one second from collapsing to sample 0; the result
// is rounded down.
uint64_t samples_at(uint64_t t) { return t * kRate / kPitHz; }

}  // namespace

// Each KB is 512 words; with 0 KB the vector stays empty, so DRAM reads give 0 and writes are
// dropped.
Emu8000::Emu8000(uint16_t base, uint32_t dram_kb) : base_(base), dram_(size_t(dram_kb) * 512, 0) {
  for (uint16_t group : {uint16_t(0), uint16_t(0x400), uint16_t(0x800)})
    bus::map_ports(
        uint16_t(base_ + group), uint16_t(base_ + group + 3), [this](uint16_t p) { return in(p); },
        [this](uint16_t p, uint8_t v) { out(p, v); }, 2);
  if (!g_first) g_first = this;
}

Emu8000::~Emu8000() {
  HwLock lk(hw_mutex());
  for (uint16_t group : {uint16_t(0), uint16_t(0x400), uint16_t(0x800)})
    bus::map_ports(uint16_t(base_ + group), uint16_t(base_ + group + 3), nullptr, nullptr);
  // Cleared so the free functions below return defaults instead of using a dead object.
  if (g_first == this) g_first = nullptr;
}

uint8_t Emu8000::in(uint16_t port) {
  HwLock lk(hw_mutex());
  const uint16_t off = uint16_t(port - base_);
  const int group = off >> 10, half = (off >> 1) & 1;
  // The high byte comes from the word latched by the even read, so a stream register advances once
  // per word, not once per byte.
  if (off & 1) return high_[group][half];
  const uint16_t w = read_word(group, half);
  high_[group][half] = uint8_t(w >> 8);
  return uint8_t(w);
}

void Emu8000::out(uint16_t port, uint8_t v) {
  HwLock lk(hw_mutex());
  const uint16_t off = uint16_t(port - base_);
  const int group = off >> 10, half = (off >> 1) & 1;
  if (!(off & 1)) {
    low_[group][half] = v;
    return;
  }
  // Only the high byte commits the word; a low byte alone changes no register.
  write_word(group, half, uint16_t(low_[group][half] | v << 8));
}

uint16_t Emu8000::read_word(int port, int half) {
  if (port == 2 && half == 1) {
    // The pointer port; bit 12 follows the sample clock.
    return uint16_t((ptr_ & 0xFF) | ((samples_at(pc::now()) & 1) ? 0x1000 : 0));
  }
  const uint16_t id = id_of(port, half);
  const int v = id & 31;
  switch (id & ~31) {
    case kCcca & ~31:
    case (kCcca | 0x200) & ~31: {
      const uint32_t a = current_address(v);
      return half ? uint16_t((cells_[index(uint16_t(kCcca | 0x200 | v))] & 0xFF00) | (a >> 16)) : uint16_t(a);
    }
    default: break;
  }
  switch (id) {
    case kWc: return uint16_t(samples_at(pc::now()));
    case kId: return 0x000C;
    case kHwcf1: return uint16_t(0x58 | (cell(kHwcf1) & 1));
    case kHwcf2: return uint16_t(cell(kHwcf2) | 0x03 | ((cell(kHwcf3) & 4) ? 0x40 : 0));
    case kSmld:
    case kSmrd: {
      const int side = id == kSmrd;
      // Reads run one word behind: after the address is set to 200000h, the first read returns the
      // old latch and fetches 200000h, and the second returns that word.
      const uint16_t w = read_latch_[side];
      read_latch_[side] = channels(0x04) ? mem_read(read_addr_[side]) : 0;
      read_addr_[side] = (read_addr_[side] + 1) & 0xFFFFFF;
      return w;
    }
    default: return cells_[index(id)];
  }
}

void Emu8000::write_word(int port, int half, uint16_t w) {
  if (port == 2 && half == 1) {
    ptr_ = w;
    return;
  }
  const uint16_t id = id_of(port, half);
  const int v = id & 31;
  if (id == kSmld || id == kSmrd) {
    const int side = id == kSmrd;
    // Without a write channel the word is lost, but the address still advances.
    if (channels(0x06)) mem_write(write_addr_[side], w);
    write_addr_[side] = (write_addr_[side] + 1) & 0xFFFFFF;
    return;
  }
  const uint16_t reg = uint16_t(id & ~0x21F);   // either word of the register
  const bool moves = reg == kCcca || reg == kIp || reg == kPsst || reg == kCsl || reg == kDcysusv;
  Motion& m = motion_[v];
  // Must precede the cell store, or a new pitch or loop would apply to time already played. The
  // address is taken before the anchor moves, since anchoring first would make the elapsed time
  // zero.
  if (moves) {   // where the voice stood under the old settings
    m.addr = current_address(v);
    anchor(v);
  }
  cells_[index(id)] = w;
  if (reg == (kSmalr & ~31) && (v == (kSmalr & 31) || v == (kSmalr & 31) + 1)) {
    const int side = v - (kSmalr & 31);
    read_addr_[side] = dword(uint16_t(kSmalr + side)) & 0xFFFFFF;
  } else if (reg == (kSmalw & ~31) && (v == (kSmalw & 31) || v == (kSmalw & 31) + 1)) {
    const int side = v - (kSmalw & 31);
    write_addr_[side] = dword(uint16_t(kSmalw + side)) & 0xFFFFFF;
  } else if (reg == kCcca) {
    // Replaces the position frozen above with the address formed from both stored halves.
    m.addr = dword(uint16_t(kCcca | v)) & 0xFFFFFF;
  } else if (id == (kDcysusv | v)) {
    if (w & 0x8000) {
      // A released voice keeps moving, but voice() no longer reports it as sounding; releasing a
      // silent voice has no effect.
      m.released = m.sounding;
    } else if (w & 0x80) {
      m.sounding = m.released = false;   // the envelope engine off
    } else {
      m.sounding = true;
      m.released = false;
      // The snapshot comes after the cell and motion updates, so it includes this envelope word
      // and the sounding state.
      notes_.push_back(AweNote{v, voice(v)});
    }
  }
}

void Emu8000::anchor(int v) { motion_[v].time = pc::now(); }

bool Emu8000::channels(uint8_t mode) const {
  for (int v = 0; v < 32; ++v)
    if (((cells_[index(uint16_t((kCcca | 0x200) | v))] >> 8) & 0x06) == mode) return true;
  return false;
}

uint32_t Emu8000::current_address(int v) const {
  const Motion& m = motion_[v];
  const bool channel = (cells_[index(uint16_t((kCcca | 0x200) | v))] >> 8) & 0x04;
  if (!m.sounding || channel) return m.addr;
  const uint32_t loop_start = dword(uint16_t(kPsst | v)) & 0xFFFFFF;
  const uint32_t loop_end = dword(uint16_t(kCsl | v)) & 0xFFFFFF;
  // E000h plays one word per sample and 1000h is an octave: F000h gives 2, D000h gives 0.5.
  const double rate = std::exp2((double(cells_[index(uint16_t(kIp | v))]) - 0xE000) / 4096.0);
  const double elapsed = double(samples_at(pc::now()) - samples_at(m.time)) * rate;
  double pos = double(m.addr) + elapsed;
  // With a loop from 1000 to 1100, position 1250 becomes 1000 + 250 mod 100 = 1050. A voice
  // anchored at or past the loop end never wraps and stops at FFFFFFh.
  if (loop_end > loop_start && m.addr < loop_end && pos >= loop_end)
    pos = loop_start + std::fmod(pos - loop_start, double(loop_end - loop_start));
  return uint32_t(std::min(pos, double(0xFFFFFF)));
}

uint16_t Emu8000::mem_read(uint32_t a) const {
  if (a < kDramStart) return a == 2 || a == 3 ? kRomId[a - 2] : 0;
  // With 512 KB (40000h words), address 240000h wraps to the first DRAM word.
  return dram_.empty() ? 0 : dram_[(a - kDramStart) % dram_.size()];
}

void Emu8000::mem_write(uint32_t a, uint16_t w) {
  if (a >= kDramStart && !dram_.empty()) dram_[(a - kDramStart) % dram_.size()] = w;
}

uint16_t Emu8000::dram(uint32_t a) const { return mem_read(a); }

AweVoice Emu8000::voice(int v) const {
  AweVoice out;
  const uint32_t psst = dword(uint16_t(kPsst | v)), csl = dword(uint16_t(kCsl | v));
  out.pitch = cells_[index(uint16_t(kIp | v))];
  out.attenuation = uint8_t(cells_[index(uint16_t(kIfatn | v))]);
  out.cutoff = uint8_t(cells_[index(uint16_t(kIfatn | v))] >> 8);
  out.pan = uint8_t(psst >> 24);
  out.loop_start = psst & 0xFFFFFF;
  out.chorus = uint8_t(csl >> 24);
  out.loop_end = csl & 0xFFFFFF;
  out.reverb = uint8_t(dword(uint16_t(kPtrx | v)) >> 8);
  out.current = current_address(v);
  out.envelope = cells_[index(uint16_t(kDcysusv | v))];
  out.sounding = motion_[v].sounding && !motion_[v].released;
  return out;
}

AweVoice awe_voice(int voice) {
  HwLock lk(hw_mutex());
  return g_first && voice >= 0 && voice < 32 ? g_first->voice(voice) : AweVoice{};
}
std::vector<AweNote> awe_notes() {
  HwLock lk(hw_mutex());
  return g_first ? g_first->notes() : std::vector<AweNote>{};
}
uint16_t awe_memory(uint32_t word_address) {
  HwLock lk(hw_mutex());
  return g_first ? g_first->dram(word_address) : 0;
}
uint16_t awe_register(uint16_t id) {
  HwLock lk(hw_mutex());
  return g_first ? g_first->cell(id) : 0;
}

}  // namespace pc::sound
