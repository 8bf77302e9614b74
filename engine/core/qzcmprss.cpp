// Packed blocks: the RLE and LZSS writers and the decoders into memory.
#include "engine/core/qzcmprss.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/qzerror.h"

namespace {

constexpr int kRing = CMP_RING;
constexpr int kMatch = CMP_MAX_MATCH;
constexpr int kRingStart = kRing - kMatch;   // 4078: first write position; 0..4077 start as spaces
constexpr int kNil = kRing;
// The packed data of a block is read in steps of at least this much, so a false packed size costs no
// more memory than the stream really holds.
constexpr size_t kReadStep = size_t(1) << 20;
// The RLE writer writes its buffer out when fewer than this many bytes are left (the largest item is 126).
constexpr size_t kFlushMargin = 136;

// ---------------------------------------------------------------- shared buffer
uint8_t* g_buffer = nullptr;
size_t g_capacity = 0;

bool grow_buffer(size_t size) {
  if (size <= g_capacity) return true;
  void* p = std::realloc(g_buffer, size);
  if (!p) {
    SET_ERROR_LOCATION();
    coded_error(ERR_MEMORY, "Decompress buffer");
    return false;   // only while the exit handler runs
  }
  g_buffer = static_cast<uint8_t*>(p);
  g_capacity = size;
  return true;
}

int32_t get_i32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

void put_i32(uint8_t* p, int32_t v) {
  const uint32_t u = uint32_t(v);
  p[0] = uint8_t(u);
  p[1] = uint8_t(u >> 8);
  p[2] = uint8_t(u >> 16);
  p[3] = uint8_t(u >> 24);
}

bool write_all(std::FILE* f, const void* p, size_t n) { return n == 0 || std::fwrite(p, 1, n, f) == n; }

int32_t depack_too_long(int64_t count) {
  SET_ERROR_LOCATION();
  fatal_error("Depack too long %ld", long(count));
  return 0;   // only while the exit handler runs
}

struct block_header {
  int32_t bytes_per_row = 0;
  int32_t rows = 0;
  int32_t packed_size = 0;
};

// Reads a block's header and its packed data into the shared buffer; false on a short read or a
// negative header field.
bool read_block(std::FILE* f, block_header& h) {
  SET_ERROR_LOCATION();
  uint8_t raw[CMP_HEADER_SIZE];
  if (std::fread(raw, 1, sizeof raw, f) != sizeof raw) return false;
  h.bytes_per_row = get_i32(raw);
  h.rows = get_i32(raw + 4);
  h.packed_size = get_i32(raw + 8);
  if (h.bytes_per_row < 0 || h.rows < 0 || h.packed_size < 0) return false;
  const size_t n = size_t(h.packed_size);
  size_t got = 0;
  while (got < n) {
    size_t want = n;
    if (want > g_capacity) want = std::min(n, std::max({g_capacity, got * 2, kReadStep}));
    if (!grow_buffer(want)) return false;
    got += std::fread(g_buffer + got, 1, want - got, f);
    if (got < want) return false;
  }
  return true;
}

// ---------------------------------------------------------------- destinations
// A decoder writes row by row through a sink. row_room says how much of row r lies inside the
// destination; begin_row is called only for rows with room; put/fill/copy address the current row at
// a column. The linear sink is memory with a row stride; other destinations bring their own sinks.
struct linear_sink {
  uint8_t* base;
  size_t capacity;
  int64_t stride;   // bytes per row + row skip
  int32_t bytes_per_row;
  uint8_t* row = nullptr;

