// The video BIOS, interrupt 10h: the text and 256-colour mode sets, the DAC and attribute palette
// functions, and the VESA BIOS extension for the 256-colour SVGA modes.
#include <algorithm>
#include <cstring>

#include "platform/bus.h"
#include "platform/pc.h"
#include "platform/present.h"
#include "platform/vga.h"

namespace pc::video_bios {
namespace {

// ---------------------------------------------------------------- standard register sets
constexpr vga::ModeRegisters kMode03 = {
    0x67,
    {0x03, 0x00, 0x03, 0x00, 0x02},
    {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
     0x0C, 0x00, 0x0F, 0x08, 0x00},
};

constexpr vga::ModeRegisters kMode13 = {
    0x63,
    {0x03, 0x01, 0x0F, 0x00, 0x0E},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
     0x41, 0x00, 0x0F, 0x00, 0x00},
};

// The 640x480 timing that the SVGA modes start from; the display sizes are set per mode.
constexpr vga::ModeRegisters kSvgaBase = {
    0xE3,
    {0x03, 0x01, 0x0F, 0x00, 0x0E},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00, 0x40, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0xEA, 0x8C, 0xDF, 0x50, 0x40, 0xE7, 0x04, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
     0x41, 0x00, 0x0F, 0x00, 0x00},
};

// Widths here are multiples of 8 and heights at most 1024. set_svga_mode relies on both: it
// divides the width by 8 without a remainder check, and it stores height - 1 in ten bits.
struct SvgaMode {
  uint16_t number, width, height;
};
constexpr SvgaMode kSvgaModes[] = {
    {0x100, 640, 400}, {0x101, 640, 480}, {0x103, 800, 600}, {0x105, 1024, 768}, {0x107, 1280, 1024},
};

// Returns a pointer into the static table, or nullptr for a number not in it. Callers mask the
// number with 0x1FF first, because the flag bits above it would otherwise prevent a match.
const SvgaMode* find_svga_mode(uint16_t number) {
  for (const SvgaMode& m : kSvgaModes)
    if (m.number == number) return &m;
  return nullptr;
}

// The answers of the VESA calls in AX: AL = 4Fh says the function is supported, AH carries the
// status.
constexpr uint16_t kVesaOk = 0x004F;
constexpr uint16_t kVesaFailed = 0x014F;
constexpr uint16_t kVesaNotNow = 0x024F;   // not possible in the current configuration

// Non-zero values come from kSvgaModes alone, so 4F06h can look the mode up again without a null
// check. Zero also makes 4F06h and 4F07h refuse.
uint16_t g_vesa_mode = 0;                  // the SVGA mode set through 4F02h, 0 in a VGA mode
// Kept as the caller gave them, so 4F07h with BL = 01h returns the same x and y without working
// back from the CRTC registers. Each successful mode set clears them.
uint16_t g_start_x = 0, g_start_y = 0;     // the display start 4F07h set last

// ---------------------------------------------------------------- palettes
// The 64 colours of the text modes: bits 0..2 blue, green, red at 2/3, bits 3..5 at 1/3.
void ega_colour(int c, uint8_t rgb[3]) {
  // A strong bit adds 42 and a weak one 21, so both together reach 63, the top of the 6-bit DAC.
  // Example: c = 0x14 has bit 2 (strong red) and bit 4 (weak green), which gives 42, 21, 0, a
  // brown.
  rgb[0] = uint8_t(((c >> 2) & 1) * 42 + ((c >> 5) & 1) * 21);
  rgb[1] = uint8_t(((c >> 1) & 1) * 42 + ((c >> 4) & 1) * 21);
  rgb[2] = uint8_t((c & 1) * 42 + ((c >> 3) & 1) * 21);
}

// Entries 64 to 255 are set to black, so nothing of an earlier 256-colour palette survives the
// change to text mode.
void load_text_palette() {
  for (int i = 0; i < 256; ++i) {
    uint8_t c[3] = {0, 0, 0};
    if (i < 64) ega_colour(i, c);
    vga::set_dac(uint8_t(i), c[0], c[1], c[2]);
  }
}

