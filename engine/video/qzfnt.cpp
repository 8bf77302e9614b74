// Fonts and text output.
#include "engine/video/qzfnt.h"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "engine/core/qzerror.h"
#include "engine/core/qzfile.h"
#include "engine/core/qzres.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzgfx.h"
#include "platform/vga.h"

// Holds bitmap fonts as a table of glyphs, each a set of one-bit planes with one font colour per
// plane, and loads, saves, builds, measures and draws them. A font file, a library entry, a screen
// rectangle or glyph source text fills the table; measuring and drawing then read it. In laid-out
// text '|' breaks the line, '^' with a digit moves to a tab stop, and '^' with another character
// stands for that character; measuring and drawing each parse this and must agree. Formatted
// printing goes through one shared text buffer, so a text there lasts until the next formatted
// print or fit.
uint8_t font_tab_widths[FONT_TABS] = {5, 20, 40, 1, 1, 1, 1, 1, 1, 1};
char font_text_buffer[FONT_TEXT_BUFFER];

namespace {

// The same values as the start of font_tab_widths, so that font_reset_tabs brings back the state
// at program start.
constexpr uint8_t kInitialTabs[FONT_TABS] = {5, 20, 40, 1, 1, 1, 1, 1, 1, 1};
constexpr int kMaxFileGlyphs = 256;

// Formatting goes through this first, so that an argument pointing into the text buffer is read
// before the buffer is written; fit_text keeps its source text here.
char g_scratch[FONT_TEXT_BUFFER];

// Bits run on from row to row without padding, so a 5 x 7 glyph has 35 bits and takes 34 / 8 + 1 =
// 5 bytes. A glyph of no area still takes one byte, as -1 / 8 is 0.
int bytes_per_plane(int w, int h) { return (w * h - 1) / 8 + 1; }

// The shared buffer's text for a format: the buffer itself as it stands, else the formatted text.
const char* format_shared(const char* format, va_list ap) {
  if (!format) return nullptr;
  // The buffer passed as its own format is plain text: a percent sign in it is printed as it
  // stands and no argument is read.
  if (format == font_text_buffer) return font_text_buffer;
  std::vsnprintf(g_scratch, sizeof g_scratch, format, ap);
  std::memcpy(font_text_buffer, g_scratch, std::strlen(g_scratch) + 1);
  return font_text_buffer;
}

// Copies text into the shared buffer, cut to what it holds.
const char* copy_shared(const char* text, size_t n) {
  n = std::min(n, FONT_TEXT_BUFFER - 1);
  // The text may already lie in the shared buffer, as when fit_text gets the buffer itself, so the
  // copy has to allow overlap.
  std::memmove(font_text_buffer, text, n);
  font_text_buffer[n] = '\0';
  return font_text_buffer;
}

inline int advance(const font& f, uint8_t c) { return f.char_width(c); }

inline bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// The stop of tab width d that a line at w pixels moves to: the smallest multiple of the width
// that is at least w and at least one width.
int tab_stop(int w, int d) {
  const int t = font_tab_widths[d];
  // A width of zero switches the stop off; without this test the next line would divide by zero.
  if (t == 0) return w;
  // With a width of 20, a line at 0 moves to 20, one at 20 stays there and one at 21 moves to 40.
  return std::max(t, (w + t - 1) / t * t);
}

// Measures from p to the first '|' or the end by the layout's rules; p is left on the '|' or the end.
int measure_line(const font& f, const char*& p) {
  int w = 0;
  for (;;) {
    uint8_t c = uint8_t(*p);
    if (c == 0 || c == '|') return w;
    if (c == '^') {
      const uint8_t n = uint8_t(p[1]);
      // A '^' at the very end has nothing to stand for and adds no width. The step puts p on the
      // terminator, where the callers expect it.
      if (n == 0) {
        ++p;
        return w;
      }
      if (is_digit(n)) {
        w = tab_stop(w, n - '0');
        p += 2;
        continue;
      }
      // The character behind '^' is taken literally, so "^|" measures a bar and "^^" a caret. A
      // digit cannot be had this way, since it names a tab.
      c = n;
      ++p;
    }
    w += advance(f, c);
    ++p;
  }
}

// The space at p and the word behind it, up to the next space, '|', the end, or a tab stop that a
// space follows; tab stops count from the space.
int word_width(const font& f, const char* p) {
  int w = advance(f, ' ');
  ++p;
  for (;;) {
    uint8_t c = uint8_t(*p);
    if (c == 0 || c == ' ' || c == '|') return w;
    if (c == '^') {
      const uint8_t n = uint8_t(p[1]);
      if (n == 0) return w;
      if (is_digit(n)) {
        // A tab with a space behind it ends the word, because the line can break at that space
        // instead.
        if (p[2] == ' ') return w;
        w = tab_stop(w, n - '0');
        p += 2;
        continue;
      }
      c = n;
      ++p;
    }
    w += advance(f, c);
    ++p;
  }
}

// The first pixel is the highest bit of the first byte. Pixel 10 is in byte 1, shifted down by 5,
// which is bit 0x20.
inline bool bit_at(const uint8_t* bits, size_t i) { return (bits[i >> 3] >> (7 - (i & 7))) & 1; }

// One plane of w x h bits at (x, y) in colour c.
void blit_plane(const uint8_t* bits, int x, int y, int w, int h, uint8_t c) {
  // Counts through the whole plane and is not reset for a new row, as rows do not start on byte
  // boundaries. Each pixel must advance it, drawn or not.
  size_t i = 0;
  if (draw_state.model == MODEL_MODEX) {
    // The pixels of a row in groups that end at each 4-pixel boundary: one map mask, one store.
    const uint32_t bpl = draw_state.bytes_per_line;
    int current = -1;
    for (int r = 0; r < h; ++r) {
      // Worked out in 64 bits, so that a glyph above or left of the screen gives a negative
      // address for the test below instead of a wrapped one.
      const int64_t row = int64_t(draw_state.base) + int64_t(y + r) * int64_t(bpl);
      for (int col = 0; col < w;) {
        const int first = col;
        // Four neighbouring pixels share one address in this model. With x + col at 6 the group is
        // pixels 6 and 7, and the next one starts at 8; the mask with 3 also holds for negative
        // positions.
        const int end = std::min(w, col + 4 - ((x + col) & 3));
        uint8_t m = 0;
        for (; col < end; ++col, ++i)
          if (bit_at(bits, i)) m = uint8_t(m | 1u << ((x + col) & 3));
        if (!m) continue;
        const int64_t a = row + (int64_t(x + first) >> 2);
        if (a < 0 || !gfx_window_in_range(uint32_t(a), 1)) continue;
        // The map mask is set just when it differs from the last one. Starting current at -1
        // forces the first setting, since the mask left by earlier drawing is not known here.
        if (current != m) gfx_map_mask(m);
        current = m;
        pc::vga::write8(uint32_t(a), c);
      }
    }
    return;
  }
  if (draw_state.model > MODEL_BANKED) return;
  // Every other model: the runs of set bits of each row as lines.
  for (int r = 0; r < h; ++r) {
    for (int col = 0; col < w;) {
      if (!bit_at(bits, i)) {
        ++col, ++i;
        continue;
      }
      const int first = col;
      while (col < w && bit_at(bits, i)) ++col, ++i;
      // Both ends belong to the line, hence the - 1: col already stands on the first pixel behind
      // the run.
      gfx_hline(c, x + first, x + col - 1, y + r);
    }
  }
}

}  // namespace

