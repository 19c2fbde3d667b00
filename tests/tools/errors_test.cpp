// Every program stopped by a file it cannot read, or by a directory that is
// not there: the program's own message as it stands (headless, one line on
// standard error), then one line "Program: PATH: REASON" with the host path
// and the system's reason, so the sysop's log says where and why.
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "door_run.h"
#include "scratch_directory.h"
#include "tool_run.h"

namespace fs = std::filesystem;

namespace {

// A run in which file modes hold: root (the usual user of a test container)
// reads any file, so as root the program runs without the two capabilities
// that let it.
ToolRun ModesHold(ToolRun run) {
  // For any other user the file modes already hold, and the run goes on unchanged.
  if (geteuid() != 0) return run;
  // A program started by root gets its capabilities from the bounding set, so dropping the two
  // there takes them from the program. The -- ends setpriv's own options; without it arguments
  // such as -s could be read as setpriv's. The old program name is copied here, before it is
  // overwritten below.
  std::vector<std::string> args = {"--bounding-set", "-dac_override,-dac_read_search", "--", run.Program};
  args.insert(args.end(), run.Args.begin(), run.Args.end());
  run.Args = args;
  run.Program = "/usr/bin/setpriv";
  return run;
}

// A system where the door shows the quote and nothing else, in local mode:
// its data files, EXITINFO.BBS and the configuration in one directory.
void WriteQuoteSystem(const ScratchDirectory& dir) {
  dir.Write("EXITINFO.BBS", MakeExitInfo());
  // The other screens are switched off and the quote on, so the door has a reason to open
  // TEXT.DAT, the file the first case locks.
  dir.Write("Heraldix.Cfg", MakeConfig([](ConfigRecord& c) {
              c.InboundOn = c.NewsOn = c.BirthdayOn = c.BirthdayScreenOn = 0;
              c.QuoteOn = 1;
            }));
  dir.Write("BIRTH.DAT", "");
  // One quote record of zero bytes, so TEXT.DAT is not empty though it holds no text.
  dir.Write("TEXT.DAT", std::string(sizeof(QuoteRecord), '\0'));
  dir.Write("LINE.DAT", "");
}

// An absolute path, because the programs run with the scratch directory as their working
// directory.
std::string Bin(const char* program) { return std::string(HX_BIN_DIR) + "/" + program; }

TEST(Errors, EachProgramSaysWhereAndWhy) {
  ScratchDirectory dir;
  const std::string d = dir.Path().string();
  const std::string nowhere = d + "/nowhere";
  // A piece of a regex, not plain text: the brackets of the message are escaped, as the dots of
  // file names are in the cases below.
  const std::string noDirectory = "No such file or directory \\(no directory " + nowhere + "\\)";
  // The system and the inputs written next are whole and readable, so in each run the failure
  // comes from the one thing the case spoils.
  WriteQuoteSystem(dir);
  dir.Write("quotes.txt", "A quote\n-- Someone\n");
  dir.Write("callers.csv", "Ada,1990-12-10\n");
  dir.Write("news.src", "{01-Jan-27} {Open again}\nThe board is back.\n");
  dir.Write("DOOR32.SYS", "2\r\n0\r\n38400\r\nBBS\r\n1\r\nAda\r\nada\r\n10\r\n30\r\n1\r\n1\r\n");
  fs::create_directory(dir.Path() / "run");
  fs::create_directory(dir.Path() / "doors");
  // Sets mode 0700 outright, whatever the umask gave the new directory.
  fs::permissions(dir.Path() / "doors", fs::perms::owner_all);
  fs::create_symlink(dir.Path() / "run", dir.Path() / "run-link");
  const std::vector<std::pair<std::string, std::string>> system = {
      {"HERALDIX", d}, {"FD", d}, {"HX_CONSOLE", "none"}, {"HX_RUNDIR", d + "/doors"}};
  std::vector<std::pair<std::string, std::string>> wrong = system;
  // Changes the first pair by position, so HERALDIX has to stay first in the list above. The other
  // variables still name directories that exist.
  wrong[0].second = nowhere;

  struct Case {
    const char* name;
    // Empty when nothing is locked and the fault lies in the environment instead.
    std::string unreadable;  // made mode 000 for the run
    ToolRun run;
    std::string err;  // standard error but the door's call log; a regex
  };
  // Stands for wording a case leaves open. It cannot run past a line end, so the number of lines
  // is still checked.
  const std::string sane = "[^\n]*";
  // The programs differ in what stops them. A symbolic link as run directory ends HxWatch, but the
  // door just reports it and goes on to its next fault, the missing Heraldix.Cfg, so that case
  // expects both messages in this order.
  const Case kCases[] = {
      {"the door, TEXT.DAT unreadable", "TEXT.DAT", {Bin("Heraldix"), {"0", "0", "30", "1"}, d, system},
       "Error: Text\\.Dat not found!!!\nHeraldix: " + d + "/TEXT\\.DAT: Permission denied\n"},
      {"the door, EXITINFO.BBS unreadable", "EXITINFO.BBS", {Bin("Heraldix"), {"0", "0", "30", "1"}, d, system},
       "Error: ExitInfo\\.Bbs file not found!!!\nHeraldix: " + d + "/EXITINFO\\.BBS: Permission denied\n"},
      {"the door, HERALDIX a wrong directory", "", {Bin("Heraldix"), {"0", "0", "30", "1"}, d, wrong},
       "Error: Heraldix\\.Cfg not found!!!\nHeraldix: " + nowhere + "/Heraldix\\.Cfg: " + noDirectory + "\n"},
      {"the door, its run directory a symbolic link", "",
       {Bin("Heraldix"), {"0", "0", "30", "1"}, d, {{"HERALDIX", nowhere}, {"HX_CONSOLE", "none"}, {"HX_RUNDIR", d + "/run-link"}}},
       "Heraldix: not watchable: the run directory " + d + "/run-link is a symbolic link \\(to " + d +
           "/run\\), not a directory of its own; the door runs on unwatched\\.\n"
           "Error: Heraldix\\.Cfg not found!!!\nHeraldix: " + nowhere + "/Heraldix\\.Cfg: " + noDirectory + "\n"},
      {"HxYester, Heraldix.Cfg unreadable", "Heraldix.Cfg", {Bin("HxYester"), {}, d, system},
       "Error: Heraldix\\.Cfg not found!!!\nHxYester: " + d + "/Heraldix\\.Cfg: Permission denied\n"},
      {"HxYester, HERALDIX a wrong directory", "", {Bin("HxYester"), {}, d, wrong},
       "Error: Heraldix\\.Cfg not found!!!\nHxYester: " + nowhere + "/Heraldix\\.Cfg: " + noDirectory + "\n"},
      {"HxSetup, Heraldix.Cfg unreadable", "Heraldix.Cfg", {Bin("HxSetup"), {}, d, system},
       "Error: Heraldix\\.Cfg cannot be read!!!\nHxSetup: " + d + "/Heraldix\\.Cfg: Permission denied\n"},
      {"HxWatch, its run directory unreadable", "run", {Bin("HxWatch"), {}, d, {{"HX_RUNDIR", d + "/run"}}},
       "HxWatch: the run directory " + d + "/run cannot be read: Permission denied\n"},
      {"HxWatch, its run directory a symbolic link", "", {Bin("HxWatch"), {}, d, {{"HX_RUNDIR", d + "/run-link"}}},
       "HxWatch: the run directory " + d + "/run-link is a symbolic link \\(to " + d +
           "/run\\), not a directory of its own\n"},
      {"HxQuotes, its input unreadable", "quotes.txt", {Bin("HxQuotes"), {"quotes.txt"}, d, system},
       "HxQuotes: quotes\\.txt: Permission denied\n"},
      {"HxQuotes, HERALDIX a wrong directory", "", {Bin("HxQuotes"), {"quotes.txt"}, d, wrong},
       "HxQuotes: " + nowhere + "/LINE\\.DAT" + sane + ": No such file or directory \\(no directory " + nowhere +
           "\\); nothing replaced\n"},
      {"HxBirthdays, its list unreadable", "callers.csv", {Bin("HxBirthdays"), {"callers.csv"}, d, system},
       "HxBirthdays: callers\\.csv: Permission denied\n"},
      {"HxBirthdays, HERALDIX a wrong directory", "", {Bin("HxBirthdays"), {"callers.csv"}, d, wrong},
       "HxBirthdays: warning: Heraldix\\.Cfg not found in " + nowhere + " \\(" + nowhere + "/Heraldix\\.Cfg: " +
           noDirectory + "\\); the birthdays of the day, as HxSetup's defaults say\n"
           "HxBirthdays: " + nowhere + "/BIRTH\\.DAT" + sane + ": " + noDirectory +
           "; nothing replaced; BIRTH\\.DAT is as it was\n"},
      {"HxNews, its news text unreadable", "news.src", {Bin("HxNews"), {"news.src"}, d, system},
       "HxNews: news\\.src: Permission denied\n"},
      {"HxNews, HERALDIX a wrong directory", "", {Bin("HxNews"), {"news.src"}, d, wrong},
       "HxNews: " + nowhere + "/News\\.Txt: " + noDirectory + "; nothing replaced\n"},
      {"HxDropFile, the drop file unreadable", "DOOR32.SYS", {Bin("HxDropFile"), {"DOOR32.SYS"}, d, system},
       "HxDropFile: " + sane + "DOOR32\\.SYS: Permission denied\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string file = d + "/" + c.unreadable;
    // The mode is changed just before the run and not while the files are written, because the
    // cases share one directory and need each other's files readable.
    if (!c.unreadable.empty()) chmod(file.c_str(), 0);
    const ToolResult r = RunTool(ModesHold(c.run));
    // Put back at once, before the checks, so that the next case starts from a whole system. A
    // directory needs its execute bit to be entered, hence 0700 for run and 0644 for the files.
    // Asking whether it is a directory works even at mode 000, since that depends on the parent's
    // mode.
    if (!c.unreadable.empty()) chmod(file.c_str(), fs::is_directory(file) ? 0700 : 0644);
    const std::string err = DoorRun::WithoutCallLog(r.Err);
    EXPECT_NE(r.ExitCode, 0);
    // regex_match must cover the whole text, so an extra line or a missing line end fails; a
    // search would let additional output through.
    EXPECT_TRUE(std::regex_match(err, std::regex(c.err))) << err;
  }
}

}  // namespace
