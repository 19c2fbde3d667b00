// HxWatch end to end: the real door runs headless with a caller on a socket
// pair, as under a BBS, and build/bin/HxWatch attaches to it from a tmux
// pane of 80 x 25; the test presses the sysop's keys in that pane, plays the
// caller, and reads the pane and what the caller received.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bulletin_system.h"
#include "caller_terminal.h"
#include "door_run.h"
#include "scratch_directory.h"
#include "shell_word.h"
#include "tmux.h"
#include "tool_run.h"
#include "watch_fixture.h"

namespace {

// Every cell of two panes, and their cursors, agree.
bool SamePanes(TmuxSession& a, TmuxSession& b) {
  if (a.Format("#{cursor_x},#{cursor_y}") != b.Format("#{cursor_x},#{cursor_y}")) return false;
  const TmuxSession::Screen left = a.CaptureCells(), right = b.CaptureCells();
  for (int row = 1; row <= TmuxSession::Rows; ++row) {
    if (!(PaneRow(left, row) == PaneRow(right, row))) return false;
  }
  return true;
}

// Rows 1 to 23 of a pane agree with a terminal fed what the caller received.
bool PaneShowsTheCallersScreen(TmuxSession& pane, DoorRun& door) {
  CallerTerminal caller;
  caller.Feed(door.Received());
  const TmuxSession::Screen cells = pane.CaptureCells();
  for (int row = 1; row <= 23; ++row) {
    if (!(PaneRow(cells, row) == caller.Row(row))) return false;
  }
  return true;
}

TEST(WatchEndToEnd, TheWatcherShowsWhatTheConsoleShowsAndTheCallerSees) {
  RunDirectory run;
  TmuxSession console("exec sleep 600");
  BulletinSystem system;
  system.ExtraEnv = {{"HX_CONSOLE", console.Format("#{pane_tty}")}, {"TERM", "tmux-256color"},
                     {"HX_RUNDIR", run.Path()}};
  system.Write();
  DoorRun door(system.Options());
  std::unique_ptr<WatchPane> watcher;

  // The watcher attaches at the first prompt and follows the door from there.
  std::string mismatch;
  const int prompts = PlayScript(
      door, "ansi_full.script",
      [&](int prompt) {
        if (!watcher) {
          watcher = std::make_unique<WatchPane>(run, "1");
          if (!watcher->Attached()) return false;
        }
        const bool same = watcher->Pane().WaitUntil([&] {
          return SamePanes(watcher->Pane(), console) && PaneShowsTheCallersScreen(watcher->Pane(), door);
        });
        EXPECT_TRUE(same) << "prompt " << prompt << ", watcher:\n"
                          << watcher->Pane().CaptureText() << "console:\n"
                          << console.CaptureText();
        return same;
      },
      mismatch);
  EXPECT_EQ(mismatch, "");
  EXPECT_EQ(prompts, 5);
  EXPECT_EQ(door.Wait(), 0);
  ASSERT_TRUE(watcher);
  EXPECT_TRUE(watcher->Pane().WaitForText("Node 1: the door has ended.")) << watcher->Pane().CaptureText();
  EXPECT_EQ(watcher->ExitCode(), 0);
}

TEST(WatchEndToEnd, TheWatchersKeysAreTheLocalKeyboards) {
  RunDirectory run;
  ProbeDoor probe(run, 1);
  DoorRun& door = probe.Door();
  ASSERT_TRUE(door.WaitFor("Ready: "));
  WatchPane watcher(run, "1");
  ASSERT_TRUE(watcher.Attached()) << watcher.Pane().CaptureText();
  TmuxSession& pane = watcher.Pane();

  pane.SendKeys({"F9"});
  EXPECT_TRUE(watcher.Row24Starts("ALT: [C]hat  [H]angup  [J]Shell")) << pane.CaptureText();
  pane.SendKeys({"F10"});
  EXPECT_TRUE(pane.WaitUntil([&] {
    const std::vector<std::string> rows = pane.Capture();
    return rows[23] == std::string(80, ' ') && rows[24] == std::string(80, ' ');
  })) << pane.CaptureText();
  pane.SendKeys({"Up"});  // a minute given, and page 1 back
  EXPECT_TRUE(pane.WaitUntil([&] { return pane.Capture()[24].rfind("Security: 100  Time: 31", 0) == 0; }))
      << pane.CaptureText();

  // The local side of a prompt: the watcher's Enter answers it.
  pane.SendKeys({"Enter"});
  ASSERT_TRUE(door.WaitFor("Ready: \n\rReady: "));

  // A chat both ways; only the sysop's Escape ends it.
  pane.SendKeys({"M-c"});
  ASSERT_TRUE(door.WaitFor(Esc + "[2J" + Esc + "[H" + Esc + "[0;1;37mBegin Chat Mode...\n\r" + Esc + "[36m"));
  pane.SendText("Hello");
  ASSERT_TRUE(door.WaitFor("[36mHello"));
  door.Send("hi there");
  EXPECT_TRUE(pane.WaitForText("Hellohi there")) << pane.CaptureText();
  pane.SendKeys({"Escape"});
  ASSERT_TRUE(door.WaitFor("End Chat Mode..."));
  door.Send("\r");

  // Alt-H ends the call; the minute given is in EXITINFO.BBS.
  pane.SendKeys({"M-h"});
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_EQ(probe.UsedMinutes(), 12 - 1);
  EXPECT_TRUE(pane.WaitForText("Node 1: the door has ended.")) << pane.CaptureText();
  EXPECT_EQ(watcher.ExitCode(), 0);
}

// The shell runs in the watcher's terminal and directory; the caller sees
// the shell's texts of the door, and the door waits until the shell ends,
// or until the watcher dies in it.
TEST(WatchEndToEnd, AltJRunsTheShellInTheWatchersTerminalUntilItEndsOrTheWatcherDies) {
  RunDirectory run;
  ProbeDoor probe(run, 1);
  DoorRun& door = probe.Door();
  ScratchDirectory tools;
  const std::string script = ShellScript(tools, "echo \"$#:$(pwd)\" > ran.txt\necho 'in the shell'\nread line\n");
  ASSERT_TRUE(probe.Ready());
  WatchPane watcher(run, "1", {{"COMSPEC", script}});
  ASSERT_TRUE(watcher.Attached());
  TmuxSession& pane = watcher.Pane();

  pane.SendKeys({"M-j"});
  ASSERT_TRUE(door.WaitFor(Esc + "[2J" + Esc + "[H" + Esc + "[0;1;37mBegin Shell to DOS...\n\r"));
  ASSERT_TRUE(pane.WaitForText("in the shell")) << pane.CaptureText();
  EXPECT_EQ(watcher.Work().Read("ran.txt"), "0:" + watcher.Work().Path().string() + "\n");
  EXPECT_EQ(door.Received().find("Returning"), std::string::npos);  // the door waits for the shell
  pane.SendKeys({"Enter"});
  const std::string returning = "Begin Shell to DOS...\n\r" + Esc + "[0;1;37mReturning... \n\r\n\rPress [" + Esc +
                                "[0;1;32mEnter" + Esc + "[37m] to continue...";
  ASSERT_TRUE(door.WaitFor(returning));
  EXPECT_TRUE(pane.WaitForText("Returning...")) << pane.CaptureText();

  // Again, and the watcher is killed in its shell: that ends the shell.
  const size_t first = door.Received().size();
  std::filesystem::remove(watcher.Work() / "ran.txt");
  pane.SendKeys({"M-j"});
  ASSERT_TRUE(pane.WaitUntil([&] { return !watcher.Work().Read("ran.txt").empty(); }));
  ASSERT_EQ(kill(watcher.Pid(), SIGKILL), 0);
  EXPECT_TRUE(door.WaitFor(door.Received().substr(0, first) + Esc + "[2J" + Esc + "[H" + Esc + "[0;1;37m" + returning))
      << Escaped(door.Received().substr(first));
  door.Send("\r");
  EXPECT_EQ(probe.Quit(), 0);
}

TEST(WatchEndToEnd, CtrlRightBracketDetachesAndASecondWatcherAttaches) {
  RunDirectory run;
  ProbeDoor probe(run, 1);
  DoorRun& door = probe.Door();
  ASSERT_TRUE(door.WaitFor("Ready: "));
  WatchPane first(run, "1");
  ASSERT_TRUE(first.Attached());
  first.Pane().SendKeys({"C-]"});
  EXPECT_TRUE(first.Pane().WaitForText("Detached from node 1; the door goes on.")) << first.Pane().CaptureText();
  EXPECT_EQ(first.ExitCode(), 0);

  door.Send("\r");  // the door went on
  ASSERT_TRUE(door.WaitFor("Ready: \n\rReady: "));
  WatchPane second(run, "1");
  ASSERT_TRUE(second.Attached()) << second.Pane().CaptureText();
  EXPECT_TRUE(second.Pane().WaitUntil([&] { return second.Pane().Capture()[1].rfind("Ready: ", 0) == 0; }))
      << second.Pane().CaptureText();
  door.Send("Q");
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_TRUE(second.Pane().WaitForText("Node 1: the door has ended."));
  EXPECT_EQ(second.ExitCode(), 0);
}

ToolResult ListDoors(const RunDirectory& run) {
  return RunTool({.Program = std::string(HX_BIN_DIR) + "/HxWatch",
                  .Environment = {{"HX_RUNDIR", run.Path()}, {"TZ", "UTC"}}});
}

// A socket file whose door is gone, as a killed door leaves it.
void LeaveStaleSocket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(fd, 1), 0);
  close(fd);
}