// ================================================================ glyphs and settings

void font_glyph::drop() {
  // The planes lie either in the glyph's own memory or in the font's common block. Here just the
  // own memory is released; the block stays with the font.
  planes = nullptr;
  own.reset();
  width = height = mask = count = spare = 0;
  bytes_per_plane = 0;
}

// The block and the glyphs must go together, since glyphs of a block font point into it. The
// colours, the largest sizes and the line mode keep their values.
void font::free() {
  data_block.reset();
  data_size = 0;
  for (font_glyph& g : glyphs) g.drop();
  loaded = 0;
  header.clear();
}

// The largest height is also the distance between lines at a '|' or a wrap. set_glyph calls this
// after each new glyph; delete_glyph leaves the sizes as they are.
void font::recompute_max() {
  max_height = max_width = 0;
  for (const font_glyph& g : glyphs) {
    if (!g.exists()) continue;
    max_height = std::max(max_height, g.height);
    max_width = std::max(max_width, g.width);
  }
}

int font::glyph_count() const {
  int n = 0;
  for (const font_glyph& g : glyphs) n += g.exists();
  return n;
}

// Goes byte by byte without the layout rules, so '^' and '|' count as characters of their own.
int font::max_char_width(const char* text) const {
  int w = 0;
  for (const char* p = text ? text : ""; *p; ++p) w = std::max(w, char_width(uint8_t(*p)));
  return w;
}

// Returns the number of glyphs left, so 0 means either that the code had no glyph or that the last
// one has just gone.
int font::delete_glyph(uint8_t code) {
  if (!glyphs[code].exists()) return 0;
  glyphs[code].drop();
  return glyph_count();
}

void font::set_colour(int k, uint8_t colour) {
  if (k >= 0 && k < FONT_PLANES) colours[k] = colour;
}

void font::set_line_mode(int16_t mode) {
  if (mode < 0 || mode >= FONT_LINE_MODES) {
    SET_ERROR_LOCATION();
    fatal_error("Illegal linemode");
    return;
  }
  line_mode = mode;
}

void set_tab_width(int n, uint8_t width) {
  if (n < 0 || n >= FONT_TABS) {
    SET_ERROR_LOCATION();
    fatal_error("Tab too big");
    return;
  }
  font_tab_widths[n] = width;
}

void font_reset_tabs() { std::memcpy(font_tab_widths, kInitialTabs, sizeof kInitialTabs); }

