// The real door, build/bin/Heraldix, measured end to end (not a test).
//
//   call_bench [ROUNDS [DOOR...]]   every figure, medians of ROUNDS rounds
//                                   (default 11), of each DOOR binary in the
//                                   same rounds (default build/bin/Heraldix)
//
// The caller is one end of an AF_UNIX socket pair, the door's descriptor 3
// (HX_LINE=fd:3), the console headless. One reader serves every sender: it
// reads up to 1 MiB at a time until end of file, and when what has arrived
// ends with one of the door's prompts it answers Enter. `cat` of the bytes
// the door sent, into the same kind of socket, with the same reader, is the
// yardstick. Each sender is timed from its spawn to the reader's end of
// file; the rounds take every kind of run in turn, so a busy spell slows
// each alike.
//
//   (a) a 1 MiB news body, net of start-up: the door with the big body less
//       the door with an empty one, against cat of each run's bytes
//   (b) start-up to the whole first screen (the Pause prompt has arrived)
//       on the demo system, against cat of those bytes
//   (c) the CPU of a whole call of the demo system
//   (d) write system calls per KiB of the big body's run (a run under
//       strace, apart from the timed ones)
//   (e) the same body to a UTF-8 caller (HX_CHARSET=utf-8), net of its own
//       start-up, against cat of its bytes and against the code page 437 run
//   idle: the CPU of a door waiting 5 s at the demo's first prompt
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "config.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWhole(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

