// Off-screen surfaces, their copies to and from the real screen, packed surfaces, the display origin
// helpers and the DOS shell.
#include "engine/video/qzscrn.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/qzcmprss.h"
#include "engine/core/qzerror.h"
#include "engine/core/qzfile.h"
#include "engine/core/qzstdfnc.h"
#include "engine/video/qzcopy.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzmode.h"
#include "engine/video/qzpal.h"
#include "engine/video/qzpic.h"
#include "platform/pc.h"
#include "platform/vga.h"

namespace {

// The LZSS ring of the packed surfaces' decoder.
uint8_t g_draw_ring[CMP_RING];

// [offset, offset + n) within size bytes.
bool fits(uint64_t offset, uint64_t n, uint64_t size) { return offset <= size && n <= size - offset; }

// An empty surface never counts as current, and plane 0 alone identifies the surface because a
// host target has base 0 and keeps the raw plane addresses. free and generate ask this before they
// release or move memory.
bool is_current(const screenbase& s) {
  return s.planes[0] && draw_state.base == 0 && draw_state.host_planes[0] == reinterpret_cast<uintptr_t>(s.planes[0]);
}

// The bytes per row of an in-memory block.
int32_t block_bytes_per_row(const cmp_block* b) {
  // The row width is the little-endian 32-bit value at bytes 4 to 7 of the block's data; a null
  // block or one shorter than 8 bytes answers 0.
  return b && b->bytes.size() >= 8 ? int32_t(get_le32(b->bytes.data() + 4)) : 0;
}

}  // namespace

// ---------------------------------------------------------------- plane rows of any model

void put_plane_row(int p, int y, int column, const uint8_t* src, int n) {
  // Negative values must go before the casts to unsigned below, where they would turn into huge
  // offsets.
  if (n <= 0 || p < 0 || p > 3 || y < 0 || column < 0) return;
  const uint64_t off = uint64_t(y) * draw_state.bytes_per_line + uint64_t(column);
  switch (draw_state.model) {
    case MODEL_MODEX:
    case MODEL_PLANES: {
      // Mode X on the screen, plane buffers off it.
      uint32_t bytes = 0;
      uint8_t* plane = current_plane(p, &bytes);
      // Mode X needs a screen base and plane buffers need base 0; when model and base disagree
      // nothing is written. A row that would pass the end of the plane is dropped whole, not
      // shortened.
      if (!plane || (draw_state.model == MODEL_PLANES) != (draw_state.base == 0) || !fits(off, uint64_t(n), bytes))
        return;
      // All four VGA planes answer at the same addresses, so the plane must be selected before the
      // copy or the bytes land in whichever was selected last.
      if (draw_state.model == MODEL_MODEX) gfx_select_plane(p);
      std::memcpy(plane + off, src, size_t(n));
      return;
    }
    case MODEL_LINEAR:
      if (draw_state.base == 0) {
        // Plane bytes lie four pixels apart here: with 320 bytes per line, y 1, column 2 and p 1
        // the first goes to 320 + 8 + 1 = 329, the next to 333. The span checked ends at the last
        // pixel written, so n = 80 needs 4 x 79 + 1 = 317 bytes.
        const uint64_t first = uint64_t(y) * draw_state.bytes_per_line + 4 * uint64_t(column) + uint64_t(p);
        if (!fits(first, 4 * uint64_t(n - 1) + 1, draw_state.host_plane_bytes)) return;
        uint8_t* d = reinterpret_cast<uint8_t*>(draw_state.host_planes[0]) + first;
        for (int k = 0; k < n; ++k) d[4 * k] = src[k];
        return;
      }
      [[fallthrough]];
    case MODEL_BANKED:
      if (uint32_t(y) >= draw_state.virtual_height) return;
      // The row is cut at the line's end: with 320 bytes per line and p 3, column 79 gives pixel
      // 319 and is the last one drawn. Later pixels lie further right, so the loop can stop at the
      // first that does not fit.
      for (int k = 0; k < n && uint64_t(4) * (column + k) + p < draw_state.bytes_per_line; ++k)
        gfx_put_pixel(4 * (column + k) + p, y, src[k]);
      return;
    default:
      return;
  }
}

// ---------------------------------------------------------------- screenbase

screenbase::~screenbase() { free(); }

