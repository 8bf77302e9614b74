// The OutFormat family and the random helpers.
#include "game/frame/zeutils.h"

#include <cstdio>
#include <cstring>

#include "engine/core/qzerror.h"
#include "engine/core/qzrandom.h"
#include "game/frame/zeformats.h"
#include "game/frame/zeglobal.h"

namespace {

// Turns numbers, money, times, durations and dates into text, and holds the random helpers and two
// small string helpers. The base forms take their unit words from the general texts, write into
// the caller's buffer, cut the result to its size and return the same buffer; a size of 0 writes
// nothing. Most go through print or copy_into, while OutFormatGeld builds its digits itself. The
// numbered forms at the end wrap the base forms with a static buffer for each function, so a
// result lasts until that same function is called again.
const char* general(int16_t n) { return GeneralTexts.get(n); }

// A general text used as a format, checked against the one argument its caller passes.
const char* general_format(int16_t n) { return checked_format(kGeneralTextsId, n, general(n)); }

// For texts without arguments: they are copied and not formatted, so a '%' in them stays as it is.
char* copy_into(char* buffer, size_t size, const char* s) {
  if (!size) return buffer;
  const size_t n = strnlen(s, size - 1);
  std::memcpy(buffer, s, n);
  buffer[n] = 0;
  return buffer;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// The format need not be a literal here, so the compiler cannot check it; general texts used as
// formats must pass through general_format first.
template <class... A>
char* print(char* buffer, size_t size, const char* format, A... args) {
  if (size) std::snprintf(buffer, size, format, args...);
  return buffer;
}
#pragma GCC diagnostic pop

}  // namespace

char* OutFormatGeld(char* buffer, size_t size, int32_t amount) {
  // Digits from the right with a point before each group of three, then the sign.
  char work[32];
  char* p = work + sizeof work;
  *--p = 0;
  // Negating as unsigned keeps the lowest int32_t value from overflowing; it gives 2147483648.
  uint32_t m = amount < 0 ? 0u - uint32_t(amount) : uint32_t(amount);
  int digits = 0;
  // The body runs at least once, so 0 prints as "0". The point is set only when another digit
  // follows: 1234567 becomes 1.234.567, but 123 gets none.
  do {
    if (digits && digits % 3 == 0) *--p = '.';
    *--p = char('0' + m % 10);
    m /= 10;
    ++digits;
  } while (m);
  if (amount < 0) *--p = '-';
  if (!size) return buffer;
  const size_t len = size_t(work + sizeof work - 1 - p);
  const char* unit = general(68);
  const size_t ulen = std::strlen(unit);
  size_t at = 0;
  // Space left for text before the closing NUL. Digits, blank and unit fill it in that order, so a
  // short buffer loses the unit first.
  const size_t room = size - 1;
  const size_t a = len < room ? len : room;
  std::memcpy(buffer, p, a);
  at = a;
  if (at < room) buffer[at++] = ' ';
  const size_t b = ulen < room - at ? ulen : room - at;
  std::memcpy(buffer + at, unit, b);
  at += b;
  buffer[at] = 0;
  return buffer;
}

char* OutFormatZahl(char* buffer, size_t size, int32_t number) {
  // Widened to 64 bits so that the lowest int32_t value can be negated. The magnitude only picks
  // the unit; the sign comes from number itself.
  const int64_t magnitude = number < 0 ? -int64_t(number) : int64_t(number);
  if (magnitude >= 1000000000) return print(buffer, size, "%7.3lf %s", double(number) / 1e9, general(1));
  // 1234567 prints as 1.235 padded to seven characters, then text 2.
  if (magnitude >= 1000000) return print(buffer, size, "%7.3lf %s", double(number) / 1e6, general(2));
  if (magnitude >= 1000) return print(buffer, size, "%7.3lf %s", double(number) / 1e3, general(3));
  return print(buffer, size, "%ld", long(number));
}

char* OutFormatUhrzeit(char* buffer, size_t size, float hour) {
  // Hours past midnight wrap: 25.5 becomes 1.5 and prints as 01:30. Exactly 24.0 is left alone and
  // prints as 24:00.
  if (hour > 24.0f) hour -= 24.0f;
  const int16_t h = int16_t(hour);
  const float minutes = (hour - float(h)) * 60.0f;
  return print(buffer, size, "%02.0f:%02.0f %s", double(h), double(minutes), general(257));
}

char* OutFormatTage(char* buffer, size_t size, uint16_t days) {
  if (days == 0) return copy_into(buffer, size, general(63));
  if (days == 1) return copy_into(buffer, size, general(64));
  return print(buffer, size, general_format(65), unsigned(days));
}

char* OutFormatTageKurz(char* buffer, size_t size, uint16_t days) {
  if (days == 0) return copy_into(buffer, size, general(63));
  return print(buffer, size, "%u %s", unsigned(days), general(days == 1 ? 180 : 181));
}

char* OutFormatWochen(char* buffer, size_t size, uint16_t days) {
  // Zero days is a caller's error here, while OutFormatTageWochen has a text of its own for it.
  if (days == 0) {
    SET_ERROR_LOCATION();
    fatal_error("Invalid input-data OutFormatWochen");
  }
  if (days == 1) return print(buffer, size, "1 %s", general(180));
  if (days < 7) return print(buffer, size, "%u %s", unsigned(days), general(181));
  // Whole weeks only, the rest is dropped: 7 to 13 days give 1 with text 174, 20 days give 2 with
  // text 175.
  return print(buffer, size, "%u %s", unsigned(days / 7), general(days < 14 ? 174 : 175));
}

char* OutFormatTageWochen(char* buffer, size_t size, uint16_t days) {
  if (days == 0) return copy_into(buffer, size, general(102));
  if (days == 1) return copy_into(buffer, size, general(103));
  if (days < 7) return print(buffer, size, general_format(104), unsigned(days));
  return print(buffer, size, general_format(105), unsigned(days / 7));
}

char* OutFormatMonate(char* buffer, size_t size, uint16_t months) {
  return print(buffer, size, "%u %s", unsigned(months), general(months == 1 ? 134 : 135));
}

// Only a count of exactly 1 takes the singular; 0 takes the plural.
char* OutFormatAnzahl(char* buffer, size_t size, uint32_t count, const char* singular, const char* plural) {
  return print(buffer, size, "%lu %s", (unsigned long)count, count == 1 ? singular : plural);
}

char* OutFormatGewicht(char* buffer, size_t size, uint32_t weight) {
  // From 1000 on the larger unit is used with one decimal, so 1500 prints as 1.5.
  if (weight >= 1000) return print(buffer, size, "%.1f %s", double(weight) / 1000.0, general(31));
  return print(buffer, size, "%lu %s", (unsigned long)weight, general(32));
}

char* OutFormatTempo(char* buffer, size_t size, uint16_t value) {
  return print(buffer, size, "%u %s", unsigned(value), general(33));
}

char* OutFormatQM(char* buffer, size_t size, uint32_t area) {
  return print(buffer, size, "%lu %s", (unsigned long)area, general(111));
}

char* OutFormatDatum(char* buffer, size_t size, Date date) {
  return print(buffer, size, "%u.%u.%u", unsigned(date.day), unsigned(date.month), unsigned(date.year));
}

// Two numbered forms of one base let a single expression hold two results, as with OutFormatGeld1
// and OutFormatGeld2.
#define NUMBERED(name, base, params, args) \
  char* name params {                      \
    static char buffer[kFormatBufferSize]; \
    return base(buffer, sizeof buffer, args); \
  }
// A plain comma would split args into several macro arguments; COMMA turns into one only after
// they have been separated.
#define COMMA ,
NUMBERED(OutFormatGeld1, OutFormatGeld, (int32_t v), v)
NUMBERED(OutFormatGeld2, OutFormatGeld, (int32_t v), v)
NUMBERED(OutFormatUhrzeit1, OutFormatUhrzeit, (float v), v)
NUMBERED(OutFormatTage1, OutFormatTage, (uint16_t v), v)
NUMBERED(OutFormatTage2, OutFormatTage, (uint16_t v), v)
NUMBERED(OutFormatWochen1, OutFormatWochen, (uint16_t v), v)
NUMBERED(OutFormatTageWochen1, OutFormatTageWochen, (uint16_t v), v)
NUMBERED(OutFormatMonate1, OutFormatMonate, (uint16_t v), v)
NUMBERED(OutFormatAnzahl1, OutFormatAnzahl, (uint32_t v, const char* s, const char* p), v COMMA s COMMA p)
NUMBERED(OutFormatAnzahl2, OutFormatAnzahl, (uint32_t v, const char* s, const char* p), v COMMA s COMMA p)
NUMBERED(OutFormatGewicht1, OutFormatGewicht, (uint32_t v), v)
NUMBERED(OutFormatGewicht2, OutFormatGewicht, (uint32_t v), v)
NUMBERED(OutFormatTempo1, OutFormatTempo, (uint16_t v), v)
NUMBERED(OutFormatTempo2, OutFormatTempo, (uint16_t v), v)
NUMBERED(OutFormatQM1, OutFormatQM, (uint32_t v), v)
NUMBERED(OutFormatQM2, OutFormatQM, (uint32_t v), v)
NUMBERED(OutFormatDatum1, OutFormatDatum, (Date v), v)
NUMBERED(OutFormatDatum2, OutFormatDatum, (Date v), v)
#undef NUMBERED
#undef COMMA

uint32_t RandomVariation(uint32_t value, float percent) {
  // The draw is in hundredths of a percent over twice the range, then shifted down by percent.
  // With percent 5 the bound is 1000, and r = 250 gives 2.5 - 5 = -2.5 percent, so 200 becomes
  // 195.
  const double r = double(random(int32_t(2.0 * double(percent) * 100.0)));
  const double v = double(value);
  // The sum goes through int64_t, and its fraction is cut off, not rounded.
  return uint32_t(int64_t(v + v * ((r / 100.0 - double(percent)) / 100.0)));
}

float RandomVariationFloat(float value, float percent) {
  const float r = float(random(int32_t(2.0f * percent * 100.0f)));
  return value * ((r / 100.0f - percent) / 100.0f + 1.0f);
}

float RandomIncrease(float value, float percent) {
  // Not shifted, so the change only goes upwards: with percent 2 the bound is 200, and r = 150
  // adds 1.5 percent.
  const float r = float(random(int32_t(percent * 100.0f)));
  return value + value * (r / 100.0f / 100.0f);
}

float RandomFloat(float max) { return float(random(int32_t(max * 100.0f))) / 100.0f; }

char* TrimRight(char* text) {
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') text[--n] = 0;
  return text;
}

bool ParseWholeNumber(const char* text, uint32_t& value) {
  // Signs, blanks and empty text are refused, and value then stays unchanged.
  if (!*text) return false;
  for (const char* p = text; *p; ++p)
    if (*p < '0' || *p > '9') return false;
  // strtoull itself stops at its largest value, so even a very long row of digits ends up at
  // 0xFFFFFFFF.
  const unsigned long long n = std::strtoull(text, nullptr, 10);
  value = n > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(n);
  return true;
}