TEST(WatchEndToEnd, TheListingShowsEveryRunningDoorAndSkipsStaleSockets) {
  RunDirectory run;
  ToolResult none = ListDoors(run);
  EXPECT_EQ(none.ExitCode, 0);
  EXPECT_EQ(none.Out, "No door is running.\n");

  LeaveStaleSocket(run.Dir / "node7.sock");
  ProbeDoor one(run, 1, {{"TZ", "UTC"}});
  ProbeDoor two(run, 2, {{"TZ", "UTC"}});
  ASSERT_TRUE(one.Ready());
  ASSERT_TRUE(two.Ready());
  ToolResult listing = ListDoors(run);
  EXPECT_EQ(listing.ExitCode, 0) << listing.Err;
  EXPECT_EQ(listing.Out,
            "Node 1: Ada Marlow of Port Avery, ANSI, 30 minutes left, since 2026-12-22 12:00, 0 watching\n"
            "Node 2: Ada Marlow of Port Avery, ANSI, 30 minutes left, since 2026-12-22 12:00, 0 watching\n");

  ToolResult missing = RunTool({.Program = std::string(HX_BIN_DIR) + "/HxWatch", .Args = {"7"},
                                .Environment = {{"HX_RUNDIR", run.Path()}}});
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_EQ(missing.Err, "No door is running on node 7.\n");

  one.Door().Send("Q");
  two.Door().Send("Q");
  EXPECT_EQ(one.Door().Wait(), 0);
  EXPECT_EQ(two.Door().Wait(), 0);
  EXPECT_EQ(ListDoors(run).Out, "No door is running.\n");
  EXPECT_FALSE(std::filesystem::exists(run.Dir / "node1.sock"));  // each door took its socket along
}

