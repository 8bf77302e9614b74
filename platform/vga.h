// The VGA of the virtual PC with its SVGA extension: 256 KB in four planes behind the CPU window
// 0xA0000..0xBFFFF, the sequencer, graphics controller, CRTC, attribute controller, DAC and input
// status registers on their ports, and 2 MB of linear video memory for the VESA modes.
// Drawing code reaches video memory through the accessors below (or, for the fast paths, through
// the plane and linear pointers); ports go through pc::inp/pc::outp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc::vga {

inline constexpr uint32_t kPlaneSize = 0x10000;           // bytes in each of the four planes
inline constexpr uint32_t kSvgaMemory = 2u * 1024 * 1024;  // linear memory of the VESA modes
inline constexpr uint32_t kWindowFirst = 0xA0000;          // the CPU window
inline constexpr uint32_t kWindowLast = 0xBFFFF;

// ---------------------------------------------------------------- timing
// 70 frames a second. Retrace n begins at frame_time(n) and lasts the 49 blank lines of the frame's
// 449; the retrace bit of 3DAh is set meanwhile.
inline constexpr uint32_t kFramesPerSecond = 70;
inline constexpr uint32_t kLinesPerFrame = 449;
inline constexpr uint32_t kBlankLines = 49;
uint64_t frame_index(uint64_t t);    // the latest retrace begun at or before virtual time t
uint64_t frame_time(uint64_t n);     // the virtual time at which retrace n begins
bool in_retrace(uint64_t t);

// ---------------------------------------------------------------- video memory through the window
// Loads and stores of the CPU at linear addresses in 0xA0000..0xBFFFF, as the memory map select of
// the graphics controller maps them: chain-4 or planar (map mask, read map select, latches, write
// modes 0 to 3), or in a VESA mode the bank of the read or the write window. An address outside
// the mapped window reads 0xFF and ignores writes.
uint8_t read8(uint32_t linear);
void write8(uint32_t linear, uint8_t v);
uint16_t read16(uint32_t linear);   // little-endian, byte by byte as an 8-bit bus does it
void write16(uint32_t linear, uint16_t v);
uint32_t read32(uint32_t linear);
void write32(uint32_t linear, uint32_t v);
// As a string move of n bytes (rep movsb / stosb), with fast paths where the mode allows.
void read_block(uint32_t linear, uint8_t* dst, size_t n);
void write_block(uint32_t linear, const uint8_t* src, size_t n);
void fill(uint32_t linear, uint8_t v, size_t n);
// `rows` fills of n bytes, each `stride` bytes after the one before, as a rectangle of a planar mode
// is filled column group by column group: the first byte of each row goes to the planes of
// first_mask, the last to those of last_mask, the bytes between to those of mid_mask (a row of one
// byte to first_mask & last_mask), each in place of the map mask; the write mode applies as to any
// store. In a VESA mode the masks are ignored.
void fill_rows(uint32_t linear, uint8_t v, size_t n, size_t rows, size_t stride, uint8_t first_mask,
               uint8_t mid_mask, uint8_t last_mask);
// A move inside the window, byte by byte forwards as rep movsb does it: each byte is read (loading
// the latches) and written, so in write mode 1 it copies all enabled planes at once.
void copy_block(uint32_t dst_linear, uint32_t src_linear, size_t n);

