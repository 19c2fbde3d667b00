// Every way HxYester stops early, run headless: the one line on standard
// error (the screen's message), the exit code, and what the files hold.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>

#include "yester_harness.h"

namespace {

// Checks the failure exits of HxYester through its standard error, exit code and leftover files.
// The table-driven test gives each case a YesterSystem of its own, lets the case spoil it, runs
// the program at the fixed time and hands the system to the case's file check. The second test
// stands apart because it needs a file mode and, for root, a change of user. The history entries
// are dated 4 September 1994, the day before the fixed time, so they belong in the report.
constexpr const char* kWhen = "1994-09-05 08:00:00";

struct Case {
  const char* name;
  // Runs before the program starts, so it may change both the environment and the files the run
  // will see.
  std::function<void(YesterSystem&)> arrange;
  std::vector<std::string> args;
  std::string message;  // then the line of where and why ({dir}: the scratch system)
  int exitCode;
  std::function<void(const YesterSystem&)> check;  // the files afterwards
};

// A report that was not finished is not put in place, and no file of the
// run is left beside the report's.
void NoReport(const YesterSystem& sys) {
  EXPECT_FALSE(std::filesystem::exists(sys.Dir / "txt/Yesterda.Ans"));
  // is_empty throws on a path that does not exist, and a run may stop with no txt directory there,
  // so existence is asked first.
  if (std::filesystem::exists(sys.Dir / "txt")) {
    EXPECT_TRUE(std::filesystem::is_empty(sys.Dir / "txt"));
  }
}

TEST(YesterErrors, EachStopShowsItsMessageAndExitCode) {
  // Some arrange lambdas capture this by reference, so it has to outlive the table.
  const std::vector<InboundHistoryRecord> oneCaller = {Entry(1994, 9, 4, 10, 0, "Anna Lindqvist")};
  // Exit code 100 marks the two short reads: a configuration of 13586 bytes, one less than its
  // record, and 50 stray bytes after a whole history record of 102. The other stops give 1.
  const Case kCases[] = {
      {"Heraldix unset",
       [](YesterSystem& s) { s.Env.erase("HERALDIX"); },
       {}, "Heraldix environment variable not found...\nHxYester: neither HERALDIX nor Heraldix is set", 1, NoReport},
      {"Heraldix empty",
       [](YesterSystem& s) { s.Env["HERALDIX"] = ""; },
       {}, "Heraldix environment variable not found...\nHxYester: HERALDIX is empty", 1, NoReport},
      {"configuration missing: the name alone",
       [](YesterSystem& s) { s.WriteConfig(); },
       {"Other.Cfg"}, "Error: Other.Cfg not found!!!\nHxYester: {dir}/hx/Other.Cfg: No such file or directory", 1, NoReport},
      {"configuration shorter than a record",
       [](YesterSystem& s) { s.Dir.Write("hx/Heraldix.Cfg", std::string(13586, '\0')); },
       {}, "Error: Disk read error in Heraldix.Cfg!!!\n"
       "HxYester: {dir}/hx/Heraldix.Cfg: 13586 bytes, shorter than one record of 13587", 100, NoReport},
      {"text-file directory missing",
       [](YesterSystem& s) { s.Config.TxtFilesDir.Assign("C:\\NOWHERE\\"); s.WriteConfig(); },
       {}, "Error: Cannot open C:\\NOWHERE\\Yesterda.Ans!!!\n"
       "HxYester: {dir}/NOWHERE/Yesterda.Ans: No such file or directory (no directory {dir}/NOWHERE)", 1, NoReport},
      {"FD unset",
       [](YesterSystem& s) { s.WriteConfig(); s.Env.erase("FD"); },
       {}, "FD environment variable not found...\nHxYester: FD is not set", 1, NoReport},
      {"InBound.His missing",
       [](YesterSystem& s) { s.WriteConfig(); },
       {}, "InBound.His not found or locked\nHxYester: {dir}/mailer/InBound.His: No such file or directory", 1, NoReport},
      {"InBound.His is a directory",
       [](YesterSystem& s) { s.WriteConfig(); std::filesystem::create_directories(s.Dir.Path() / "mailer/InBound.His"); },
       {}, "InBound.His not found or locked\nHxYester: {dir}/mailer/InBound.His: a directory", 1, NoReport},
      {"InBound.His ends in a fragment: the whole records are listed first",
       [&](YesterSystem& s) { s.WriteConfig(); s.WriteHistory(oneCaller, std::string(50, 'x')); },
       {}, "Error: Disk read error in InBound.His!!!\n"
       "HxYester: {dir}/mailer/InBound.His: ends in a fragment of a record of 102", 100, NoReport},
      {"Yesterda.Asc cannot be created",
       [&](YesterSystem& s) {
         s.WriteConfig();
         s.WriteHistory(oneCaller);
         // A directory under the copy's name stops the run only after the ANSI report is in place,
         // so the check looks for that report's complete last line, with Lund filled to 20
         // columns.
         std::filesystem::create_directories(s.Dir.Path() / "txt/Yesterda.Asc");
       },
       {}, "Error: Cannot open C:\\TXT\\Yesterda.Asc!!!\nHxYester: {dir}/txt/Yesterda.Asc: a directory", 1,
       [](const YesterSystem& s) { EXPECT_TRUE(s.Ans().ends_with("Lund" + std::string(16, ' ') + "     1   2400 \n\r")); }},
      {"a device in the report's place is not replaced",
       [&](YesterSystem& s) {
         s.WriteConfig();
         s.WriteHistory(oneCaller);
         // The reason names /dev/full, the link's target, and the message says open, not write:
         // the device is refused before report text goes to it.
         std::filesystem::create_symlink("/dev/full", s.Dir.Path() / "txt/Yesterda.Ans");
       },
       {}, "Error: Cannot open C:\\TXT\\Yesterda.Ans!!!\nHxYester: /dev/full: a device", 1,
       [](const YesterSystem& s) { EXPECT_FALSE(std::filesystem::exists(s.Dir / "txt/Yesterda.Asc")); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    YesterSystem sys;
    c.arrange(sys);
    const RunResult run = sys.Run(kWhen, c.args);
    std::string message = c.message;
    // The scratch path is known only once the system exists, so it is filled in here; 5 is the
    // length of "{dir}". Each search starts again from the front, so the inserted path must not
    // contain the placeholder itself.
    for (size_t at; (at = message.find("{dir}")) != std::string::npos;) message.replace(at, 5, sys.Dir.Path().string());
    // Comparing the whole text also catches a surplus line.
    EXPECT_EQ(run.Stderr, message + "\n");
    EXPECT_EQ(run.ExitCode, c.exitCode);
    c.check(sys);
  }
}

// The plain copy reads back the file just written; one that can be written
// but not read (a write-only file kept from an earlier run) stops the copy.
TEST(YesterErrors, AnAnsiFileThatCannotBeReadBackStopsTheCopy) {
  YesterSystem sys;
  sys.WriteConfig();
  sys.WriteHistory({Entry(1994, 9, 4, 10, 0, "Anna Lindqvist")});
  const std::string ans = sys.Dir.Write("txt/Yesterda.Ans", "from an earlier run");
  // Write permission for the owner alone: the case depends on this mode still holding when the
  // copy opens the report.
  chmod(ans.c_str(), 0200);
  // Root reads any file, so the run takes an ordinary user's identity.
  const std::optional<uid_t> user = OrdinaryUser();
  if (user) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sys.Dir.Path())) {
      // The user's number serves as the group's too.
      ASSERT_EQ(chown(entry.path().c_str(), *user, *user), 0);
    }
    // The recursive iterator does not yield its starting directory, so that one is handed over
    // separately.
    ASSERT_EQ(chown(sys.Dir.Path().c_str(), *user, *user), 0);
  }
  const RunResult run = sys.Run(kWhen, {}, user);
  // The file named is the ANSI report, the copy's source, not the plain file.
  EXPECT_EQ(run.Stderr, "Error: Cannot open C:\\TXT\\Yesterda.Ans!!!\nHxYester: " + ans + ": Permission denied\n");
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_FALSE(std::filesystem::exists(sys.Dir / "txt/Yesterda.Asc"));
}

}  // namespace
