// The calendar.
#include <gtest/gtest.h>

#include <chrono>

#include "game/frame/zedate.h"
#include "tests/game/game_fixture.h"

namespace {

using game_test::GameTest;
namespace chr = std::chrono;

// Checks date stepping, day counts, weekdays, comparisons and text, first with fixed cases and
// then day by day beside std::chrono. Weekdays are numbered from 0 on Thursday, so a Tuesday is 5.
// Plain Date values are enough for the arithmetic tests; the test of formatting and month names
// runs on the fixture.
class DateTest : public GameTest {
 protected:
  DateTest() : GameTest("gdate") {}
};

std::string str(const Date& d) {
  return std::to_string(d.day) + "." + std::to_string(d.month) + "." + std::to_string(d.year);
}

TEST(Date, IncrementSteps) {
  struct Case {
    Date from;
    const char* to;
  } cases[] = {
      {{31, 12, 1935}, "1.1.1936"}, {{28, 2, 1936}, "29.2.1936"}, {{29, 2, 1936}, "1.3.1936"},
      {{28, 2, 1937}, "1.3.1937"},  {{28, 2, 1900}, "1.3.1900"},  {{28, 2, 2000}, "1.3.2000"},
      {{30, 4, 1935}, "1.5.1935"},  {{15, 6, 1935}, "16.6.1935"},
  };
  for (const Case& c : cases) {
    Date d = c.from;
    d.Increment();
    EXPECT_EQ(str(d), c.to) << str(c.from);
  }
  Date out;
  // 25 + 10 gives day 35, and 35 - 31 is the 4th of January. Plus writes to out and must leave
  // start as it was.
  const Date start(25, 12, 1935);
  EXPECT_EQ(str(start.Plus(10, out)), "4.1.1936");
  EXPECT_EQ(str(start), "25.12.1935");
}

TEST(Date, DaysUntil) {
  const Date a(1, 1, 1935), b(1, 1, 1936), c(1, 1, 1937);
  EXPECT_EQ(a.DaysUntil(a), 0);
  EXPECT_EQ(a.DaysUntil(b), 365);
  EXPECT_EQ(b.DaysUntil(c), 366);
  // An earlier date gives 0 instead of stepping for ever.
  EXPECT_EQ(c.DaysUntil(a), 0);
  // The start lies four days after the end, and a limit of 7 is above every weekday number, so the
  // order of the dates alone gives the 0.
  EXPECT_EQ(CountDaysBetween(5, 1, 1935, 1, 1, 1935, 7), 0);
  // Weekday limit 5: only Thursday to Monday count; 1.1.1935 is a Tuesday.
  EXPECT_EQ(CountDaysBetween(1, 1, 1935, 8, 1, 1935, 5), 5);
}

TEST(Date, WeekdaysAndComparisons) {
  EXPECT_EQ(Date(1, 1, 1935).GetWeekday(), 5);
  EXPECT_EQ(Date(3, 1, 1935).GetWeekday(), 0);
  EXPECT_TRUE(Date(1, 2, 1935).IsLater(Date(31, 1, 1935)));
  EXPECT_FALSE(Date(1, 2, 1935).IsLater(Date(1, 2, 1935)));
  EXPECT_TRUE(Date(1, 2, 1935).IsLaterOrEqual(Date(1, 2, 1935)));
  // Century years have no 29 February in this calendar, 2000 included, so it parts from
  // std::chrono there.
  EXPECT_FALSE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(1936));
}

TEST(Date, NextWeekMonthYear) {
  Date d(3, 1, 1935);   // a Thursday
  d.NextWeek();
  EXPECT_EQ(str(d), "10.1.1935");
  // NextWeek goes to the next Thursday: seven days on from a Thursday, but only two from this
  // Tuesday.
  d.Set(1, 1, 1935);
  d.NextWeek();
  EXPECT_EQ(str(d), "3.1.1935");
  // NextMonth does not keep the day: the 15th leads to the 1st of the following month, here across
  // the year end.
  d.Set(15, 12, 1935);
  d.NextMonth();
  EXPECT_EQ(str(d), "1.1.1936");
  d.Set(1, 1, 1936);
  d.NextYear();
  EXPECT_EQ(str(d), "1.1.1937");
}

// Against the standard library's calendar: weekday 0 is Thursday.
TEST(Date, WeekdayEqualsChronoFrom1900To2099) {
  for (chr::sys_days day = chr::sys_days(chr::year(1900) / 3 / 1); day <= chr::sys_days(chr::year(2099) / 12 / 31);
       day += chr::days(1)) {
    const chr::year_month_day ymd(day);
    // Adding 7 first keeps the unsigned value from dropping below zero: Sunday is 0, and 0 + 7 - 4
    // = 3.
    const unsigned want = (chr::weekday(day).c_encoding() + 7 - 4) % 7;   // Thursday = 4
    const int16_t got = GetWeekday(int16_t(unsigned(ymd.day())), int16_t(unsigned(ymd.month())), int16_t(int(ymd.year())));
    ASSERT_EQ(unsigned(got), want) << int(ymd.year()) << "-" << unsigned(ymd.month()) << "-" << unsigned(ymd.day());
  }
}

// Within 1.3.1900 to 28.2.2000 both calendars agree on leap days.
TEST(Date, DaysUntilEqualsChrono) {
  const chr::sys_days first = chr::sys_days(chr::year(1900) / 3 / 1);
  const Date start(1, 3, 1900);
  const chr::sys_days ends[] = {first, chr::sys_days(chr::year(1935) / 1 / 1), chr::sys_days(chr::year(1968) / 2 / 29),
                                chr::sys_days(chr::year(1999) / 12 / 31), chr::sys_days(chr::year(2000) / 2 / 28)};
  for (chr::sys_days e : ends) {
    const chr::year_month_day ymd(e);
    const Date end(int16_t(unsigned(ymd.day())), int16_t(unsigned(ymd.month())), int16_t(int(ymd.year())));
    EXPECT_EQ(int(start.DaysUntil(end)), (e - first).count()) << str(end);
  }
  // Day by day over a stretch with leap years.
  Date d(1, 3, 1920);
  for (chr::sys_days day = chr::sys_days(chr::year(1920) / 3 / 1); day < chr::sys_days(chr::year(1930) / 3 / 1);
       day += chr::days(1)) {
    const chr::year_month_day ymd(day);
    ASSERT_EQ(str(d), std::to_string(unsigned(ymd.day())) + "." + std::to_string(unsigned(ymd.month())) + "." +
                          std::to_string(int(ymd.year())));
    // Stepping after the comparison keeps d on the same day as the loop variable.
    d.Increment();
  }
}

TEST_F(DateTest, FormatAndMonthName) {
  char b[40];
  EXPECT_STREQ(Date(1, 1, 1935).Format(b, sizeof b), "Dienstag, 1.1.1935");
  EXPECT_STREQ(Date(1, 3, 1935).GetMonthName(), "Monat3");
  expect_fatal([] { GetDaysPerMonth(13); }, "Invalid month specified zedate@GetDaysPerMonth");
  // No year is passed, so February has 28 days and a leap day must be added by the caller.
  EXPECT_EQ(GetDaysPerMonth(2), 28);
}

}  // namespace
