// The door never waits for a watcher and only its own user gets in: the
// real door with watchers that stop, vanish, crowd in or send garbage, a
// peer of another user, stale sockets and run directories it must refuse.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bulletin_system.h"
#include "caller_terminal.h"
#include "cp437.h"
#include "door_run.h"
#include "scratch_directory.h"
#include "tool_run.h"
#include "watch_client.h"
#include "watch_fixture.h"
#include "watch_wire.h"

namespace {

// A watcher played by the test through the real client: it reads only when told.
class RawWatcher {
 public:
  explicit RawWatcher(const std::string& socket) {
    WatchClient::Opened opened;
    std::string error;
    client_ = WatchClient::Connect(socket, WatchPurpose::Attach, opened, error);
  }
  bool Connected() const { return client_ != nullptr; }
  WatchClient& Client() { return *client_; }
  // Reads until a frame satisfies the condition; false when the door ends
  // the connection first or nothing comes for 10 s.
  template <typename Condition>
  bool FrameWhere(Condition condition) {
    for (;;) {
      WatchType type;
      std::string_view payload;
      while (client_->Next(type, payload)) {
        if (type != WatchType::Frame) continue;
        ++frames_;
        payload.copy(reinterpret_cast<char*>(&last_), sizeof last_);
        if (condition(*this)) return true;
      }
      if (!client_->WaitReadable(10000) || !client_->Receive()) return false;
    }
  }
  // A row of the last frame, as UTF-8.
  std::string Row(int row) const {
    std::string bytes;
    for (int column = 0; column < 80; ++column) bytes += static_cast<char>(last_.Cells[2 * ((row - 1) * 80 + column)]);
    return Cp437ToUtf8(bytes);
  }
  int Frames() const { return frames_; }
  // True once the door has closed the connection (what came before is read).
  bool Closed() {
    for (;;) {
      WatchType type;
      std::string_view payload;
      while (client_->Next(type, payload)) {
      }
      if (!client_->WaitReadable(10000)) return false;
      if (!client_->Receive()) return true;
    }
  }

 private:
  std::unique_ptr<WatchClient> client_;
  WatchFrame last_{};
  int frames_ = 0;
};

std::string SocketOf(const RunDirectory& run, int node) { return run.Dir / ("node" + std::to_string(node) + ".sock"); }

// A plain connection to the socket, for bytes that are not the client's.
int ConnectRaw(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Reads until the door closes the connection; false if it stays open 10 s.
bool ClosedByTheDoor(int fd) {
  char buffer[8192];
  for (;;) {
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, 10000) <= 0) return false;
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return true;
  }
}

// The door still serves its caller: Enter gives a new prompt.
void ExpectTheDoorGoesOn(DoorRun& door) {
  const size_t before = door.Received().size();
  door.Send("\r");
  EXPECT_TRUE(door.WaitFor(std::string(door.Received().substr(0, before)) + "\n\rReady: "))
      << door.Received().substr(before);
}

// A caller's birthday screen of over a MiB, shown byte for byte: the door
// sends it all while a watcher reads nothing, and that watcher, reading
// again, gets the screen as it is now, not the frames it missed.
TEST(WatchFaults, AWatcherThatStopsReadingHoldsNothingUp) {
  RunDirectory run;
  BulletinSystem system;
  std::string screen;
  for (int i = 0; screen.size() < (1 << 20); ++i) {
    screen += "\x1b[1;3" + std::to_string(1 + i % 7) + "mLine " + std::to_string(i) + " of the greeting\r\n";
  }
  system.Text["txt/HxBirth.Ans"] = screen + "\x1b[0mHappy birthday, \x06" "A!\r\n";
  system.Caller.ScreenLength = 24;
  system.ExtraEnv = {{"HX_RUNDIR", run.Path()}};
  system.Write();
  DoorRun door(system.Options());
  ASSERT_TRUE(door.WaitFor("Press a key  \x1b[23;76H")) << Escaped(door.Received());

  RawWatcher stalled(SocketOf(run, 1));
  ASSERT_TRUE(stalled.Connected());
  ASSERT_TRUE(stalled.FrameWhere([](RawWatcher&) { return true; }));  // attached: it has its first frame

  door.Send("\x1b");
  ASSERT_TRUE(door.WaitFor("Happy birthday, Pat Caller!\r\n", 60000));
  EXPECT_NE(door.Received().find(screen), std::string::npos);  // every byte, in order
  // The first news item's Pause: the caller's screen and the door's agree there.
  ASSERT_TRUE(door.WaitFor("Last line.\r\n\x1b[23;40H\x1b[0;34;40m" + std::string(22, '\xCD') +
                           "\xB3 \x1b[1;33;44mPress a key  \x1b[23;76H"))
      << Escaped(door.Received().substr(door.Received().size() - 200));

  CallerTerminal caller;
  caller.Feed(door.Received());
  const int framesBefore = stalled.Frames();
  EXPECT_TRUE(stalled.FrameWhere([&](RawWatcher& w) {
    for (int row = 1; row <= 23; ++row) {
      std::string text;
      for (const SeenCell& cell : caller.Row(row)) text += cell.Text;
      if (w.Row(row) != text) return false;
    }
    return true;
  }));
  // What it got meanwhile is bounded by its socket's buffer, not by the MiB.
  EXPECT_LT(stalled.Frames() - framesBefore, 64);
  door.HangUp();
  EXPECT_EQ(door.Wait(), 0);
}