  // How many bytes of row r, from its start, lie inside the destination (at most bytes per row).
  int64_t row_room(int64_t r) const {
    const int64_t off = r * stride;
    if (off < 0 || uint64_t(off) >= capacity) return 0;
    return int64_t(std::min(uint64_t(bytes_per_row), capacity - uint64_t(off)));
  }
  void begin_row(int64_t r) { row = base + r * stride; }
  void put(int64_t col, uint8_t c) { row[col] = c; }
  void fill(int64_t col, uint8_t c, int32_t k) { std::memset(row + col, c, size_t(k)); }
  void copy(int64_t col, const uint8_t* s, int32_t k) { std::memcpy(row + col, s, size_t(k)); }
};

// ---------------------------------------------------------------- RLE decoder
// Control byte k: 1..128 literal bytes follow; 129..255 one byte follows, repeated k - 128 times; 0
// writes nothing. Runs never cross a row end. A run past the row or past the destination is fatal
// with the count of bytes it would reach.
template <class Sink>
int32_t rle_decode(const uint8_t* src, size_t n, int32_t bpr, int32_t rows, Sink& sink) {
  if (bpr == 0) return 1;
  const uint8_t* s = src;
  const uint8_t* const end = src + n;
  int64_t done = 0;   // bytes of the rows before the current one
  for (int32_t y = 0; y < rows; ++y, done += bpr) {
    const int64_t room = sink.row_room(y);
    if (room > 0) sink.begin_row(y);
    int64_t col = 0;
    while (col < bpr) {
      if (s == end) return 0;
      int32_t k = *s++;
      if (k == 0) continue;
      if (k <= 128) {
        if (col + k > room) return depack_too_long(done + col + k);
        if (k > end - s) return 0;
        sink.copy(col, s, k);
        s += k;
      } else {
        k -= 128;
        if (col + k > room) return depack_too_long(done + col + k);
        if (s == end) return 0;
        sink.fill(col, *s++, k);
      }
      col += k;
    }
  }
  return 1;
}

// The same into memory with a row stride, tuned: short runs and literals are written with
// fixed-size stores where the row and the input have room for them.
int32_t rle_decode_linear(const uint8_t* src, size_t n, int32_t bpr, int32_t rows, const linear_sink& sink) {
  if (bpr == 0) return 1;
  const uint8_t* s = src;
  const uint8_t* const end = src + n;
  int64_t done = 0;
  for (int32_t y = 0; y < rows; ++y, done += bpr) {
    const int64_t room = sink.row_room(y);
    uint8_t* const row = room > 0 ? sink.base + y * sink.stride : nullptr;
    int64_t col = 0;
    while (col < bpr) {
      if (s == end) return 0;
      const int32_t c = *s++;
      if (c == 0) continue;
      if (c <= 128) {
        if (col + c > room) return depack_too_long(done + col + c);
        if (c > end - s) return 0;
        if (c <= 16 && room - col >= 16 && end - s >= 16)
          std::memcpy(row + col, s, 16);
        else
          std::memcpy(row + col, s, size_t(c));
        s += c;
        col += c;
      } else {
        const int32_t k = c - 128;
        if (col + k > room) return depack_too_long(done + col + k);
        if (s == end) return 0;
        const uint8_t v = *s++;
        if (k <= 16 && room - col >= 16)
          std::memset(row + col, v, 16);
        else
          std::memset(row + col, v, size_t(k));
        col += k;
      }
    }
  }
  return 1;
}

// ---------------------------------------------------------------- LZSS decoders
// A flag byte precedes each group of up to eight items, its bits used from the lowest: 1 a literal
// byte, 0 a reference b0 b1 to ring position b0 | (b1 & F0h) << 4 with length (b1 & 0Fh) + 3.
// Output byte j is stored at ring position (4078 + j) mod 4096. Positions 0..4077 start as spaces,
// 4078..4095 as zeros (no valid stream reads them before they are written).

void ring_start(uint8_t* ring) {
  std::memset(ring, ' ', kRingStart);
  std::memset(ring + kRingStart, 0, kMatch);
}

// Through a 4096-byte ring into any sink, rows of bpr bytes; `total` = rows x bpr.
template <class Sink>
int32_t lzss_decode_ring(const uint8_t* src, size_t n, int32_t bpr, int64_t total, Sink& sink, uint8_t* ring) {
  ring_start(ring);
  unsigned r = kRingStart;
  int64_t out = 0;
  int64_t rows_checked = 0;
  int64_t col = 0;
  int64_t row = 0;
  // Checks that the next len bytes stay in the block and in the destination.
  auto reserve = [&](int64_t len) {
    const int64_t last = out + len;
    if (last > total) return false;
    const int64_t last_row = (last - 1) / bpr;
    for (; rows_checked < last_row; ++rows_checked)
      if (sink.row_room(rows_checked) < bpr) return false;
    return sink.row_room(last_row) >= (last - 1) % bpr + 1;
  };
  auto emit = [&](uint8_t c) {
    if (col == 0) sink.begin_row(row);
    sink.put(col, c);
    ring[r] = c;
    r = (r + 1) & (kRing - 1);
    if (++col == bpr) {
      col = 0;
      ++row;
    }
  };
  const uint8_t* s = src;
  const uint8_t* const end = src + n;
  unsigned flags = 0;
  for (;;) {
    if (((flags >>= 1) & 0x100) == 0) {
      if (s == end) break;
      flags = *s++ | 0xFF00u;
    }
    if (flags & 1) {
      if (s == end) break;
      if (!reserve(1)) return depack_too_long(out + 1);
      emit(*s++);
      ++out;
    } else {
      if (end - s < 2) break;
      const unsigned pos = s[0] | (unsigned(s[1]) & 0xF0) << 4;
      const unsigned len = (s[1] & 0x0Fu) + 3;
      s += 2;
      if (!reserve(len)) return depack_too_long(out + len);
      for (unsigned k = 0; k < len; ++k) emit(ring[(pos + k) & (kRing - 1)]);
      out += len;
    }
  }
  return out == total ? 1 : 0;
}

// A reference that reaches back before the first output byte reads the ring's starting contents.
void lzss_copy_early(uint8_t* dst, size_t out, size_t dist, unsigned len) {
  for (unsigned k = 0; k < len; ++k) {
    const int64_t from = int64_t(out) + k - int64_t(dist);
    dst[out + k] = from >= 0 ? dst[from] : from >= -kRingStart ? uint8_t(' ') : uint8_t(0);
  }
}

// A reference closer than its length: byte by byte, so that it repeats what it has just written.
inline void copy_overlapping(uint8_t* o, size_t dist, unsigned len) {
  const uint8_t* from = o - dist;
  for (unsigned k = 0; k < len; ++k) o[k] = from[k];
}

// Straight into contiguous memory: the output itself serves as the ring.
int32_t lzss_decode_flat(const uint8_t* src, size_t n, uint8_t* dst, int64_t total, size_t capacity) {
  const size_t limit = std::min(uint64_t(total), uint64_t(capacity));
  uint8_t* o = dst;
  uint8_t* const oend = dst + limit;
  const uint8_t* s = src;
  const uint8_t* const end = src + n;
  while (s < end) {
    unsigned flags = *s++;
    if (end - s >= 16 && oend - o >= 8 * kMatch) {
      // A whole group with room for eight longest items: no checks per item.
      for (int b = 0; b < 8; ++b, flags >>= 1) {
        if (flags & 1) {
          *o++ = *s++;
          continue;
        }
        const unsigned pos = s[0] | (unsigned(s[1]) & 0xF0) << 4;
        const unsigned len = (s[1] & 0x0Fu) + 3;
        s += 2;
        const size_t out = size_t(o - dst);
        size_t dist = (kRingStart + out - pos) & (kRing - 1);
        if (dist == 0) dist = kRing;
        if (dist > out)
          lzss_copy_early(dst, out, dist, len);
        else if (dist >= size_t(kMatch))
          std::memcpy(o, o - dist, kMatch);
        else if (dist == 1)
          std::memset(o, o[-1], kMatch);
        else
          copy_overlapping(o, dist, len);
        o += len;
      }
      continue;
    }
    for (int b = 0; b < 8; ++b, flags >>= 1) {
      const size_t out = size_t(o - dst);
      if (flags & 1) {
        if (s == end) break;
        if (o == oend) return depack_too_long(int64_t(out) + 1);
        *o++ = *s++;
        continue;
      }
      if (end - s < 2) {
        s = end;
        break;
      }
      const unsigned pos = s[0] | (unsigned(s[1]) & 0xF0) << 4;
      const unsigned len = (s[1] & 0x0Fu) + 3;
      s += 2;
      if (len > size_t(oend - o)) return depack_too_long(int64_t(out) + len);
      size_t dist = (kRingStart + out - pos) & (kRing - 1);
      if (dist == 0) dist = kRing;
      if (dist > out)
        lzss_copy_early(dst, out, dist, len);
      else
        copy_overlapping(o, dist, len);
      o += len;
    }
  }
  return int64_t(o - dst) == total ? 1 : 0;
}

uint8_t g_ring[kRing];

// Decodes packed data into memory with a row skip: the tuned decoders for blocks read from a stream.
int32_t decode_linear(int16_t mode, const uint8_t* src, size_t n, int32_t bpr, int32_t rows, uint8_t* dst,
                      int32_t row_skip, size_t capacity) {
  linear_sink sink{dst, capacity, int64_t(bpr) + row_skip, bpr};
  if (mode == CMP_RLE) return rle_decode_linear(src, n, bpr, rows, sink);
  const int64_t total = int64_t(bpr) * rows;
  if (row_skip == 0 || rows <= 1) return lzss_decode_flat(src, n, dst, total, capacity);
  return lzss_decode_ring(src, n, bpr, total, sink, g_ring);
}

// Rows decoded into a buffer and handed on whole, for CMP_unpack_rows. A row is complete when the
// next one begins or the block ends.
struct row_buffer_sink {
  uint8_t* buf;
  int32_t bytes_per_row;
  int32_t rows;
  int32_t max_rows;
  cmp_row_fn fn;
  void* context;
  int64_t current = -1;

