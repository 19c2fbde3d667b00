// The sysop's side end to end: the door runs with a caller on a socket pair
// and its console in a tmux pane of 80 x 25; the test presses the sysop's
// keys in the pane, plays the caller, and reads the pane and what the
// caller received.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "bulletin_records.h"
#include "cp437.h"
#include "door_run.h"
#include "scratch_directory.h"
#include "shell_word.h"
#include "tick_clock.h"
#include "tmux.h"

namespace {

const std::string Esc = "\x1b";

// An 80-column row with each text written at its column (1-based).
std::string Row(const std::vector<std::pair<int, std::string>>& texts) {
  std::string row(80, ' ');
  for (const auto& [column, text] : texts) row.replace(column - 1, text.size(), text);
  return Cp437ToUtf8(row.substr(0, 80));
}

// The caller of every run: Ada Marlow of Port Avery, ANSI, security 100,
// 12 minutes used, born 05-17-60, with the fields of the call and transfer pages.
std::string CallerExitInfo() {
  return ExitInfoBytes(WithCallHistory(MakeExitInfoRecord()));
}

int16_t UsedMinutes(const std::string& image) {
  return static_cast<int16_t>(ExitInfoFromBytes(image).UsedMinutes.Get());
}

// The PC attribute a captured cell shows (the terminal's default colours
// are light grey on black).
int CapturedAttr(const TmuxSession::Cell& cell) {
  const int fg = cell.Fg < 0 ? 7 : cell.Fg;
  const int bg = cell.Bg < 0 ? 0 : cell.Bg;
  return bg * 16 + fg;
}

// A door whose console is a tmux pane (the pane itself only holds the
// terminal open) and whose caller is the test.
class SysopRun {
 public:
  explicit SysopRun(std::string restTime, std::vector<std::pair<std::string, std::string>> env = {},
                    std::string fakeTime = "2026-12-22 12:00:00")
      : pane_("exec sleep 600") {
    system_.Write("Heraldix.Cfg", MakeConfig());
    system_.Write("EXITINFO.BBS", CallerExitInfo());
    env.insert(env.end(), {{"HERALDIX", system_.Path().string()},
                           {"HX_CONSOLE", pane_.Format("#{pane_tty}")},
                           {"TERM", "tmux-256color"}});
    door_ = std::make_unique<DoorRun>(DoorRun::Options{
        .Args = {"1", "2400", restTime, "1"},
        .Env = env,
        .WorkDir = system_.Path().string(),
        .FakeTime = fakeTime,
        .Binary = std::string(HX_BIN_DIR) + "/sysop_probe"});
  }

  DoorRun& Door() { return *door_; }
  TmuxSession& Pane() { return pane_; }
  const ScratchDirectory& System() const { return system_; }