// ---------------------------------------------------------------- fast paths
// The planes (64 KB each) and the linear memory of the VESA modes, for code that addresses them
// itself. Writes through these pointers bypass the latches and the write logic. Chained (chain-4)
// byte A of the window lies in plane A mod 4 at offset A with its low two bits cleared; unchained
// byte A of plane p at offset A.
// The chain-4 bytes are kept linear while chained drawing uses them: plane() and chained() each
// return a pointer that stays valid until the other is called (or a store through the window in
// another memory mode), since switching between them moves those bytes once.
uint8_t* plane(int p);
// The chained screen as linear memory: byte A of the 64 KB window at chained()[A].
uint8_t* chained();
// The planes as the display fetches them, for reading without switching (safe on the thread that
// presents): byte o of plane p is chain[o + p] where chain is set and o is a multiple of 4, and
// planes[p][o] otherwise.
struct PlaneView {
  const uint8_t* planes[4];
  const uint8_t* chain;
  uint8_t at(int p, uint32_t o) const { return chain && !(o & 3) ? chain[o + uint32_t(p)] : planes[p][o]; }
};
PlaneView plane_view();
uint8_t* svga_memory();
uint32_t svga_memory_size();
// In a VESA mode: the window's position in the linear memory in bytes (window 0 = A, 1 = B), and a
// pointer to the 64 KB it shows (fewer bytes at the end of memory: see window_bytes).
uint32_t window_offset(int window);
uint8_t* window_pointer(int window);
uint32_t window_bytes(int window);
int read_window();    // the window CPU reads go through (0 = A, 1 = B)
int write_window();   // the window CPU writes go through

// ---------------------------------------------------------------- the SVGA extension
// The VESA BIOS programs these; presentation and tests read them.
struct VesaConfig {
  uint32_t granularity_kb = 64;   // 64, 16 or 4: the step of a window position
  bool separate_windows = false;  // false: window A reads and writes; true: A reads, B writes
};
void set_vesa_config(const VesaConfig& c);   // tests; takes effect for the next window operations
VesaConfig vesa_config();
bool svga_active();                           // a VESA mode is set: packed pixels in linear memory
void set_svga_active(bool on);
// Window position in granules; false when the window does not exist or the position is outside memory.
bool set_window_position(int window, uint32_t granules);
uint32_t window_position(int window);
// The display start in linear memory: the CRTC start address counts 4-byte units, extended by
// start_high; the scan line length is CRTC offset (13h) x 8 bytes, extended by offset_high.
void set_svga_start_high(uint8_t v);
uint8_t svga_start_high();
void set_svga_offset_high(uint8_t v);
uint8_t svga_offset_high();

// ---------------------------------------------------------------- registers
// A copy of the register file, taken under the device's lock.
struct Registers {
  uint8_t misc = 0;
  uint8_t seq[8] = {};
  uint8_t gc[16] = {};
  uint8_t crtc[64] = {};
  uint8_t attr[32] = {};
  uint8_t dac[256][3] = {};   // 6-bit red, green, blue
  uint8_t pel_mask = 0xFF;
  uint32_t dac_generation = 0;   // changes whenever a DAC entry or the pel mask changes
  bool svga = false;
  uint8_t svga_start_high = 0;
  uint8_t svga_offset_high = 0;
};
void snapshot(Registers& out);
// Direct register access for the BIOS and tests (no port side effects, no write protection).
uint8_t crtc(uint8_t index);
void set_crtc(uint8_t index, uint8_t v);
uint8_t attr(uint8_t index);
void set_attr(uint8_t index, uint8_t v);
void set_dac(uint8_t index, uint8_t r, uint8_t g, uint8_t b);
void get_dac(uint8_t index, uint8_t& r, uint8_t& g, uint8_t& b);
// The attribute controller's address flip-flop: false when the next 3C0h write is an index.
bool attr_flip_flop();

// A whole register set, loaded at once as the BIOS does on a mode set; the index registers, the
// attribute flip-flop, the DAC indexes and the latches are reset too.
struct ModeRegisters {
  uint8_t misc;
  uint8_t seq[5];
  uint8_t crtc[25];
  uint8_t gc[9];
  uint8_t attr[21];
};
void load_mode_registers(const ModeRegisters& m);

// Clears the planes and the linear memory.
void clear_memory();
// Back to the state before the BIOS sets its first mode: registers cleared to a bare text layout,
// memory cleared, the windows at 0.
void reset();

// Registers the ports and the memory window (a boot step; idempotent).
void init();

}  // namespace pc::vga
