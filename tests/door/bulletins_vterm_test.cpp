// An independent terminal agrees with the sysop's mirror: the bytes an ANSI
// caller receives, fed to libvterm, give the same characters and colours on
// rows 1 to 23 as the door's own screen, drawn by its console in a tmux
// pane, at every prompt of the golden ANSI run: for a code page 437 caller
// (translated to UTF-8 for libvterm as a BBS host would), for a UTF-8
// caller (fed as received) and for a UTF-8 caller over telnet.
#include <poll.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bulletin_system.h"
#include "caller_terminal.h"
#include "cp437.h"
#include "local_tcp.h"
#include "shell_word.h"
#include "tmux.h"

namespace {

// What the caller's terminal shows of a telnet stream: the negotiations
// (IAC and two bytes) taken out, IAC IAC read as 255.
std::string WithoutTelnet(std::string_view wire) {
  std::string data;
  for (size_t i = 0; i < wire.size(); ++i) {
    if (wire[i] != '\xFF') {
      data += wire[i];
    } else if (i + 1 < wire.size() && wire[i + 1] == '\xFF') {
      data += wire[++i];
    } else {
      i += 2;
    }
  }
  return data;
}

enum class Wire { Cp437, Utf8, Utf8Telnet };

// Rows 1 to 23 of the pane and of a terminal fed with everything the caller
// has received agree; the console draws before every wait and the pane shows
// it a moment later, so the pane is read until it agrees or time is up.
bool SameScreens(TmuxSession& tmux, DoorRun& door, const std::string& where, Wire wire = Wire::Cp437) {
  CallerTerminal caller;
  if (wire == Wire::Cp437) caller.Feed(door.Received());
  else caller.FeedUtf8(wire == Wire::Utf8 ? door.Received() : WithoutTelnet(door.Received()));
  auto differing = [&](const TmuxSession::Screen& pane) {
    std::vector<int> rows;
    for (int row = 1; row <= 23; ++row) {
      if (!(PaneRow(pane, row) == caller.Row(row))) rows.push_back(row);
    }
    return rows;
  };
  if (tmux.WaitUntil([&] { return differing(tmux.CaptureCells()).empty(); }, 5000)) return true;
  const TmuxSession::Screen pane = tmux.CaptureCells();
  for (int row : differing(pane)) {
    ADD_FAILURE() << where << ", row " << row << "\n  mirror: " << Describe(PaneRow(pane, row))
                  << "\n  caller: " << Describe(caller.Row(row));
  }
  return false;
}

TEST(BulletinTerminal, CallerScreenMatchesTheSysopsMirror) {
  struct Case {
    const char* name;
    Wire wire;
    std::vector<std::pair<std::string, std::string>> env;
  };
  const Case kCases[] = {
      {"code page 437", Wire::Cp437, {}},
      {"UTF-8", Wire::Utf8, {{"HX_CHARSET", "utf-8"}}},
      {"UTF-8 over telnet", Wire::Utf8Telnet, {{"HX_CHARSET", "utf-8"}, {"HX_TELNET", "1"}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TmuxSession tmux("exec sleep 600");
    const std::string tty = tmux.Format("#{pane_tty}");
    ASSERT_FALSE(tty.empty());

    BulletinSystem system;
    system.ExtraEnv = {{"HX_CONSOLE", tty}, {"TERM", "tmux-256color"}};
    system.ExtraEnv.insert(system.ExtraEnv.end(), c.env.begin(), c.env.end());
    system.Write();
    DoorRun door(system.Options());
    ASSERT_TRUE(door.Started());

    std::string expected;
    int prompts = 0;
    for (const ScriptStep& step : LoadScript("ansi_full.script")) {
      expected += c.wire == Wire::Cp437 ? step.Expect : ScriptAsUtf8(step.Expect);
      if (step.Keys.empty()) break;
      ASSERT_TRUE(door.WaitFor(expected)) << FirstDifference(door.Received(), expected);
      ASSERT_TRUE(SameScreens(tmux, door, "prompt " + std::to_string(prompts), c.wire));
      ++prompts;
      door.Send(step.Keys);
    }
    EXPECT_EQ(prompts, 5);
    EXPECT_EQ(door.Wait(), 0);
  }
}

// A real UTF-8 terminal as the caller, on standard input and output as a
// BBS host's pty gives it (a tmux pane): HX_CHARSET=auto asks it, the
// terminal answers by itself, and the door's screens reach it in UTF-8.
TEST(BulletinTerminal, AutoFindsARealUtf8Terminal) {
  BulletinSystem system;
  system.ExtraEnv = {{"HX_CHARSET", "auto"}, {"HX_LINE", "stdio"}};
  system.Write();
  const DoorRun::Options run = system.Options();
  std::map<std::string, std::string> env(run.Env.begin(), run.Env.end());
  env["HX_CONSOLE"] = "none";
  for (const std::string& entry : FakeTimeEnvironment(run.FakeTime)) {
    env[entry.substr(0, entry.find('='))] = entry.substr(entry.find('=') + 1);
  }
  std::string command = ShellWord(HX_BIN_DIR "/Heraldix");
  for (const std::string& arg : run.Args) command += " " + arg;
  TmuxSession tmux(command + "; exec sleep 600", env, run.WorkDir);
  ASSERT_TRUE(tmux.WaitForText("Press a key"));
  const std::vector<std::string> pane = tmux.Capture();
  EXPECT_EQ(pane[0], Cp437ToUtf8(std::string(80, '\xCD')));
  EXPECT_NE(pane[16].find("Heraldix 2.1 \u25A0 Demo Board"), std::string::npos) << pane[16];
}

// A caller of 24 lines puts the frame row on row 23, the last row of the
// local window: drawing its column 80 must not scroll the sysop's screen,
// neither at start nor when the frame comes back after the greeting screen.
TEST(BulletinTerminal, FrameOnTheLastLocalRowScrollsNothing) {
  TmuxSession tmux("exec sleep 600");
  const std::string tty = tmux.Format("#{pane_tty}");
  ASSERT_FALSE(tty.empty());

  BulletinSystem system;
  system.Caller.ScreenLength = 24;
  system.ExtraEnv = {{"HX_CONSOLE", tty}, {"TERM", "tmux-256color"}};
  system.Write();
  DoorRun door(system.Options());
  ASSERT_TRUE(door.WaitFor("Press a key  \x1b[23;76H")) << Escaped(door.Received());
  ASSERT_TRUE(SameScreens(tmux, door, "section end"));
  const std::vector<std::string> pane = tmux.Capture();
  EXPECT_EQ(pane[0], Cp437ToUtf8(std::string(80, '\xCD')));
  EXPECT_NE(pane[22].find(" Heraldix 2.1 "), std::string::npos) << pane[22];
  EXPECT_NE(pane[22].find("Press a key"), std::string::npos) << pane[22];
  door.Send("w");  // W is no Pause key: the door keeps waiting
  door.Send("\x1b");
  ASSERT_TRUE(door.WaitFor("\x1b[2J\x1b[H\x1b[1;35mHappy birthday"));
  // The first news item fits its page and ends with the Pause prompt.
  ASSERT_TRUE(door.WaitFor("Last line.\r\n\x1b[23;40H\x1b[0;34;40m" + std::string(22, '\xCD') +
                           "\xB3 \x1b[1;33;44mPress a key  \x1b[23;76H"))
      << Escaped(door.Received());
  ASSERT_TRUE(SameScreens(tmux, door, "first news item"));
  EXPECT_EQ(tmux.Capture()[0], Cp437ToUtf8(std::string(80, '\xCD')));
  door.HangUp();
  EXPECT_EQ(door.Wait(), 0);
}

// A caller's own terminal on the line: it shows what it gets in the
// character set it reads, and answers what the door asks.
struct AnsweringTerminal {
  bool Utf8;
  CallerTerminal Screen;
  size_t Fed = 0;

  // Feeds what arrived since the last call; returns the terminal's answers.
  std::string Take(std::string_view received) {
    const std::string_view fresh = received.substr(Fed);
    Fed = received.size();
    if (Utf8) Screen.FeedUtf8(fresh);
    else Screen.Feed(fresh);
    return Screen.TakeAnswers();
  }
  std::string RowText(int row) const {
    std::string text;
    for (const SeenCell& cell : Screen.Row(row)) text += cell.Text;
    return text;
  }
};

// With HX_CHARSET unset, as a BBS leaves it, the door asks an ANSI caller's
// terminal what it reads, and each kind gets a frame it can draw: a UTF-8
// terminal the UTF-8 of the lines, a code page 437 one the bytes as they are.
TEST(BulletinTerminal, UnsetCharsetGivesEachTerminalAFrameItDraws) {
  struct Case {
    const char* name;
    bool utf8;
    std::string frameOnTheWire;
  };
  const Case kCases[] = {
      {"UTF-8 terminal", true, Cp437ToUtf8(std::string(80, '\xCD'))},
      {"code page 437 terminal", false, std::string(80, '\xCD')},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    BulletinSystem system;
    system.Write();
    DoorRun::Options options = system.Options();
    options.Charset.clear();
    DoorRun door(options);
    ASSERT_TRUE(door.WaitFor("\x1b[6n")) << Escaped(door.Received());
    AnsweringTerminal terminal{c.utf8};
    door.Send(terminal.Take(door.Received()));
    ASSERT_TRUE(door.WaitFor("Press a key")) << Escaped(door.Received());
    terminal.Take(door.Received());
    EXPECT_NE(door.Received().find(c.frameOnTheWire), std::string::npos) << Escaped(door.Received());
    EXPECT_EQ(terminal.RowText(1), Cp437ToUtf8(std::string(80, '\xCD')));
    EXPECT_NE(terminal.RowText(17).find("Heraldix 2.1 \u25A0 Demo Board"), std::string::npos)
        << terminal.RowText(17);
    door.HangUp();
    EXPECT_EQ(door.Wait(), 0);
  }
}

// ./run demo --telnet PORT is samples/demo.sh: a plain telnet client in a
// UTF-8 terminal gets the frame in UTF-8, with nothing set.
TEST(BulletinTerminal, DemoOverTelnetGivesAUtf8TerminalItsFrame) {
  const int port = FreeLocalPort();
  ASSERT_GT(port, 0);
  DoorRun demo({.Args = {HX_BIN_DIR, "--telnet", std::to_string(port)},
                .Caller = false,
                .Binary = HX_SOURCE_DIR "/samples/demo.sh",
                .Charset = ""});
  ASSERT_TRUE(demo.Started());
  // The demo's socat listens once it has copied the demo system: the
  // caller dials until it answers.
  int caller = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (caller < 0 && std::chrono::steady_clock::now() < deadline && !demo.Exited()) {
    caller = ConnectLocal(port);
    if (caller < 0) poll(nullptr, 0, 20);
  }
  ASSERT_GE(caller, 0) << demo.Stdout() << demo.Stderr();
  demo.AdoptCaller(caller);
  ASSERT_TRUE(demo.WaitFor("\x1b[6n")) << Escaped(demo.Received()) << demo.Stderr();
  AnsweringTerminal terminal{true};
  demo.Send(terminal.Take(WithoutTelnet(demo.Received())));
  ASSERT_TRUE(demo.WaitFor("Pause")) << Escaped(demo.Received()) << demo.Stderr();
  terminal.Take(WithoutTelnet(demo.Received()));
  EXPECT_EQ(terminal.RowText(1), Cp437ToUtf8(std::string(80, '\xCD')));
  demo.HangUp();
  EXPECT_EQ(demo.Wait(), 0) << demo.Stdout() << demo.Stderr();
}

}  // namespace
