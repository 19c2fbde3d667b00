// The door with its sysop console in a real terminal: a tmux pane of 80 x 25.
#include <algorithm>
#include <csignal>
#include <map>
#include <string>

#include "bulletin_system.h"
#include "cp437.h"
#include "door_run.h"
#include "scratch_directory.h"
#include "shell_word.h"
#include "tmux.h"
#include "gtest/gtest.h"

namespace {

struct ConsoleSystem {
  ScratchDirectory dir;
  ConsoleSystem(const ExitInfoFields& caller = {}) {
    dir.Write("EXITINFO.BBS", MakeExitInfo(caller));
    dir.Write("Heraldix.Cfg", MakeConfig([](ConfigRecord& c) {
                c.InboundOn = 0;
                c.NewsOn = 0;
                c.QuoteOn = 0;
                c.BirthdayOn = 0;
              }));
  }
  // The door's exit code goes to a file: tmux may mark the pane dead on the
  // terminal's end of file before it has the exit status.
  std::string Door(const std::string& args) const {
    return ShellWord(std::string(HX_BIN_DIR) + "/Heraldix") + " " + args + " 2>stderr.txt; echo $? > status.txt";
  }
  int ExitCode(TmuxSession& tmux) const {
    std::string code;
    tmux.WaitUntil([&] { return !(code = dir.Read("status.txt")).empty(); });
    return code.empty() ? -1 : std::atoi(code.c_str());
  }
  std::map<std::string, std::string> Env() const { return {{"HERALDIX", dir.Path().string()}}; }
};

TEST(DoorConsoleTest, TimeLimitTextIsDrawnInBrightRedAtTheTopLeft) {
  ConsoleSystem system;
  // Local mode with no time left: the first character the door writes ends it.
  TmuxSession tmux(system.Door("0 0 0 1"), system.Env(), system.dir.Path().string());
  ASSERT_TRUE(tmux.WaitForText("Time limit exceed..."));
  TmuxSession::Screen cells = tmux.CaptureCells();
  std::string row;
  for (int column = 0; column < 20; ++column) row += cells[0][column].Text;
  EXPECT_EQ(row, "Time limit exceed...");
  const TmuxSession::Cell& t = cells[0][0];
  EXPECT_TRUE(t.Fg == 9 || (t.Fg == 1 && t.Bold)) << "fg " << t.Fg << " bold " << t.Bold;
  EXPECT_EQ(system.ExitCode(tmux), 0);
  EXPECT_EQ(system.dir.Read("EXITINFO.BBS"), MakeExitInfo());
}

TEST(DoorConsoleTest, ErrorTextIsShownOnTheConsole) {
  ConsoleSystem system({.ScreenLength = 12});
  TmuxSession tmux(system.Door("1 2400 30 1"), system.Env(), system.dir.Path().string());
  ASSERT_TRUE(tmux.WaitForText("Error: Screen Length too small!!!"));
  EXPECT_EQ(tmux.Capture()[0].rfind("Error: Screen Length too small!!!", 0), 0u);
  EXPECT_EQ(system.ExitCode(tmux), 1);
  // The console showed it; standard error, a file here, has where and why
  // and the call log's end.
  const std::string err = system.dir.Read("stderr.txt");
  const size_t end = err.find('\n') + 1;
  EXPECT_EQ(err.substr(0, end), "Heraldix: " + (system.dir / "EXITINFO.BBS") +
                                    ": the caller's screen length is 12 lines, fewer than 13\n");
  EXPECT_EQ(DoorRun::CallLogEntry(err.substr(end, err.find('\n', end) - end)), "node 1 call end: error, 0 minutes, exit 1")
      << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
}

// Standard error on the console's own terminal: no line of the call log
// lands on the sysop's screen, during the call or after it.
TEST(DoorConsoleTest, NoCallLogOnTheConsolesTerminal) {
  ConsoleSystem system;
  WriteBirthdayPauseSystem(system.dir);
  TmuxSession tmux(ShellWord(std::string(HX_BIN_DIR) + "/Heraldix") + " 0 0 30 1; echo $? > status.txt; echo ended; sleep 60",
                   system.Env(), system.dir.Path().string());
  ASSERT_TRUE(tmux.WaitForText("Pause"));
  tmux.SendKeys({"Enter"});
  EXPECT_EQ(system.ExitCode(tmux), 0);
  ASSERT_TRUE(tmux.WaitForText("ended"));
  const std::string screen = tmux.CaptureText();
  EXPECT_EQ(screen.find("call start"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("call end"), std::string::npos) << screen;
}

// A reason that comes during the call, with standard error on the console's
// own terminal: held until the console has given the terminal back, then
// written below the last frame, not drawn over.
TEST(DoorConsoleTest, AReasonDuringTheCallComesAfterTheConsoleOnItsTerminal) {
  QuietSystem system;
  system.Config.InboundOn = 1;
  system.Write();
  const std::map<std::string, std::string> env = {{"HERALDIX", system.SystemDir()}, {"FD", system.MailerDir()}};
  // No file may grow: the caller is not logged in LastCall.Fd.
  TmuxSession tmux("ulimit -f 0; " + ShellWord(std::string(HX_BIN_DIR) + "/Heraldix") +
                       " 0 0 30 1; echo ended; exec sleep 600",
                   env, system.WorkDir());
  ASSERT_TRUE(tmux.WaitForText("ended"));
  std::string screen;  // the rows joined, so a line wrapped at the edge reads whole
  for (std::string row : tmux.Capture()) screen += row.append(80 - std::min<size_t>(row.size(), 80), ' ');
  EXPECT_NE(screen.find("Heraldix: " + system.MailerDir() + "/LastCall.Fd: past the file-size limit (ulimit -f)"),
            std::string::npos)
      << tmux.CaptureText();
}

// A terminal made smaller and then larger again is drawn whole as soon as it
// has its size back, while the door waits at a prompt and nothing changes.
TEST(DoorConsoleTest, AResizedTerminalIsRedrawnWhileTheDoorWaits) {
  ConsoleSystem system;
  WriteBirthdayPauseSystem(system.dir);
  TmuxSession tmux(system.Door("0 0 30 1"), system.Env(), system.dir.Path().string());
  ASSERT_TRUE(tmux.WaitForText("Pause"));
  ASSERT_TRUE(tmux.WaitUntil([&] { return tmux.Capture()[24].find("[F9]=Help") != std::string::npos; }));
  tmux.Resize(60, 12);
  tmux.Resize(80, 25);
  EXPECT_TRUE(tmux.WaitUntil([&] {
    const std::vector<std::string> rows = tmux.Capture();
    return rows[24].find("[F9]=Help") != std::string::npos && rows[22].find("Pause") != std::string::npos;
  })) << tmux.CaptureText();
  tmux.SendKeys({"Enter"});
  EXPECT_EQ(system.ExitCode(tmux), 0);
}

// A terminal whose type cannot be drawn on: the door runs headless and says
// why on standard error, and its error texts follow there.
TEST(DoorConsoleTest, AnUnknownTerminalTypeIsNamedAndTheDoorRunsHeadless) {
  ConsoleSystem system({.ScreenLength = 12});
  TmuxSession tmux("TERM=nosuchterm " + system.Door("1 2400 30 1"), system.Env(), system.dir.Path().string());
  EXPECT_EQ(system.ExitCode(tmux), 1);
  const std::string err = system.dir.Read("stderr.txt");
  EXPECT_EQ(err.rfind("Heraldix: running without a local console: ", 0), 0u) << err;
  EXPECT_NE(err.find("nosuchterm"), std::string::npos) << err;
  EXPECT_NE(err.find("\nError: Screen Length too small!!!\n"), std::string::npos) << err;
}

}  // namespace

namespace {

std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[512];
  while (pipe && fgets(buffer, sizeof buffer, pipe)) out += buffer;
  if (pipe) pclose(pipe);
  return out;
}

TEST(DoorConsoleTest, EscapeSequencesInTextNeverReachTheSysopsTerminal) {
  // A configuration name that would retitle and clear the terminal and turn
  // it red: the console shows its bytes as glyphs in the error text.
  ConsoleSystem system;
  TmuxSession tmux(system.Door("1 2400 30 1 \"$(printf '\\033]2;HACKED\\007\\033[2J\\033[31mRED')\""),
                   system.Env(), system.dir.Path().string());
  ASSERT_TRUE(tmux.WaitForText("not found!!!"));
  std::string row = tmux.Capture()[0];
  EXPECT_NE(row.find("]2;HACKED"), std::string::npos) << row;
  EXPECT_NE(row.find("[31mRED"), std::string::npos) << row;
  EXPECT_NE(tmux.Format("#{pane_title}"), "HACKED");
  TmuxSession::Screen cells = tmux.CaptureCells();
  size_t red = 0;
  for (size_t column = 0; column < cells[0].size(); ++column) {
    if (cells[0][column].Text == "R") red = column;
  }
  ASSERT_GT(red, 0u);
  EXPECT_NE(cells[0][red].Fg, 1);
  EXPECT_NE(cells[0][red].Fg, 9);
  EXPECT_EQ(system.ExitCode(tmux), 1);
}

TEST(DoorConsoleTest, TerminalLineOnStdioIsRawForTheRunAndRestoredAfter) {
  // The pane is the caller's terminal, as under a BBS that runs its doors on a pty.
  ConsoleSystem system;
  std::map<std::string, std::string> env = system.Env();
  env["HX_LINE"] = "stdio";
  TmuxSession tmux("stty -g > before.txt; " + system.Door("1 2400 0 1") + "; stty -g > after.txt; exec sleep 600",
                   env, system.dir.Path().string());
  ASSERT_TRUE(tmux.WaitForText("Time limit exceed..."));
  std::string during = Shell("stty -F " + tmux.Format("#{pane_tty}") + " -a");
  EXPECT_NE(during.find("-icanon"), std::string::npos) << during;
  EXPECT_NE(during.find("-echo "), std::string::npos) << during;
  EXPECT_NE(during.find("-opost"), std::string::npos) << during;
  EXPECT_EQ(system.ExitCode(tmux), 0);
  ASSERT_TRUE(tmux.WaitUntil([&] { return !system.dir.Read("after.txt").empty(); }));
  EXPECT_EQ(system.dir.Read("after.txt"), system.dir.Read("before.txt"));
}

TEST(DoorConsoleTest, TerminalLineIsRestoredWhenASignalKillsTheDoor) {
  ConsoleSystem system;
  std::map<std::string, std::string> env = system.Env();
  env["HX_LINE"] = "stdio";
  const std::string door = ShellWord(std::string(HX_BIN_DIR) + "/Heraldix") + " 1 2400 0 1";
  TmuxSession tmux("stty -g > before.txt; sh -c " + ShellWord("echo $$ > pid.txt; exec " + door) +
                       "; stty -g > after.txt; exec sleep 600",
                   env, system.dir.Path().string());
  ASSERT_TRUE(tmux.WaitForText("Time limit exceed..."));  // the door waits 1500 ms here
  const int pid = std::atoi(system.dir.Read("pid.txt").c_str());
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGQUIT), 0);
  ASSERT_TRUE(tmux.WaitUntil([&] { return !system.dir.Read("after.txt").empty(); }));
  EXPECT_EQ(system.dir.Read("after.txt"), system.dir.Read("before.txt"));
  EXPECT_EQ(system.dir.Read("EXITINFO.BBS"), MakeExitInfo());  // a killed door writes nothing back
}

