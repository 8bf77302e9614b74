// UltraSound patch files written from text, in the layout the patch loader reads: the 129-byte
// file header ("GF1PATCH110", the wave count at 85), the 63-byte instrument header (layer count at
// 22), one 47-byte layer header (wave count at 6), then each wave's 96-byte header and its data.
//
// The text, one statement a line; ';' starts a comment:
//   name TEXT                 the description kept in the file header (up to 59 characters)
//   wave KEY=VALUE ...        one wave; its samples are generated from the keys:
//     shape=sine|square|noise   period=N (samples of one cycle)   length=N (samples)
//     bits=8|16   amplitude=N (peak, of 32767)   rate=HZ   root=MILLIHZ   low=MILLIHZ   high=MILLIHZ
//     loop=START,END (samples)  modes=HEX   rates=R0,..,R5 (hex)   levels=L0,..,L5 (hex)
//     balance=0..15   scale=NOTE,FACTOR   vibrato=SWEEP,RATE,DEPTH   tremolo=SWEEP,RATE,DEPTH
// Loop points and sizes are stored in bytes; the 16-bit modes bit follows bits=16.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GusPatchWaveSpec {
  uint32_t rate = 44100;
  uint32_t root = 261626, low = 0, high = 0xFFFFFFFF;
  uint32_t loop_start = 0, loop_end = 0;   // bytes
  uint8_t fractions = 0;
  uint8_t modes = 0;
  uint8_t rates[6] = {0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F};
  uint8_t levels[6] = {250, 250, 250, 250, 5, 5};
  uint8_t balance = 7;
  uint16_t scale_frequency = 60, scale_factor = 1024;
  uint8_t vibrato[3] = {}, tremolo[3] = {};
  std::vector<uint8_t> data;
};

// The file's bytes for the waves as one layer; version is the text at offset 8.
std::vector<uint8_t> GusPatchBytes(const std::vector<GusPatchWaveSpec>& waves, const std::string& description = "",
                                   const char* version = "110");
// The patch from its text; false with a message naming the line on an error.
bool GusPatchFromText(const std::string& text, std::vector<uint8_t>& bytes, std::string& error);