  int64_t row_room(int64_t r) const { return r < rows ? bytes_per_row : 0; }
  void begin_row(int64_t r) {
    flush();
    current = r;
  }
  void put(int64_t col, uint8_t c) { buf[col] = c; }
  void fill(int64_t col, uint8_t c, int32_t k) { std::memset(buf + col, c, size_t(k)); }
  void copy(int64_t col, const uint8_t* s, int32_t k) { std::memcpy(buf + col, s, size_t(k)); }
  void flush() {
    if (current >= 0 && current < max_rows) fn(context, int32_t(current), buf, bytes_per_row);
    current = -1;
  }
};

// ---------------------------------------------------------------- writers
// The source rows one byte after another.
struct row_reader {
  const uint8_t* data;
  int32_t bytes_per_row;
  int32_t rows;
  int64_t stride;
  int32_t y = 0;
  int32_t x = 0;

  int next() {
    if (bytes_per_row <= 0) return -1;
    if (x == bytes_per_row) {
      x = 0;
      ++y;
    }
    if (y >= rows) return -1;
    return data[y * stride + x++];
  }
};

bool rle_pack(std::FILE* f, const uint8_t* data, int32_t bpr, int32_t rows, int32_t row_skip) {
  if (!grow_buffer(4096)) return false;
  const size_t flush_at = g_capacity - kFlushMargin;
  uint8_t* const buf = g_buffer;
  size_t fill = 0;
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* row = data + int64_t(y) * (int64_t(bpr) + row_skip);
    auto run3 = [&](int32_t q) { return q < bpr - 2 && row[q] == row[q + 1] && row[q + 1] == row[q + 2]; };
    int32_t p = 0;
    while (p < bpr) {
      int32_t k = 0;
      if (run3(p)) {
        const uint8_t v = row[p];
        while (k < 125 && run3(p)) {
          ++k;
          ++p;
        }
        buf[fill++] = uint8_t(128 + k + 2);
        buf[fill++] = v;
        p += 2;
      } else {
        const size_t control = fill++;
        while (p < bpr && k < 125 && !run3(p)) {
          buf[fill++] = row[p++];
          ++k;
        }
        buf[control] = uint8_t(k);
      }
      if (fill >= flush_at) {
        if (!write_all(f, buf, fill)) return false;
        fill = 0;
      }
    }
  }
  return write_all(f, buf, fill);
}