void screenbase::free() {
  // The drawing state holds the raw address of this memory, so drawing goes back to the real
  // screen before anything is released.
  if (is_current(*this)) off();
  // Planes 1 to 3 lie inside plane 0's block, so one free covers them. In a packed surface the
  // planes point into data owned by the blocks, which the deletes below release.
  if (type != SCREEN_PACKED) std::free(planes[0]);
  for (cmp_block*& b : packed) {
    delete b;
    b = nullptr;
  }
  for (uint8_t*& p : planes) p = nullptr;
  memory_size_ = 0;
}

gfx_surface screenbase::surface() const {
  gfx_surface s;
  s.width = width;
  s.bytes_per_line = bytes_per_line;
  s.height = height;
  // Packed planes hold compressed data, which the surface copies must not read as pixels.
  for (int p = 0; p < 4; ++p) s.planes[p] = type == SCREEN_PACKED ? nullptr : planes[p];
  s.type = type;
  return s;
}

int16_t screenbase::generate(uint16_t w, uint16_t h, uint8_t new_type) {
  // Plane 0 is the mark of a filled surface. free leaves width and height as they were, so without
  // this test a freed surface of the same size would pass as ready.
  if (planes[0] && w == width && h == height) return 1;
  set_error_class(ERR_MEMORY);
  if (new_type != SCREEN_LINEAR && new_type != SCREEN_PLANAR && new_type != SCREEN_PACKED) {
    SET_ERROR_LOCATION();
    return fail_named("screenbase::generate");
  }
  // Memory of the other kind (packed blocks or one block) does not carry over.
  if ((type == SCREEN_PACKED) != (new_type == SCREEN_PACKED)) free();
  if (new_type == SCREEN_PACKED) {
    for (cmp_block*& b : packed) {
      delete b;
      b = nullptr;
    }
    for (uint8_t*& p : planes) p = nullptr;
  } else {
    // realloc may move the block, which would leave the drawing state with the old address.
    if (is_current(*this)) off();
    const size_t n = size_t(w) * h;
    // An exact size (at least one byte, so that plane 0 marks a generated surface).
    void* block = std::realloc(planes[0], n ? n : 1);
    if (!block) {
      // A failed realloc leaves the old block allocated, so it is released here. The null plane 0
      // then makes the next generate try again, even for the old size.
      std::free(planes[0]);
      for (uint8_t*& p : planes) p = nullptr;
      memory_size_ = 0;
      type = SCREEN_NONE;
      SET_ERROR_LOCATION();
      return fail_named("screenbase::generate");
    }
    planes[0] = static_cast<uint8_t*>(block);
    // For 320 x 200 the planes start at 0, 16000, 32000 and 48000. w / 4 rounds down, so four
    // planes never need more than the w x h bytes allocated.
    for (int i = 1; i < 4; ++i) planes[i] = planes[0] + size_t(i) * h * (w / 4);
    memory_size_ = n;
  }
  width = w;
  height = h;
  bytes_per_line = new_type == SCREEN_PLANAR ? uint16_t(w / 4) : w;
  type = new_type;
  return 1;
}

void screenbase::on() {
  if (!planes[0]) {
    SET_ERROR_LOCATION();
    fatal_error("screenbase not generated (screenbase::on)");
    return;
  }
  // The size of a single plane buffer: 320 x 200 gives 64000 for a linear surface and 16000 for a
  // planar one.
  const uint32_t plane_bytes = type == SCREEN_LINEAR   ? uint32_t(memory_size_)
                               : type == SCREEN_PLANAR ? uint32_t(size_t(height) * (width / 4))
                                                       : 0;
  draw_target::host(type, planes, width, height, bytes_per_line, plane_bytes).make_current();
}

// No stale host address survives the surface.
void screenbase::off() { draw_target::screen().make_current(); }

void screenbase::get(int16_t x, int16_t y, int16_t w, int16_t h, int16_t dst_x, int16_t dst_y) {
  if (w > int16_t(width) || h > int16_t(height)) {
    SET_ERROR_LOCATION();
    fatal_error("screenbase::get size too big");
    return;
  }
  gfx_get_screenbase(x, y, w, h, dst_x, dst_y, surface());
}

void screenbase::get_visible() {
  get(int16_t(screen_state.origin_x), int16_t(screen_state.origin_y), int16_t(screen_state.screen_width),
      int16_t(screen_state.screen_height), 0, 0);
}

