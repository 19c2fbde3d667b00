// HxYester on the sysop's terminal: a tmux pane of 80 x 25. The pane keeps
// the frame the console leaves on the normal screen when it ends, so the test
// reads where each message stood.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <string>

#include "fake_time.h"
#include "shell_word.h"
#include "tmux.h"
#include "yester_harness.h"

namespace {

constexpr const char* kWhen = "1994-09-05 08:00:00";

// The pane's command: HxYester at the fixed date (its process id into the
// file "pid"; its standard error, where the reasons go, into "stderr"), its
// exit code into a file, then the shell stays so the pane keeps its lines. Before it starts, the pane may wait on a FIFO (so a key
// can be typed ahead).
std::string Command(const YesterSystem& sys, const std::string& beforeStart = "",
                    const std::string& afterEnd = "") {
  std::string faked = "env";
  for (const std::string& entry : FakeTimeEnvironment(kWhen)) faked += " " + ShellWord(entry);
  return beforeStart + faked + " sh -c " +
         ShellWord("echo $$ > " + ShellWord(sys.Dir / "pid") + "; exec " + ShellWord(YesterBinary()) + " 2>" + ShellWord(sys.Dir / "stderr")) +
         "; echo $? > " + ShellWord(sys.Dir / "rc") + "; " + afterEnd + "exec sleep 600";
}

std::map<std::string, std::string> PaneEnv(const YesterSystem& sys) {
  std::map<std::string, std::string> env(sys.Env.begin(), sys.Env.end());
  env["TZ"] = "UTC";
  return env;
}

// Waits for the exit code file; -1 when the run did not end.
int WaitForExitCode(TmuxSession& pane, const YesterSystem& sys) {
  std::string rc;
  pane.WaitUntil([&] {
    rc = sys.Dir.Read("rc");
    return !rc.empty() && rc.back() == '\n';
  }, 20000);
  return rc.empty() ? -1 : std::atoi(rc.c_str());
}

std::string Trimmed(std::string line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// Each message row given; every other row blank.
void ExpectRows(const std::vector<std::string>& screen, const std::map<int, std::string>& rows) {
  for (int row = 1; row <= TmuxSession::Rows; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    auto it = rows.find(row);
    EXPECT_EQ(Trimmed(screen[row - 1]), it == rows.end() ? "" : it->second);
  }
}

const std::string kBanner =
    " HxYester 2.1  -  Yesterday callers report for Heraldix  -  The Heraldix project";

TEST(YesterScreen, ACompleteRunDrawsThePreviewAndLeavesTheThreeMessages) {
  YesterSystem sys;
  sys.WriteConfig();
  sys.WriteHistory({Entry(1994, 9, 4, 10, 15, "Anna Lindqvist")});
  TmuxSession pane(Command(sys), PaneEnv(sys));

  // During the wait after the ANSI stage the preview (rows 10 to 25) shows
  // the report as the interpreter drew it: the form feed as its glyph, the
  // red box, and the caller's name in bright cyan on row 20.
  TmuxSession::Screen preview;
  ASSERT_TRUE(pane.WaitUntil([&] {
    preview = pane.CaptureCells();
    const auto& name = preview[19][0];
    return name.Text == "A" && (name.Fg == 14 || (name.Fg == 6 && name.Bold));
  })) << pane.CaptureText();
  EXPECT_EQ(preview[9][0].Text, "\u2640");
  EXPECT_EQ(preview[10][0].Text, "\u250C");  // the box's corner, on red
  EXPECT_EQ(preview[10][0].Bg, 1);

  ASSERT_EQ(WaitForExitCode(pane, sys), 0);
  ExpectRows(pane.Capture(), {{1, Trimmed(kBanner)},
                              {3, "      Creating Yesterda.Ans ..."},
                              {5, "      Creating Yesterda.Asc ..."},
                              {7, "      Successful ..."}});
  const auto cells = pane.CaptureCells();
  EXPECT_EQ(cells[0][1].Fg, 0);  // black on light grey
  EXPECT_EQ(cells[0][1].Bg, 7);
  const auto& status = cells[2][6];  // light green
  EXPECT_TRUE(status.Fg == 10 || (status.Fg == 2 && status.Bold)) << status.Fg;
}

TEST(YesterScreen, MessagesStandWhereTheirStageShowsThem) {
  struct Case {
    const char* name;
    std::function<void(YesterSystem&)> arrange;
    std::map<int, std::string> rows;
  };
  const std::string bar = std::string(75, ' ') + "ANSI";
  const Case kCases[] = {
      {"before the layout: the cleared screen",
       [](YesterSystem& s) { s.Env.erase("HERALDIX"); },
       {{2, "Heraldix environment variable not found..."}}},
      {"the configuration: the cleared screen",
       [](YesterSystem& s) { s.WriteConfig("Other.Cfg"); },
       {{2, "Error: Heraldix.Cfg not found!!!"}}},
      {"a configuration shorter than a record: the cleared screen",
       [](YesterSystem& s) { s.Dir.Write("hx/Heraldix.Cfg", "short"); },
       {{2, "Error: Disk read error in Heraldix.Cfg!!!"}}},
      {"the report file: the whole screen",
       [](YesterSystem& s) { s.Config.TxtFilesDir.Assign("C:\\NOWHERE\\"); s.WriteConfig(); },
       {{2, "Error: Cannot open C:\\NOWHERE\\Yesterda.Ans!!!"}}},
      {"the mailer: the preview window, under the status area and the bar",
       [](YesterSystem& s) { s.WriteConfig(); s.Env.erase("FD"); },
       {{1, Trimmed(kBanner)}, {3, "      Creating Yesterda.Ans ..."}, {9, bar},
        {11, "FD environment variable not found..."}}},
      {"the history file: the preview window",
       [](YesterSystem& s) { s.WriteConfig(); },
       {{1, Trimmed(kBanner)}, {3, "      Creating Yesterda.Ans ..."}, {9, bar},
        {11, "InBound.His not found or locked"}}},
      {"a fragment of a record: the preview window too",
       [](YesterSystem& s) { s.WriteConfig(); s.WriteHistory({}, "short"); },
       {{1, Trimmed(kBanner)}, {3, "      Creating Yesterda.Ans ..."}, {9, bar},
        {11, "Error: Disk read error in InBound.His!!!"}}},
      {"the plain copy: the whole screen",
       [](YesterSystem& s) {
         s.WriteConfig();
         s.WriteHistory({});
         std::filesystem::create_directories(s.Dir.Path() / "txt/Yesterda.Asc");
       },
       {{2, "Error: Cannot open C:\\TXT\\Yesterda.Asc!!!"}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    YesterSystem sys;
    c.arrange(sys);
    TmuxSession pane(Command(sys), PaneEnv(sys));
    EXPECT_NE(WaitForExitCode(pane, sys), 0);
    ExpectRows(pane.Capture(), c.rows);
    // With the screen kept, the reason still reaches standard error.
    EXPECT_TRUE(sys.Dir.Read("stderr").starts_with("HxYester: ")) << sys.Dir.Read("stderr");
  }
}

// A key typed before the run waits in the terminal: the first report
// character finds it. The report holds that one character and the key is
// still there for the shell that runs next.
TEST(YesterScreen, AKeyWaitingAtTheFirstCharacterAbortsAndIsLeftUnread) {
  YesterSystem sys;
  sys.WriteConfig();
  sys.WriteHistory({Entry(1994, 9, 4, 10, 15, "Anna Lindqvist")});
  const std::string fifo = sys.Dir / "start";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  TmuxSession pane(Command(sys, "cat " + ShellWord(fifo) + " >/dev/null; ",
                           "IFS= read -r key; echo \"[$key]\" > " + ShellWord(sys.Dir / "left") + "; "),
                   PaneEnv(sys));
  pane.SendText("q");
  ASSERT_TRUE(pane.WaitForText("q"));  // echoed: the key is in the terminal's queue
  // The FIFO opens for writing once the pane's cat has it open for reading.
  int start = -1;
  ASSERT_TRUE(pane.WaitUntil([&] { return (start = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }));
  close(start);

  ASSERT_EQ(WaitForExitCode(pane, sys), 1);
  // The key typed ahead was echoed on the normal screen before the run; the
  // frame left behind follows it.
  ExpectRows(pane.Capture(), {{1, "q"}, {2, "Operation aborted!!!"}});
  // An aborted report is not put in place, and nothing of it is left.
  EXPECT_TRUE(std::filesystem::is_empty(sys.Dir / "txt"));

  pane.SendKeys({"Enter"});
  ASSERT_TRUE(pane.WaitUntil([&] { return !sys.Dir.Read("left").empty(); }));
  EXPECT_EQ(sys.Dir.Read("left"), "[q]\n");
}

// A key typed during the wait after the ANSI stage is waiting when the copy
// writes its first character: the copy stops there, after the form feed,
// and the ANSI file, already in place, stays whole. The program is held while the key is typed,
// so the wait cannot run out before the key is in the terminal's queue.
TEST(YesterScreen, AKeyTypedDuringTheWaitStopsTheCopyAtItsFirstCharacter) {
  YesterSystem sys;
  sys.WriteConfig();
  sys.WriteHistory({Entry(1994, 9, 4, 10, 15, "Anna Lindqvist")});
  TmuxSession pane(Command(sys), PaneEnv(sys));
  // The caller line (row 20) is drawn whole only before the wait.
  ASSERT_TRUE(pane.WaitUntil([&] {
    const auto rows = pane.Capture();
    return rows[8].find("ANSI") != std::string::npos && rows[19].find("2400") != std::string::npos;
  })) << pane.CaptureText();
  const pid_t pid = std::atoi(sys.Dir.Read("pid").c_str());
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  struct Resume {  // a failed assertion leaves no stopped process behind
    pid_t pid;
    ~Resume() { kill(pid, SIGCONT); }
  } resume{pid};
  ASSERT_FALSE(std::filesystem::exists(sys.Dir / "txt/Yesterda.Asc")) << "the wait was over";
  pane.SendText("x");
  const int terminal = open(("/proc/" + std::to_string(pid) + "/fd/0").c_str(), O_RDONLY | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  int queued = 0;
  EXPECT_TRUE(pane.WaitUntil([&] { return ioctl(terminal, FIONREAD, &queued) == 0 && queued > 0; }));
  close(terminal);
  ASSERT_EQ(kill(resume.pid, SIGCONT), 0);

  ASSERT_EQ(WaitForExitCode(pane, sys), 1);
  ExpectRows(pane.Capture(), {{2, "Operation aborted!!!"}});
  EXPECT_FALSE(std::filesystem::exists(sys.Dir / "txt/Yesterda.Asc"));
  EXPECT_TRUE(sys.Ans().ends_with("     1   2400 \n\r"));
}

// The operator presses a key while the preview is drawing: the run stops in
// whichever stage it has reached, before the plain copy is complete.
TEST(YesterScreen, AKeyPressedWhileThePreviewDrawsAborts) {
  YesterSystem sys;
  sys.WriteConfig();
  std::vector<InboundHistoryRecord> many;
  for (int i = 0; i < 20000; ++i) many.push_back(Entry(1994, 9, 4, i % 24, i % 60, "Caller " + std::to_string(i)));
  sys.WriteHistory(many);
  TmuxSession pane(Command(sys), PaneEnv(sys));
  ASSERT_TRUE(pane.WaitForText("Creating Yesterda.Ans ..."));
  pane.SendText(" ");

  ASSERT_EQ(WaitForExitCode(pane, sys), 1);
  ExpectRows(pane.Capture(), {{2, "Operation aborted!!!"}});
  EXPECT_EQ(sys.Asc().find("Caller 19999"), std::string::npos);
}

}  // namespace
