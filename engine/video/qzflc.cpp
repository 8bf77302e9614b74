// FLC films: header and chunk reading, palette chunks, the frame decoders per frame-buffer model,
// and the film player.
#include "engine/video/qzflc.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "engine/core/qzerror.h"
#include "engine/core/qzfile.h"
#include "engine/core/qzstdfnc.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzscrn.h"
#include "platform/vga.h"

namespace {

// Reads FLC films and draws their frames on the current surface, and plays them either from memory
// or straight from a stream. flc_read_frame turns a frame chunk into a record with an optional
// palette and one image chunk; flc_decode_frame picks the decoder for that record. Each decoder is
// written once against frame_writer, which clips runs to the frame and the surface and passes them
// to a sink for the memory model. Image chunks other than full copies change parts of the existing
// picture, so frames must be drawn in order on an undisturbed surface.
constexpr uint32_t kWindowSize = 0x10000;
// Chunk data is read in blocks of this size, so a damaged size never reserves more than the file holds.
constexpr size_t kReadBlock = 0x10000;

// ---------------------------------------------------------------- reading

// A film cut inside a chunk: fatal at the severe exit level, below it the reader's failure.
void report_short_chunk() {
  SET_ERROR_LOCATION();
  set_error_class(ERR_READWRITE);
  // Below the severe level this returns, and the caller has to pass the failure on itself.
  if (vexil_lib.exit_level == SEVERE_EXIT_LEVEL) fatal_error("%s", "Couldn't read header");
}

// n bytes into out; false when the stream ends first.
bool read_bytes(std::FILE* s, std::vector<uint8_t>& out, size_t n) {
  out.clear();
  while (out.size() < n) {
    // The buffer grows only after the previous block has arrived in full: 150000 bytes are read as
    // 65536, 65536 and 18928.
    const size_t have = out.size(), want = std::min(n - have, kReadBlock);
    out.resize(have + want);
    const size_t got = std::fread(out.data() + have, 1, want, s);
    if (got < want) {
      // The unread tail is cut off, so out holds exactly the bytes the stream delivered.
      out.resize(have + got);
      return false;
    }
  }
  return true;
}

// Reads past n bytes; false when the stream ends first.
bool skip_bytes(std::FILE* s, size_t n) {
  uint8_t buf[4096];
  while (n) {
    const size_t want = std::min(n, sizeof buf);
    // The data is read instead of seeked over because a seek beyond the end of a file can succeed
    // and would hide a film that was cut short.
    if (std::fread(buf, 1, want, s) < want) return false;
    n -= want;
  }
  return true;
}

// ---------------------------------------------------------------- the current surface

enum class surface_kind { none, host_linear, chain4, modex, planes, banked };

// What the decoders may reach of the current surface.
struct target {
  surface_kind kind = surface_kind::none;
  uint32_t bpl = 0;
  int row_pixels = 0;   // pixels of a line
  int lines = 0;        // lines that lie inside the surface's memory
};

int bounded_lines(uint64_t bytes, uint32_t bpl) {
  if (!bpl) return 0;
  return int(std::min<uint64_t>(draw_state.virtual_height, bytes / bpl));
}

// Works out layout and limits of the current surface from draw_state. Each early return leaves
// kind at none, and with_sink then draws nothing, so the sinks never start from a missing plane or
// a base outside the window.
target current_target() {
  target t;
  t.bpl = draw_state.bytes_per_line;
  if (!t.bpl) return t;
  const uint32_t base = draw_state.base;
  switch (draw_state.model) {
    case MODEL_LINEAR:
      if (gfx_base_is_video(base)) {
        if (base - 0xA0000u >= kWindowSize) return t;
        t.kind = surface_kind::chain4;
        t.lines = bounded_lines(kWindowSize - (base - 0xA0000u), t.bpl);
      } else {
        if (!draw_state.host_planes[0]) return t;
        t.kind = surface_kind::host_linear;
        t.lines = bounded_lines(draw_state.host_plane_bytes, t.bpl);
      }
      // The width is capped at 0x7FFF to keep column arithmetic within the 16-bit range of screen
      // coordinates.
      t.row_pixels = int(std::min<uint32_t>(t.bpl, 0x7FFF));
      break;
    case MODEL_MODEX:
      if (!gfx_base_is_video(base) || base - 0xA0000u >= kWindowSize) return t;
      t.kind = surface_kind::modex;
      t.lines = bounded_lines(kWindowSize - (base - 0xA0000u), t.bpl);
      // A byte of stride stands for four pixels here, so 80 bytes per line make a row of 320.
      t.row_pixels = int(std::min<uint64_t>(uint64_t(t.bpl) * 4, 0x7FFF));
      break;
    case MODEL_PLANES:
      // One missing plane rules out the whole surface, since a run of four pixels already touches
      // every plane.
      for (uintptr_t p : draw_state.host_planes)
        if (!p) return t;
      t.kind = surface_kind::planes;
      t.lines = bounded_lines(draw_state.host_plane_bytes, t.bpl);
      t.row_pixels = int(std::min<uint64_t>(uint64_t(t.bpl) * 4, 0x7FFF));
      break;
    case MODEL_BANKED:
      t.kind = surface_kind::banked;
      t.lines = bounded_lines(pc::vga::svga_memory_size(), t.bpl);
      t.row_pixels = int(std::min<uint32_t>(t.bpl, 0x7FFF));
      break;
    default:
      break;
  }
  return t;
}

// ---------------------------------------------------------------- sinks: one per model
// Each writes runs that lie wholly inside the surface. `subst` asks for the background where the
// colour is 0; only the mode X sink has a background.

struct linear_sink {
  uint8_t* base;
  uint32_t bpl;
  uint8_t* at(int sx, int sy) const { return base + size_t(sy) * bpl + size_t(sx); }
  void fill(int sx, int sy, int n, uint8_t c, bool) { std::memset(at(sx, sy), c, size_t(n)); }
  void put(int sx, int sy, const uint8_t* src, int n, bool) { std::memcpy(at(sx, sy), src, size_t(n)); }
  void background(int sx, int sy, int n) { fill(sx, sy, n, 0, false); }
  bool has_background() const { return false; }
};

struct chain4_sink {
  // Added to each position, so a surface that starts inside the window is addressed from the
  // window's start.
  uint32_t first;   // offset of the surface in the window
  uint32_t bpl;
  uint32_t at(int sx, int sy) const { return first + uint32_t(sy) * bpl + uint32_t(sx); }
  void fill(int sx, int sy, int n, uint8_t c, bool) { gfx_chain4_fill(at(sx, sy), c, size_t(n)); }
  void put(int sx, int sy, const uint8_t* src, int n, bool) { gfx_chain4_write(at(sx, sy), src, size_t(n)); }
  void background(int sx, int sy, int n) { fill(sx, sy, n, 0, false); }
  bool has_background() const { return false; }
};

struct banked_sink {
  uint32_t base;
  uint32_t bpl;
  // The offset counts from the start of video memory, not from the window; the window address
  // travels separately in base.
  uint32_t at(int sx, int sy) const { return uint32_t(sy) * bpl + uint32_t(sx); }
  void fill(int sx, int sy, int n, uint8_t c, bool) { gfx_banked_fill(base, at(sx, sy), c, size_t(n)); }
  void put(int sx, int sy, const uint8_t* src, int n, bool) { gfx_banked_write(base, at(sx, sy), src, size_t(n)); }
  void background(int sx, int sy, int n) { fill(sx, sy, n, 0, false); }
  bool has_background() const { return false; }
};

struct planes_sink {
  uint8_t* plane[4];
  uint32_t bpl;
  // The low two bits of the column choose the plane and the rest the byte: column 13 is byte 3 of
  // its line in plane 1.
  void set(int sx, int sy, uint8_t c) { plane[sx & 3][size_t(sy) * bpl + size_t(sx >> 2)] = c; }
  void fill(int sx, int sy, int n, uint8_t c, bool) {
    for (int i = 0; i < n; ++i) set(sx + i, sy, c);
  }
  void put(int sx, int sy, const uint8_t* src, int n, bool) {
    for (int i = 0; i < n; ++i) set(sx + i, sy, src[i]);
  }
  void background(int sx, int sy, int n) { fill(sx, sy, n, 0, false); }
  bool has_background() const { return false; }
};

// Mode X: the pixels of a run plane by plane, the map mask set once per plane (and only on a change).
struct modex_sink {
  uint32_t base;
  uint32_t bpl;
  const screenbase* bg;
  int origin_x, origin_y;
  // The plane selected last through this sink. Starting at -1, which matches no plane, forces the
  // first select to set the map mask.
  int mask = -1;