// src holds one plane for each set bit of m, lowest bit first: m = 5 means two planes, for colours
// 0 and 2. With m = 0 the glyph gets one blank plane and mask 1, so that it still has a width, as
// a space needs.
int16_t font::set_glyph(uint8_t code, uint8_t w, uint8_t h, uint8_t m, const uint8_t* src) {
  font_glyph& g = glyphs[code];
  // The old planes go before the new ones are copied, so src must not point into this glyph. When
  // memory runs out below, the code is left without a glyph.
  g.drop();
  const int bpp = bytes_per_plane(w, h);
  const int n = m ? std::popcount(m) : 1;
  g.own.reset(new (std::nothrow) uint8_t[size_t(n) * size_t(bpp)]());
  if (!g.own) {
    SET_ERROR_LOCATION();
    coded_error(ERR_MEMORY, "font::get");
    return 0;
  }
  if (m && src) std::memcpy(g.own.get(), src, size_t(n) * size_t(bpp));
  g.planes = g.own.get();
  g.width = w;
  g.height = h;
  g.mask = m ? m : 1;
  g.count = uint8_t(n);
  // Fits 16 bits: the largest glyph, 255 x 255, takes 8129 bytes per plane.
  g.bytes_per_plane = uint16_t(bpp);
  recompute_max();
  return 1;
}

int16_t font::get(uint8_t code, int x, int y, int w, int h) {
  // A rectangle out of range leaves the old glyph in place.
  if (w > FONT_GET_MAX || h > FONT_GET_MAX || w < 0 || h < 0) return 0;
  // Which of the eight colours show in the rectangle.
  uint8_t m = 0;
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      const uint8_t px = gfx_get_pixel(x + c, y + r);
      // When two font colours have the same value, a matching pixel goes into both planes. A pixel
      // of none of the font's colours becomes background.
      for (int k = 0; k < FONT_PLANES; ++k)
        if (px == colours[k]) m = uint8_t(m | 1u << k);
    }
  const int bpp = bytes_per_plane(w, h);
  uint8_t planes[FONT_PLANES][(FONT_GET_MAX * FONT_GET_MAX + 7) / 8] = {};
  int plane = 0;
  for (int k = 0; k < FONT_PLANES; ++k) {
    if (!(m >> k & 1)) continue;
    size_t i = 0;
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c, ++i)
        if (gfx_get_pixel(x + c, y + r) == colours[k]) planes[plane][i >> 3] |= uint8_t(0x80 >> (i & 7));
    ++plane;
  }
  // At least one plane, so that a rectangle without font colours still hands set_glyph a valid
  // buffer. The copy closes the gaps between the planes, which set_glyph expects end to end.
  std::vector<uint8_t> packed(size_t(std::max(plane, 1)) * size_t(bpp));
  for (int p = 0; p < plane; ++p) std::memcpy(packed.data() + size_t(p) * size_t(bpp), planes[p], size_t(bpp));
  return set_glyph(code, uint8_t(w), uint8_t(h), m, packed.data());
}

// ================================================================ reading and writing

namespace {

// A stream read within a byte limit (negative: none).
struct limited_in {
  std::FILE* f;
  long left;
  bool bytes(void* dst, size_t n) {
    // A request beyond the limit reads nothing and uses up the rest, so that later reads of one
    // byte or more fail too. A request for no bytes succeeds, which glyphs without planes rely on.
    if (left >= 0 && n > size_t(left)) {
      left = 0;
      return false;
    }
    if (left >= 0) left -= long(n);
    return std::fread(dst, 1, n, f) == n;
  }
};

int32_t short_read() {
  set_error_class(ERR_READWRITE);
  SET_ERROR_LOCATION();
  return fail_on_error();
}

int32_t damaged() {
  set_error_class(ERR_FORMAT);
  SET_ERROR_LOCATION();
  return fail_named("font");
}

// Zeroed memory of at least one byte, so that null can only mean that memory ran out.
uint8_t* allocate(size_t n) {
  uint8_t* p = new (std::nothrow) uint8_t[std::max<size_t>(n, 1)]();
  if (!p) {
    SET_ERROR_LOCATION();
    coded_error(ERR_MEMORY, "font::load");
  }
  return p;
}

}  // namespace

int32_t font::read(std::FILE* stream) { return read_limited(stream, -1); }

int32_t font::read_limited(std::FILE* stream, long limit) {
  // The old font is gone from here on, even when the stream is null or the reading fails.
  free();
  if (!stream) return 0;
  // The file header is optional. When there is one, its bytes count towards the limit, as that
  // covers the whole entry.
  if (FileHeader::read(stream, header)) {
    if (limit >= 0 && limit < long(FileHeader::kSize)) return short_read();
    if (limit >= 0) limit -= long(FileHeader::kSize);
  }
  return read_glyphs(stream, limit);
}