// A door whose sysop is in a shell on its own console serves no watcher
// until the shell ends: the listing says it does not answer, and HxWatch
// says it waits, then attaches.
TEST(WatchEndToEnd, ADoorWhoseSysopIsInALocalShellAnswersWhenTheShellEnds) {
  RunDirectory run;
  TmuxSession console("exec sleep 600");
  ScratchDirectory tools;
  const std::string fifo = tools / "hold";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string script = ShellScript(tools, "read line < " + ShellWord(fifo) + "\n");
  ProbeDoor probe(run, 1,
                  {{"HX_CONSOLE", console.Format("#{pane_tty}")}, {"TERM", "tmux-256color"}, {"COMSPEC", script}});
  ASSERT_TRUE(probe.Ready());
  ASSERT_TRUE(console.WaitUntil([&] { return console.Capture()[24].find("[F9]=Help") != std::string::npos; }));
  console.SendKeys({"M-j"});
  ASSERT_TRUE(probe.Door().WaitFor("Begin Shell to DOS..."));

  EXPECT_EQ(ListDoors(run).Out, "Node 1: the door does not answer (stopped, or its sysop in a shell)\n");
  WatchPane watcher(run, "1");
  ASSERT_TRUE(watcher.Pane().WaitForText("does not answer yet")) << watcher.Pane().CaptureText();
  { std::ofstream(fifo) << "back\n"; }
  ASSERT_TRUE(probe.Door().WaitFor("Returning... "));
  EXPECT_TRUE(watcher.Attached()) << watcher.Pane().CaptureText();
  probe.Door().Send("\r");
  EXPECT_EQ(probe.Quit(), 0);
}

