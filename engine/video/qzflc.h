// FLC films (magic 0xAF12): the file header, the frame records and the chunk reader shared by the
// film classes, the frame decoders for each frame-buffer model, palette chunks, and the film player
// `flc`, which plays a film loaded into memory or streamed from its file frame by frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/video/qzpal.h"

class screenbase;

inline constexpr uint16_t FLC_MAGIC = 0xAF12;
inline constexpr uint16_t FLC_FRAME_CHUNK = 0xF1FA;
inline constexpr uint16_t FLC_PREFIX_CHUNK = 0xF100;
inline constexpr int FLC_HEADER_SIZE = 128;
inline constexpr int FLC_HEADER_KEPT = 20;   // the first bytes of the header are kept; the rest is skipped
inline constexpr int FLC_CHUNK_HEADER = 16;
inline constexpr int FLC_SUBCHUNK_HEADER = 6;

// Sub-chunk types.
enum : int16_t {
  FLC_COLOR_256 = 4,   // palette, 8-bit levels
  FLC_SS2 = 7,         // word delta
  FLC_COLOR_64 = 11,   // palette, 6-bit levels
  FLC_LC = 12,         // line delta
  FLC_BLACK = 13,      // recorded; nothing is drawn for it
  FLC_BRUN = 15,       // byte run, a full frame
  FLC_COPY = 16,       // width x height raw bytes
};

// The kept part of the header.
struct flc_header {
  uint32_t size = 0;     // file size
  uint16_t magic = 0;
  uint16_t frames = 0;   // after loading: the frame chunks found
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t depth = 0;
  uint16_t flags = 0;
  uint32_t speed = 0;    // milliseconds per frame

  static flc_header from_bytes(const uint8_t in[FLC_HEADER_KEPT]);
  void to_bytes(uint8_t out[FLC_HEADER_KEPT]) const;
};

// One frame's chunks (or the single record of a streamed film).
struct flc_frame {
  bool has_palette = false;
  std::vector<uint8_t> palette_chunk;   // packets, always with 6-bit levels (no sub-chunk header)
  bool has_delta = false;
  std::vector<uint8_t> delta_chunk;     // the image sub-chunk's data
  int16_t chunk_type = 0;               // 7, 12, 15, 16, or 13 for a black chunk

  void clear();
};

// How the reader treats a frame chunk's sub-chunks.
enum class flc_read_mode : uint8_t {
  images,     // palette chunks skipped; the first image sub-chunk ends the frame (celbase)
  palettes,   // palette chunks kept too; every sub-chunk read, a later image replaces an earlier one (palcel)
  film,       // palette chunks kept; the first image sub-chunk ends the frame (flc)
};

// The CEL centre of the file's first prefix chunk, taken while reading frames.
struct flc_prefix {
  bool seen = false;
  uint16_t x = 0, y = 0;   // the chunk's u16 at offset 14 and 16
};

// Reads the 128-byte header: the kept part into h, the rest skipped. On a short read (class 2) or a
// wrong magic (class 4) the failure path (fail_on_error) is taken and false returned.
bool flc_read_header(std::FILE* stream, flc_header& h);

// Reads chunks up to and including the next frame chunk into rec (cleared first); other chunks are
// skipped (a prefix chunk's centre goes into prefix when it is given and the first). 1 when a frame
// was read, 0 when the stream ended at a chunk boundary. A chunk cut short is fatal "Couldn't read
// header" (0 after it, should the fatal path return). A sub-chunk longer than the bytes left of its
// frame chunk is cut to them; reading always resumes after the frame chunk.
int flc_read_frame(std::FILE* stream, flc_frame& rec, flc_read_mode mode, flc_prefix* prefix);

// A palette chunk's packets (6-bit levels) into colours, from colour 0 on: u16 packet count, each
// packet a skip, a count (0 means 256) and count x 3 levels. Nothing is written past colour 255 or
// read past size bytes.
void flc_apply_palette(const uint8_t* data, size_t size, uint8_t colours[PAL_BYTES]);
// A chunk 4 palette (8-bit levels) converted in place to 6-bit levels, by its packets.
void flc_palette_to_6bit(uint8_t* data, size_t size);