  // Waits until the status rows read as given.
  bool StatusRowsAre(const std::string& row24, const std::string& row25) {
    return pane_.WaitUntil([&] {
      const std::vector<std::string> lines = pane_.Capture();
      return lines[23] == row24 && lines[24] == row25;
    });
  }
  // Every cell of the status rows in one attribute.
  void ExpectStatusAttr(int attr) {
    const TmuxSession::Screen cells = pane_.CaptureCells();
    for (int row = 23; row <= 24; ++row)
      for (int column = 0; column < 80; ++column)
        ASSERT_EQ(CapturedAttr(cells[row][column]), attr) << "row " << row + 1 << ", column " << column + 1;
  }
 private:
  ScratchDirectory system_;
  TmuxSession pane_;
  std::unique_ptr<DoorRun> door_;
};

const std::string Blank(80, ' ');

// A faketime start on the test day at a second of the day.
std::string FakeClock(int64_t secondOfDay) {
  char text[32];
  std::snprintf(text, sizeof text, "2026-12-22 %02d:%02d:%02d", static_cast<int>(secondOfDay / 3600),
                static_cast<int>(secondOfDay / 60 % 60), static_cast<int>(secondOfDay % 60));
  return text;
}

std::string UserRow25(int minutes) {
  return Row({{1, "Security: 100  Time: " + std::to_string(minutes)}, {40, "[ANSI]"}, {70, "[F9]=Help"}});
}
const std::string UserRow24 = Row({{1, "Ada Marlow of Port Avery at 2400 BPS"}, {70, "[NODE 1]"}});

TEST(SysopEndToEnd, FunctionKeysShowTheirPagesAndArrowsChangeTheMinutes) {
  SysopRun run("30");
  ASSERT_TRUE(run.Door().WaitFor("Ready: "));
  ASSERT_TRUE(run.StatusRowsAre(UserRow24, UserRow25(30)));
  run.ExpectStatusAttr(0x70);

  struct Step {
    const char* key;
    std::string row24, row25;
    int attr;
  };
  const Step steps[] = {
      {"F2",
       Row({{1, "Voice#: 555-0199"}, {23, "Last Call    : 21:15 on 12-20-26"}, {59, "First Call : 01-02-95"}}),
       Row({{1, "Data #: 555-0101"}, {23, "Times Called : 1234"}, {48, "Age: 66"},
            {60, "BirthDate : 05-17-60"}}),
       0x70},
      {"F3", Row({{1, "Uploads : 350k, 7 files"}, {33, "Downloads : 9001k, 42 files"}}),
       Row({{1, "Flags: (A):X------X  (B):--------  (C):XXXXXXXX  (D):X-X-----"}}), 0x70},
      {"F9",
       Row({{1, "ALT: [C]hat  [H]angup  [J]Shell  \x18-Inc Time  \x19-Dec Time  [F1]-[F3]=Extra Stats"}}),
       Blank, 0x70},
      {"F10", Blank, Blank, 0x07},
      {"F4",
       Row({{6, "Heraldix v2.1 - A bulletin door for Linux BBSs - The Heraldix Project"}}), Blank,
       0x70},
      {"S-F1", UserRow24, UserRow25(30), 0x70},
      {"F7", Row({{6, "Heraldix v2.1 - A bulletin door for Linux BBSs - The Heraldix Project"}}), Blank,
       0x70},
      {"Up", UserRow24, UserRow25(31), 0x70},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.key);
    run.Pane().SendKeys({step.key});
    ASSERT_TRUE(run.StatusRowsAre(step.row24, step.row25)) << run.Pane().CaptureText();
    run.ExpectStatusAttr(step.attr);
  }
  run.Pane().SendKeys({"Up", "Up", "Down"});
  ASSERT_TRUE(run.StatusRowsAre(UserRow24, UserRow25(32)));

  // The hot keys never reached the door's key buffer: Q from the caller ends the steps.
  run.Door().Send("Q");
  EXPECT_EQ(run.Door().Wait(), 0);
  // Two minutes given: the used-minutes word goes down by two.
  EXPECT_EQ(UsedMinutes(run.System().Read("EXITINFO.BBS")), 12 - 2);
}

TEST(SysopEndToEnd, DownArrowAtTheLastMinuteEndsTheDoorWithTheTimeLimit) {
  SysopRun run("1");
  ASSERT_TRUE(run.Door().WaitFor("Ready: "));
  ASSERT_TRUE(run.StatusRowsAre(UserRow24, UserRow25(1)));
  run.Pane().SendKeys({"Down"});
  EXPECT_TRUE(run.Door().WaitFor(Esc + "[2J" + Esc + "[H" + Esc + "[1;31mTime limit exceed... \n\r"));
  EXPECT_EQ(run.Door().Wait(), 0);
  EXPECT_EQ(UsedMinutes(run.System().Read("EXITINFO.BBS")), 12 + 1);
}

