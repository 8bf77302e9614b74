// Inside the virtual PC: what the sound devices share. One lock guards all of them (the main program
// writes their ports, the interrupt thread runs their clock and the mix); each device renders its
// part of the 44.1 kHz output frame by frame as the clock passes.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/sound_hw.h"

namespace pc::sound {

std::recursive_mutex& hw_mutex();
using HwLock = std::lock_guard<std::recursive_mutex>;

// Every card's DMA use brought up to time t: what the DMA controller's registers show then.
void sync_cards(uint64_t t);

// Q16 levels: 65536 is unity.
inline constexpr int32_t kUnity = 65536;

// A device's part of the mix. Construction joins the mix at the current frame, destruction leaves it.
class Source {
 public:
  explicit Source(const char* name, int card);
  virtual ~Source();
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  // Renders every output frame with time <= t (frames_due(t) frames in all).
  virtual void catch_up(uint64_t t) = 0;

  const char* name() const { return name_; }
  int card() const { return card_; }
  // The mix takes the frames [first, first + n) (all rendered) and adds them to acc (stereo int32).
  void take(uint64_t first, uint64_t n, int32_t* acc);
  void set_tap(bool on);
  Tap tap() const { return tap_; }

 protected:
  // Output frames rendered so far end at next_frame(); push_frame appends the next one.
  uint64_t next_frame() const { return out_first_ + out_.size() / 2; }
  void push_frame(int32_t l, int32_t r) {
    out_.push_back(l);
    out_.push_back(r);
  }
  // The tap: frames as the device played them, and the rate they play at from the next frame.
  bool tapping() const { return tap_on_; }
  void tap_frame(int16_t l, int16_t r) {
    tap_.frames.push_back(l);
    tap_.frames.push_back(r);
  }
  void tap_rate(uint32_t num, uint32_t den);

 private:
  const char* name_;
  int card_;
  std::vector<int32_t> out_;
  uint64_t out_first_;
  bool tap_on_ = false;
  Tap tap_;
  uint32_t rate_num_ = 0, rate_den_ = 1;   // the rate last given to tap_rate
};

// Linear interpolation between two frames a and b at frac = num / den (0 <= num < den).
inline int32_t lerp(int32_t a, int32_t b, uint64_t num, uint64_t den) {
  return a + int32_t((int64_t(b) - a) * int64_t(num) / int64_t(den));
}
// A sample scaled by a Q16 level.
inline int32_t scale(int32_t v, int32_t level) { return int32_t((int64_t(v) * level) >> 16); }

// A byte sent to a card's MIDI output at time t (to the MIDI tap and ZEMO_MIDI).
void midi_out(uint8_t byte, uint64_t t);

// The window's audio: frames the mix produced, taken by the SDL callback without any lock.
// Returns the frames copied; the missing rest counts as underrun.
size_t ring_pull(int16_t* out, size_t frames);
// The ring is filled only while a consumer is attached.
void ring_attach(bool on);
size_t ring_frames();   // frames waiting in the ring

}  // namespace pc::sound