fs::path BinDir() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// A copy of the demo system: heraldix/ (HERALDIX), mailer/ (FD), RA/TXTFILES
// (C:\RA\TXTFILES\ through HX_DRIVE_C) and node1/, the current directory.
struct System {
  fs::path Root;
  explicit System(const std::string& name) {
    Root = fs::temp_directory_path() / ("hx-call-bench-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(Root);
    const fs::path samples = fs::path(HX_SOURCE_DIR) / "samples";
    fs::create_directories(Root / "RA");
    fs::copy(samples / "heraldix", Root / "heraldix", fs::copy_options::recursive);
    fs::copy(samples / "mailer", Root / "mailer", fs::copy_options::recursive);
    fs::copy(samples / "txt", Root / "RA/TXTFILES", fs::copy_options::recursive);
    fs::copy(samples / "node1", Root / "node1", fs::copy_options::recursive);
    original = ReadWhole(Root / "heraldix/Heraldix.Cfg");
    mailer = ReadWhole(Root / "mailer/InBound.His");
  }
  ~System() { fs::remove_all(Root); }
  ConfigRecord Config() const {
    ConfigRecord config;
    std::memcpy(&config, original.data(), sizeof config);
    return config;
  }
  void SetConfig(const ConfigRecord& config) {
    WriteWhole(Root / "heraldix/Heraldix.Cfg", std::string_view(reinterpret_cast<const char*>(&config), sizeof config));
  }
  // Every call starts from the same files: the history does not grow.
  void Reset() { WriteWhole(Root / "mailer/InBound.His", mailer); }
  std::string original, mailer;
};

struct Run {
  double Seconds = 0;       // spawn to the reader's end of file
  double FirstPrompt = 0;   // spawn to the first prompt's arrival
  size_t BytesToPrompt = 0;
  double Cpu = 0;           // the sender's user and system time
  double IdleCpu = -1;      // at the first prompt, when held there
  std::string Bytes;        // what the caller got, when kept
};

// Ends with a prompt of the door: a prompt box leaves the cursor in column
// 76 of its row, and the box holds the label.
bool AtPrompt(std::string_view tail, const std::vector<std::string>& labels) {
  if (tail.size() < 5 || tail.substr(tail.size() - 4) != ";76H") return false;
  for (const std::string& label : labels) {
    if (tail.find(label) != std::string_view::npos) return true;
  }
  return false;
}

double CpuOf(pid_t pid) {  // seconds on a processor, from the scheduler
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  double ns = 0;
  in >> ns;
  return ns / 1e9;
}

struct Options {
  bool Keep = false;
  bool Utf8 = false;  // HX_CHARSET=utf-8
  double HoldSeconds = 0;  // at the first prompt
  std::vector<std::string> Labels;
};

// Spawns args with the caller's end on descriptor 3 (the door) or 1 (cat)
// and reads until end of file.
Run Call(const std::vector<std::string>& args, int childFd, const fs::path& workDir,
         const std::vector<std::string>& env, const Options& options) {
  int sockets[2];
  socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (childFd != 1) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, sockets[1], childFd);
  posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
  std::vector<std::string> argsCopy = args, envCopy = env;
  std::vector<char*> argv, envp;
  for (auto& a : argsCopy) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : envCopy) envp.push_back(e.data());
  envp.push_back(nullptr);

  static std::vector<char> sink(1 << 20);
  std::string tail;
  Run run;
  const Clock::time_point start = Clock::now();
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  close(sockets[1]);
  const int fd = sockets[0];
  size_t total = 0;
  bool prompted = false;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // A wait the door's bytes never explain (a key wait without a prompt box,
    // such as a birthday screen's Ctrl-A) gets an Enter after a second.
    if (poll(&p, 1, 1000) == 0) {
      if (write(fd, "\r", 1) != 1) break;
      continue;
    }
    const ssize_t n = read(fd, sink.data(), sink.size());
    if (n <= 0) break;
    total += static_cast<size_t>(n);
    if (options.Keep) run.Bytes.append(sink.data(), static_cast<size_t>(n));
    tail.append(sink.data() + std::max<ssize_t>(0, n - 256), static_cast<size_t>(std::min<ssize_t>(n, 256)));
    if (tail.size() > 256) tail.erase(0, tail.size() - 256);
    if (!options.Labels.empty() && AtPrompt(tail, options.Labels)) {
      if (!prompted) {
        prompted = true;
        run.FirstPrompt = std::chrono::duration<double>(Clock::now() - start).count();
        run.BytesToPrompt = total;
        if (options.HoldSeconds > 0) {
          const double before = CpuOf(pid);
          usleep(static_cast<useconds_t>(options.HoldSeconds * 1e6));
          run.IdleCpu = (CpuOf(pid) - before) / options.HoldSeconds;
        }
      }
      tail.clear();
      if (write(fd, "\r", 1) != 1) break;
    }
  }
  run.Seconds = std::chrono::duration<double>(Clock::now() - start).count();
  close(fd);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.Cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s ended with status %d\n", argv[0], status);
  }
  return run;
}