void screenbase::put_rect(int16_t src_x, int16_t src_y, int16_t w, int16_t h, int16_t dst_x, int16_t dst_y) {
  gfx_put_screenbase(src_x, src_y, w, h, dst_x, dst_y, surface());
}

void screenbase::copy_rect(screenbase& source, int16_t src_x, int16_t src_y, int16_t w, int16_t h, int16_t dst_x,
                           int16_t dst_y) {
  gfx_copy_rect(surface(), source.surface(), src_x, src_y, w, h, dst_x, dst_y);
}

void screenbase::put_rect_at_origin(int16_t src_x, int16_t src_y, int16_t w, int16_t h) {
  gfx_put_screenbase_unaligned(src_x, src_y, w, h, screen_state.origin_x, screen_state.origin_y, surface());
}

int32_t screenbase::load_pic(int16_t x, int16_t y, std::FILE* stream) {
  if (type == SCREEN_PACKED) return load_packed(stream);
  // The body reader draws into the current surface, so this one is made current around the call.
  // Afterwards the real screen is current, whatever was before; a caller drawing into another
  // surface must turn that on again.
  on();
  const int32_t ok = SCR_read_pic_body(x, y, stream);
  off();
  return ok;
}

int32_t screenbase::load_packed(std::FILE* stream) {
  set_error_class(ERR_VERSION);
  const int t = peek_type_byte(stream);
  if (t != QZP_PLANAR_RLE && t != QZP_PLANAR_LZSS) {
    SET_ERROR_LOCATION();
    return fail_on_error();
  }
  std::fgetc(stream);
  uint16_t w = 0, h = 0;
  if (!read_le16(stream, w) || !read_le16(stream, h)) {
    SET_ERROR_LOCATION();
    return fail_on_error();
  }
  // A smaller picture is accepted and leaves the surface's own size unchanged. Nothing has been
  // replaced yet, so a refused header keeps the planes and mode loaded earlier.
  if (w > width || h > height) {
    // A size read from the file: below the severe level a failure like any other damage.
    SET_ERROR_LOCATION();
    if (vexil_lib.exit_level != SEVERE_EXIT_LEVEL) return 0;
    fatal_error("screenbase::width too small");
    return 0;
  }
  packed_mode = t == QZP_PLANAR_LZSS ? CMP_LZSS : CMP_RLE;
  set_error_class(ERR_PACK);
  for (int p = 0; p < 4; ++p) {
    packed[p] = load_compress(packed_mode, stream, packed[p]);
    // Each block must be the plane of the stored size.
    if (packed[p] && (block_bytes_per_row(packed[p]) != w / 4 || packed[p]->rows != h)) {
      delete packed[p];
      packed[p] = nullptr;
    }
    planes[p] = packed[p] ? packed[p]->bytes.data() : nullptr;
    if (!packed[p]) {
      // All four planes or none: blocks already read, and any left from an earlier picture, go
      // too, so draw finds packed[0] null and does nothing.
      for (int q = 0; q < 4; ++q) {
        delete packed[q];
        packed[q] = nullptr;
        planes[q] = nullptr;
      }
      SET_ERROR_LOCATION();
      return fail_on_error();
    }
  }
  return 1;
}