// Reads the fixed head, the glyph codes, the block size for the two block types, then a small head
// and the planes for each glyph. Returns the number of glyphs read; a failure midway keeps those
// already complete.
int32_t font::read_glyphs(std::FILE* stream, long limit) {
  SET_ERROR_LOCATION();
  set_error_class(ERR_VERSION);
  // The type is only looked at here and stays in the stream; it is read again as the first byte of
  // head.
  const int type = peek_type_byte(stream);
  if (type != FONT_TYPE_OWN && type != FONT_TYPE_BLOCK && type != FONT_TYPE_BLOCK_SPARE) {
    SET_ERROR_LOCATION();
    return fail_named("font");
  }
  limited_in in{stream, limit};
  uint8_t head[13];   // type, max height, max width, colours[8], glyph count
  if (!in.bytes(head, sizeof head)) return short_read();
  const uint16_t n = get_le16(head + 11);
  // Must come before the codes are read, since their array has room for 256.
  if (n > kMaxFileGlyphs) return damaged();
  uint8_t codes[kMaxFileGlyphs];
  if (!in.bytes(codes, n)) return short_read();
  max_height = head[1];
  max_width = head[2];
  std::memcpy(colours, head + 3, sizeof colours);
  // Set before any glyph is read, so a font cut short still counts as loaded.
  loaded = 1;

  size_t total = 0, used = 0;
  if (type != FONT_TYPE_OWN) {
    uint8_t t[2];
    if (!in.bytes(t, 2)) return short_read();
    total = get_le16(t);
    data_block.reset(allocate(total));
    if (!data_block) return 0;
    data_size = total;
  }
  const size_t head_size = type == FONT_TYPE_BLOCK_SPARE ? 5 : 4;
  int32_t count = 0;
  for (int i = 0; i < n; ++i) {
    uint8_t gh[5] = {};
    if (!in.bytes(gh, head_size)) {
      short_read();
      return count;
    }
    font_glyph& g = glyphs[codes[i]];
    // When a code comes twice in a file, the later glyph replaces the earlier one.
    g.drop();
    const int bpp = bytes_per_plane(gh[0], gh[1]);
    // Planes times bytes per plane: an 8 x 8 glyph of two planes takes 2 * 8 = 16 bytes.
    const size_t size = size_t(gh[3]) * size_t(bpp);
    uint8_t* planes = nullptr;
    if (type == FONT_TYPE_OWN) {
      // The glyph's planes and one spare byte.
      g.own.reset(allocate(size + 1));
      if (!g.own) return count;
      planes = g.own.get();
    } else {
      // used never passes total, so the subtraction cannot wrap. This keeps the glyphs inside the
      // block, whatever sizes their heads claim.
      if (size > total - used) {
        damaged();
        return count;
      }
      planes = data_block.get() + used;
    }
    if (!in.bytes(planes, size)) {
      g.drop();
      short_read();
      return count;
    }
    used += type == FONT_TYPE_OWN ? 0 : size;
    g.planes = planes;
    g.width = gh[0];
    g.height = gh[1];
    g.mask = gh[2];
    g.count = gh[3];
    g.spare = type == FONT_TYPE_BLOCK_SPARE ? gh[4] : type == FONT_TYPE_BLOCK ? gh[0] : 0;
    g.bytes_per_plane = uint16_t(bpp);
    // A glyph of no planes is kept, but the reading stops behind it.
    if (g.count == 0) break;
    // Not reached for a glyph of no planes, so the result leaves that one out.
    ++count;
  }
  return count;
}

int32_t font::load(int16_t id) {
  SET_ERROR_LOCATION();
  // The size of the entry is the limit, so that a wrong glyph count or size cannot make the
  // reading run on into the next entry.
  return load_library_entry(
      id, "font", [this, id](std::FILE* f) { return read_limited(f, long(main_resource.get_filesize(id))); });
}

int32_t font::load_file(const char* name) {
  set_file_context(name, "QZF");
  SET_ERROR_LOCATION();
  const file_stream f(open_file_ext(name, "QZF", "rb"));
  return f ? read(f) : 0;
}

int32_t font::write(std::FILE* stream, uint8_t type) const {
  SET_ERROR_LOCATION();
  if (type != FONT_TYPE_OWN && type != FONT_TYPE_BLOCK && type != FONT_TYPE_BLOCK_SPARE) {
    set_error_class(ERR_VERSION);
    return fail_named("font");
  }
  // The file is put together in memory first, so the checks on the way can fail before a single
  // byte reaches the stream.
  std::vector<uint8_t> out;
  out.push_back(type);
  out.push_back(max_height);
  out.push_back(max_width);
  out.insert(out.end(), colours, colours + FONT_PLANES);
  std::vector<uint8_t> codes;
  size_t total = 0;
  for (int c = 0; c < FONT_GLYPHS; ++c) {
    const font_glyph& g = glyphs[c];
    if (!g.exists()) continue;
    codes.push_back(uint8_t(c));
    // A glyph of no planes counts as one plane, because it is written below as a blank one.
    // Written with a count of 0 it would end the reading in read_glyphs and lose the glyphs behind
    // it.
    total += size_t(std::max<int>(g.count, 1)) * g.bytes_per_plane;
  }
  out.push_back(uint8_t(codes.size()));
  out.push_back(uint8_t(codes.size() >> 8));
  out.insert(out.end(), codes.begin(), codes.end());
  if (type != FONT_TYPE_OWN) {
    // The block size has just two bytes in the file. The type with separate planes has no such
    // field and so no such bound.
    if (total > 0xFFFF) {
      set_error_class(ERR_FORMAT);
      return fail_named("font");
    }
    out.push_back(uint8_t(total));
    out.push_back(uint8_t(total >> 8));
  }
  for (uint8_t c : codes) {
    const font_glyph& g = glyphs[c];
    const bool empty = g.count == 0;
    out.push_back(g.width);
    out.push_back(g.height);
    out.push_back(empty ? 1 : g.mask);
    out.push_back(empty ? 1 : g.count);
    if (type == FONT_TYPE_BLOCK_SPARE) out.push_back(g.spare);
    if (empty) out.insert(out.end(), g.bytes_per_plane, 0);
    else out.insert(out.end(), g.planes, g.planes + size_t(g.count) * g.bytes_per_plane);
  }
  set_error_class(ERR_READWRITE);
  if (std::fwrite(out.data(), 1, out.size(), stream) != out.size()) {
    SET_ERROR_LOCATION();
    return fail_on_error();
  }
  return 1;
}