  void select(int p) {
    if (mask != p) gfx_map_mask(uint8_t(1u << p));
    mask = p;
  }
  // The background pixel shown at (sx, sy); the film's 0 where the background does not reach.
  uint8_t under(int sx, int sy) const {
    // Surface positions become screen positions by taking off the display origin: with origin_x
    // 320, surface column 330 shows background column 10.
    const int bx = sx - origin_x, by = sy - origin_y;
    if (bx < 0 || by < 0 || bx >= bg->width || by >= bg->height) return 0;
    // The width serves as the line distance, which holds because with_sink accepts only linear
    // backgrounds.
    const size_t at = size_t(by) * bg->width + size_t(bx);
    return at < bg->memory_size() ? bg->planes[0][at] : 0;
  }
  // Calls pixel(i) for each i below n, but ordered by plane, to keep mask changes down to four a
  // run. For sx 5 and n 6, plane 0 gets column 8, plane 1 columns 5 and 9, plane 2 columns 6 and
  // 10, and plane 3 column 7.
  template <class Pixel>
  void each(int sx, int sy, int n, Pixel pixel) {
    const uint32_t row = base + uint32_t(sy) * bpl;
    for (int p = 0; p < 4; ++p) {
      const int first = (p - sx) & 3;
      // A run shorter than four pixels does not reach every plane.
      if (first >= n) continue;
      select((sx + first) & 3);
      for (int i = first; i < n; i += 4) pc::vga::write8(row + uint32_t((sx + i) >> 2), pixel(i));
    }
  }
  void fill(int sx, int sy, int n, uint8_t c, bool subst) {
    // A run of colour 0 is transparent as a whole, so it becomes a background run and needs no
    // test per pixel.
    if (subst && bg && c == 0) return background(sx, sy, n);
    each(sx, sy, n, [&](int) { return c; });
  }
  void put(int sx, int sy, const uint8_t* src, int n, bool subst) {
    if (subst && bg)
      each(sx, sy, n, [&](int i) { return src[i] ? src[i] : under(sx + i, sy); });
    else
      each(sx, sy, n, [&](int i) { return src[i]; });
  }
  void background(int sx, int sy, int n) {
    // Passing subst as false matters: fill then writes plain zeros and does not come back here.
    if (!bg) return fill(sx, sy, n, 0, false);
    each(sx, sy, n, [&](int i) { return under(sx + i, sy); });
  }
  bool has_background() const { return bg != nullptr; }
};

// Runs f with the sink of the current surface.
template <class F>
void with_sink(const screenbase* bg, F&& f) {
  // The surface is examined once for the whole call, so f must not switch the current surface
  // while it draws.
  const target t = current_target();
  switch (t.kind) {
    case surface_kind::host_linear: {
      linear_sink s{reinterpret_cast<uint8_t*>(draw_state.host_planes[0]), t.bpl};
      f(s, t);
      break;
    }
    case surface_kind::chain4: {
      chain4_sink s{draw_state.base - 0xA0000u, t.bpl};
      f(s, t);
      break;
    }
    case surface_kind::banked: {
      banked_sink s{draw_state.base, t.bpl};
      f(s, t);
      break;
    }
    case surface_kind::planes: {
      planes_sink s{{reinterpret_cast<uint8_t*>(draw_state.host_planes[0]),
                     reinterpret_cast<uint8_t*>(draw_state.host_planes[1]),
                     reinterpret_cast<uint8_t*>(draw_state.host_planes[2]),
                     reinterpret_cast<uint8_t*>(draw_state.host_planes[3])},
                    t.bpl};
      f(s, t);
      break;
    }
    case surface_kind::modex: {
      // A background of another type or without memory is treated as none, and colour 0 is then
      // written as an ordinary colour.
      const screenbase* b = bg && bg->type == SCREEN_LINEAR && bg->planes[0] ? bg : nullptr;
      modex_sink s{draw_state.base, t.bpl, b,
                   std::atomic_ref<uint16_t>(draw_state.origin_x).load(),
                   std::atomic_ref<uint16_t>(draw_state.origin_y).load()};
      f(s, t);
      break;
    }
    case surface_kind::none:
      break;
  }
}

// ---------------------------------------------------------------- decoding

// Bounded reads of a chunk's data.
struct cursor {
  const uint8_t* p;
  const uint8_t* end;
  bool u8(int& v) {
    if (p >= end) return false;
    v = *p++;
    return true;
  }
  bool s8(int& v) {
    if (p >= end) return false;
    v = int8_t(*p++);
    return true;
  }
  bool u16(int& v) {
    if (end - p < 2) return false;
    v = get_le16(p);
    p += 2;
    return true;
  }
  size_t left() const { return size_t(end - p); }
};

// The film's frame on the surface: film column fx is surface column x + fx; runs are cut to the
// columns that lie both in the frame and in the surface.
template <class Sink>
struct frame_writer {
  Sink& sink;
  int x, y, width, height;
  int col0, col1;   // film columns that may be written
  int lines;        // surface lines
  bool subst;   // colour 0 shows the background

