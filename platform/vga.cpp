// The VGA: register file on the ports, the four planes with their write logic, the SVGA linear
// memory with its banked windows, the DAC and the retrace timing.
#include "platform/vga.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <mutex>

#include "platform/bus.h"
#include "platform/irq.h"
#include "platform/pc.h"

namespace pc {
namespace video_bios {
void init();   // video_bios.cpp: the interrupt 10h services and the start in text mode
}
namespace display {
void init();   // frames.cpp: the back ends
}
}  // namespace pc

namespace pc::vga {
namespace {

struct Device {
  std::mutex mu;   // the register file; memory accesses do not take it
  Registers r;
  uint8_t seq_index = 0, gc_index = 0, crtc_index = 0, attr_index = 0;
  bool attr_ff = false;   // true: the next 3C0h write is data
  uint8_t dac_write = 0, dac_read = 0, dac_write_sub = 0, dac_read_sub = 0, dac_state = 0;
  uint8_t dac_latch[3] = {};
  uint8_t latch[4] = {};

  // Decoded from the registers whenever they change: what a CPU access does.
  uint32_t map_base = 0xB8000, map_size = 0x8000;
  bool chain4 = false, odd_even = true;
  uint8_t map_mask = 0x0F, read_plane = 0, write_mode = 0, read_mode = 0;
  bool simple_write = true;   // write mode 0 with nothing but the map mask in effect

