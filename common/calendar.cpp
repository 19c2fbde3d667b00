// Gregorian dates and day numbers. The arithmetic is Tantzen's conversion
// in a 4000-year cycle of 1460969 days: a year divisible by 4000 has no
// 29 February. C++ division truncates toward zero and % follows the
// dividend's sign, which is what the conversion is written for.
#include "calendar.h"

namespace {

constexpr int32_t CycleDays = 1460969;  // 4000 years
constexpr int32_t EraOffset = 1721119;  // the day before 1 March of year 0

bool InRange(int32_t julian) { return julian >= MinJulianDay && julian <= MaxJulianDay; }

}  // namespace

void DateToJulianDay(uint16_t month, uint16_t day, uint16_t year, JulianDay& julian) {
  int32_t m, y;
  if (month > 2) {
    m = int32_t{month} - 3;
    y = year;
  } else {
    m = int32_t{month} + 9;
    y = int32_t{year} - 1;
  }
  int32_t j = (y / 4000) * CycleDays;
  y = y % 4000;
  j += (153 * m + 2) / 5 + ((y % 100) * 1461) / 4 + ((y / 100) * 146097) / 4 + day + EraOffset;
  julian = InRange(j) ? j : -1;
}

void JulianDayToDate(JulianDay julian, uint16_t& month, uint16_t& day, uint16_t& year) {
  if (!InRange(julian)) {
    month = day = year = 0;
    return;
  }
  int32_t t = julian - EraOffset;
  int32_t y = ((t - 1) / CycleDays) * 4000;
  t = ((t - 1) % CycleDays) + 1;
  t = 4 * t - 1;
  int32_t j = ((t % 146097) / 4) * 4 + 3;
  y += 100 * (t / 146097) + j / 1461;
  int32_t k = (((j % 1461) + 4) / 4) * 5 - 3;
  int32_t m = k / 153;
  int32_t d = ((k % 153) + 5) / 5;
  if (m < 10) {
    m += 3;
  } else {
    m -= 9;
    y += 1;
  }
  month = static_cast<uint16_t>(m);
  day = static_cast<uint16_t>(d);
  year = static_cast<uint16_t>(y);
}

// 0, 0, 0 is what a day number outside the range converts back to, so the
// round trip alone would take it for a date: a day number of -1 never is one.
bool IsValidDate(uint16_t month, uint16_t day, uint16_t year, JulianDay& julian) {
  DateToJulianDay(month, day, year, julian);
  if (julian == -1) return false;
  uint16_t m, d, y;
  JulianDayToDate(julian, m, d, y);
  return m == month && d == day && y == year;
}

void DateToShortDay(uint16_t month, uint16_t day, uint16_t year, ShortDay& shortDay) {
  shortDay = BadShortDay;
  JulianDay julian;
  if (!IsValidDate(month, day, year, julian)) return;
  int32_t d = julian - ShortDayBase;
  if (d >= -32767 && d <= 32767) shortDay = static_cast<ShortDay>(d);
}

void ShortDayToDate(ShortDay shortDay, uint16_t& month, uint16_t& day, uint16_t& year) {
  if (shortDay == BadShortDay) {
    JulianDayToDate(-1, month, day, year);
    return;
  }
  JulianDayToDate(int32_t{shortDay} + ShortDayBase, month, day, year);
}
