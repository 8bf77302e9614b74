// Unpacking packed blocks (RLE and LZSS) into a linear destination, beside zlib's inflate of the same
// content compressed at level 9 (a denser format) and memcpy of the output bytes (the floor: every
// output byte written once). Each block is read from a stream in memory, as from a file. Every
// unpack also prints x_memcpy: its time over a memcpy of its output bytes, measured in the same run.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "engine/core/qzcmprss.h"

namespace {

using bytes = std::vector<uint8_t>;

// A picture-like image, about what a game screen holds: sky bands, flat shapes, a shaded floor with
// a repeating texture, and a photo-like area (a smooth shade with a little noise on every pixel).
bytes picture(int w, int h, uint32_t seed) {
  std::mt19937 g(seed);
  bytes b(size_t(w) * size_t(h));
  struct box {
    int x, y, w, h;
    uint8_t c;
  };
  std::vector<box> boxes;
  for (int i = 0; i < w * h / 4000; ++i)
    boxes.push_back({int(g() % unsigned(w)), int(g() % unsigned(h)), int(g() % 80 + 4), int(g() % 50 + 4),
                     uint8_t(g() % 64 + 64)});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t v = uint8_t(16 + y * 32 / h);   // sky bands
      if (y > h * 2 / 3) v = uint8_t(160 + ((x + y) / 6) % 8 + ((x / 3 + y) % 5 == 0));   // floor
      for (const auto& bx : boxes)
        if (x >= bx.x && x < bx.x + bx.w && y >= bx.y && y < bx.y + bx.h) v = bx.c;
      if (x > w * 2 / 3 && y < h / 2) v = uint8_t(192 + (x + y) * 24 / (w + h) + g() % 4);   // photo
      b[size_t(y) * size_t(w) + size_t(x)] = v;
    }
  return b;
}

struct content {
  int w, h;
  bytes raw;
  bytes rle, lzss;   // whole blocks, header included
  bytes deflated;
};

bytes pack_block(int16_t mode, const bytes& raw, int w, int h) {
  std::FILE* f = std::tmpfile();
  if (!f || CMP_pack_rows(mode, f, raw.data(), w, h, 0) != 1) std::abort();
  bytes out(size_t(std::ftell(f)));
  std::rewind(f);
  if (std::fread(out.data(), 1, out.size(), f) != out.size()) std::abort();
  std::fclose(f);
  return out;
}

const content& get(int which) {
  static content c[2];
  content& k = c[which];
  if (k.raw.empty()) {
    k.w = which ? 1024 : 320;
    k.h = which ? 1024 : 200;
    k.raw = picture(k.w, k.h, 1 + uint32_t(which));
    k.rle = pack_block(CMP_RLE, k.raw, k.w, k.h);
    k.lzss = pack_block(CMP_LZSS, k.raw, k.w, k.h);
    uLongf n = compressBound(uLong(k.raw.size()));
    k.deflated.resize(n);
    if (compress2(k.deflated.data(), &n, k.raw.data(), uLong(k.raw.size()), 9) != Z_OK) std::abort();
    k.deflated.resize(n);
  }
  return k;
}

// The seconds a memcpy of n bytes takes: the median of samples of ten copies each, taken for 50 ms.
double memcpy_seconds(size_t n) {
  static std::map<size_t, double> known;
  if (auto it = known.find(n); it != known.end()) return it->second;
  bytes src(n, 7), dst(n);
  std::vector<double> samples;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
  while (std::chrono::steady_clock::now() < until) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int j = 0; j < 10; ++j) {
      std::memcpy(dst.data(), src.data(), n);
      benchmark::DoNotOptimize(dst.data());
      benchmark::ClobberMemory();
    }
    samples.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / 10);
  }
  std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
  return known[n] = samples[samples.size() / 2];
}

// The timed loop's time per iteration over the time of a memcpy of the output bytes.
using clock_point = std::chrono::steady_clock::time_point;
void against_memcpy(benchmark::State& state, clock_point start, clock_point end, size_t n) {
  const double s = std::chrono::duration<double>(end - start).count();
  if (state.iterations() > 0) state.counters["x_memcpy"] = s / double(state.iterations()) / memcpy_seconds(n);
}

void unpack(benchmark::State& state, int16_t mode) {
  const content& k = get(int(state.range(0)));
  const bytes& blk = mode == CMP_RLE ? k.rle : k.lzss;
  bytes out(k.raw.size());
  std::FILE* f = fmemopen(const_cast<uint8_t*>(blk.data()), blk.size(), "rb");
  const clock_point start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::rewind(f);
    if (CMP_unpack(mode, f, out.data(), 0, out.size()) != 1) state.SkipWithError("unpack failed");
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  const clock_point end = std::chrono::steady_clock::now();
  std::fclose(f);
  if (out != k.raw) state.SkipWithError("wrong output");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(k.raw.size()));
  state.counters["packed"] = double(blk.size());
  against_memcpy(state, start, end, k.raw.size());
}

void BM_unpack_rle(benchmark::State& state) { unpack(state, CMP_RLE); }
void BM_unpack_lzss(benchmark::State& state) { unpack(state, CMP_LZSS); }

void BM_inflate(benchmark::State& state) {
  const content& k = get(int(state.range(0)));
  bytes out(k.raw.size());
  z_stream z{};
  if (inflateInit(&z) != Z_OK) std::abort();
  const clock_point start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    inflateReset(&z);
    z.next_in = const_cast<Bytef*>(k.deflated.data());
    z.avail_in = uInt(k.deflated.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    if (inflate(&z, Z_FINISH) != Z_STREAM_END) state.SkipWithError("inflate failed");
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  const clock_point end = std::chrono::steady_clock::now();
  inflateEnd(&z);
  if (out != k.raw) state.SkipWithError("wrong output");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(k.raw.size()));
  state.counters["packed"] = double(k.deflated.size());
  against_memcpy(state, start, end, k.raw.size());
}

// memcpy of the output bytes of each picture.
void BM_memcpy(benchmark::State& state) {
  const content& k = get(int(state.range(0)));
  bytes out(k.raw.size());
  for (auto _ : state) {
    std::memcpy(out.data(), k.raw.data(), out.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(k.raw.size()));
}

// Argument 0: the 64,000-byte picture (320 x 200); 1: the 1 MB one (1024 x 1024).
BENCHMARK(BM_unpack_rle)->Arg(0)->Arg(1);
BENCHMARK(BM_unpack_lzss)->Arg(0)->Arg(1);
BENCHMARK(BM_inflate)->Arg(0)->Arg(1);
BENCHMARK(BM_memcpy)->Arg(0)->Arg(1);

}  // namespace
