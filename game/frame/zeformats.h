// Text lines used as printf formats, and the conversions their callers pass. A line read from a text
// resource is handed to the printf family only after it has been matched against the arguments the
// caller gives it; a line that asks for other arguments ends the program.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int16_t kGeneralTextsId = 2;   // text resource of the general texts
inline constexpr int16_t kReportTextsId = 401;  // text resource of the report texts

// One format line: text resource id, line, and the conversions its caller passes, in order
// ("%u", "%s %d.%d.%d", "" for none).
struct format_line {
  int16_t text;
  int16_t line;
  const char* conversions;
};

// Every format line the game reads, with its conversions.
extern const format_line kFormatLines[];
extern const size_t kFormatLineCount;

// The entry of that text and line; null when the line is not used as a format.
const format_line* find_format_line(int16_t text, int16_t line);

// true when the conversions of line are those of conversions, one for one, in order: the same kind
// (integer, unsigned, floating point, character, string, pointer) and the same length. Flags, widths
// and precisions are free; "%%" is no conversion; '*' widths and "%n" never match.
bool format_matches(const char* line, const char* conversions);

// Returns line when it matches the conversions of its table entry (or the given conversions);
// otherwise fatal "Invalid format in text %d line %d".
const char* checked_format(int16_t text, int16_t line, const char* s);
const char* checked_format(int16_t text, int16_t line, const char* s, const char* conversions);
