// PCX and IFF picture files.
#include "engine/video/qzpcx.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <new>

#include "engine/core/qzerror.h"
#include "engine/core/qzfile.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzpal.h"
#include "engine/video/qzpic.h"

namespace {

// PIC_extension indexes this with the picture kind, so the order is part of the contract: 0 gives
// QZP, 3 gives LBM.
constexpr const char* kExtension[4] = {"QZP", "PCX", "IFF", "LBM"};
// The maker's text at PCX offset 70: CR LF, 30 characters, CR LF, NUL.
constexpr char kPcxNotice[] = "\r\nWritten by the VEXILLIB engine\r\n";
// PIC_pcx_header copies all 35 bytes, the NUL included, to offsets 70..104. A text of another
// length would change which header bytes are overwritten.
static_assert(sizeof kPcxNotice == 35);

constexpr uint8_t kPcxPaletteMark = 0x0C;
// The write buffer goes out when it holds more than this.
constexpr size_t kPcxFlushAt = 1911;

// Chooses the target of a picture of w x h once its size is known: nullptr refuses it.
using place_fn = std::function<const pic_target*(uint16_t w, uint16_t h)>;

// IFF numbers are big-endian, while the PCX and QZP fields go through get_le16 and read_le16.
uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
// The casts keep the shifts unsigned: a top byte of 80h or more shifted by 24 would not fit a
// signed int.
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The reader's failure: the class is the caller's to read.
int refuse(int16_t cls) {
  // Returning 0 lets a reader leave with its class set in one statement, return refuse(...).
  set_error_class(cls);
  return 0;
}

// The sums are formed in 32 bits, so an offset plus a size above 65535 cannot wrap round to a
// small value and pass. A null target or null pixels do not fit either.
bool fits(const pic_target* t, uint16_t w, uint16_t h) {
  return t && t->pixels && t->stride >= t->width && uint32_t(t->x) + w <= t->width &&
         uint32_t(t->y) + h <= t->height;
}

// Row 0 is the picture's top line, not the target's. With stride 320, x 10 and y 5, row 2 starts
// at 7 * 320 + 10 = 2250. There is no range check here: the readers call fits first.
uint8_t* row_at(const pic_target& t, uint32_t row) {
  return t.pixels + size_t(t.y + row) * t.stride + t.x;
}

// A target over a pic_bitmap sized to the picture.
place_fn bitmap_place(pic_bitmap& out, pic_target& t) {
  // The returned function holds references to both arguments and hands out the address of t, so
  // both must live until the reader has returned. It runs after the header checks, so a file
  // refused by those leaves the bitmap untouched.
  return [&out, &t](uint16_t w, uint16_t h) -> const pic_target* {
    out.width = w;
    out.height = h;
    out.pixels.assign(size_t(w) * h, 0);
    t = pic_target{out.pixels.data(), w, w, h, 0, 0, out.palette};
    return &t;
  };
}

// ---------------------------------------------------------------- PCX

int read_pcx(std::FILE* f, const place_fn& place, bool* palette_read) {
  SET_ERROR_LOCATION();
  // Set ahead of the first read, so the plain return 0 on a short header already has its class.
  set_error_class(ERR_FORMAT);
  uint8_t h[PCX_HEADER_SIZE];
  if (std::fread(h, 1, sizeof h, f) != sizeof h) return 0;
  // One plane of 8 bits per pixel is the single layout the code below can unpack.
  if (h[0] != 10 || h[3] != 8 || h[65] != 1) return refuse(ERR_VERSION);
  // The header holds inclusive corners: 0 and 319 give 320. The signed 32-bit type lets a right
  // edge left of the left edge show as a value below 1.
  const int32_t width = int32_t(get_le16(h + 8)) - get_le16(h + 4) + 1;
  const int32_t height = int32_t(get_le16(h + 10)) - get_le16(h + 6) + 1;
  const uint16_t line_bytes = get_le16(h + 66);
  // A line may hold more bytes than the picture is wide, as padding, but not fewer.
  if (width < 1 || height < 1 || width > line_bytes) return refuse(ERR_FORMAT);

  // Everything up to the end of the stream is read at once, because the palette is found by
  // counting back from the end. The picture must therefore be the last thing in the stream.
  const long left = stream_bytes_left(f);
  if (left < 0) return refuse(ERR_FORMAT);
  const size_t n = size_t(left);
  std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[n ? n : 1]);
  if (!buf) {
    fatal_error("%s", "Couldn't malloc pcx buf");
    return 0;
  }
  if (std::fread(buf.get(), 1, n, f) != n) return refuse(ERR_FORMAT);

