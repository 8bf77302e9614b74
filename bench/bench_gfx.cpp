// Drawing speed: gfx_fill_rect of the whole screen, of the screen less a one-pixel border (the inset
// fill, which takes the partial-column and per-line paths), short runs (gfx_hline of 1 to 16
// pixels) at every start column mod 4, and a 320x200 copy to the screen (gfx_put_screenbase), in
// mode X, the chained linear mode, on a linear off-screen surface and in the banked VESA mode, beside
// memset and memcpy of the same number of bytes. Targets: linear within twice memset/memcpy, the
// chained screen within twice, the mode X inset fill within four times, mode X and banked otherwise
// within eight times. Each benchmark checks its picture once after the timed loop: the drawn pixels
// must hold their colour and every other pixel the pattern painted before.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_common.h"
#include "engine/video/qzcopy.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzgfx.h"
#include "platform/pc.h"
#include "platform/present.h"
#include "platform/vga.h"

namespace {

void save_screen() { draw_target::current().save_as_screen(); }

void mode_x() {
  bench::mode_x();
  draw_state.bus_width = 4;
  save_screen();
}

void mode_linear() {
  bench::mode_linear();
  save_screen();
}

void mode_banked(uint32_t granularity) {
  bench::machine();
  pc::vga::set_vesa_config({granularity, false});
  bench::int10(0x4F02, 0x101);
  draw_state = draw_state_t{};
  draw_target::banked(640, 480, 640, 582, 0xA0000).make_current();
  draw_state.read_base = 0xA0000;
  draw_state.granularity = int16_t(granularity);
  draw_state.bank_step = int16_t(64 / granularity);
  save_screen();
}

// A linear surface of w x h made current, as screenbase::on does.
struct Surface {
  std::vector<uint8_t> block;
  gfx_surface s;
  Surface(uint16_t w, uint16_t h) : block(size_t(w) * h) {
    for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 7 + (i >> 9));
    s.width = s.bytes_per_line = w;
    s.height = h;
    s.type = MODEL_LINEAR;
    for (auto& p : s.planes) p = block.data();
  }
  void on() {
    draw_target::host(MODEL_LINEAR, s.planes, s.width, s.height, s.width, uint32_t(block.size())).make_current();
  }
};

// ---------------------------------------------------------------- the pictures and their checks
// Painted into the picture through the device's own view (planes, chain-4 stores, linear memory)
// before a benchmark draws.
uint8_t pattern(int x, int y) { return uint8_t(x * 3 + y * 5 + 1); }

enum class Screen { ModeX, Chained, Banked };

void paint(Screen s) {
  switch (s) {
    case Screen::ModeX:
      for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) pc::vga::plane(x & 3)[y * 80 + x / 4] = pattern(x, y);
      break;
    case Screen::Chained:
      for (uint32_t y = 0; y < 200; ++y)
        for (uint32_t x = 0; x < 320; ++x)
          pc::vga::write8(pc::vga::kWindowFirst + y * 320 + x, pattern(int(x), int(y)));
      break;
    case Screen::Banked:
      for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) pc::vga::svga_memory()[y * 640 + x] = pattern(x, y);
      break;
  }
  bench::index_palette();
}

void paint(std::vector<uint8_t>& block, int w, int h) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) block[size_t(y) * size_t(w) + size_t(x)] = pattern(x, y);
}

