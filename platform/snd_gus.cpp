// The UltraSound card ("gus A240 K1024"): the GF1 synthesiser with its own DRAM (K KB in banks of
// 256 KB; an absent bank mirrors a fitted one). IRQ and DMA come from the latches the driver
// writes. Ports from A: +0 mix control (bit 6 selects the IRQ latch for +Bh), +6 IRQ status, +8/+9
// timer control and data (+8 also echoes at +Ah: the detection), +Bh the latches, +Fh register
// control, +102h voice select, +103h register select, +104h/+105h data low/high, +107h DRAM data.
// Voices play 8- or 16-bit DRAM samples interpolated, with loops, roll-over, a logarithmic volume
// with ramps and 16 pan positions; the output rate follows the active voice count.
#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <vector>

#include "platform/bus.h"
#include "platform/irq.h"
#include "platform/pc.h"
#include "platform/snd_pcm.h"
#include "platform/sound_dev.h"

namespace pc::sound {
namespace {

// Output rate for 14..32 active voices (fewer run at 44100 Hz).
constexpr uint32_t kRate[19] = {44100, 41160, 38587, 36317, 34300, 32494, 30870, 29400, 28063, 26843,
                                25725, 24696, 23746, 22866, 22050, 21289, 20580, 19916, 19293};
// Latch codes.
constexpr int kIrqOfCode[8] = {-1, 2, 5, 3, 7, 11, 12, 15};
constexpr int kDmaOfCode[8] = {-1, 1, 3, 5, 6, 7, -1, -1};
// A DRAM DMA transfer takes this long a byte (about 650 KB a second).
constexpr uint64_t kDmaByteClocks = 2;

// Q16 gain of the 12-bit logarithmic volume: exponent in bits 11..8, mantissa in bits 7..0.
const std::vector<int32_t>& volume_table() {
  static const std::vector<int32_t> t = [] {
    std::vector<int32_t> v(4096);
    for (int i = 0; i < 4096; ++i) v[i] = int32_t(((256 + (i & 255)) * (int64_t(1) << (i >> 8))) >> 8);
    return v;
  }();
  return t;
}

struct Voice {
  uint8_t ctrl = 3;          // 00h: bit 0/1 stop, 2 16-bit, 3 loop, 4 bidirectional, 5 IRQ, 6 backward
  uint16_t fc = 0;           // 01h
  uint32_t start = 0, end = 0, pos = 0;   // addresses with 9 fraction bits
  uint8_t ramp_rate = 0, ramp_start = 0, ramp_end = 0;
  uint16_t volume = 0;       // 12 bits
  uint8_t pan = 7;
  uint8_t vctrl = 3;         // 0Dh: bit 0/1 stop, 2 roll-over, 3 loop, 4 bidirectional, 5 IRQ, 6 down
  uint32_t ramp_wait = 1;    // frames to the next ramp step
  bool wave_irq = false, ramp_irq = false;   // pending, shown in bit 7 of 00h/0Dh

  bool running() const { return !(ctrl & 3); }
  bool ramping() const { return !(vctrl & 3); }
  uint32_t ramp_period() const { return 1u << (3 * (ramp_rate >> 6)); }
};

uint32_t addr_of(uint16_t hi, uint16_t lo) { return uint32_t(hi & 0x1FFF) << 16 | lo; }

class GusCard : public Card, public PcmSource {
 public:
  GusCard(const CardSettings& s, int index)
      : PcmSource("gf1", index), base_(uint16_t(s.get('A', 0x220))), dram_(size_t(s.get('K', 1024)) * 1024) {
    const uint32_t banks = uint32_t(dram_.size() >> 18);
    for (uint32_t b = 0; b < 4; ++b) bank_base_[b] = (b % banks) << 18;
    bus::map_ports(
        base_, uint16_t(base_ + 0x0F), [this](uint16_t p) { return in(uint16_t(p - base_)); },
        [this](uint16_t p, uint8_t v) { out(uint16_t(p - base_), v); }, 2);
    bus::map_ports(
        uint16_t(base_ + 0x102), uint16_t(base_ + 0x107), [this](uint16_t p) { return in(uint16_t(p - base_)); },
        [this](uint16_t p, uint8_t v) { out(uint16_t(p - base_), v); }, 2);
  }
  ~GusCard() override {
    HwLock lk(hw_mutex());
    bus::map_ports(base_, uint16_t(base_ + 0x0F), nullptr, nullptr);
    bus::map_ports(uint16_t(base_ + 0x102), uint16_t(base_ + 0x107), nullptr, nullptr);
  }

