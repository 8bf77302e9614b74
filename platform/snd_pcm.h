// Inside the virtual PC: a device that plays sample frames at a rate of its own (a codec, a DSP of
// the other cards). It takes frame n of a run at t0 + (n + 1) / rate and resamples to the mix by
// linear interpolation on the virtual clock, as the Sound Blaster DSP does.
#pragma once

#include <cstdint>

#include "platform/sound_dev.h"

namespace pc::sound {

class PcmSource : public Source {
 public:
  PcmSource(const char* name, int card) : Source(name, card) {}
  void catch_up(uint64_t t) override;
  // Q16 output levels.
  void set_levels(int32_t left, int32_t right);

 protected:
  // A run of num / den frames a second from time t (the device caught up to t first).
  void pcm_start(uint64_t t, uint32_t num, uint32_t den);
  // The run goes on from t at a new rate.
  void pcm_rerate(uint64_t t, uint32_t num, uint32_t den) { pcm_start(t, num, den); }
  void pcm_stop() { running_ = false; }
  bool pcm_running() const { return running_; }
  // The time the m-th frame from now is taken (m >= 1).
  uint64_t pcm_time_of(uint64_t m) const;
  // The frame whose time has come: false when the device has none (the last frame holds). It may
  // stop the run.
  virtual bool pcm_take(int32_t& left, int32_t& right) = 0;

 private:
  void take_one();
  uint64_t frames_due_at(uint64_t t) const;

  bool running_ = false;
  uint64_t t0_ = 0, n_ = 0;
  uint32_t num_ = 1, den_ = 1;
  int32_t hist_[2][2] = {{0, 0}, {0, 0}};
  int32_t level_[2] = {kUnity, kUnity};
};

}  // namespace pc::sound