  frame_writer(Sink& s, const target& t, int x_, int y_, int w, int h)
      : sink(s), x(x_), y(y_), width(w), height(h), lines(t.lines), subst(s.has_background()) {
    // Limits the film columns to those on the surface. With a film and a surface 320 wide, x -10
    // allows columns 10 to 319, and x 100 allows 0 to 219.
    col0 = std::max(0, -x);
    col1 = int(std::min<int64_t>(w, int64_t(t.row_pixels) - x));
  }
  // Film line fy on the surface: -1 above it, -2 at or below its bottom.
  int line(int fy) const {
    // The two negative results differ for the decoders: a line above the surface must still be
    // parsed to reach the following ones, while below the bottom nothing more can show and
    // decoding ends. The sum is 64-bit so that a large y cannot overflow.
    const int64_t sy = int64_t(y) + fy;
    if (sy >= lines) return -2;
    return sy < 0 ? -1 : int(sy);
  }
  // [fx, fx + n) cut to the writable columns; false when nothing is left.
  bool cut(int fx, int n, int& a, int& b) const {
    // The end b is exclusive. With col0 8, a run of 10 pixels from column 5 is cut to columns 8 to
    // 14.
    a = std::max(fx, col0);
    b = int(std::min<int64_t>(int64_t(fx) + n, col1));
    return a < b;
  }
  void fill(int fx, int sy, int n, uint8_t c) {
    int a, b;
    if (sy >= 0 && cut(fx, n, a, b)) sink.fill(x + a, sy, b - a, c, subst);
  }
  void put(int fx, int sy, const uint8_t* src, int n, bool substitute) {
    int a, b;
    // The source moves on by as many pixels as were cut at the left, so a run from column 5 cut to
    // start at 8 begins with its fourth byte.
    if (sy >= 0 && cut(fx, n, a, b)) sink.put(x + a, sy, src + (a - fx), b - a, substitute);
  }
  void background(int fx, int sy, int n) {
    int a, b;
    if (sy >= 0 && cut(fx, n, a, b)) sink.background(x + a, sy, b - a);
  }
};

// Decodes a full picture line by line. A line starts with its packet count; a packet with a count
// of 0 or more repeats the next byte, a negative one copies that many literal bytes. So 5, 9 gives
// five pixels of 9, and 0xFD is followed by three literal pixels.
template <class W>
void brun(W& w, cursor c) {
  for (int fy = 0; fy < w.height; ++fy) {
    const int sy = w.line(fy);
    if (sy == -2) return;
    int packets;
    if (!c.u8(packets)) return;
    int fx = 0;
    for (int k = 0; k < packets; ++k) {
      int count;
      if (!c.s8(count)) return;
      if (count >= 0) {
        int v;
        if (!c.u8(v)) return;
        w.fill(fx, sy, count, uint8_t(v));
        fx += count;
      } else {
        // When the data ends inside a literal run, the pixels present are still drawn and decoding
        // stops after them.
        const int n = -count, have = int(std::min<size_t>(size_t(n), c.left()));
        w.put(fx, sy, c.p, have, w.subst);
        c.p += have;
        if (have < n) return;
        fx += n;
      }
    }
  }
}

// Decodes a block of changed lines; the data opens with the first line and the number of lines.
// Each packet skips unchanged pixels and then copies or repeats, with the sign used the other way
// round from brun: skip 10, n -4 and value 7 fill columns 10 to 13 with 7.
template <class W>
void lc(W& w, cursor c) {
  int fy, count;
  if (!c.u16(fy) || !c.u16(count)) return;
  for (int i = 0; i < count && fy < w.height; ++i, ++fy) {
    const int sy = w.line(fy);
    if (sy == -2) return;
    int packets;
    if (!c.u8(packets)) return;
    int fx = 0;
    for (int k = 0; k < packets; ++k) {
      int skip, n;
      if (!c.u8(skip) || !c.s8(n)) return;
      fx += skip;
      if (n >= 0) {
        const int have = int(std::min<size_t>(size_t(n), c.left()));
        w.put(fx, sy, c.p, have, w.subst);
        c.p += have;
        if (have < n) return;
        fx += n;
      } else {
        int v;
        if (!c.u8(v)) return;
        w.fill(fx, sy, -n, uint8_t(v));
        // n is negative here, so subtracting it moves fx forward over the filled pixels.
        fx -= n;
      }
    }
  }
}

// Decodes changes in units of two pixels. The count at the start covers only lines that carry
// packets, which is why skip words leave it unchanged. The loop still ends, because each pass uses
// up data or returns.
template <class W>
void ss2(W& w, cursor c) {
  int count;
  if (!c.u16(count)) return;
  int fy = 0;
  while (count > 0) {
    if (fy >= w.height) return;
    const int sy = w.line(fy);
    if (sy == -2) return;
    int word;
    if (!c.u16(word)) return;
    // Skip words are negative 16-bit numbers: 0xFFFB moves five lines down, and the next word is
    // then read for the new line.
    if (word & 0x4000) {
      // Skip lines: the word's two's complement.
      fy += uint16_t(-word);
      continue;
    }
    const int packets = word;
    int fx = 0;
    for (int k = 0; k < packets; ++k) {
      int skip, n;
      if (!c.u8(skip) || !c.s8(n)) return;
      fx += skip;
      if (n >= 0) {
        // n counts words, so n 3 takes six literal bytes.
        const int bytes = 2 * n, have = int(std::min<size_t>(size_t(bytes), c.left()));
        w.put(fx, sy, c.p, have, w.subst);
        c.p += have;
        if (have < bytes) return;
        fx += bytes;
      } else {
        int lo, hi;
        if (!c.u8(lo) || !c.u8(hi)) return;
        const int bytes = -2 * n;
        // With a background the first byte alone decides for the whole repeated run; otherwise the
        // pair is written with its colours unchanged.
        if (w.subst && lo == 0) {
          w.background(fx, sy, bytes);
        } else if (lo == hi) {
          // A repeated word with a non-zero first byte is written as it is.
          int a, b;
          if (sy >= 0 && w.cut(fx, bytes, a, b)) w.sink.fill(w.x + a, sy, b - a, uint8_t(lo), false);
        } else {
          // The buffer fits the longest run: n is at least -128, which makes 256 bytes.
          uint8_t pattern[256];
          for (int i = 0; i < bytes; i += 2) {
            pattern[i] = uint8_t(lo);
            pattern[i + 1] = uint8_t(hi);
          }
          w.put(fx, sy, pattern, bytes, false);
        }
        fx += bytes;
      }
    }
    --count;
    ++fy;
  }
}

// Takes raw pixels, one frame width after another. Substitution is off, so colour 0 is written as
// it is even over a background.
template <class W>
void copy(W& w, cursor c) {
  for (int fy = 0; fy < w.height; ++fy) {
    const int sy = w.line(fy);
    if (sy == -2) return;
    const int have = int(std::min<size_t>(size_t(w.width), c.left()));
    w.put(0, sy, c.p, have, false);
    // The data position moves on by the full line even where the writer cut columns or dropped the
    // line, which keeps the following lines aligned.
    c.p += have;
    if (have < w.width) return;
  }
}

enum class chunk_kind { brun, lc, ss2, copy };

void decode(chunk_kind kind, int x, int y, const uint8_t* data, size_t size, int width, int height,
            const screenbase* bg) {
  if (!data || width <= 0 || height <= 0) return;
  // The lambda is generic, so the decoders are compiled once per sink type and a pixel costs no
  // virtual call.
  with_sink(bg, [&](auto& sink, const target& t) {
    using sink_t = std::remove_reference_t<decltype(sink)>;
    frame_writer<sink_t> w(sink, t, x, y, width, height);
    const cursor c{data, data + size};
    switch (kind) {
      case chunk_kind::brun: brun(w, c); break;
      case chunk_kind::lc: lc(w, c); break;
      case chunk_kind::ss2: ss2(w, c); break;
      case chunk_kind::copy: copy(w, c); break;
    }
  });
}

}  // namespace

