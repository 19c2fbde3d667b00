/*
 * Checks conversions between dates, Julian Days and short days counted from 1 January 1980. A
 * sweep compares each day of nearly four thousand years with the standard library's calendar, and
 * tables then pin the edges: the limits of both ranges, dates that don't exist, and the values
 * that stand for failure. Small helpers turn the reference parameters of the tested functions into
 * return values, so that whole dates can be compared.
 */
#include "calendar.h"

#include <chrono>
#include <cstdint>

#include <gtest/gtest.h>

namespace {

struct Date {
  uint16_t Month, Day, Year;
  bool operator==(const Date&) const = default;
};

Date FromJulian(JulianDay julian) {
  Date d{};
  JulianDayToDate(julian, d.Month, d.Day, d.Year);
  return d;
}

// Hands back what DateToJulianDay stores even for a date that doesn't exist: a normalised day such
// as that of month 13, or -1 before 1 March of year 0.
JulianDay ToJulian(Date d) {
  JulianDay j;
  DateToJulianDay(d.Month, d.Day, d.Year, j);
  return j;
}

// The standard library's proleptic Gregorian calendar is the independent
// reference: day 0 of sys_days is 1 January 1970, Julian Day 2440588.
TEST(Calendar, AgreesWithTheGregorianCalendarFromYear0To3999) {
  using namespace std::chrono;
  constexpr int32_t UnixEpochJulian = 2440588;
  const sys_days first{year{0} / March / 1};
  // Stops at 3999 because the calendar under test has no 29 February 4000, while the standard
  // library has one; from there on the two differ by a day.
  const sys_days last{year{3999} / December / 31};
  int mismatches = 0;
  // Gives up after five mismatches, since one wrong rule could otherwise report over a million
  // days.
  for (sys_days day = first; day <= last && mismatches < 5; day += days{1}) {
    const year_month_day ymd{day};
    const Date date{static_cast<uint16_t>(unsigned{ymd.month()}),
                    static_cast<uint16_t>(unsigned{ymd.day()}),
                    static_cast<uint16_t>(int{ymd.year()})};
    // For 1 January 1980 the library counts 3652 days, and 3652 + 2440588 = 2444240, the base of
    // the short days.
    const JulianDay expected = day.time_since_epoch().count() + UnixEpochJulian;
    JulianDay julian;
    const bool valid = IsValidDate(date.Month, date.Day, date.Year, julian);
    if (!valid || julian != expected || FromJulian(expected) != date) {
      ++mismatches;
      ADD_FAILURE() << date.Month << "/" << date.Day << "/" << date.Year << ": got " << julian
                    << ", expected " << expected;
    }
  }
}

// Having a Julian Day doesn't make a date valid: 29 February 1900 gives 2415080, the day of 1
// March, and is still refused.
TEST(Calendar, EdgeValues) {
  struct Case { const char* name; Date date; JulianDay julian; bool valid; };
  const Case cases[] = {
      {"1 January 1980 is the short-day base", {1, 1, 1980}, 2444240, true},
      {"1 January of year 1", {1, 1, 1}, 1721426, true},
      {"1 March of year 0 is the first day", {3, 1, 0}, 1721120, true},
      {"28 February of year 0 is before the range", {2, 28, 0}, -1, false},
      {"29 February of year 0 names 1 March", {2, 29, 0}, 1721120, false},
      {"1 January of year 0 is out of range", {1, 1, 0}, -1, false},
      {"0, 0, 0 is no date, though no date converts back to it", {0, 0, 0}, -1, false},
      {"2000 is a leap year", {2, 29, 2000}, 2451604, true},
      {"400 is a leap year", {2, 29, 400}, 1867216, true},
      {"1900 is not a leap year", {2, 29, 1900}, 2415080, false},
      {"4000 is not a leap year", {2, 29, 4000}, 3182089, false},
      {"month 13 is January of the next year", {13, 1, 1994}, 2449719, false},
      {"month 0 is December of the year before", {0, 1, 1994}, 2449323, false},
      {"day 0 is the day before the first", {3, 0, 1994}, 2449412, false},
      {"last supported day", {12, 31, 65535}, 25657575, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToJulian(c.date), c.julian);
    // A value that no case expects, so the last check shows that IsValidDate stores the day even
    // when it returns false.
    JulianDay julian = 12345;
    EXPECT_EQ(IsValidDate(c.date.Month, c.date.Day, c.date.Year, julian), c.valid);
    EXPECT_EQ(julian, c.julian);
  }
  // Months and days just out of range carry over into the neighbouring year or month.
  EXPECT_EQ(ToJulian({13, 1, 1994}), ToJulian({1, 1, 1995}));
  EXPECT_EQ(ToJulian({0, 1, 1994}), ToJulian({12, 1, 1993}));
  EXPECT_EQ(ToJulian({3, 0, 1994}), ToJulian({2, 28, 1994}));
  // 4000 has no 29 February: 1 March follows 28 February, and 1 January 4000
  // (3182030) is 2000 Gregorian years after 1 January 2000.
  EXPECT_EQ(ToJulian({1, 1, 4000}), 3182030);
  EXPECT_EQ(ToJulian({3, 1, 4000}), ToJulian({2, 28, 4000}) + 1);
}

// Both limits, 1721120 and 25657575, belong to the range and their outer neighbours don't. The -1
// that DateToJulianDay gives for a date before the range also comes back as zeros.
TEST(Calendar, JulianDayOutsideTheRangeGivesZeros) {
  struct Case { JulianDay julian; Date date; };
  const Case cases[] = {
      {1721119, {0, 0, 0}},
      {25657576, {0, 0, 0}},
      {-1, {0, 0, 0}},
      {1721120, {3, 1, 0}},
      {25657575, {12, 31, 65535}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.julian);
    EXPECT_EQ(FromJulian(c.julian), c.date);
  }
}

// The valid range is symmetric, 32767 days either side of the base. A date outside it and a date
// that doesn't exist give the same BadShortDay.
TEST(Calendar, ShortDays) {
  struct Case { const char* name; Date date; ShortDay shortDay; };
  const Case cases[] = {
      {"base", {1, 1, 1980}, 0},
      {"1 January 1970", {1, 1, 1970}, -3652},
      {"first valid", {4, 15, 1890}, -32767},
      {"last valid", {9, 17, 2069}, 32767},
      {"a day after the last", {9, 18, 2069}, BadShortDay},
      {"a day before the first", {4, 14, 1890}, BadShortDay},
      {"an invalid date", {2, 30, 1994}, BadShortDay},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts at a value that no case expects, so a call that stored nothing would fail.
    ShortDay s = 1;
    DateToShortDay(c.date.Month, c.date.Day, c.date.Year, s);
    EXPECT_EQ(s, c.shortDay);
    // BadShortDay stands for no single date, so only valid days can make the trip back.
    if (c.shortDay != BadShortDay) {
      Date back{};
      ShortDayToDate(c.shortDay, back.Month, back.Day, back.Year);
      EXPECT_EQ(back, c.date);
    }
  }
  // Filled with ones so that the zeros checked below must have been written by the call.
  Date bad{1, 1, 1};
  ShortDayToDate(BadShortDay, bad.Month, bad.Day, bad.Year);
  EXPECT_EQ(bad, (Date{0, 0, 0}));
}

// Subtracting 1 from a short day must cross month and year ends properly: 1 March 2000 is day
// 7365, and 7364 is 29 February, whereas in 1900 the step leads to the 28th.
TEST(Calendar, SteppingBackOneDay) {
  struct Case { Date today, yesterday; };
  const Case cases[] = {
      {{3, 1, 2000}, {2, 29, 2000}},
      {{1, 1, 1994}, {12, 31, 1993}},
      {{3, 1, 1900}, {2, 28, 1900}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.today.Year);
    ShortDay s;
    DateToShortDay(c.today.Month, c.today.Day, c.today.Year, s);
    Date d{};
    ShortDayToDate(static_cast<ShortDay>(s - 1), d.Month, d.Day, d.Year);
    EXPECT_EQ(d, c.yesterday);
  }
}

}  // namespace
