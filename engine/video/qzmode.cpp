// Video modes and graphics initialisation.
#include "engine/video/qzmode.h"

#include <algorithm>
#include <cstring>

#include "engine/core/qzdpmi.h"
#include "engine/core/qzerror.h"
#include "engine/core/qzfile.h"
#include "engine/core/qzstdfnc.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzpal.h"
#include "platform/pc.h"

// Switches the display between text and the graphics modes of a table, and records the resulting
// geometry and memory windows in draw_state, which the drawing code reads. graphics_init turns
// graphics on and calls set_video_mode, which picks the table row and hands it to the VESA path
// for banked rows or to the VGA path for the rest. Both paths set a mode through the BIOS first
// and adjust registers afterwards. vexil_lib has to be initialised beforehand, and set_video_mode
// does nothing while graphics_on is 0.
video_mode_state_t video_mode;

// The row number is the mode number. The last two columns select a row of crtc_pair_values and of
// crtc_full_values, -1 meaning none: mode 9 sets VESA mode 0x101 and then pair row 0, the same
// 240-line timing as mode 2.
const video_mode_desc video_modes[VIDEO_MODES] = {
    {320, 200, MODEL_LINEAR, 0, 0x00, -1, -1},      // BIOS 13h, chain-4 on
    {320, 200, MODEL_MODEX, 0, 0x00, -1, -1},       // BIOS 13h unchained
    {320, 240, MODEL_MODEX, 0, 0x87, 0, -1},
    {320, 350, MODEL_MODEX, 0, 0xE7, -1, 0},
    {320, 400, MODEL_MODEX, 0, 0x47, -1, 1},
    {320, 480, MODEL_MODEX, 0, 0xC7, -1, 2},
    {360, 350, MODEL_MODEX, 0, 0x87, -1, 3},
    {360, 400, MODEL_MODEX, 0, 0x47, -1, 4},
    {360, 480, MODEL_MODEX, 0, 0xC7, -1, 5},
    {640, 240, MODEL_BANKED, 0x101, 0x00, 0, -1},
    {640, 350, MODEL_BANKED, 0x101, 0x00, 1, -1},
    {640, 400, MODEL_BANKED, 0x101, 0x00, 2, -1},
    {640, 480, MODEL_BANKED, 0x101, 0x00, -1, -1},
    {800, 600, MODEL_BANKED, 0x103, 0x00, -1, -1},
    {1024, 768, MODEL_BANKED, 0x105, 0x00, -1, -1},
    {1280, 1024, MODEL_BANKED, 0x107, 0x00, -1, -1},
};

// The order matters: bit 7 of register 0x11 write-protects registers 0 to 7, and the values
// written to 0x11 below have it set, so 0x06 and 0x07 must come first.
const uint8_t crtc_pair_index[CRTC_PAIRS] = {0x06, 0x07, 0x09, 0x10, 0x11, 0x12, 0x14, 0x15, 0x16, 0x17};
const uint8_t crtc_pair_values[3][CRTC_PAIRS] = {
    {0x0D, 0x3E, 0x41, 0xEA, 0xAC, 0xDF, 0x00, 0xE7, 0x06, 0xE3},   // modes 2 and 9: 240 lines
    {0xBF, 0x1F, 0x40, 0x83, 0xA5, 0x5D, 0x0F, 0x63, 0xBA, 0xE3},   // mode 10: 350 lines
    {0xBF, 0x1F, 0x40, 0x9C, 0x8E, 0x8F, 0x00, 0x96, 0xB9, 0xE3},   // mode 11: 400 lines
};
// Here the column is the register number, 0 to 23. Entry 0x13 is only the pitch of an unwidened
// screen (0x28 = 320 / 8, 0x2D = 360 / 8); set_vga_mode writes that register again afterwards.
const uint8_t crtc_full_values[6][24] = {
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x40, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x00, 0x83, 0xA5, 0x5D, 0x28, 0x0F, 0x63, 0xBA, 0xC3},   // 3: 320 x 350
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x40, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x00, 0x96, 0xB9, 0xE3},   // 4: 320 x 400
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00, 0x40, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x00, 0xEA, 0x8C, 0xDF, 0x28, 0x00, 0xE7, 0x04, 0xC3},   // 5: 320 x 480
    {0x6D, 0x59, 0x5A, 0x90, 0x60, 0x8B, 0xBF, 0x1F, 0x00, 0x40, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x00, 0x83, 0xA5, 0x5D, 0x2D, 0x0F, 0x63, 0xBA, 0xC3},   // 6: 360 x 350
    {0x6D, 0x59, 0x5A, 0x90, 0x60, 0x8B, 0xBF, 0x1F, 0x00, 0x40, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x00, 0x9C, 0xAE, 0x8F, 0x2D, 0x00, 0x96, 0xB9, 0xC3},   // 7: 360 x 400
    {0x6D, 0x59, 0x5A, 0x90, 0x60, 0x8B, 0x0B, 0x3E, 0x00, 0x40, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x00, 0xEA, 0x8C, 0xDF, 0x2D, 0x00, 0xE7, 0x04, 0xC3},   // 8: 360 x 480
};

