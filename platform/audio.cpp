// The machine's one audio output: every device's frames added at 44.1 kHz stereo, clamped to 16 bits,
// and handed to the sinks: the WAV file (ZEMO_AUDIO), the window's ring and the test tap. The mix
// follows the virtual clock, so a headless run writes the same bytes every time.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bus.h"
#include "platform/pc.h"
#include "platform/sound_dev.h"

namespace pc::sound {
namespace {

constexpr uint64_t kMixPeriodFrames = 441;   // the mix runs every 10 ms of virtual time

std::vector<Source*>& g_sources = *new std::vector<Source*>;   // outlives the cards
uint64_t g_mixed = 0;                        // frames [0, g_mixed) have left the mix
bool g_tap_on = false;
std::vector<int16_t> g_tap;

// ---------------------------------------------------------------- the WAV sink
struct Wav {
  std::FILE* f = nullptr;
  uint64_t frames = 0;
};
Wav g_wav;

void put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// The 44-byte header of a PCM WAV file holding `frames` stereo 16-bit frames at 44.1 kHz.
void wav_header(uint8_t h[44], uint64_t frames) {
  const uint32_t data = uint32_t(std::min<uint64_t>(frames * 4, 0xFFFFFFFFu - 36));
  std::memcpy(h, "RIFF", 4);
  put32(h + 4, 36 + data);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put32(h + 16, 16);
  put16(h + 20, 1);               // PCM
  put16(h + 22, 2);               // channels
  put32(h + 24, kOutRate);
  put32(h + 28, kOutRate * 4);    // bytes a second
  put16(h + 32, 4);               // bytes a frame
  put16(h + 34, 16);              // bits a sample
  std::memcpy(h + 36, "data", 4);
  put32(h + 40, data);
}

void wav_write(const int16_t* frames, size_t n) {
  if (!g_wav.f || n == 0) return;
  std::vector<uint8_t> bytes(n * 4);
  for (size_t i = 0; i < n * 2; ++i) put16(&bytes[2 * i], uint16_t(frames[i]));
  std::fwrite(bytes.data(), 1, bytes.size(), g_wav.f);
  g_wav.frames += n;
}

// ---------------------------------------------------------------- the window's ring
// One producer (the mix), one consumer (the SDL callback); indices count frames.
constexpr size_t kRingFrames = 1 << 14;
std::array<int16_t, kRingFrames * 2> g_ring;
std::atomic<uint64_t> g_ring_head{0};   // written by the mix
std::atomic<uint64_t> g_ring_tail{0};   // written by the callback
std::atomic<bool> g_ring_on{false};
std::atomic<uint64_t> g_underruns{0};
std::atomic<uint64_t> g_overruns{0};

void ring_push(const int16_t* frames, size_t n) {
  if (!g_ring_on.load(std::memory_order_acquire)) return;
  uint64_t head = g_ring_head.load(std::memory_order_relaxed);
  const uint64_t tail = g_ring_tail.load(std::memory_order_acquire);
  const size_t room = kRingFrames - size_t(head - tail);
  if (n > room) {
    g_overruns.fetch_add(n - room, std::memory_order_relaxed);
    n = room;
  }
  for (size_t i = 0; i < n; ++i, ++head) {
    const size_t at = size_t(head % kRingFrames) * 2;
    g_ring[at] = frames[2 * i];
    g_ring[at + 1] = frames[2 * i + 1];
  }
  g_ring_head.store(head, std::memory_order_release);
}

// ---------------------------------------------------------------- the mix
void mix_until(uint64_t t) {
  const uint64_t due = frames_due(t);
  if (due <= g_mixed) return;
  const uint64_t n = due - g_mixed;
  std::vector<int32_t> acc(n * 2, 0);
  for (Source* s : g_sources) {
    s->catch_up(t);
    s->take(g_mixed, n, acc.data());
  }
  std::vector<int16_t> out(n * 2);
  for (size_t i = 0; i < acc.size(); ++i) out[i] = int16_t(std::clamp<int32_t>(acc[i], -32768, 32767));
  g_mixed = due;
  if (g_tap_on) g_tap.insert(g_tap.end(), out.begin(), out.end());
  wav_write(out.data(), n);
  ring_push(out.data(), n);
}

uint64_t next_mix_time() {
  // The first clock at which frame g_mixed + kMixPeriodFrames - 1 is due.
  const uint64_t k = g_mixed + kMixPeriodFrames - 1;
  return (k * kPitHz + kOutRate - 1) / kOutRate;
}

void close_at_exit() { close_wav(); }

void audio_init() {
  bus::add_clock_device(bus::ClockDevice{[] {
                                           HwLock lk(hw_mutex());
                                           return next_mix_time();
                                         },
                                         [](uint64_t t) {
                                           HwLock lk(hw_mutex());
                                           mix_until(t);
                                         }});
  if (const char* f = std::getenv("ZEMO_AUDIO"); f && *f) open_wav(f);
  pc::atexit(close_at_exit);
  std::atexit(close_at_exit);
}
const bus::BootStep g_audio_step{"audio", 15, &audio_init};

}  // namespace

std::recursive_mutex& hw_mutex() {
  static std::recursive_mutex mu;
  return mu;
}

Source::Source(const char* name, int card) : name_(name), card_(card) {
  HwLock lk(hw_mutex());
  out_first_ = g_mixed;
  g_sources.push_back(this);
}

Source::~Source() {
  HwLock lk(hw_mutex());
  g_sources.erase(std::remove(g_sources.begin(), g_sources.end(), this), g_sources.end());
}

void Source::take(uint64_t first, uint64_t n, int32_t* acc) {
  // Frames before the source joined count as silence.
  uint64_t skip = first < out_first_ ? std::min(n, out_first_ - first) : 0;
  uint64_t from = first + skip;
  size_t avail = out_.size() / 2;
  size_t start = size_t(from - out_first_);
  size_t count = size_t(n - skip);
  if (start > avail) start = avail;
  count = std::min(count, avail - start);
  for (size_t i = 0; i < count * 2; ++i) acc[(skip * 2) + i] += out_[start * 2 + i];
  // Everything up to the taken frames is done with.
  const size_t drop = start + count;
  out_.erase(out_.begin(), out_.begin() + std::ptrdiff_t(drop * 2));
  out_first_ += drop;
}

void Source::set_tap(bool on) {
  tap_on_ = on;
  tap_ = Tap{};
  // A device that keeps playing carries its rate into the new tap.
  if (on && rate_num_) tap_.runs.push_back(TapRun{0, rate_num_, rate_den_});
}

void Source::tap_rate(uint32_t num, uint32_t den) {
  rate_num_ = num;
  rate_den_ = den;
  if (!tap_on_) return;
  const uint64_t first = tap_.frames.size() / 2;
  if (!tap_.runs.empty() && tap_.runs.back().first == first) tap_.runs.pop_back();
  if (!tap_.runs.empty() && tap_.runs.back().num == num && tap_.runs.back().den == den) return;
  tap_.runs.push_back(TapRun{first, num, den});
}

void mix_now() {
  HwLock lk(hw_mutex());
  mix_until(pc::now());
}

void set_mix_tap(bool on) {
  HwLock lk(hw_mutex());
  mix_until(pc::now());
  g_tap_on = on;
  g_tap.clear();
}

std::vector<int16_t> mix_tap() {
  HwLock lk(hw_mutex());
  return g_tap;
}

uint64_t underruns() { return g_underruns.load(); }
uint64_t overruns() { return g_overruns.load(); }

void open_wav(const std::string& host_path) {
  close_wav();
  if (host_path.empty()) return;
  HwLock lk(hw_mutex());
  mix_until(pc::now());
  g_wav.f = std::fopen(host_path.c_str(), "wb");
  if (!g_wav.f) bus::fatal("cannot write the audio file %s", host_path.c_str());
  g_wav.frames = 0;
  uint8_t h[44];
  wav_header(h, 0);
  std::fwrite(h, 1, sizeof h, g_wav.f);
}

void close_wav() {
  HwLock lk(hw_mutex());
  if (!g_wav.f) return;
  mix_until(pc::now());
  uint8_t h[44];
  wav_header(h, g_wav.frames);
  std::fseek(g_wav.f, 0, SEEK_SET);
  std::fwrite(h, 1, sizeof h, g_wav.f);
  std::fclose(g_wav.f);
  g_wav.f = nullptr;
}

void set_tap(int card, const char* device, bool on) {
  HwLock lk(hw_mutex());
  mix_until(pc::now());
  for (Source* s : g_sources)
    if (s->card() == card && std::strcmp(s->name(), device) == 0) {
      s->catch_up(pc::now());
      s->set_tap(on);
    }
}

Tap tap(int card, const char* device) {
  HwLock lk(hw_mutex());
  for (Source* s : g_sources) {
    if (s->card() != card || std::strcmp(s->name(), device) != 0) continue;
    s->catch_up(pc::now());
    return s->tap();
  }
  return Tap{};
}

size_t ring_pull(int16_t* out, size_t frames) {
  const uint64_t tail = g_ring_tail.load(std::memory_order_relaxed);
  const uint64_t head = g_ring_head.load(std::memory_order_acquire);
  const size_t n = std::min<size_t>(frames, size_t(head - tail));
  for (size_t i = 0; i < n; ++i) {
    const size_t at = size_t((tail + i) % kRingFrames) * 2;
    out[2 * i] = g_ring[at];
    out[2 * i + 1] = g_ring[at + 1];
  }
  if (n < frames) {
    std::memset(out + 2 * n, 0, (frames - n) * 4);
    g_underruns.fetch_add(frames - n, std::memory_order_relaxed);
  }
  g_ring_tail.store(tail + n, std::memory_order_release);
  return n;
}

void ring_attach(bool on) { g_ring_on.store(on, std::memory_order_release); }

size_t ring_frames() {
  return size_t(g_ring_head.load(std::memory_order_acquire) - g_ring_tail.load(std::memory_order_acquire));
}

}  // namespace pc::sound