  uint64_t next_event() override {
    HwLock lk(hw_mutex());
    uint64_t next = std::min(dma_done_, std::min(timer_[0].next, timer_[1].next));
    if (pcm_running()) {
      const uint64_t k = frames_to_event();
      if (k) next = std::min(next, pcm_time_of(k));
    }
    return next;
  }
  void at(uint64_t t) override {
    HwLock lk(hw_mutex());
    catch_up(t);
    for (int i = 0; i < 2; ++i) {
      Timer& tm = timer_[i];
      while (tm.next <= t) {
        if (timer_ctrl_ & (4 << i)) cause(uint8_t(4 << i));
        tm.next += tm.period();
      }
    }
    if (dma_done_ <= t) {
      dma_done_ = UINT64_MAX;
      dma_ctrl_ &= uint8_t(~1);
      if (dma_ctrl_ & 0x20) {
        dma_irq_ = true;
        cause(0x80);
      }
    }
  }
  void sync(uint64_t t) override { at(t); }

 private:
  struct Timer {
    uint8_t count = 0;
    uint32_t step_us;
    uint64_t next = UINT64_MAX;
    uint64_t period() const { return std::max<uint64_t>(1, uint64_t(256 - count) * step_us * kPitHz / 1000000); }
  };

  int active() const { return (active_reg_ & 31) + 1; }
  uint32_t rate() const { return active() <= 14 ? kRate[0] : kRate[active() - 14]; }
  int irq() const { return kIrqOfCode[irq_latch_ & 7]; }
  int dma() const { return kDmaOfCode[dma_latch_ & 7]; }

  // DRAM: absent banks mirror the fitted ones.
  uint8_t& dram(uint32_t a) { return dram_[bank_base_[(a >> 18) & 3] | (a & 0x3FFFF)]; }
  // A voice's sample at address a: 8-bit bytes, or 16-bit words by the translated address.
  int32_t sample(uint32_t a, bool sixteen) {
    if (!sixteen) return int32_t(int8_t(dram(a))) * 256;
    const uint32_t b = (a & 0xC0000) | ((a & 0x1FFFF) << 1);
    const uint8_t* w = &dram(b);   // both bytes of a word lie in one bank
    return int16_t(uint16_t(w[0] | w[1] << 8));
  }

  // A new interrupt cause (status bits of +6): the line rises when the master enable is on.
  void cause(uint8_t bit) {
    status_ |= bit;
    if ((reset_ & 4) && irq() >= 0) irq::raise(irq());
  }
  void voice_irq(int v, bool wave) {
    Voice& vo = voices_[v];
    (wave ? vo.wave_irq : vo.ramp_irq) = true;
    const uint8_t e = uint8_t((wave ? 0x40 : 0x80) | v);   // the cleared bit names the cause
    queue_.push_back(e);   // the chip reports each cause twice
    queue_.push_back(e);
    cause(wave ? 0x20 : 0x40);
  }
  void queue_status() {
    status_ &= uint8_t(~0x60);
    for (uint8_t e : queue_) status_ |= (e & 0x80) ? 0x40 : 0x20;
  }
  uint8_t read_irq_source() {
    if (queue_.empty()) return 0xE0;
    const uint8_t e = queue_.front();
    queue_.pop_front();
    const bool more = std::find(queue_.begin(), queue_.end(), e) != queue_.end();
    if (!more) {
      Voice& vo = voices_[e & 31];
      if (!(e & 0x80)) vo.wave_irq = false;
      if (!(e & 0x40)) vo.ramp_irq = false;
    }
    queue_status();
    return e;
  }

  // The frames until the first voice reaches an end that raises an interrupt (0: none).
  uint64_t frames_to_event() const {
    uint64_t best = 0;
    auto take = [&](uint64_t k) { best = best ? std::min(best, k) : k; };
    for (int v = 0; v < active(); ++v) {
      const Voice& vo = voices_[v];
      const uint32_t inc = vo.fc >> 1;
      if (vo.running() && (vo.ctrl & 0x20) && inc) {
        const bool back = vo.ctrl & 0x40;
        const int64_t d = back ? int64_t(vo.pos) - vo.start : int64_t(vo.end) - vo.pos;
        if (d > 0 || !(vo.vctrl & 0x04)) take(d <= 0 ? 1 : uint64_t((d + inc - 1) / inc));   // not rolled over
      }
      const uint32_t rinc = uint32_t(vo.ramp_rate & 0x3F);
      if (vo.ramping() && (vo.vctrl & 0x20) && rinc) {
        const bool down = vo.vctrl & 0x40;
        const int64_t d = down ? int64_t(vo.volume) - (vo.ramp_start << 4) : int64_t(vo.ramp_end << 4) - vo.volume;
        const uint64_t steps = d <= 0 ? 1 : uint64_t((d + rinc - 1) / rinc);
        take(vo.ramp_wait + (steps - 1) * vo.ramp_period());
      }
    }
    return best;
  }