// Binary search trees over the ring: lson/rson/dad per ring position, rson[4097..4352] the roots of
// the 256 trees (one per first byte), kNil for none. The ring keeps its first 17 bytes mirrored behind
// its end, so that comparisons never wrap.
struct lzss_encoder {
  uint8_t text[kRing + kMatch - 1];
  int lson[kRing + 1];
  int rson[kRing + 257];
  int dad[kRing + 1];
  int match_position = 0;
  int match_length = 0;

  void init() {
    for (int i = kRing + 1; i <= kRing + 256; ++i) rson[i] = kNil;
    for (int i = 0; i < kRing; ++i) dad[i] = kNil;
    std::memset(text, ' ', kRingStart);
    std::memset(text + kRingStart, 0, sizeof text - kRingStart);
    match_position = match_length = 0;
  }

  // Inserts the string at r; leaves the longest match in match_position/match_length. A match of
  // kMatch bytes replaces the older node in the tree.
  void insert(int r) {
    int cmp = 1;
    const uint8_t* key = &text[r];
    int p = kRing + 1 + key[0];
    rson[r] = lson[r] = kNil;
    match_length = 0;
    for (;;) {
      if (cmp >= 0) {
        if (rson[p] != kNil) {
          p = rson[p];
        } else {
          rson[p] = r;
          dad[r] = p;
          return;
        }
      } else {
        if (lson[p] != kNil) {
          p = lson[p];
        } else {
          lson[p] = r;
          dad[r] = p;
          return;
        }
      }
      int i = 1;
      for (; i < kMatch; ++i)
        if ((cmp = key[i] - text[p + i]) != 0) break;
      if (i > match_length) {
        match_position = p;
        if ((match_length = i) >= kMatch) break;
      }
    }
    dad[r] = dad[p];
    lson[r] = lson[p];
    rson[r] = rson[p];
    dad[lson[p]] = r;
    dad[rson[p]] = r;
    if (rson[dad[p]] == p)
      rson[dad[p]] = r;
    else
      lson[dad[p]] = r;
    dad[p] = kNil;
  }