// A BBS daemon starts its doors with another environment than the
// sysop's login: HxWatch finds them in every place a door of its user may
// be, a login's XDG_RUNTIME_DIR or none on either side.
TEST(WatchEndToEnd, TheListingFindsDoorsStartedWithOrWithoutXdgRuntimeDir) {
  ScratchDirectory login;
  const std::string userRuntime = "/run/user/" + std::to_string(geteuid());
  struct Case {
    const char* name;
    std::string doorRuntime, watcherRuntime;  // empty: none
  };
  const Case cases[] = {
      {"the door without, the watcher with", "", login.Path().string()},
      {"the door with its user's, the watcher without", userRuntime, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.doorRuntime.empty() && !std::filesystem::is_directory(c.doorRuntime)) {
      // As a login makes it; left in place, as the door's directory in /tmp is.
      if (geteuid() != 0 || mkdir(c.doorRuntime.c_str(), 0700) != 0) GTEST_SKIP() << "no " << c.doorRuntime;
    }
    RunDirectory unused;
    // A node of this test run's own: these directories are the machine's, shared.
    const int node = 20000 + getpid() % 10000;
    ProbeDoor probe(unused, node, {{"HX_RUNDIR", ""}, {"XDG_RUNTIME_DIR", c.doorRuntime}, {"TZ", "UTC"}});
    ASSERT_TRUE(probe.Ready());
    EXPECT_EQ(probe.Door().Stderr(), "");
    const ToolResult listing = RunTool({.Program = std::string(HX_BIN_DIR) + "/HxWatch",
                                        .Environment = {{"HX_RUNDIR", ""}, {"XDG_RUNTIME_DIR", c.watcherRuntime},
                                                        {"TZ", "UTC"}}});
    EXPECT_EQ(listing.ExitCode, 0) << listing.Err;
    const std::string line = "Node " + std::to_string(node) +
                             ": Ada Marlow of Port Avery, ANSI, 30 minutes left, since 2026-12-22 12:00, 0 watching\n";
    EXPECT_NE(listing.Out.find(line), std::string::npos) << listing.Out;
    EXPECT_EQ(probe.Quit(), 0);
  }
}

// A watcher that only looks: no key of its reaches the door, Ctrl-] still
// detaches, and the listing counts it apart.
TEST(WatchEndToEnd, ALookOnlyWatcherSendsNoKeyAndIsCounted) {
  RunDirectory run;
  ProbeDoor probe(run, 1, {{"TZ", "UTC"}});
  DoorRun& door = probe.Door();
  ASSERT_TRUE(probe.Ready());
  WatchPane looking(run, "--look 1");
  ASSERT_TRUE(looking.Attached()) << looking.Pane().CaptureText();
  WatchPane sysop(run, "1");
  ASSERT_TRUE(sysop.Attached()) << sysop.Pane().CaptureText();
  EXPECT_EQ(ListDoors(run).Out,
            "Node 1: Ada Marlow of Port Avery, ANSI, 30 minutes left, since 2026-12-22 12:00, "
            "2 watching (1 looking only)\n");

  const size_t before = door.Received().size();
  looking.Pane().SendKeys({"F9", "Enter", "M-h"});
  looking.Pane().SendKeys({"C-]"});
  EXPECT_TRUE(looking.Pane().WaitForText("Detached from node 1; the door goes on.")) << looking.Pane().CaptureText();
  EXPECT_EQ(looking.ExitCode(), 0);

  // Whatever the looker had sent would have come before this key.
  sysop.Pane().SendKeys({"F3"});
  EXPECT_TRUE(sysop.Row24Starts("Uploads : ")) << sysop.Pane().CaptureText();
  door.Send("\r");
  ASSERT_TRUE(door.WaitFor("Ready: \n\rReady: ", 10000));
  EXPECT_EQ(door.Received().substr(before), "\n\rReady: ");  // the caller's Enter alone
  EXPECT_FALSE(door.Exited());
  EXPECT_EQ(probe.Quit(), 0);
}

TEST(WatchEndToEnd, ATerminalSmallerThan80By25IsRefused) {
  RunDirectory run;
  ProbeDoor probe(run, 1);
  ASSERT_TRUE(probe.Ready());
  TmuxSession pane("exec /bin/sh", {{"PS1", "$ "}});
  pane.Resize(79, 24);
  pane.SendText("HX_RUNDIR=" + ShellWord(run.Path()) + " " + ShellWord(std::string(HX_BIN_DIR) + "/HxWatch") + " 1; echo status=$?");
  pane.SendKeys({"Enter"});
  EXPECT_TRUE(pane.WaitForText("HxWatch needs a terminal of at least 80 x 25; this one is 79 x 24.")) << pane.CaptureText();
  EXPECT_TRUE(pane.WaitForText("status=1")) << pane.CaptureText();
  EXPECT_EQ(probe.Quit(), 0);
}

}  // namespace
