// QZP pictures into and out of the current surface, pictures, the numbered PCX screenshot.
#include "engine/video/qzpic.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/qzcmprss.h"
#include "engine/core/qzerror.h"
#include "engine/core/qzfile.h"
#include "engine/core/qzres.h"
#include "engine/core/qzstdfnc.h"
#include "engine/video/qzcmpvid.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzpcx.h"
#include "platform/pc.h"
#include "platform/vga.h"

namespace {

// Hands back the result of fail_on_error, so a reader can leave with a plain return fail(...)
// after the class and location are set.
int32_t fail(int16_t cls) {
  set_error_class(cls);
  SET_ERROR_LOCATION();
  return fail_on_error();
}

// The packed block at the stream's position has the given shape and its data lies within the file.
bool block_is(std::FILE* f, int32_t bytes_per_row, int32_t rows) {
  uint8_t head[CMP_HEADER_SIZE];
  // The position is kept because the unpacker called next reads the same header again. After a
  // full read the seek below restores it; a short header returns with the stream moved on.
  const long at = std::ftell(f);
  if (at < 0 || std::fread(head, 1, sizeof head, f) != sizeof head) return false;
  // Measured after the header has been read, so the packed size is compared with the data bytes
  // alone.
  const int64_t left = stream_bytes_left(f);
  std::fseek(f, at, SEEK_SET);
  // The sizes are taken as signed, so a packed size of 2^31 or more turns negative and is refused
  // by the test below.
  const int32_t bpr = int32_t(get_le32(head)), n = int32_t(get_le32(head + 4)), packed = int32_t(get_le32(head + 8));
  return bpr == bytes_per_row && n == rows && packed >= 0 && packed <= left;
}

// The current surface as the picture code addresses it.
struct surface_view {
  uint8_t model = MODEL_NONE;
  bool host = false;          // an off-screen surface in host memory (else the real screen)
  uint32_t bpl = 0;           // bytes per line (of one plane)
  uint32_t lines = 0;         // lines of the frame buffer
  uint64_t plane_bytes = 0;   // bytes from plane p's start: host planes, or the VGA plane from base
  // Filled for host surfaces and mode X. The chained and banked real screens leave these null and
  // are reached through calls that take a position, such as gfx_chain4_write and CMP_unpack_vesa.
  uint8_t* plane[4] = {};
};

surface_view current_surface() {
  surface_view v;
  v.model = draw_state.model;
  v.bpl = draw_state.bytes_per_line;
  v.lines = draw_state.virtual_height;
  v.host = draw_state.base == 0;
  if (v.host || v.model == MODEL_MODEX) {
    // The size reported for plane 0 serves as the limit for the other planes too.
    uint32_t bytes = 0;
    v.plane[0] = current_plane(0, &bytes);
    for (int p = 1; p < 4; ++p) v.plane[p] = current_plane(p);
    v.plane_bytes = bytes;
    if (!v.plane[0]) v.model = MODEL_NONE;
  } else if (v.model == MODEL_LINEAR) {
    v.plane_bytes = pc::vga::kPlaneSize;   // the chained window
  } else if (v.model != MODEL_BANKED) {
    v.model = MODEL_NONE;                  // plane buffers are off-screen surfaces only
  }
  return v;
}

// The rectangle of `columns` bytes from byte column `column` and h lines from line y lies in the
// surface (and, where the surface is addressed in memory, in its planes).
bool rect_fits(const surface_view& v, int64_t column, int64_t columns, int64_t y, int64_t h) {
  // The 64-bit parameters keep the sums below from wrapping, and negative values must go first
  // because the last test compares unsigned numbers.
  if (column < 0 || y < 0 || columns < 0 || h < 0) return false;
  if (column + columns > v.bpl || y + h > v.lines) return false;
  // A banked surface is not addressed through plane pointers, so plane_bytes does not apply. A
  // rectangle of no lines has no last line to test.
  if (v.model == MODEL_BANKED || h == 0) return true;
  // The end of the last line must lie within the plane. For 320 columns at 0, 0 with 200 lines and
  // 320 bytes per line that is 199 * 320 + 320 = 64000 bytes.
  return uint64_t((y + h - 1) * v.bpl + column + columns) <= v.plane_bytes;
}

// Byte columns of a planar model, pixel columns of the others.
bool planar_model(uint8_t model) { return model == MODEL_MODEX || model == MODEL_PLANES; }

// Rows of a chunky rectangle to the chained real screen.
void chain4_rows(const surface_view& v, int x, int y, const uint8_t* rows, int w, int h) {
  // The source rows lie end to end, w bytes apart, while the screen rows are bpl apart.
  for (int i = 0; i < h; ++i)
    gfx_chain4_write(uint32_t((y + i) * v.bpl + x), rows + size_t(i) * size_t(w), size_t(w));
}

// Type 9: four plane records of runs that go on across line ends, w / 4 = the record's line width.
int32_t read_legacy_body(int16_t x, int16_t y, std::FILE* f, const surface_view& v) {
  // Counts plane bytes, so x is rounded down to a multiple of four: x = 10 gives column 2, which
  // is pixel 8.
  const int column = x / 4;
  // Plane bytes of a line: planar models hold them per line, the others spread them over 4 pixels.
  const int64_t line_bytes = planar_model(v.model) ? v.bpl : v.bpl / 4;
  std::vector<uint8_t> packed, plane;
  for (int p = 0; p < 4; ++p) {
    // Each record opens with its line width and the count of packed bytes, both 16-bit
    // little-endian.
    uint16_t lw = 0, n = 0;
    if (!read_le16(f, lw) || !read_le16(f, n)) return fail(ERR_PACK);
    // Tested before the buffer is sized, so a count larger than the rest of the file ends here.
    if (n > stream_bytes_left(f)) return fail(ERR_PACK);
    packed.resize(n);
    if (n && std::fread(packed.data(), 1, n, f) != n) return fail(ERR_PACK);
    // A record with data needs a line width, as the line count below divides by it. An empty
    // record may have width 0.
    if (n && lw == 0) return fail(ERR_PACK);
    const size_t limit = size_t(lw) * QZP_LEGACY_HEIGHT;
    plane.assign(limit, 0);
    size_t out = 0, in = 0;
    while (in < n) {
      // A control byte below 128 copies that many bytes; from 128 up it repeats the next byte c -
      // 128 times. So 05h copies five bytes and 83h writes the following byte three times. 80h
      // uses up its value byte and writes nothing.
      const uint8_t c = packed[in++];
      if (c < 128) {
        if (in + c > n || out + c > limit) return fail(ERR_PACK);
        std::memcpy(plane.data() + out, packed.data() + in, c);
        in += c;
        out += c;
      } else {
        const size_t k = c - 128u;
        if (in >= n || out + k > limit) return fail(ERR_PACK);
        std::memset(plane.data() + out, packed[in++], k);
        out += k;
      }
    }
    // A record that gives no bytes leaves this plane of the surface as it was.
    if (out == 0) continue;
    // Rounded up, so a last line that is only partly filled still counts: 200 bytes at width 80
    // make (200 + 79) / 80 = 3 lines.
    const int64_t lines = int64_t((out + lw - 1) / lw);
    // The test needs the unpacked length, so it comes after decoding. Planes are drawn one at a
    // time, and those before a refused record have already been put on the surface.
    if (x < 0 || y < 0 || column + int64_t(lw) > line_bytes || y + lines > v.lines) return fail(ERR_PACK);
    for (int64_t i = 0; i < lines; ++i) {
      const size_t from = size_t(i) * lw;
      // The last line may be short, and the minimum keeps its undecoded rest from being drawn.
      // With 200 bytes at width 80 the third line starts at 160 and puts 40 bytes.
      put_plane_row(p, int(y + i), column, plane.data() + from, int(std::min<size_t>(lw, out - from)));
    }
  }
  return 1;
}

// Types 11 and 13: four blocks of w / 4 bytes per row, plane p the columns p, p + 4, ...
int32_t read_planar_body(int16_t x, int16_t y, uint16_t w, uint16_t h, int16_t mode, std::FILE* f,
                         const surface_view& v) {
  // Bytes per row of one plane. A remainder is dropped: w = 322 gives 80 bytes, hence 320 pixels.
  const int32_t bpr = w / 4;
  // This pairing draws nothing and reports success, with the stream still before the first block.
  if (v.model == MODEL_BANKED && mode != CMP_RLE) return 1;
  // Planar models are measured in byte columns, the others in pixels, four for each plane byte.
  const bool fits = planar_model(v.model) ? rect_fits(v, x / 4, bpr, y, h) : rect_fits(v, x, 4 * int64_t(bpr), y, h);
  if (!fits) return fail(ERR_PACK);
  std::vector<uint8_t> rect;
  // Used for the chained real screen alone: the four planes are interleaved here first, then sent
  // as whole rows at the end. For the other surfaces it stays empty, which is what the test after
  // the loop relies on.
  if (v.model == MODEL_LINEAR && !v.host) rect.resize(size_t(4) * bpr * h);
  for (int p = 0; p < 4; ++p) {
    // The row steps below are worked out from bpr and the bounds were checked with h, so a block
    // of another shape must not reach the unpacker.
    if (!block_is(f, bpr, h)) return fail(ERR_PACK);
    int32_t ok = 1;
    switch (v.model) {
      case MODEL_MODEX:
      case MODEL_PLANES: {
        // Offset of the first byte within a plane: y = 10, bpl = 80 and x = 16 give 804. The step
        // between rows is bpl - bpr, the part of a line outside the rectangle.
        const uint64_t off = uint64_t(y) * v.bpl + uint64_t(x / 4);
        // The planes of mode X share their addresses, so the plane has to be selected before its
        // block is unpacked.
        if (v.model == MODEL_MODEX) gfx_select_plane(p);
        ok = CMP_unpack(mode, f, v.plane[p] + off, int32_t(v.bpl) - bpr, size_t(v.plane_bytes - off));
        break;
      }
      case MODEL_LINEAR:
        if (v.host) {
          // Plane p starts p pixels to the right and fills every fourth pixel from there, so four
          // passes complete the rows.
          const uint64_t off = uint64_t(y) * v.bpl + uint64_t(x) + uint64_t(p);
          ok = CMP_unpack_interleaved(mode, f, v.plane[0] + off, int32_t(v.bpl) - 4 * bpr,
                                      size_t(v.plane_bytes - off));
        } else {
          ok = CMP_unpack_interleaved(mode, f, rect.data() + p, 0, rect.size() - size_t(p));
        }
        break;
      case MODEL_BANKED:
        ok = CMP_unpack_pixels(mode, f, x + p, y);
        break;
    }
    if (!ok) return fail(ERR_PACK);
  }
  if (!rect.empty()) chain4_rows(v, x, y, rect.data(), 4 * bpr, h);
  return 1;
}

// Types 12 and 14: one block of w bytes per row.
int32_t read_chunky_body(int16_t x, int16_t y, uint16_t w, uint16_t h, int16_t mode, std::FILE* f,
                         const surface_view& v) {
  const bool rle = mode == CMP_RLE;
  // These pairings, and plane buffers on the next line, draw nothing and report success with the
  // block unread.
  if ((v.model == MODEL_MODEX || v.model == MODEL_LINEAR) && !rle) return 1;
  if (v.model == MODEL_PLANES) return 1;
  // Mode X counts byte columns and rounds up, so that a partly used last column is inside too: w =
  // 321 needs 81.
  const bool fits = v.model == MODEL_MODEX ? rect_fits(v, x / 4, (w + 3) / 4, y, h) : rect_fits(v, x, w, y, h);
  if (!fits || !block_is(f, w, h)) return fail(ERR_PACK);
  int32_t ok = 1;
  switch (v.model) {
    case MODEL_MODEX:
      ok = CMP_unpack_planes(mode, f, draw_state.base + uint32_t(y) * v.bpl + uint32_t(x / 4), int32_t(v.bpl) - w / 4);
      break;
    case MODEL_LINEAR:
      if (v.host) {
        const uint64_t off = uint64_t(y) * v.bpl + uint64_t(x);
        ok = CMP_unpack(mode, f, v.plane[0] + off, int32_t(v.bpl) - w, size_t(v.plane_bytes - off));
      } else {
        // Unpacked in host memory first and copied only on success, so a block that fails to
        // unpack leaves the screen unchanged.
        std::vector<uint8_t> rect(size_t(w) * h);
        ok = CMP_unpack(mode, f, rect.data(), 0, rect.size());
        if (ok) chain4_rows(v, x, y, rect.data(), w, h);
      }
      break;
    case MODEL_BANKED:
      ok = CMP_unpack_vesa(mode, x, y, f, int32_t(v.bpl) - w);
      break;
  }
  return ok ? 1 : fail(ERR_PACK);
}

}  // namespace