  // A run byte pair gives at most 63 pixels: a file too short for its size is refused before the
  // target is chosen.
  const uint64_t needed = uint64_t(line_bytes) * uint32_t(height);
  // For 320x200 with 320 bytes per line, 64000 bytes are needed: uncompressed data must be that
  // long, and run-coded data at least 1016 bytes, as 1015 * 63 is 63945. The product is formed in
  // 64 bits.
  if (h[2] == 1 ? needed > uint64_t(n) * 63 : needed > n) return refuse(ERR_FORMAT);
  const pic_target* t = place(uint16_t(width), uint16_t(height));
  // The target may come straight from a caller who never saw the picture's size, so it is checked
  // before the first pixel is stored.
  if (!fits(t, uint16_t(width), uint16_t(height))) return refuse(ERR_FORMAT);

  const uint8_t* data = buf.get();
  size_t pos = 0;   // the first byte after the pixels
  // Compression 1 means runs; other values are taken as plain rows.
  if (h[2] == 1) {
    uint32_t line = 0, col = 0;
    uint8_t* dst = row_at(*t, 0);
    while (line < uint32_t(height)) {
      if (pos >= n) return refuse(ERR_FORMAT);
      uint8_t c = data[pos++];
      uint32_t count = 1;
      // With both top bits set the low six are a count: C5h 07h is five pixels of colour 7.
      // Colours from C0h up need this form even when single, so C1h C8h is one pixel of C8h. A
      // count of 0 uses up its colour byte and stores nothing.
      if (c >= 0xC0) {
        count = c & 0x3Fu;
        if (pos >= n) return refuse(ERR_FORMAT);
        c = data[pos++];
      }
      // Runs that reach the end of the bytes per line go on in the next row.
      while (count > 0 && line < uint32_t(height)) {
        // With 320 bytes per line and col 318, a run of 5 puts 2 pixels at the end of this row,
        // and the loop puts the other 3 at the start of the next.
        const uint32_t take = std::min<uint32_t>(count, line_bytes - col);
        // Bytes from the picture's width up to the bytes per line are padding: they advance col
        // but are not stored, since the target need not have room for them.
        if (col < uint32_t(width)) std::memset(dst + col, c, std::min<uint32_t>(take, uint32_t(width) - col));
        col += take;
        count -= take;
        if (col == line_bytes) {
          col = 0;
          // Not computed after the last row, which has no successor in the target.
          if (++line < uint32_t(height)) dst = row_at(*t, line);
        }
      }
    }
  } else {
    // The size check above ensures that height * line_bytes bytes are present, so no row reads
    // past the buffer.
    for (uint32_t r = 0; r < uint32_t(height); r++)
      std::memcpy(row_at(*t, r), data + size_t(r) * line_bytes, size_t(width));
    pos = size_t(needed);
  }

