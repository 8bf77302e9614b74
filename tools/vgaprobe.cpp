// vgaprobe: looks at the virtual PC's timer and video devices from the outside.
//   vgaprobe --timer --irqs N [--frame-mode]   the engine timer for N interrupts:
//                                              prints "bios_ticks=T frames=F"
//   vgaprobe --mode13 --png FILE               mode 13h through int 10h, a test pattern, the frame
//   vgaprobe --modex --png FILE                the same pattern in unchained 320x200 (mode X)
//   vgaprobe --window [--seconds S]            the mode 13h pattern in a window for S seconds
//   vgaprobe --mode N [--shapes] [--granularity K] [--split-windows] --png FILE
//                                              engine video mode N (0..15) through set_video_mode, with
//                                              the shape script drawn by the engine's primitives; K and
//                                              the split windows choose the VESA window layout
// Numbers are whole decimal numbers. Errors go to standard error, status 1; a usage error has status 2.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "aniscr/rtime.h"
#include "engine/core/qzstdfnc.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzmode.h"
#include "engine/video/qzpal.h"
#include "platform/irq.h"
#include "platform/pc.h"
#include "platform/present.h"
#include "platform/vga.h"
#include "tools/tool_common.h"

namespace {

const char* const kUsage =
    "usage: vgaprobe --timer --irqs N [--frame-mode]   the engine timer for N interrupts\n"
    "       vgaprobe --mode13 --png FILE               a test pattern in mode 13h, as PNG\n"
    "       vgaprobe --modex --png FILE                the same pattern in mode X\n"
    "       vgaprobe --window [--seconds S]            the pattern in a window for S seconds (5)\n"
    "       vgaprobe --mode N [--shapes] [--granularity 64|16|4] [--split-windows] --png FILE\n"
    "                                                  engine video mode N (0..15), as PNG\n"
    "       vgaprobe --help\n"
    "The window ends after S seconds or with its close button.\n";

const char* tool_name() { return "vgaprobe"; }

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// The test pattern: diagonal colour bands, a frame of colour 255 round the edge, and a block of
// 16 x 16 swatches in the middle, so that any shift, stretch or plane mix-up shows.
uint8_t pattern(int x, int y) {
  if (x == 0 || y == 0 || x == 319 || y == 199) return 255;
  if (x >= 96 && x < 224 && y >= 36 && y < 164) return uint8_t(((y - 36) / 8) * 16 + (x - 96) / 8);
  return uint8_t((x + 2 * y) / 3);
}

void load_pattern_palette() {
  pc::outp(0x3C8, 0);
  for (int i = 0; i < 256; ++i) {
    pc::outp(0x3C9, uint8_t(i >> 2));
    pc::outp(0x3C9, uint8_t((i * 5) & 63));
    pc::outp(0x3C9, uint8_t(63 - (i >> 2)));
  }
}

void set_mode13() {
  pc::Regs r;
  r.eax = 0x0013;
  pc::int86(0x10, r);
}

void draw_mode13() {
  set_mode13();
  load_pattern_palette();
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) pc::vga::write8(pc::vga::kWindowFirst + uint32_t(y * 320 + x), pattern(x, y));
}

void draw_modex() {
  set_mode13();
  // Unchained: chain-4 off, doubleword addressing off, byte mode; 80 bytes a line in each plane.
  pc::outpw(0x3C4, 0x0604);
  pc::outp(0x3D4, 0x11);
  pc::outp(0x3D5, uint8_t(pc::inp(0x3D5) & 0x7F));
  pc::outpw(0x3D4, 0x0014);
  pc::outpw(0x3D4, 0xE317);
  pc::outpw(0x3D4, 0x2813);
  load_pattern_palette();
  for (int p = 0; p < 4; ++p) {
    pc::outpw(0x3C4, uint16_t((1u << p) << 8 | 0x02));
    for (int y = 0; y < 200; ++y)
      for (int x = p; x < 320; x += 4) pc::vga::write8(pc::vga::kWindowFirst + uint32_t(y * 80 + x / 4), pattern(x, y));
  }
}

int write_frame(const char* path) {
  if (!pc::display::save_png(path)) {
    std::fprintf(stderr, "vgaprobe: cannot write %s\n", path);
    return 1;
  }
  pc::video::Frame f;
  pc::video::present(f);
  std::printf("%dx%d %s\n", f.width, f.height, path);
  return 0;
}

// The shape script: a clear, an outline, fills, horizontal and vertical lines with every end
// column modulo 4 and both end orders, signed line lengths and pixels, all inside 320 x 200 so that
// every mode shows the same picture.
void draw_shapes(int w, int h) {
  gfx_clear();
  draw_rectangle(0, 0, 320, 200, 255);
  for (int i = 0; i < 8; ++i) gfx_fill_rect(4 + 39 * i, 4, 35 - i, 30 + 3 * i, uint8_t(32 + 24 * i));
  for (int i = 0; i < 16; ++i) {
    const int x0 = 5 + i, x1 = 5 + i + (i % 7);
    gfx_hline(uint8_t(100 + i), i % 2 ? x1 : x0, i % 2 ? x0 : x1, 70 + i);
    gfx_vline(40 + 3 * i, i % 2 ? 100 : 70, i % 2 ? 70 + i : 100 - i, uint8_t(140 + i));
  }
  gfx_hline(7, 1, 318, 110);
  gfx_fill_rect(100, 120, 161, 50, 12);
  gfx_fill_rect(101, 121, 0, 10, 200);   // draws nothing
  draw_rectangle(110, 125, 60, 30, 250);
  draw_hv_line(200, 140, -13, 0, 230);
  draw_hv_line(210, 140, 13, 1, 231);
  draw_hv_line(220, 160, -9, 1, 232);
  for (int y = 180; y < 196; y += 3)
    for (int x = 10 + (y % 4); x < 310; x += 7) gfx_put_pixel(x, y, uint8_t(x ^ y));
  // Right of the script on the VESA screens, a band over the first 64 KB window end.
  if (w > 320 && h > 200) gfx_fill_rect(320, 65536 / w - 5, w - 320, 20, 77);
}

