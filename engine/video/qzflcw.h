// The FLC and CEL writer: films built from frames in memory, for the tools and the tests. Colour
// chunks 4 (8-bit levels) and 11 (6-bit levels), byte run 15, word delta 7, line delta 12, raw copy
// 16 and black 13; a frame's colour chunk always comes before its image chunk. Sub-chunks and
// chunks are padded to an even size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The image chunk of a frame: chosen by size, or forced.
enum : int16_t { FLCW_AUTO = 0, FLCW_NONE = -1 };

struct flcw_frame {
  std::vector<uint8_t> pixels;    // width x height colour indices, rows top to bottom
  std::vector<uint8_t> colours;   // 768 6-bit levels (0..63); empty: the colours stay as they are
  // FLCW_AUTO: the smallest of the chunks that fit (15 or 16 for the first frame; 7, 12, 15 or 16
  // after it; 13 for an all-zero frame when black frames are asked for); 7, 12, 13, 15 or 16: that
  // chunk; FLCW_NONE: no image chunk (the frame repeats the one before).
  int16_t chunk = FLCW_AUTO;
};

struct flcw_options {
  uint16_t width = 320;
  uint16_t height = 200;
  uint32_t speed = 70;            // milliseconds per frame
  int16_t colour_chunk = 4;       // 4 or 11
  bool ring = false;              // a ring frame back to the first frame (not counted in the header)
  bool black = false;             // all-zero frames as a black chunk (chunk 13) in automatic mode
  bool cel = false;               // a prefix chunk with the centre in front of the frames
  uint16_t centre_x = 0, centre_y = 0;
};

// The whole file into out. False, with the reason in error, when the input cannot be written: no
// frames, a frame of the wrong size, a level above 63, an unknown chunk, a word delta of an odd
// width, a delta for the first frame.
bool flc_encode(const flcw_options& options, const std::vector<flcw_frame>& frames, std::vector<uint8_t>& out,
                std::string& error);
// flc_encode into a host file.
bool flc_write_file(const std::string& path, const flcw_options& options, const std::vector<flcw_frame>& frames,
                    std::string& error);

// The data of single chunks (without the sub-chunk header).
std::vector<uint8_t> flcw_brun(const uint8_t* pixels, int width, int height);
std::vector<uint8_t> flcw_lc(const uint8_t* before, const uint8_t* after, int width, int height);
// Even widths only.
std::vector<uint8_t> flcw_ss2(const uint8_t* before, const uint8_t* after, int width, int height);
// The colours that differ from before (all 256 when before is null) as palette packets; levels are
// written as they are given (shift them for chunk 4). Empty when nothing differs.
std::vector<uint8_t> flcw_palette(const uint8_t* before, const uint8_t* after);