  *palette_read = false;
  // The mark is expected 769 bytes before the end: itself and 256 colours of 3 bytes. Bytes
  // between the pixels and the mark are ignored.
  if (n >= PIC_PALETTE_BYTES + 1 && data[n - PIC_PALETTE_BYTES - 1] == kPcxPaletteMark) {
    // File colours have 8 bits per component and the DAC 6, so 255 becomes 63. A target without a
    // palette still reports that the file had one.
    if (t->palette)
      for (size_t i = 0; i < PIC_PALETTE_BYTES; i++) t->palette[i] = data[n - PIC_PALETTE_BYTES + i] >> 2;
    *palette_read = true;
  } else if (pos < n && data[pos] == kPcxPaletteMark && n - pos <= PIC_PALETTE_BYTES) {
    // The colour mark right after the pixels with too few colours behind it: a cut file.
    return refuse(ERR_FORMAT);
  }
  return 1;
}

// ---------------------------------------------------------------- IFF

// ByteRun1 into out[0..n): false when the chunk ends first or a run passes the row's end.
bool unpack_byterun1(const uint8_t* data, size_t size, size_t& pos, uint8_t* out, size_t n) {
  // The position is the caller's and moves on with each call, so consecutive calls unpack
  // consecutive rows. It is not restored on failure.
  size_t done = 0;
  while (done < n) {
    if (pos >= size) return false;
    const int8_t c = int8_t(data[pos++]);
    // 0..127 introduces one more literal byte than its value: 2 is followed by 3 bytes.
    if (c >= 0) {
      const size_t k = size_t(c) + 1;
      if (k > n - done || k > size - pos) return false;
      std::memcpy(out + done, data + pos, k);
      pos += k;
      done += k;
    } else if (c != -128) {
      // A negative control byte repeats the next byte 1 - c times: -3 (FDh) gives 4 copies. -128
      // falls through both branches and produces nothing.
      const size_t k = size_t(1 - c);
      if (k > n - done || pos >= size) return false;
      std::memset(out + done, data[pos++], k);
      done += k;
    }
  }
  return true;
}

bool skip_bytes(std::FILE* f, uint32_t n) { return n == 0 || std::fseek(f, long(n), SEEK_CUR) == 0; }

