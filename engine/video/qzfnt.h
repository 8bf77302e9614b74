// Bitmap fonts: up to 256 glyphs of up to eight one-bit planes, plane k drawn in the font's colour k
// (a body, a shadow, an outline); text output into the current drawing surface with line breaks
// ('|'), tab stops ('^0'..'^9'), alignments and word wrap; the engine-wide text buffer that every
// formatting print writes to; the font file (.QZF) reader and writer and a readable glyph source.
// Text is CP437: the German letters are 0x84, 0x94, 0x81, 0x8E, 0x99, 0x9A, 0xE1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/qzfile.h"

inline constexpr int FONT_GLYPHS = 256;
inline constexpr int FONT_PLANES = 8;
inline constexpr int FONT_GET_MAX = 40;   // font::get grabs glyphs of at most 40 x 40 pixels

// File types: 24 gives each glyph a block of its own; 25 and 26 keep all planes in one block, and 26
// stores a fifth, unused byte in each glyph head.
enum : uint8_t { FONT_TYPE_OWN = 24, FONT_TYPE_BLOCK = 25, FONT_TYPE_BLOCK_SPARE = 26 };

// Alignments of the line layout within a field.
enum : int16_t { FONT_ALIGN_LEFT = -1, FONT_ALIGN_CENTRE = -2, FONT_ALIGN_RIGHT = -3, FONT_ALIGN_WRAP = -7 };
// fit_text: keep the start of the text (marker behind it) or its end (marker in front).
enum : int16_t { FONT_FIT_START = -1, FONT_FIT_END = -3 };

// Line heights of the line-oriented prints, by line mode.
inline constexpr int FONT_LINE_MODES = 3;
inline constexpr uint8_t font_line_heights[FONT_LINE_MODES] = {16, 14, 11};

// The ten tab widths, indexed by the digit after '^'; initially 5, 20, 40, 1, 1, 1, 1, 1, 1, 1.
inline constexpr int FONT_TABS = 10;
extern uint8_t font_tab_widths[FONT_TABS];

// The one text buffer of the formatting prints and fit_text. Formatting is bounded: a longer text
// is cut to 1023 characters. A format that is the buffer itself is used as it stands.
inline constexpr size_t FONT_TEXT_BUFFER = 1024;
extern char font_text_buffer[FONT_TEXT_BUFFER];

struct font_glyph {
  uint8_t width = 0;        // pixels; also the advance
  uint8_t height = 0;       // drawn from the top-left corner, no baseline
  uint8_t mask = 0;         // bit k: a plane drawn in colour k
  uint8_t count = 0;        // stored planes (the bits of the mask)
  uint8_t spare = 0;        // type 26: the fifth head byte; type 25: the width; else 0. Unused.
  // (width x height - 1) / 8 + 1. Wider than a byte: a glyph from a file may have more than 2040
  // pixels, and its planes must not be cut short.
  uint16_t bytes_per_plane = 0;
  // count x bytes_per_plane bytes, width x height bits each, most significant bit first, rows not
  // padded; 1 draws the plane's colour, 0 leaves the surface. The glyph exists when this is set.
  uint8_t* planes = nullptr;
  // The glyph's own block (type 24, font::get, font::set_glyph); null when planes point into the
  // font's data block.
  std::unique_ptr<uint8_t[]> own;

  bool exists() const { return planes != nullptr; }
  void drop();   // no planes; width, height, mask, count 0
};

class font {
 public:
  uint8_t max_height = 0;   // line advance of '|' and word wrap; height of text blocks
  uint8_t max_width = 0;    // the widest glyph
  uint8_t colours[FONT_PLANES] = {};   // colour of planes 0..7; plane 0's is the one the colour prints replace
  uint8_t printing = 1;     // 0: the prints that test it measure without drawing
  std::unique_ptr<uint8_t[]> data_block;   // all planes of a type 25 or 26 font
  size_t data_size = 0;
  font_glyph glyphs[FONT_GLYPHS];   // by CP437 code
  uint8_t loaded = 0;
  int16_t line_mode = 0;    // 0..2: line height 16, 14 or 11 of the line-oriented prints
  FileHeader header;        // read from the font file when present

