/*
 * Turns the system's real-time clock into a local day number and a BIOS-style tick count, and
 * works out when that count crosses multiples of 1092. ReadLocalClock takes a snapshot,
 * MillisToNextMinuteEvent says how long to sleep from it, and MinuteEventsBetween compares two
 * snapshots to list the crossings. The arithmetic functions read no clock themselves, so their
 * results depend on their arguments alone.
 */
#include "tick_clock.h"

#include <ctime>

// Calls in 2038 and after: a 32-bit target builds with _TIME_BITS=64.
static_assert(sizeof(std::time_t) == 8, "time_t must be 64 bits (CMakeLists.txt sets _TIME_BITS)");

namespace {
constexpr int64_t MicrosPerDay = 86400LL * 1000000;
constexpr int64_t TickNumerator = 1193180;
// A full day gives a product of about 1.03e17, well inside int64_t, so multiplying before dividing
// loses nothing.
constexpr int64_t TickDenominator = 65536LL * 1000000;  // ticks = micros * 1193180 / 65536e6
}  // namespace

uint32_t TicksAt(int64_t microsOfDay) {
  // The count starts again from 0 on reaching 1573040, 0.04 tick before midnight.
  int64_t ticks = microsOfDay * TickNumerator / TickDenominator;
  // The clamp holds the count at 1573039 for the last 2 ms or so of the day, so Ticks stays below
  // TicksPerDay.
  return static_cast<uint32_t>(ticks < TicksPerDay ? ticks : TicksPerDay - 1);
}

int64_t MicrosAtTicks(uint32_t ticks) {
  // Rounds up so that TicksAt gives back the same count: tick 1 begins at 54925.49 microseconds,
  // so the result is 54926, while 54925 still counts as tick 0.
  return (static_cast<int64_t>(ticks) * TickDenominator + TickNumerator - 1) / TickNumerator;
}

LocalClock ReadLocalClock() {
  timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local {};
  localtime_r(&ts.tv_sec, &local);
  LocalClock c;
  int64_t localSeconds = static_cast<int64_t>(ts.tv_sec) + local.tm_gmtoff;
  // Division truncates towards zero, so negative seconds are shifted first to round down: -1 gives
  // (-1 - 86399) / 86400 = -1, the day before day 0.
  c.Day = static_cast<int32_t>((localSeconds >= 0 ? localSeconds : localSeconds - 86399) / 86400);
  c.MicrosOfDay = (local.tm_hour * 3600LL + local.tm_min * 60 + local.tm_sec) * 1000000 +
                  ts.tv_nsec / 1000;
  if (c.MicrosOfDay >= MicrosPerDay) c.MicrosOfDay = MicrosPerDay - 1;  // a leap second
  c.Ticks = TicksAt(c.MicrosOfDay);
  return c;
}

int64_t MonotonicMillis() {
  timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void TodaysDate(uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& weekDay) {
  time_t now = time(nullptr);
  tm local {};
  localtime_r(&now, &local);
  year = static_cast<uint16_t>(local.tm_year + 1900);
  month = static_cast<uint16_t>(local.tm_mon + 1);
  day = static_cast<uint16_t>(local.tm_mday);
  weekDay = static_cast<uint16_t>(local.tm_wday);
}

int64_t MillisToNextMinuteEvent(const LocalClock& now) {
  uint32_t next = (now.Ticks / TicksPerMinuteEvent + 1) * TicksPerMinuteEvent;
  // The last multiple in a day is 1440 * 1092 = 1572480. After it the next one would be 1573572,
  // past the day's end, so the target is midnight.
  int64_t target = next >= TicksPerDay ? MicrosPerDay : MicrosAtTicks(next);
  // Rounding up keeps a sleeper from waking just before the event: from tick 0 the target is
  // 59978639 microseconds, which gives 59979 ms.
  int64_t millis = (target - now.MicrosOfDay + 999) / 1000;
  return millis < 1 ? 1 : millis;
}

int MinuteEventsBetween(const LocalClock& last, const LocalClock& now, int64_t elapsedMillis,
                        uint32_t* out, int room) {
  // The multiples of a day, 0 included, in (from, to] of that day's count.
  auto firstAfter = [](int64_t from) { return (from / TicksPerMinuteEvent + 1) * TicksPerMinuteEvent; };
  int64_t lastAbs = static_cast<int64_t>(last.Day) * TicksPerDay + last.Ticks;
  int64_t nowAbs = static_cast<int64_t>(now.Day) * TicksPerDay + now.Ticks;
  if (nowAbs <= lastAbs || now.Day > last.Day + 1) return 0;

  // Count the events first, then write the latest `room` of them.
  struct Event { int32_t day; uint32_t ticks; };
  auto forEach = [&](auto&& visit) {
    if (now.Day == last.Day) {
      // Starts strictly after last, so an event on the boundary between two passes is reported
      // once.
      for (int64_t t = firstAfter(last.Ticks); t <= now.Ticks; t += TicksPerMinuteEvent)
        visit(Event{now.Day, static_cast<uint32_t>(t)});
      return;
    }
    for (int64_t t = firstAfter(last.Ticks); t < TicksPerDay; t += TicksPerMinuteEvent)
      visit(Event{last.Day, static_cast<uint32_t>(t)});
    for (int64_t t = 0; t <= now.Ticks; t += TicksPerMinuteEvent)
      visit(Event{now.Day, static_cast<uint32_t>(t)});
  };
  int64_t total = 0;
  forEach([&](Event) { ++total; });
  // Real time allows one event per 1092 ticks passed, and one for the pass itself.
  int64_t elapsedTicks = elapsedMillis < 0 ? 0 : elapsedMillis * 1000 * TickNumerator / TickDenominator;
  // After 60000 ms, 1092 ticks have passed and 2 events are allowed. If the clock was also set an
  // hour ahead and 60 were counted, the first 58 are skipped.
  int64_t allowed = elapsedTicks / TicksPerMinuteEvent + 1;
  int64_t keep = total < allowed ? total : allowed;
  if (keep > room) keep = room;
  int64_t skip = total - keep;
  int written = 0;
  forEach([&](Event e) {
    if (skip > 0) { --skip; return; }
    out[written++] = e.ticks;
  });
  return written;
}