// Walks the chunks until header, colours and pixels have all been seen. The colours may come
// before or after the pixels, but the header must precede the pixels. A file that ends with one of
// the three missing fails on the next chunk header read.
int read_iff(std::FILE* f, const place_fn& place) {
  SET_ERROR_LOCATION();
  set_error_class(ERR_FORMAT);
  uint8_t form[12];
  if (std::fread(form, 1, sizeof form, f) != sizeof form) return 0;
  const bool ilbm = std::memcmp(form + 8, "ILBM", 4) == 0;
  const bool pbm = std::memcmp(form + 8, "PBM ", 4) == 0;
  if (std::memcmp(form, "FORM", 4) != 0 || (!ilbm && !pbm)) return refuse(ERR_FORMAT);

  uint8_t colours[PIC_PALETTE_BYTES] = {};
  bool have_bmhd = false, have_cmap = false, have_body = false;
  uint16_t width = 0, height = 0;
  uint8_t planes = 0, masking = 0;
  // Set by the BODY branch. The loop cannot end normally without that branch, so the pointer is
  // valid after it.
  const pic_target* t = nullptr;
  while (!(have_bmhd && have_cmap && have_body)) {
    uint8_t ch[8];
    if (std::fread(ch, 1, sizeof ch, f) != sizeof ch) return 0;
    const uint32_t size = be32(ch + 4);
    const long left = stream_bytes_left(f);
    // Checked for each chunk before its size is used for an allocation, a read or a seek.
    if (left < 0 || size > uint32_t(left)) return refuse(ERR_FORMAT);
    // Chunks start at even offsets: a chunk of 5 bytes is followed by one byte its size does not
    // count.
    const uint32_t pad = size & 1;
    if (std::memcmp(ch, "BMHD", 4) == 0) {
      debug_log("%s", "BMHD");
      uint8_t b[20];
      if (size < sizeof b || std::fread(b, 1, sizeof b, f) != sizeof b) return refuse(ERR_FORMAT);
      width = be16(b);
      height = be16(b + 2);
      planes = b[8];
      masking = b[9];
      // Just the ByteRun1 form is handled; the BODY branch has no path for plain rows.
      if (b[10] != 1) {
        debug_log("%s", "NOT COMPRESSED");
        return 0;
      }
      // These limits keep the fixed row buffers of the BODY branch large enough. Rows are rounded
      // up to whole 16-bit words there, so IFF_MAX_WIDTH has to stay a multiple of 16.
      if (width == 0 || height == 0 || width > IFF_MAX_WIDTH || planes > IFF_MAX_PLANES || (ilbm && planes == 0))
        return refuse(ERR_FORMAT);
      if (!skip_bytes(f, size - sizeof b + pad)) return refuse(ERR_FORMAT);
      have_bmhd = true;
    } else if (std::memcmp(ch, "CMAP", 4) == 0) {
      debug_log("%s", "CMAP");
      // A short colour map leaves the remaining colours black; the excess of a long one is
      // skipped.
      const uint32_t used = std::min<uint32_t>(size, PIC_PALETTE_BYTES);
      std::memset(colours, 0, sizeof colours);
      if (std::fread(colours, 1, used, f) != used) return refuse(ERR_FORMAT);
      for (uint32_t i = 0; i < used; i++) colours[i] >>= 2;
      if (!skip_bytes(f, size - used + pad)) return refuse(ERR_FORMAT);
      have_cmap = true;
    } else if (std::memcmp(ch, "BODY", 4) == 0) {
      debug_log("%s", "BODY");
      // The size must be known before a target can be chosen, and a second BODY would choose and
      // fill one again.
      if (!have_bmhd || have_body) return refuse(ERR_FORMAT);
      std::unique_ptr<uint8_t[]> body(new (std::nothrow) uint8_t[size ? size : 1]);
      if (!body) {
        fatal_error("%s", "Couldn't malloc iff body");
        return 0;
      }
      if (std::fread(body.get(), 1, size, f) != size) return refuse(ERR_FORMAT);
      // A control byte gives at most 128 bytes.
      const uint64_t row_bytes = pbm ? (uint64_t(width) + 1) & ~uint64_t(1)
                                     : (uint64_t(width) + 15) / 16 * 2 * (planes + (masking == 1 ? 1 : 0));
      // For 320x200 in 8 planes without a mask a row takes 40 * 8 = 320 bytes, so a body below
      // 64000 / 128 = 500 bytes is refused before a target is allocated.
      if (row_bytes * height > uint64_t(size) * 128) return refuse(ERR_FORMAT);
      t = place(width, height);
      if (!fits(t, width, height)) return refuse(ERR_FORMAT);
      size_t pos = 0;
      if (pbm) {
        // Chunky rows, padded to an even length.
        uint8_t row[IFF_MAX_WIDTH];
        // A width of 321 unpacks 322 bytes; the last goes into the row buffer but not to the
        // target.
        const size_t row_bytes = (size_t(width) + 1) & ~size_t(1);
        for (uint32_t r = 0; r < height; r++) {
          if (!unpack_byterun1(body.get(), size, pos, row, row_bytes)) return refuse(ERR_FORMAT);
          std::memcpy(row_at(*t, r), row, width);
        }
      } else {
        // Each plane's row is padded to whole 16-bit words: 321 pixels take 21 words, 42 bytes.
        const size_t plane_bytes = (size_t(width) + 15) / 16 * 2;
        uint8_t bits[IFF_MAX_WIDTH / 8];
        uint8_t pixels[IFF_MAX_WIDTH];
        for (uint32_t r = 0; r < height; r++) {
          // The planes are ORed in one after another, so the last row's colours must be cleared
          // first.
          std::memset(pixels, 0, width);
          for (uint32_t p = 0; p < planes; p++) {
            if (!unpack_byterun1(body.get(), size, pos, bits, plane_bytes)) return refuse(ERR_FORMAT);
            // The leftmost pixel is the top bit: pixel 10 is bit 20h of byte 1. Plane p supplies
            // bit p of the colour, so a pixel set in planes 0 and 2 gets colour 5.
            for (uint32_t i = 0; i < width; i++)
              if (bits[i >> 3] & (0x80 >> (i & 7))) pixels[i] = uint8_t(pixels[i] | 1u << p);
          }
          // The mask plane of masking 1 (mskHasMask) follows the colour planes.
          if (masking == 1 && !unpack_byterun1(body.get(), size, pos, bits, plane_bytes)) return refuse(ERR_FORMAT);
          std::memcpy(row_at(*t, r), pixels, width);
        }
      }
      if (!skip_bytes(f, pad)) return refuse(ERR_FORMAT);
      have_body = true;
    } else {
      debug_log("%s", "UNKNOW");
      if (!skip_bytes(f, size + pad)) return refuse(ERR_FORMAT);
    }
  }
  // Handed over after the loop because CMAP may follow BODY. On failure the target's palette is
  // left unchanged.
  if (t->palette) std::memcpy(t->palette, colours, sizeof colours);
  return 1;
}

