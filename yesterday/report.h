// The bytes of the yesterday-callers report and the rules of its ASCII copy.
// Pure: no file, no screen; the run in yester.cpp sends these bytes through
// the report-character routine one at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "config.h"
#include "inbound.h"

// A calendar date with its day of the week (0 = Sunday).
struct CalendarDate {
  uint16_t Year = 0;
  uint16_t Month = 0;
  uint16_t Day = 0;
  int WeekDay = 0;
};

// Every line of both report files ends with line feed, then carriage return.
inline constexpr std::string_view LineEnd = "\n\r";

// The 73 columns inside the report's red box and the 80-column banner of
// the status area.
extern const std::string_view ReportCredit;
extern const std::string_view ScreenBanner;

// Reset, form feed, the three-line red box with the credit, an empty line.
std::string ReportHead();

// The centred "Yesterday Callers - ..." title for the run's date, its
// underline and the empty line after it.
std::string ReportTitle(const ConfigRecord& config, const CalendarDate& today);

// The column headings and the separator under them.
std::string ReportHeadings(const ConfigRecord& config);

// One caller line with its line end.
std::string CallerLine(const InboundHistoryRecord& record);

// The day before date (month, day, year). Within the span of the 16-bit day
// number this is the 16-bit arithmetic; outside it the 32-bit day number is
// used, so a run after 17 September 2069 still lists the day before.
CalendarDate DayBefore(const CalendarDate& date);

// Whether the record is a caller's entry of the given day and not the sysop.
bool ListedCaller(const InboundHistoryRecord& record, std::string_view sysOpName,
                  const CalendarDate& day);

// The copy of Yesterda.Ans into Yesterda.Asc, one byte at a time: an ESC
// drops everything through the next "m" or "J"; byte 26 ends the text.
class AsciiCopyFilter {
 public:
  enum class Verdict { Copy, Drop, End };
  Verdict Feed(uint8_t ch);

 private:
  bool inSequence_ = false;
  bool ended_ = false;
};
