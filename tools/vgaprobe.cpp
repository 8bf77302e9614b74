// vgaprobe: looks at the virtual PC's timer and video devices from the outside.
//   vgaprobe --timer --irqs N [--frame-mode]   the engine timer for N interrupts:
//                                              prints "bios_ticks=T frames=F"
//   vgaprobe --mode13 --png FILE               mode 13h through int 10h, a test pattern, the frame
//   vgaprobe --modex --png FILE                the same pattern in unchained 320x200 (mode X)
//   vgaprobe --window [--seconds S]            the mode 13h pattern in a window for S seconds
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "aniscr/rtime.h"
#include "platform/irq.h"
#include "platform/pc.h"
#include "platform/present.h"
#include "platform/vga.h"

namespace {

int usage() {
  std::fputs(
      "usage: vgaprobe --timer --irqs N [--frame-mode]\n"
      "       vgaprobe --mode13 --png FILE\n"
      "       vgaprobe --modex --png FILE\n"
      "       vgaprobe --window [--seconds S]\n",
      stderr);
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

int window(double seconds) {
  pc::set_deterministic(false);
  pc::display::set_window_wanted(true);
  draw_mode13();
  if (!pc::window::is_open()) {
    std::fputs("vgaprobe: no window could be opened\n", stderr);
    return 1;
  }
  pc::run_until(pc::now() + uint64_t(seconds * pc::kPitHz));
  pc::window::close();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string what, png;
  long irqs = -1;
  bool frame_mode = false;
  double seconds = 5;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--timer" || a == "--mode13" || a == "--modex" || a == "--window") what = a;
    else if (a == "--frame-mode") frame_mode = true;
    else if (a == "--irqs" && i + 1 < argc) irqs = std::strtol(argv[++i], nullptr, 10);
    else if (a == "--png" && i + 1 < argc) png = argv[++i];
    else if (a == "--seconds" && i + 1 < argc) seconds = std::strtod(argv[++i], nullptr);
    else return usage();
  }
  pc::boot();
  if (what == "--window") return window(seconds);
  pc::set_deterministic(true);
  pc::display::set_window_wanted(false);
  if (what == "--timer" && irqs >= 0) return timer(irqs, frame_mode);
  if ((what == "--mode13" || what == "--modex") && !png.empty()) {
    if (what == "--mode13") draw_mode13();
    else draw_modex();
    return write_frame(png.c_str());
  }
  return usage();
}