// ---------------------------------------------------------------- PCX writing

struct pcx_out {
  std::FILE* f;
  // Must stay larger than kPcxFlushAt + 2: the palette mark is added without a flush test, so up
  // to 1913 bytes can be held.
  uint8_t buf[2048];
  size_t n = 0;
  // Stays false after one failed write, so the writer needs to test it just once, after the last
  // flush.
  bool ok = true;
  void flush() {
    if (n && std::fwrite(buf, 1, n, f) != n) ok = false;
    n = 0;
  }
};

// Information: the extension after the first dot, upper case.
void upper_extension(const char* name, char* out, size_t size) {
  // The name must contain a dot, which PIC_info checks beforehand. The result is cut to size - 1
  // characters.
  const char* dot = std::strchr(name, '.');
  size_t i = 0;
  for (const char* p = dot + 1; *p && i + 1 < size; p++) out[i++] = char(std::toupper(uint8_t(*p)));
  out[i] = '\0';
}

}  // namespace

const char* PIC_extension(int16_t kind) { return kind >= 0 && kind < 4 ? kExtension[kind] : nullptr; }

// The size is ignored when the target is handed over; read_pcx itself refuses a picture that does
// not fit.
int PIC_read_pcx(std::FILE* stream, const pic_target& target) {
  bool palette_read = false;
  return read_pcx(stream, [&target](uint16_t, uint16_t) { return &target; }, &palette_read);
}

int PIC_read_pcx(std::FILE* stream, pic_bitmap& out) {
  pic_target t;
  bool palette_read = false;
  const int r = read_pcx(stream, bitmap_place(out, t), &palette_read);
  // A failed read clears the flag, so a bitmap used before does not keep its old value.
  out.has_palette = r && palette_read;
  return r;
}

int PIC_read_iff(std::FILE* stream, const pic_target& target) {
  return read_iff(stream, [&target](uint16_t, uint16_t) { return &target; });
}

int PIC_read_iff(std::FILE* stream, pic_bitmap& out) {
  pic_target t;
  const int r = read_iff(stream, bitmap_place(out, t));
  // read_iff succeeds only after a CMAP, so success implies a palette.
  out.has_palette = r != 0;
  return r;
}

// Fills the fields that do not depend on the picture. The right and bottom edges and the bytes per
// line stay 0 until PIC_write_pcx sets them.
void PIC_pcx_header(uint8_t header[PCX_HEADER_SIZE]) {
  std::memset(header, 0, PCX_HEADER_SIZE);
  header[0] = 10;
  header[1] = 5;
  header[2] = 1;
  header[3] = 8;
  put_le16(header + 12, 300);
  put_le16(header + 14, 300);
  header[65] = 1;
  put_le16(header + 68, 1);
  std::memcpy(header + 70, kPcxNotice, sizeof kPcxNotice);
}