  void remove(int p) {
    if (dad[p] == kNil) return;
    int q;
    if (rson[p] == kNil) {
      q = lson[p];
    } else if (lson[p] == kNil) {
      q = rson[p];
    } else {
      q = lson[p];
      if (rson[q] != kNil) {
        do q = rson[q];
        while (rson[q] != kNil);
        rson[dad[q]] = lson[q];
        dad[lson[q]] = dad[q];
        lson[q] = lson[p];
        dad[lson[p]] = q;
      }
      rson[q] = rson[p];
      dad[rson[p]] = q;
    }
    dad[q] = dad[p];
    if (rson[dad[p]] == p)
      rson[dad[p]] = q;
    else
      lson[dad[p]] = q;
    dad[p] = kNil;
  }
};

lzss_encoder g_encoder;

// Buffered output of the LZSS writer.
struct byte_sink {
  std::FILE* f;
  size_t fill = 0;
  bool ok = true;
  uint8_t buf[4096];

  explicit byte_sink(std::FILE* stream) : f(stream) {}

  void put(const uint8_t* p, size_t n) {
    if (fill + n > sizeof buf) flush();
    std::memcpy(buf + fill, p, n);
    fill += n;
  }
  void flush() {
    if (ok && !write_all(f, buf, fill)) ok = false;
    fill = 0;
  }
};