// The 256-colour default: the 16 text colours, a grey ramp, 24 hues in three intensities and three
// saturations, and 8 black entries.
void load_256_palette() {
  // The same sixteen values as the attribute palette in kMode03. The 256-colour register sets map
  // attributes 0 to 15 to themselves, so here the colours have to be resolved into DAC entries 0
  // to 15 directly.
  static constexpr uint8_t kText16[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                          0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  static constexpr uint8_t kGrey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  static constexpr uint8_t kHigh[3] = {63, 28, 16};
  static constexpr uint8_t kLow[3][3] = {{0, 31, 45}, {0, 14, 20}, {0, 8, 11}};
  // n runs on through all the loops: 16 text colours, 16 greys, then 3 * 3 * 6 * 4 = 216 hues end
  // at 248, and the last loop blackens 248 to 255.
  int n = 0;
  for (int i = 0; i < 16; ++i, ++n) {
    uint8_t c[3];
    ega_colour(kText16[i], c);
    vga::set_dac(uint8_t(n), c[0], c[1], c[2]);
  }
  for (int i = 0; i < 16; ++i, ++n) vga::set_dac(uint8_t(n), kGrey[i], kGrey[i], kGrey[i]);
  for (int level = 0; level < 3; ++level) {
    for (int sat = 0; sat < 3; ++sat) {
      const int hi = kHigh[level], lo = kLow[level][sat];
      uint8_t v[5];
      // Five levels from lo to hi, with + 2 rounding the quarter steps. For lo = 0 and hi = 63
      // they are 0, 16, 32, 47, 63.
      for (int k = 0; k < 5; ++k) v[k] = uint8_t(lo + ((hi - lo) * k + 2) / 4);
      const uint8_t H = uint8_t(hi), L = uint8_t(lo);
      for (int seg = 0; seg < 6; ++seg) {
        // Four of the five levels are used per segment. The fifth is the first colour of the next
        // segment, so running k to 4 would repeat it: segment 0 would end on the magenta that
        // starts segment 1.
        for (int k = 0; k < 4; ++k, ++n) {
          const uint8_t up = v[k], down = v[4 - k];
          uint8_t c[3];
          switch (seg) {
            case 0: c[0] = up, c[1] = L, c[2] = H; break;     // blue to magenta
            case 1: c[0] = H, c[1] = L, c[2] = down; break;   // magenta to red
            case 2: c[0] = H, c[1] = up, c[2] = L; break;     // red to yellow
            case 3: c[0] = down, c[1] = H, c[2] = L; break;   // yellow to green
            case 4: c[0] = L, c[1] = H, c[2] = up; break;     // green to cyan
            default: c[0] = L, c[1] = down, c[2] = H; break;  // cyan to blue
          }
          vga::set_dac(uint8_t(n), c[0], c[1], c[2]);
        }
      }
    }
  }
  for (; n < 256; ++n) vga::set_dac(uint8_t(n), 0, 0, 0);
}

// ---------------------------------------------------------------- mode sets
void bios_data(uint8_t mode, uint16_t columns, uint16_t page_size, uint8_t char_height) {
  // These are the standard BIOS data area addresses. AH=0Fh and 4F03h read the mode and column
  // count back from here, so the values must match the registers just loaded.
  poke8(0x449, mode);
  poke16(0x44A, columns);
  poke16(0x44C, page_size);
  poke16(0x44E, 0);
  for (uint32_t a = 0x450; a < 0x460; a += 2) poke16(a, 0);   // cursor positions of the eight pages
  poke8(0x462, 0);
  poke16(0x463, 0x3D4);
  // The row count is stored less one: 24 means 25 rows, for both modes.
  poke8(0x484, 24);
  poke16(0x485, char_height);
}

// Undoes what the SVGA modes add to the standard registers. A high offset byte left over from a
// wide pitch, or a moved window, would otherwise carry on into the VGA mode.
void leave_svga() {
  vga::set_svga_active(false);
  vga::set_window_position(0, 0);
  vga::set_window_position(1, 0);
  vga::set_svga_start_high(0);
  vga::set_svga_offset_high(0);
  g_vesa_mode = 0;
  g_start_x = g_start_y = 0;
}

// AH=00h. Modes other than 03h and 13h are not offered: nothing changes.
bool set_vga_mode(uint8_t al) {
  const uint8_t mode = al & 0x7F;
  const bool keep = al & 0x80;
  // The test comes before leave_svga, so a refused mode number leaves the current screen, SVGA or
  // not, as it was.
  if (mode != 0x03 && mode != 0x13) return false;
  leave_svga();
  if (mode == 0x13) {
    vga::load_mode_registers(kMode13);
    load_256_palette();
    // Bit 7 of AL asks for memory to be kept. Otherwise all four planes are cleared, since mode
    // 13h spreads neighbouring pixels over them.
    if (!keep)
      for (int p = 0; p < 4; ++p) std::memset(vga::plane(p), 0, vga::kPlaneSize);
    // 40 columns of 8 pixels make the 320 pixels of a line, and 0xFA00 is 320 * 200 = 64000 bytes.
    bios_data(mode, 40, 0xFA00, 8);
  } else {
    vga::load_mode_registers(kMode03);
    load_text_palette();
    if (!keep) {
      // Blank cells, light grey on black: characters in plane 0, attributes in plane 1.
      std::memset(vga::plane(0), 0x20, 0x8000);
      std::memset(vga::plane(1), 0x07, 0x8000);
    }
    // A page of 80 * 25 cells takes 4000 bytes; the page size is the rounded 0x1000.
    bios_data(mode, 80, 0x1000, 16);
  }
  // Called last, when registers, palette and memory are all in their new state. The argument is
  // true for the 256-colour modes.
  display::on_mode_set(mode == 0x13);
  return true;
}

// The offset counts units of 8 bytes, its low byte in CRTC register 13h and the rest in the SVGA
// extension. At 640 bytes per line the register holds 80.
uint32_t svga_pitch() { return ((uint32_t(vga::svga_offset_high()) << 8) | vga::crtc(0x13)) * 8; }

// The pitch must be a multiple of 8, or the remainder is lost; 4F06h rounds before calling. A
// pitch of 2048 is 256 units: low byte 0, high byte 1.
void set_svga_pitch(uint32_t pitch) {
  const uint32_t units = pitch / 8;
  vga::set_crtc(0x13, uint8_t(units));
  vga::set_svga_offset_high(uint8_t(units >> 8));
}

bool set_svga_mode(uint16_t bx) {
  const SvgaMode* m = find_svga_mode(bx & 0x1FF);
  // Nothing has been touched yet, so an unknown mode or a request for the linear buffer (bit 14)
  // keeps the current mode.
  if (!m || (bx & 0x4000)) return false;   // no linear frame buffer window is offered
  vga::ModeRegisters regs = kSvgaBase;
  // chars is the width in 8-pixel characters and vde the number of the last visible line. 1024x768
  // gives 128 and 767.
  const uint32_t chars = m->width / 8u, vde = m->height - 1u;
  // The horizontal values keep fixed distances from the width. For 640 pixels they come out as
  // 0x5F, 0x4F, 0x50 and 0x54, just what kSvgaBase holds; wider modes move them along together.
  regs.crtc[0x00] = uint8_t(chars + 15);
  regs.crtc[0x01] = uint8_t(chars - 1);
  regs.crtc[0x02] = uint8_t(chars);
  regs.crtc[0x04] = uint8_t(chars + 4);
  regs.crtc[0x12] = uint8_t(vde);
  // Register 07h collects the bits that do not fit elsewhere: bit 1 takes bit 8 of vde, bit 6
  // takes bit 9. For 767 (0x2FF) only bit 9 is set, so 0x3E becomes 0x7C, while register 12h gets
  // 0xFF.
  regs.crtc[0x07] = uint8_t((regs.crtc[0x07] & ~0x42) | ((vde >> 8) & 1) << 1 | ((vde >> 9) & 1) << 6);
  regs.crtc[0x13] = uint8_t(chars);
  vga::load_mode_registers(regs);
  vga::set_svga_active(true);
  // The widths in the table give at most 160, so this writes 0 and clears any high bits that an
  // earlier 4F06h left behind.
  vga::set_svga_offset_high(uint8_t(chars >> 8));
  vga::set_svga_start_high(0);
  vga::set_window_position(0, 0);
  vga::set_window_position(1, 0);
  load_256_palette();
  // Bit 15 of BX asks for the picture memory to be kept.
  if (!(bx & 0x8000)) std::memset(vga::svga_memory(), 0, vga::svga_memory_size());
  g_vesa_mode = m->number;
  g_start_x = g_start_y = 0;
  display::on_mode_set(true);
  return true;
}

// ---------------------------------------------------------------- VESA blocks in low memory
void put16(uint8_t* p, uint16_t v) {
  // Stored low byte first and one byte at a time, so p needs no alignment.
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  put16(p, uint16_t(v));
  put16(p + 2, uint16_t(v >> 16));
}

// 4F00h: the 256-byte information block. The mode list and the maker's name live in the block's
// reserved area, so the far pointers stay valid as long as the caller's buffer.
void vesa_info(uint32_t linear) {
  // Splits the address into a real-mode pointer, for example 0x12345 into 1234:0005. The block has
  // to lie below 1 MB, or seg loses its upper bits. As off is at most 15, adding kName or kModes
  // cannot overflow it.
  const uint16_t seg = uint16_t(linear >> 4), off = uint16_t(linear & 0x0F);
  uint8_t* b = low(linear, 256);
  std::memset(b, 0, 256);
  std::memcpy(b, "VESA", 4);
  put16(b + 0x04, 0x0102);
  constexpr uint16_t kModes = 0x40, kName = 0x80;
  put16(b + 0x06, uint16_t(off + kName));
  put16(b + 0x08, seg);
  put32(b + 0x0A, 0);   // capabilities: a 6-bit DAC
  put16(b + 0x0E, uint16_t(off + kModes));
  put16(b + 0x10, seg);
  // Memory is reported in blocks of 64 KB, so 1 MB reads as 16.
  put16(b + 0x12, uint16_t(vga::svga_memory_size() / 0x10000));
  // The list must end before the name at 0x80: 64 bytes hold 31 modes and the 0xFFFF that ends
  // them.
  uint8_t* list = b + kModes;
  for (const SvgaMode& m : kSvgaModes) {
    put16(list, m.number);
    list += 2;
  }
  put16(list, 0xFFFF);
  static constexpr char kMaker[] = "Virtual PC SVGA";
  std::memcpy(b + kName, kMaker, sizeof kMaker);
}

// 4F01h: the 256-byte mode information block.
bool vesa_mode_info(uint16_t mode, uint32_t linear) {
  const SvgaMode* m = find_svga_mode(mode & 0x1FF);
  // An unknown mode returns before the caller's buffer is written.
  if (!m) return false;
  // Decides whether the program sees one window for reading and writing or two at the same
  // segment, A to read and B to write. 4F05h tests the same setting for window 1.
  const vga::VesaConfig cfg = vga::vesa_config();
  uint8_t* b = low(linear, 256);
  std::memset(b, 0, 256);
  put16(b + 0x00, 0x001B);   // supported, extended information, colour, graphics; BIOS output off
  b[0x02] = cfg.separate_windows ? 0x03 : 0x07;   // window A: exists, readable (and writable)
  b[0x03] = cfg.separate_windows ? 0x05 : 0x00;   // window B: exists, writable
  put16(b + 0x04, uint16_t(cfg.granularity_kb));
  put16(b + 0x06, 64);
  put16(b + 0x08, 0xA000);
  put16(b + 0x0A, cfg.separate_windows ? 0xA000 : 0x0000);
  put32(b + 0x0C, 0);   // no window function for direct calls: use 4F05h
  put16(b + 0x10, m->width);
  put16(b + 0x12, m->width);
  put16(b + 0x14, m->height);
  b[0x16] = 8;
  b[0x17] = 16;
  b[0x18] = 1;   // planes
  b[0x19] = 8;   // bits per pixel
  b[0x1A] = 1;   // banks
  b[0x1B] = 4;   // packed pixels
  b[0x1C] = 0;   // bank size
  b[0x1D] = uint8_t(vga::svga_memory_size() / (uint32_t(m->width) * m->height) - 1);   // image pages
  b[0x1E] = 1;
  return true;
}

void vesa(Regs& r, bool real) {
  // Real-mode callers pass a 16-bit offset, so the upper half of the register is dropped. With ES
  // = 0x2000 and EDI = 0x50010, real mode gives 0x20010 and protected mode 0x70010.
  auto linear = [&](uint32_t offset) { return uint32_t(r.es) * 16 + (real ? (offset & 0xFFFF) : offset); };
  auto answer = [&](uint16_t ax) { r.eax = (r.eax & 0xFFFF0000u) | ax; };
  switch (r.al()) {
    case 0x00:
      vesa_info(linear(r.edi));
      answer(kVesaOk);
      return;
    case 0x01:
      answer(vesa_mode_info(r.cx(), linear(r.edi)) ? kVesaOk : kVesaFailed);
      return;
    case 0x02:
      // Numbers below 0x100 are plain VGA modes. Their keep-memory flag moves from bit 15 of BX to
      // bit 7 of AL: BX = 0x8013 becomes 0x93.
      if ((r.bx() & 0x1FF) < 0x100) answer(set_vga_mode(uint8_t(r.bx() & 0x7F) | ((r.bx() >> 8) & 0x80)) ? kVesaOk : kVesaFailed);
      else answer(set_svga_mode(r.bx()) ? kVesaOk : kVesaFailed);
      return;
    case 0x03:
      r.ebx = (r.ebx & 0xFFFF0000u) | (g_vesa_mode ? g_vesa_mode : peek8(0x449));
      answer(kVesaOk);
      return;
    case 0x05: {
      const int window = r.ebx & 0xFF;
      if ((r.ebx >> 8 & 0xFF) == 0x01) {
        // Window B has a position to report only when the two windows are separate.
        if (window > 1 || (window == 1 && !vga::vesa_config().separate_windows)) return answer(kVesaFailed);
        r.edx = (r.edx & 0xFFFF0000u) | uint16_t(vga::window_position(window));
        return answer(kVesaOk);
      }
      answer(vga::set_window_position(window, r.dx()) ? kVesaOk : kVesaFailed);
      return;
    }
    case 0x06: {
      if (!g_vesa_mode) return answer(kVesaFailed);
      const SvgaMode* m = find_svga_mode(g_vesa_mode);
      const uint8_t bl = r.ebx & 0xFF;
      const uint32_t mem = vga::svga_memory_size();
      // The widest pitch at which every line of the mode still fits in memory, rounded down to 8
      // and capped at 8184. With 1 MB and 480 lines it is 2184.
      const uint32_t max_pitch = std::min<uint32_t>(mem / m->height & ~7u, 0x3FF * 8);
      if (bl == 0x00 || bl == 0x02) {
        // BL = 00h counts pixels and 02h bytes, which is the same at one byte per pixel. The
        // length is rounded up, 1001 to 1008, and a refused one leaves the old pitch in force.
        const uint32_t pitch = (uint32_t(r.cx()) + 7) & ~7u;
        if (pitch < m->width || pitch > max_pitch) return answer(kVesaNotNow);
        set_svga_pitch(pitch);
      } else if (bl == 0x03) {
        r.ebx = (r.ebx & 0xFFFF0000u) | max_pitch;
        r.ecx = (r.ecx & 0xFFFF0000u) | max_pitch;
        return answer(kVesaOk);
      } else if (bl != 0x01) {
        return answer(kVesaFailed);
      }
      // Setting (00h, 02h) and asking (01h) meet here. The pitch is read back from the registers,
      // so the caller learns the rounded value and not the one it asked for.
      const uint32_t pitch = svga_pitch();
      r.ebx = (r.ebx & 0xFFFF0000u) | pitch;
      r.ecx = (r.ecx & 0xFFFF0000u) | pitch;
      r.edx = (r.edx & 0xFFFF0000u) | std::min<uint32_t>(mem / pitch, 0xFFFF);
      return answer(kVesaOk);
    }
    case 0x07: {
      if (!g_vesa_mode) return answer(kVesaFailed);
      const uint8_t bl = r.ebx & 0xFF;
      if (bl == 0x01) {
        r.ebx &= 0xFFFF00FFu;
        r.ecx = (r.ecx & 0xFFFF0000u) | g_start_x;
        r.edx = (r.edx & 0xFFFF0000u) | g_start_y;
        return answer(kVesaOk);
      }
      if (bl != 0x00 && bl != 0x80) return answer(kVesaFailed);
      // Example with a pitch of 640, DX = 480 and CX = 3: start is 307203, units is 0x12C00, so
      // the three address bytes are 0x01, 0x2C and 0x00, and the panning register gets 3 * 2 = 6.
      const uint64_t start = uint64_t(r.dx()) * svga_pitch() + r.cx();
      if (start >= vga::svga_memory_size()) return answer(kVesaFailed);
      // The CRTC start address counts 4-byte units; pixel panning does the rest.
      const uint32_t units = uint32_t(start >> 2);
      vga::set_crtc(0x0C, uint8_t(units >> 8));
      vga::set_crtc(0x0D, uint8_t(units));
      vga::set_svga_start_high(uint8_t(units >> 16));
      vga::set_attr(0x13, uint8_t((start & 3) * 2));
      g_start_x = r.cx();
      g_start_y = r.dx();
      return answer(kVesaOk);
    }
    case 0x08:   // DAC width: 6 bits only
      // Setting (BL = 0) and asking (BL = 1) get the same answer, 6 in BH, so a caller that wanted
      // 8 bits can tell it did not get them.
      if ((r.ebx & 0xFF) > 1) return answer(kVesaFailed);
      r.ebx = (r.ebx & 0xFFFF00FFu) | 0x0600;
      return answer(kVesaOk);
    default:
      answer(kVesaFailed);
      return;
  }
}

// AH=10h: palette registers and the DAC.
void palette(Regs& r, bool real) {
  // The table at ES:DX holds three bytes per entry: red, green, blue.
  auto table = [&](uint32_t count) {
    const uint32_t off = real ? (r.edx & 0xFFFF) : r.edx;
    return low(uint32_t(r.es) * 16 + off, count * 3);
  };
  switch (r.al()) {
    case 0x00: vga::set_attr(r.ebx & 0x0F, uint8_t(r.ebx >> 8)); return;
    case 0x01: vga::set_attr(0x11, uint8_t(r.ebx >> 8)); return;
    case 0x07: r.ebx = (r.ebx & 0xFFFF00FFu) | uint32_t(vga::attr(r.ebx & 0x1F)) << 8; return;
    case 0x08: r.ebx = (r.ebx & 0xFFFF00FFu) | uint32_t(vga::attr(0x11)) << 8; return;
    case 0x10:
      vga::set_dac(uint8_t(r.bx()), uint8_t(r.edx >> 8), uint8_t(r.ecx >> 8), uint8_t(r.ecx));
      return;
    case 0x12: {
      const uint32_t first = r.bx(), count = r.cx();
      if (count == 0) return;
      const uint8_t* t = table(count);
      // The entry number wraps at 256: first = 250 with count = 10 covers 250 to 255 and then 0 to
      // 3.
      for (uint32_t i = 0; i < count; ++i) vga::set_dac(uint8_t(first + i), t[3 * i], t[3 * i + 1], t[3 * i + 2]);
      return;
    }
    case 0x15: {
      uint8_t cr, cg, cb;
      vga::get_dac(uint8_t(r.bx()), cr, cg, cb);
      r.edx = (r.edx & 0xFFFF00FFu) | uint32_t(cr) << 8;
      r.ecx = (r.ecx & 0xFFFF0000u) | uint32_t(cg) << 8 | cb;
      return;
    }
    case 0x17: {
      const uint32_t first = r.bx(), count = r.cx();
      if (count == 0) return;
      uint8_t* t = table(count);
      for (uint32_t i = 0; i < count; ++i) vga::get_dac(uint8_t(first + i), t[3 * i], t[3 * i + 1], t[3 * i + 2]);
      return;
    }
    default: return;
  }
}

// Shared by both kinds of caller; real matters just for the buffer addresses in palette and vesa.
// Functions not handled here return with the registers unchanged.
void service(Regs& r, bool real) {
  switch (r.ah()) {
    case 0x00: set_vga_mode(r.al()); return;
    case 0x0F:
      r.set_al(peek8(0x449));
      r.set_ah(uint8_t(peek16(0x44A)));
      r.ebx &= 0xFFFF00FFu;
      return;
    case 0x10: palette(r, real); return;
    case 0x12:
      if ((r.ebx & 0xFF) == 0x10) r.ebx = (r.ebx & 0xFFFF0000u) | 0x0003;   // colour, 256 KB
      return;
    case 0x1A:
      if (r.al() == 0x00) {
        r.set_al(0x1A);
        r.ebx = (r.ebx & 0xFFFF0000u) | 0x0008;   // a VGA with a colour monitor
      }
      return;
    case 0x4F: vesa(r, real); return;
    default: return;
  }
}

}  // namespace

void init() {
  bus::set_service(0x10, [](Regs& r) { service(r, false); });
  bus::set_real_service(0x10, [](RealModeRegs& rm) {
    Regs r;
    r.eax = rm.eax, r.ebx = rm.ebx, r.ecx = rm.ecx, r.edx = rm.edx;
    r.esi = rm.esi, r.edi = rm.edi, r.ebp = rm.ebp;
    r.ds = rm.ds, r.es = rm.es;
    service(r, true);
    // DS, ES and EBP are not copied back, as service does not change them.
    rm.eax = r.eax, rm.ebx = r.ebx, rm.ecx = r.ecx, rm.edx = r.edx;
    rm.esi = r.esi, rm.edi = r.edi;
  });
  // Starts the machine in text mode, which also fills the BIOS data area for later queries.
  set_vga_mode(0x03);
}

}  // namespace pc::video_bios