// The output needs room for 2 * w bytes: a row of unequal colours from C0h up takes two bytes per
// pixel. Runs end with the row, and two equal pixels are not worth a run.
size_t PIC_pcx_encode_row(const uint8_t* p, uint16_t w, uint8_t* out) {
  size_t n = 0;
  // Reads two pixels ahead, so callers test j + 2 < w first.
  const auto three = [p](uint32_t j) { return p[j] == p[j + 1] && p[j] == p[j + 2]; };
  uint32_t j = 0;
  while (j < w) {
    if (j + 2 < w && three(j)) {
      // 3 to 63 equal pixels.
      uint32_t k = 0;
      while (j + 2 < w && k != 61 && three(j)) k++, j++;
      // k counts the positions at which three equal pixels begin, so the run is k + 2 long: five
      // equal pixels give k = 3 and the byte C5h. The limit of 61 gives 63, the largest count six
      // bits hold.
      out[n++] = uint8_t(0xC0 + k + 2);
      out[n++] = p[j];
      j += 2;
    } else {
      // Copies single pixels until the next run of three begins. Colours from C0h up would read as
      // counts, so they get a count of 1 in front.
      do {
        if (p[j] >= 0xC0) out[n++] = 0xC1;
        out[n++] = p[j++];
      } while (j < w && !(j + 2 < w && three(j)));
    }
  }
  return n;
}

int PIC_write_pcx(std::FILE* stream, uint16_t w, uint16_t h, const pcx_row_source& rows, const uint8_t* palette) {
  SET_ERROR_LOCATION();
  // A zero size has no inclusive edge: w - 1 would be stored as 65535.
  if (w == 0 || h == 0) return refuse(ERR_FORMAT);
  set_error_class(ERR_READWRITE);
  uint8_t header[PCX_HEADER_SIZE];
  PIC_pcx_header(header);
  put_le16(header + 8, uint16_t(w - 1));
  put_le16(header + 10, uint16_t(h - 1));
  put_le16(header + 66, w);
  if (std::fwrite(header, 1, sizeof header, stream) != sizeof header) return 0;

  std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[w]);
  // Twice the width is the longest row PIC_pcx_encode_row can produce.
  std::unique_ptr<uint8_t[]> runs(new (std::nothrow) uint8_t[2 * size_t(w)]);
  if (!row || !runs) {
    fatal_error("%s", "Couldn't malloc pcx buf");
    return 0;
  }
  pcx_out out{stream, {}};
  for (uint16_t r = 0; r < h; r++) {
    rows(r, row.get());
    const size_t n = PIC_pcx_encode_row(row.get(), w, runs.get());
    for (size_t i = 0; i < n; i++) {
      out.buf[out.n++] = runs[i];
      if (out.n > kPcxFlushAt) out.flush();
    }
  }
  if (palette) {
    out.buf[out.n++] = kPcxPaletteMark;
    for (size_t i = 0; i < PIC_PALETTE_BYTES; i++) {
      // Back to 8 bits per component: 63 is stored as 252, which read_pcx shifts down to 63 again.
      out.buf[out.n++] = uint8_t(palette[i] << 2);
      if (out.n > kPcxFlushAt) out.flush();
    }
  }
  out.flush();
  return out.ok ? 1 : 0;
}

int PIC_write_pcx(std::FILE* stream, const uint8_t* pixels, uint32_t stride, uint16_t w, uint16_t h,
                  const uint8_t* palette) {
  return PIC_write_pcx(
      stream, w, h, [&](uint16_t row, uint8_t* out) { std::memcpy(out, pixels + size_t(row) * stride, w); }, palette);
}

