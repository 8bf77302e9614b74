// The voice mixer's refill with 64 voices beside a plain accumulate-and-clamp loop over the same
// source and ring, the MIDI file merge of a 16-track song beside one plain walk of its events, and
// the virtual UltraSound rendering 24 looping voices beside a plain interpolating loop, and the
// AWE32's compile of a 1 MB SoundFont 1.0 bank's preset data beside one plain walk of its records.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "platform/pc.h"
#include "platform/sound_hw.h"
#include "sound/awebank.h"
#include "sound/gus.h"
#include "sound/digital.h"
#include "sound/pcmvoice.h"
#include "sound/smfread.h"
#include "sound/sfbankw.h"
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

// A format 1 song of 16 tracks, each with 3000 notes on its own channel and a few controllers, on
// a grid of 32nd notes (12 ticks at 96 a quarter) as sequenced music is.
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
      tr.insert(tr.end(), {uint8_t(12 * (g() % 3)), uint8_t(0x90 | t), note, uint8_t(40 + g() % 80)});
      if (i % 50 == 0) tr.insert(tr.end(), {0x00, uint8_t(0xB0 | t), 0x07, uint8_t(g() % 128)});
      tr.insert(tr.end(), {uint8_t(12 + 12 * (g() % 3)), note, 0x00});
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


// 24 looping 16-bit voices on the virtual GF1, each over 4096 samples of card memory at its own
// step, panned across; 10 ms of the card's output per iteration (257 frames at 25725 Hz).
constexpr int kGf1Voices = 24;
constexpr uint32_t kGf1Samples = 4096;
constexpr uint32_t kGf1Frames = 257;
std::vector<int16_t>& gf1_source() {
  static std::vector<int16_t> src;
  if (!src.empty()) return src;
  std::mt19937 g(11);
  src.resize(kGf1Samples + 1);
  for (int16_t& x : src) x = int16_t(int(g() % 20000) - 10000);
  src[kGf1Samples] = src[0];
  return src;
}
uint16_t gf1_step(int v) { return uint16_t(400 + 13 * v); }

void BM_Gf1Render24Voices(benchmark::State& state) {
  mix();
  pc::sound::set_cards("gus A240 K1024");
  gus_state = GusState{};
  GusSettings s;
  s.base = 0x240;
  s.gf1_irq = s.midi_irq = 5;
  s.playback_dma = s.record_dma = 1;
  if (GusOpen(s) != 0) {
    state.SkipWithError("no card");
    return;
  }
  const std::vector<int16_t>& src = gf1_source();
  GusDramPokeBlock(reinterpret_cast<const uint8_t*>(src.data()), 0, kGf1Samples * 2, 0);
  for (int v = 0; v < kGf1Voices; ++v) {
    gus_select(v);
    gus_write16(0x01, uint16_t(2 * gf1_step(v)));
    gus_write_address(0x02, 0);
    gus_write_address(0x04, kGf1Samples);
    gus_write_address(0x0A, uint32_t(v) * 100);
    gus_write16(0x09, 0xE000);
    gus_write8(0x0C, uint8_t(v % 16));
    gus_write8(0x0D, 3);
    gus_write8(0x00, 0x08 | 0x04);
  }
  for (auto _ : state) {
    pc::advance(pc::ms_to_clocks(10));
    pc::sound::mix_now();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kGf1Voices * kGf1Frames);
  GusClose();
}
BENCHMARK(BM_Gf1Render24Voices);

