// The calendar: the Date record and its operations. Weekday 0 is Thursday (1.1.1935 is a Tuesday,
// weekday 5); a leap year is divisible by 4 and not by 100, with no exception for 400.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/qzrecord.h"

class Date {
 public:
  int16_t day = 1;
  int16_t month = 1;
  int16_t year = 1900;

  Date() = default;
  Date(int16_t d, int16_t m, int16_t y) : day(d), month(m), year(y) {}

  void Set(int16_t d, int16_t m, int16_t y) {
    day = d;
    month = m;
    year = y;
  }
  static Date& Assign(Date& destination, const Date& source);
  void Increment();
  void AddDays(uint16_t n);
  Date& Plus(uint16_t n, Date& out) const;
  // Days from this date to later; 0 when later is not after this date.
  uint16_t DaysUntil(const Date& later) const;
  int16_t GetWeekday() const;
  bool IsEqual(const Date& o) const { return day == o.day && month == o.month && year == o.year; }
  bool IsNotEqual(const Date& o) const { return !IsEqual(o); }
  bool IsLater(const Date& o) const;
  bool IsLaterOrEqual(const Date& o) const { return IsEqual(o) || IsLater(o); }
  // General text 141 + month.
  const char* GetMonthName() const;
  // "%s, %d.%d.%d" with the weekday name (general text 13 + weekday); size bytes at most.
  char* Format(char* buffer, size_t size) const;
  void NextWeek();
  void NextMonth();
  void NextYear();
};

Date& CopyDate(Date& destination, const Date& source);
inline bool IsLeapYear(int16_t year) { return year % 4 == 0 && year % 100 != 0; }
int16_t GetWeekday(int16_t day, int16_t month, int16_t year);
void IncrementDate(int16_t& day, int16_t& month, int16_t& year);
// Days stepped from the first date to the second whose weekday is below limit (7: every day); 0 when
// the second date is earlier (stepping would never reach it).
uint16_t CountDaysBetween(int16_t d1, int16_t m1, int16_t y1, int16_t d2, int16_t m2, int16_t y2, int16_t limit);
// Days of month 1 to 12 in a common year; any other month is fatal.
int16_t GetDaysPerMonth(int16_t month);
// The length of the month in that year (29 for February of a leap year).
inline int16_t DaysInMonth(int16_t month, int16_t year) {
  constexpr int16_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 31;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}
// A date of the calendar within the years 1900 to 9999: what a stored date must be.
inline bool IsStoredDate(const Date& d) {
  return d.year >= 1900 && d.year <= 9999 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
         d.day <= DaysInMonth(d.month, d.year);
}

// The static date of the calendar module (the protection department's).
extern Date CalendarDate;

void zedate_InitGlobalData();
void zedate_ExitGlobalData();

// Six bytes, day, month and year as i16; the dump shows "d.m.y".
template <class S>
void sync_date(S& s, const char* name, Date& d) {
  if constexpr (S::dumping) {
    s.value(name, std::to_string(d.day) + "." + std::to_string(d.month) + "." + std::to_string(d.year));
  } else {
    s.i16(name, d.day);
    s.i16(name, d.month);
    s.i16(name, d.year);
  }
}