namespace {

constexpr uint16_t kSeqIndex = 0x3C4, kSeqData = 0x3C5;
constexpr uint16_t kCrtcIndex = 0x3D4, kCrtcData = 0x3D5;
constexpr uint16_t kMiscOutput = 0x3C2;
constexpr uint16_t kVesaOk = 0x004F;

void crtc_out(uint8_t index, uint8_t v) {
  pc::outp(kCrtcIndex, index);
  pc::outp(kCrtcData, v);
}
uint8_t crtc_in(uint8_t index) {
  pc::outp(kCrtcIndex, index);
  return pc::inp(kCrtcData);
}
void seq_out(uint8_t index, uint8_t v) {
  pc::outp(kSeqIndex, index);
  pc::outp(kSeqData, v);
}
uint8_t seq_in(uint8_t index) {
  pc::outp(kSeqIndex, index);
  return pc::inp(kSeqData);
}

// Without this the card ignores most writes to CRTC registers 0 to 7, and the timing tables would
// take effect only in part.
void unprotect_crtc() { crtc_out(0x11, uint8_t(crtc_in(0x11) & 0x7F)); }

void write_crtc_pairs(int row) {
  for (int i = 0; i < CRTC_PAIRS; ++i) crtc_out(crtc_pair_index[i], crtc_pair_values[row][i]);
}

// The VESA mode information block's fields the engine uses.
enum : int { VI_WIN_A_ATTR = 2, VI_WIN_B_ATTR = 3, VI_GRANULARITY = 4, VI_WIN_A_SEG = 8, VI_WIN_B_SEG = 10 };
constexpr uint8_t kWinReadable = 0x02, kWinWritable = 0x04;

void vesa_missing(const video_mode_desc& m) {
  SET_ERROR_LOCATION();
  fatal_error(
      "Resolution %x (%dx%d) not supported by VGA card\r\nPlease load VESA driver!\r\n"
      "Bitte installieren Sie einen VESA Treiber",
      unsigned(m.vesa_mode), int(m.width), int(m.height));
}

void bios_mode(uint16_t ax) {
  pc::Regs r;
  r.eax = ax;
  pc::int86(0x10, r);
}

// Queries the mode before setting it, so an unknown mode or unusable windows are reported while
// the old mode is still on the card. The line length comes last, because a mode set resets it.
void set_vesa_mode(const video_mode_desc& m, uint16_t vw) {
  video_mode.grab_mode = GRAB_RAW;
  video_mode.mouse_x_scale = 2;
  draw_state.virtual_width = vw;
  draw_state.bytes_per_line = vw;
  // The lines that 64 KB hold at this width, plus one screen: 640 x 480 unwidened gives 102 + 480
  // = 582.
  draw_state.virtual_height = uint16_t(65536u / vw + m.height);
  draw_state.line_skip = 0;
  draw_state.model = MODEL_BANKED;

  // The mode information, through a buffer in conventional memory.
  uint16_t selector = 0, segment = 0;
  // The BIOS call writes through a real-mode segment:offset address, so the buffer has to lie
  // where such an address reaches.
  const uint32_t linear = real_alloc(selector, segment, 256);
  pc::RealModeRegs rm;
  rm.eax = 0x4F01;
  rm.ecx = m.vesa_mode;
  rm.es = segment;
  rm.edi = 0;
  real_interrupt(0x10, rm);
  const bool known = uint16_t(rm.eax) == kVesaOk;
  // Copied out before real_free gives the buffer back; everything below reads the copy.
  if (known) std::memcpy(video_mode.vesa_info, pc::low(linear, VESA_INFO_KEPT), VESA_INFO_KEPT);
  real_free(selector);
  if (!known) return vesa_missing(m);

  const uint8_t* info = video_mode.vesa_info;
  const uint16_t granularity = get_le16(info + VI_GRANULARITY);
  // The banked loops step by 64 KB: a granularity that does not divide it cannot be used.
  if (granularity == 0 || granularity > 64 || 64 % granularity != 0) return vesa_missing(m);
  draw_state.granularity = int16_t(granularity);
  // Window A is preferred and B is the fallback, chosen separately for reading and writing, so the
  // two may differ. A segment times 16 is its linear address: 0xA000 becomes 0xA0000.
  if (info[VI_WIN_A_ATTR] & kWinReadable) {
    draw_state.read_window = 0;
    draw_state.read_base = uint32_t(get_le16(info + VI_WIN_A_SEG)) * 16;
  } else if (info[VI_WIN_B_ATTR] & kWinReadable) {
    draw_state.read_window = 1;
    draw_state.read_base = uint32_t(get_le16(info + VI_WIN_B_SEG)) * 16;
  } else {
    SET_ERROR_LOCATION();
    return coded_error(ERR_VGA, "SVGA read not allowed");
  }
  if (info[VI_WIN_A_ATTR] & kWinWritable) {
    draw_state.write_window = 0;
    draw_state.base = uint32_t(get_le16(info + VI_WIN_A_SEG)) * 16;
  } else if (info[VI_WIN_B_ATTR] & kWinWritable) {
    draw_state.write_window = 1;
    draw_state.base = uint32_t(get_le16(info + VI_WIN_B_SEG)) * 16;
  } else {
    SET_ERROR_LOCATION();
    return coded_error(ERR_VGA, "SVGA write not allowed");
  }

  default_palette.set();
  pc::Regs r;
  r.eax = 0x4F02;
  r.ebx = m.vesa_mode;
  pc::int86(0x10, r);
  if (uint16_t(r.eax) != kVesaOk) return vesa_missing(m);
  // The mode set put both windows at bank 0: whatever the cache held is gone.
  draw_state.bank = 1000;
  draw_state.bank_window = 0;
  // A BIOS mode set normally loads its own colours, so the palette has to be set again after it.
  default_palette.set();

  unprotect_crtc();
  if (m.crtc_pairs >= 0) write_crtc_pairs(m.crtc_pairs);

  // A non-zero divisor means the pitch is written straight to CRTC register 0x13, in units of div
  // bytes: 1024 bytes with div 8 gives 128. Zero leaves the job to the VESA call, which needs no
  // knowledge of the card's units.
  const int16_t div = vexil_lib.crtcdiv;
  if (div != 0) {
    screen_state.display_shift = int16_t(div / 8 - 1);
    if (vw != m.width) crtc_out(0x13, uint8_t(draw_state.bytes_per_line / uint32_t(div)));
  } else {
    screen_state.display_shift = DISPLAY_SHIFT_VESA;
    pc::Regs w;
    w.eax = 0x4F06;
    w.ebx = 0x0000;
    w.ecx = draw_state.bytes_per_line;
    pc::int86(0x10, w);
    if (uint16_t(w.eax) != kVesaOk) {
      SET_ERROR_LOCATION();
      fatal_error(
          "Virtual width function not supported by VGA card\r\nPlease load VESA driver 1.1!\r\n"
          "Bitte installieren Sie einen VESA Treiber Version 1.1");
      return;
    }
    // The driver may round the requested width to one it supports, so the width it returns
    // replaces the request; drawing with the old one would slant the picture.
    draw_state.virtual_width = uint16_t(w.ecx);
    draw_state.bytes_per_line = uint16_t(w.ecx);
    debug_log("Virtual Width Function (%d x %d bpl %d)", int(draw_state.bytes_per_line),
              int(draw_state.virtual_height), int(uint16_t(w.ebx)));
  }
  // Window positions count in granularity units, so moving on by 64 KB takes this many: 16 at 4
  // KB, 1 at 64 KB.
  draw_state.bank_step = int16_t(64 / granularity);
}

// Each VGA mode starts from BIOS mode 13h. Mode 0 stays there with chain-4 on; the others are
// unchained and then retimed.
void set_vga_mode(int16_t mode, const video_mode_desc& m, uint16_t vw) {
  draw_state.base = 0xA0000;
  video_mode.mouse_x_scale = 1;
  default_palette.set();
  bios_mode(0x0013);
  default_palette.set();

  if (mode == 0) {
    video_mode.grab_mode = GRAB_RAW;
    draw_state.screen_width = 320;
    draw_state.screen_height = 200;
    draw_state.virtual_width = 320;
    draw_state.bytes_per_line = 320;
    draw_state.virtual_height = 200;
    draw_state.line_skip = 0;
    set_chain4(1);
    return;
  }

  video_mode.grab_mode = GRAB_PLANAR;
  vw = modex_virtual_width(vw, m.width);
  draw_state.virtual_width = vw;
  draw_state.virtual_height = uint16_t(256000u / vw);
  draw_state.bytes_per_line = vw / 4u;
  // The bytes of one plane from the end of a visible line to the start of the next: a width of 400
  // on a 320 screen gives 100 - 80 = 20, with 640 virtual lines and a line offset of 50.
  draw_state.line_skip = draw_state.bytes_per_line - m.width / 4u;
  const uint8_t line_offset = uint8_t(vw / 8u);

  set_chain4(0);
  unprotect_crtc();
  if (m.crtc_pairs >= 0) write_crtc_pairs(m.crtc_pairs);
  if (m.crtc_full >= 0)
    for (int i = 0; i < 24; ++i) crtc_out(uint8_t(i), crtc_full_values[m.crtc_full][i]);
  // Mode 1 keeps the clock and sync settings of mode 13h; its misc entry is 0 and must not reach
  // the port.
  if (mode >= 2) {
    seq_out(0x00, 0x01);   // synchronous reset while the clock changes
    pc::outp(kMiscOutput, m.misc);
    seq_out(0x00, 0x03);
  }
  // Has to follow the full table, whose own entry for 0x13 would otherwise undo a wider virtual
  // screen.
  crtc_out(0x13, line_offset);
}

}  // namespace

