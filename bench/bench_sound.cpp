// The voice mixer's refill with 64 voices beside a plain accumulate-and-clamp loop over the same
// source and ring, and the MIDI file merge of a 16-track song beside one plain walk of its events.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "platform/pc.h"
#include "sound/digital.h"
#include "sound/pcmvoice.h"
#include "sound/smfread.h"
#include "sound/sndcfg.h"

namespace {

constexpr uint32_t kRing = 61440;
constexpr uint32_t kRefillFrames = 1212;   // 22050 Hz at 18.2 refills a second, in whole words
constexpr int kVoices = 64;

struct Mix {
  std::vector<int16_t> source;
  uint8_t* ring = nullptr;
};

// The 16-bit stereo ring of the default card and 64 looping mono voices on one source.
Mix& mix() {
  static Mix m;
  if (m.ring) return m;
  pc::boot();
  pc::set_deterministic(true);
  uint16_t seg = 0, sel = 0;
  pc::dpmi::alloc_dos(uint16_t(kRing / 16), seg, sel);
  sound_ring.linear = sound_ring.physical = uint32_t(seg) * 16;
  sound_ring.size = kRing;
  sound_config.out_16bit = 1;
  sound_hw_state.ring_stereo = 1;
  m.ring = ring_bytes();
  std::mt19937 g(7);
  m.source.resize(8192);
  for (int16_t& s : m.source) s = int16_t(int(g() % 20000) - 10000);
  for (int v = 0; v < kVoices; ++v)
    VoiceStart(0, 0, 0, reinterpret_cast<const uint8_t*>(m.source.data()), int32_t(m.source.size() * 2), 40 + v,
               64, v * 2, 1, 16, 1);
  return m;
}

void BM_VoiceRefill64(benchmark::State& state) {
  Mix& m = mix();
  uint32_t q = 0;
  for (auto _ : state) {
    q = (q + kRefillFrames * 4) % kRing;
    VoicesAdvanceAll(q);
    benchmark::DoNotOptimize(m.ring[q]);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kVoices * kRefillFrames);
}
BENCHMARK(BM_VoiceRefill64);

// The same work done plainly: each voice's next frames scaled, spread by its pan and added into the
// ring words with clamping.
void BM_PlainAccumulateClamp64(benchmark::State& state) {
  Mix& m = mix();
  uint32_t at = 0;
  uint32_t offset[kVoices] = {};
  for (auto _ : state) {
    int16_t* ring = reinterpret_cast<int16_t*>(m.ring);
    for (int v = 0; v < kVoices; ++v) {
      const int shift = (127 - (40 + v)) / 16;
      const int right = (v * 2) * 100 / 64;
      uint32_t o = offset[v];
      uint32_t w = at;
      for (uint32_t f = 0; f < kRefillFrames; ++f) {
        const int s = m.source[o] >> shift;
        if (++o == m.source.size()) o = 0;
        ring[w] = int16_t(std::clamp(ring[w] + s, -32768, 32767));
        ring[w + 1] = int16_t(std::clamp(ring[w + 1] + (s * right >> 7), -32768, 32767));
        w += 2;
        if (w >= kRing / 2) w = 0;
      }
      offset[v] = o;
    }
    at = (at + kRefillFrames * 2) % (kRing / 2);
    benchmark::DoNotOptimize(m.ring[0]);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kVoices * kRefillFrames);
}
BENCHMARK(BM_PlainAccumulateClamp64);

// A format 1 song of 16 tracks, each with 3000 notes on its own channel and a few controllers.
std::vector<uint8_t>& song() {
  static std::vector<uint8_t> file;
  if (!file.empty()) return file;
  auto be32 = [](std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 3; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
  };
  file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 16, 0, 96};
  std::mt19937 g(3);
  for (int t = 0; t < 16; ++t) {
    std::vector<uint8_t> tr;
    for (int i = 0; i < 3000; ++i) {
      const uint8_t note = uint8_t(36 + g() % 48);
      tr.insert(tr.end(), {uint8_t(g() % 24), uint8_t(0x90 | t), note, uint8_t(40 + g() % 80)});
      if (i % 50 == 0) tr.insert(tr.end(), {0x00, uint8_t(0xB0 | t), 0x07, uint8_t(g() % 128)});
      tr.insert(tr.end(), {uint8_t(12 + g() % 24), note, 0x00});
    }
    tr.insert(tr.end(), {0x00, 0xFF, 0x2F, 0x00});
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    be32(file, uint32_t(tr.size()));
    file.insert(file.end(), tr.begin(), tr.end());
  }
  return file;
}

void BM_SmfConvert16Tracks(benchmark::State& state) {
  const std::vector<uint8_t>& f = song();
  for (auto _ : state) {
    int32_t division, length, ticks;
    uint8_t* s = SmfConvertBytes(f.data(), f.size(), division, length, ticks);
    benchmark::DoNotOptimize(s);
    std::free(s);
  }
}
BENCHMARK(BM_SmfConvert16Tracks);

// One walk over every event of every track: delta times, running status, data bytes, metas.
void BM_PlainSmfWalk16Tracks(benchmark::State& state) {
  const std::vector<uint8_t>& f = song();
  for (auto _ : state) {
    uint64_t sum = 0;
    size_t at = 14;
    while (at + 8 <= f.size()) {
      const uint32_t len = uint32_t(f[at + 4]) << 24 | uint32_t(f[at + 5]) << 16 | uint32_t(f[at + 6]) << 8 | f[at + 7];
      const uint8_t* p = f.data() + at + 8;
      const uint8_t* end = p + len;
      uint8_t status = 0x90;
      uint32_t time = 0;
      while (p < end) {
        int32_t n;
        time += SmfReadVarLen(p, end, n);
        p += n;
        if (*p == 0xFF) {
          p += 2;
          p += SmfReadVarLen(p, end, n) + uint32_t(n);
          continue;
        }
        if (*p & 0x80) status = *p++;
        sum += time + p[0];
        p += (status & 0xE0) == 0xC0 ? 1 : 2;
      }
      at += 8 + len;
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_PlainSmfWalk16Tracks);

}  // namespace