// Eight watchers at once: each sees the screen, and the keys of two of
// them are taken in the order they came.
TEST(WatchFaults, EightWatchersSeeTheScreenAndTheirKeysTakeTurns) {
  RunDirectory run;
  ProbeDoor probe(run, 1);
  ASSERT_TRUE(probe.Ready());
  std::vector<std::unique_ptr<RawWatcher>> watchers;
  for (int i = 0; i < 8; ++i) {
    watchers.push_back(std::make_unique<RawWatcher>(SocketOf(run, 1)));
    ASSERT_TRUE(watchers.back()->Connected());
  }
  for (auto& w : watchers) {
    ASSERT_TRUE(w->FrameWhere([](RawWatcher& f) { return f.Row(25).find("[F9]=Help") != std::string::npos; }));
  }
  watchers[2]->Client().SendKey(PcKey{0, Scan::F9});
  watchers[6]->Client().SendKey(PcKey{0, Scan::F3});
  for (auto& w : watchers) {
    EXPECT_TRUE(w->FrameWhere([](RawWatcher& f) { return f.Row(24).rfind("Uploads : ", 0) == 0; }));
  }
  EXPECT_EQ(probe.Quit(), 0);
  for (auto& w : watchers) EXPECT_TRUE(w->Closed());
}

TEST(WatchFaults, AWatcherKilledWithSigkillIsForgotten) {
  RunDirectory run;
  ProbeDoor probe(run, 1);
  ASSERT_TRUE(probe.Ready());
  {
    WatchPane watcher(run, "1");
    ASSERT_TRUE(watcher.Attached());
    ASSERT_EQ(kill(watcher.Pid(), SIGKILL), 0);
    EXPECT_EQ(watcher.ExitCode(), 128 + SIGKILL);
  }
  ExpectTheDoorGoesOn(probe.Door());
  WatchPane again(run, "1");
  EXPECT_TRUE(again.Attached());
  EXPECT_EQ(probe.Quit(), 0);
}

// Bytes that are not the wire end that connection, and only that one.
TEST(WatchFaults, MalformedAndOversizedMessagesEndOnlyThatConnection) {
  RunDirectory run;
  ProbeDoor probe(run, 1);
  ASSERT_TRUE(probe.Ready());
  RawWatcher bystander(SocketOf(run, 1));
  ASSERT_TRUE(bystander.FrameWhere([](RawWatcher&) { return true; }));

  auto message = [](WatchType type, std::string payload) {
    std::string bytes;
    AppendWatchMessage(bytes, type, payload.data(), payload.size());
    return bytes;
  };
  const std::string hello = message(WatchType::Hello, std::string("\x01\x00\x01", 3));
  std::mt19937 random(13);
  std::string noise(4096, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"random bytes", noise},
      {"an oversized message", std::string("\x02\xFF\xFF", 3) + std::string(65535, 'k')},
      {"a key before Hello", message(WatchType::Key, std::string("a\x1e\x00", 3))},
      {"Hello of another version", message(WatchType::Hello, std::string("\x02\x00\x01", 3))},
      {"Hello with a purpose unknown", message(WatchType::Hello, std::string("\x01\x00\x09", 3))},
      {"a key of four bytes", hello + message(WatchType::Key, "abcd")},
      {"a second Hello", hello + hello},
      {"a message of the door's", hello + message(WatchType::Frame, std::string(sizeof(WatchFrame), ' '))},
      {"a shell's end never asked for", hello + message(WatchType::ShellEnded, std::string(1, '\1'))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = ConnectRaw(SocketOf(run, 1));
    ASSERT_GE(fd, 0);
    send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL);
    EXPECT_TRUE(ClosedByTheDoor(fd));
    close(fd);
  }
  ExpectTheDoorGoesOn(probe.Door());
  bystander.Client().SendKey(PcKey{0, Scan::F9});
  EXPECT_TRUE(bystander.FrameWhere([](RawWatcher& f) { return f.Row(24).rfind("ALT: [C]hat", 0) == 0; }));
  EXPECT_EQ(probe.Quit(), 0);
}

