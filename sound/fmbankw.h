// FM instrument banks written from text, in the layout FmBankLoad reads: a 40-byte header (the
// melodic count as a 16-bit word at 32, the drum count at 34, the first drum note at 38), the
// melodic entries from 40, the drum entries behind them, 24 bytes each.
//
// The text, one statement a line; ';' starts a comment:
//   name TEXT               up to 31 characters kept at the start of the header
//   program N B0 B1 ...     melodic entry N (0..127): 13 hex bytes for a two-operator
//   drum NOTE B0 B1 ...     instrument, 24 for a four-operator one (see the FM engine)
// Programs not given and drum notes between the lowest and the highest given are empty entries
// (first byte FFh). The melodic count is the highest program + 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The bank's bytes; false with a message naming the line on an error.
bool FmBankFromText(const std::string& text, std::vector<uint8_t>& bank, std::string& error);
