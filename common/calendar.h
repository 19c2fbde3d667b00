// Calendar arithmetic: Gregorian dates to Julian Day Numbers and back
// (ACM Algorithm 199 in a 4000-year cycle), and the 16-bit day number
// counted from 1 January 1980.
#pragma once

#include <cstdint>

using JulianDay = int32_t;
using ShortDay = int16_t;

constexpr JulianDay ShortDayBase = 2444240;  // 1 January 1980
constexpr ShortDay BadShortDay = -32768;
constexpr JulianDay MinJulianDay = 1721120;   // 1 March of year 0
constexpr JulianDay MaxJulianDay = 25657575;  // 31 December 65535

void JulianDayToDate(JulianDay julian, uint16_t& month, uint16_t& day, uint16_t& year);
void DateToJulianDay(uint16_t month, uint16_t day, uint16_t year, JulianDay& julian);
bool IsValidDate(uint16_t month, uint16_t day, uint16_t year, JulianDay& julian);
void DateToShortDay(uint16_t month, uint16_t day, uint16_t year, ShortDay& shortDay);
void ShortDayToDate(ShortDay shortDay, uint16_t& month, uint16_t& day, uint16_t& year);