bool lzss_pack(std::FILE* f, row_reader& in) {
  lzss_encoder& e = g_encoder;
  e.init();
  byte_sink out(f);
  int r = kRingStart;
  int s = 0;
  int len = 0;
  for (; len < kMatch; ++len) {
    const int c = in.next();
    if (c < 0) break;
    e.text[r + len] = uint8_t(c);
  }
  if (len == 0) return true;
  for (int i = 1; i <= kMatch; ++i) e.insert(r - i);
  e.insert(r);
  uint8_t code[17];
  code[0] = 0;
  size_t code_len = 1;
  uint8_t mask = 1;
  do {
    if (e.match_length > len) e.match_length = len;
    if (e.match_length <= CMP_THRESHOLD) {
      e.match_length = 1;
      code[0] |= mask;
      code[code_len++] = e.text[r];
    } else {
      code[code_len++] = uint8_t(e.match_position);
      code[code_len++] = uint8_t(((e.match_position >> 4) & 0xF0) | (e.match_length - (CMP_THRESHOLD + 1)));
    }
    mask = uint8_t(mask << 1);
    if (mask == 0) {
      out.put(code, code_len);
      code[0] = 0;
      code_len = 1;
      mask = 1;
    }
    const int last = e.match_length;
    int i = 0;
    for (; i < last; ++i) {
      const int c = in.next();
      if (c < 0) break;
      e.remove(s);
      e.text[s] = uint8_t(c);
      if (s < kMatch - 1) e.text[s + kRing] = uint8_t(c);
      s = (s + 1) & (kRing - 1);
      r = (r + 1) & (kRing - 1);
      e.insert(r);
    }
    while (i++ < last) {
      e.remove(s);
      s = (s + 1) & (kRing - 1);
      r = (r + 1) & (kRing - 1);
      if (--len) e.insert(r);
    }
  } while (len > 0);
  if (code_len > 1) out.put(code, code_len);
  out.flush();
  return out.ok;
}

}  // namespace

// ---------------------------------------------------------------- interface

int32_t CMP_pack_rows(int16_t mode, std::FILE* stream, const uint8_t* data, int32_t bytes_per_row, int32_t rows,
                      int32_t row_skip) {
  if (mode != CMP_RLE && mode != CMP_LZSS) return 1;
  SET_ERROR_LOCATION();
  uint8_t head[8];
  put_i32(head, bytes_per_row);
  put_i32(head + 4, rows);
  if (!write_all(stream, head, sizeof head)) return 0;
  const long mark = std::ftell(stream);
  if (mark < 0) return 0;
  const uint8_t zero[4] = {};
  if (!write_all(stream, zero, sizeof zero)) return 0;
  bool ok;
  if (mode == CMP_RLE) {
    ok = rle_pack(stream, data, bytes_per_row, rows, row_skip);
  } else {
    row_reader in{data, bytes_per_row, rows, int64_t(bytes_per_row) + row_skip};
    ok = lzss_pack(stream, in);
  }
  if (!ok) return 0;
  const long end = std::ftell(stream);
  if (end < 0) return 0;
  uint8_t size[4];
  put_i32(size, int32_t(end - mark - 4));
  if (std::fseek(stream, mark, SEEK_SET) != 0 || !write_all(stream, size, sizeof size) ||
      std::fseek(stream, end, SEEK_SET) != 0)
    return 0;
  return 1;
}

int32_t CMP_pack(int16_t mode, std::FILE* stream, const uint8_t* data, int32_t n) {
  return CMP_pack_rows(mode, stream, data, n, 1, 0);
}

