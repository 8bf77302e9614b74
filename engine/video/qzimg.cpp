// Images and image lists.
#include "engine/video/qzimg.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/qzerror.h"
#include "engine/core/qzfile.h"
#include "engine/core/qzres.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzgfx.h"

namespace {

bool read_u8(std::FILE* f, uint8_t& v) {
  const int c = std::fgetc(f);
  if (c == EOF) return false;
  v = uint8_t(c);
  return true;
}

// The failure paths: a damaged record or list, and a failed transfer or allocation.
bool fail_format(const char* name) {
  // The class is set before fail_named because the failure is reported under the class in force at
  // that moment; the constant false lets callers return the result directly.
  set_error_class(ERR_FORMAT);
  fail_named(name);
  return false;
}
bool fail_step() {
  fail_on_error();
  return false;
}

// A type byte: 1 when it is one of the two, 0 after the failure path (a short read at the end).
bool read_type(std::FILE* f, uint8_t a, uint8_t b, const char* name, uint8_t& type) {
  // A wrong type byte is a version error, so that class is set first and replaced by the read
  // error only when no byte could be had.
  set_error_class(ERR_VERSION);
  const int t = peek_type_byte(f);
  if (t < 0) {
    set_error_class(ERR_READWRITE);
    return fail_step();
  }
  if (t != a && t != b) {
    fail_named(name);
    return false;
  }
  // The byte was only peeked at so far; it is consumed once accepted, which leaves the stream at
  // the first field after the type.
  std::fgetc(f);
  type = uint8_t(t);
  return true;
}

// The size a record of this mode and size must have (planar and raw), or whether it can be one.
bool fields_consistent(uint8_t m, uint32_t n, uint16_t w, uint16_t h) {
  // Widened before multiplying: two 16-bit factors promote to int, and 65535 x 65535 would
  // overflow it.
  const uint64_t pixels = uint64_t(w) * h;
  switch (m) {
    case IMG_EMPTY:
      return n == 0;
    case IMG_PLANAR:
      // A planar block holds each pixel once plus one count byte per group, even for groups
      // without columns. A 5 x 2 image has groups of 2, 1, 1 and 1 columns and takes 10 + 4 = 14
      // bytes.
      return pixels != 0 && w <= IMG_MAX_GROUPED_WIDTH && n == pixels + 4;
    case IMG_RAW:
      return pixels != 0 && n == pixels;
    case IMG_SPRITE:
      // The size of a sprite depends on its pixels, so only the lower bound of four count bytes is
      // tested here; img_sprite_valid checks the rest once the block is in memory.
      return pixels != 0 && w <= IMG_MAX_GROUPED_WIDTH && n >= 4;
    default:
      return false;
  }
}

}  // namespace

// ---------------------------------------------------------------- block layouts

uint32_t img_sprite_encode(const uint8_t* pixels, uint32_t stride, uint16_t w, uint16_t h, uint8_t* out) {
  uint32_t n = 0;
  // Counting and writing run through the same code, so the size returned for a null out is exactly
  // what a second call with the same pixels writes.
  const auto emit = [&](uint8_t v) {
    if (out) out[n] = v;
    n++;
  };
  for (int i = 0; i < 4; i++) {
    const uint16_t cols = img_group_columns(w, i);
    emit(uint8_t(cols));
    // A group is empty when the image is narrower than four pixels. Going on would read px(0)
    // beyond the end of the row.
    if (cols == 0) continue;
    for (uint32_t r = 0; r < h; r++) {
      const uint8_t* row = pixels + size_t(r) * stride + i;
      // k counts columns within the group, not pixels of the row. With w = 6 and i = 1 the group
      // has (6 - 1 + 3) / 4 = 2 columns, at pixels 1 and 5.
      const auto px = [row](uint32_t k) { return row[4 * k]; };
      // The flag is the first pixel's own value; only zero or non-zero matters to the validator. A
      // group row 0 0 7 9 0 becomes flag 0, run 2, run 2 with 7 9, run 1: the bytes 0 2 2 7 9 1.
      emit(px(0));
      uint32_t k = 0;
      while (k < cols) {
        const uint32_t start = k;
        // The kind is taken from the pixel at k itself, so the scan below advances at least once
        // and no run of length 0 is written. A length fits its byte as long as w is at most 1020,
        // which gives 255 columns.
        const bool opaque = px(k) != 0;
        while (k < cols && (px(k) != 0) == opaque) k++;
        emit(uint8_t(k - start));
        if (opaque)
          for (uint32_t j = start; j < k; j++) emit(px(j));
      }
    }
  }
  return n;
}

