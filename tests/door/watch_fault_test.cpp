// The door never waits for a watcher and only its own user gets in: the
// real door with watchers that stop, vanish, crowd in or send garbage, a
// peer of another user, stale sockets and run directories it must refuse.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bulletin_system.h"
#include "caller_terminal.h"
#include "cp437.h"
#include "door_run.h"
#include "other_user.h"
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

// A plain connection to the socket, for bytes that are not the client's
// (flags: added to the socket's type).
int ConnectRaw(const std::string& path, int flags = 0) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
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

// A connection that does not wait: -1 while the door's queue is full.
int ConnectNow(const std::string& path) { return ConnectRaw(path, SOCK_NONBLOCK); }

std::string HelloBytes(WatchPurpose purpose) {
  WatchHello hello{};
  hello.Version = WatchWireVersion;
  hello.Purpose = static_cast<uint8_t>(purpose);
  std::string bytes;
  AppendWatchMessage(bytes, WatchType::Hello, hello);
  return bytes;
}

// Whether the door closed every one of the connections within 10 s in all
// (what it sent before is read and dropped).
bool AllClosedByTheDoor(const std::vector<int>& fds) {
  std::vector<pollfd> open;
  for (int fd : fds) open.push_back({fd, POLLIN, 0});
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
  while (!open.empty()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || poll(open.data(), open.size(), static_cast<int>(left.count())) <= 0) return false;
    std::erase_if(open, [](const pollfd& entry) {
      if (entry.revents == 0) return false;
      char buffer[8192];
      return recv(entry.fd, buffer, sizeof buffer, MSG_DONTWAIT) == 0;
    });
  }
  return true;
}

// The CPU a process has used, in clock ticks (user and system).
long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i >= 14) ticks += std::stol(field);
  }
  return ticks;
}

