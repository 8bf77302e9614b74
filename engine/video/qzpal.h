// Palettes: 256 colours of 6-bit red, green and blue for the 8-bit video modes, with contrast and
// brightness applied on upload; the palette chunk of picture and QZC files; the default palette.
#pragma once

#include <cstdint>
#include <cstdio>

inline constexpr int PAL_COLOURS = 256;
inline constexpr int PAL_BYTES = 768;
// Colours 240..255 are the fixed menu colours of a new palette.
inline constexpr int PAL_FIXED_FIRST = 240;

// Palette chunk kinds: a packed block of the 768 colour bytes, or the legacy runs.
inline constexpr uint8_t PAL_CHUNK_PACKED = '!';
inline constexpr uint8_t PAL_CHUNK_LEGACY = ' ';

class palette {
 public:
  uint16_t count = PAL_COLOURS;   // colours that copies into this palette may fill (256 or 240)
  // first colour, colour count, a zero word, first byte offset, byte count (set_range_*; nothing reads them)
  uint16_t range[5] = {};
  uint8_t colours[PAL_BYTES] = {};   // red, green, blue of colours 0..255
  int8_t contrast = 0;
  int8_t brightness = 0;

  // Colours 0..239 black, 240..255 the fixed colours, count 256.
  palette();
  // All colours black and count 256; with fixed 1 the fixed colours at 240..255 and count 240.
  static palette palette_fixed(int16_t fixed);

  // All 256 colours, contrast and brightness.
  void copy(const palette& source);
  // count colours from the source's colour source_first to this palette's colour first. The count is
  // cut to this palette's count - first; a range past colour 255 of either palette copies nothing.
  void copy_range(const palette& source, int16_t source_first, int16_t count, int16_t first);
  // The same from a table of 3-byte colours.
  void set_rgb(const uint8_t* table, int16_t table_first, int16_t count, int16_t first);

  void set_range_fields(int16_t first, int16_t count);
  void set_range_bytes(int16_t first, int16_t count);

  // Reads this palette's count of colours from DAC entry 0 on (video BIOS 1017h).
  void from_dac();

  // A palette chunk at the stream's position. 1 when one was read; 0 when the next byte starts no
  // chunk (nothing consumed) or, below the severe exit level, when reading failed.
  int32_t read(std::FILE* stream);
  // Writes a packed chunk; 1, or the failure path.
  int32_t write(std::FILE* stream);
  // The chunk of entry id in the main resource library; a failure is a coded error of class 8.
  int32_t load(int16_t id);
  // NAME.QZC: 0 when it does not open (below the severe exit level); a file without a chunk is fatal.
  int32_t load_file(const char* name);
  int32_t save_file(const char* name);

  // Uploads at the next vertical retrace, adjusted when contrast or brightness is not 0.
  void set();
  void set_entry(int16_t index);
  // Colours first.. to the same DAC entries; the count is cut to 256 - first.
  void set_range(int16_t first, int16_t count);
  // Colours first.. to DAC entries dac_start..; the count is cut to 256 - dac_start and 256 - first.
  void set_range_at(int16_t first, int16_t count, int16_t dac_start);
  // As set_range_at, without waiting for the retrace.
  void set_range_nowait(int16_t first, int16_t count, int16_t dac_start);

  // The adjusted colours first..first + count - 1 into the DAC buffer.
  void apply_levels(int16_t first, int16_t count) const;
};

// The palette uploaded around every mode switch and used as the current screen palette: all black.
extern palette default_palette;

// The adjusted colours of the last upload that needed them, and the table the last upload used
// (a palette's colours or the DAC buffer).
extern uint8_t palette_dac_buffer[PAL_BYTES];
extern const uint8_t* palette_upload_table;