  font() = default;
  ~font() = default;
  font(const font&) = delete;
  font& operator=(const font&) = delete;

  // Every glyph empty, the data block and the header gone, not loaded.
  void free();
  // The font of entry id in the main resource library, read within the entry's size; when nothing
  // is read, a coded error of class 8 "font::load (%d)".
  int32_t load(int16_t id);
  // NAME.QZF; 0 when it does not open (below the severe exit level). The glyphs read.
  int32_t load_file(const char* name);
  // Frees, then reads an optional FileHeader and the font. Returns the glyphs read. A wrong type
  // byte (class 4) or a file that contradicts itself (more than 256 glyphs, planes beyond the data
  // block; class 3) is fail_named("font"); a short read (class 2) fail_on_error; below the severe
  // exit level these end the reading and the glyphs read so far stay. A glyph of no planes is kept
  // but ends the reading uncounted.
  int32_t read(std::FILE* stream);
  // As read, never reading more than limit bytes (a negative limit: up to the stream's end).
  int32_t read_limited(std::FILE* stream, long limit);

  // Writes the glyphs that exist in code order as a font file of type 24, 25 or 26 (no FileHeader).
  // A glyph of no planes is written with one empty plane, so that the glyphs behind it load. 1, or
  // the failure path: a write error (class 2), another type (class 4) or planes beyond the 64 KB
  // data block of types 25 and 26 (class 3).
  int32_t write(std::FILE* stream, uint8_t type) const;
  int32_t save_file(const char* name, uint8_t type) const;

  // Builds the glyph of code from the w x h rectangle of the current surface at (x, y): plane k for
  // each colour k that shows in it (none: one empty plane, mask 1). 0 when w or h exceeds 40.
  int16_t get(uint8_t code, int x, int y, int w, int h);
  // Builds the glyph of code from its planes (the bits of the mask in order; mask 0: one empty
  // plane, mask 1, planes may be null). Max height and width are recomputed. 1.
  int16_t set_glyph(uint8_t code, uint8_t w, uint8_t h, uint8_t mask, const uint8_t* planes);

  uint8_t height() const { return max_height; }
  int has_glyph(uint8_t code) const { return glyphs[code].exists() ? 1 : 0; }
  int char_width(uint8_t code) const { return glyphs[code].exists() ? glyphs[code].width : 0; }
  int char_height(uint8_t code) const { return glyphs[code].exists() ? glyphs[code].height : 0; }
  int glyph_count() const;
  int max_char_width(const char* text) const;
  // Drops the glyph's planes: the glyphs left, or 0 when it had none.
  int delete_glyph(uint8_t code);
  void set_colour(int k, uint8_t colour);   // k 0..7; others change nothing
  void set_printing(int flag) { printing = flag ? 1 : 0; }
  // Fatal "Illegal linemode" unless 0, 1 or 2.
  void set_line_mode(int16_t mode);
  int line_height() const {
    return line_mode >= 0 && line_mode < FONT_LINE_MODES ? font_line_heights[line_mode] : font_line_heights[0];
  }

  // The widest of the text's '|' lines; 0 for no text.
  int text_width(const char* text) const;
  // With a '|': lines x max height; one line: the tallest of its glyphs (0 when none).
  int text_height(const char* text) const;

  // The glyph at (x, y) when printing is on; its width (0 without a glyph).
  int draw_char(int x, int y, uint8_t code) const;
  // Formats and, when printing is on, lays out left-aligned: the width of the last line, or 0 when
  // printing is off or the format is null.
  int print(int x, int y, const char* format, ...) __attribute__((format(printf, 4, 5)));
  // print with plane 0 in colour, restored afterwards.
  void print_colour(int x, int y, uint8_t colour, const char* format, ...) __attribute__((format(printf, 5, 6)));
  // Formats and lays out in a field, whatever the printing flag.
  void print_aligned(int x, int y, int field, int16_t align, const char* format, ...)
      __attribute__((format(printf, 6, 7)));
  void print_aligned_colour(int x, int y, uint8_t colour, int field, int16_t align, const char* format, ...)
      __attribute__((format(printf, 7, 8)));