// Walks the block the way the encoder laid it out, testing that each byte exists before reading
// it. Columns and rows come from w and h, so the data cannot stretch the loops.
bool img_sprite_valid(const uint8_t* data, uint32_t size, uint16_t w, uint16_t h) {
  if (!data) return false;
  uint32_t pos = 0;
  for (int i = 0; i < 4; i++) {
    if (pos >= size) return false;
    const uint32_t cols = data[pos++];
    if (cols != img_group_columns(w, i)) return false;
    if (cols == 0) continue;
    for (uint32_t r = 0; r < h; r++) {
      if (pos >= size) return false;
      bool opaque = data[pos++] != 0;
      uint32_t done = 0;
      while (done < cols) {
        if (pos >= size) return false;
        const uint32_t len = data[pos++];
        // A zero length would make no progress, and a longer run would spill into the next row.
        // The subtraction cannot wrap because done is below cols inside this loop.
        if (len == 0 || len > cols - done) return false;
        if (opaque) {
          // Compared with the bytes left instead of testing pos + len, which could wrap for a size
          // near the 32-bit limit; pos never exceeds size here.
          if (len > size - pos) return false;
          pos += len;
        }
        done += len;
        // Runs carry no kind of their own. The encoder joins equal neighbours into one run, so the
        // kind changes after each one.
        opaque = !opaque;
      }
    }
  }
  // Bytes left over after the last row also make the block invalid.
  return pos == size;
}

bool img_planar_valid(const uint8_t* data, uint32_t size, uint16_t w, uint16_t h) {
  // With the total settled here, the four count positions below lie inside the block, since they
  // are computed from w and h and not from the data. For 5 x 2 they are 0, 5, 8 and 11, and the
  // walk ends at 14.
  if (!data || w == 0 || h == 0 || uint64_t(w) * h + 4 != size) return false;
  uint32_t pos = 0;
  for (int i = 0; i < 4; i++) {
    const uint16_t cols = img_group_columns(w, i);
    if (data[pos] != cols) return false;
    pos += 1 + uint32_t(cols) * h;
  }
  return true;
}

// ---------------------------------------------------------------- image

image::~image() { delete[] data; }

void image::clear() {
  delete[] data;
  data = nullptr;
  size = 0;
  mode = IMG_EMPTY;
}

// On success the block's contents are unspecified, and after a new allocation size is 0 and mode
// IMG_EMPTY, so the caller fills the block and then sets both. A failed allocation leaves the
// image empty, the old block being freed first.
bool image::reserve(uint8_t storage, uint32_t n) {
  if (data && mode == storage && size == n) return true;
  clear();
  SET_ERROR_LOCATION();
  set_error_class(ERR_MEMORY);
  data = new (std::nothrow) uint8_t[n ? n : 1];
  if (!data) return fail_step();
  return true;
}

int32_t image::copy(const image& source) {
  // Must come before clear(), which would free the very pixels to be copied.
  if (&source == this) return 1;
  clear();
  if (source.data && source.size) {
    SET_ERROR_LOCATION();
    set_error_class(ERR_MEMORY);
    data = new (std::nothrow) uint8_t[source.size];
    if (!data) return fail_on_error();
    std::memcpy(data, source.data, source.size);
  }
  size = data ? source.size : 0;
  mode = source.mode;
  width = source.width;
  height = source.height;
  header = source.header;
  extra = source.extra;
  return 1;
}