int32_t font::save_file(const char* name, uint8_t type) const {
  SET_ERROR_LOCATION();
  file_stream f(open_file_ext(name, "QZF", "wb"));
  if (!f) return 0;
  int32_t ok = write(f, type);
  // Buffered bytes may fail to reach the disk only at the close, so its result counts too. After a
  // failed write it is not reported a second time.
  if (!f.close() && ok) {
    set_error_class(ERR_READWRITE);
    SET_ERROR_LOCATION();
    ok = fail_on_error();
  }
  return ok;
}

// ================================================================ measuring

int font_text_width(const font& f, const char* text) {
  if (!text) return 0;
  // Just the first line, up to '|'. measure_line moves the local pointer, not the caller's.
  return measure_line(f, text);
}

int font::text_width(const char* text) const {
  if (!text) return 0;
  int w = 0;
  // Each round measures one line and takes the widest: "ab|c^|d" has the lines "ab" and "c|d".
  for (const char* p = text;;) {
    w = std::max(w, measure_line(*this, p));
    if (*p != '|') return w;
    ++p;
  }
}

int font::text_height(const char* text) const {
  if (!text) return 0;
  int breaks = 0, tallest = 0;
  for (const char* p = text; *p; ++p) {
    uint8_t c = uint8_t(*p);
    if (c == '|') {
      ++breaks;
      continue;
    }
    if (c == '^') {
      const uint8_t n = uint8_t(p[1]);
      if (n == 0) break;
      ++p;
      if (is_digit(n)) continue;
      c = n;
    }
    tallest = std::max(tallest, char_height(c));
  }
  // With two breaks and a largest height of 8 the text is 24 high, whatever its characters.
  // Without a break the tallest character used decides.
  return breaks ? (breaks + 1) * max_height : tallest;
}

// Returns the text, or the longest part of it that fits together with the marker, in the shared
// buffer; null when the marker alone is too wide. FONT_FIT_END keeps the end of the text behind
// the marker, other modes keep its start in front of it.
const char* fit_text(const font& f, int16_t mode, int width, const char* text, const char* marker) {
  if (!text) text = "";
  if (!marker) marker = "";
  const size_t tl = std::min(std::strlen(text), FONT_TEXT_BUFFER - 1);
  // A text of exactly the given width does not pass here and goes on to the candidates with the
  // marker.
  if (f.text_width(text) < width) return copy_shared(text, tl);
  if (f.text_width(marker) > width) return nullptr;
  const size_t ml = std::min(std::strlen(marker), FONT_TEXT_BUFFER - 1);
  // The text may be the buffer itself: candidates are built in the buffer from a copy.
  std::memmove(g_scratch, text, tl);
  // The most text that fits the buffer beside the marker and the terminator.
  const size_t room = FONT_TEXT_BUFFER - 1 - ml;
  char* out = font_text_buffer;
  if (mode == FONT_FIT_END) {
    // k is the number of characters dropped from the front. It grows from the smallest possible,
    // so the first candidate that fits is the longest; at k = tl just the marker is left.
    for (size_t k = tl > room ? tl - room : 0; k <= tl; ++k) {
      std::memmove(out, marker, ml);
      std::memcpy(out + ml, g_scratch + k, tl - k);
      out[ml + tl - k] = '\0';
      if (f.text_width(out) <= width) return out;
    }
  } else {
    // n starts one too high because the condition lowers it before the body runs. That way n = 0
    // is tried as well, and the unsigned count ends the loop without wrapping into it.
    for (size_t n = std::min(tl, room) + 1; n-- > 0;) {
      std::memcpy(out, g_scratch, n);
      std::memmove(out + n, marker, ml);
      out[n + ml] = '\0';
      if (f.text_width(out) <= width) return out;
    }
  }
  // The marker alone fits: the loops end with it at the latest.
  return out;
}

// Counts bytes instead of pixels, control characters included. Here FONT_FIT_END keeps the start
// of the text with the marker behind it, and other modes keep the end with the marker in front.
const char* fit_text_chars(int16_t mode, int n, const char* text, const char* marker) {
  if (!text) text = "";
  if (!marker) marker = "";
  const size_t full = std::strlen(text), ml = std::strlen(marker);
  const size_t tl = std::min(full, FONT_TEXT_BUFFER - 1), mk = std::min(ml, FONT_TEXT_BUFFER - 1);
  if (n > 0 && full < size_t(n)) return copy_shared(text, tl);
  if (n < 0 || ml > size_t(n)) return nullptr;
  // With n = 8, the text "0123456789" and the marker "..", six characters are kept: "012345.." or
  // "..456789".
  const size_t keep = std::min({size_t(n) - ml, FONT_TEXT_BUFFER - 1 - mk, tl});
  std::memmove(g_scratch, text, tl);
  if (mode == FONT_FIT_END) {
    std::memcpy(font_text_buffer, g_scratch, keep);
    std::memmove(font_text_buffer + keep, marker, mk);
  } else {
    std::memmove(font_text_buffer, marker, mk);
    std::memcpy(font_text_buffer + mk, g_scratch + (tl - keep), keep);
  }
  font_text_buffer[keep + mk] = '\0';
  return font_text_buffer;
}

