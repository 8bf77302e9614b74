// QZP pictures: an optional file envelope, an optional palette chunk and a body in one of five
// layouts, drawn straight into the current surface in whichever model it has; the picture class (a
// screenbase with its colours); the numbered PCX screenshot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "engine/core/qzfile.h"
#include "engine/video/qzpal.h"
#include "engine/video/qzscrn.h"

// Body types (the body's first byte).
enum : uint8_t {
  QZP_LEGACY = 9,         // 320 x 200 planar, four plane records of runs across line ends
  QZP_PLANAR_RLE = 11,    // u16 w, u16 h, four RLE blocks of w / 4 bytes per row
  QZP_CHUNKY_RLE = 12,    // u16 w, u16 h, one RLE block of w bytes per row
  QZP_PLANAR_LZSS = 13,   // as 11 with LZSS blocks
  QZP_CHUNKY_LZSS = 14,   // as 12 with an LZSS block
};
// The size of a legacy body.
inline constexpr int QZP_LEGACY_WIDTH = 320;
inline constexpr int QZP_LEGACY_HEIGHT = 200;

// The screenshot counter file and the screenshot names, in the start directory.
inline constexpr const char* GRAB_COUNTER_FILE = "grabnumb.grn";

class picture : public screenbase {
 public:
  FileHeader header;
  palette pal;

  // A picture at the stream's position: packed surfaces keep the planes packed (planar bodies
  // only), others draw it into the surface. The loader's result.
  int32_t load(int16_t x, int16_t y, std::FILE* stream);
};

// The picture of entry id in the main resource library at (x, y) of the current surface, its palette
// chunk (if any) into pal (may be null). A failure is a coded error of class 8.
int32_t SCR_load_pic(int16_t x, int16_t y, int16_t id, palette* pal);
// A name with a dot as it is, others as NAME.QZP. 0 when it does not open or does not load (below
// the severe exit level), else 1.
int32_t SCR_load_pic_file(int16_t x, int16_t y, const char* name, palette* pal);
// Optional envelope, optional palette chunk into pal (null: skipped), then the body.
int32_t SCR_load_pic_stream(int16_t x, int16_t y, std::FILE* stream, palette* pal);
// A body into the current surface at (x, y). Combinations the model cannot show read nothing and
// give 1. A body that does not fit the file or the surface takes the failure path (class 5).
int32_t SCR_read_pic_body(int16_t x, int16_t y, std::FILE* stream);
// The body of the w x h rectangle at (x, y) of the current surface; compress 0 RLE, 1 LZSS.
int32_t SCR_save_pic(int16_t x, int16_t y, int16_t w, int16_t h, std::FILE* stream, int16_t compress);
// Palette chunk and body into a name with a dot as it is, else NAME.QZP. 0 when it does not open.
int32_t SCR_save_pic_file(int16_t x, int16_t y, int16_t w, int16_t h, const char* name, const palette* pal,
                          int16_t compress);

// The screenshot hotkey: the visible screen with the DAC colours as the next numbered PCX file
// ("%08ld.PCX" in the start directory), the counter in "grabnumb.grn" advanced.
void screen_grab();
// The file names screen_grab uses for a number (into out, size bytes) and for the counter.
void screen_grab_name(long number, char* out, size_t size);
void screen_grab_counter_name(char* out, size_t size);
