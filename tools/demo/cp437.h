// Code page 437, the character set of every text the game shows: UTF-8 sources are converted to it.
#pragma once

#include <cstdint>
#include <string>

namespace demo {

// The code of one Unicode character, or -1 when code page 437 has none. Printable ASCII maps to
// itself; of the control range only the glyphs the fonts carry (the arrows 0x18-0x1B, § and ¶).
int cp437_code(uint32_t ch);
// The Unicode character of a code page 437 byte (a control byte without a glyph gives itself).
uint32_t cp437_char(uint8_t code);

// UTF-8 to code page 437. On a character without a code, or damaged UTF-8, false with err
// "WHERE: no code page 437 code for X" (or "WHERE: damaged UTF-8"); WHERE is e.g. "FILE:LINE".
bool to_cp437(const std::string& utf8, std::string& out, const std::string& where, std::string& err);
// Code page 437 to UTF-8, for messages.
std::string from_cp437(const std::string& text);

}  // namespace demo