// ================================================================ drawing

int font_blit_glyph(const uint8_t* planes, int x, int y, int width, int height, int count, uint8_t mask,
                    const uint8_t* colours, int bpp) {
  if (!planes) return width;
  int drawn = 0;
  // Plane data is stored for the set mask bits alone, so drawn finds the plane and k the colour:
  // mask 5 paints plane 0 in colour 0 and plane 1 in colour 2. Later planes paint over earlier
  // ones, and clear bits leave the screen as it is.
  for (int k = 0; k < FONT_PLANES && drawn < count; ++k) {
    if (!(mask >> k & 1)) continue;
    blit_plane(planes + size_t(drawn) * size_t(bpp), x, y, width, height, colours[k]);
    ++drawn;
  }
  return width;
}

namespace {

int draw_glyph(const font& f, int x, int y, uint8_t code) {
  const font_glyph& g = f.glyphs[code];
  if (!g.exists()) return 0;
  return font_blit_glyph(g.planes, x, y, g.width, g.height, g.count, g.mask, f.colours, g.bytes_per_plane);
}

}  // namespace

// The width comes back even when printing is off, so that the caller's position moves on all the
// same.
int font::draw_char(int x, int y, uint8_t code) const {
  if (!glyphs[code].exists()) return 0;
  if (printing) draw_glyph(*this, x, y, code);
  return glyphs[code].width;
}

// Walks the text once, with w as the distance from the start of the current line and x as the
// screen position. Returns the width of the last line, or that of a centred or right-aligned line
// too wide for the field.
int font_draw_line(int x, int y, const font& f, const char* text, int field, int16_t align) {
  if (!text) return 0;
  const int start = x;
  int w = 0;
  const char* p = text;
  bool line_start = true;
  for (;;) {
    if (line_start) {
      line_start = false;
      if (align == FONT_ALIGN_CENTRE || align == FONT_ALIGN_RIGHT) {
        const char* q = p;
        const int lw = measure_line(f, q);
        // The drawing stops here, but the lines above are already on the screen. The caller can
        // tell by a result greater than field.
        if (lw > field) return lw;
        // In a field of 100, a line of 60 starts 20 further right when centred and 40 when
        // right-aligned.
        x += align == FONT_ALIGN_CENTRE ? (field - lw) / 2 : field - lw;
      }
    }
    uint8_t c = uint8_t(*p);
    if (c == 0) return w;
    // With a field of 50 and w at 30, a space and word of 24 exceed the 20 left, so the line
    // breaks. The test for w > 0 keeps a space at the line start from breaking again; a word wider
    // than the field is drawn past its edge.
    if (c == ' ' && align == FONT_ALIGN_WRAP && w > 0 && word_width(f, p) > field - w) {
      // The breaking space is not drawn.
      ++p;
      x = start;
      y += f.max_height;
      w = 0;
      line_start = true;
      continue;
    }
    if (c == '^') {
      const uint8_t n = uint8_t(p[1]);
      if (n == 0) return w;
      if (is_digit(n)) {
        const int to = tab_stop(w, n - '0');
        // Tab stops count from the start of the line's text, not from the screen edge, so x moves
        // by the difference alone. An aligned line thus keeps the width measure_line gave it.
        x += to - w;
        w = to;
        p += 2;
        continue;
      }
      c = n;
      ++p;
    } else if (c == '|') {
      ++p;
      x = start;
      y += f.max_height;
      w = 0;
      line_start = true;
      continue;
    }
    draw_glyph(f, x, y, c);
    // The same advance as in measure_line, so that alignment and wrapping match what is drawn.
    const int a = advance(f, c);
    x += a;
    w += a;
    ++p;
  }
}

int font::print_text(int x, int y, const char* text) const {
  if (!text || !printing) return 0;
  return font_draw_line(x, y, *this, text, 0, FONT_ALIGN_LEFT);
}

// Changes colour 0 for this one call, so only the plane of mask bit 0 takes the new colour; the
// others keep theirs.
void font::print_text_colour(int x, int y, uint8_t colour, const char* text) {
  const uint8_t old = colours[0];
  colours[0] = colour;
  print_text(x, y, text);
  colours[0] = old;
}

int font::print(int x, int y, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  const char* text = format_shared(format, ap);
  va_end(ap);
  return print_text(x, y, text);
}

void font::print_colour(int x, int y, uint8_t colour, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  const char* text = format_shared(format, ap);
  va_end(ap);
  print_text_colour(x, y, colour, text);
}

void font::print_aligned(int x, int y, int field, int16_t align, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  const char* text = format_shared(format, ap);
  va_end(ap);
  if (text) font_draw_line(x, y, *this, text, field, align);
}

void font::print_aligned_colour(int x, int y, uint8_t colour, int field, int16_t align, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  const char* text = format_shared(format, ap);
  va_end(ap);
  if (!text) return;
  const uint8_t old = colours[0];
  colours[0] = colour;
  font_draw_line(x, y, *this, text, field, align);
  colours[0] = old;
}

