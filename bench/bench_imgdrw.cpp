// Image drawing speed: a 32 x 32 image with colour 0 transparent in the storage each model draws
// (raw on a linear off-screen surface and on the chained screen, planar and packed sprite on the
// mode X screen), opaque beside it, memcpy of the image's bytes in the same run, and the cost of
// the one map mask write per column group that the mode X draws make.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_common.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzimg.h"
#include "engine/video/qzimgdrw.h"
#include "platform/pc.h"
#include "platform/present.h"
#include "platform/vga.h"

namespace {

constexpr int kSide = 32;

using bench::mode_linear;
using bench::mode_x;

// A 320 x 200 linear surface made current, as screenbase::on does.
struct Surface {
  std::vector<uint8_t> block = std::vector<uint8_t>(320 * 200, 9);
  void on() {
    uint8_t* const planes[4] = {block.data(), block.data(), block.data(), block.data()};
    draw_target::host(MODEL_LINEAR, planes, 320, 200, 320, uint32_t(block.size())).make_current();
  }
};

// A figure on a transparent ground: a quarter of the pixels 0, in runs of varying length.
std::vector<uint8_t> figure() {
  std::vector<uint8_t> px(kSide * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const int d = (x - 16) * (x - 16) + (y - 16) * (y - 16);
      px[size_t(y) * kSide + x] = d > 300 ? 0 : uint8_t(1 + (x * 5 + y * 3) % 250);
    }
  return px;
}

// The figure in a storage mode, grabbed from the mode X screen as image::get does.
void make(image& img, uint8_t storage) {
  mode_x();
  const std::vector<uint8_t> px = figure();
  img.set_data(px.data(), kSide, kSide, IMG_RAW);
  if (storage == IMG_RAW) return;
  img.put(0, 0, 0);
  img.get(0, 0, kSide, kSide, storage);
}

void draw(benchmark::State& state, image& img, int16_t mode) {
  int i = 0;
  for (auto _ : state) {
    img.put(int16_t(8 + (i & 7) * 33), int16_t(8 + (i >> 3 & 3) * 40), mode);
    ++i;
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide);
  state.counters["image_bytes"] = img.size;
}

void BM_Memcpy(benchmark::State& state) { bench::memcpy_bytes(state); }
BENCHMARK(BM_Memcpy)->Arg(kSide * kSide);

void BM_Raw_LinearSurface(benchmark::State& state) {
  image img;
  make(img, IMG_RAW);
  mode_linear();
  Surface s;
  s.on();
  draw(state, img, int16_t(state.range(0)));
}
BENCHMARK(BM_Raw_LinearSurface)->ArgName("transparent")->Arg(1)->Arg(0);

void BM_Raw_Chained(benchmark::State& state) {
  image img;
  make(img, IMG_RAW);
  mode_linear();
  draw(state, img, int16_t(state.range(0)));
}
BENCHMARK(BM_Raw_Chained)->ArgName("transparent")->Arg(1)->Arg(0);

void BM_Planar_ModeX(benchmark::State& state) {
  image img;
  make(img, IMG_PLANAR);
  draw(state, img, int16_t(state.range(0)));
}
BENCHMARK(BM_Planar_ModeX)->ArgName("transparent")->Arg(1)->Arg(0);

void BM_Sprite_ModeX(benchmark::State& state) {
  image img;
  make(img, IMG_SPRITE);
  draw(state, img, int16_t(state.range(0)));
}
BENCHMARK(BM_Sprite_ModeX)->ArgName("transparent")->Arg(1)->Arg(0);

// What of the mode X figures is the map mask, written once per column group: a port write of the
// virtual PC.
void BM_MapMask_ModeX(benchmark::State& state) {
  mode_x();
  for (auto _ : state) gfx_map_mask(3);
}
BENCHMARK(BM_MapMask_ModeX);

}  // namespace