// ---------------------------------------------------------------- loading

int32_t SCR_read_pic_body(int16_t x, int16_t y, std::FILE* stream) {
  // Set ahead of the type and size reads, so that a failure in either is reported under this
  // class. It changes to ERR_PACK once they are read.
  set_error_class(ERR_VERSION);
  const int type = peek_type_byte(stream);
  if (type != QZP_LEGACY && (type < QZP_PLANAR_RLE || type > QZP_CHUNKY_LZSS)) {
    SET_ERROR_LOCATION();
    return fail_on_error();
  }
  // The peek left the type byte in the stream; it is consumed here, after the type has been
  // accepted.
  std::fgetc(stream);
  uint16_t w = 0, h = 0;
  // Type 9 stores no size here; its plane records carry their own line widths, so w and h stay 0
  // and are not passed on.
  if (type != QZP_LEGACY && (!read_le16(stream, w) || !read_le16(stream, h))) {
    SET_ERROR_LOCATION();
    return fail_on_error();
  }
  set_error_class(ERR_PACK);
  const surface_view v = current_surface();
  if (v.model > MODEL_BANKED) return 1;
  // Has to come before the division by four in the body readers: x = -3 gives -3 / 4 = 0, which
  // rect_fits would take for column 0.
  if (x < 0 || y < 0) return fail(ERR_PACK);
  switch (type) {
    case QZP_LEGACY:
      return read_legacy_body(x, y, stream, v);
    case QZP_PLANAR_RLE:
    case QZP_PLANAR_LZSS:
      return read_planar_body(x, y, w, h, type == QZP_PLANAR_LZSS ? CMP_LZSS : CMP_RLE, stream, v);
    default:
      return read_chunky_body(x, y, w, h, type == QZP_CHUNKY_LZSS ? CMP_LZSS : CMP_RLE, stream, v);
  }
}