int font::line_y(int16_t line) const {
  const int lh = line_height();
  const int y = line * lh;
  if (line < 0 || int64_t(y) + lh > int64_t(draw_state.screen_height)) {
    SET_ERROR_LOCATION();
    fatal_error("Illegal line");
  }
  return y;
}

// Draws each byte as a glyph, '^' and '|' included, and a code without a glyph takes no room. The
// text must not be null; the callers test that.
int font::draw_line_text(int x, int y, const char* text) const {
  if (printing)
    for (const char* p = text; *p; ++p) x += draw_glyph(*this, x, y, uint8_t(*p));
  return text_width(text);
}

int font::print_line(int x, int16_t line, const char* format, ...) {
  // The line is checked against the screen before the origin is added, so a shifted origin is not
  // part of the check.
  const int y = line_y(line) + draw_state.origin_y;
  va_list ap;
  va_start(ap, format);
  const char* text = format_shared(format, ap);
  va_end(ap);
  return text ? draw_line_text(x + draw_state.origin_x, y, text) : 0;
}

int font::print_line_colour(int x, int16_t line, uint8_t colour, const char* format, ...) {
  // Colour 0 keeps this value after the call, unlike in print_colour.
  colours[0] = colour;
  const int y = line_y(line) + draw_state.origin_y;
  va_list ap;
  va_start(ap, format);
  const char* text = format_shared(format, ap);
  va_end(ap);
  return text ? draw_line_text(x + draw_state.origin_x, y, text) : 0;
}

namespace {

// Where print_line_aligned puts a text of width w: the offset in the field, or -1 for no drawing.
int aligned_offset(int field, int w, int16_t align) {
  switch (align) {
    case FONT_ALIGN_LEFT: return 0;
    case FONT_ALIGN_CENTRE: return (field - w) / 2;
    case FONT_ALIGN_RIGHT: return field - w;
    // Wrapping and unknown modes end here: nothing is drawn, though the callers still return the
    // width. They turn away texts wider than the field first, so the other cases cannot give a
    // negative offset.
    default: return -1;
  }
}

}  // namespace

int font::print_line_aligned(int x, int16_t line, int field, int16_t align, const char* format, ...) {
  const int y = line_y(line) + draw_state.origin_y;
  va_list ap;
  va_start(ap, format);
  const char* text = format_shared(format, ap);
  va_end(ap);
  if (!text) return 0;
  const int w = text_width(text);
  if (w > field) return 0;
  const int dx = aligned_offset(field, w, align);
  if (dx >= 0) print_text(x + draw_state.origin_x + dx, y, text);
  return w;
}

int font::print_line_aligned_colour(int x, int16_t line, uint8_t colour, int field, int16_t align,
                                    const char* format, ...) {
  const int y = line_y(line) + draw_state.origin_y;
  va_list ap;
  va_start(ap, format);
  const char* text = format_shared(format, ap);
  va_end(ap);
  if (!text) return 0;
  const int w = text_width(text);
  if (w > field) return 0;
  const int dx = aligned_offset(field, w, align);
  if (dx >= 0) print_text_colour(x + draw_state.origin_x + dx, y, colour, text);
  return w;
}

// ================================================================ glyph source

namespace {

struct source_reader {
  std::string_view text;
  size_t pos = 0;
  int line = 0;
  bool next(std::string_view& out) {
    if (pos >= text.size()) return false;
    const size_t end = text.find('\n', pos);
    out = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    // A last line without a line end is still delivered, and a line end at the very end of the
    // text does not add an empty line.
    pos = end == std::string_view::npos ? text.size() : end + 1;
    if (!out.empty() && out.back() == '\r') out.remove_suffix(1);
    ++line;
    return true;
  }
};

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Letters other than the digits 0 to 7, '.' and '#' rule a row out, so the words "char", "type",
// "height" and "colours" cannot be taken for one.
bool is_row(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c != '.' && c != '#' && !(c >= '0' && c <= '7')) return false;
  return true;
}

// A number 0..max, decimal or 0x hex.
bool parse_number(std::string_view s, int max, int& v) {
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty() || s.size() > 8) return false;
  v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * base + d;
  }
  return v <= max;
}

// The CP437 codes of the German letters, from their UTF-8 forms.
struct german_letter {
  const char* utf8;
  uint8_t code;
};
constexpr german_letter kGerman[] = {
    {"\xC3\xA4", 0x84}, {"\xC3\xB6", 0x94}, {"\xC3\xBC", 0x81}, {"\xC3\x84", 0x8E},
    {"\xC3\x96", 0x99}, {"\xC3\x9C", 0x9A}, {"\xC3\x9F", 0xE1},
};

bool parse_code(std::string_view s, int& code) {
  // Three bytes is the shortest quoted form, and ''' gives the quote itself. Quotes matter for
  // digits: '5' is code 53, a bare 5 is code 5.
  if (s.size() >= 3 && s.front() == '\'' && s.back() == '\'') {
    const std::string_view c = s.substr(1, s.size() - 2);
    if (c.size() == 1 && uint8_t(c[0]) >= 32 && uint8_t(c[0]) < 127) {
      code = uint8_t(c[0]);
      return true;
    }
    for (const german_letter& g : kGerman)
      if (c == g.utf8) {
        code = g.code;
        return true;
      }
    return false;
  }
  return parse_number(s, 255, code);
}