// ---------------------------------------------------------------- header and records

flc_header flc_header::from_bytes(const uint8_t in[FLC_HEADER_KEPT]) {
  // The fields are read at fixed offsets instead of copying a struct, so padding cannot shift
  // them; the last one fills bytes 16 to 19.
  flc_header h;
  h.size = get_le32(in);
  h.magic = get_le16(in + 4);
  h.frames = get_le16(in + 6);
  h.width = get_le16(in + 8);
  h.height = get_le16(in + 10);
  h.depth = get_le16(in + 12);
  h.flags = get_le16(in + 14);
  h.speed = get_le32(in + 16);
  return h;
}

// The offsets must stay the mirror image of those in from_bytes, or a header would not survive the
// round trip.
void flc_header::to_bytes(uint8_t out[FLC_HEADER_KEPT]) const {
  put_le32(out, size);
  put_le16(out + 4, magic);
  put_le16(out + 6, frames);
  put_le16(out + 8, width);
  put_le16(out + 10, height);
  put_le16(out + 12, depth);
  put_le16(out + 14, flags);
  put_le32(out + 16, speed);
}

// Clearing a vector keeps its capacity, so a record that is reused for frame after frame rarely
// allocates again.
void flc_frame::clear() {
  has_palette = false;
  palette_chunk.clear();
  has_delta = false;
  delta_chunk.clear();
  chunk_type = 0;
}