// The clock starts two seconds before the day's tick count reaches a
// multiple of 1092: the first minute is counted then, not a minute after start.
TEST(SysopEndToEnd, MinuteEventAtTheTickCrossingKeepsTheHelpPageOnView) {
  const uint32_t crossing = 1092 * 721;  // about 12:00:44
  const int64_t second = MicrosAtTicks(crossing) / 1000000;
  const auto launched = std::chrono::steady_clock::now();
  SysopRun run("30", {}, FakeClock(second - 2));
  ASSERT_TRUE(run.Door().WaitFor("Ready: "));
  run.Pane().SendKeys({"F9"});
  const std::string help =
      Row({{1, "ALT: [C]hat  [H]angup  [J]Shell  \x18-Inc Time  \x19-Dec Time  [F1]-[F3]=Extra Stats"}});
  ASSERT_TRUE(run.StatusRowsAre(help, Blank));

  // Across the crossing (at most 2 s after the launch, and well before the
  // next one a minute later) the help line stays on view.
  const auto past = launched + std::chrono::milliseconds(5000);
  while (std::chrono::steady_clock::now() < past) {
    const std::vector<std::string> lines = run.Pane().Capture();
    ASSERT_EQ(lines[23], help);
    ASSERT_EQ(lines[24], Blank);
  }
  run.Pane().SendKeys({"F1"});
  EXPECT_TRUE(run.StatusRowsAre(UserRow24, UserRow25(29))) << run.Pane().CaptureText();
  run.Door().Send("Q");
  EXPECT_EQ(run.Door().Wait(), 0);
  // A counted minute is no change of the sysop's.
  EXPECT_EQ(UsedMinutes(run.System().Read("EXITINFO.BBS")), 12);
}