// The parts are read in file order: envelope, an optional palette chunk, then the body. The peeked
// byte tells a palette chunk from a body type.
int32_t SCR_load_pic_stream(int16_t x, int16_t y, std::FILE* stream, palette* pal) {
  FileHeader header;
  FileHeader::read(stream, header);
  const int kind = peek_type_byte(stream);
  if (kind == PAL_CHUNK_PACKED || kind == PAL_CHUNK_LEGACY) {
    // Without a palette from the caller the chunk is still read, into a temporary, because the
    // body starts after it.
    palette scratch;
    if (!(pal ? pal : &scratch)->read(stream)) return 0;
  }
  return SCR_read_pic_body(x, y, stream);
}

int32_t SCR_load_pic(int16_t x, int16_t y, int16_t id, palette* pal) {
  SET_ERROR_LOCATION();
  file_stream f(main_resource.seek_id(id));
  // A resource that was not found and a picture that failed to load both give 0 here and are
  // reported alike below, with the id.
  const int32_t ok = f ? SCR_load_pic_stream(x, y, f, pal) : 0;
  f.close();
  if (!ok) {
    SET_ERROR_LOCATION();
    coded_error(ERR_RESOURCE, "SCR_load_pic (%d)", int(id));
    return 0;
  }
  return 1;
}