  void step_wave(int v) {
    Voice& vo = voices_[v];
    const uint32_t inc = vo.fc >> 1;
    const bool back = vo.ctrl & 0x40;
    const uint32_t old = vo.pos;
    if (!back) {
      vo.pos += inc;
      if (vo.pos < vo.end || (old >= vo.end && (vo.vctrl & 0x04))) return;   // rolled over before
    } else {
      vo.pos = vo.pos >= inc ? vo.pos - inc : 0;
      if (vo.pos > vo.start || (old <= vo.start && (vo.vctrl & 0x04))) return;
    }
    if (vo.ctrl & 0x20) voice_irq(v, true);
    if (vo.ctrl & 0x08) {
      if (vo.ctrl & 0x10) {   // bidirectional: turn at the end
        vo.ctrl ^= 0x40;
        vo.pos = back ? vo.start + (vo.start - vo.pos) : vo.end - (vo.pos - vo.end);
      } else {
        vo.pos = back ? vo.end - (vo.start - vo.pos) : vo.start + (vo.pos - vo.end);
      }
    } else if (!(vo.vctrl & 0x04)) {   // roll-over plays on past the end
      vo.ctrl |= 0x01;
      vo.pos = back ? vo.start : vo.end;
    }
  }

  void step_ramp(int v) {
    Voice& vo = voices_[v];
    if (--vo.ramp_wait) return;
    vo.ramp_wait = vo.ramp_period();
    const int inc = vo.ramp_rate & 0x3F;
    const int lo = vo.ramp_start << 4, hi = vo.ramp_end << 4;
    int vol = vo.volume;
    const bool down = vo.vctrl & 0x40;
    vol += down ? -inc : inc;
    const bool past = down ? vol <= lo : vol >= hi;
    if (!past) {
      vo.volume = uint16_t(vol);
      return;
    }
    if (vo.vctrl & 0x20) voice_irq(v, false);
    if (vo.vctrl & 0x08) {
      if (vo.vctrl & 0x10) {
        vo.vctrl ^= 0x40;
        vo.volume = uint16_t(down ? lo : hi);
      } else {
        vo.volume = uint16_t(down ? hi : lo);
      }
    } else {
      vo.volume = uint16_t(std::clamp(vol, lo, hi));
      vo.vctrl |= 0x01;
    }
  }

  bool pcm_take(int32_t& left, int32_t& right) override {
    const std::vector<int32_t>& vt = volume_table();
    int64_t l = 0, r = 0;
    const int n = active();
    for (int v = 0; v < n; ++v) {
      Voice& vo = voices_[v];
      if (vo.running()) {
        const bool sixteen = vo.ctrl & 0x04;
        const uint32_t a = vo.pos >> 9, frac = vo.pos & 0x1FF;
        const int32_t s0 = sample(a, sixteen), s1 = sample(a + 1, sixteen);
        const int32_t s = scale(s0 + ((s1 - s0) * int32_t(frac) >> 9), vt[vo.volume & 0xFFF]);
        l += s * (15 - vo.pan) / 15;
        r += s * vo.pan / 15;
        step_wave(v);
      }
      if (vo.ramping()) step_ramp(v);
    }
    const bool dac = (reset_ & 3) == 3;
    left = dac ? int32_t(std::clamp<int64_t>(l, -32768, 32767)) : 0;
    right = dac ? int32_t(std::clamp<int64_t>(r, -32768, 32767)) : 0;
    return true;
  }

  void reset_chip() {
    for (Voice& v : voices_) v = Voice{};
    queue_.clear();
    status_ = 0;
    dma_ctrl_ = timer_ctrl_ = samp_ctrl_ = 0;
    dma_irq_ = false;
    dma_done_ = UINT64_MAX;
    timer_[0].next = timer_[1].next = UINT64_MAX;
    active_reg_ = 0xCD;   // 14 voices
  }

