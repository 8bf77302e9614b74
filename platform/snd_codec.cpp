// The AD1848-type codec: registers, the mode change and autocalibration, DMA playback with its
// sample count and interrupt, and the output attenuation.
#include "platform/snd_codec.h"

#include <cmath>

#include "platform/bus.h"
#include "platform/irq.h"
#include "platform/pc.h"

namespace pc::sound {
namespace {

// After a format change the codec resynchronises this long; autocalibration takes this long.
constexpr uint64_t kResyncClocks = 120;    // about 100 us
constexpr uint64_t kCalibrateClocks = 2000;

// Expands one mu-law byte to a 16-bit range sample: the byte is stored inverted, and the bias 0x84
// is added before the shift and taken off after. 0xFF gives 0, 0x00 gives -32124.
int32_t ulaw(uint8_t b) {
  b = uint8_t(~b);
  const int exp = (b >> 4) & 7, mant = b & 15;
  const int v = ((mant << 3) + 0x84) << exp;
  return (b & 0x80) ? 0x84 - v : v - 0x84;
}
// A set sign bit means positive here, the reverse of the inverted mu-law byte. There is no zero:
// 0xD5 gives 8 and 0x55 gives -8.
int32_t alaw(uint8_t b) {
  b ^= 0x55;
  const int exp = (b >> 4) & 7, mant = b & 15;
  int v = exp ? ((mant << 4) + 0x108) << (exp - 1) : (mant << 4) + 8;
  return (b & 0x80) ? v : -v;
}

// Q16 gain of an output control: bit 7 mutes, bits 0..5 attenuate in 1.5 dB steps.
int32_t dac_gain(uint8_t v) {
  if (v & 0x80) return 0;
  // Value 0 gives 65536 (unity), 4 gives -6 dB or 32846; even 63 still leaves 1, so only bit 7
  // silences fully.
  return int32_t(std::lround(65536.0 * std::pow(10.0, -1.5 * (v & 0x3F) / 20.0)));
}

}  // namespace

// The frame rate stays an exact fraction: format 0x0B picks 16934400 / 384 = 44100 Hz, format 0
// picks 24576000 / 3072 = 8000 Hz.
void Codec::rate_of(uint8_t format, uint32_t& num, uint32_t& den) {
  static constexpr uint32_t kDivisor[8] = {3072, 1536, 896, 768, 448, 384, 512, 2560};
  num = (format & 1) ? 16934400 : 24576000;
  den = kDivisor[(format >> 1) & 7];
}

Codec::Codec(int card, int irq, int dma, bool always_ready, bool extended)
    : PcmSource("codec", card), irq_(irq == 2 ? 9 : irq), dma_(dma), always_ready_(always_ready), extended_(extended) {
  // Both output controls (6 and 7) start muted, and register 9 starts with its calibrate bit set.
  static constexpr uint8_t kReset[16] = {0, 0, 0, 0, 0x80, 0x80, 0x80, 0x80, 0, 0x08, 0, 0, 0x0A, 0, 0, 0};
  for (int i = 0; i < 32; ++i) reg_[i] = i < 16 ? kReset[i] : 0;
  update_levels();
}

// The port handlers capture this object, so they must be unmapped before it goes.
Codec::~Codec() { map(0); }

void Codec::map(uint16_t index_port) {
  HwLock lk(hw_mutex());
  // The old range is released before port_ changes, because the handlers work out their offset
  // from port_.
  if (port_) bus::map_ports(port_, uint16_t(port_ + 3), nullptr, nullptr);
  port_ = index_port;
  if (!port_)
    return;
  bus::map_ports(
      port_, uint16_t(port_ + 3),
      [this](uint16_t p) {
        HwLock lk(hw_mutex());
        return read(p - port_);
      },
      [this](uint16_t p, uint8_t v) {
        HwLock lk(hw_mutex());
        write(p - port_, v);
      },
      2);
}

void Codec::update_levels() { set_levels(dac_gain(reg_[6]), dac_gain(reg_[7])); }

uint8_t Codec::read(int off) {
  const uint64_t t = pc::now();
  catch_up(t);
  switch (off) {
    case 0: {
      const bool busy = !always_ready_ && t < not_ready_until_;
      return uint8_t((busy ? 0x80 : 0) | index_);
    }
    case 1: {
      // Without the extended bank the index wraps at 16, so index 0x12 reaches register 2.
      const int i = index_ & (extended_ && (reg_[12] & 0x40) ? 31 : 15);
      uint8_t v = reg_[i];
      // The calibrating bit is worked out from the time at each read and is never stored.
      if ((i == 9 || i == 11) && t < calibrating_until_) v |= 0x20;
      return v;
    }
    case 2: return uint8_t(0xCC | status_int_ | (pcm_running() ? 0x02 : 0));
    default: return 0x80;
  }
}

void Codec::write(int off, uint8_t v) {
  const uint64_t t = pc::now();
  catch_up(t);
  if (off == 2) {
    // Any value written here acknowledges the interrupt; until then pcm_take raises no further
    // one.
    status_int_ = 0;
    return;
  }
  if (off == 0) {
    const bool was_mce = index_ & 0x40;
    index_ = uint8_t(v & 0x7F);
    if (was_mce && !(index_ & 0x40)) {
      // Leaving the mode change: the new format holds from now; calibrate when asked.
      not_ready_until_ = t + kResyncClocks;
      if (reg_[9] & 0x08) calibrating_until_ = t + kCalibrateClocks;
      if (pcm_running()) {
        uint32_t num, den;
        rate_of(reg_[8], num, den);
        // Playback already running takes the new rate from this moment, without a restart.
        pcm_rerate(t, num, den);
      }
    }
    return;
  }
  if (off != 1) return;
  const int i = index_ & (extended_ && (reg_[12] & 0x40) ? 31 : 15);
  switch (i) {
    case 8:
      if (index_ & 0x40) reg_[8] = v;
      return;
    case 9:
      // Bits 4 and 5 are dropped; bit 0 starts or stops playback.
      reg_[9] = uint8_t(v & 0xCF);
      playback(v & 1, t);
      return;
    case 12:
      if (extended_) reg_[12] = uint8_t(0x0A | (v & 0x40));   // the mode bit; the id stays
      return;
    case 11:
      return;   // read only
    case 15:
      reg_[15] = v;
      return;
    default:
      reg_[i] = v;
      if (i == 6 || i == 7) update_levels();
      return;
  }
}

void Codec::playback(bool on, uint64_t t) {
  // Rewriting register 9 with bit 0 unchanged must not reload the running count.
  if (on == pcm_running()) return;
  if (!on) {
    pcm_stop();
    return;
  }
  count_ = uint32_t(reg_[14] << 8 | reg_[15]);
  uint32_t num, den;
  rate_of(reg_[8], num, den);
  pcm_start(t, num, den);
}

uint64_t Codec::next_event() const {
  if (!pcm_running()) return UINT64_MAX;
  // The interrupt falls on the frame that finds the count at 0, so a count of 3 means the fourth
  // frame from now.
  return pcm_time_of(uint64_t(count_) + 1);
}

bool Codec::pcm_take(int32_t& left, int32_t& right) {
  const uint8_t f = reg_[8];
  const bool stereo = f & 0x10;
  const int kind = (f >> 5) & 3;   // 0 8-bit unsigned, 1 mu-law, 2 16-bit signed, 3 A-law
  const uint32_t width = kind == 2 ? 2 : 1;
  const uint32_t bytes = width * (stereo ? 2 : 1);
  uint8_t b[4] = {0, 0, 0, 0};
  uint32_t got;
  if (dma_ >= 4)
    got = dma::read(dma_, b, bytes / 2) * 2;
  else
    got = dma::read(dma_, b, bytes);
  // The count runs with the frame clock, whatever DMA gave.
  if (count_-- == 0) {
    // Registers 14 (high) and 15 (low) take effect only at a start or here; a base of 3 gives a
    // period of 4 frames.
    count_ = uint32_t(reg_[14] << 8 | reg_[15]);
    if (!status_int_) {
      status_int_ = 1;
      if (reg_[10] & 0x02) irq::raise(irq_);
    }
  }
  // A short read is reported only after the count has moved, so interrupts keep their pace when
  // DMA runs dry.
  if (got < bytes) return false;
  auto sample = [&](const uint8_t* p) -> int32_t {
    switch (kind) {
      case 0: return (int32_t(p[0]) - 128) * 256;
      case 1: return ulaw(p[0]);
      case 2: return int16_t(uint16_t(p[0] | p[1] << 8));
      default: return alaw(p[0]);
    }
  };
  left = sample(b);
  right = stereo ? sample(b + width) : left;
  return true;
}

}  // namespace pc::sound