// ---------------------------------------------------------------- decoders
// Each decodes one chunk into the current surface (draw_state) at (x, y) for the film's width x
// height frame. Lines at or beyond the surface's height are not drawn; the byte run draws nothing
// when y is at or beyond it. Nothing is read past size bytes; nothing is written outside the film's
// frame or the surface (the parts outside are left out). The _bg variants show the background
// (a linear screenbase) where the film has colour 0, in mode X only (pixel = background data +
// (y - display origin y) x background width + (x - display origin x)); elsewhere they decode as the
// plain ones.
void decode_fli_brun(int x, int y, const uint8_t* data, size_t size, int width, int height);
void decode_fli_lc(int x, int y, const uint8_t* data, size_t size, int width, int height);
void decode_fli_ss2(int x, int y, const uint8_t* data, size_t size, int width, int height);
void decode_fli_copy(int x, int y, const uint8_t* data, size_t size, int width, int height);
void decode_fli_brun_bg(int x, int y, const uint8_t* data, size_t size, int width, int height, const screenbase& bg);
void decode_fli_lc_bg(int x, int y, const uint8_t* data, size_t size, int width, int height, const screenbase& bg);
void decode_fli_ss2_bg(int x, int y, const uint8_t* data, size_t size, int width, int height, const screenbase& bg);

// Retraces one frame of a film with this header speed lasts: fps = 1000 / speed (the low 16 bits
// as a signed value), n = 70 / fps truncated, max(1, n - 1). A speed of 0 or less, or above 1000,
// gives one retrace.
int flc_frame_retraces(uint32_t speed);

// ---------------------------------------------------------------- the film player
class flc {
 public:
  flc_header header;
  std::FILE* stream = nullptr;      // the open file while streaming (owned)
  int32_t first_frame_offset = 0;   // the stream position just after the header
  int16_t last_frame = 0;           // the frame drawn last
  palette pal;

  // No frames, no stream, last frame 0, a new palette.
  flc() = default;
  ~flc();
  flc(const flc&) = delete;
  flc& operator=(const flc&) = delete;

  // Frees the frames (or the streamed record) and closes the stream; last frame 0.
  void free();
  // Prepares streamed playback: the stream belongs to the flc from this call on (closed on a
  // failure too). 1; on a failure fail_on_error's result (fatal at the severe exit level, else 0).
  int16_t open(std::FILE* s);
  // NAME.FLC for streaming; 0 when it cannot be opened.
  int16_t open_file(const char* name);
  // Loads every frame into memory; the stream stays the caller's. The number of frames; 0 when the
  // header fails below the severe exit level. No frame at all is fatal "flc no frame found".
  int32_t load(std::FILE* s);
  int32_t load_file(const char* name);
  // Shows frame n at (x, y) on the current surface; uploads the palette when the frame has a
  // palette chunk and set_palette is not 0. Streamed films: frames 0 and 1 show the first frame
  // chunk, frame n >= 2 chunk n - 1, and must follow the frame drawn last.
  void draw(int16_t x, int16_t y, int16_t n, int16_t set_palette);
  // Waits the film's frame time in vertical retraces.
  void wait_frame();

  bool streaming() const { return stream != nullptr; }
  int32_t frame_count() const { return header.frames; }
  uint16_t width() const { return header.width; }
  uint16_t height() const { return header.height; }
  // The frame records: every frame of a loaded film, the single record while streaming.
  const std::vector<flc_frame>& frame_records() const { return frames_; }

 private:
  std::vector<flc_frame> frames_;
};

// The set-palette argument callers pass for frames after the first.
int16_t FlcNoPalette();

// Decodes a frame record's image chunk for a film of width x height at (x, y): 15, 12, 7 and 16;
// 13 and a missing chunk draw nothing. Used by the player and the CEL classes.
void flc_decode_frame(const flc_frame& f, int x, int y, int width, int height, const screenbase* bg, bool copy);
