// The FM chip: registers to the Nuked OPL3 core (buffered as the chip takes them), timers and status
// here, the core's frames resampled to the mix by linear interpolation on the virtual clock.
#include "platform/opl.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <adplug/nukedopl.h>
}

#include "platform/bus.h"
#include "platform/pc.h"

namespace pc::sound {

struct Opl::Chip {
  opl3_chip c;
};

namespace {
constexpr uint32_t kCoreRate = 49716;

// The number of overflows of a timer by time t: every (256 - preset) steps of `step_us`.
uint64_t overflows(uint64_t start, uint64_t t, uint8_t preset, uint32_t step_us) {
  if (t <= start) return 0;
  const uint64_t period = uint64_t(256 - preset) * step_us * kPitHz;   // clocks x 1,000,000
  return (t - start) * 1000000u / period;
}
}  // namespace

Opl::Opl(bool opl3, int card) : Source("opl", card), opl3_(opl3), chip_(std::make_unique<Chip>()) {
  std::memset(&chip_->c, 0, sizeof chip_->c);
  OPL3_Reset(&chip_->c, kCoreRate);
  frames_ = pc::now() / kFrameClocks;
}

Opl::~Opl() = default;

void Opl::set_levels(int32_t left, int32_t right) {
  catch_up(pc::now());
  level_[0] = left;
  level_[1] = right;
}

void Opl::catch_up(uint64_t t) {
  const uint64_t target = t / kFrameClocks;
  const uint64_t first_new = frames_;
  if (!written_ && target > frames_) {
    // Until its first register write the chip is silent: its frames are zeros, not worth making.
    if (tapping()) {
      tap_rate(uint32_t(kPitHz), uint32_t(kFrameClocks));
      for (uint64_t n = frames_; n < target; ++n) tap_frame(0, 0);
    }
    frames_ = target;
    for (uint64_t k = next_frame(), due = frames_due(t); k < due; ++k) push_frame(0, 0);
    return;
  }
  if (target > frames_) {
    batch_.resize(size_t(target - frames_) * 2);
    OPL3_GenerateStream(&chip_->c, batch_.data(), uint32_t(target - frames_));
    frames_ = target;
    if (tapping()) {
      tap_rate(uint32_t(kPitHz), uint32_t(kFrameClocks));
      for (size_t i = 0; i < batch_.size(); i += 2) tap_frame(batch_[i], batch_[i + 1]);
    }
  } else {
    batch_.clear();
  }
  // Native frame n stands at clock 24 (n + 1). Output frame k, at time k * kPitHz / 44100, is drawn
  // between the last two native frames made by then (one frame late, so nothing from the future).
  const uint64_t due = frames_due(t);
  const uint64_t den = kFrameClocks * kOutRate;
  auto native = [&](uint64_t m, int ch) -> int32_t {
    if (m + 2 == first_new) return prev_[ch];
    if (m + 1 == first_new) return cur_[ch];
    if (m >= first_new && m < frames_) return batch_[size_t(m - first_new) * 2 + ch];
    return 0;
  };
  for (uint64_t k = next_frame(); k < due; ++k) {
    const uint64_t pos = k * kPitHz;   // the frame's time x 44100
    const uint64_t q = pos / den;      // native frames made by then
    const uint64_t frac = pos - q * den;
    int32_t out[2];
    for (int ch = 0; ch < 2; ++ch) {
      const int32_t a = q >= 2 ? native(q - 2, ch) : 0;
      const int32_t b = q >= 1 ? native(q - 1, ch) : 0;
      out[ch] = scale(lerp(a, b, frac, den), level_[ch]);
    }
    push_frame(out[0], out[1]);
  }
  if (!batch_.empty()) {
    const size_t n = batch_.size();
    if (n >= 4) {
      prev_[0] = batch_[n - 4];
      prev_[1] = batch_[n - 3];
    } else {
      prev_[0] = cur_[0];
      prev_[1] = cur_[1];
    }
    cur_[0] = batch_[n - 2];
    cur_[1] = batch_[n - 1];
  }
}

void Opl::timers_update(uint64_t t) {
  if (t <= timers_seen_) return;
  for (int i = 0; i < 2; ++i) {
    const Timer& tm = timer_[i];
    if (!tm.running || tm.masked) continue;
    const uint64_t since = std::max(tm.start, timers_seen_);
    if (overflows(tm.start, t, tm.preset, tm.step_us) > overflows(tm.start, since, tm.preset, tm.step_us))
      flags_ |= i == 0 ? 0x40 : 0x20;
  }
  timers_seen_ = t;
}

uint8_t Opl::read_status(uint64_t t) {
  timers_update(t);
  uint8_t s = flags_;
  if (s) s |= 0x80;
  // An OPL2 reads its unused low bits as 110b; an OPL3 as 0.
  return opl3_ ? s : uint8_t(s | 0x06);
}

void Opl::write_address(int bank, uint8_t v, uint64_t) {
  latch_ = uint16_t((opl3_ && bank ? 0x100 : 0) | v);
}

void Opl::write_data(uint8_t v, uint64_t t) { write(latch_, v, t); }

void Opl::write(uint16_t reg, uint8_t v, uint64_t t) {
  if (!opl3_) reg &= 0xFF;
  switch (reg) {
    case 0x02:
    case 0x03:
      timers_update(t);
      timer_[reg - 2].preset = v;
      return;
    case 0x04:
      timers_update(t);
      if (v & 0x80) {   // reset the flags; the other bits are ignored
        flags_ = 0;
        return;
      }
      for (int i = 0; i < 2; ++i) {
        Timer& tm = timer_[i];
        tm.masked = v & (i == 0 ? 0x40 : 0x20);
        const bool run = v & (1u << i);
        if (run && !tm.running) tm.start = t;
        tm.running = run;
      }
      return;
    default:
      break;
  }
  catch_up(t);
  if (!opl3_) {
    if (reg == 0x01) {
      const bool wse = v & 0x20;
      if (wse != wse_) {
        wse_ = wse;
        for (int i = 0; i < 0x16; ++i) chip_write(uint16_t(0xE0 + i), wse_ ? uint8_t(wave_[i] & 3) : 0);
      }
      return;
    }
    if (reg >= 0xE0 && reg <= 0xF5) {
      wave_[reg - 0xE0] = v;
      chip_write(reg, wse_ ? uint8_t(v & 3) : 0);
      return;
    }
  }
  chip_write(reg, v);
}

void Opl::chip_write(uint16_t reg, uint8_t v) {
  written_ = true;
  OPL3_WriteRegBuffered(&chip_->c, reg, v);
}

namespace {
bool g_fm_388_taken = false;
}  // namespace

bool take_fm_388() {
  if (g_fm_388_taken) return false;
  g_fm_388_taken = true;
  return true;
}
void give_fm_388() { g_fm_388_taken = false; }

OplPorts::OplPorts(Opl& opl, uint16_t first) : first_(first), last_(uint16_t(first + (opl.opl3() ? 3 : 1))) {
  Opl* o = &opl;
  bus::map_ports(
      first_, last_,
      [o, first](uint16_t p) {
        HwLock lk(hw_mutex());
        return ((p - first) & 1) ? uint8_t(0xFF) : o->read_status(pc::now());
      },
      [o, first](uint16_t p, uint8_t v) {
        HwLock lk(hw_mutex());
        const int off = p - first;
        if (off & 1)
          o->write_data(v, pc::now());
        else
          o->write_address(off >> 1, v, pc::now());
      },
      2);
}

OplPorts::~OplPorts() {
  HwLock lk(hw_mutex());
  bus::map_ports(first_, last_, nullptr, nullptr);
}

}  // namespace pc::sound
