// Drawing speed: a full-screen gfx_fill_rect and a 320x200 copy to the screen (gfx_put_screenbase)
// in mode X, the chained linear mode, on a linear off-screen surface and in the banked VESA mode,
// beside memset and memcpy of the same number of bytes. Targets: linear within twice memset/memcpy,
// mode X and banked within eight times.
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

void fill_screen(benchmark::State& state, int w, int h) {
  uint8_t c = 0;
  for (auto _ : state) {
    gfx_fill_rect(0, 0, w, h, ++c);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * w * h);
}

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
BENCHMARK(BM_Memset)->Arg(64000)->Arg(307200);

void BM_Memcpy(benchmark::State& state) { bench::memcpy_bytes(state); }
BENCHMARK(BM_Memcpy)->Arg(64000);

void BM_FillRect_ModeX(benchmark::State& state) {
  mode_x();
  fill_screen(state, 320, 200);
}
BENCHMARK(BM_FillRect_ModeX);

void BM_FillRect_Chained(benchmark::State& state) {
  mode_linear();
  fill_screen(state, 320, 200);
}
BENCHMARK(BM_FillRect_Chained);

void BM_FillRect_LinearSurface(benchmark::State& state) {
  mode_linear();
  Surface sb(320, 200);
  sb.on();
  fill_screen(state, 320, 200);
}
BENCHMARK(BM_FillRect_LinearSurface);

void BM_FillRect_Banked(benchmark::State& state) {
  mode_banked(uint32_t(state.range(0)));
  fill_screen(state, 640, 480);
}
BENCHMARK(BM_FillRect_Banked)->Arg(64)->Arg(4);

void copy_to_screen(benchmark::State& state, const gfx_surface& s) {
  for (auto _ : state) {
    gfx_put_screenbase(0, 0, 320, 200, 0, 0, s);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
}

void BM_Copy_ModeX_FromLinear(benchmark::State& state) {
  mode_x();
  Surface sb(320, 200);
  copy_to_screen(state, sb.s);
}
BENCHMARK(BM_Copy_ModeX_FromLinear);

void BM_Copy_ModeX_FromPlanar(benchmark::State& state) {
  mode_x();
  Surface sb(320, 200);
  sb.s.type = MODEL_PLANES;
  sb.s.bytes_per_line = 80;
  for (int p = 0; p < 4; ++p) sb.s.planes[p] = sb.block.data() + p * 16000;
  copy_to_screen(state, sb.s);
}
BENCHMARK(BM_Copy_ModeX_FromPlanar);

void BM_Copy_Chained(benchmark::State& state) {
  mode_linear();
  Surface sb(320, 200);
  copy_to_screen(state, sb.s);
}
BENCHMARK(BM_Copy_Chained);

void BM_Copy_Banked(benchmark::State& state) {
  mode_banked(uint32_t(state.range(0)));
  Surface sb(320, 200);
  copy_to_screen(state, sb.s);
}
BENCHMARK(BM_Copy_Banked)->Arg(64)->Arg(4);

}  // namespace