namespace {

// A name with a dot as it is, others with the extension QZP.
std::FILE* open_picture(const char* name, const char* mode) {
  SET_ERROR_LOCATION();
  // The whole name is searched, so a dot in a directory part counts as well. "TITLE" gets the
  // extension QZP, "TITLE.BAK" is opened as it stands.
  if (name && std::strchr(name, '.')) return open_file(name, mode);
  return open_file_ext(name, "QZP", mode);
}

}  // namespace

int32_t SCR_load_pic_file(int16_t x, int16_t y, const char* name, palette* pal) {
  file_stream f(open_picture(name, "rb"));
  if (!f) return 0;
  return SCR_load_pic_stream(x, y, f, pal) ? 1 : 0;
}

int32_t picture::load(int16_t x, int16_t y, std::FILE* stream) {
  // A packed picture is not drawn: its envelope and colours go into the object's own members and
  // load_packed takes the body. Other types draw the body into themselves, between on() and off().
  if (type == SCREEN_PACKED) {
    FileHeader::read(stream, header);
    const int kind = peek_type_byte(stream);
    if ((kind == PAL_CHUNK_PACKED || kind == PAL_CHUNK_LEGACY) && !pal.read(stream)) return 0;
    return load_packed(stream);
  }
  on();
  const int32_t ok = SCR_load_pic_stream(x, y, stream, &pal);
  // Called before the result is looked at, so a load that returns 0 also leaves the picture
  // switched off.
  off();
  return ok;
}