  VesaConfig vesa;
  uint32_t win_pos[2] = {0, 0};
  uint32_t win_off[2] = {0, 0};   // bytes
  int read_win = 0, write_win = 0;
};

Device g;
alignas(64) uint8_t g_planes[4][kPlaneSize];
alignas(64) uint8_t g_svga[kSvgaMemory];
bool g_inited = false;

// The chain-4 bytes are kept in one of two places. Chained drawing keeps them linear in g_chain
// (byte A of the window at g_chain[A mod 64 KB]), where a run is one memset or memcpy; the plane
// view (plane(), planar accesses) keeps them in g_planes at plane A mod 4, offset A with its low
// two bits cleared. While g_chain_live is set g_chain holds them and those plane bytes are stale;
// the other three bytes of each plane's groups stay in g_planes throughout. Switching gathers or
// scatters the 64 KB once; the presentation reads either way without switching.
alignas(64) uint8_t g_chain[kPlaneSize];
std::atomic<bool> g_chain_live{false};

// The chained bytes of two plane groups in a 64-bit word (the first of each four).
static_assert(std::endian::native == std::endian::little, "the plane groups are packed little-endian");
constexpr uint64_t kChainBytes = 0x000000FF000000FFull;
inline uint64_t load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// The plane view: the chained bytes back into their planes.
void chain_to_planes() {
  if (!g_chain_live.load(std::memory_order_acquire)) return;
  for (int p = 0; p < 4; ++p) {
    uint8_t* q = g_planes[p];
    for (uint32_t o = 0; o < kPlaneSize; o += 8)
      store64(q + o, (load64(q + o) & ~kChainBytes) | ((load64(g_chain + o) >> (8 * p)) & kChainBytes));
  }
  g_chain_live.store(false, std::memory_order_release);
}

// The linear view: the chained bytes gathered from the planes.
void planes_to_chain() {
  if (g_chain_live.load(std::memory_order_acquire)) return;
  for (uint32_t o = 0; o < kPlaneSize; o += 8)
    store64(g_chain + o, (load64(g_planes[0] + o) & kChainBytes) | (load64(g_planes[1] + o) & kChainBytes) << 8 |
                             (load64(g_planes[2] + o) & kChainBytes) << 16 | (load64(g_planes[3] + o) & kChainBytes) << 24);
  g_chain_live.store(true, std::memory_order_release);
}

inline bool chain_live() { return g_chain_live.load(std::memory_order_relaxed); }

constexpr uint64_t kFrameUnits = kPitHz;   // time x 70 counts frames in units of kPitHz

// ---------------------------------------------------------------- decoding the registers
void update_path() {
  const Registers& r = g.r;
  static constexpr uint32_t kBase[4] = {0xA0000, 0xA0000, 0xB0000, 0xB8000};
  static constexpr uint32_t kSize[4] = {0x20000, 0x10000, 0x8000, 0x8000};
  const int sel = (r.gc[6] >> 2) & 3;
  g.map_base = kBase[sel];
  g.map_size = kSize[sel];
  g.chain4 = r.seq[4] & 0x08;
  g.odd_even = !g.chain4 && !(r.seq[4] & 0x04);
  g.map_mask = r.seq[2] & 0x0F;
  g.read_plane = r.gc[4] & 3;
  g.write_mode = r.gc[5] & 3;
  g.read_mode = (r.gc[5] >> 3) & 1;
  g.simple_write = g.write_mode == 0 && (r.gc[1] & 0x0F) == 0 && (r.gc[3] & 0x1F) == 0 && r.gc[8] == 0xFF;
}

void update_windows() {
  const uint32_t gran = g.vesa.granularity_kb * 1024;
  for (int w = 0; w < 2; ++w) g.win_off[w] = g.win_pos[w] * gran;
  g.read_win = 0;
  g.write_win = g.vesa.separate_windows ? 1 : 0;
}

// The offset of a CPU address in the mapped window; false outside it.
inline bool map(uint32_t linear, uint32_t& off) {
  const uint32_t o = linear - g.map_base;
  if (o >= g.map_size) return false;
  off = o;
  return true;
}

inline uint8_t alu(uint8_t fn, uint8_t v, uint8_t latch) {
  switch (fn) {
    case 1: return v & latch;
    case 2: return v | latch;
    case 3: return v ^ latch;
    default: return v;
  }
}

// A store of v at plane offset off into the planes of mask, through the write mode.
inline void write_planes(uint32_t off, uint8_t v, uint8_t mask) {
  if (g.simple_write) {
    for (int p = 0; p < 4; ++p)
      if (mask & (1u << p)) g_planes[p][off] = v;
    return;
  }
  if (g.write_mode == 1) {
    for (int p = 0; p < 4; ++p)
      if (mask & (1u << p)) g_planes[p][off] = g.latch[p];
    return;
  }
  const uint8_t* gc = g.r.gc;
  const uint8_t rot = gc[3] & 7, fn = (gc[3] >> 3) & 3;
  const uint8_t d = uint8_t((v >> rot) | (v << ((8 - rot) & 7)));
  const uint8_t bitmask = g.write_mode == 3 ? uint8_t(d & gc[8]) : gc[8];
  for (int p = 0; p < 4; ++p) {
    if (!(mask & (1u << p))) continue;
    uint8_t val;
    switch (g.write_mode) {
      case 0: val = (gc[1] >> p) & 1 ? ((gc[0] >> p) & 1 ? 0xFF : 0x00) : d; break;
      case 2: val = (v >> p) & 1 ? 0xFF : 0x00; break;
      default: val = (gc[0] >> p) & 1 ? 0xFF : 0x00; break;
    }
    val = alu(fn, val, g.latch[p]);
    g_planes[p][off] = uint8_t((val & bitmask) | (g.latch[p] & ~bitmask));
  }
}

// Plane offset and plane mask of a planar (not SVGA) store at window offset off, with the planes of
// `enabled` in place of the map mask.
inline uint32_t plane_target(uint32_t off, uint8_t& mask, uint8_t enabled) {
  mask = enabled;
  if (g.chain4) {
    mask &= uint8_t(1u << (off & 3));
    off &= ~3u;
  } else if (g.odd_even) {
    mask &= (off & 1) ? 0x0A : 0x05;
    off &= ~1u;
  }
  return off & (kPlaneSize - 1);
}

inline uint32_t plane_target(uint32_t off, uint8_t& mask) { return plane_target(off, mask, g.map_mask); }

inline uint8_t read_planar(uint32_t off) {
  int p = g.read_plane;
  if (g.chain4 && chain_live()) {
    const uint32_t c = off & (kPlaneSize - 1);
    std::memcpy(g.latch, g_chain + (c & ~3u), 4);
    p = int(c & 3);
  } else {
    chain_to_planes();
    if (g.chain4) {
      p = int(off & 3);
      off &= ~3u;
    } else if (g.odd_even) {
      p = (p & 2) | int(off & 1);
      off &= ~1u;
    }
    off &= kPlaneSize - 1;
    for (int i = 0; i < 4; ++i) g.latch[i] = g_planes[i][off];
  }
  if (g.read_mode == 0) return g.latch[p];
  const uint8_t cc = g.r.gc[2], care = g.r.gc[7];
  uint8_t res = 0xFF;
  for (int i = 0; i < 4; ++i)
    if (care & (1u << i)) res &= uint8_t(~(g.latch[i] ^ ((cc >> i) & 1 ? 0xFF : 0x00)));
  return res;
}

// n bytes of v at q, for the short runs of a rectangle's rows: overlapping stores rather than a call.
inline void fill_run(uint8_t* q, uint8_t v, size_t n) {
  if (n >= 256) {
    std::memset(q, v, n);
    return;
  }
  uint8_t b[16];
  std::memset(b, v, sizeof b);
  if (n >= 16) {
    for (size_t i = 0; i + 16 < n; i += 16) std::memcpy(q + i, b, 16);
    std::memcpy(q + n - 16, b, 16);
  } else if (n >= 8) {
    std::memcpy(q, b, 8);
    std::memcpy(q + n - 8, b, 8);
  } else if (n >= 4) {
    std::memcpy(q, b, 4);
    std::memcpy(q + n - 4, b, 4);
  } else {
    for (size_t i = 0; i < n; ++i) q[i] = v;
  }
}

// The run of a block access that lies in the mapped window: skips bytes below it; returns the bytes
// of [linear, linear + n) that are mapped, starting at window offset off, and how many to skip first.
inline size_t mapped_run(uint32_t linear, size_t n, uint32_t& off, size_t& skip) {
  skip = 0;
  if (linear < g.map_base) {
    skip = std::min<size_t>(n, g.map_base - linear);
    linear += uint32_t(skip);
    n -= skip;
  }
  if (n == 0 || !map(linear, off)) return 0;
  return std::min<size_t>(n, g.map_size - off);
}

// ---------------------------------------------------------------- ports
uint8_t input_status() {
  const uint64_t t = now();
  uint8_t s = 0;
  if (in_retrace(t)) s |= 0x09;
  // Horizontal blank: the last fifth of each line.
  const uint64_t line_phase = (t * kFramesPerSecond * kLinesPerFrame) % kFrameUnits;
  if (line_phase * 5 >= kFrameUnits * 4) s |= 0x01;
  return s;
}

bool colour_ports() { return g.r.misc & 1; }

uint8_t port_in(uint16_t port) {
  if ((port & 0xFF) == 0xDA || (port & 0xFF) == 0xBA) {
    if (((port & 0xF0) == 0xD0) != colour_ports()) return 0xFF;
    poll();   // a retrace wait loop makes progress
    std::lock_guard lk(g.mu);
    g.attr_ff = false;
    return input_status();
  }
  std::lock_guard lk(g.mu);
  Registers& r = g.r;
  switch (port) {
    case 0x3C0: return g.attr_index;
    case 0x3C1: return r.attr[g.attr_index & 0x1F];
    case 0x3C2: return 0x00;   // input status 0
    case 0x3C3: return 0x01;
    case 0x3C4: return g.seq_index;
    case 0x3C5: return r.seq[g.seq_index & 7];
    case 0x3C6: return r.pel_mask;
    case 0x3C7: return g.dac_state;
    case 0x3C8: return g.dac_write;
    case 0x3C9: {
      const uint8_t v = r.dac[g.dac_read][g.dac_read_sub];
      if (++g.dac_read_sub == 3) {
        g.dac_read_sub = 0;
        ++g.dac_read;
      }
      return v;
    }
    case 0x3CA: return 0x00;   // feature control
    case 0x3CC: return r.misc;
    case 0x3CE: return g.gc_index;
    case 0x3CF: return r.gc[g.gc_index & 0x0F];
    default: break;
  }
  // The CRTC answers at 3D4h/3D5h in colour mode (misc bit 0) and at 3B4h/3B5h in mono mode.
  if (((port & 0xF0) == 0xD0) != colour_ports()) return 0xFF;
  return (port & 1) ? r.crtc[g.crtc_index] : g.crtc_index;
}

void crtc_write(uint8_t index, uint8_t v) {
  uint8_t* c = g.r.crtc;
  // Register 11h bit 7 protects 00h..07h, except the line compare bit 8 in the overflow register.
  if (index <= 7 && (c[0x11] & 0x80)) {
    if (index == 7) c[7] = uint8_t((c[7] & ~0x10) | (v & 0x10));
    return;
  }
  c[index] = v;
}

void port_out(uint16_t port, uint8_t v) {
  std::lock_guard lk(g.mu);
  Registers& r = g.r;
  switch (port) {
    case 0x3C0:
      if (!g.attr_ff) {
        g.attr_index = v & 0x3F;
      } else if ((g.attr_index & 0x1F) < 0x15) {
        r.attr[g.attr_index & 0x1F] = v;
      }
      g.attr_ff = !g.attr_ff;
      return;
    case 0x3C2: r.misc = v; return;
    case 0x3C4: g.seq_index = v & 7; return;
    case 0x3C5: r.seq[g.seq_index] = v; update_path(); return;
    case 0x3C6: r.pel_mask = v; ++r.dac_generation; return;
    case 0x3C7: g.dac_read = v; g.dac_read_sub = 0; g.dac_state = 3; return;
    case 0x3C8: g.dac_write = v; g.dac_write_sub = 0; g.dac_state = 0; return;
    case 0x3C9:
      g.dac_latch[g.dac_write_sub] = v & 0x3F;
      if (++g.dac_write_sub == 3) {
        std::memcpy(r.dac[g.dac_write], g.dac_latch, 3);
        g.dac_write_sub = 0;
        ++g.dac_write;
        ++r.dac_generation;
      }
      return;
    case 0x3CE: g.gc_index = v & 0x0F; return;
    case 0x3CF: r.gc[g.gc_index] = v; update_path(); return;
    default: break;
  }
  const bool colour = (port & 0xF0) == 0xD0;
  if (colour != colour_ports()) return;
  if ((port & 0x0F) == 0x04) g.crtc_index = v & 0x3F;
  else if ((port & 0x0F) == 0x05) crtc_write(g.crtc_index, v);
  // 3DAh/3BAh writes go to the feature control register, which nothing here uses.
}

}  // namespace

// ---------------------------------------------------------------- timing
uint64_t frame_index(uint64_t t) { return t * kFramesPerSecond / kFrameUnits; }

uint64_t frame_time(uint64_t n) { return (n * kFrameUnits + kFramesPerSecond - 1) / kFramesPerSecond; }

bool in_retrace(uint64_t t) {
  const uint64_t phase = (t * kFramesPerSecond) % kFrameUnits;
  return phase * kLinesPerFrame < uint64_t(kBlankLines) * kFrameUnits;
}

// ---------------------------------------------------------------- memory
uint8_t read8(uint32_t linear) {
  uint32_t off;
  if (!map(linear, off)) return 0xFF;
  if (g.r.svga) {
    const uint32_t a = g.win_off[g.read_win] + off;
    return a < kSvgaMemory ? g_svga[a] : 0xFF;
  }
  return read_planar(off);
}

void write8(uint32_t linear, uint8_t v) {
  uint32_t off;
  if (!map(linear, off)) return;
  if (g.r.svga) {
    const uint32_t a = g.win_off[g.write_win] + off;
    if (a < kSvgaMemory) g_svga[a] = v;
    return;
  }
  if (g.chain4 && g.simple_write && chain_live()) {
    if (g.map_mask & (1u << (off & 3))) g_chain[off & (kPlaneSize - 1)] = v;
    return;
  }
  chain_to_planes();
  uint8_t mask;
  off = plane_target(off, mask);
  write_planes(off, v, mask);
}

uint16_t read16(uint32_t linear) { return uint16_t(read8(linear) | read8(linear + 1) << 8); }

void write16(uint32_t linear, uint16_t v) {
  write8(linear, uint8_t(v));
  write8(linear + 1, uint8_t(v >> 8));
}

uint32_t read32(uint32_t linear) { return uint32_t(read16(linear)) | uint32_t(read16(linear + 2)) << 16; }

void write32(uint32_t linear, uint32_t v) {
  write16(linear, uint16_t(v));
  write16(linear + 2, uint16_t(v >> 16));
}

void write_block(uint32_t linear, const uint8_t* src, size_t n) {
  uint32_t off = 0;
  size_t skip;
  size_t run = mapped_run(linear, n, off, skip);
  src += skip;
  if (g.r.svga) {
    const uint32_t a = g.win_off[g.write_win] + off;
    if (a < kSvgaMemory) std::memcpy(g_svga + a, src, std::min<size_t>(run, kSvgaMemory - a));
    return;
  }
  if (g.simple_write && g.chain4) {
    planes_to_chain();
    if (g.map_mask != 0x0F) {
      for (size_t i = 0; i < run; ++i, ++off)
        if (g.map_mask & (1u << (off & 3))) g_chain[off & (kPlaneSize - 1)] = src[i];
      return;
    }
    while (run) {
      const uint32_t o = off & (kPlaneSize - 1);
      const size_t k = std::min<size_t>(run, kPlaneSize - o);
      std::memcpy(g_chain + o, src, k);
      src += k;
      off += uint32_t(k);
      run -= k;
    }
    return;
  }
  chain_to_planes();
  if (g.simple_write && !g.chain4 && !g.odd_even) {
    while (run) {
      const uint32_t o = off & (kPlaneSize - 1);
      const size_t k = std::min<size_t>(run, kPlaneSize - o);
      for (int p = 0; p < 4; ++p)
        if (g.map_mask & (1u << p)) std::memcpy(g_planes[p] + o, src, k);
      src += k;
      off += uint32_t(k);
      run -= k;
    }
    return;
  }
  for (size_t i = 0; i < run; ++i, ++off) {
    uint8_t mask;
    const uint32_t o = plane_target(off, mask);
    write_planes(o, src[i], mask);
  }
}

void fill(uint32_t linear, uint8_t v, size_t n) {
  uint32_t off = 0;
  size_t skip;
  size_t run = mapped_run(linear, n, off, skip);
  if (g.r.svga) {
    const uint32_t a = g.win_off[g.write_win] + off;
    if (a < kSvgaMemory) std::memset(g_svga + a, v, std::min<size_t>(run, kSvgaMemory - a));
    return;
  }
  if (g.simple_write && g.chain4) {
    planes_to_chain();
    if (g.map_mask != 0x0F) {
      for (size_t i = 0; i < run; ++i, ++off)
        if (g.map_mask & (1u << (off & 3))) g_chain[off & (kPlaneSize - 1)] = v;
      return;
    }
    while (run) {
      const uint32_t o = off & (kPlaneSize - 1);
      const size_t k = std::min<size_t>(run, kPlaneSize - o);
      std::memset(g_chain + o, v, k);
      off += uint32_t(k);
      run -= k;
    }
    return;
  }
  chain_to_planes();
  if (g.simple_write && !g.chain4 && !g.odd_even) {
    while (run) {
      const uint32_t o = off & (kPlaneSize - 1);
      const size_t k = std::min<size_t>(run, kPlaneSize - o);
      for (int p = 0; p < 4; ++p)
        if (g.map_mask & (1u << p)) std::memset(g_planes[p] + o, v, k);
      off += uint32_t(k);
      run -= k;
    }
    return;
  }
  for (size_t i = 0; i < run; ++i, ++off) {
    uint8_t mask;
    const uint32_t o = plane_target(off, mask);
    write_planes(o, v, mask);
  }
}

void fill_rows(uint32_t linear, uint8_t v, size_t n, size_t rows, size_t stride, uint8_t first_mask,
               uint8_t mid_mask, uint8_t last_mask) {
  if (n == 0 || rows == 0) return;
  uint32_t off = 0;
  const uint64_t span = uint64_t(rows - 1) * stride + n;
  if (!g.r.svga) chain_to_planes();
  if (!g.r.svga && g.simple_write && !g.chain4 && !g.odd_even && map(linear, off) && off + span <= g.map_size &&
      off + span <= kPlaneSize) {
    // Each plane takes one run a row: from the first byte or the one after it, to the last or the
    // one before it; runs that meet from row to row are one.
    for (int p = 0; p < 4; ++p) {
      const uint8_t bit = uint8_t(1u << p);
      size_t a = 0, e = n;
      if (n == 1) {
        if (!(first_mask & last_mask & bit)) continue;
      } else {
        if (!(first_mask & bit)) a = 1;
        if (!(last_mask & bit)) e = n - 1;
        if (n > 2 && !(mid_mask & bit)) {
          // The middle is left out: only the edge bytes.
          for (size_t i = 0; i < rows; ++i) {
            if (a == 0) g_planes[p][off + i * stride] = v;
            if (e == n) g_planes[p][off + i * stride + n - 1] = v;
          }
          continue;
        }
      }
      if (e <= a) continue;
      uint8_t* q = g_planes[p] + off + a;
      const size_t k = e - a;
      if (k == stride) {
        std::memset(q, v, k * rows);
        continue;
      }
      for (size_t i = 0; i < rows; ++i, q += stride) fill_run(q, v, k);
    }
    return;
  }
  for (size_t i = 0; i < rows; ++i) {
    const uint32_t row = linear + uint32_t(i * stride);
    for (size_t j = 0; j < n; ++j) {
      const uint32_t a = row + uint32_t(j);
      if (g.r.svga) {
        write8(a, v);
        continue;
      }
      uint8_t enabled = j == 0 ? first_mask : j + 1 == n ? last_mask : mid_mask;
      if (n == 1) enabled = first_mask & last_mask;
      uint32_t o;
      if (!map(a, o)) continue;
      uint8_t mask;
      o = plane_target(o, mask, enabled & 0x0F);
      write_planes(o, v, mask);
    }
  }
}

void read_block(uint32_t linear, uint8_t* dst, size_t n) {
  uint32_t off = 0;
  size_t skip;
  size_t run = mapped_run(linear, n, off, skip);
  std::memset(dst, 0xFF, skip);
  std::memset(dst + skip + run, 0xFF, n - skip - run);
  dst += skip;
  if (g.r.svga) {
    const uint32_t a = g.win_off[g.read_win] + off;
    const size_t k = a < kSvgaMemory ? std::min<size_t>(run, kSvgaMemory - a) : 0;
    std::memcpy(dst, g_svga + a, k);
    std::memset(dst + k, 0xFF, run - k);
    return;
  }
  if (g.read_mode == 0 && g.chain4 && run) {
    planes_to_chain();
    for (size_t left = run; left;) {
      const uint32_t o = off & (kPlaneSize - 1);
      const size_t k = std::min<size_t>(left, kPlaneSize - o);
      std::memcpy(dst, g_chain + o, k);
      dst += k;
      off += uint32_t(k);
      left -= k;
    }
    std::memcpy(g.latch, g_chain + ((off - 1) & (kPlaneSize - 4)), 4);
    return;
  }
  if (g.read_mode == 0 && !g.chain4 && !g.odd_even && run) {
    chain_to_planes();
    const uint8_t* pl = g_planes[g.read_plane];
    for (size_t left = run; left;) {
      const uint32_t o = off & (kPlaneSize - 1);
      const size_t k = std::min<size_t>(left, kPlaneSize - o);
      std::memcpy(dst, pl + o, k);
      dst += k;
      off += uint32_t(k);
      left -= k;
    }
    const uint32_t last = (off - 1) & (kPlaneSize - 1);
    for (int p = 0; p < 4; ++p) g.latch[p] = g_planes[p][last];
    return;
  }
  for (size_t i = 0; i < run; ++i) dst[i] = read_planar(off + uint32_t(i));
}

void copy_block(uint32_t dst_linear, uint32_t src_linear, size_t n) {
  uint32_t so = 0, d0 = 0;
  const bool planar_latched = !g.r.svga && g.write_mode == 1 && !g.chain4 && !g.odd_even &&
                              map(src_linear, so) && map(dst_linear, d0) && so + n <= g.map_size &&
                              d0 + n <= g.map_size;
  if (!planar_latched || n == 0) {
    for (size_t i = 0; i < n; ++i) write8(dst_linear + uint32_t(i), read8(src_linear + uint32_t(i)));
    return;
  }
  // Write mode 1, unchained: each enabled plane copies its own bytes; forwards, as the string move.
  chain_to_planes();
  for (int p = 0; p < 4; ++p) {
    if (!(g.map_mask & (1u << p))) continue;
    uint8_t* pl = g_planes[p];
    for (size_t i = 0; i < n; ++i) pl[(d0 + i) & (kPlaneSize - 1)] = pl[(so + i) & (kPlaneSize - 1)];
  }
  const uint32_t last = uint32_t(so + n - 1) & (kPlaneSize - 1);
  for (int p = 0; p < 4; ++p) g.latch[p] = g_planes[p][last];
}

// ---------------------------------------------------------------- fast paths
uint8_t* plane(int p) {
  chain_to_planes();
  return g_planes[p & 3];
}

uint8_t* chained() {
  planes_to_chain();
  return g_chain;
}

PlaneView plane_view() {
  PlaneView v;
  for (int p = 0; p < 4; ++p) v.planes[p] = g_planes[p];
  v.chain = g_chain_live.load(std::memory_order_acquire) ? g_chain : nullptr;
  return v;
}
uint8_t* svga_memory() { return g_svga; }
uint32_t svga_memory_size() { return kSvgaMemory; }
uint32_t window_offset(int window) { return g.win_off[window & 1]; }
uint8_t* window_pointer(int window) { return g_svga + std::min(g.win_off[window & 1], kSvgaMemory); }
uint32_t window_bytes(int window) {
  const uint32_t o = std::min(g.win_off[window & 1], kSvgaMemory);
  return std::min<uint32_t>(0x10000, kSvgaMemory - o);
}
int read_window() { return g.read_win; }
int write_window() { return g.write_win; }

// ---------------------------------------------------------------- SVGA
void set_vesa_config(const VesaConfig& c) {
  std::lock_guard lk(g.mu);
  g.vesa = c;
  if (g.vesa.granularity_kb == 0 || 64 % g.vesa.granularity_kb) g.vesa.granularity_kb = 64;
  g.win_pos[0] = g.win_pos[1] = 0;
  update_windows();
}

VesaConfig vesa_config() {
  std::lock_guard lk(g.mu);
  return g.vesa;
}

bool svga_active() { return g.r.svga; }

void set_svga_active(bool on) {
  std::lock_guard lk(g.mu);
  g.r.svga = on;
}

bool set_window_position(int window, uint32_t granules) {
  std::lock_guard lk(g.mu);
  if (window < 0 || window > 1 || (window == 1 && !g.vesa.separate_windows)) return false;
  if (uint64_t(granules) * g.vesa.granularity_kb * 1024 >= kSvgaMemory) return false;
  g.win_pos[window] = granules;
  update_windows();
  return true;
}

uint32_t window_position(int window) {
  std::lock_guard lk(g.mu);
  return g.win_pos[window & 1];
}

void set_svga_start_high(uint8_t v) {
  std::lock_guard lk(g.mu);
  g.r.svga_start_high = v & 0x0F;
}
uint8_t svga_start_high() { return g.r.svga_start_high; }
void set_svga_offset_high(uint8_t v) {
  std::lock_guard lk(g.mu);
  g.r.svga_offset_high = v & 0x03;
}
uint8_t svga_offset_high() { return g.r.svga_offset_high; }

// ---------------------------------------------------------------- registers
void snapshot(Registers& out) {
  std::lock_guard lk(g.mu);
  out = g.r;
}

uint8_t crtc(uint8_t index) {
  std::lock_guard lk(g.mu);
  return g.r.crtc[index & 0x3F];
}
void set_crtc(uint8_t index, uint8_t v) {
  std::lock_guard lk(g.mu);
  g.r.crtc[index & 0x3F] = v;
}
uint8_t attr(uint8_t index) {
  std::lock_guard lk(g.mu);
  return g.r.attr[index & 0x1F];
}
void set_attr(uint8_t index, uint8_t v) {
  std::lock_guard lk(g.mu);
  g.r.attr[index & 0x1F] = v;
}
void set_dac(uint8_t index, uint8_t r, uint8_t gr, uint8_t b) {
  std::lock_guard lk(g.mu);
  g.r.dac[index][0] = r & 0x3F;
  g.r.dac[index][1] = gr & 0x3F;
  g.r.dac[index][2] = b & 0x3F;
  ++g.r.dac_generation;
}
void get_dac(uint8_t index, uint8_t& r, uint8_t& gr, uint8_t& b) {
  std::lock_guard lk(g.mu);
  r = g.r.dac[index][0];
  gr = g.r.dac[index][1];
  b = g.r.dac[index][2];
}
bool attr_flip_flop() {
  std::lock_guard lk(g.mu);
  return g.attr_ff;
}

void load_mode_registers(const ModeRegisters& m) {
  std::lock_guard lk(g.mu);
  Registers& r = g.r;
  r.misc = m.misc;
  std::memset(r.seq, 0, sizeof r.seq);
  std::memset(r.crtc, 0, sizeof r.crtc);
  std::memset(r.gc, 0, sizeof r.gc);
  std::memset(r.attr, 0, sizeof r.attr);
  std::memcpy(r.seq, m.seq, sizeof m.seq);
  std::memcpy(r.crtc, m.crtc, sizeof m.crtc);
  std::memcpy(r.gc, m.gc, sizeof m.gc);
  std::memcpy(r.attr, m.attr, sizeof m.attr);
  g.seq_index = g.gc_index = g.crtc_index = 0;
  g.attr_index = 0x20;   // palette address source set: the display is on
  g.attr_ff = false;
  g.dac_write = g.dac_read = g.dac_write_sub = g.dac_read_sub = g.dac_state = 0;
  std::memset(g.latch, 0, sizeof g.latch);
  update_path();
}

void clear_memory() {
  std::memset(g_planes, 0, sizeof g_planes);
  std::memset(g_chain, 0, sizeof g_chain);
  std::memset(g_svga, 0, sizeof g_svga);
}

void reset() {
  {
    std::lock_guard lk(g.mu);
    const uint32_t generation = g.r.dac_generation + 1;
    g.r = Registers{};
    g.r.dac_generation = generation;
    g.r.misc = 0x67;
    g.r.seq[2] = 0x03;
    g.r.seq[4] = 0x02;
    g.r.gc[5] = 0x10;
    g.r.gc[6] = 0x0E;
    g.r.gc[8] = 0xFF;
    g.seq_index = g.gc_index = g.crtc_index = g.attr_index = 0;
    g.attr_ff = false;
    g.dac_write = g.dac_read = g.dac_write_sub = g.dac_read_sub = g.dac_state = 0;
    std::memset(g.latch, 0, sizeof g.latch);
    g.win_pos[0] = g.win_pos[1] = 0;
    update_windows();
    update_path();
  }
  clear_memory();
}

void init() {
  if (g_inited) return;
  g_inited = true;
  reset();
  bus::map_ports(0x3C0, 0x3CF, port_in, port_out);
  bus::map_ports(0x3B4, 0x3B5, port_in, port_out);
  bus::map_ports(0x3BA, 0x3BA, port_in, port_out);
  bus::map_ports(0x3D4, 0x3D5, port_in, port_out);
  bus::map_ports(0x3DA, 0x3DA, port_in, port_out);
  bus::map_memory(kWindowFirst, kWindowLast, read8, write8);
  video_bios::init();
  display::init();
}

namespace {
const bus::BootStep kBootStep{"vga", 40, &init};
}

}  // namespace pc::vga