// HxWatch to its end, bounded: exit code 124 if it had not ended in 30 s.
ToolResult RunWatch(const std::vector<std::string>& args, std::vector<std::pair<std::string, std::string>> env) {
  std::vector<std::string> words{"30", std::string(HX_BIN_DIR) + "/HxWatch"};
  words.insert(words.end(), args.begin(), args.end());
  env.push_back({"TZ", "UTC"});
  return RunTool({.Program = "timeout", .Args = words, .Environment = env});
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
  const std::string hello = HelloBytes(WatchPurpose::Attach);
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
      {"Hello of another version", message(WatchType::Hello, std::string("\x01\x00\x01", 3))},
      {"Hello with a purpose unknown", message(WatchType::Hello, std::string("\x01\x00\x09", 3))},
      {"a key of four bytes", hello + message(WatchType::Key, "abcd")},
      {"a second Hello", hello + hello},
      {"a message of the door's", hello + message(WatchType::Frame, std::string(sizeof(WatchFrame), ' '))},
      {"a shell's end never asked for", hello + message(WatchType::ShellEnded, std::string(1, '\1'))},
      {"a key of a look-only watcher",
       HelloBytes(WatchPurpose::Look) + message(WatchType::Key, std::string("\r\x1c\x00", 3))},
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

// A whole call under a limit of 20 descriptors, with 16 connections at its
// first prompt, the first two silent: the door takes watchers only while it
// keeps what its call needs, spends no CPU on those it cannot take, and
// the caller gets byte for byte what a call without them gets.
TEST(WatchFaults, WatchersNeverTakeTheDescriptorsOfTheCall) {
  auto readFile = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  std::string exitInfo[2];
  for (const bool crowded : {false, true}) {
    SCOPED_TRACE(crowded ? "16 connections, 20 descriptors" : "no watcher");
    RunDirectory run;
    BulletinSystem system;
    system.ExtraEnv = {{"HX_RUNDIR", run.Path()}, {"HX_CHARSET", "cp437"}};
    system.Write();
    struct stat before {}, after {};
    ASSERT_EQ(stat((system.WorkDir() + "/EXITINFO.BBS").c_str(), &before), 0);
    DoorRun door(system.Options());
    std::vector<int> watchers, silent;
    std::string mismatch;
    const int prompts = PlayScript(
        door, "ansi_full.script",
        [&](int prompt) {
          if (!crowded || prompt != 0) return true;
          const rlimit limit{20, 20};
          EXPECT_EQ(prlimit(door.Pid(), RLIMIT_NOFILE, &limit, nullptr), 0);
          const std::string hello = HelloBytes(WatchPurpose::Attach);
          for (int i = 0; i < 16; ++i) {
            const int fd = ConnectNow(SocketOf(run, 1));
            if (fd < 0) continue;
            if (i >= 2) {
              send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
              watchers.push_back(fd);
            } else {
              silent.push_back(fd);
            }
          }
          EXPECT_FALSE(watchers.empty());
          // The silent ones go within HelloMillis; meanwhile the door idles.
          const long before = CpuTicks(door.Pid());
          EXPECT_TRUE(AllClosedByTheDoor(silent));
          EXPECT_LT(CpuTicks(door.Pid()) - before, sysconf(_SC_CLK_TCK) / 4);
          return true;
        },
        mismatch);
    EXPECT_EQ(mismatch, "");
    EXPECT_EQ(prompts, 5);
    EXPECT_EQ(door.Wait(), 0) << door.Stderr();
    EXPECT_EQ(door.Messages(), "");
    ASSERT_EQ(stat((system.WorkDir() + "/EXITINFO.BBS").c_str(), &after), 0);
    EXPECT_TRUE(before.st_mtim.tv_sec != after.st_mtim.tv_sec || before.st_mtim.tv_nsec != after.st_mtim.tv_nsec);
    exitInfo[crowded] = readFile(system.WorkDir() + "/EXITINFO.BBS");
    for (int fd : watchers) close(fd);
    for (int fd : silent) close(fd);
  }
  EXPECT_TRUE(exitInfo[0] == exitInfo[1]);  // written back alike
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
    if (!BecomeUser(kNobody)) _exit(2);
    const int fd = ConnectRaw(SocketOf(run, 1));
    if (fd < 0) _exit(3);
    const std::string hello = HelloBytes(WatchPurpose::Attach);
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

// A program of another user (nobody) serving a socket as a door would: it
// answers every Hello with a Welcome of its own and sends all it was sent
// back to the test on a pipe. listenOnly: the socket is made here (in a
// directory of this user's) and only listened on as nobody.
class ForeignDoor {
 public:
  ForeignDoor(const std::string& path, bool listenOnly) : path_(path) {
    WatchWelcome welcome{};
    welcome.Version = WatchWireVersion;
    welcome.Node = 1;
    welcome.Ansi = 1;
    welcome.MinutesLeft = 5;
    welcome.Name.Assign("Mallory");
    welcome.Location.Assign("Elsewhere");
    std::string answer;
    AppendWatchMessage(answer, WatchType::Welcome, welcome);
    int ready[2];
    if (pipe(ready) != 0 || pipe(seen_) != 0) return;
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    auto bindIt = [&] { return bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0; };
    if (listenOnly && !bindIt()) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(seen_[0]);
      if (!BecomeUser(kNobody)) _exit(2);
      if ((!listenOnly && !bindIt()) || listen(listener, 4) != 0) _exit(3);
      if (write(ready[1], "r", 1) != 1) _exit(4);
      for (;;) {
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0) _exit(5);
        char buffer[4096];
        bool answered = false;
        pollfd entry{fd, POLLIN, 0};
        ssize_t n;
        while (poll(&entry, 1, 5000) > 0 && (n = recv(fd, buffer, sizeof buffer, 0)) > 0) {
          if (write(seen_[1], buffer, static_cast<size_t>(n)) != n) _exit(6);
          if (!std::exchange(answered, true)) send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
        }
        close(fd);
      }
    }
    close(ready[1]);
    close(seen_[1]);
    close(listener);
    char byte = 0;
    ready_ = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    fcntl(seen_[0], F_SETFL, O_NONBLOCK);
  }
  ~ForeignDoor() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(seen_[0]);
    unlink(path_.c_str());
  }
  bool Ready() const { return ready_; }
  // All it was sent so far.
  std::string Seen() {
    char buffer[4096];
    for (ssize_t n; (n = read(seen_[0], buffer, sizeof buffer)) > 0;) seen_text_.append(buffer, static_cast<size_t>(n));
    return seen_text_;
  }

 private:
  std::string path_;
  pid_t pid_ = -1;
  int seen_[2] = {-1, -1};
  bool ready_ = false;
  std::string seen_text_;
};

