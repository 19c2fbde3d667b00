// The clock of the PC as the door knew it: the date, and the BIOS timer
// count of ticks since local midnight (1193180 / 65536 a second, 1573040 a
// day), computed from the time of day. The minute event of the door comes
// when that count reaches a multiple of 1092.
#pragma once

#include <cstdint>

constexpr uint32_t TicksPerDay = 1573040;
constexpr uint32_t TicksPerMinuteEvent = 1092;

struct LocalClock {
  int32_t Day = 0;           // local days since 1 January 1970
  int64_t MicrosOfDay = 0;   // local time of day
  uint32_t Ticks = 0;        // the BIOS count at that time
};

LocalClock ReadLocalClock();
int64_t MonotonicMillis();
void TodaysDate(uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& weekDay);  // Sunday = 0

// Pure tick arithmetic.
uint32_t TicksAt(int64_t microsOfDay);
// The first microsecond of the day at which the count is at least ticks.
int64_t MicrosAtTicks(uint32_t ticks);
// Milliseconds from now until the count next reaches a multiple of 1092
// (the start of the next day counts: its count is 0). At least 1.
int64_t MillisToNextMinuteEvent(const LocalClock& now);

// The multiples of 1092 the count has reached after `last` and up to `now`,
// in order, the count 0 of a new day included. A pass that sees the clock
// go back or jump by more than a day reports none; a forward jump of the
// wall clock is not counted beyond the time that really passed
// (elapsedMillis, from the monotonic clock), so setting the clock forward
// takes no minutes from the caller. Writes at most `room` values (the
// latest) and returns how many.
int MinuteEventsBetween(const LocalClock& last, const LocalClock& now, int64_t elapsedMillis,
                        uint32_t* out, int room);