// ---------------------------------------------------------------- saving

int32_t SCR_save_pic(int16_t x, int16_t y, int16_t w, int16_t h, std::FILE* stream, int16_t compress) {
  set_error_class(ERR_READWRITE);
  const surface_view v = current_surface();
  uint8_t type = 0;
  // The surface model decides the body type, and compress chooses between RLE and LZSS for the
  // planar and banked models. A linear surface ignores compress and is written as type 12. A wrong
  // mode is caught before anything is written.
  switch (v.model) {
    case MODEL_MODEX:
    case MODEL_PLANES:
      if (compress != CMP_RLE && compress != CMP_LZSS) {
        SET_ERROR_LOCATION();
        fatal_error("Illega compress mode SCR_save_pic");
        return 0;
      }
      type = compress == CMP_LZSS ? QZP_PLANAR_LZSS : QZP_PLANAR_RLE;
      break;
    case MODEL_LINEAR:
      type = QZP_CHUNKY_RLE;
      break;
    case MODEL_BANKED:
      if (compress != CMP_RLE && compress != CMP_LZSS) {
        SET_ERROR_LOCATION();
        fatal_error("Illegal compress mode SCR_save_pic");
        return 0;
      }
      type = compress == CMP_LZSS ? QZP_CHUNKY_LZSS : QZP_CHUNKY_RLE;
      break;
    default:
      return fail(ERR_READWRITE);
  }
  // Only what lies in the surface is read.
  const bool planar = type == QZP_PLANAR_RLE || type == QZP_PLANAR_LZSS;
  if (x < 0 || y < 0 || w < 0 || h < 0 || !(planar ? rect_fits(v, x / 4, w / 4, y, h) : rect_fits(v, x, w, y, h)))
    return fail(ERR_READWRITE);
  if (std::fwrite(&type, 1, 1, stream) != 1) return fail(ERR_READWRITE);
  // The full width is stored even when the planar blocks hold w / 4 bytes a row. For w = 322 the
  // file says 322 and the rows have 80 bytes, which is what read_planar_body works out again.
  if (!write_le16(stream, uint16_t(w)) || !write_le16(stream, uint16_t(h))) return fail(ERR_READWRITE);
  int32_t ok = 1;
  if (planar) {
    const int16_t mode = type == QZP_PLANAR_LZSS ? CMP_LZSS : CMP_RLE;
    const uint64_t off = uint64_t(y) * v.bpl + uint64_t(x / 4);
    for (int p = 0; p < 4 && ok; ++p) {
      // Reading video memory needs the read plane, which is selected separately from the one used
      // for writing.
      if (v.model == MODEL_MODEX) gfx_select_read_plane(p);
      ok = CMP_pack_rows(mode, stream, v.plane[p] + off, w / 4, h, int32_t(v.bpl) - w / 4);
    }
  } else if (v.model == MODEL_LINEAR) {
    if (v.host) {
      ok = CMP_pack_rows(CMP_RLE, stream, v.plane[0] + uint64_t(y) * v.bpl + uint64_t(x), w, h, int32_t(v.bpl) - w);
    } else {
      // The chained real screen is copied to host memory first, so the packer gets contiguous rows
      // and a row step of 0.
      std::vector<uint8_t> rect(size_t(w) * size_t(h));
      for (int i = 0; i < h; ++i)
        gfx_chain4_read(uint32_t((y + i) * v.bpl + x), rect.data() + size_t(i) * size_t(w), size_t(w));
      ok = CMP_pack_rows(CMP_RLE, stream, rect.data(), w, h, 0);
    }
  } else {
    ok = CMP_pack_vesa(type == QZP_CHUNKY_LZSS ? CMP_LZSS : CMP_RLE, stream, x, y, w, h);
  }
  return ok ? 1 : fail(ERR_READWRITE);
}