  // ---------------------------------------------------------------- GF1 registers
  uint16_t reg_read(uint8_t r) {
    if (r < 0x80 || r > 0x8D) return global_read(r);   // voice registers read at + 80h
    const Voice& vo = voices_[voice_ & 31];
    switch (r & 0x7F) {
      case 0x00: return uint16_t(vo.ctrl | (vo.wave_irq ? 0x80 : 0));
      case 0x01: return vo.fc;
      case 0x02: return uint16_t(vo.start >> 16);
      case 0x03: return uint16_t(vo.start);
      case 0x04: return uint16_t(vo.end >> 16);
      case 0x05: return uint16_t(vo.end);
      case 0x06: return vo.ramp_rate;
      case 0x07: return vo.ramp_start;
      case 0x08: return vo.ramp_end;
      case 0x09: return uint16_t(vo.volume << 4);
      case 0x0A: return uint16_t(vo.pos >> 16);
      case 0x0B: return uint16_t(vo.pos);
      case 0x0C: return vo.pan;
      case 0x0D: return uint16_t(vo.vctrl | (vo.ramp_irq ? 0x80 : 0));
      case 0x0E: return active_reg_;
      default: return 0;
    }
  }
  uint16_t global_read(uint8_t r) {
    switch (r) {
      case 0x41: {
        const uint8_t v = uint8_t((dma_ctrl_ & ~0x40) | (dma_irq_ ? 0x40 : 0));
        dma_irq_ = false;
        status_ &= uint8_t(~0x80);
        return v;
      }
      case 0x42: return dma_addr_;
      case 0x43: return uint16_t(dram_addr_);
      case 0x44: return uint16_t(dram_addr_ >> 16);
      case 0x45: return timer_ctrl_;
      case 0x49: return samp_ctrl_;
      case 0x4C: return reset_;
      case 0x8E: return active_reg_;
      case 0x8F: return read_irq_source();
      default: return 0;
    }
  }

  void reg_write(uint8_t r, uint16_t v, uint64_t t) {
    catch_up(t);
    Voice& vo = voices_[voice_ & 31];
    const uint8_t b = uint8_t(v >> 8);   // 8-bit registers take the data-high byte
    switch (r) {
      case 0x00: vo.ctrl = uint8_t(b & 0x7F); if (!(b & 0x20)) vo.wave_irq = false; return;
      case 0x01: vo.fc = v; return;
      case 0x02: vo.start = addr_of(v, uint16_t(vo.start)); return;
      case 0x03: vo.start = (vo.start & 0x1FFF0000) | v; return;
      case 0x04: vo.end = addr_of(v, uint16_t(vo.end)); return;
      case 0x05: vo.end = (vo.end & 0x1FFF0000) | v; return;
      case 0x06: vo.ramp_rate = b; vo.ramp_wait = vo.ramp_period(); return;
      case 0x07: vo.ramp_start = b; return;
      case 0x08: vo.ramp_end = b; return;
      case 0x09: vo.volume = uint16_t(v >> 4); return;
      case 0x0A: vo.pos = addr_of(v, uint16_t(vo.pos)); return;
      case 0x0B: vo.pos = (vo.pos & 0x1FFF0000) | v; return;
      case 0x0C: vo.pan = uint8_t(b & 15); return;
      case 0x0D: vo.vctrl = uint8_t(b & 0x7F); if (!(b & 0x20)) vo.ramp_irq = false; return;
      case 0x0E:
        active_reg_ = uint8_t(b | 0xC0);
        if (pcm_running()) pcm_rerate(t, rate(), 1);
        return;
      case 0x41: dma_control(b, t); return;
      case 0x42: dma_addr_ = v; return;
      case 0x43: dram_addr_ = (dram_addr_ & 0xF0000) | v; return;
      case 0x44: dram_addr_ = (dram_addr_ & 0xFFFF) | uint32_t(b & 15) << 16; return;
      case 0x45:
        timer_ctrl_ = b;
        for (int i = 0; i < 2; ++i)
          if (!(b & (4 << i))) status_ &= uint8_t(~(4 << i));
        return;
      case 0x46: timer_[0].count = b; return;
      case 0x47: timer_[1].count = b; return;
      case 0x49: samp_ctrl_ = b; return;
      case 0x4C:
        if (!(b & 1)) {
          reset_chip();
          pcm_stop();
        } else if (!pcm_running()) {
          pcm_start(t, rate(), 1);
        }
        reset_ = b;
        return;
      default: return;
    }
  }

  // DRAM DMA: the block moves from the DMA channel at once and its end comes after the transfer time.
  void dma_control(uint8_t b, uint64_t t) {
    dma_ctrl_ = b;
    if (!(b & 1) || (b & 2) || dma() < 0) return;   // only host to card moves anything
    const int ch = dma();
    uint32_t a = uint32_t(dma_addr_) << 4;
    if (b & 0x04) a = (a & 0xC0000) | ((a & 0x1FFFF) << 1);
    uint32_t moved = 0;
    uint8_t u[2];
    bool tc = false;
    while (!tc) {
      const uint32_t n = dma::read(ch, u, 1, &tc) * (ch >= 4 ? 2 : 1);
      if (!n) break;
      for (uint32_t i = 0; i < n; ++i, ++moved) {
        uint8_t x = u[i];
        if ((b & 0x80) && (!(b & 0x40) || (moved & 1))) x ^= 0x80;
        dram(a + moved) = x;
      }
    }
    dma_done_ = t + std::max<uint64_t>(1, moved * kDmaByteClocks);
  }