// A connection of another user is refused even where the socket's file
// would let it in (here opened up on purpose): the credentials decide.
TEST(WatchFaults, APeerOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as nobody";
  RunDirectory run;
  ProbeDoor probe(run, 1);
  ASSERT_TRUE(probe.Ready());
  chmod(run.Path().c_str(), 0711);
  chmod(SocketOf(run, 1).c_str(), 0666);
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    const int fd = ConnectRaw(SocketOf(run, 1));
    if (fd < 0) _exit(3);
    std::string hello;
    WatchHello h{};
    h.Version = WatchWireVersion;
    h.Purpose = static_cast<uint8_t>(WatchPurpose::Attach);
    AppendWatchMessage(hello, WatchType::Hello, h);
    send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
    char byte;
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, 10000) <= 0) _exit(4);
    _exit(recv(fd, &byte, 1, 0) <= 0 ? 0 : 5);  // closed (or reset) without a word
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ExpectTheDoorGoesOn(probe.Door());
  EXPECT_EQ(probe.Quit(), 0);
}

// The socket goes with the door on every way out; one left by a killed
// door is replaced by the next door of that node, which says nothing of it.
TEST(WatchFaults, EveryWayOutTakesTheSocketAndAKilledDoorsIsReplaced) {
  RunDirectory run;
  struct Case {
    const char* name;
    int signal;  // 0: the caller's Q ends the door
    bool withExitInfo;
  };
  const Case cases[] = {{"normal exit", 0, true}, {"SIGTERM", SIGTERM, true}, {"SIGHUP", SIGHUP, true},
                        {"SIGQUIT", SIGQUIT, true}, {"error exit", 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProbeDoor probe(run, 1, {}, c.withExitInfo);
    if (c.withExitInfo) {
      ASSERT_TRUE(probe.Ready());
      ASSERT_TRUE(std::filesystem::exists(SocketOf(run, 1)));
      if (c.signal != 0) {
        probe.Door().Signal(c.signal);
      } else {
        probe.Door().Send("Q");
      }
    }
    probe.Door().Wait();
    EXPECT_FALSE(std::filesystem::exists(SocketOf(run, 1)));
  }

  {
    ProbeDoor killed(run, 1);
    ASSERT_TRUE(killed.Ready());
    killed.Door().Signal(SIGKILL);
    EXPECT_EQ(killed.Door().Wait(), 128 + SIGKILL);
  }
  ASSERT_TRUE(std::filesystem::exists(SocketOf(run, 1)));
  ProbeDoor next(run, 1);
  ASSERT_TRUE(next.Ready());
  EXPECT_EQ(next.Door().Stderr(), "");
  RawWatcher watcher(SocketOf(run, 1));
  EXPECT_TRUE(watcher.FrameWhere([](RawWatcher& f) { return f.Row(25).find("[F9]=Help") != std::string::npos; }));

  // A second door of a node whose door still runs: the first keeps the
  // socket, the second runs unwatched and says so.
  ProbeDoor second(run, 1);
  ASSERT_TRUE(second.Ready());
  EXPECT_EQ(second.Door().Stderr(), "Heraldix: not watchable: node 1 has a door running already (" +
                                        SocketOf(run, 1) + " answers); the door runs on unwatched.\n");
  EXPECT_EQ(second.Quit(), 0);
  ExpectTheDoorGoesOn(next.Door());
  EXPECT_EQ(next.Quit(), 0);
}

// A run directory others may write, or of another user: the door serves
// its caller unwatched with one line on standard error, and HxWatch
// refuses it too.
TEST(WatchFaults, ARunDirectoryNotTheDoorsOwnLeavesItUnwatched) {
  struct Case {
    const char* name;
    mode_t mode;
    uid_t owner;
    std::string why;
  };
  std::vector<Case> cases = {{"mode 0777", 0777, geteuid(), "may be written by others (mode 0777)"}};
  if (geteuid() == 0) cases.push_back({"another user's", 0700, 65534, "belongs to another user (uid 65534)"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunDirectory run;
    chmod(run.Path().c_str(), c.mode);
    ASSERT_EQ(chown(run.Path().c_str(), c.owner, static_cast<gid_t>(-1)), 0);
    ProbeDoor probe(run, 1);
    ASSERT_TRUE(probe.Ready());
    EXPECT_EQ(probe.Door().Stderr(), "Heraldix: not watchable: the run directory " + run.Path() + " " + c.why +
                                         "; the door runs on unwatched.\n");
    EXPECT_FALSE(std::filesystem::exists(SocketOf(run, 1)));
    ExpectTheDoorGoesOn(probe.Door());
    EXPECT_EQ(probe.Quit(), 0);
    if (c.owner == geteuid()) {
      const ToolResult watch = RunTool({.Program = std::string(HX_BIN_DIR) + "/HxWatch",
                                        .Environment = {{"HX_RUNDIR", run.Path()}}});
      EXPECT_EQ(watch.ExitCode, 1);
      EXPECT_EQ(watch.Err, "HxWatch: the run directory " + run.Path() + " " + c.why + "\n");
    }
    EXPECT_EQ(chown(run.Path().c_str(), geteuid(), static_cast<gid_t>(-1)), 0);
  }
}

}  // namespace
