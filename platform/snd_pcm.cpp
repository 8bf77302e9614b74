// The frame clock of the devices that play at a rate of their own.
#include "platform/snd_pcm.h"

#include "platform/pc.h"

namespace pc::sound {

using u128 = unsigned __int128;

// A zero num or den becomes 1, as both end up as divisors. hist_ is kept, so a rerate goes on from
// the last samples.
void PcmSource::pcm_start(uint64_t t, uint32_t num, uint32_t den) {
  running_ = true;
  t0_ = t;
  n_ = 0;
  num_ = num ? num : 1;
  den_ = den ? den : 1;
  tap_rate(num_, den_);
}

uint64_t PcmSource::frames_due_at(uint64_t t) const {
  if (t <= t0_) return 0;
  return uint64_t(u128(t - t0_) * num_ / (u128(kPitHz) * den_));
}

// Rounds up, so frames_due_at() for the returned time already counts that frame; rounded down, an
// event could come just before it.
uint64_t PcmSource::pcm_time_of(uint64_t m) const {
  const u128 x = u128(n_ + m) * kPitHz * den_;
  return t0_ + uint64_t((x + num_ - 1) / num_);
}

// Output frames already due are mixed at the old levels first.
void PcmSource::set_levels(int32_t left, int32_t right) {
  catch_up(pc::now());
  level_[0] = left;
  level_[1] = right;
}

// The frame is counted even when the device has none, so the run keeps its pace.
void PcmSource::take_one() {
  ++n_;
  int32_t l, r;
  if (!pcm_take(l, r)) return;
  hist_[0][0] = hist_[1][0];
  hist_[0][1] = hist_[1][1];
  hist_[1][0] = l;
  hist_[1][1] = r;
  if (tapping()) tap_frame(int16_t(l), int16_t(r));
}

void PcmSource::catch_up(uint64_t t) {
  const uint64_t due = frames_due(t);
  for (uint64_t k = next_frame(); k < due; ++k) {
    // A stopped source holds its last frame.
    int32_t out[2] = {hist_[1][0], hist_[1][1]};
    if (running_) {
      const u128 tk = u128(k) * kPitHz, t0 = u128(t0_) * kOutRate;
      if (tk >= t0) {
        const u128 x = (tk - t0) * num_;
        const u128 d = u128(kPitHz) * den_ * kOutRate;
        const uint64_t frames = uint64_t(x / d);
        while (running_ && n_ < frames) take_one();
        if (running_) {
          // The remainder is the way from the older frame to the newer, so output runs one device
          // frame behind.
          const uint64_t fnum = uint64_t((x % d) >> 16), fden = uint64_t(d >> 16);
          if (fden)
            for (int ch = 0; ch < 2; ++ch) out[ch] = lerp(hist_[0][ch], hist_[1][ch], fnum % fden, fden);
        }
      }
    }
    push_frame(scale(out[0], level_[0]), scale(out[1], level_[1]));
  }
  // Takes frames due after the last output frame, so the device's own state is current at t.
  if (running_) {
    const uint64_t frames = frames_due_at(t);
    while (running_ && n_ < frames) take_one();
  }
}

}  // namespace pc::sound