  // ---------------------------------------------------------------- ports
  uint8_t in(uint16_t off) {
    HwLock lk(hw_mutex());
    const uint64_t t = pc::now();
    at(t);
    switch (off) {
      case 0x006: return status_;
      case 0x00A: return echo_;
      case 0x102: return voice_;
      case 0x103: return select_;
      case 0x104: return uint8_t(reg_read(select_));
      case 0x105: {
        const uint16_t v = reg_read(select_);
        const uint8_t r = (select_ >= 0x80 && select_ <= 0x8D) ? uint8_t(select_ & 0x7F) : select_;
        return uint8_t(wide(r) ? v >> 8 : v);
      }
      case 0x107: return dram(dram_addr_);
      default: return 0xFF;
    }
  }

  // The registers that take 16 bits at +104h/+105h.
  static bool wide(uint8_t r) {
    switch (r) {
      case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x09: case 0x0A: case 0x0B:
      case 0x42: case 0x43:
        return true;
      default: return false;
    }
  }

  void out(uint16_t off, uint8_t v) {
    HwLock lk(hw_mutex());
    const uint64_t t = pc::now();
    at(t);
    switch (off) {
      case 0x000: mix_ = v; return;
      case 0x008: echo_ = v; timer_select_ = v; return;
      case 0x009:
        if (timer_select_ != 4) return;
        if (v & 0x80) {
          status_ &= uint8_t(~0x0C);
          return;
        }
        for (int i = 0; i < 2; ++i) {
          const bool run = v & (1 << i);
          if (!run) timer_[i].next = UINT64_MAX;
          else if (timer_[i].next == UINT64_MAX) timer_[i].next = t + timer_[i].period();
        }
        return;
      case 0x00B:
        if (reg_ctrl_ != 0) return;
        if (mix_ & 0x40) irq_latch_ = v;
        else dma_latch_ = uint8_t(v & 0x7F);
        return;
      case 0x00F: reg_ctrl_ = v; return;
      case 0x102: voice_ = uint8_t(v & 31); return;
      case 0x103: select_ = v; return;
      case 0x104:
        low_ = v;
        return;
      case 0x105:
        reg_write(select_, wide(select_) ? uint16_t(v << 8 | low_) : uint16_t(v << 8), t);
        return;
      case 0x107: dram(dram_addr_) = v; return;
      default: return;
    }
  }

  uint16_t base_;
  std::vector<uint8_t> dram_;
  uint32_t bank_base_[4] = {};   // where each bank's addresses land: absent banks mirror fitted ones
  Voice voices_[32];
  std::deque<uint8_t> queue_;
  uint8_t status_ = 0, echo_ = 0, mix_ = 3, reg_ctrl_ = 0, timer_select_ = 0;
  uint8_t irq_latch_ = 0, dma_latch_ = 0;
  uint8_t voice_ = 0, select_ = 0, low_ = 0;
  uint8_t reset_ = 0, active_reg_ = 0xCD;
  uint8_t dma_ctrl_ = 0, timer_ctrl_ = 0, samp_ctrl_ = 0;
  bool dma_irq_ = false;
  uint16_t dma_addr_ = 0;
  uint32_t dram_addr_ = 0;
  uint64_t dma_done_ = UINT64_MAX;
  Timer timer_[2] = {{0, 80, UINT64_MAX}, {0, 320, UINT64_MAX}};
};

std::unique_ptr<Card> plug(const CardSettings& s, int index) {
  const uint32_t a = s.get('A', 0x220);
  if (a < 0x210 || a > 0x260 || (a & 0x0F)) bus::fatal("ZEMO_CARDS: %s: port A%X is not 210..260", s.model.c_str(), a);
  const uint32_t k = s.get('K', 1024);
  if (k < 256 || k > 1024 || k % 256) bus::fatal("ZEMO_CARDS: %s: memory K%u is not 256, 512, 768 or 1024", s.model.c_str(), k);
  HwLock lk(hw_mutex());
  return std::make_unique<GusCard>(s, index);
}

const CardModel g_gus{"gus", &plug};

}  // namespace
}  // namespace pc::sound