int32_t CMP_unpack(int16_t mode, std::FILE* stream, uint8_t* destination, int32_t row_skip, size_t capacity) {
  if (mode != CMP_RLE && mode != CMP_LZSS) return 1;
  block_header h;
  if (!read_block(stream, h)) return 0;
  return decode_linear(mode, g_buffer, size_t(h.packed_size), h.bytes_per_row, h.rows, destination, row_skip,
                       capacity);
}

int32_t CMP_unpack_flat(int16_t mode, std::FILE* stream, uint8_t* destination, size_t capacity) {
  return CMP_unpack(mode, stream, destination, 0, capacity);
}

int32_t CMP_unpack_rows(int16_t mode, std::FILE* stream, int32_t max_rows, int32_t max_bytes_per_row, cmp_row_fn row,
                        void* context) {
  if (mode != CMP_RLE && mode != CMP_LZSS) return 1;
  block_header h;
  if (!read_block(stream, h)) return 0;
  if (h.bytes_per_row > max_bytes_per_row) return 0;
  std::vector<uint8_t> buf(size_t(h.bytes_per_row) + 1);
  row_buffer_sink sink{buf.data(), h.bytes_per_row, h.rows, std::max(max_rows, 0), row, context};
  const size_t n = size_t(h.packed_size);
  int32_t ok;
  if (mode == CMP_RLE) {
    sink.rows = std::min(h.rows, sink.max_rows);
    ok = rle_decode(g_buffer, n, h.bytes_per_row, sink.rows, sink);
  } else {
    ok = lzss_decode_ring(g_buffer, n, h.bytes_per_row, int64_t(h.bytes_per_row) * h.rows, sink, g_ring);
  }
  if (ok == 1) sink.flush();
  return ok;
}

cmp_block* load_compress(int16_t mode, std::FILE* stream, cmp_block* old) {
  if (mode != CMP_RLE && mode != CMP_LZSS) return old;
  block_header h;
  if (!read_block(stream, h)) {
    delete old;
    return nullptr;
  }
  const size_t n = size_t(h.packed_size);
  cmp_block* b = old;
  try {
    if (!b) b = new cmp_block;
    b->bytes.resize(n + 8);
  } catch (const std::bad_alloc&) {
    SET_ERROR_LOCATION();
    coded_error(ERR_MEMORY, "load_compress databuffer");
    if (b != old) delete b;
    delete old;
    return nullptr;
  }
  put_i32(b->bytes.data(), mode == CMP_LZSS ? h.packed_size : h.rows);
  put_i32(b->bytes.data() + 4, h.bytes_per_row);
  if (n) std::memcpy(b->bytes.data() + 8, g_buffer, n);
  b->rows = h.rows;
  return b;
}

int32_t CMP_unpack_memory(int16_t mode, const cmp_block* block, uint8_t* destination, int32_t row_skip,
                          uint8_t* ring, size_t capacity) {
  if (mode != CMP_RLE && mode != CMP_LZSS) return 1;
  if (!block || block->bytes.size() < 8) return 0;
  const uint8_t* b = block->bytes.data();
  const int32_t first = get_i32(b);
  const int32_t bpr = get_i32(b + 4);
  size_t n = block->packed_size();
  int32_t rows = block->rows;
  if (first < 0 || bpr < 0 || rows < 0) return 0;
  if (mode == CMP_RLE)
    rows = first;
  else
    n = std::min(n, size_t(first));
  linear_sink sink{destination, capacity, int64_t(bpr) + row_skip, bpr};
  if (mode == CMP_RLE) return rle_decode(b + 8, n, bpr, rows, sink);
  return lzss_decode_ring(b + 8, n, bpr, int64_t(bpr) * rows, sink, ring ? ring : g_ring);
}

void CMP_free_buffer() {
  std::free(g_buffer);
  g_buffer = nullptr;
  g_capacity = 0;
}

size_t CMP_buffer_capacity() { return g_capacity; }