// The door loads its character type itself: in a UTF-8 terminal its
// console draws the frame's line characters, under the sysop's UTF-8
// locale and under one that is not UTF-8, where it takes C.UTF-8.
TEST(DoorConsoleTest, LineCharactersAreDrawnInAUtf8TerminalWhateverTheLocale) {
  for (const char* locale : {"LANG=C.UTF-8", "LC_ALL=POSIX"}) {
    SCOPED_TRACE(locale);
    BulletinSystem system;
    system.Write();
    const DoorRun::Options run = system.Options();
    const std::map<std::string, std::string> env(run.Env.begin(), run.Env.end());
    TmuxSession tmux(std::string("env -u LANG -u LC_ALL -u LC_CTYPE ") + locale + " " +
                         ShellWord(std::string(HX_BIN_DIR) + "/Heraldix") + " 0 0 45 1; exec sleep 600",
                     env, run.WorkDir);
    ASSERT_TRUE(tmux.WaitForText("Press a key")) << tmux.CaptureText();
    const std::string screen = tmux.CaptureText();
    EXPECT_NE(screen.find(Cp437ToUtf8("\xCD\xCD[ Heraldix 2.1 \xFE Demo Board ]\xCD\xCD")), std::string::npos)
        << screen;
    EXPECT_NE(screen.find(Cp437ToUtf8(std::string(15, '\xC4'))), std::string::npos) << screen;
  }
}