// Rounds down to a multiple of 4, as each plane byte column covers four pixels, then raises to the
// screen width and caps at the maximum: for a 320 screen, 403 gives 400 and 300 gives 320.
uint16_t modex_virtual_width(uint16_t requested, uint16_t screen_width) {
  uint16_t vw = uint16_t(requested & ~3u);
  vw = std::max(vw, screen_width);
  return std::min(vw, MODEX_MAX_WIDTH);
}

// Changes the addressing registers and the model together, so that the drawing loops match the
// memory layout. The geometry in draw_state is left to the caller.
void set_chain4(int16_t on) {
  if (on) {
    draw_state.model = MODEL_LINEAR;
    seq_out(0x04, 0x0E);
    crtc_out(0x14, 0x40);
    crtc_out(0x17, 0xA3);
  } else {
    draw_state.model = MODEL_MODEX;
    seq_out(0x04, uint8_t(seq_in(0x04) & 0xF7));   // chain-4 off
    crtc_out(0x14, uint8_t(crtc_in(0x14) & 0xBF));   // doubleword mode off
    crtc_out(0x17, uint8_t(crtc_in(0x17) | 0x40));   // byte mode
  }
}

void set_video_mode(int16_t mode, uint16_t virtual_width) {
  if (!draw_state.graphics_on) return;
  if (mode < 0 || mode >= VIDEO_MODES) {
    SET_ERROR_LOCATION();
    coded_error(ERR_VGA, "set_video_mode (%d)", int(mode));
    return;
  }
  const video_mode_desc& m = video_modes[mode];
  draw_state.screen_width = m.width;
  draw_state.screen_height = m.height;
  video_mode.current_mode = uint16_t(mode);
  // A virtual width of 0, or any below the screen's, means the screen width.
  const uint16_t vw = std::max(virtual_width, m.width);

  if (m.model == MODEL_BANKED) set_vesa_mode(m, vw);
  else set_vga_mode(mode, m, vw);

  draw_state.origin_x = draw_state.origin_y = 0;
  // Must come after the mode path, which fills in the model, base and pitch of the surface being
  // saved.
  draw_target::current().save_as_screen();
  set_display_start(0, 0);
}