// Reads in two steps, so a wrong magic number is reported as a version error before the rest is
// required. The error class is set ahead of each step because fail_on_error is given no arguments.
// On success the stream stands just behind the header, where the first chunk begins.
bool flc_read_header(std::FILE* s, flc_header& h) {
  uint8_t raw[FLC_HEADER_SIZE];
  set_error_class(ERR_READWRITE);
  if (std::fread(raw, 1, FLC_HEADER_KEPT, s) != size_t(FLC_HEADER_KEPT)) {
    SET_ERROR_LOCATION();
    return fail_on_error() != 0;
  }
  h = flc_header::from_bytes(raw);
  set_error_class(ERR_VERSION);
  if (h.magic != FLC_MAGIC) {
    SET_ERROR_LOCATION();
    return fail_on_error() != 0;
  }
  set_error_class(ERR_READWRITE);
  if (std::fread(raw + FLC_HEADER_KEPT, 1, FLC_HEADER_SIZE - FLC_HEADER_KEPT, s) !=
      size_t(FLC_HEADER_SIZE - FLC_HEADER_KEPT)) {
    SET_ERROR_LOCATION();
    return fail_on_error() != 0;
  }
  return true;
}

// Reads up to and including the next frame chunk, passing over other chunks on the way. Returns 1
// for a frame, 0 at the end of the stream and -1 when a chunk is cut short. Vector growth can
// throw bad_alloc, which the callers in flc catch.
int flc_read_frame(std::FILE* s, flc_frame& rec, flc_read_mode mode, flc_prefix* prefix) {
  rec.clear();
  for (;;) {
    uint8_t head[FLC_CHUNK_HEADER];
    const size_t got = std::fread(head, 1, sizeof head, s);
    // No byte at all is the regular end of the film; a partial header means it was cut.
    if (got == 0) return 0;
    if (got < sizeof head) {
      report_short_chunk();
      return -1;
    }
    const uint32_t size = get_le32(head);
    const uint16_t type = get_le16(head + 4);
    const uint16_t subchunks = get_le16(head + 6);
    // The stored size includes the header. A smaller value counts as an empty chunk, since the
    // unsigned subtraction would otherwise wrap to a huge length.
    uint32_t left = size > uint32_t(FLC_CHUNK_HEADER) ? size - FLC_CHUNK_HEADER : 0;

    if (type != FLC_FRAME_CHUNK) {
      // Only the first prefix chunk is used. Its x lies in the header already read and its y in
      // the first two data bytes, which must come off left or the skip below would run into the
      // next chunk.
      if (type == FLC_PREFIX_CHUNK && prefix && !prefix->seen) {
        prefix->seen = true;
        prefix->x = get_le16(head + 14);
        uint8_t cy[2];
        if (left >= 2) {
          if (std::fread(cy, 1, 2, s) != 2) {
            report_short_chunk();
            return -1;
          }
          prefix->y = get_le16(cy);
          left -= 2;
        }
      }
      if (!skip_bytes(s, left)) {
        report_short_chunk();
        return -1;
      }
      continue;
    }

    for (uint16_t i = 0; i < subchunks && left >= uint32_t(FLC_SUBCHUNK_HEADER); ++i) {
      uint8_t sub[FLC_SUBCHUNK_HEADER];
      if (std::fread(sub, 1, sizeof sub, s) != sizeof sub) {
        report_short_chunk();
        return -1;
      }
      // The size is held between the sub-chunk header and what the frame has left. With 100 bytes
      // left a claimed 500 becomes 100, and a claimed 0 becomes the header size, so n cannot wrap
      // and left always shrinks.
      uint32_t sub_size = std::max<uint32_t>(get_le32(sub), FLC_SUBCHUNK_HEADER);
      sub_size = std::min(sub_size, left);
      left -= sub_size;
      const size_t n = sub_size - FLC_SUBCHUNK_HEADER;
      const int16_t sub_type = int16_t(get_le16(sub + 4));
      bool ok = true;
      bool image = false;
      switch (sub_type) {
        case FLC_COLOR_256:
        case FLC_COLOR_64:
          if (mode == flc_read_mode::images) {
            ok = skip_bytes(s, n);
            break;
          }
          ok = read_bytes(s, rec.palette_chunk, n);
          rec.has_palette = true;
          // Converting once on reading means that kept palettes need no further scaling when they
          // are applied; the other palette type is stored as read.
          if (ok && sub_type == FLC_COLOR_256) flc_palette_to_6bit(rec.palette_chunk.data(), rec.palette_chunk.size());
          break;
        case FLC_SS2:
        case FLC_LC:
        case FLC_BRUN:
        case FLC_COPY:
          ok = read_bytes(s, rec.delta_chunk, n);
          rec.has_delta = true;
          rec.chunk_type = sub_type;
          image = true;
          break;
        case FLC_BLACK:
          // An image read earlier in the frame is dropped. With has_delta false, flc_decode_frame
          // draws nothing, and only chunk_type tells the caller of this case.
          rec.has_delta = false;
          rec.delta_chunk.clear();
          rec.chunk_type = FLC_BLACK;
          ok = skip_bytes(s, n);
          break;
        default:
          ok = skip_bytes(s, n);
          break;
      }
      if (!ok) {
        report_short_chunk();
        return -1;
      }
      // The first image sub-chunk ends the frame, except for the reader that keeps every palette.
      if (image && mode != flc_read_mode::palettes) break;
    }
    // Whatever the sub-chunks left of the frame chunk is read past, so the next read starts at a chunk.
    if (!skip_bytes(s, left)) {
      report_short_chunk();
      return -1;
    }
    return 1;
  }
}