int32_t image::get(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint8_t storage) {
  const uint8_t model = draw_state.model;
  if (w == 0 || h == 0 || w > draw_state.screen_width || h > draw_state.screen_height) return 0;
  if (model != MODEL_MODEX && model != MODEL_LINEAR && model != MODEL_PLANES && model != MODEL_BANKED) return 0;
  if (storage != IMG_PLANAR && storage != IMG_RAW && storage != IMG_SPRITE) return 0;
  if (storage == IMG_PLANAR && model == MODEL_BANKED) return 0;
  if (storage == IMG_SPRITE && model != MODEL_MODEX) return 0;
  // The grouped storages keep a group's column count in one byte.
  if (storage != IMG_RAW && w > IMG_MAX_GROUPED_WIDTH) return 0;

  const uint32_t pixels = uint32_t(w) * h;
  // A host linear surface that holds the whole rectangle is read straight from its block.
  const uint32_t bpl = draw_state.bytes_per_line;
  // Both limits are needed: the first keeps a row from running on into the next line, the second
  // keeps the last row inside the block. Otherwise pixels are fetched one at a time through
  // gfx_get_pixel.
  const uint8_t* block = gfx_current_target() == gfx_target::HostLinear && uint32_t(x) + w <= bpl &&
                                 uint64_t(y + h) * bpl <= draw_state.host_plane_bytes
                             ? reinterpret_cast<const uint8_t*>(draw_state.host_planes[0])
                             : nullptr;
  const auto pixel = [x, y, bpl, block](uint32_t col, uint32_t row) {
    return block ? block[size_t(y + row) * bpl + x + col] : gfx_get_pixel(int(x + col), int(y + row));
  };
  if (storage == IMG_RAW) {
    if (!reserve(IMG_RAW, pixels)) return 0;
    uint8_t* p = data;
    for (uint32_t r = 0; r < h; r++)
      for (uint32_t c = 0; c < w; c++) *p++ = pixel(c, r);
    size = pixels;
  } else if (storage == IMG_PLANAR) {
    if (!reserve(IMG_PLANAR, pixels + 4)) return 0;
    uint8_t* p = data;
    for (int i = 0; i < 4; i++) {
      const uint16_t cols = img_group_columns(w, i);
      *p++ = uint8_t(cols);
      for (uint32_t r = 0; r < h; r++)
        for (uint32_t k = 0; k < cols; k++) *p++ = pixel(uint32_t(i) + 4 * k, r);
    }
    size = pixels + 4;
  } else {
    // The encoder needs rows in ordinary memory, so the rectangle is gathered as raw pixels first.
    std::vector<uint8_t> raw(pixels);
    uint8_t* p = raw.data();
    for (uint32_t r = 0; r < h; r++)
      for (uint32_t c = 0; c < w; c++) *p++ = pixel(c, r);
    // Counted first, then written into a block of exactly that size.
    const uint32_t n = img_sprite_encode(raw.data(), w, w, h, nullptr);
    // A sprite grab reuses the old block only when the new encoding happens to have the same
    // length.
    if (n == 0 || !reserve(IMG_SPRITE, n)) return 0;
    img_sprite_encode(raw.data(), w, w, h, data);
    size = n;
  }
  width = w;
  height = h;
  mode = storage;
  return 1;
}

int32_t image::set_data(const uint8_t* pixels, uint16_t w, uint16_t h, uint8_t storage) {
  if (storage != IMG_RAW || w == 0 || h == 0 || !pixels) return 0;
  const uint32_t n = uint32_t(w) * h;
  if (!reserve(IMG_RAW, n)) return 0;
  std::memcpy(data, pixels, n);
  size = n;
  width = w;
  height = h;
  mode = IMG_RAW;
  return 1;
}

int32_t image::load(int16_t id) {
  SET_ERROR_LOCATION();
  return load_library_entry(id, "image", [this](std::FILE* f) { return read(f); });
}

// Shared by read and skip so that both accept the same records. It leaves the stream at the pixel
// block, and new_extra untouched for a record of type 17.
bool image::read_fields(std::FILE* f, uint8_t& type, uint16_t& new_extra, uint32_t& new_size, uint8_t& new_mode,
                        uint16_t& w, uint16_t& h) {
  SET_ERROR_LOCATION();
  if (!read_type(f, IMG_RECORD, IMG_RECORD_EXTRA, "image", type)) return false;
  set_error_class(ERR_READWRITE);
  if (type == IMG_RECORD_EXTRA && !read_le16(f, new_extra)) return fail_step();
  if (!read_le32(f, new_size) || !read_u8(f, new_mode) || !read_le16(f, w) || !read_le16(f, h)) return fail_step();
  if (!fields_consistent(new_mode, new_size, w, h)) return fail_format("image");
  const long left = stream_bytes_left(f);
  // Stops a damaged size from causing a huge allocation or a seek past the end. A negative count
  // skips the test; a record that is too long fails as a read error.
  if (left >= 0 && new_size > uint64_t(left)) return fail_step();
  return true;
}

