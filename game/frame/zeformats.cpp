// Format lines of the text resources and the check of their conversions.
#include "game/frame/zeformats.h"

#include <cstring>

#include "engine/core/qzerror.h"

const format_line kFormatLines[] = {
    {kGeneralTextsId, 65, "%u"},    // OutFormatTage: the day count
    {kGeneralTextsId, 104, "%u"},   // OutFormatTageWochen: 2 to 6 days
    {kGeneralTextsId, 105, "%u"},   // OutFormatTageWochen: whole weeks
    {kGeneralTextsId, 184, "%s"},   // player setup: the boss's name
    {kGeneralTextsId, 185, "%s %s"},   // player setup: the name and the organisation
    {kGeneralTextsId, 349, "%u"},   // player setup: the player's number
    {kGeneralTextsId, 438, "%s"},   // income statement: the month's name
    {kGeneralTextsId, 441, "%s"},   // asset statement: the month's name
    {kGeneralTextsId, 448, "%u"},   // year's asset statement: the year
    {kGeneralTextsId, 491, ""},     // bankruptcy among several: title and text
    {kGeneralTextsId, 492, ""},
    {kGeneralTextsId, 493, ""},     // bankruptcy of a lone player: title and text
    {kGeneralTextsId, 494, ""},
    {kGeneralTextsId, 477, "%s"},   // events: the loss, the disaster's and the audit's totals
    {kGeneralTextsId, 479, "%s"},
    {kGeneralTextsId, 481, "%s"},
    {kGeneralTextsId, 483, "%s %s"},   // police raid: seized goods and fine, or one of them
    {kGeneralTextsId, 484, "%s"},
    {kGeneralTextsId, 485, "%s"},
    {kGeneralTextsId, 486, ""},     // festival
    {kGeneralTextsId, 487, ""},
    {kGeneralTextsId, 495, ""},     // share swing: boom and crash
    {kGeneralTextsId, 496, ""},
    {kGeneralTextsId, 497, ""},
    {kGeneralTextsId, 498, ""},
    {kGeneralTextsId, 499, ""},     // the governor's question
    {kGeneralTextsId, 542, ""},     // end of the special start: title and text
    {kGeneralTextsId, 543, ""},
    {kReportTextsId, 145, "%s"},    // month end: the warning with the money
    {kReportTextsId, 146, "%s"},    // month end: the warning lifted, with the money
    {kReportTextsId, 163, "%s"},    // month end: the front company's profit
    {kReportTextsId, 164, "%s"},    // month end: the laundered amount
    {kReportTextsId, 199, "%s"},    // events: the loss
    {kReportTextsId, 207, "%u %s"},    // disaster: the locations lost and their value
    {kReportTextsId, 213, "%s %s"},    // tax audit: book and black fine
    {kReportTextsId, 220, "%s"},    // police raid: the sum
    // the protection department: a location's heading, the refused sixteenth guard
    {kGeneralTextsId, 287, "%s %s %d"},
    {kGeneralTextsId, 414, ""},
    // the labour office: hiring, dismissal and its refusals, the staff reports
    {kGeneralTextsId, 69, "%s %s %s"},
    {kGeneralTextsId, 74, "%s %s"},
    {kGeneralTextsId, 75, "%s %s"},
    {kGeneralTextsId, 76, "%s %s"},
    {kGeneralTextsId, 77, "%s %s"},
    {kGeneralTextsId, 78, "%s %s"},
    {kGeneralTextsId, 79, "%s %s"},
    {kGeneralTextsId, 80, "%s %s"},
    {kGeneralTextsId, 81, "%s %s"},
    {kGeneralTextsId, 94, "%s %s %s"},
    {kGeneralTextsId, 95, "%s %s"},
    {kReportTextsId, 93, "%s %s %s"},
    {kReportTextsId, 94, "%s %s"},
    // the warehouses: a place of the plan, the sale and its report
    {kGeneralTextsId, 291, "%s %u"},
    {kGeneralTextsId, 293, "%s %s"},
    {kReportTextsId, 135, "%s"},
    // the vehicle department
    {kGeneralTextsId, 36, "%s"},
    {kGeneralTextsId, 41, "%s %s"},
    {kGeneralTextsId, 42, "%s"},
    {kGeneralTextsId, 43, "%s %s"},
    {kGeneralTextsId, 55, "%s %s"},
    {kGeneralTextsId, 56, "%s %s"},
    {kGeneralTextsId, 57, "%s %s"},
    {kGeneralTextsId, 58, "%s %s"},
    {kGeneralTextsId, 60, "%s"},
    {kGeneralTextsId, 61, "%s"},
    {kGeneralTextsId, 62, "%s"},
    {kGeneralTextsId, 66, "%s"},
    {kGeneralTextsId, 67, "%s"},
    {kGeneralTextsId, 108, "%s"},
    {kGeneralTextsId, 109, "%s"},
    {kGeneralTextsId, 110, "%s"},
    {kReportTextsId, 153, "%s"},
    {kReportTextsId, 154, "%s"},
    {kReportTextsId, 156, "%s"},
    {kReportTextsId, 157, "%s"},
    {kGeneralTextsId, 303, "%s %u"},   // informant: the question before buying a digit, price and digit
    {kReportTextsId, 32, "%s"},        // informant: a digit bought, with its price
    // the training centre: the employee's state and the course's question
    {kGeneralTextsId, 267, "%s"},
    {kGeneralTextsId, 268, "%s"},
    {kGeneralTextsId, 276, "%u %s"},
    // bribery: the target's name
    {kGeneralTextsId, 205, "%s"},
    {kGeneralTextsId, 206, "%s"},
    // the weapons department: the tender's state with its deadline, orders, purchases
    {kGeneralTextsId, 305, "%s"},
    {kGeneralTextsId, 306, "%s"},
    {kGeneralTextsId, 308, "%s"},
    {kGeneralTextsId, 309, "%s"},
    {kGeneralTextsId, 311, "%s %s"},
    {kGeneralTextsId, 316, "%s"},
    {kGeneralTextsId, 319, "%s %s"},
    {kGeneralTextsId, 320, "%s %s %d"},
    {kGeneralTextsId, 333, "%s"},
    // the real-estate department: its boxes, the sheet's state lines, the reports of its actions
    {kGeneralTextsId, 113, ""},
    {kGeneralTextsId, 114, "%s %s"},
    {kGeneralTextsId, 115, "%s"},
    {kGeneralTextsId, 119, "%s %s"},
    {kGeneralTextsId, 120, "%s"},
    {kGeneralTextsId, 121, "%s"},
    {kGeneralTextsId, 122, "%s"},
    {kGeneralTextsId, 123, "%s"},
    {kGeneralTextsId, 124, ""},
    {kGeneralTextsId, 125, ""},
    {kGeneralTextsId, 126, ""},
    {kGeneralTextsId, 127, ""},
    {kGeneralTextsId, 128, "%s %s"},
    {kGeneralTextsId, 129, "%s"},
    {kGeneralTextsId, 130, "%s"},
    {kGeneralTextsId, 138, "%s"},
    {kGeneralTextsId, 139, "%s"},
    {kGeneralTextsId, 140, ""},
    {kGeneralTextsId, 173, "%s"},
    {kGeneralTextsId, 176, ""},
    {kGeneralTextsId, 197, ""},
    {kGeneralTextsId, 202, ""},
    {kGeneralTextsId, 203, "%s"},
    {kGeneralTextsId, 204, ""},
    {kGeneralTextsId, 207, "%s"},
    {kGeneralTextsId, 208, "%s"},
    {kGeneralTextsId, 211, "%s"},
    {kGeneralTextsId, 217, ""},
    {kGeneralTextsId, 218, "%s"},
    {kGeneralTextsId, 219, ""},
    {kGeneralTextsId, 220, "%s"},
    {kGeneralTextsId, 221, ""},
    {kGeneralTextsId, 222, "%s"},
    {kGeneralTextsId, 223, ""},
    {kGeneralTextsId, 224, "%s"},
    {kGeneralTextsId, 225, ""},
    {kGeneralTextsId, 226, "%s"},
    {kGeneralTextsId, 227, ""},
    {kGeneralTextsId, 228, "%s"},
    {kGeneralTextsId, 229, ""},
    {kGeneralTextsId, 230, "%s"},
    {kGeneralTextsId, 233, ""},
    {kGeneralTextsId, 241, "%s"},
    {kGeneralTextsId, 242, ""},
    {kGeneralTextsId, 245, "%s"},
    {kGeneralTextsId, 247, "%s"},
    {kGeneralTextsId, 248, "%s"},
    {kGeneralTextsId, 249, "%s"},
    {kGeneralTextsId, 250, "%s"},
    {kGeneralTextsId, 251, "%s"},
    {kGeneralTextsId, 252, "%s"},
    {kGeneralTextsId, 253, ""},
    {kGeneralTextsId, 255, "%s"},
    {kGeneralTextsId, 256, ""},
    {kGeneralTextsId, 259, ""},
    {kGeneralTextsId, 332, "%s"},
    {kGeneralTextsId, 363, "%s"},
    {kGeneralTextsId, 364, ""},
    {kGeneralTextsId, 365, ""},
    {kGeneralTextsId, 366, ""},
    {kGeneralTextsId, 406, ""},
    {kGeneralTextsId, 424, ""},
    {kGeneralTextsId, 427, ""},
    {kGeneralTextsId, 428, ""},
    {kGeneralTextsId, 429, ""},
    {kGeneralTextsId, 430, ""},
    {kGeneralTextsId, 431, ""},
    {kGeneralTextsId, 432, ""},
    {kGeneralTextsId, 433, ""},
    {kGeneralTextsId, 434, ""},
    {kGeneralTextsId, 435, ""},
    {kGeneralTextsId, 436, ""},
    {kReportTextsId, 109, "%s"},
    {kReportTextsId, 114, "%s %s %s"},
    {kReportTextsId, 115, "%s"},
    {kReportTextsId, 116, "%s %s %s"},
    {kReportTextsId, 117, "%s %s %s %s"},
    {kReportTextsId, 118, "%s %s %s %s"},
    {kReportTextsId, 119, "%s"},
    {kReportTextsId, 120, "%s %s %s"},
    {kReportTextsId, 121, "%s %s %s"},
    {kReportTextsId, 122, "%s"},
    {kReportTextsId, 123, "%s"},
    {kReportTextsId, 124, "%s %s %s"},
    {kReportTextsId, 125, "%s"},
    {kReportTextsId, 126, "%s %s %s %s"},
    {kReportTextsId, 127, "%s %s %s %s"},
    {kReportTextsId, 128, "%s"},
    {kReportTextsId, 129, "%s %s %s"},
    {kReportTextsId, 130, "%s"},
    {kReportTextsId, 131, "%s %s %s"},
    // crime planning: the confirmation, the vehicle dialog's title, the block claims
    {kGeneralTextsId, 98, "%s"},
    {kGeneralTextsId, 353, "%s"},
    {kGeneralTextsId, 360, "%s"},
    {kGeneralTextsId, 361, "%s %s"},
    {kGeneralTextsId, 382, "%s %s"},
    {kGeneralTextsId, 383, "%s"},
};
const size_t kFormatLineCount = sizeof kFormatLines / sizeof kFormatLines[0];

