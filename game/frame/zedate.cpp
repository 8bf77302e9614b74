// The calendar.
#include "game/frame/zedate.h"

#include <cstdio>

#include "engine/core/qzerror.h"
#include "game/frame/zeglobal.h"

namespace {

constexpr int16_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Days before the month modulo 7, plus 1: February has 31 days before it, 31 % 7 = 3, so its key
// is 4.
constexpr int16_t kWeekdayKey[12] = {1, 4, 4, 0, 2, 5, 0, 3, 6, 1, 4, 6};

}  // namespace

Date CalendarDate;

void zedate_InitGlobalData() {}
void zedate_ExitGlobalData() {}

Date& CopyDate(Date& destination, const Date& source) {
  destination.day = source.day;
  destination.month = source.month;
  destination.year = source.year;
  return destination;
}

int16_t GetDaysPerMonth(int16_t month) {
  if (month < 1 || month > 12) {
    SET_ERROR_LOCATION();
    fatal_error("Invalid month specified zedate@GetDaysPerMonth");
  }
  return kMonthDays[month - 1];
}

// The year adds one weekday and each fourth year one more. 1.1.1935 gives 1 + 1 + 1935 + 483 =
// 2420, and 2420 % 7 = 5.
int16_t GetWeekday(int16_t day, int16_t month, int16_t year) {
  const int16_t key = month >= 1 && month <= 12 ? kWeekdayKey[month - 1] : 0;
  int16_t s = int16_t(day + key + year + year / 4);
  // year / 4 counts the leap day from January on, but it falls at the end of February, so the
  // first two months take it back.
  if (year % 4 == 0 && month <= 2) s = int16_t(s - 1);
  return int16_t(s % 7);
}

// The month length is looked up before the month moves on. Month 13 exists just between the two
// tests: 31.12.1935 becomes 1.13.1935, then 1.1.1936.
void IncrementDate(int16_t& day, int16_t& month, int16_t& year) {
  day = int16_t(day + 1);
  if (day > DaysInMonth(month, year)) {
    month = int16_t(month + 1);
    day = 1;
  }
  if (month == 13) {
    year = int16_t(year + 1);
    month = 1;
  }
}

// The weekday is carried along with the date and tested after the step, so the first date is not
// counted and the second is: 30.1. to 2.2. with limit 7 gives 3.
uint16_t CountDaysBetween(int16_t d1, int16_t m1, int16_t y1, int16_t d2, int16_t m2, int16_t y2, int16_t limit) {
  const Date a(d1, m1, y1), b(d2, m2, y2);
  if (a.IsLater(b)) return 0;
  int16_t w = GetWeekday(d1, m1, y1);
  uint16_t n = 0;
  while (d1 != d2 || m1 != m2 || y1 != y2) {
    w = int16_t(w + 1 == 7 ? 0 : w + 1);
    IncrementDate(d1, m1, y1);
    if (w < limit) ++n;
  }
  return n;
}

Date& Date::Assign(Date& destination, const Date& source) { return CopyDate(destination, source); }

void Date::Increment() { IncrementDate(day, month, year); }

void Date::AddDays(uint16_t n) {
  // The same as n single steps, taken up to the month's last day at once.
  while (n > 0) {
    // 30.1.1935 plus 3: room is 1, so the day goes to 31 with 2 left; Increment crosses to 1.2.
    // with 1 left, which ends on 2.2. A day outside its month also takes the single step.
    const int16_t length = DaysInMonth(month, year);
    if (day >= 1 && day < length) {
      const uint16_t room = uint16_t(length - day);
      if (n <= room) {
        day = int16_t(day + n);
        return;
      }
      day = length;
      n = uint16_t(n - room);
    } else {
      Increment();
      --n;
    }
  }
}

Date& Date::Plus(uint16_t n, Date& out) const {
  CopyDate(out, *this);
  out.AddDays(n);
  return out;
}

uint16_t Date::DaysUntil(const Date& later) const {
  return CountDaysBetween(day, month, year, later.day, later.month, later.year, 7);
}

// The :: picks the free function; without it the name would find this method.
int16_t Date::GetWeekday() const { return ::GetWeekday(day, month, year); }

bool Date::IsLater(const Date& o) const {
  if (year != o.year) return year > o.year;
  if (month != o.month) return month > o.month;
  return day > o.day;
}

const char* Date::GetMonthName() const { return GeneralTexts.get(int16_t(141 + month)); }

char* Date::Format(char* buffer, size_t size) const {
  std::snprintf(buffer, size, "%s, %d.%d.%d", GeneralTexts.get(int16_t(13 + GetWeekday())), day, month, year);
  return buffer;
}

// Steps before it tests, so a date already on weekday 0 moves a full seven days.
void Date::NextWeek() {
  do Increment();
  while (GetWeekday() != 0);
}

// Stepping day by day ends on the 1st of the next month (of the next year); a date of the calendar
// goes there at once.
void Date::NextMonth() {
  // Stored dates can jump because their fields are known to be in range; other dates keep the day
  // by day path below.
  if (IsStoredDate(*this)) {
    day = 1;
    month = int16_t(month + 1);
    if (month == 13) {
      month = 1;
      year = int16_t(year + 1);
    }
    return;
  }
  const int16_t m = month;
  while (month == m) Increment();
}

void Date::NextYear() {
  if (IsStoredDate(*this)) {
    day = 1;
    month = 1;
    year = int16_t(year + 1);
    return;
  }
  // y holds the starting year, as Increment changes the field that the loop compares.
  const int16_t y = year;
  while (year == y) Increment();
}
