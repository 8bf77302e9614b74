/*
 * Converts text between UTF-8 and code page 437 by searching two small tables, one for the codes
 * 0x80-0xFF and one for a few control codes. Towards the code page, each UTF-8 sequence is decoded
 * to a Unicode number, looked up and written as one byte; the first failure ends the conversion
 * with a message. The way back turns a byte into its number and writes that as UTF-8. Both
 * directions read the same tables, so a glyph added there is known to both.
 */
#include "tools/demo/cp437.h"

#include <cstdio>

namespace demo {

namespace {

// 0x80-0xFF.
constexpr char16_t kHigh[128] = {
    u'Ç', u'ü', u'é', u'â', u'ä', u'à', u'å', u'ç', u'ê', u'ë', u'è', u'ï', u'î', u'ì', u'Ä', u'Å',
    u'É', u'æ', u'Æ', u'ô', u'ö', u'ò', u'û', u'ù', u'ÿ', u'Ö', u'Ü', u'¢', u'£', u'¥', u'₧', u'ƒ',
    u'á', u'í', u'ó', u'ú', u'ñ', u'Ñ', u'ª', u'º', u'¿', u'⌐', u'¬', u'½', u'¼', u'¡', u'«', u'»',
    u'░', u'▒', u'▓', u'│', u'┤', u'╡', u'╢', u'╖', u'╕', u'╣', u'║', u'╗', u'╝', u'╜', u'╛', u'┐',
    u'└', u'┴', u'┬', u'├', u'─', u'┼', u'╞', u'╟', u'╚', u'╔', u'╩', u'╦', u'╠', u'═', u'╬', u'╧',
    u'╨', u'╤', u'╥', u'╙', u'╘', u'╒', u'╓', u'╫', u'╪', u'┘', u'┌', u'█', u'▄', u'▌', u'▐', u'▀',
    u'α', u'ß', u'Γ', u'π', u'Σ', u'σ', u'µ', u'τ', u'Φ', u'Θ', u'Ω', u'δ', u'∞', u'φ', u'ε', u'∩',
    u'≡', u'±', u'≥', u'≤', u'⌠', u'⌡', u'÷', u'≈', u'°', u'∙', u'·', u'√', u'ⁿ', u'²', u'■', u'\u00A0',
};

// The control-range glyphs the texts use.
constexpr struct {
  uint8_t code;
  char16_t ch;
} kLow[] = {{0x14, u'¶'}, {0x15, u'§'}, {0x18, u'↑'}, {0x19, u'↓'}, {0x1A, u'→'}, {0x1B, u'←'}};

// The lead byte carries the length and the top bits, each further byte six bits more: § (U+00A7)
// becomes 0xC2 0xA7.
void put_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

}  // namespace

int cp437_code(uint32_t ch) {
  if (ch >= 0x20 && ch < 0x7F) return int(ch);
  // Line ends, tabs and 0x7F are in neither table and give -1, so a caller has to take line ends
  // off first.
  for (const auto& l : kLow)
    if (l.ch == ch) return l.code;
  for (int i = 0; i < 128; ++i)
    if (kHigh[i] == ch) return 0x80 + i;
  return -1;
}

uint32_t cp437_char(uint8_t code) {
  if (code >= 0x80) return kHigh[code - 0x80];
  for (const auto& l : kLow)
    if (l.code == code) return l.ch;
  return code;
}

bool to_cp437(const std::string& utf8, std::string& out, const std::string& where, std::string& err) {
  out.clear();
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  const size_t n = utf8.size();
  for (size_t i = 0; i < n;) {
    uint32_t c = s[i];
    size_t len = 1;
    // A byte from 0x80 to 0xBF can only continue a character; at the start of one it sets len to
    // 0, which the next test refuses.
    if (c >= 0xF0 && c < 0xF8) len = 4, c &= 0x07;
    else if (c >= 0xE0) len = 3, c &= 0x0F;
    else if (c >= 0xC0) len = 2, c &= 0x1F;
    else if (c >= 0x80) len = 0;
    // The test on i + len must come before the loop below, which would otherwise read past a
    // sequence cut off by the end of the string.
    if (!len || i + len > n) {
      err = where + ": damaged UTF-8";
      return false;
    }
    for (size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) {
        err = where + ": damaged UTF-8";
        return false;
      }
      // For é (0xC3 0xA9) c starts as 3 and becomes 3 * 64 + 0x29 = 0xE9, which kHigh holds at
      // index 2, so the code is 0x82.
      c = (c << 6) | (s[i + k] & 0x3F);
    }
    const int code = cp437_code(c);
    if (code < 0) {
      std::string shown;
      put_utf8(shown, c);
      char hex[16];
      std::snprintf(hex, sizeof hex, "U+%04X", unsigned(c));
      err = where + ": no code page 437 code for " + shown + " (" + hex + ")";
      return false;
    }
    out += char(code);
    i += len;
  }
  return true;
}

std::string from_cp437(const std::string& text) {
  std::string out;
  for (unsigned char c : text) put_utf8(out, cp437_char(c));
  return out;
}

}  // namespace demo