int PIC_info_pcx(std::FILE* stream, pic_info& info) {
  uint8_t h[PCX_HEADER_SIZE];
  if (std::fread(h, 1, sizeof h, stream) != sizeof h) return 0;
  info.kind = PIC_KIND_PCX;
  // 8 bits give 256. From 15 bits on the number would not fit the signed 16-bit field, so 0 is
  // reported.
  info.colours = h[3] < 15 ? int16_t(1 << h[3]) : 0;
  info.width = int16_t(get_le16(h + 8) - get_le16(h + 4) + 1);
  info.height = int16_t(get_le16(h + 10) - get_le16(h + 6) + 1);
  info.version = h[1];
  info.compression = h[2];
  info.palette = 0;
  // A file too short for the seek has no palette. The stream is left near its end, not after the
  // header.
  if (std::fseek(stream, -long(PIC_PALETTE_BYTES + 1), SEEK_END) == 0)
    info.palette = std::fgetc(stream) == kPcxPaletteMark ? 1 : 0;
  return 1;
}

int PIC_info_qzp(std::FILE* stream, pic_info& info) {
  skip_file_header(stream);
  info.kind = PIC_KIND_QZP;
  info.colours = 256;
  palette colours;
  // When the next byte starts no palette chunk nothing is consumed, and the same byte is then read
  // as the picture type.
  info.palette = colours.read(stream) == 1 ? 1 : 0;
  const int type = std::fgetc(stream);
  if (type < 0) return 0;
  info.version = int16_t(type);
  // Type 9 is a full 320x200 screen and stores no size; the other types are followed by width and
  // height.
  if (type == 9) {
    info.width = 320;
    info.height = 200;
    info.compression = 0;
    return 1;
  }
  info.compression = type == 13 || type == 14 ? 1 : 0;
  uint16_t w = 0, h = 0;
  if (!read_le16(stream, w) || !read_le16(stream, h)) return 0;
  info.width = int16_t(w);
  info.height = int16_t(h);
  return 1;
}

int PIC_info(const char* name, pic_info& info) {
  SET_ERROR_LOCATION();
  if (!name || !std::strchr(name, '.')) {
    fatal_error("Unknown pic %s", name ? name : "");
    return 0;
  }
  char ext[16];
  upper_extension(name, ext, sizeof ext);
  int16_t kind = -1;
  if (std::strcmp(ext, "QZP") == 0) kind = PIC_KIND_QZP;
  if (std::strcmp(ext, "PCX") == 0) kind = PIC_KIND_PCX;
  if (kind < 0) {
    fatal_error("Unknown pictype %s", ext);
    return 0;
  }
  std::FILE* f = open_file(name, "rb");
  if (!f) return 0;
  // Both callees work on the open stream and leave closing it to this function.
  const int r = kind == PIC_KIND_QZP ? PIC_info_qzp(f, info) : PIC_info_pcx(f, info);
  std::fclose(f);
  return r;
}

int PIC_info_file(const char* base, const char* ext, pic_info& info) {
  char name[260];
  std::snprintf(name, sizeof name, "%s.%s", base ? base : "", ext ? ext : "");
  return PIC_info(name, info);
}

// ---------------------------------------------------------------- pictures on the current surface

namespace {

// The frame buffer of the current surface in pixels and lines; 0 for a surface that cannot be drawn.
void surface_extent(uint32_t& w, uint32_t& h) {
  const uint8_t m = draw_state.model;
  // In the planar models one byte of a line covers four pixels, so 80 bytes per line are 320
  // pixels; in the linear and banked models one byte is one pixel.
  w = m == MODEL_MODEX || m == MODEL_PLANES ? draw_state.bytes_per_line * 4
      : m == MODEL_LINEAR || m == MODEL_BANKED ? draw_state.bytes_per_line
                                               : 0;
  h = w ? std::max<uint32_t>(draw_state.virtual_height, draw_state.screen_height) : 0;
}

std::FILE* open_kind(const char* base, int16_t kind, const char* mode) {
  const char* ext = PIC_extension(kind);
  if (!ext) return nullptr;
  char name[260];
  std::snprintf(name, sizeof name, "%s.%s", base ? base : "", ext);
  set_resource_context(RESCTX_PLAIN, name, 0, nullptr);
  SET_ERROR_LOCATION();
  return open_file(name, mode);
}

}  // namespace

