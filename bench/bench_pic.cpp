// Loading a 320 x 200 QZP picture (type 12, RLE chunky) into a linear surface, beside memcpy of the
// same 64000 bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/core/qzerror.h"
#include "engine/core/qzstdfnc.h"
#include "engine/video/qzpic.h"
#include "engine/video/qzscrn.h"
#include "platform/pc.h"

namespace fs = std::filesystem;

namespace {

// Paints a test picture, saves it once through SCR_save_pic and times SCR_read_pic_body loading it
// back, with a plain copy between the two surfaces as the yardstick. Both benchmarks share one
// fixture, built on first use, and write to the same target surface. The loaded pixels are
// compared with the source after the timed loop.
constexpr int kW = 320, kH = 200;

// A screen of the kind the game shows: flat areas, gradients and some noise.
void paint(uint8_t* p) {
  std::mt19937 g(7);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // The middle band holds a value for 8 pixels (x 0 to 7 give 40, x 319 gives 79); in the
      // bottom band neighbouring pixels always differ, so it has no runs.
      uint8_t c = uint8_t(y < 60 ? 17 : y < 140 ? 40 + x / 8 : 100 + (x + y) % 3);
      if (x > 200 && y > 80 && y < 180) c = uint8_t(g() & 0xFF);
      p[y * kW + x] = c;
    }
}

struct picture_file {
  fs::path dir;
  std::FILE* f = nullptr;
  screenbase source, target;

  picture_file() {
    pc::boot();
    pc::set_deterministic(true);
    dir = fs::temp_directory_path() / ("bench-pic-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    pc::dos::set_root(dir.string());
    pc::dos::chdir("C:\\");
    vexil_lib_init(SEVERE_EXIT_LEVEL, nullptr, nullptr);
    vexil_lib.debug_mode = DEBUG_OFF;
    source.generate(kW, kH, SCREEN_LINEAR);
    target.generate(kW, kH, SCREEN_LINEAR);
    paint(source.planes[0]);
    f = pc::dos::fopen("C:\\BENCH.QZP", "w+b");
    // SCR_save_pic takes no surface argument, so source has to be switched on around the call.
    source.on();
    SCR_save_pic(0, 0, kW, kH, f, 0);
    source.off();
  }
  ~picture_file() {
    std::fclose(f);
    std::error_code ec;
    // The error_code overload reports a failure without throwing, which matters in a destructor.
    fs::remove_all(dir, ec);
  }
};

picture_file& file() {
  static picture_file p;
  return p;
}

void BM_QzpType12IntoLinearSurface(benchmark::State& state) {
  picture_file& p = file();
  p.target.on();
  for (auto _ : state) {
    // The save or the load before has moved the file position, so each load starts from the head
    // again.
    std::rewind(p.f);
    benchmark::DoNotOptimize(SCR_read_pic_body(0, 0, p.f));
    benchmark::ClobberMemory();
  }
  p.target.off();
  if (std::memcmp(p.target.planes[0], p.source.planes[0], size_t(kW) * kH) != 0) state.SkipWithError("wrong pixels");
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH);
}
BENCHMARK(BM_QzpType12IntoLinearSurface);

void BM_MemcpySameBytes(benchmark::State& state) {
  picture_file& p = file();
  for (auto _ : state) {
    std::memcpy(p.target.planes[0], p.source.planes[0], size_t(kW) * kH);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH);
}
BENCHMARK(BM_MemcpySameBytes);

}  // namespace
