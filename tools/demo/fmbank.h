// FM instrument banks from text. The bank file: a 40-byte header (bytes 0-31 the bank's name, u16 at 32
// the melodic entries, u8 at 34 the drum entries, u8 at 38 the first drum note), then the 24-byte
// entries: the 128 melodic ones, the drums behind them.
//
// The text, one directive a line, '#' a comment:
//   name TEXT                           the bank's name (at most 31 characters)
//   timbre NAME KIND NOTE B2 .. B12     a two-operator timbre (KIND 0), its eleven register bytes in hex
//   timbre NAME 1 NOTE B2 .. B23        a four-operator one with its 22 bytes
//   melodic FROM-TO NAME                programs FROM to TO play the timbre; NOTE is their transpose
//   drum KEY NAME NOTE                  drum key KEY plays the timbre at note NOTE
// Every one of the 128 programs needs its timbre; drum keys between the first and last without one
// stay empty (0xFF).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

inline constexpr size_t kFmBankHeader = 40;
inline constexpr size_t kFmEntrySize = 24;

bool write_fm_bank(const std::string& path, const std::string& shown, std::vector<uint8_t>& out, std::string& err);

}  // namespace demo
