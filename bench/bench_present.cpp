// Presentation speed: decoding a 320x200 (chained and unchained) and a 1024x768 VESA picture into
// 32-bit pixels, beside SDL2's own conversion of the same 8-bit picture (SDL_BlitSurface from a
// palettised surface to an ARGB8888 one). Target: presentation at least as fast as SDL's blit. The
// chained picture is presented both as the planes hold it and as chained drawing keeps it (linear).
// Each benchmark checks its frame once, pixel by pixel, against the picture and the palette.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/bench_common.h"
#include "platform/pc.h"
#include "platform/present.h"
#include "platform/vga.h"

#if ZEMO_BENCH_SDL
#include <SDL.h>
#endif

namespace {

uint8_t pixel(int x, int y) { return uint8_t(x * 7 + y * 13 + ((x * y) >> 3)); }

using bench::int10;
using bench::machine;

void palette() {
  for (int i = 0; i < 256; ++i) pc::vga::set_dac(uint8_t(i), uint8_t(i >> 2), uint8_t((i * 5) & 63), uint8_t(63 - (i >> 2)));
}

// The colour the palette gives pixel (x, y).
uint32_t colour(int x, int y) {
  const uint8_t i = pixel(x, y);
  using pc::video::dac_to_8bit;
  return 0xFF000000u | dac_to_8bit(uint8_t(i >> 2)) << 16 | dac_to_8bit(uint8_t((i * 5) & 63)) << 8 |
         dac_to_8bit(uint8_t(63 - (i >> 2)));
}

void mode13() {
  machine();
  int10(0x0013);
  palette();
  for (uint32_t y = 0; y < 200; ++y)
    for (uint32_t x = 0; x < 320; ++x) pc::vga::write8(pc::vga::kWindowFirst + y * 320 + x, pixel(int(x), int(y)));
  pc::vga::plane(0);   // the chained bytes in their planes
}

// The same picture as one chained run, which keeps the chained bytes linear.
void mode13_linear() {
  machine();
  int10(0x0013);
  palette();
  std::vector<uint8_t> picture(64000);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) picture[size_t(y) * 320 + size_t(x)] = pixel(x, y);
  pc::vga::write_block(pc::vga::kWindowFirst, picture.data(), picture.size());
}

void modex() {
  machine();
  int10(0x0013);
  pc::outpw(0x3C4, 0x0604);
  pc::outpw(0x3D4, 0x0E11);
  pc::outpw(0x3D4, 0x0014);
  pc::outpw(0x3D4, 0xE317);
  palette();
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) pc::vga::plane(x & 3)[y * 80 + x / 4] = pixel(x, y);
}

void vesa1024() {
  machine();
  int10(0x4F02, 0x105);
  palette();
  uint8_t* mem = pc::vga::svga_memory();
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 1024; ++x) mem[y * 1024 + x] = pixel(x, y);
}

void present(benchmark::State& state, void (*setup)(), int w, int h) {
  setup();
  pc::video::Frame f;
  pc::video::present(f);
  if (f.width != w || f.height != h) state.SkipWithError("unexpected picture size");
  for (auto _ : state) {
    pc::video::present(f);
    benchmark::DoNotOptimize(f.pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * w * h);
  for (int y = 0; y < h && f.width == w && f.height == h; ++y)
    for (int x = 0; x < w; ++x)
      if (f.at(x, y) != colour(x, y)) {
        char msg[64];
        std::snprintf(msg, sizeof msg, "wrong pixel at (%d, %d)", x, y);
        state.SkipWithError(msg);
        return;
      }
}

void BM_Present_Mode13h_320x200(benchmark::State& s) { present(s, mode13, 320, 200); }
void BM_Present_Mode13hLinear_320x200(benchmark::State& s) { present(s, mode13_linear, 320, 200); }
void BM_Present_ModeX_320x200(benchmark::State& s) { present(s, modex, 320, 200); }
void BM_Present_Vesa_1024x768(benchmark::State& s) { present(s, vesa1024, 1024, 768); }
BENCHMARK(BM_Present_Mode13h_320x200);
BENCHMARK(BM_Present_Mode13hLinear_320x200);
BENCHMARK(BM_Present_ModeX_320x200);
BENCHMARK(BM_Present_Vesa_1024x768);

#if ZEMO_BENCH_SDL
// The same 8-bit picture and palette as an SDL surface, blitted to ARGB8888.
void sdl_blit(benchmark::State& state, int w, int h) {
  SDL_Surface* src = SDL_CreateRGBSurfaceWithFormat(0, w, h, 8, SDL_PIXELFORMAT_INDEX8);
  SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!src || !dst) {
    state.SkipWithError("SDL surfaces");
    return;
  }
  SDL_Color colours[256];
  for (int i = 0; i < 256; ++i) {
    const uint8_t r = uint8_t(i >> 2), g = uint8_t((i * 5) & 63), b = uint8_t(63 - (i >> 2));
    colours[i] = SDL_Color{uint8_t(r << 2 | r >> 4), uint8_t(g << 2 | g >> 4), uint8_t(b << 2 | b >> 4), 255};
  }
  SDL_SetPaletteColors(src->format->palette, colours, 0, 256);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = static_cast<uint8_t*>(src->pixels) + y * src->pitch;
    for (int x = 0; x < w; ++x) row[x] = pixel(x, y);
  }
  for (auto _ : state) {
    SDL_BlitSurface(src, nullptr, dst, nullptr);
    benchmark::DoNotOptimize(dst->pixels);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * w * h);
  SDL_FreeSurface(src);
  SDL_FreeSurface(dst);
}

void BM_SdlBlit_320x200(benchmark::State& s) { sdl_blit(s, 320, 200); }
void BM_SdlBlit_1024x768(benchmark::State& s) { sdl_blit(s, 1024, 768); }
BENCHMARK(BM_SdlBlit_320x200);
BENCHMARK(BM_SdlBlit_1024x768);
#endif

}  // namespace
