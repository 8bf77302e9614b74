// Format lines and the conversions of their callers.
#include <gtest/gtest.h>

#include "game/frame/zeformats.h"
#include "tests/game/game_fixture.h"

namespace {

// Flags, width, precision and a literal %% are free, so "%-20s|%5.1f" fits "%s %f". The number of
// conversions, their type, signedness and the l length must agree. "%hu" still fits "%u", because
// a short is promoted to int when passed as a variable argument.
TEST(Formats, Matches) {
  struct Case {
    const char* line;
    const char* conversions;
    bool ok;
  } cases[] = {
      {"%u Tage", "%u", true},
      {"in %3u Tagen (100%%)", "%u", true},
      {"Tage", "%u", false},                  // too few
      {"%u Tage, %u mehr", "%u", false},      // too many
      {"%s Tage", "%u", false},               // a string for a number
      {"%lu Tage", "%u", false},              // another length
      {"%d Tage", "%u", false},               // signed for unsigned
      {"%*u Tage", "%u", false},              // a width taken from the arguments
      {"%n", "", false},
      {"%", "", false},                        // cut short
      {"%s, %d.%d.%d", "%s %d.%d.%d", true},
      {"%-20s|%5.1f", "%s %f", true},
      {"%hu", "%u", true},
      {"plain", "", true},
  };
  // The line is streamed so that a failure names its row.
  for (const Case& c : cases) EXPECT_EQ(format_matches(c.line, c.conversions), c.ok) << c.line;
}

TEST(Formats, TableEntries) {
  ASSERT_NE(find_format_line(kGeneralTextsId, 65), nullptr);
  EXPECT_STREQ(find_format_line(kReportTextsId, 163)->conversions, "%s");
  EXPECT_EQ(find_format_line(kGeneralTextsId, 68), nullptr);
  // Matching an entry against itself fails if its own conversions string is one that
  // format_matches cannot accept.
  for (size_t i = 0; i < kFormatLineCount; ++i)
    EXPECT_TRUE(format_matches(kFormatLines[i].conversions, kFormatLines[i].conversions));
}

class FormatFatal : public game_test::GameTest {};

// A fitting line comes back as it was passed; a wrong one ends the program with the text id and
// line number in the message.
TEST_F(FormatFatal, WrongLineIsFatal) {
  EXPECT_STREQ(checked_format(kGeneralTextsId, 65, "%u Tage"), "%u Tage");
  expect_fatal([] { checked_format(kGeneralTextsId, 104, "in %s Tagen"); }, "Invalid format in text 2 line 104");
  expect_fatal([] { checked_format(kReportTextsId, 164, "%s %s"); }, "Invalid format in text 401 line 164");
}

}  // namespace
