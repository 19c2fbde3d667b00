/*
 * Builds the report as strings of bytes and decides which history records and which bytes belong
 * in it. The run sends the head first, then the title and headings, then one CallerLine for each
 * record that ListedCaller accepts for the date DayBefore gives. Once that report is written, its
 * bytes go through AsciiCopyFilter for the plain copy. Only the filter keeps state between calls;
 * the other functions work from their arguments and constants.
 */
#include "report.h"

#include "calendar.h"
#include "hx_version.h"

namespace {

constexpr char kCredit[] = " HxYester " HX_VERSION " - yesterday callers for Heraldix - by the Heraldix project ";
constexpr char kBanner[] = " HxYester " HX_VERSION "  -  Yesterday callers report for Heraldix  -  The Heraldix project";
// Four blanks stand before the credit, so 4 + 73 fills the same 77 columns as the horizontal lines
// above and below it. A version string of another length stops the build here.
static_assert(sizeof(kCredit) - 1 == 73, "the credit fills the box between its borders");
static_assert(sizeof(kBanner) - 1 == 80, "the banner is one screen row");

constexpr char kHorizontal = '\xC4';

std::string Decimal(unsigned value) { return std::to_string(value); }

std::string TwoDigits(unsigned value) {
  std::string text = Decimal(value);
  return text.size() == 1 ? "0" + text : text;
}

// Labels longer than their column are kept whole: the columns after them
// move right rather than a word being cut.
std::string PadRight(std::string_view text, size_t width) {
  std::string out(text);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

std::string PadLeft(std::string_view text, size_t width) {
  std::string out;
  if (text.size() < width) out.assign(width - text.size(), ' ');
  out.append(text);
  return out;
}

}  // namespace

const std::string_view ReportCredit = kCredit;
const std::string_view ScreenBanner = kBanner;

std::string ReportHead() {
  std::string head = "\x1b[0m\x0C";
  head += LineEnd;
  head += "\x1b[0;1;30;41m\xDA";
  head.append(77, kHorizontal);
  head += "\x1b[31m\xBF";
  head += LineEnd;
  head += "\x1b[30;41m\xB3    \x1b[37m";
  head += ReportCredit;
  head += "\x1b[31m\xB3";
  head += LineEnd;
  head += "\x1b[30;41m\xC0\x1b[31m";
  head.append(77, kHorizontal);
  head += "\xD9\x1b[0m";
  head += LineEnd;
  head += LineEnd;
  return head;
}

std::string ReportTitle(const ConfigRecord& config, const CalendarDate& today) {
  const std::string_view weekDay = config.DayNames[today.WeekDay % 7].View();
  // A date left at its defaults has month 0, so the range check keeps the index inside MonthNames
  // and leaves the name empty.
  const std::string_view month =
      today.Month >= 1 && today.Month <= 12 ? config.MonthNames[today.Month - 1].View() : "";
  const std::string_view of = config.OfLabel.View();
  const std::string dayText = TwoDigits(today.Day);
  const std::string yearText = Decimal(today.Year);
  // Counts only the words that vary; the fixed text and blanks add 26 columns, and 80 - 26 gives
  // the 54 below. With a sum of 28 the indent is 13 and the underline 54 wide. The test before the
  // subtraction keeps the unsigned difference from wrapping.
  const size_t sum = of.size() + dayText.size() + weekDay.size() + month.size() + of.size() +
                     yearText.size();
  // Words longer than the setup program allows push the title to column 1.
  const std::string indent(sum < 54 ? (54 - sum) / 2 : 0, ' ');

  std::string title = indent + "\x1b[1;1;37mYesterday Callers - ";
  title += weekDay;
  title += ", " + dayText + " ";
  title += of;
  title += " ";
  title += month;
  title += " ";
  title += of;
  title += " " + yearText;
  title += LineEnd;
  title += "\x1b[1;1;31m" + indent;
  title.append(sum + 26, kHorizontal);
  title += LineEnd;
  title += LineEnd;
  return title;
}

std::string ReportHeadings(const ConfigRecord& config) {
  std::string line = "\x1b[1;1;32m";
  line += PadRight(config.UserNameLabel.View(), 15);
  line.append(16, ' ');
  line += PadRight(config.StartLabel.View(), 6);
  line += ' ';
  line += PadRight(config.LocationLabel.View(), 15);
  line.append(4, ' ');
  line += PadLeft(config.TimesLabel.View(), 6);
  line += ' ';
  line += ' ';
  line += PadLeft(config.BaudLabel.View(), 6);
  line += LineEnd;
  line += "\x1b[1;0;32m";
  line.append(79, kHorizontal);
  line += LineEnd;
  return line;
}

std::string CallerLine(const InboundHistoryRecord& record) {
  std::string line = "\x1b[1;1;36m";
  line += PadRight(record.CallerName.View(), 30);
  line += " \x1b[1;1;33m ";
  line += TwoDigits(record.Hour) + ":" + TwoDigits(record.Minute);
  line += " \x1b[1;1;37m";
  // The location is cut to 20 columns, unlike the name, which PadRight keeps whole even when it
  // moves the later columns right.
  line += PadRight(record.CallerLocation.View().substr(0, 20), 20);
  line += PadLeft(Decimal(record.Times), 6);
  line += ' ';
  line += record.Node == 0 ? std::string(8, ' ') : PadLeft(Decimal(record.Baud), 6);
  line += ' ';
  line += LineEnd;
  return line;
}

CalendarDate DayBefore(const CalendarDate& date) {
  CalendarDate before;
  ShortDay today = BadShortDay;
  DateToShortDay(date.Month, date.Day, date.Year, today);
  if (today != BadShortDay && today - 1 != BadShortDay) {
    ShortDayToDate(static_cast<ShortDay>(today - 1), before.Month, before.Day, before.Year);
  } else {
    JulianDay julian = -1;
    DateToJulianDay(date.Month, date.Day, date.Year, julian);
    JulianDayToDate(julian - 1, before.Month, before.Day, before.Year);
  }
  // Adding 6 steps back one weekday without a negative remainder: Sunday 0 becomes 6, Monday 1
  // becomes 0.
  before.WeekDay = (date.WeekDay + 6) % 7;
  return before;
}

bool ListedCaller(const InboundHistoryRecord& record, std::string_view sysOpName,
                  const CalendarDate& day) {
  // The name must match the sysop's exactly, letter case included.
  return record.Day == day.Day && record.Month == day.Month && record.Year == day.Year &&
         record.EntryKind == 0 && record.CallerName.View() != sysOpName;
}

AsciiCopyFilter::Verdict AsciiCopyFilter::Feed(uint8_t ch) {
  // The end mark ends the text even inside a sequence.
  if (ended_ || ch == 26) {
    // Stays set, so every later byte also answers End.
    ended_ = true;
    return Verdict::End;
  }
  if (inSequence_) {
    // The closing letter is itself dropped; no other byte except the end mark leaves the sequence.
    if (ch == 'm' || ch == 'J') inSequence_ = false;
    return Verdict::Drop;
  }
  if (ch == 27) {
    inSequence_ = true;
    return Verdict::Drop;
  }
  return Verdict::Copy;
}