void screenbase::draw(int16_t x, int16_t y) {
  if (type != SCREEN_PACKED) {
    put_rect(0, 0, int16_t(screen_state.screen_width), int16_t(screen_state.screen_height), x, y);
    return;
  }
  if (!packed[0] || x < 0 || y < 0) return;
  const uint32_t bpl = draw_state.bytes_per_line;
  for (int p = 0; p < 4; ++p) {
    const cmp_block* b = packed[p];
    const int32_t bpr = block_bytes_per_row(b);
    // A plane row wider than the line would make the row skip negative, so such a plane is left
    // out.
    if (!b || bpr < 0 || uint32_t(bpr) > bpl) continue;
    // Each row starts a frame-buffer line below the one before.
    const int32_t row_skip = int32_t(bpl) - bpr;
    // The position is rounded down to a plane column: x = 10 gives column 2, so the picture starts
    // at pixel 8.
    const uint64_t off = uint64_t(y) * bpl + uint64_t(x / 4);
    uint8_t* dst = nullptr;
    uint64_t capacity = 0;
    if ((draw_state.model == MODEL_MODEX && draw_state.base != 0) ||
        (draw_state.model == MODEL_PLANES && draw_state.base == 0)) {
      uint32_t bytes = 0;
      uint8_t* plane = current_plane(p, &bytes);
      if (!plane || off >= bytes) continue;
      if (draw_state.model == MODEL_MODEX) gfx_select_plane(p);
      dst = plane + off;
      capacity = bytes - off;
    }
    if (dst) {
      // The capacity runs from the first byte drawn to the plane's end and bounds what the decoder
      // may write.
      CMP_unpack_memory(packed_mode, b, dst, row_skip, g_draw_ring, size_t(capacity));
      continue;
    }
    // Other models: the plane through a buffer, its columns spread over the lines.
    std::vector<uint8_t> rows(size_t(bpr) * size_t(b->rows));
    if (rows.empty()) continue;
    // Rows are unpacked without gaps, hence skip 0 and the plain i x bpr offsets below;
    // put_plane_row then does the clipping for each row.
    CMP_unpack_memory(packed_mode, b, rows.data(), 0, g_draw_ring, rows.size());
    for (int32_t i = 0; i < b->rows; ++i) put_plane_row(p, y + i, x / 4, rows.data() + size_t(i) * bpr, bpr);
  }
}

// ---------------------------------------------------------------- display origin

void set_display_origin(uint16_t x, uint16_t y) {
  // Each store is atomic by itself, but the four are not one step: a reader in between can see the
  // new x with the old y.
  std::atomic_ref<uint16_t>(draw_state.origin_x).store(x);
  std::atomic_ref<uint16_t>(draw_state.origin_y).store(y);
  std::atomic_ref<uint16_t>(screen_state.origin_x).store(x);
  std::atomic_ref<uint16_t>(screen_state.origin_y).store(y);
}

int update_display_start(const palette* pal) {
  const int x = std::atomic_ref<uint16_t>(screen_state.origin_x).load();
  const int y = std::atomic_ref<uint16_t>(screen_state.origin_y).load();
  // Origin and colours go out in a single call, so they change together.
  if (pal) return set_display_start_palette(x, y, pal->colours);
  set_display_start(x, y);
  return 0;
}

// ---------------------------------------------------------------- the DOS shell

namespace {

// The shell gets the prompt in its environment; ours stays as it was. False when it could not start.
bool run_shell() {
  const int status = pc::dos::run_shell(SHELL_PROMPT);
  if (status < 0) {
    SET_ERROR_LOCATION();
    fatal_error("Spawn %d", status);
    return false;
  }
  // A shell's status is that of the user's last command: noted, not a reason to lose the game.
  if (status != 0) debug_log("Spawn %d", status);
  return true;
}

}  // namespace

void shell_to_dos() {
  if (!draw_state.graphics_on) {
    run_shell();
    return;
  }
  picture saved;
  // These are copied to locals because the graphics mode is left and set up again before they are
  // used.
  const uint16_t vw = screen_state.virtual_width, vh = screen_state.virtual_height;
  const uint16_t origin_x = screen_state.origin_x, origin_y = screen_state.origin_y;
  // The whole virtual screen is kept, not just the visible part. Pixels and DAC colours must both
  // be read before the switch to text mode below.
  saved.generate(vw, vh, SCREEN_LINEAR);
  saved.get(0, 0, int16_t(vw), int16_t(vh), 0, 0);
  saved.pal.from_dac();

  restore_text_mode();
  // A double-line box, 37 characters wide (code page 437).
  const std::string border(35, '\xCD');
  pc::console_write("\xC9" + border + "\xBB\r\n");
  pc::console_write("\xBA Type 'EXIT' to return to program. \xBA\r\n");
  pc::console_write("\xBA  The game waits for you here.     \xBA\r\n");
  pc::console_write("\xC8" + border + "\xBC\r\n");

  if (!run_shell()) return;

  // The mode comes first, since the pixels, colours and display start that follow need the
  // graphics screen in place.
  graphics_init(int16_t(video_mode.current_mode), vw);
  saved.put_rect(0, 0, int16_t(vw), int16_t(vh), 0, 0);
  saved.pal.set();
  // The page that was shown before.
  set_display_origin(origin_x, origin_y);
  // set_display_origin only stores the numbers; this call moves the display. No palette is passed
  // because the colours were set just above.
  update_display_start(nullptr);
}