// Merges the palette packets into colours and leaves entries that no packet names unchanged. Data
// that ends early or runs past the last colour stops the merge, keeping what was already copied.
void flc_apply_palette(const uint8_t* data, size_t size, uint8_t colours[PAL_BYTES]) {
  if (!data || size < 2) return;
  const uint8_t* p = data + 2;
  const uint8_t* end = data + size;
  int index = 0;
  for (int packets = get_le16(data); packets > 0; --packets) {
    if (end - p < 2) return;
    // The skip is relative to the end of the previous packet: skip 10 with 5 colours sets 10 to
    // 14, and a following skip of 2 continues at 17.
    index += p[0];
    const int count = p[1] ? p[1] : 256;
    p += 2;
    for (int i = 0; i < count; ++i, ++index) {
      if (index >= PAL_COLOURS || end - p < 3) return;
      std::memcpy(colours + 3 * index, p, 3);
      p += 3;
    }
  }
}

// Walks the packets so that only colour levels are shifted, not the skip and count bytes between
// them. Level 255 becomes 63 and 128 becomes 32. It must run once per chunk, as a second pass
// would darken the colours again.
void flc_palette_to_6bit(uint8_t* data, size_t size) {
  if (!data || size < 2) return;
  uint8_t* p = data + 2;
  uint8_t* end = data + size;
  for (int packets = get_le16(data); packets > 0; --packets) {
    if (end - p < 2) return;
    const size_t levels = size_t(p[1] ? p[1] : 256) * 3;
    p += 2;
    const size_t n = std::min(levels, size_t(end - p));
    for (size_t i = 0; i < n; ++i) p[i] >>= 2;
    p += n;
  }
}