// PCX and IFF pictures are decoded into memory first, so a damaged or oversized one changes
// nothing on the screen. An unknown kind draws nothing and counts as success.
int PIC_load(int16_t x, int16_t y, std::FILE* stream, palette* pal, int16_t kind) {
  if (kind == PIC_KIND_QZP) return SCR_load_pic_stream(x, y, stream, pal) ? 1 : 0;
  if (kind != PIC_KIND_PCX && kind != PIC_KIND_IFF && kind != PIC_KIND_LBM) return 1;
  pic_bitmap b;
  if (!(kind == PIC_KIND_PCX ? PIC_read_pcx(stream, b) : PIC_read_iff(stream, b))) return 0;
  uint32_t sw = 0, sh = 0;
  surface_extent(sw, sh);
  if (x < 0 || y < 0 || uint32_t(x) + b.width > sw || uint32_t(y) + b.height > sh) {
    SET_ERROR_LOCATION();
    return refuse(ERR_FORMAT);
  }
  const uint8_t* p = b.pixels.data();
  for (uint32_t r = 0; r < b.height; r++)
    for (uint32_t c = 0; c < b.width; c++) gfx_put_pixel(int(x + c), int(y + r), *p++);
  // The copy is cut to the palette's own count: with a count of 240 the colours from 240 up keep
  // their values. Nothing is uploaded to the DAC here.
  if (pal && b.has_palette) pal->set_rgb(b.palette, 0, 256, 0);
  return 1;
}

// Unlike PIC_load, an unknown kind gives 0, because open_kind has no extension for it.
int PIC_load_file(int16_t x, int16_t y, const char* base, palette* pal, int16_t kind) {
  std::FILE* f = open_kind(base, kind, "rb");
  if (!f) return 0;
  const int r = PIC_load(x, y, f, pal, kind);
  std::fclose(f);
  return r;
}

int PIC_save(int16_t x, int16_t y, int16_t w, int16_t h, std::FILE* stream, palette* pal, int16_t kind,
             int16_t compress, int16_t with_palette) {
  if (kind == PIC_KIND_PCX) {
    if (w <= 0 || h <= 0) return refuse(ERR_FORMAT);
    // Pixels are fetched from the current surface one row at a time while the file is written, so
    // no copy of the area is needed.
    const pcx_row_source rows = [x, y, w](uint16_t row, uint8_t* out) {
      for (int j = 0; j < w; j++) out[j] = gfx_get_pixel(x + j, y + row);
    };
    return PIC_write_pcx(stream, uint16_t(w), uint16_t(h), rows, with_palette && pal ? pal->colours : nullptr);
  }
  if (kind == PIC_KIND_QZP) {
    // The palette goes in front of the picture, the order in which PIC_info_qzp reads them back.
    if (with_palette && pal && !pal->write(stream)) return 0;
    return SCR_save_pic(x, y, w, h, stream, compress) ? 1 : 0;
  }
  return 1;
}

int PIC_save_file(int16_t x, int16_t y, int16_t w, int16_t h, const char* base, palette* pal, int16_t kind,
                  int16_t compress, int16_t with_palette) {
  std::FILE* f = open_kind(base, kind, "wb");
  if (!f) return 0;
  int r = PIC_save(x, y, w, h, f, pal, kind, compress, with_palette);
  // Buffered data may fail to reach the disk on closing, so a failed close turns success into 0.
  if (std::fclose(f) != 0) r = 0;
  return r;
}