// Root's HxWatch believes a run directory only when it is the watched
// user's (root's own unless named), and a door only when the program on
// its socket runs as that user: another user's directory or program is
// refused with the reason, and nothing is sent to it.
TEST(WatchFaults, RootsWatcherRefusesAnotherUsersDirectoryAndProgram) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to serve a socket as nobody";
  ScratchDirectory base;
  chmod(base.Path().c_str(), 0755);
  const std::string foreignDir = base / "run";
  ASSERT_EQ(mkdir(foreignDir.c_str(), 0700), 0);
  ASSERT_EQ(chown(foreignDir.c_str(), kNobody, kNobody), 0);
  RunDirectory own;
  struct Case {
    const char* name;
    std::string directory;
    bool listenOnly;
    std::string why;
  };
  const Case cases[] = {
      {"nobody's directory", foreignDir, false,
       "HxWatch: the run directory " + foreignDir + " belongs to another user (uid 65534)\n"},
      {"root's directory, nobody's program", own.Path(), true,
       "HxWatch: the socket " + own.Path() +
           "/node1.sock is served by a program of uid 65534, not by a door of uid 0; nothing was sent to it\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForeignDoor foreign(c.directory + "/node1.sock", c.listenOnly);
    ASSERT_TRUE(foreign.Ready());
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"1"}, {"--look", "1"}}) {
      const ToolResult watch = RunWatch(args, {{"HX_RUNDIR", c.directory}});
      EXPECT_EQ(watch.ExitCode, 1);
      EXPECT_EQ(watch.Out, "");
      EXPECT_EQ(watch.Err, c.why);
    }
    EXPECT_EQ(foreign.Seen(), "");
  }

  // Named, nobody's doors are nobody's to watch.
  ForeignDoor foreign(foreignDir + "/node1.sock", false);
  ASSERT_TRUE(foreign.Ready());
  const ToolResult listing = RunWatch({"--user", "nobody"}, {{"HX_RUNDIR", foreignDir}});
  EXPECT_EQ(listing.ExitCode, 0) << listing.Err;
  EXPECT_EQ(listing.Out, "Node 1: Mallory of Elsewhere, ANSI, 5 minutes left, since 1970-01-01 00:00, 0 watching\n");
  EXPECT_EQ(foreign.Seen(), HelloBytes(WatchPurpose::List));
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
  RawWatcher after(SocketOf(run, 1));  // the first door is watchable still
  ASSERT_TRUE(after.Connected());
  EXPECT_TRUE(after.FrameWhere([](RawWatcher& f) { return f.Row(25).find("[F9]=Help") != std::string::npos; }));
  ExpectTheDoorGoesOn(next.Door());
  EXPECT_EQ(next.Quit(), 0);
}

// Something else where the node's socket goes: the door runs unwatched
// and leaves it as it was.
TEST(WatchFaults, AFileOrFifoInTheSocketsPlaceIsLeftAsItWas) {
  RunDirectory run;
  for (const bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "a FIFO" : "a file");
    const std::string path = SocketOf(run, 1);
    if (fifo) {
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    } else {
      run.Dir.Write("node1.sock", "the sysop's notes");
    }
    ProbeDoor probe(run, 1);
    ASSERT_TRUE(probe.Ready());
    EXPECT_EQ(probe.Door().Stderr(),
              "Heraldix: not watchable: " + path + " is there and is not a socket; the door runs on unwatched.\n");
    EXPECT_EQ(probe.Quit(), 0);
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_EQ(fifo, S_ISFIFO(st.st_mode));
    if (!fifo) {
      EXPECT_EQ(run.Dir.Read("node1.sock"), "the sysop's notes");
    }
    std::filesystem::remove(path);
  }
}