struct Rect {
  int x, y, w, h;
  bool has(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// The picture after filling r with colour c: c inside, the pattern outside.
auto filled(Rect r, uint8_t c) {
  return [r, c](int x, int y) { return r.has(x, y) ? c : pattern(x, y); };
}

// ---------------------------------------------------------------- fills
// Fills r with a new colour each time; returns the last colour.
uint8_t fill(benchmark::State& state, Rect r) {
  uint8_t c = 0;
  for (auto _ : state) {
    gfx_fill_rect(r.x, r.y, r.w, r.h, ++c);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * r.w * r.h);
  return c;
}

void fill_screen(benchmark::State& state, Screen s, Rect r, int w, int h) {
  paint(s);
  const uint8_t c = fill(state, r);
  bench::check_shown(state, w, h, filled(r, c));
}

void fill_surface(benchmark::State& state, Rect r) {
  mode_linear();
  Surface sb(320, 200);
  paint(sb.block, 320, 200);
  sb.on();
  const uint8_t c = fill(state, r);
  bench::check_pixels(state, sb.block.data(), 320, 200, 320, filled(r, c));
}

constexpr Rect kFull{0, 0, 320, 200};
constexpr Rect kInset{1, 1, 318, 198};

void BM_Memset(benchmark::State& state) {
  std::vector<uint8_t> buf(size_t(state.range(0)));
  uint8_t c = 0;
  for (auto _ : state) {
    std::memset(buf.data(), ++c, buf.size());
    benchmark::DoNotOptimize(buf.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Memset)->Arg(64000)->Arg(62964)->Arg(307200);

void BM_Memcpy(benchmark::State& state) { bench::memcpy_bytes(state); }
BENCHMARK(BM_Memcpy)->Arg(64000);

void BM_FillRect_ModeX(benchmark::State& state) {
  mode_x();
  fill_screen(state, Screen::ModeX, kFull, 320, 200);
}
BENCHMARK(BM_FillRect_ModeX);

void BM_FillRect_Chained(benchmark::State& state) {
  mode_linear();
  fill_screen(state, Screen::Chained, kFull, 320, 200);
}
BENCHMARK(BM_FillRect_Chained);

void BM_FillRect_LinearSurface(benchmark::State& state) { fill_surface(state, kFull); }
BENCHMARK(BM_FillRect_LinearSurface);

void BM_FillRect_Banked(benchmark::State& state) {
  mode_banked(uint32_t(state.range(0)));
  fill_screen(state, Screen::Banked, Rect{0, 0, 640, 480}, 640, 480);
}
BENCHMARK(BM_FillRect_Banked)->Arg(64)->Arg(4);

// The screen less a one-pixel border: (1, 1, 318, 198), 62,964 bytes.
void BM_FillInset_ModeX(benchmark::State& state) {
  mode_x();
  fill_screen(state, Screen::ModeX, kInset, 320, 200);
}
BENCHMARK(BM_FillInset_ModeX);

void BM_FillInset_Chained(benchmark::State& state) {
  mode_linear();
  fill_screen(state, Screen::Chained, kInset, 320, 200);
}
BENCHMARK(BM_FillInset_Chained);

void BM_FillInset_LinearSurface(benchmark::State& state) { fill_surface(state, kInset); }
BENCHMARK(BM_FillInset_LinearSurface);

void BM_FillInset_Banked(benchmark::State& state) {
  mode_banked(uint32_t(state.range(0)));
  fill_screen(state, Screen::Banked, Rect{1, 1, 638, 478}, 640, 480);
}
BENCHMARK(BM_FillInset_Banked)->Arg(64)->Arg(4);

// ---------------------------------------------------------------- short runs
// One run on each of the 200 lines, 1 to 16 pixels long, starting at a column whose remainder mod 4
// is the argument (so every end column mod 4 occurs too).
std::vector<Rect> short_runs(int mod) {
  std::vector<Rect> runs;
  for (int y = 0; y < 200; ++y) runs.push_back(Rect{(y * 37) % 70 * 4 + mod, y, 1 + (y * 7) % 16, 1});
  return runs;
}

int64_t run_bytes(const std::vector<Rect>& runs) {
  int64_t n = 0;
  for (const Rect& r : runs) n += r.w;
  return n;
}

// Draws the runs with a new colour each time; returns the last colour.
uint8_t draw_runs(benchmark::State& state, const std::vector<Rect>& runs) {
  uint8_t c = 0;
  for (auto _ : state) {
    ++c;
    for (const Rect& r : runs) gfx_hline(c, r.x, r.x + r.w - 1, r.y);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * run_bytes(runs));
  return c;
}

auto drawn(const std::vector<Rect>& runs, uint8_t c) {
  return [&runs, c](int x, int y) { return runs[size_t(y)].has(x, y) ? c : pattern(x, y); };
}

void BM_ShortRuns_Memset(benchmark::State& state) {
  const std::vector<Rect> runs = short_runs(int(state.range(0)));
  std::vector<uint8_t> buf(320 * 200);
  uint8_t c = 0;
  for (auto _ : state) {
    ++c;
    for (const Rect& r : runs) std::memset(buf.data() + r.y * 320 + r.x, c, size_t(r.w));
    benchmark::DoNotOptimize(buf.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * run_bytes(runs));
}
BENCHMARK(BM_ShortRuns_Memset)->ArgName("mod4")->DenseRange(0, 3);

void BM_ShortRuns_ModeX(benchmark::State& state) {
  mode_x();
  paint(Screen::ModeX);
  const std::vector<Rect> runs = short_runs(int(state.range(0)));
  bench::check_shown(state, 320, 200, drawn(runs, draw_runs(state, runs)));
}
BENCHMARK(BM_ShortRuns_ModeX)->ArgName("mod4")->DenseRange(0, 3);

void BM_ShortRuns_Chained(benchmark::State& state) {
  mode_linear();
  paint(Screen::Chained);
  const std::vector<Rect> runs = short_runs(int(state.range(0)));
  bench::check_shown(state, 320, 200, drawn(runs, draw_runs(state, runs)));
}
BENCHMARK(BM_ShortRuns_Chained)->ArgName("mod4")->DenseRange(0, 3);

void BM_ShortRuns_LinearSurface(benchmark::State& state) {
  mode_linear();
  Surface sb(320, 200);
  paint(sb.block, 320, 200);
  sb.on();
  const std::vector<Rect> runs = short_runs(int(state.range(0)));
  const uint8_t c = draw_runs(state, runs);
  bench::check_pixels(state, sb.block.data(), 320, 200, 320, drawn(runs, c));
}
BENCHMARK(BM_ShortRuns_LinearSurface)->ArgName("mod4")->DenseRange(0, 3);

// ---------------------------------------------------------------- copies
// The source's pixel (x, y), linear or in four planes.
uint8_t source_pixel(const gfx_surface& s, int x, int y) {
  if (s.type == MODEL_PLANES) return s.planes[x & 3][y * s.bytes_per_line + x / 4];
  return s.planes[0][y * s.bytes_per_line + x];
}

// w x h is the screen's picture: the copy at its top left, the pattern beside it.
void copy_to_screen(benchmark::State& state, const gfx_surface& s, Screen screen, int w = 320, int h = 200) {
  paint(screen);
  for (auto _ : state) {
    gfx_put_screenbase(0, 0, 320, 200, 0, 0, s);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
  bench::check_shown(state, w, h,
                     [&s](int x, int y) { return x < 320 && y < 200 ? source_pixel(s, x, y) : pattern(x, y); });
}

void BM_Copy_ModeX_FromLinear(benchmark::State& state) {
  mode_x();
  Surface sb(320, 200);
  copy_to_screen(state, sb.s, Screen::ModeX);
}
BENCHMARK(BM_Copy_ModeX_FromLinear);

void BM_Copy_ModeX_FromPlanar(benchmark::State& state) {
  mode_x();
  Surface sb(320, 200);
  sb.s.type = MODEL_PLANES;
  sb.s.bytes_per_line = 80;
  for (int p = 0; p < 4; ++p) sb.s.planes[p] = sb.block.data() + p * 16000;
  copy_to_screen(state, sb.s, Screen::ModeX);
}
BENCHMARK(BM_Copy_ModeX_FromPlanar);

void BM_Copy_Chained(benchmark::State& state) {
  mode_linear();
  Surface sb(320, 200);
  copy_to_screen(state, sb.s, Screen::Chained);
}
BENCHMARK(BM_Copy_Chained);

void BM_Copy_Banked(benchmark::State& state) {
  mode_banked(uint32_t(state.range(0)));
  Surface sb(320, 200);
  copy_to_screen(state, sb.s, Screen::Banked, 640, 480);
}
BENCHMARK(BM_Copy_Banked)->Arg(64)->Arg(4);

}  // namespace