// A terminal smaller than 80 x 25 shows the console's top left part, the
// last status row first to go: the door says so once and the call goes on.
// Standard error to a file (a log) has it at once; standard error on the
// console's own terminal has it below the last frame, after the call (the
// console would draw over it before).
TEST(DoorConsoleTest, ASmallTerminalIsNamedOnceAndTheCallGoesOn) {
  const std::string notice = "Heraldix needs a terminal of at least 80 x 25; this one is 80 x 24.";
  const auto count = [&notice](const std::string& text) {
    size_t n = 0;
    for (size_t at = text.find(notice); at != std::string::npos; at = text.find(notice, at + 1)) ++n;
    return n;
  };
  const std::string small = "stty rows 24 cols 80; ";
  {
    SCOPED_TRACE("standard error to a file");
    ConsoleSystem system;
    WriteBirthdayPauseSystem(system.dir);
    TmuxSession tmux(small + system.Door("0 0 30 1"), system.Env(), system.dir.Path().string());
    ASSERT_TRUE(tmux.WaitForText("Pause"));
    EXPECT_TRUE(tmux.WaitUntil([&] { return count(system.dir.Read("stderr.txt")) > 0; }))
        << system.dir.Read("stderr.txt");
    tmux.SendKeys({"Enter"});
    EXPECT_EQ(system.ExitCode(tmux), 0);
    EXPECT_EQ(count(system.dir.Read("stderr.txt")), 1u) << system.dir.Read("stderr.txt");
  }
  {
    SCOPED_TRACE("standard error on the console's terminal");
    ConsoleSystem system;
    WriteBirthdayPauseSystem(system.dir);
    TmuxSession tmux(small + ShellWord(HX_BIN_DIR "/Heraldix") + " 0 0 30 1; echo $? > status.txt; exec sleep 600", system.Env(),
                     system.dir.Path().string());
    ASSERT_TRUE(tmux.WaitForText("Pause"));
    tmux.SendKeys({"Enter"});
    EXPECT_EQ(system.ExitCode(tmux), 0);
    EXPECT_TRUE(tmux.WaitForText(notice)) << tmux.CaptureText();
    EXPECT_EQ(count(tmux.CaptureText()), 1u) << tmux.CaptureText();
  }
}

}  // namespace