// ---------------------------------------------------------------- decoders

void decode_fli_brun(int x, int y, const uint8_t* data, size_t size, int width, int height) {
  decode(chunk_kind::brun, x, y, data, size, width, height, nullptr);
}
void decode_fli_lc(int x, int y, const uint8_t* data, size_t size, int width, int height) {
  decode(chunk_kind::lc, x, y, data, size, width, height, nullptr);
}
void decode_fli_ss2(int x, int y, const uint8_t* data, size_t size, int width, int height) {
  decode(chunk_kind::ss2, x, y, data, size, width, height, nullptr);
}
void decode_fli_copy(int x, int y, const uint8_t* data, size_t size, int width, int height) {
  decode(chunk_kind::copy, x, y, data, size, width, height, nullptr);
}
void decode_fli_brun_bg(int x, int y, const uint8_t* data, size_t size, int width, int height, const screenbase& bg) {
  // The background has an effect only on a mode X surface; on the others colour 0 is drawn as
  // colour 0.
  decode(chunk_kind::brun, x, y, data, size, width, height, &bg);
}
void decode_fli_lc_bg(int x, int y, const uint8_t* data, size_t size, int width, int height, const screenbase& bg) {
  decode(chunk_kind::lc, x, y, data, size, width, height, &bg);
}
void decode_fli_ss2_bg(int x, int y, const uint8_t* data, size_t size, int width, int height, const screenbase& bg) {
  decode(chunk_kind::ss2, x, y, data, size, width, height, &bg);
}

// Draws the record's image chunk on the current surface and leaves the palette to the caller. With
// copy false, full-copy frames are passed over; when drawn, they ignore the background.
void flc_decode_frame(const flc_frame& f, int x, int y, int width, int height, const screenbase* bg, bool copy) {
  if (!f.has_delta) return;
  const uint8_t* d = f.delta_chunk.data();
  const size_t n = f.delta_chunk.size();
  switch (f.chunk_type) {
    case FLC_BRUN: decode(chunk_kind::brun, x, y, d, n, width, height, bg); break;
    case FLC_LC: decode(chunk_kind::lc, x, y, d, n, width, height, bg); break;
    case FLC_SS2: decode(chunk_kind::ss2, x, y, d, n, width, height, bg); break;
    case FLC_COPY:
      if (copy) decode(chunk_kind::copy, x, y, d, n, width, height, nullptr);
      break;
    default: break;
  }
}

int flc_frame_retraces(uint32_t speed) {
  // Only the low 16 bits count, read as a signed number of milliseconds per frame.
  const int16_t ms = int16_t(speed & 0xFFFF);
  // A speed of 0 (or a negative one) is not divided by: one frame a retrace.
  if (ms <= 0) return 1;
  const int fps = 1000 / ms;
  if (fps <= 0) return 1;
  // Both divisions round down. A speed of 100 gives 10 frames a second, 7 retraces and a result of
  // 6; a speed of 40 gives 25, then 2, and a result of 1.
  const int n = int(70.0 / fps);
  return n > 2 ? n - 1 : 1;
}

// ---------------------------------------------------------------- the player

flc::~flc() { free(); }