// Connections that never say Hello are closed, and do not hold the door's
// places: a door whose places are all taken by watchers is listed so.
TEST(WatchFaults, SilentConnectionsAreClosedAndAFullDoorIsListedSo) {
  RunDirectory run;
  ProbeDoor probe(run, 1);
  ASSERT_TRUE(probe.Ready());
  std::vector<int> silent;
  for (int i = 0; i < 16; ++i) silent.push_back(ConnectRaw(SocketOf(run, 1)));
  EXPECT_TRUE(AllClosedByTheDoor(silent));
  for (int fd : silent) close(fd);

  std::vector<std::unique_ptr<RawWatcher>> watchers;
  for (int i = 0; i < 16; ++i) {
    watchers.push_back(std::make_unique<RawWatcher>(SocketOf(run, 1)));
    ASSERT_TRUE(watchers.back()->Connected());
    ASSERT_TRUE(watchers.back()->FrameWhere([](RawWatcher&) { return true; }));
  }
  const ToolResult listing = RunWatch({}, {{"HX_RUNDIR", run.Path()}});
  EXPECT_EQ(listing.Out, "Node 1: every watch place of the door is taken\n");
  const ToolResult attach = RunWatch({"1"}, {{"HX_RUNDIR", run.Path()}});
  EXPECT_EQ(attach.ExitCode, 1);
  EXPECT_EQ(attach.Err, "HxWatch: every watch place of the door of node 1 is taken; try again later\n");

  watchers.pop_back();
  EXPECT_TRUE(RawWatcher(SocketOf(run, 1)).FrameWhere([](RawWatcher&) { return true; }));  // a place again
  ExpectTheDoorGoesOn(probe.Door());
  EXPECT_EQ(probe.Quit(), 0);
}

// A door that does not serve its socket (stopped here) with its queue of
// connections full: the listing still answers, and names it, and a second
// door of its node starts as it would beside a running one.
TEST(WatchFaults, TheListingAnswersBesideAStoppedDoorWithAFullQueue) {
  RunDirectory run;
  ProbeDoor stopped(run, 1, {{"TZ", "UTC"}});
  ProbeDoor running(run, 2, {{"TZ", "UTC"}});
  ASSERT_TRUE(stopped.Ready());
  ASSERT_TRUE(running.Ready());
  stopped.Door().Signal(SIGSTOP);
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(stopped.Door().Pid()), &info, WSTOPPED | WNOWAIT), 0);
  std::vector<int> queued;
  for (int fd; queued.size() < 64 && (fd = ConnectNow(SocketOf(run, 1))) >= 0;) queued.push_back(fd);
  ASSERT_LT(queued.size(), 64u);  // the queue is full

  const auto start = std::chrono::steady_clock::now();
  const ToolResult listing = RunWatch({}, {{"HX_RUNDIR", run.Path()}});
  const ToolResult attach = RunWatch({"1"}, {{"HX_RUNDIR", run.Path()}});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  EXPECT_EQ(listing.ExitCode, 0);
  EXPECT_EQ(listing.Out,
            "Node 1: the door does not answer (stopped, or its sysop in a shell)\n"
            "Node 2: Ada Marlow of Port Avery, ANSI, 30 minutes left, since 2026-12-22 12:00, 0 watching\n");
  EXPECT_EQ(attach.ExitCode, 1);
  EXPECT_EQ(attach.Err, "HxWatch: the door of node 1 takes no connection (stopped, or its sysop in a shell)\n");
  // A second door of that node does not wait for it either.
  ProbeDoor second(run, 1);
  ASSERT_TRUE(second.Ready());
  EXPECT_EQ(second.Door().Stderr(), "Heraldix: not watchable: node 1 has a door running already (" +
                                        SocketOf(run, 1) + " answers); the door runs on unwatched.\n");
  EXPECT_EQ(second.Quit(), 0);

  stopped.Door().Signal(SIGCONT);
  EXPECT_TRUE(AllClosedByTheDoor(queued));
  for (int fd : queued) close(fd);
  ExpectTheDoorGoesOn(stopped.Door());
  EXPECT_EQ(stopped.Quit(), 0);
  EXPECT_EQ(running.Quit(), 0);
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
  if (geteuid() == 0) cases.push_back({"another user's", 0700, kNobody, "belongs to another user (uid 65534)"});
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