// The rows are views into the source text, which must stay in place until the planes are built.
struct source_glyph {
  int code = -1;
  int line = 0;
  std::vector<std::string_view> rows;
};

}  // namespace

// First collects all glyphs and settings from the source, then empties the font and builds it.
// Errors found while reading leave f untouched; a glyph without rows shows up only in the second
// stage, when the old font is gone. type is set to its default even when the parsing fails.
bool font_parse_source(std::string_view source, font& f, uint8_t& type, std::string& error) {
  source_reader in{source};
  std::vector<source_glyph> glyphs;
  bool seen[FONT_GLYPHS] = {};
  int height = -1;
  uint8_t colours[FONT_PLANES] = {15, 0, 0, 0, 0, 0, 0, 0};
  type = FONT_TYPE_BLOCK_SPARE;
  auto fail = [&](int line, const std::string& what) {
    error = "line " + std::to_string(line) + ": " + what;
    return false;
  };

  std::string_view line;
  source_glyph* open = nullptr;   // the glyph whose rows follow
  while (in.next(line)) {
    const std::string_view t = trim(line);
    // A comment line does not close the open glyph, so it may stand between two rows; a blank line
    // does close it.
    if (!t.empty() && t.front() == ';') continue;
    if (t.empty()) {
      open = nullptr;
      continue;
    }
    if (is_row(t)) {
      if (!open) return fail(in.line, "a row outside a glyph");
      if (!open->rows.empty() && t.size() != open->rows.front().size())
        return fail(in.line, "rows of different widths");
      if (t.size() > 255) return fail(in.line, "a row wider than 255 pixels");
      if (open->rows.size() == 255) return fail(in.line, "more than 255 rows");
      open->rows.push_back(t);
      continue;
    }
    open = nullptr;
    const size_t sp = t.find_first_of(" \t");
    const std::string_view word = t.substr(0, sp);
    const std::string_view arg = sp == std::string_view::npos ? std::string_view() : trim(t.substr(sp));
    int v = 0;
    if (word == "char") {
      if (!parse_code(arg, v)) return fail(in.line, "not a character: " + std::string(arg));
      if (seen[v]) return fail(in.line, "a second glyph for " + std::to_string(v));
      seen[v] = true;
      glyphs.push_back({v, in.line, {}});
      // Adding to the vector can move its elements, so the pointer is taken anew after each
      // addition and dropped at the next word.
      open = &glyphs.back();
    } else if (word == "type") {
      if (!parse_number(arg, 255, v) || v < FONT_TYPE_OWN || v > FONT_TYPE_BLOCK_SPARE)
        return fail(in.line, "the type is 24, 25 or 26");
      type = uint8_t(v);
    } else if (word == "height") {
      if (!parse_number(arg, 255, v) || v == 0) return fail(in.line, "the height is 1..255");
      height = v;
    } else if (word == "colours") {
      std::string_view rest = arg;
      for (int k = 0; k < FONT_PLANES; ++k) {
        rest = trim(rest);
        const size_t e = rest.find_first_of(" \t");
        if (!parse_number(rest.substr(0, e), 255, v)) return fail(in.line, "eight colours 0..255");
        colours[k] = uint8_t(v);
        rest = e == std::string_view::npos ? std::string_view() : rest.substr(e);
      }
      if (!trim(rest).empty()) return fail(in.line, "eight colours 0..255");
    } else {
      return fail(in.line, "unknown: " + std::string(t));
    }
  }

  f.free();
  std::memcpy(f.colours, colours, sizeof colours);
  for (const source_glyph& g : glyphs) {
    if (g.rows.empty()) return fail(g.line, "a glyph without rows");
    const int w = int(g.rows.front().size()), h = int(g.rows.size());
    const int bpp = bytes_per_plane(w, h);
    uint8_t m = 0;
    // '#' and '0' both mean colour 0. The row "#.1" sets bits 0 and 1, so m is 3 and the glyph has
    // two planes.
    for (std::string_view r : g.rows)
      for (char c : r)
        if (c != '.') m = uint8_t(m | 1u << (c == '#' ? 0 : c - '0'));
    std::vector<uint8_t> planes(size_t(std::max(std::popcount(m), 1)) * size_t(bpp));
    int p = 0;
    // Planes are packed in rising colour order, as set_glyph expects, and i counts background
    // pixels too. For the single row "#.1" plane 0 becomes 0x80 and plane 1 becomes 0x20.
    for (int k = 0; k < FONT_PLANES; ++k) {
      if (!(m >> k & 1)) continue;
      size_t i = 0;
      for (std::string_view r : g.rows)
        for (char c : r) {
          const int plane = c == '.' ? -1 : c == '#' ? 0 : c - '0';
          if (plane == k) planes[size_t(p) * size_t(bpp) + (i >> 3)] |= uint8_t(0x80 >> (i & 7));
          ++i;
        }
      ++p;
    }
    f.set_glyph(uint8_t(g.code), uint8_t(w), uint8_t(h), m, planes.data());
  }
  // Must follow the loop, since each set_glyph works the largest height out again and would
  // overwrite the given one.
  if (height > 0) f.max_height = uint8_t(height);
  f.loaded = 1;
  return true;
}