int32_t image::read(std::FILE* f) {
  clear();
  ObjectHeader::read(f, header);
  uint8_t type = 0, m = 0;
  // Starting from the present value means a record without the extra word leaves the image's extra
  // as it was.
  uint16_t ex = extra, w = 0, h = 0;
  uint32_t n = 0;
  if (!read_fields(f, type, ex, n, m, w, h)) return 0;
  SET_ERROR_LOCATION();
  uint8_t* block = nullptr;
  if (n) {
    set_error_class(ERR_MEMORY);
    block = new (std::nothrow) uint8_t[n];
    if (!block) return fail_on_error();
    set_error_class(ERR_READWRITE);
    if (std::fread(block, 1, n, f) != n) {
      delete[] block;
      return fail_on_error();
    }
  }
  // The block stays local until its layout is checked, so a damaged one is never attached to the
  // image. Raw data needs no check here, as its size was already matched to width and height.
  if ((m == IMG_PLANAR && !img_planar_valid(block, n, w, h)) || (m == IMG_SPRITE && !img_sprite_valid(block, n, w, h))) {
    delete[] block;
    return fail_format("image");
  }
  data = block;
  size = n;
  mode = m;
  width = w;
  height = h;
  extra = ex;
  return 1;
}

int32_t image::write(std::FILE* f) {
  SET_ERROR_LOCATION();
  set_error_class(ERR_READWRITE);
  const bool with_extra = extra != 0;
  const uint32_t n = data ? size : 0;
  header.magic = OBJECT_HEADER_MAGIC;
  // The length covers type 1, size 4, mode 1, width 2 and height 2, which is 10, plus 2 for the
  // extra word and the pixels. A raw 8 x 4 image gives 42, or 44 with extra; it must stay in step
  // with the fields put below.
  if (!ObjectHeader::write(f, header, (with_extra ? 2u : 0u) + 10u + n)) return fail_on_error();
  uint8_t fields[12];
  size_t k = 0;
  fields[k++] = with_extra ? IMG_RECORD_EXTRA : IMG_RECORD;
  if (with_extra) put_le16(fields + k, extra), k += 2;
  put_le32(fields + k, n), k += 4;
  fields[k++] = mode;
  put_le16(fields + k, width), k += 2;
  put_le16(fields + k, height), k += 2;
  if (std::fwrite(fields, 1, k, f) != k) return fail_on_error();
  if (n && std::fwrite(data, 1, n, f) != n) return fail_on_error();
  return 1;
}

// Unlike read, this does not look inside the pixel block, so a sprite with broken runs is still
// passed over.
int32_t image::skip(std::FILE* f) {
  ObjectHeader ignored;
  ObjectHeader::read(f, ignored);
  uint8_t type = 0, m = 0;
  uint16_t ex = 0, w = 0, h = 0;
  uint32_t n = 0;
  if (!read_fields(f, type, ex, n, m, w, h)) return 0;
  SET_ERROR_LOCATION();
  set_error_class(ERR_READWRITE);
  if (n && std::fseek(f, long(n), SEEK_CUR) != 0) return fail_on_error();
  return 1;
}

// ---------------------------------------------------------------- images

images::images(int16_t n) { add(n); }

images::~images() { clear(); }

int16_t images::add(int16_t n) {
  if (n <= 0) return 0;
  const int16_t first = count();
  // Summed in 32 bits because indices and count() are int16_t; a longer list could not be
  // addressed.
  if (int32_t(first) + n > INT16_MAX) {
    SET_ERROR_LOCATION();
    fatal_error("Image add failed (%s)", header.name());
    return 0;
  }
  try {
    // Room is made up front so that push_back below cannot reallocate and throw while a new image
    // is held only by a raw pointer.
    list_.reserve(list_.size() + size_t(n));
  } catch (const std::bad_alloc&) {
    SET_ERROR_LOCATION();
    fatal_error("Image add failed (%s)", header.name());
    return 0;
  }
  for (int16_t i = 0; i < n; i++) {
    image* img = new (std::nothrow) image;
    if (!img) {
      SET_ERROR_LOCATION();
      fatal_error("Image add failed (%s)", header.name());
      return 0;
    }
    list_.push_back(img);
  }
  return first;
}