// Returns 1 on every path, so the result does not tell whether the mode was set. When graphics are
// already on, the requested mode is ignored; set_video_mode is the way to change it.
int16_t graphics_init(int16_t mode, uint16_t virtual_width) {
  set_error_class(ERR_VGA);
  if (!vexil_lib.initialised) {
    SET_ERROR_LOCATION();
    fatal_error("vexil_lib_init() not called");
    return 1;
  }
  if (draw_state.graphics_on) return 1;
  draw_state.origin_x = draw_state.origin_y = 0;
  // Set before the call below, which returns at once while this flag is 0.
  draw_state.graphics_on = 1;
  draw_state.model = MODEL_NONE;
  set_video_mode(mode, virtual_width);
  // Entering graphics again after restore_text_mode skips this, so the exit handler is not
  // registered a second time.
  if (!video_mode.initialised_once) {
    vga_bus_test();
    debug_log("VGA Speed: %d", int(draw_state.bus_width));
    debug_log("VGA Ram: %uk", unsigned(vexil_lib.vgaram));
    video_mode.initialised_once = 1;
    pc::atexit(graphics_atexit);
  }
  return 1;
}

// Clearing the flag makes a second call, or the exit handler after an explicit one, do nothing.
void restore_text_mode() {
  if (!draw_state.graphics_on) return;
  bios_mode(0x0003);
  draw_state.graphics_on = 0;
}

int16_t is_graphics_on() { return draw_state.graphics_on; }

void graphics_atexit() {
  if (draw_state.graphics_on) restore_text_mode();
}

// Resets the records only: no BIOS call is made, and the card stays in whatever mode it is in.
void video_mode_reset() {
  draw_state = draw_state_t{};
  screen_state = screen_state_t{};
  video_mode = video_mode_state_t{};
}
