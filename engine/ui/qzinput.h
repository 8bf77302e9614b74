// The one-line text input field behind every input item and input dialog: a blinking block caret,
// the text scrolled left when it outgrows the field, keys filtered by flags, ended by Enter, a mouse
// button or a time-out.
#pragma once

#include <cstdint>

class font;

// Key filter flags. Capital letters A..Z are always accepted.
enum : uint16_t {
  INPUT_UPPER = 0x01,    // a..z and ä ö ü become capitals before the filter
  INPUT_DIGITS = 0x02,   // 0..9
  INPUT_PATH = 0x04,     // with INPUT_NO_SPACE and INPUT_LOWER: '\', ':', '.' and '_' (file paths)
  INPUT_PUNCT = 0x08,    // 0x21..0x3F
  INPUT_GERMAN = 0x10,   // ä ö ü Ä Ö Ü ß and '|'
  INPUT_NO_SPACE = 0x20, // the space is refused
  INPUT_LOWER = 0x40,    // a..z
  INPUT_NUMBER = 0x80,   // 0..9 and '.'
};
inline constexpr int INPUT_CARET_WIDTH = 7;
inline constexpr float INPUT_BLINK_SECONDS = 0.4f;

// Edits buffer (room for max_length bytes, so at most max_length - 1 characters; it holds the initial
// text) at (x, y) of the current surface. The text shows in field_width - 7 pixels. background: the
// colour erased parts are filled with, or negative: the field's background is saved at the start and
// put back. timeout: seconds after the start or the last key at which the input ends as by Enter; 0
// none. Returns the characters entered (Enter or time-out) or -1 (a mouse button); the buffer always
// holds the terminated text.
int16_t text_input(font& f, char* buffer, uint16_t flags, int16_t x, int16_t y, int16_t max_length,
                   int16_t field_width, int16_t background, int16_t timeout);

// Whether the filter flags accept a character (after the upper-casing of INPUT_UPPER, which
// input_filter_case applies).
uint8_t input_filter_case(uint16_t flags, uint8_t c);
bool input_accepts(uint16_t flags, uint8_t c);