image* images::get(int16_t n) {
  if (n < 0 || n >= count() || !list_[size_t(n)]) {
    SET_ERROR_LOCATION();
    fatal_error("Accessing not existing image (%d) in list (%s)", int(n), header.name());
    return nullptr;
  }
  return list_[size_t(n)];
}

uint16_t images::max_width() const {
  uint16_t m = 0;
  for (const image* i : list_) m = std::max(m, i->width);
  return m;
}

uint16_t images::max_height() const {
  uint16_t m = 0;
  for (const image* i : list_) m = std::max(m, i->height);
  return m;
}

void images::clear() {
  if (list_.empty()) return;
  for (image* i : list_) delete i;
  list_.clear();
  list_.shrink_to_fit();
  header.clear();
}

void images::remove(int16_t n) {
  if (n < 0 || n >= count() || !list_[size_t(n)]) {
    SET_ERROR_LOCATION();
    fatal_error("Deleting not existing image (%d) in list", int(n));
    return;
  }
  delete list_[size_t(n)];
  // Later images move down one index, so indices held elsewhere beyond n go stale, while pointers
  // to the remaining images stay valid.
  list_.erase(list_.begin() + n);
  if (list_.empty()) {
    list_.shrink_to_fit();
    header.clear();
  }
}

int32_t images::load(int16_t id) {
  SET_ERROR_LOCATION();
  return load_library_entry(id, "images", [this](std::FILE* f) { return read(f); });
}

int32_t images::load_file(const char* name) {
  set_file_context(name, "QZI");
  SET_ERROR_LOCATION();
  const file_stream f(open_file_ext(name, "QZI", "rb"));
  return f ? read(f) : 0;
}

bool images::read_head(std::FILE* f, uint8_t& n) {
  SET_ERROR_LOCATION();
  uint8_t type = 0;
  if (!read_type(f, IMG_LIST, IMG_LIST, "imagelist", type)) return false;
  set_error_class(ERR_READWRITE);
  if (!read_u8(f, n)) return fail_step();
  return true;
}

int32_t images::read(std::FILE* f) {
  clear();
  FileHeader::read(f, header);
  VersionMarker::check(f);
  uint8_t n = 0;
  if (!read_head(f, n)) return 0;
  // A count of 0 adds nothing, skips the loop and is a success. If a record fails, the list keeps
  // its full count: earlier images are loaded, the failed one and those after it are empty.
  const int16_t first = add(n);
  for (int16_t i = 0; i < n; i++)
    if (!list_[size_t(first + i)]->read(f)) return 0;
  return 1;
}

int32_t images::write(std::FILE* f) {
  SET_ERROR_LOCATION();
  // The count is stored in a single byte.
  if (count() > IMG_MAX_LIST_FILE) return fail_format("imagelist");
  set_error_class(ERR_READWRITE);
  VersionMarker marker;
  marker.version = IMG_LIST_VERSION;
  // The list's own header is not written, though read accepts one in front of the marker.
  if (!marker.write(f) || std::fputc(IMG_LIST, f) == EOF || std::fputc(count(), f) == EOF) return fail_on_error();
  for (image* i : list_)
    if (!i->write(f)) return 0;
  return 1;
}

int32_t images::skip(std::FILE* f) {
  skip_file_header(f);
  VersionMarker::check(f);
  uint8_t n = 0;
  if (!read_head(f, n)) return 0;
  for (int i = 0; i < n; i++) {
    // A throwaway image serves only to reach the record parser; it never owns any data.
    image ignored;
    if (!ignored.skip(f)) return 0;
  }
  return 1;
}

// ---------------------------------------------------------------- screenimages

screenimages::~screenimages() { free(); }

void screenimages::free() {
  surface.free();
  delete[] buffer_a;
  delete[] buffer_b;
  // Reset to null because the destructor calls free() again after an explicit call. The image list
  // is not touched here and goes with its own destructor.
  buffer_a = nullptr;
  buffer_b = nullptr;
}

int32_t screenimages::load_pic(int16_t x, int16_t y, std::FILE* stream) { return surface.load_pic(x, y, stream); }