std::vector<std::string> DoorEnvironment(const System& system, bool utf8) {
  std::vector<std::string> env = {"HERALDIX=" + (system.Root / "heraldix").string(),
                                  "FD=" + (system.Root / "mailer").string(),
                                  "HX_DRIVE_C=" + system.Root.string(), "HX_LINE=fd:3", "HX_CONSOLE=none",
                                  // The reader answers no charset question; unasked, no second waits for it.
                                  "HX_CHARSET=cp437"};
  for (const char* name : {"PATH", "TZ", "HOME"}) {
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  if (utf8) env.push_back("HX_CHARSET=utf-8");
  return env;
}

Run Door(const std::string& door, System& system, const Options& options,
         const std::vector<std::string>& under = {}) {
  system.Reset();
  std::vector<std::string> args = under;
  for (std::string arg : {door, std::string("1"), std::string("38400"), std::string("30"), std::string("1")}) {
    args.push_back(arg);
  }
  return Call(args, 3, system.Root / "node1", DoorEnvironment(system, options.Utf8), options);
}

// The door's write calls of every kind in one run, from strace's record
// (one line a call); -1 without strace.
long WriteCalls(const std::string& door, System& system, const Options& options) {
  const fs::path record = system.Root / "strace.out";
  Door(door, system, options, {"strace", "-qq", "-o", record.string(), "-e", "trace=write,writev,send,sendto,sendmsg"});
  std::ifstream in(record);
  if (!in) return -1;
  long lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

Run Cat(const fs::path& file) {
  return Call({"cat", file.string()}, 1, file.parent_path(), {"PATH=/usr/bin:/bin"}, Options{});
}

// One item whose body is about size bytes of coloured lines. Every 15th
// line starts with a cursor move to row 5, so the body stays on its first
// page: a page's Pause prompt is the caller's time, not the door's.
std::string NewsWithBody(size_t size) {
  std::string news = "{26 Dec 2026} {The bench}\r\n";
  for (int i = 0; news.size() < size; ++i) {
    std::string line = std::string(i % 15 == 0 ? "\x1b[5;1H" : "") + "^" + std::string(1, "RGBCYMW"[i % 7]) +
                       "Item " + std::to_string(i) + ": ^-";
    while (line.size() < 76) line += static_cast<char>('a' + (line.size() * 7 + i) % 26);
    news += line + "\r\n";
  }
  return news + "\r\n";
}

struct Figures {
  std::vector<double> Big, Empty, Big8, Empty8, Start, CallCpu, BigCpu, Idle;
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
  std::vector<std::string> doors;
  for (int i = 2; i < argc; ++i) doors.push_back(fs::absolute(argv[i]).string());
  if (doors.empty()) doors.push_back((BinDir() / "Heraldix").string());
  signal(SIGPIPE, SIG_IGN);

  // The demo system as it ships.
  System demo("demo");
  const ConfigRecord demoConfig = demo.Config();
  Options demoOptions;
  demoOptions.Labels = {std::string(demoConfig.PauseLabel.View()), std::string(demoConfig.ContinueLabel.View())};

  // The news system: the demo's configuration with only the news on.
  System big("big"), empty("empty");
  for (System* system : {&big, &empty}) {
    ConfigRecord config = system->Config();
    config.QuoteOn = 0;
    config.BirthdayOn = 0;
    config.InboundOn = 0;
    config.NewsContinue = 0;
    system->SetConfig(config);
  }
  WriteWhole(big.Root / "heraldix/News.Txt", NewsWithBody(1 << 20));
  WriteWhole(empty.Root / "heraldix/News.Txt", NewsWithBody(0));

  // What each door run sends, for cat; every door must send the same.
  Options keep = demoOptions;
  keep.Keep = true;
  Options keep8 = keep, utf8 = demoOptions;
  keep8.Utf8 = utf8.Utf8 = true;
  const Run bigBytes = Door(doors[0], big, keep), emptyBytes = Door(doors[0], empty, keep);
  const Run big8Bytes = Door(doors[0], big, keep8), empty8Bytes = Door(doors[0], empty, keep8);
  for (const std::string& door : doors) {
    if (Door(door, big, keep).Bytes != bigBytes.Bytes || Door(door, big, keep8).Bytes != big8Bytes.Bytes) {
      std::printf("%s sends other bytes!\n", door.c_str());
    }
  }
  // The demo's first screen holds a random quote: its bytes are taken anew.
  const Run demoBytes = Door(doors[0], demo, keep);
  const fs::path files = big.Root / "cat";
  fs::create_directories(files);
  WriteWhole(files / "big", bigBytes.Bytes);
  WriteWhole(files / "empty", emptyBytes.Bytes);
  WriteWhole(files / "big8", big8Bytes.Bytes);
  WriteWhole(files / "empty8", empty8Bytes.Bytes);
  WriteWhole(files / "first", std::string_view(demoBytes.Bytes).substr(0, demoBytes.BytesToPrompt));
  std::printf("bytes to the caller: big body %zu, empty body %zu, demo call %zu (first screen %zu)\n",
              bigBytes.Bytes.size(), emptyBytes.Bytes.size(), demoBytes.Bytes.size(), demoBytes.BytesToPrompt);

  // Each kind's median apart, then the differences: a difference of two
  // noisy runs taken round by round can even come out negative for cat.
  std::vector<Figures> figures(doors.size());
  std::vector<double> catBig, catEmpty, catBig8, catEmpty8, catStart;
  for (int r = 0; r < rounds; ++r) {
    for (size_t d = 0; d < doors.size(); ++d) {
      Figures& f = figures[d];
      const Run bigCall = Door(doors[d], big, demoOptions);
      f.Big.push_back(bigCall.Seconds * 1e3);
      f.BigCpu.push_back(bigCall.Cpu * 1e3);
      f.Empty.push_back(Door(doors[d], empty, demoOptions).Seconds * 1e3);
      f.Big8.push_back(Door(doors[d], big, utf8).Seconds * 1e3);
      f.Empty8.push_back(Door(doors[d], empty, utf8).Seconds * 1e3);
      const Run demoCall = Door(doors[d], demo, demoOptions);
      f.Start.push_back(demoCall.FirstPrompt * 1e3);
      f.CallCpu.push_back(demoCall.Cpu * 1e3);
    }
    catBig.push_back(Cat(files / "big").Seconds * 1e3);
    catEmpty.push_back(Cat(files / "empty").Seconds * 1e3);
    catBig8.push_back(Cat(files / "big8").Seconds * 1e3);
    catEmpty8.push_back(Cat(files / "empty8").Seconds * 1e3);
    catStart.push_back(Cat(files / "first").Seconds * 1e3);
  }
  Options hold = demoOptions;
  hold.HoldSeconds = 5;
  for (int r = 0; r < 3; ++r) {
    for (size_t d = 0; d < doors.size(); ++d) figures[d].Idle.push_back(Door(doors[d], demo, hold).IdleCpu * 100);
  }

  const double catNet = Median(catBig) - Median(catEmpty);
  const double catNet8 = Median(catBig8) - Median(catEmpty8);
  std::printf("medians of %d rounds, in ms; cat of the doors' bytes: big body %.2f, empty body %.2f, first screen %.2f\n",
              rounds, Median(catBig), Median(catEmpty), Median(catStart));
  for (size_t d = 0; d < doors.size(); ++d) {
    const Figures& f = figures[d];
    const double doorNet = Median(f.Big) - Median(f.Empty);
    std::printf("%s: big body %.2f, empty body %.2f\n", doors[d].c_str(), Median(f.Big), Median(f.Empty));
    std::printf("(a) news body, net of start-up: door %.2f ms, cat %.2f ms: ratio %.3f (target >= 0.25)\n", doorNet,
                catNet, catNet / doorNet);
    const double doorNet8 = Median(f.Big8) - Median(f.Empty8);
    std::printf("(e) the body to a UTF-8 caller, net of start-up: door %.2f ms, cat %.2f ms: ratio %.3f; "
                "against code page 437 %.3f (%zu bytes, code page 437 %zu)\n",
                doorNet8, catNet8, catNet8 / doorNet8, doorNet / doorNet8, big8Bytes.Bytes.size(),
                bigBytes.Bytes.size());
    std::printf("(b) start-up to the first screen's prompt: door %.2f ms, cat of its bytes %.2f ms: %.2fx (target <= 2)\n",
                Median(f.Start), Median(catStart), Median(f.Start) / Median(catStart));
    std::printf("(c) CPU of a whole demo call: %.2f ms (of the big body's call: %.2f ms)\n", Median(f.CallCpu),
                Median(f.BigCpu));
    const long writes = WriteCalls(doors[d], big, demoOptions);
    std::printf("(d) write calls per KiB, big body: %ld calls, %.4f a KiB (target <= 1)\n", writes,
                static_cast<double>(writes) / (static_cast<double>(bigBytes.Bytes.size()) / 1024));
    std::printf("idle at a prompt (median of 3 x 5 s): %.5f %% of a core (target < 0.1)\n", Median(f.Idle));
  }
}