// Closes an owned stream and gives the frame memory back; it can be called repeatedly, since the
// stream is nulled. The header keeps its old values.
void flc::free() {
  frames_.clear();
  frames_.shrink_to_fit();
  if (stream) std::fclose(stream);
  stream = nullptr;
  last_frame = 0;
}

int16_t flc::open(std::FILE* s) {
  free();
  if (!s) return 0;
  // The stream is the flc's from here on, also when a fatal error ends the program meanwhile.
  stream = s;
  if (!flc_read_header(s, header)) {
    free();
    return 0;
  }
  try {
    // Streaming needs a single record, which draw fills anew for each frame.
    frames_.resize(1);
  } catch (const std::bad_alloc&) {
    free();
    SET_ERROR_LOCATION();
    coded_error(ERR_MEMORY, "%s", "flc::open");
    return 0;
  }
  // Must be taken after the header has been read; draw seeks back to this position to restart the
  // film.
  first_frame_offset = int32_t(std::ftell(s));
  return 1;
}

int16_t flc::open_file(const char* name) {
  set_file_context(name, "FLC");
  SET_ERROR_LOCATION();
  std::FILE* f = open_file_ext(name, "flc", "rb");
  // open takes over the file and closes it even on failure, so no file_stream may own it here as
  // in load_file.
  return f ? open(f) : 0;
}

// Reads the film into memory. The stream stays the caller's and the stream member stays null,
// which is how draw knows to take frames from frames_.
int32_t flc::load(std::FILE* s) {
  free();
  if (!s || !flc_read_header(s, header)) return 0;
  try {
    while (frames_.size() < header.frames) {
      flc_frame f;
      const int r = flc_read_frame(s, f, flc_read_mode::film, nullptr);
      if (r < 0) {
        free();
        // The count is reset too, so that no frame number is valid after a failed load.
        header.frames = 0;
        return 0;
      }
      // A film shorter than its header says is accepted with the frames it has, and the header
      // count is corrected below.
      if (r == 0) break;
      frames_.push_back(std::move(f));
    }
    frames_.shrink_to_fit();
  } catch (const std::bad_alloc&) {
    frames_.clear();
    SET_ERROR_LOCATION();
    coded_error(ERR_MEMORY, "%s", "flc::load");
    return 0;
  }
  header.frames = uint16_t(frames_.size());
  if (frames_.empty()) {
    SET_ERROR_LOCATION();
    if (vexil_lib.exit_level == SEVERE_EXIT_LEVEL) fatal_error("%s", "flc no frame found");
    return 0;
  }
  return int32_t(frames_.size());
}

int32_t flc::load_file(const char* name) {
  set_file_context(name, "FLC");
  SET_ERROR_LOCATION();
  file_stream f(open_file_ext(name, "flc", "rb"));
  if (!f) return 0;
  const int32_t r = load(f);
  f.close();
  return r;
}

void flc::draw(int16_t x, int16_t y, int16_t n, int16_t set_palette) {
  // The empty test is needed besides the range test, because after a failed allocation the header
  // still holds the file's frame count.
  if (n < 0 || n >= int32_t(header.frames) || frames_.empty()) {
    SET_ERROR_LOCATION();
    fatal_error("Illegal frame %d in flc", int(n));
    return;
  }
  const flc_frame* f = nullptr;
  if (stream) {
    if (n == 0 || n == 1) {
      std::fseek(stream, first_frame_offset, SEEK_SET);
    } else if (n != last_frame + 1) {
      SET_ERROR_LOCATION();
      fatal_error("FLC may only be played in a sequence (LAST %d, This %d)", int(last_frame), int(n));
      return;
    }
    int r = 0;
    try {
      r = flc_read_frame(stream, frames_[0], flc_read_mode::film, nullptr);
    } catch (const std::bad_alloc&) {
      frames_[0].clear();
      SET_ERROR_LOCATION();
      coded_error(ERR_MEMORY, "%s", "flc::load");
      return;
    }
    // The frame number was within the header's count, so reaching the end of the stream here means
    // frames are missing.
    if (r == 0) report_short_chunk();
    if (r <= 0) return;
    f = &frames_[0];
  } else {
    f = &frames_[size_t(n)];
  }
  // Set only once the frame is at hand, so a failed read does not advance the sequence check.
  last_frame = n;
  flc_decode_frame(*f, x, y, header.width, header.height, nullptr, true);
  if (f->has_palette) {
    // The colours enter pal even when set_palette is 0, so that partial palettes of later frames
    // build on a complete state.
    flc_apply_palette(f->palette_chunk.data(), f->palette_chunk.size(), pal.colours);
    if (set_palette) pal.set();
  }
}

void flc::wait_frame() {
  // Waits a whole number of retraces: a film speed of 100 waits for six.
  for (int i = flc_frame_retraces(header.speed); i > 0; --i) gfx_wait_retrace();
}

int16_t FlcNoPalette() { return 0; }