// The same voices plainly: interpolated at a 9-bit fraction, scaled, panned and summed.
void BM_PlainInterpolate24Voices(benchmark::State& state) {
  const std::vector<int16_t>& src = gf1_source();
  uint32_t pos[kGf1Voices];
  for (int v = 0; v < kGf1Voices; ++v) pos[v] = uint32_t(v) * 100 << 9;
  std::vector<int32_t> out(2 * kGf1Frames);
  for (auto _ : state) {
    std::fill(out.begin(), out.end(), 0);
    for (int v = 0; v < kGf1Voices; ++v) {
      const int32_t gain = 20000, pan = v % 16;
      uint32_t p = pos[v];
      for (uint32_t f = 0; f < kGf1Frames; ++f) {
        const uint32_t a = p >> 9, frac = p & 0x1FF;
        const int32_t x = src[a] + ((src[a + 1] - src[a]) * int32_t(frac) >> 9);
        const int32_t y = x * gain >> 16;
        out[2 * f] += y * (15 - pan) / 15;
        out[2 * f + 1] += y * pan / 15;
        p += gf1_step(v);
        if (p >= kGf1Samples << 9) p -= kGf1Samples << 9;
      }
      pos[v] = p;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kGf1Voices * kGf1Frames);
}
BENCHMARK(BM_PlainInterpolate24Voices);


// ---------------------------------------------------------------- SoundFont compile

// 4000 presets of four zones over 4000 instruments of four zones, 16000 samples in the ROM: about
// 1.1 MB of preset data.
const std::vector<uint8_t>& bank_presets() {
  static std::vector<uint8_t> p;
  if (!p.empty()) return p;
  SoundFontSpec s;
  constexpr int kPresets = 4000, kZones = 4;
  for (int i = 0; i < kPresets; ++i) {
    SoundFontInstrument in{"i", {}};
    SoundFontPreset pr{"p", uint16_t(i % 128), uint16_t(i / 128), {}};
    for (int z = 0; z < kZones; ++z) {
      const int16_t range = int16_t((z * 32) | (z * 32 + 31) << 8);
      in.zones.push_back({{{43, range}, {48, int16_t(z * 10)}, {38, int16_t(1000 + z)}, {53, int16_t(i * kZones + z)}}});
      pr.zones.push_back({{{43, range}, {21, int16_t(-1200)}, {36, int16_t(500)}, {41, int16_t(i)}}});
      SoundFontSample x;
      x.rom = true;
      x.start = uint32_t(i * 64 + z * 16);
      x.end = x.start + 15;
      x.loop_start = x.start + 2;
      x.loop_end = x.end - 2;
      s.samples.push_back(x);
    }
    s.instruments.push_back(std::move(in));
    s.presets.push_back(std::move(pr));
  }
  p = SoundFontPresetData(s);
  return p;
}

void BM_AweBankCompile1MB(benchmark::State& state) {
  const std::vector<uint8_t>& source = bank_presets();
  std::vector<uint8_t> buffer(source.size());
  for (auto _ : state) {
    std::memcpy(buffer.data(), source.data(), source.size());
    awe_bank_request_t r;
    r.slot = 1;
    r.presets = buffer.data();
    r.preset_size = uint32_t(buffer.size());
    if (AweBankCompile(r) != 0) state.SkipWithError("the bank does not compile");
    benchmark::DoNotOptimize(r.preset_used);
  }
  AweBankRelease(1);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}
BENCHMARK(BM_AweBankCompile1MB);

// The same bytes copied and walked once: every record of every sub-chunk read field by field.
void BM_PlainSoundFontWalk1MB(benchmark::State& state) {
  const std::vector<uint8_t>& source = bank_presets();
  std::vector<uint8_t> buffer(source.size());
  for (auto _ : state) {
    std::memcpy(buffer.data(), source.data(), source.size());
    const uint8_t* b = buffer.data();
    uint32_t sum = 0;
    for (size_t at = 0; at + 8 <= buffer.size();) {
      const uint32_t size = uint32_t(b[at + 4] | b[at + 5] << 8 | b[at + 6] << 16 | uint32_t(b[at + 7]) << 24);
      const uint8_t* in = b + at + 8;
      const uint32_t record = b[at] == 'p' && b[at + 1] == 'h' ? 38 : b[at] == 'i' && b[at + 1] == 'n' ? 22
                              : b[at] == 's'                    ? 16 : 4;
      for (uint32_t i = 0; i + record <= size; i += record) sum += uint32_t(in[i] | in[i + 1] << 8) + in[i + record - 2];
      at += 8 + size;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}
BENCHMARK(BM_PlainSoundFontWalk1MB);

}  // namespace