// Mode N through the engine's graphics start-up; the frame as the mode and the script leave it.
int engine_mode(int mode, bool shapes, uint32_t granularity, bool split, const std::string& png) {
  if (mode < 0 || mode >= VIDEO_MODES || (granularity != 64 && granularity != 16 && granularity != 4)) return usage();
  pc::vga::set_vesa_config({granularity, split});
  // The library's debug log goes to a directory of its own, not into the caller's.
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("vgaprobe-" + std::to_string(std::random_device{}()));
  std::error_code ec;
  fs::create_directories(dir, ec);
  pc::dos::set_root(dir.string());
  pc::dos::chdir("C:\\");
  pc::set_console_sink([](std::string_view) {});   // the library's start-up lines
  vexil_lib_init(1, nullptr, nullptr);
  pc::set_console_sink(nullptr);
  graphics_init(int16_t(mode), 0);
  palette p = palette::palette_fixed(0);
  for (int i = 0; i < 256; ++i) {
    p.colours[3 * i] = uint8_t(i >> 2);
    p.colours[3 * i + 1] = uint8_t((i * 5) & 63);
    p.colours[3 * i + 2] = uint8_t(63 - (i >> 2));
  }
  p.set();
  if (shapes) draw_shapes(int(draw_state.screen_width), int(draw_state.screen_height));
  const int status = write_frame(png.c_str());
  fs::remove_all(dir, ec);
  return status;
}

int timer(long irqs, bool frame_mode) {
  int_prep();
  int_on();
  if (frame_mode) ani_int_on();
  const uint32_t ticks0 = pc::peek32(pc::kBiosTickCount);
  const uint64_t irq0 = pc::irq::delivered(0);
  long frames = 0;
  while (pc::irq::delivered(0) - irq0 < uint64_t(irqs)) {
    const uint64_t edge = pc::irq::pit_next_edge();
    if (edge == UINT64_MAX) break;
    pc::run_until(edge);
    if (frame_due_ptr->exchange(0)) ++frames;
  }
  const uint32_t ticks = pc::peek32(pc::kBiosTickCount) - ticks0;
  int_kill();
  std::printf("bios_ticks=%u frames=%ld\n", ticks, frames);
  return 0;
}

int window(long seconds) {
  pc::set_deterministic(false);
  pc::display::set_window_wanted(true);
  draw_mode13();
  if (!pc::window::is_open()) {
    std::fputs("vgaprobe: no window could be opened\n", stderr);
    return 1;
  }
  pc::run_until(pc::now() + uint64_t(seconds) * pc::kPitHz);
  pc::window::close();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string what, png;
  long irqs = -1;
  bool frame_mode = false;
  long seconds = 5;
  long mode = -1, granularity = 64;
  bool shapes = false, split = false;
  // A number option's value, refused (usage, status 2) unless a whole number within its range.
  const auto number = [&](int& i, long lo, long hi, long& out) {
    if (parse_number(argv[++i], lo, hi, out)) return true;
    std::fprintf(stderr, "vgaprobe: %s wants a number from %ld to %ld, not %s\n", argv[i - 1], lo, hi, argv[i]);
    return false;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--timer" || a == "--mode13" || a == "--modex" || a == "--window") what = a;
    else if (a == "--mode" && i + 1 < argc) {
      what = a;
      if (!number(i, 0, VIDEO_MODES - 1, mode)) return usage();
    } else if (a == "--shapes") shapes = true;
    else if (a == "--granularity" && i + 1 < argc) {
      if (!number(i, 1, 64, granularity)) return usage();
    } else if (a == "--split-windows") split = true;
    else if (a == "--frame-mode") frame_mode = true;
    else if (a == "--irqs" && i + 1 < argc) {
      if (!number(i, 0, 100000000, irqs)) return usage();
    } else if (a == "--png" && i + 1 < argc) png = argv[++i];
    else if (a == "--seconds" && i + 1 < argc) {
      if (!number(i, 0, 3600, seconds)) return usage();
    } else return usage();
  }
  if (!png.empty()) check_output_path(png);
  pc::boot();
  if (what == "--window") return window(seconds);
  pc::set_deterministic(true);
  pc::display::set_window_wanted(false);
  if (what == "--timer" && irqs >= 0) return timer(irqs, frame_mode);
  if (what == "--mode" && !png.empty()) return engine_mode(int(mode), shapes, uint32_t(granularity), split, png);
  if ((what == "--mode13" || what == "--modex") && !png.empty()) {
    if (what == "--mode13") draw_mode13();
    else draw_modex();
    return write_frame(png.c_str());
  }
  return usage();
}