// The clock starts four seconds before a crossing, and the sysop is in a
// shell (held open on a FIFO) until it has passed: that minute is not the
// caller's.
TEST(SysopEndToEnd, MinutesInAShellAreNotCounted) {
  const int64_t start = MicrosAtTicks(1092 * 721) / 1000000 - 4;
  ScratchDirectory tools;
  const std::string fifo = tools / "hold";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string script = tools.Write("shell.sh", "#!/bin/sh\nread line < " + ShellWord(fifo) + "\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  const auto launched = std::chrono::steady_clock::now();
  SysopRun run("30", {{"COMSPEC", script}}, FakeClock(start));
  ASSERT_TRUE(run.Door().WaitFor("Ready: "));
  run.Pane().SendKeys({"M-j"});
  ASSERT_TRUE(run.Door().WaitFor("Begin Shell to DOS..."));
  const auto past = launched + std::chrono::milliseconds(7000);
  run.Pane().WaitUntil([&] { return std::chrono::steady_clock::now() >= past; });
  { std::ofstream(fifo) << "back\n"; }
  ASSERT_TRUE(run.Door().WaitFor("Returning... "));
  run.Pane().SendKeys({"F1"});
  EXPECT_TRUE(run.StatusRowsAre(UserRow24, UserRow25(30))) << run.Pane().CaptureText();
  run.Door().Send("\rQ");
  EXPECT_EQ(run.Door().Wait(), 0);
}

TEST(SysopEndToEnd, ChatShowsBothSidesWrapsAndOnlyTheSysopEndsIt) {
  SysopRun run("30");
  DoorRun& door = run.Door();
  ASSERT_TRUE(door.WaitFor("Ready: "));
  run.Pane().SendKeys({"M-c"});
  ASSERT_TRUE(door.WaitFor(Esc + "[2J" + Esc + "[H" + Esc + "[0;1;37mBegin Chat Mode...\n\r" + Esc + "[36m"));

  run.Pane().SendText("Hello");
  ASSERT_TRUE(door.WaitFor("[36mHello"));
  door.Send("hi\r");
  ASSERT_TRUE(door.WaitFor("Hello" + Esc + "[33mhi\n\r"));
  // The caller's Escape is echoed and the chat goes on.
  door.Send("\x1b");
  ASSERT_TRUE(door.WaitFor("hi\n\r\x1b"));
  // 69 characters, a space at 70, and 9 more: the unfinished word moves down.
  const std::string words(69, 'a');
  // Typed in two bursts, each checked as it arrives.
  run.Pane().SendText(words.substr(0, 40));
  ASSERT_TRUE(door.WaitFor(Esc + "[36m" + words.substr(0, 40)));
  run.Pane().SendText(words.substr(40) + " ninechars");
  ASSERT_TRUE(door.WaitFor(Esc + "[36m" + words + " ninechars")) << ::testing::PrintToString(door.Received());
  std::string erase;
  for (int i = 0; i < 9; ++i) erase += "\b \b";
  ASSERT_TRUE(door.WaitFor(words + " ninechars" + erase + "\n\rninechars"));
  ASSERT_TRUE(run.Pane().WaitForText("ninechars"));
  EXPECT_TRUE(run.Pane().WaitUntil([&] {
    const std::vector<std::string> lines = run.Pane().Capture();
    for (size_t i = 0; i + 1 < lines.size(); ++i)
      if (lines[i].rfind(words + " ", 0) == 0 && lines[i + 1].rfind("ninechars", 0) == 0) return true;
    return false;
  })) << run.Pane().CaptureText();

  // 79 characters without a space: the line just ends.
  const std::string noSpace(79, 'x');
  run.Pane().SendKeys({"Enter"});
  run.Pane().SendText(noSpace.substr(0, 40));
  ASSERT_TRUE(door.WaitFor("ninechars\n\r" + noSpace.substr(0, 40)));
  run.Pane().SendText(noSpace.substr(40));
  ASSERT_TRUE(door.WaitFor("ninechars\n\r" + noSpace + "\n\r"));

  run.Pane().SendKeys({"Escape"});
  ASSERT_TRUE(door.WaitFor(noSpace + "\n\r\n\r" + Esc + "[0;1;37mEnd Chat Mode...\n\r\n\rPress [" + Esc + "[0;1;32mEnter" +
                           Esc + "[0;1;37m] to continue..."));
  // The status line stayed the sysop's all along.
  EXPECT_TRUE(run.StatusRowsAre(UserRow24, UserRow25(30)));
  door.Send("\rQ");
  EXPECT_EQ(door.Wait(), 0);
}

// Minutes in a chat are the caller's: the last one runs out at the tick
// crossing while the chat waits for a key, and the door ends from inside it.
TEST(SysopEndToEnd, TheLastMinuteRunsOutDuringAChat) {
  const int64_t start = MicrosAtTicks(1092 * 721) / 1000000 - 5;
  SysopRun run("1", {}, FakeClock(start));
  ASSERT_TRUE(run.Door().WaitFor("Ready: "));
  run.Pane().SendKeys({"M-c"});
  ASSERT_TRUE(run.Door().WaitFor("Begin Chat Mode..."));
  EXPECT_TRUE(run.Door().WaitFor("Begin Chat Mode...\n\r" + Esc + "[36m" + Esc + "[2J" + Esc + "[H" + Esc +
                                 "[1;31mTime limit exceed... \n\r"))
      << ::testing::PrintToString(run.Door().Received());
  EXPECT_EQ(run.Door().Wait(), 0);
  EXPECT_EQ(UsedMinutes(run.System().Read("EXITINFO.BBS")), 12);
}

TEST(SysopEndToEnd, AltHDuringAChatEndsTheDoor) {
  SysopRun run("30");
  ASSERT_TRUE(run.Door().WaitFor("Ready: "));
  run.Pane().SendKeys({"M-c"});
  ASSERT_TRUE(run.Door().WaitFor("Begin Chat Mode..."));
  run.Pane().SendKeys({"M-h"});
  EXPECT_EQ(run.Door().Wait(), 0);
  EXPECT_EQ(UsedMinutes(run.System().Read("EXITINFO.BBS")), 12);
}

TEST(SysopEndToEnd, ShellRunsTheCommandInterpreterAndComesBack) {
  ScratchDirectory tools;
  const std::string marker = tools / "shell-ran";
  const std::string script = tools.Write("shell.sh", "#!/bin/sh\necho \"$#\" > " + ShellWord(marker) + "\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  SysopRun run("30", {{"COMSPEC", script}});
  DoorRun& door = run.Door();
  ASSERT_TRUE(door.WaitFor("Ready: "));
  run.Pane().SendKeys({"F3"});
  const std::string transfer24 = Row({{1, "Uploads : 350k, 7 files"}, {33, "Downloads : 9001k, 42 files"}});
  ASSERT_TRUE(run.Pane().WaitUntil([&] { return run.Pane().Capture()[23] == transfer24; }));

  run.Pane().SendKeys({"M-j"});
  ASSERT_TRUE(door.WaitFor(Esc + "[2J" + Esc + "[H" + Esc + "[0;1;37mBegin Shell to DOS...\n\r" + Esc +
                           "[0;1;37mReturning... \n\r\n\rPress [" + Esc + "[0;1;32mEnter" + Esc +
                           "[37m] to continue..."));
  EXPECT_EQ(tools.Read("shell-ran"), "0\n");  // an empty command line
  // The page on view is back on the status rows.
  EXPECT_TRUE(run.Pane().WaitUntil([&] { return run.Pane().Capture()[23] == transfer24; }))
      << run.Pane().CaptureText();
  EXPECT_TRUE(run.Pane().WaitForText("Returning..."));
  door.Send("\rQ");
  EXPECT_EQ(door.Wait(), 0);
}

// The BBS ends the door while the sysop is in a shell: the shell is hung
// up and the door ends as on a lost carrier.
TEST(SysopEndToEnd, TerminationDuringAShellHangsTheShellUpAndEnds) {
  ScratchDirectory tools;
  const std::string fifo = tools / "hold";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string script = tools.Write("shell.sh", "#!/bin/sh\nread line < " + ShellWord(fifo) + "\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  SysopRun run("30", {{"COMSPEC", script}});
  ASSERT_TRUE(run.Door().WaitFor("Ready: "));
  run.Pane().SendKeys({"M-j"});
  ASSERT_TRUE(run.Door().WaitFor("Begin Shell to DOS..."));
  run.Door().Signal(SIGTERM);
  EXPECT_EQ(run.Door().Wait(), 0);
  EXPECT_EQ(UsedMinutes(run.System().Read("EXITINFO.BBS")), 12);
}

TEST(SysopEndToEnd, AShellThatCannotStartSaysSo) {
  ScratchDirectory tools;
  SysopRun run("30", {{"COMSPEC", tools / "no-such-shell"}});
  ASSERT_TRUE(run.Door().WaitFor("Ready: "));
  run.Pane().SendKeys({"M-j"});
  EXPECT_TRUE(run.Door().WaitFor("Begin Shell to DOS...\n\r" + Esc +
                                 "[0;1;37mError: Could not execute COMMAND.COM...\n\r\n\rPress ["));
  EXPECT_TRUE(run.Pane().WaitForText("Error: Could not execute COMMAND.COM..."));
  run.Door().Send("\rQ");
  EXPECT_EQ(run.Door().Wait(), 0);
}

// The usual setting: the door in the sysop's own terminal (its controlling
// terminal, the console) and an interactive shell there. The caller comes
// in through socat from a listening socket of the test, as descriptor 3.
class ListeningCaller {
 public:
  explicit ListeningCaller(const std::string& path) : path_(path) {
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 1);
  }
  ~ListeningCaller() {
    if (caller_ >= 0) close(caller_);
    close(listener_);
  }
  bool WaitFor(std::string_view text, int timeoutMs = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (received_.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) return false;
      pollfd fd{caller_ >= 0 ? caller_ : listener_, POLLIN, 0};
      if (poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
      if (caller_ < 0) {
        caller_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        continue;
      }
      char buffer[4096];
      const ssize_t n = recv(caller_, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      received_.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }
  void Send(std::string_view bytes) { send(caller_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

 private:
  std::string path_;
  int listener_ = -1, caller_ = -1;
  std::string received_;
};

TEST(SysopEndToEnd, InteractiveShellOnTheDoorsOwnTerminalIsTheForegroundJob) {
  ScratchDirectory system;
  system.Write("Heraldix.Cfg", MakeConfig());
  system.Write("EXITINFO.BBS", CallerExitInfo());
  ListeningCaller caller(system / "caller.sock");
  const std::string door = system.Write(
      "door.sh", "#!/bin/sh\nexec " + ShellWord(std::string(HX_BIN_DIR) + "/sysop_probe") + " 1 2400 30 1\n");
  std::filesystem::permissions(door, std::filesystem::perms::owner_all);
  TmuxSession pane("exec socat UNIX-CONNECT:" + system / "caller.sock" + " EXEC:" + door +
                       ",nofork,fdin=3,fdout=3",
                   {{"HERALDIX", system.Path().string()}, {"HX_LINE", "fd:3"}, {"COMSPEC", "/bin/sh"},
                    {"PS1", "shell> "}},
                   system.Path().string());
  ASSERT_TRUE(caller.WaitFor("Ready: "));
  ASSERT_TRUE(pane.WaitUntil([&] { return pane.Capture()[23] == UserRow24; })) << pane.CaptureText();

  pane.SendKeys({"M-j"});
  ASSERT_TRUE(caller.WaitFor("Begin Shell to DOS...\n\r"));
  ASSERT_TRUE(pane.WaitForText("shell> ")) << pane.CaptureText();
  // Ctrl-C reaches the shell alone: the door would end the call on it.
  pane.SendKeys({"C-c"});
  pane.SendText("read -r a b c d group f g foreground rest < /proc/$$/stat; "
                "[ $group = $foreground ] && echo foreground > job; exit");
  pane.SendKeys({"Enter"});
  ASSERT_TRUE(caller.WaitFor(Esc + "[0;1;37mReturning... \n\r\n\rPress ["));
  EXPECT_EQ(system.Read("job"), "foreground\n");
  EXPECT_TRUE(pane.WaitUntil([&] { return pane.Capture()[23] == UserRow24; })) << pane.CaptureText();
  caller.Send("\rQ");
  EXPECT_EQ(pane.WaitForExit(), 0);
}

// The real door at the Pause of its birthday list: a chat there leaves the
// caller's screen disturbed, and the answer to the prompt redraws the frame.
TEST(SysopEndToEnd, RealDoorRedrawsItsFrameAfterAChatAtAPrompt) {
  ScratchDirectory system;
  system.Write("EXITINFO.BBS", CallerExitInfo());
  WriteBirthdayPauseSystem(system);
  TmuxSession pane("exec sleep 600");
  DoorRun door({.Args = {"1", "2400", "30", "1"},
                .Env = {{"HERALDIX", system.Path().string()},
                        {"HX_CONSOLE", pane.Format("#{pane_tty}")},
                        {"TERM", "tmux-256color"}},
                .WorkDir = system.Path().string(),
                .FakeTime = "2026-12-22 12:00:00"});
  ASSERT_TRUE(door.WaitFor("Pause  ")) << door.Received();
  ASSERT_TRUE(pane.WaitUntil([&] { return pane.Capture()[23] == UserRow24; })) << pane.CaptureText();

  pane.SendKeys({"M-c"});
  ASSERT_TRUE(door.WaitFor("Begin Chat Mode..."));
  pane.SendText("hello");
  ASSERT_TRUE(door.WaitFor("hello"));
  pane.SendKeys({"Escape"});
  ASSERT_TRUE(door.WaitFor("End Chat Mode..."));
  const size_t chatEnd = door.Received().size();

  door.Send("\r");
  EXPECT_EQ(door.Wait(), 0);
  const std::string after = door.Received().substr(chatEnd);
  EXPECT_NE(after.find(Esc + "[2J"), std::string::npos) << ::testing::PrintToString(after);
  EXPECT_NE(after.find(" Heraldix 2.1 "), std::string::npos) << ::testing::PrintToString(after);
}

// A caller who floods a chat and reads nothing: the door's echo waits for
// room on the line, either with more of the flood behind it (typed at
// once) or with all of it echoed and the chat waiting for a key (typed a
// piece at a time). The call's end, whichever way it comes, is acted on in
// that wait: the door is gone at once (after the 1.5 s a lost carrier
// shows its message) with EXITINFO.BBS written back.
struct ChatEndCase {
  const char* name;
  void (*end)(DoorRun&);
};

const ChatEndCase kChatEndCases[] = {
    {"Terminate", [](DoorRun& door) { door.Signal(SIGTERM); }},
    {"Hangup", [](DoorRun& door) { door.Signal(SIGHUP); }},
    {"CallerHangsUp", [](DoorRun& door) { door.HangUp(); }},
};

class CallEndsInAFloodedChat : public ::testing::TestWithParam<ChatEndCase> {};

TEST_P(CallEndsInAFloodedChat, AtOnceWithExitInfoWrittenBack) {
  std::string flood;
  // More than the line, the door's buffers and its echo hold together.
  while (flood.size() < 1024 * 1024) flood += "a long line of words ";
  for (const size_t piece : {flood.size(), size_t{1024}}) {
    SCOPED_TRACE(piece == 1024 ? "typed a piece at a time" : "typed at once");
    ScratchDirectory system;
    const std::string exitInfo = CallerExitInfo();
    system.Write("EXITINFO.BBS", exitInfo);
    WriteBirthdayPauseSystem(system);
    utimbuf old{946684800, 946684800};  // shows whether the door wrote the file back
    utime((system / "EXITINFO.BBS").c_str(), &old);
    TmuxSession pane("exec sleep 600");
    DoorRun door({.Args = {"1", "2400", "30", "1"},
                  .Env = {{"HERALDIX", system.Path().string()},
                          {"HX_CONSOLE", pane.Format("#{pane_tty}")},
                          {"TERM", "tmux-256color"}},
                  .WorkDir = system.Path().string()});
    ASSERT_TRUE(door.WaitFor("Pause  ")) << door.Received();
    pane.SendKeys({"M-c"});
    ASSERT_TRUE(door.WaitFor("Begin Chat Mode..."));
    door.ReadNothing();
    // The door stops reading once its echo has filled the line and its
    // receive buffer.
    EXPECT_LT(door.TypeUnread(flood, piece), flood.size());

    const auto start = std::chrono::steady_clock::now();
    GetParam().end(door);
    EXPECT_EQ(door.Wait(10000), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    struct stat st {};
    ASSERT_EQ(stat((system / "EXITINFO.BBS").c_str(), &st), 0);
    EXPECT_NE(st.st_mtime, 946684800);
    EXPECT_EQ(system.Read("EXITINFO.BBS"), exitInfo);
  }
}

INSTANTIATE_TEST_SUITE_P(SysopEndToEnd, CallEndsInAFloodedChat, ::testing::ValuesIn(kChatEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The sysop's keys at the console count as activity: with the caller silent
// and the sysop paging the status line, the call lasts until its time is up.
TEST(SysopEndToEnd, LocalKeysKeepAnIdleCallerConnected) {
  SysopRun run("3", {{"HX_IDLE_MINUTES", "2"}}, "2026-12-22 12:00:00 x30");
  ASSERT_TRUE(run.Door().WaitFor("Ready: "));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!run.Door().WaitFor("Time limit exceed... ", 100) && std::chrono::steady_clock::now() < deadline) {
    run.Pane().SendKeys({"F1"});
  }
  EXPECT_EQ(run.Door().Wait(), 0);
  EXPECT_EQ(run.Door().Received().find("No key for too long"), std::string::npos);
}

}  // namespace