const format_line* find_format_line(int16_t text, int16_t line) {
  for (const format_line& f : kFormatLines)
    if (f.text == text && f.line == line) return &f;
  return nullptr;
}

namespace {

// The next conversion of s from p on: its kind letter class and its length, or false at the end.
// A conversion that can never match (a '*', "%n", an unknown letter, a cut one) gives kind '!'.
bool next_conversion(const char*& p, char& kind, char length[3]) {
  for (;;) {
    p = std::strchr(p, '%');
    if (!p) return false;
    ++p;
    if (*p == '%') {
      ++p;
      continue;
    }
    break;
  }
  while (*p && std::strchr("-+ #0'", *p)) ++p;
  bool star = false;
  while (*p == '*' || (*p >= '0' && *p <= '9')) star |= *p++ == '*';
  if (*p == '.') {
    ++p;
    while (*p == '*' || (*p >= '0' && *p <= '9')) star |= *p++ == '*';
  }
  size_t n = 0;
  while (*p && std::strchr("hlLqjzt", *p) && n < 2) length[n++] = *p++;
  length[n] = 0;
  // h and hh arguments arrive promoted to int: they take the same arguments as no length.
  if (length[0] == 'h') length[0] = 0;
  const char c = *p;
  if (!c) {
    kind = '!';
    return true;
  }
  ++p;
  if (star || c == 'n') kind = '!';
  else if (c == 'd' || c == 'i') kind = 'd';
  else if (c == 'u' || c == 'x' || c == 'X' || c == 'o') kind = 'u';
  else if (std::strchr("fFeEgGaA", c)) kind = 'f';
  else if (c == 'c') kind = 'c';
  else if (c == 's') kind = 's';
  else if (c == 'p') kind = 'p';
  else kind = '!';
  // A double takes no length but L; 'l' before f is the same double.
  if (kind == 'f' && length[0] == 'l' && !length[1]) length[0] = 0;
  return true;
}

}  // namespace

bool format_matches(const char* line, const char* conversions) {
  if (!line || !conversions) return false;
  const char* a = line;
  const char* b = conversions;
  for (;;) {
    char ka = 0, kb = 0, la[3] = {}, lb[3] = {};
    const bool ha = next_conversion(a, ka, la);
    const bool hb = next_conversion(b, kb, lb);
    if (!ha || !hb) return ha == hb;
    if (ka == '!' || ka != kb || std::strcmp(la, lb) != 0) return false;
  }
}

const char* checked_format(int16_t text, int16_t line, const char* s, const char* conversions) {
  if (!format_matches(s, conversions)) {
    SET_ERROR_LOCATION();
    fatal_error("Invalid format in text %d line %d", int(text), int(line));
  }
  return s;
}

const char* checked_format(int16_t text, int16_t line, const char* s) {
  const format_line* f = find_format_line(text, line);
  return checked_format(text, line, s, f ? f->conversions : "");
}