  // The line-oriented family: y = line x line height, fatal "Illegal line" when the line is not
  // inside the surface; x and y are screen coordinates (the display origin is added). The text is
  // drawn glyph by glyph without control sequences; the result is its text_width.
  int print_line(int x, int16_t line, const char* format, ...) __attribute__((format(printf, 4, 5)));
  // The same with plane 0 in colour; the colour stays set.
  int print_line_colour(int x, int16_t line, uint8_t colour, const char* format, ...)
      __attribute__((format(printf, 5, 6)));
  // Printed with print (-1 left, -2 centred, -3 right in the field; other alignments draw nothing),
  // nothing when the text is wider than the field (result 0); else the text's width.
  int print_line_aligned(int x, int16_t line, int field, int16_t align, const char* format, ...)
      __attribute__((format(printf, 6, 7)));
  int print_line_aligned_colour(int x, int16_t line, uint8_t colour, int field, int16_t align, const char* format,
                                ...) __attribute__((format(printf, 7, 8)));

 private:
  int32_t read_glyphs(std::FILE* stream, long limit);
  void recompute_max();
  int line_y(int16_t line) const;   // the checked y of a line
  int draw_line_text(int x, int y, const char* text) const;
  // print and print_colour of a text as it stands.
  int print_text(int x, int y, const char* text) const;
  void print_text_colour(int x, int y, uint8_t colour, const char* text);
};

// Tab width n := width; fatal "Tab too big" unless n is 0..9. A width of 0 makes the stop move nothing.
void set_tab_width(int n, uint8_t width);
void font_reset_tabs();   // tests: the initial widths

// The width of the text up to its first '|' or its end, tab stops included.
int font_text_width(const font& f, const char* text);
// The line layout at (x, y): the width of the last line laid out (a centred or right-aligned line
// wider than the field ends it: that line's width).
int font_draw_line(int x, int y, const font& f, const char* text, int field, int16_t align);
// Fits the text into width pixels in the text buffer: whole when narrower; null when the marker
// alone is wider; FONT_FIT_END keeps the longest end behind the marker, any other mode the longest start
// with the marker behind it.
const char* fit_text(const font& f, int16_t mode, int width, const char* text, const char* marker);
// The same by characters: whole below n characters, null when the marker is longer than n; FONT_FIT_END:
// the first n - marker characters and the marker; any other mode: the marker and the last ones.
const char* fit_text_chars(int16_t mode, int n, const char* text, const char* marker);
// One glyph: the planes of the mask's bits from bit 0 up in colours[k], count planes in all. Its width.
int font_blit_glyph(const uint8_t* planes, int x, int y, int width, int height, int count, uint8_t mask,
                    const uint8_t* colours, int bytes_per_plane);

// The readable glyph source of fontmake and of test fixtures, one directive or row a line:
//   ; a comment (a line whose first character after blanks is ';')
//   type 26                 the file type to write (24, 25 or 26; default 26)
//   height 9                the line advance (max height); default the tallest glyph
//   colours 15 0 0 0 0 0 0 0   the colours of planes 0..7 (default 15, then 0)
//   char 'A'                a glyph follows: 'X' (ASCII, or one of äöüÄÖÜß in UTF-8), 65 or 0x41
//   .##..                   its rows: '.' nothing, '#' or '0' plane 0, '1'..'7' that plane
// A glyph's rows are all as wide (its width and advance, 1..255), at most 255 of them; they end at
// the next directive, an empty line or the end. A glyph of only '.' is one empty plane.
// Replaces the font's glyphs; false with "line N: ..." in error.
bool font_parse_source(std::string_view source, font& f, uint8_t& type, std::string& error);
