// HxBirthdays on a fixed date (faketime): the callers of the list whose
// birthday is in the scope, in list order, dates stored as MM-DD-YY.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "config.h"
#include "file_images.h"
#include "scratch_directory.h"
#include "tool_run.h"

namespace {

// Lines 5 and 8 hold bad dates, line 6 none at all, line 9 is tab-separated
// in a comma file and line 10 a birth still to come: each is skipped.
constexpr const char* kCallers =
    "Name,Birth date,City\n"
    "Ada Lovelace,02-28-90,London\n"
    "\"Smith, John\",02-29-00,Here\n"
    "Grace Hopper,1906-12-09,New York\n"
    "Bad Date,02-30-90,Nowhere\n"
    "Alan,,Nowhere\n"
    "\xC3\x89mile Zola,1940-02-14,Paris\n"
    "Garbage,hello,Nowhere\n"
    "Tab Separated\t1990-02-01\n"
    "Not Born Yet,2031-02-01,Here\n";

const std::string kAda = BirthRecord("02-28-90", "Ada Lovelace");
const std::string kSmith = BirthRecord("02-29-00", "Smith, John");
const std::string kGrace = BirthRecord("12-09-06", "Grace Hopper");
const std::string kEmile = BirthRecord("02-14-40", "\x90mile Zola");

ToolResult Birthdays(const ScratchDirectory& dir, const std::string& date,
                     std::vector<std::string> args) {
  return RunTool({HX_BIN_DIR "/HxBirthdays", args, dir.Path().string(),
                  {{"HERALDIX", dir.Path().string()}}, date + " 05:00:00"});
}

TEST(HxBirthdays, KeepsTheCallersOfEachScopeInListOrder) {
  // 29 February birthdays fall on 28 February in a year without that day.
  struct Case {
    const char* date;
    const char* scope;
    std::string expected;
  } cases[] = {
      {"2026-02-28", "day", kAda + kSmith},
      {"2026-02-28", "month", kAda + kSmith + kEmile},
      {"2026-02-28", "year", kAda + kSmith + kGrace + kEmile},
      {"2028-02-28", "day", kAda},
      {"2028-02-29", "day", kSmith},
      {"2026-12-09", "day", kGrace},
      {"2026-03-01", "day", ""},
      {"2026-03-01", "month", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " " + c.scope);
    ScratchDirectory dir;
    dir.Write("callers.csv", kCallers);
    dir.Write("BIRTH.DAT", "yesterday's list");
    ToolResult r = Birthdays(dir, c.date, {"--scope", c.scope, "callers.csv"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(dir.Read("BIRTH.DAT"), c.expected);
  }
}

TEST(HxBirthdays, ReportsBadDatesByLineAndKeepsTheRest) {
  ScratchDirectory dir;
  dir.Write("callers.csv", kCallers);
  ToolResult r = Birthdays(dir, "2026-02-28", {"-s", "month", "callers.csv"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Err,
            "HxBirthdays: callers.csv:5: warning: \"02-30-90\" is not a birth date (MM-DD-YY, "
            "MM-DD-YYYY or YYYY-MM-DD); line skipped\n"
            "HxBirthdays: callers.csv:6: warning: no birth date in column 2; line skipped\n"
            "HxBirthdays: callers.csv:8: warning: \"hello\" is not a birth date (MM-DD-YY, "
            "MM-DD-YYYY or YYYY-MM-DD); line skipped\n"
            "HxBirthdays: callers.csv:9: warning: only 1 field, no birth date in column 2 (fields are "
            "separated by \",\" as on line 1); line skipped\n"
            "HxBirthdays: callers.csv:10: warning: \"2031-02-01\" is a birth date still to come; line "
            "skipped\n");
  EXPECT_EQ(dir.Read("BIRTH.DAT"), kAda + kSmith + kEmile);
  // The count says what was read and what was not: 4 callers, 5 lines skipped.
  EXPECT_TRUE(r.Out.starts_with("HxBirthdays: 3 of 4 callers with a birthday this month, 5 lines "
                                "skipped (named on standard error); written to "))
      << r.Out;

  // Born today is no birth to come; tomorrow is.
  dir.Write("callers.csv", "Today,2026-02-28\nTomorrow,2026-03-01\n");
  r = Birthdays(dir, "2026-02-28", {"-s", "year", "callers.csv"});
  EXPECT_EQ(r.Err, "HxBirthdays: callers.csv:2: warning: \"2026-03-01\" is a birth date still to come; "
                   "line skipped\n");
  EXPECT_EQ(dir.Read("BIRTH.DAT"), BirthRecord("02-28-26", "Today"));
}

// The listing shows each name as the door's screen does, so a control byte
// in a name (taken as it is with -e cp437) is a glyph, never an escape that
// acts on the sysop's terminal.
TEST(HxBirthdays, TheListingShowsNamesAsTheDoorsScreenShowsThem) {
  ScratchDirectory dir;
  dir.Write("callers.csv", "\x90mile\x1b]0;owned\x07,1940-02-14\n");
  ToolResult r = Birthdays(dir, "2026-02-14", {"-v", "-e", "cp437", "-s", "day", "callers.csv"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_TRUE(r.Out.starts_with("callers.csv:1: 02-14-40  \xC3\x89mile\xE2\x86\x90]0;owned\xE2\x80\xA2\n"))
      << r.Out;
  EXPECT_EQ(r.Out.find('\x1b'), std::string::npos);
  EXPECT_EQ(dir.Read("BIRTH.DAT"), BirthRecord("02-14-40", "\x90mile\x1b]0;owned\x07"));
}

TEST(HxBirthdays, TakesTheScopeFromTheConfiguration) {
  ScratchDirectory dir;
  dir.Write("callers.tsv", "Ada Lovelace\t02/28/1990\nEmile\t2/14/1940\n");
  ToolResult r = Birthdays(dir, "2026-02-28", {"callers.tsv"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;  // no configuration yet: HxSetup's default, of the day
  EXPECT_NE(r.Err.find("warning: Heraldix.Cfg not found"), std::string::npos) << r.Err;
  EXPECT_EQ(dir.Read("BIRTH.DAT"), kAda);

  ConfigRecord config;
  std::memset(&config, 0, sizeof config);
  DefaultConfig(config);
  config.BirthdaysScope = 2;
  dir.Write("Heraldix.Cfg", std::string(reinterpret_cast<const char*>(&config), sizeof config));
  r = Birthdays(dir, "2026-02-28", {"callers.tsv"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(dir.Read("BIRTH.DAT"), kAda + BirthRecord("02-14-40", "Emile"));

  dir.Write("Heraldix.Cfg", "short");
  r = Birthdays(dir, "2026-02-28", {"callers.tsv"});
  EXPECT_EQ(r.ExitCode, 100);
  EXPECT_EQ(r.Err, "HxBirthdays: Error: Disk read error in Heraldix.Cfg!!!\n");
  EXPECT_EQ(dir.Read("BIRTH.DAT"), kAda + BirthRecord("02-14-40", "Emile"));

  // A FIFO in the configuration's place is not waited on: not found, as a missing one.
  std::filesystem::remove(dir.Path() / "Heraldix.Cfg");
  ASSERT_EQ(mkfifo((dir / "Heraldix.Cfg").c_str(), 0666), 0);
  r = Birthdays(dir, "2026-02-28", {"callers.tsv"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Err.find("warning: Heraldix.Cfg not found"), std::string::npos) << r.Err;
}

TEST(HxBirthdays, ColumnsComeFromTheHeadingOrTheOptions) {
  ScratchDirectory dir;
  dir.Write("export.csv", "id;DOB;Real name\n1;1990-02-28;Ada Lovelace\n");
  dir.Write("plain.csv", "1,Ada Lovelace,x,02-28-90\n");
  ToolResult r = Birthdays(dir, "2026-02-28", {"-s", "day", "export.csv"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(dir.Read("BIRTH.DAT"), kAda);
  r = Birthdays(dir, "2026-02-28", {"-s", "day", "--name-column", "2", "--date-column", "4", "plain.csv"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(dir.Read("BIRTH.DAT"), kAda);
}

}  // namespace
