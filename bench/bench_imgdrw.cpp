// Image drawing speed: a 32 x 32 image with colour 0 transparent in the storage each model draws
// (raw on a linear off-screen surface and on the chained screen, planar and packed sprite on the
// mode X screen), opaque beside it, memcpy of the image's bytes in the same run, and the cost of
// the one map mask write per column group that the mode X draws make. Each benchmark checks its
// picture once after the timed loop: every image drawn where it belongs, the ground painted before
// it everywhere else (and under the transparent pixels of a transparent draw).
#include <benchmark/benchmark.h>

#include <algorithm>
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
    draw_state.model = MODEL_LINEAR;
    draw_state.base = 0;
    for (auto& p : draw_state.host_planes) p = reinterpret_cast<uintptr_t>(block.data());
    draw_state.host_plane_bytes = uint32_t(block.size());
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

// Where the benchmark draws: the mode X or the chained screen, or a linear surface.
enum class Target { ModeX, Chained, Surface };

// The ground under the images, painted through the device's own view.
uint8_t ground(int x, int y) { return uint8_t(x * 3 + y * 5 + 1); }

void paint(Target t, Surface* s) {
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      if (t == Target::ModeX) pc::vga::plane(x & 3)[y * 80 + x / 4] = ground(x, y);
      else if (t == Target::Chained) pc::vga::write8(pc::vga::kWindowFirst + uint32_t(y * 320 + x), ground(x, y));
      else s->block[size_t(y) * 320 + size_t(x)] = ground(x, y);
    }
  bench::index_palette();
}

// The images go to 32 places side by side, one after the other.
int place_x(int i) { return 8 + (i & 7) * 33; }
int place_y(int i) { return 8 + (i >> 3 & 3) * 40; }

void draw(benchmark::State& state, image& img, int16_t mode, Target t, Surface* s = nullptr) {
  paint(t, s);
  int i = 0;
  for (auto _ : state) {
    img.put(int16_t(place_x(i)), int16_t(place_y(i)), mode);
    ++i;
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide);
  state.counters["image_bytes"] = img.size;

  const std::vector<uint8_t> fig = figure();
  const int placed = std::min(i, 32);
  auto expected = [&](int x, int y) {
    for (int j = 0; j < placed; ++j) {
      const int dx = x - place_x(j), dy = y - place_y(j);
      if (dx < 0 || dy < 0 || dx >= kSide || dy >= kSide) continue;
      const uint8_t f = fig[size_t(dy) * kSide + size_t(dx)];
      return mode == 1 && f == 0 ? ground(x, y) : f;
    }
    return ground(x, y);
  };
  if (t == Target::Surface) bench::check_pixels(state, s->block.data(), 320, 200, 320, expected);
  else bench::check_shown(state, 320, 200, expected);
}

void BM_Memcpy(benchmark::State& state) { bench::memcpy_bytes(state); }
BENCHMARK(BM_Memcpy)->Arg(kSide * kSide);

void BM_Raw_LinearSurface(benchmark::State& state) {
  image img;
  make(img, IMG_RAW);
  mode_linear();
  Surface s;
  s.on();
  draw(state, img, int16_t(state.range(0)), Target::Surface, &s);
}
BENCHMARK(BM_Raw_LinearSurface)->ArgName("transparent")->Arg(1)->Arg(0);

void BM_Raw_Chained(benchmark::State& state) {
  image img;
  make(img, IMG_RAW);
  mode_linear();
  draw(state, img, int16_t(state.range(0)), Target::Chained);
}
BENCHMARK(BM_Raw_Chained)->ArgName("transparent")->Arg(1)->Arg(0);

void BM_Planar_ModeX(benchmark::State& state) {
  image img;
  make(img, IMG_PLANAR);
  draw(state, img, int16_t(state.range(0)), Target::ModeX);
}
BENCHMARK(BM_Planar_ModeX)->ArgName("transparent")->Arg(1)->Arg(0);

void BM_Sprite_ModeX(benchmark::State& state) {
  image img;
  make(img, IMG_SPRITE);
  draw(state, img, int16_t(state.range(0)), Target::ModeX);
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
