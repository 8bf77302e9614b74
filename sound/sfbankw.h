// SoundFont 1.0 bank files written from a description or from text, in the layout the AWE32's bank
// loader reads: RIFF "sfbk" with an INFO list (ifil, irom, INAM), an sdta list (snam, smpl) and a
// pdta list (phdr 38-byte, pbag 4, pmod, pgen 4, inst 22, ibag 4, imod, igen 4, shdr 16-byte
// records of start, end, loop start and loop end). Each list closes with its terminal record.
//
// The text, one statement a line; ';' starts a comment:
//   name TEXT                     the bank's INAM
//   rom ID                        the sound ROM the bank is made for (4 characters)
//   sample NAME KEY=VALUE ...     a sample in the bank's memory, generated from the keys:
//     shape=sine|square|noise  period=N (samples of one cycle)  length=N  amplitude=N (of 32767)
//     loop=START,END (samples, END the loop's last)
//   instrument NAME               an instrument; the zone lines below it are its own
//   preset PROGRAM BANK NAME      a preset; the zone lines below it are its own
//   zone GEN=VALUE ... sample=NAME | instrument=NAME
//                                 one zone: generators by number (43=LOW-HIGH for a key range),
//                                 closed by its sample (instrument zones) or instrument (presets)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SoundFontGen {
  uint16_t number = 0;
  int16_t value = 0;
};
struct SoundFontZone {
  std::vector<SoundFontGen> gens;   // the sample or instrument generator last
};
struct SoundFontSample {
  std::string name;
  bool rom = false;                 // in the sound ROM: the addresses below as they stand
  uint32_t start = 0, end = 0, loop_start = 0, loop_end = 0;   // ROM samples only
  std::vector<int16_t> data;        // bank samples: placed in smpl one after another
  uint32_t loop_from = 0, loop_to = 0;   // bank samples: loop within data
};
struct SoundFontInstrument {
  std::string name;
  std::vector<SoundFontZone> zones;
};
struct SoundFontPreset {
  std::string name;
  uint16_t program = 0, bank = 0;
  std::vector<SoundFontZone> zones;
};
struct SoundFontSpec {
  uint16_t major = 1, minor = 0;
  std::string rom = "ZEMO";         // empty: no irom
  std::string form = "sfbk";
  std::string name = "ZEMO";
  std::vector<SoundFontSample> samples;
  std::vector<SoundFontInstrument> instruments;
  std::vector<SoundFontPreset> presets;
  uint32_t extra_words = 0;         // silent words at the end of smpl
  int32_t riff_adjust = 0;          // added to the stored RIFF size
  uint32_t min_bytes = 8192;        // the file is padded with zeros to at least this
};

// The pdta list's sub-chunks (everything after "pdta").
std::vector<uint8_t> SoundFontPresetData(const SoundFontSpec& s);
// The whole file.
std::vector<uint8_t> SoundFontBytes(const SoundFontSpec& s);
// The bank from its text; false with a message naming the line on an error.
bool SoundFontFromText(const std::string& text, std::vector<uint8_t>& bytes, std::string& error);