int32_t SCR_save_pic_file(int16_t x, int16_t y, int16_t w, int16_t h, const char* name, const palette* pal,
                          int16_t compress) {
  std::FILE* f = open_picture(name, "wb");
  if (!f) return 0;
  int32_t ok = 1;
  if (pal) {
    palette colours;
    // The palette chunk is written from a copy and goes before the body, the order in which
    // SCR_load_pic_stream expects them.
    colours.copy(*pal);
    ok = colours.write(f);
  }
  if (ok) ok = SCR_save_pic(x, y, w, h, f, compress);
  // Buffered bytes may reach the disk only at fclose, so its result counts as part of the save. It
  // is called first in the condition, so the file is closed after an earlier failure too, without
  // raising a second error.
  if (std::fclose(f) != 0 && ok) ok = fail(ERR_READWRITE);
  return ok;
}

// ---------------------------------------------------------------- screenshot

namespace {

void start_dir_file(const char* file, char* out, size_t size) {
  const char* dir = vexil_lib.start_dir;
  // The separator is added only where it is missing: "C:\GAME" and "C:\GAME\" give the same path,
  // and an empty directory gives the bare file name.
  const size_t n = std::strlen(dir);
  if (n == 0) std::snprintf(out, size, "%s", file);
  else if (dir[n - 1] == '\\') std::snprintf(out, size, "%s%s", dir, file);
  else std::snprintf(out, size, "%s\\%s", dir, file);
}

}  // namespace

void screen_grab_name(long number, char* out, size_t size) {
  char file[32];
  // Padded to at least eight digits: number 7 gives 00000007.PCX. Larger numbers simply make the
  // name longer.
  std::snprintf(file, sizeof file, "%08ld.PCX", number);
  start_dir_file(file, out, size);
}

void screen_grab_counter_name(char* out, size_t size) { start_dir_file(GRAB_COUNTER_FILE, out, size); }

void screen_grab() {
  char name[160];
  screen_grab_counter_name(name, sizeof name);
  long number = 0;
  if (std::FILE* f = pc::dos::fopen(name, "rb")) {
    // An absent, unreadable or negative counter starts the numbering at 0.
    if (std::fscanf(f, "%ld", &number) != 1 || number < 0) number = 0;
    std::fclose(f);
  }

  palette colours;
  colours.from_dac();

  char shot[160];
  screen_grab_name(number, shot, sizeof shot);
  if (std::FILE* f = pc::dos::fopen(shot, "wb")) {
    const int ox = draw_state.origin_x, oy = draw_state.origin_y;
    const uint16_t w = uint16_t(draw_state.screen_width), h = uint16_t(draw_state.screen_height);
    // Rows are fetched one at a time while the file is written, so no copy of the screen is held.
    // The captures by reference hold because PIC_write_pcx finishes within this block.
    const pcx_row_source rows = [&](uint16_t row, uint8_t* out) {
      for (int j = 0; j < w; ++j) out[j] = gfx_get_pixel(ox + j, oy + row);
    };
    if (!PIC_write_pcx(f, w, h, rows, colours.colours)) debug_log("Screenshot %s not written", shot);
    std::fclose(f);
  }

  // The number moves on even when the shot could not be opened or written, so the next grab tries
  // a new name.
  if (std::FILE* f = pc::dos::fopen(name, "wb")) {
    std::fprintf(f, "%ld", number + 1);
    std::fclose(f);
  }
}
