// Golden runs of the real HxYester: the exact bytes of Yesterda.Ans and
// Yesterda.Asc, written here from the report's rules.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include <string>

#include "yester_harness.h"

namespace {

const std::string kLine(1, '\xC4');
std::string Repeat(std::string_view s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}
// Joins pieces; clearer than operator+ chains (and spares GCC 12 a false warning).
template <typename... Pieces>
std::string Cat(const Pieces&... pieces) {
  std::string out;
  (out.append(std::string_view(pieces)), ...);
  return out;
}
std::string Pad(std::string_view text, size_t width) {
  std::string out(text);
  out.resize(width, ' ');
  return out;
}

// The two files side by side: a colour code goes into the ANSI file only,
// text into both.
struct Expected {
  std::string Ans, Asc;
  Expected& Code(std::string_view code) { Ans += code; return *this; }
  Expected& Text(std::string_view text) { Ans += text; Asc += text; return *this; }
};

constexpr std::string_view kCredit =
    " HxYester 2.1 - yesterday callers for Heraldix - by the Heraldix project ";

void Head(Expected& e) {
  e.Code("\x1b[0m").Text("\x0C\n\r");
  e.Code("\x1b[0;1;30;41m").Text(Cat("\xDA", Repeat(kLine, 77))).Code("\x1b[31m").Text("\xBF\n\r");
  e.Code("\x1b[30;41m").Text("\xB3    ").Code("\x1b[37m").Text(kCredit).Code("\x1b[31m").Text("\xB3\n\r");
  e.Code("\x1b[30;41m").Text("\xC0").Code("\x1b[31m").Text(Cat(Repeat(kLine, 77), "\xD9")).Code("\x1b[0m").Text("\n\r");
  e.Text("\n\r");
}

// The default words: UserName, Start, Location, Times, Baud.
void Headings(Expected& e) {
  e.Code("\x1b[1;1;32m")
      .Text(Pad("UserName", 15) + std::string(16, ' ') + Pad("Start", 6) + " " +
            Pad("Location", 15) + std::string(4, ' ') + " Times" + " " + "   Baud" + "\n\r");
  e.Code("\x1b[1;0;32m").Text(Repeat(kLine, 79) + "\n\r");
}

void Caller(Expected& e, std::string_view name, std::string_view time, const std::string& rest) {
  e.Code("\x1b[1;1;36m").Text(Pad(name, 30) + " ");
  std::string start = " ";
  start.append(time).append(" ");
  e.Code("\x1b[1;1;33m").Text(start);
  e.Code("\x1b[1;1;37m").Text(rest + "\n\r");
}

TEST(YesterRun, ListsYesterdaysCallersInFileOrderWithTheSkips) {
  YesterSystem sys;
  sys.WriteConfig();
  sys.WriteHistory({
      Entry(1994, 9, 3, 23, 59, "Day Before"),
      Entry(1994, 9, 4, 10, 15, "Anna Lindqvist", "Lund", 12, 1, 2400),
      Entry(1994, 9, 4, 11, 0, "Morgan Reyes", "Harbour", 900, 1, 9600),  // the sysop
      Entry(1994, 9, 4, 11, 30, "Mailer Session", "Net", 1, 1, 9600, 2),  // another kind
      Entry(1994, 9, 4, 9, 5, "MORGAN REYES", "Harbour", 65535, 2, 38400),
      Entry(1994, 9, 4, 0, 0, "Node Zero", "Console", 3, 0, 14400),
      Entry(1994, 9, 4, 23, 7, "Bartholomew Fitzwilliam-Jonesy",
            "Stora Kungsbacka Hamnkontor Norra Sida", 7, 3, 19200),
      Entry(1994, 9, 5, 7, 45, "Early Today"),
  });

  const RunResult run = sys.Run("1994-09-05 08:00:00");
  ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
  EXPECT_EQ(run.Stderr, "");

  Expected e;
  Head(e);
  // Monday 5 September 1994: 25 columns of words, so 14 spaces before a
  // title of 51 columns and under it 51 lines.
  e.Text(std::string(14, ' ')).Code("\x1b[1;1;37m")
      .Text("Yesterday Callers - Monday, 05 of September of 1994\n\r");
  e.Code("\x1b[1;1;31m").Text(std::string(14, ' ') + Repeat(kLine, 51) + "\n\r\n\r");
  Headings(e);
  // Location (20), times (6), a space, speed (6) or 8 spaces at node 0, a space.
  Caller(e, "Anna Lindqvist", "10:15", Pad("Lund", 20) + "    12" + " " + "  2400" + " ");
  Caller(e, "MORGAN REYES", "09:05", Pad("Harbour", 20) + " 65535" + " " + " 38400" + " ");
  Caller(e, "Node Zero", "00:00", Pad("Console", 20) + "     3" + " " + "        " + " ");
  Caller(e, "Bartholomew Fitzwilliam-Jonesy", "23:07",
         std::string("Stora Kungsbacka Ham") + "     7" + " " + " 19200" + " ");

  EXPECT_EQ(sys.Ans(), e.Ans);
  EXPECT_EQ(sys.Asc(), e.Asc);
  EXPECT_EQ(kCredit.size(), 73u);
}

// The title shows the run's date; the lines are those of the day before,
// across month, leap-day and year ends, and past the 16-bit day numbers.
TEST(YesterRun, ListsTheDayBeforeAcrossMonthAndYearEnds) {
  struct Case {
    const char* when;
    const char* title;  // after "Yesterday Callers - "
    std::vector<InboundHistoryRecord> history;
    std::vector<std::string> listed;
  };
  const Case kCases[] = {
      {"2024-03-01 06:00:00", "Friday, 01 of March of 2024",
       {Entry(2024, 2, 28, 9, 0, "Feb 28"), Entry(2024, 2, 29, 9, 0, "Leap Day"),
        Entry(2024, 3, 1, 1, 0, "March 1"), Entry(2023, 2, 29, 9, 0, "Not A Date")},
       {"Leap Day"}},
      {"1994-01-01 00:30:00", "Saturday, 01 of January of 1994",
       {Entry(1993, 12, 30, 9, 0, "Dec 30"), Entry(1993, 12, 31, 22, 0, "New Year's Eve"),
        Entry(1994, 12, 31, 9, 0, "Wrong Year"), Entry(1994, 1, 1, 0, 10, "Just Now")},
       {"New Year's Eve"}},
      {"2100-03-01 12:00:00", "Monday, 01 of March of 2100",
       {Entry(2100, 2, 29, 9, 0, "No Leap Day"), Entry(2100, 2, 28, 9, 0, "Last Of Feb")},
       {"Last Of Feb"}},
      {"2070-01-01 12:00:00", "Wednesday, 01 of January of 2070",
       {Entry(2069, 12, 31, 9, 0, "Past The Span")},
       {"Past The Span"}},
      {"1994-09-05 08:00:00", "Monday, 05 of September of 1994",
       {Entry(1994, 9, 5, 7, 0, "Only Today")},
       {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.when);
    YesterSystem sys;
    // The mixed-case spelling of the variable works as well.
    sys.Env.erase("HERALDIX");
    sys.Env["Heraldix"] = sys.Dir / "hx";
    sys.WriteConfig();
    sys.WriteHistory(c.history);
    const RunResult run = sys.Run(c.when);
    ASSERT_EQ(run.ExitCode, 0) << run.Stderr;

    const std::string asc = sys.Asc();
    EXPECT_NE(asc.find("Yesterday Callers - " + std::string(c.title) + "\n\r"), std::string::npos);
    std::vector<std::string> listed;
    const std::string separator = Repeat(kLine, 79) + "\n\r";
    const size_t body = asc.find(separator);
    ASSERT_NE(body, std::string::npos);
    for (size_t at = body + separator.size(); at < asc.size(); at = asc.find("\n\r", at) + 2) {
      listed.push_back(asc.substr(at, asc.find("  ", at) - at));
    }
    EXPECT_EQ(listed, c.listed);
    if (c.listed.empty()) {
      EXPECT_TRUE(asc.ends_with(separator));  // a day without callers ends there
    }
  }
}

// The copy ends at the first end-of-text mark, wherever it came from: a
// caller's name holding byte 26 cuts the plain file after it.
TEST(YesterRun, AnEndMarkInANameEndsThePlainCopy) {
  YesterSystem sys;
  sys.WriteConfig();
  sys.WriteHistory({Entry(1994, 9, 4, 10, 0, "Cut\x1aHere"), Entry(1994, 9, 4, 11, 0, "Never Seen")});
  const RunResult run = sys.Run("1994-09-05 08:00:00");
  ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
  EXPECT_NE(sys.Ans().find("Never Seen"), std::string::npos);
  const std::string asc = sys.Asc();
  EXPECT_TRUE(asc.ends_with(Repeat(kLine, 79) + "\n\rCut")) << asc.substr(asc.size() - 10);
}

// A door appending while the report starts: the report waits for the whole
// record instead of meeting half of it (which would read as a fragment).
TEST(YesterRun, WaitsForADoorsAppendInsteadOfMeetingHalfARecord) {
  YesterSystem sys;
  sys.WriteConfig();
  const InboundHistoryRecord second = Entry(1994, 9, 4, 11, 0, "Late Arrival");
  const std::string whole = HistoryBytes({second});
  sys.WriteHistory({Entry(1994, 9, 4, 10, 0, "Early Bird")}, whole.substr(0, 40));

  // The appending door: an exclusive lock, as the door's append takes it.
  const std::string path = sys.Dir / "mailer/InBound.His";
  const int door = open(path.c_str(), O_RDWR | O_CLOEXEC);  // not the report's to inherit
  ASSERT_GE(door, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(door, F_OFD_SETLK, &lock), 0);

  RunResult run;
  std::thread report([&] { run = sys.Run("1994-09-05 08:00:00"); });
  // The report is waiting once the kernel lists its blocked read lock.
  bool waiting = false;
  for (int i = 0; i < 2000 && !waiting; ++i) {
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) waiting = waiting || line.find("-> OFDLCK ADVISORY  READ") != std::string::npos;
    if (!waiting) poll(nullptr, 0, 5);
  }
  EXPECT_TRUE(waiting);
  ASSERT_EQ(pwrite(door, whole.data() + 40, whole.size() - 40, 102 + 40), static_cast<ssize_t>(whole.size() - 40));
  close(door);  // the append is done: the lock goes with the descriptor
  report.join();

  ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
  EXPECT_NE(sys.Ans().find("Early Bird"), std::string::npos);
  EXPECT_NE(sys.Ans().find("Late Arrival"), std::string::npos);
}

}  // namespace
