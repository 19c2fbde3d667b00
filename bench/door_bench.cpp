// The door's output path and its idle wait, measured (not a test).
//
//   door_bench            all figures: throughput against cat, writes per
//                         KiB, CPU per MiB headless and in a tmux pane,
//                         a UTF-8 caller against a code page 437 one,
//                         CPU while waiting 10 s at WaitKey
//   door_bench --charset  only the UTF-8 caller against the code page 437 one
//
// Every sender writes into an AF_UNIX stream socket; the same reader (one
// read() of up to 1 MiB at a time into a sink) takes what arrives. The door
// sends 1 MiB through PutString as an ANSI caller's door does: coloured
// text lines, each character interpreted for the sysop's screen too.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "caller_line.h"
#include "console.h"
#include "door.h"
#include "event_pump.h"
#include "text_screen.h"

extern char** environ;

namespace {

constexpr size_t Payload = 1 << 20;
using Clock = std::chrono::steady_clock;

// Strings for PutString: colour, text, reset, CR (a line end on the wire).
std::vector<std::string> DoorStrings() {
  std::vector<std::string> strings;
  size_t wire = 0;
  for (int i = 0; wire < Payload; ++i) {
    std::string s = "\x1b[1;3" + std::to_string(1 + i % 7) + ";40m";
    s += "Item " + std::to_string(i) + ": ";
    while (s.size() < 70) s += static_cast<char>('a' + (s.size() * 7 + i) % 26);
    s += "\x1b[0m\r";
    wire += s.size() + 1;  // CR goes out as LF CR
    strings.push_back(std::move(s));
  }
  return strings;
}

// Strings of an ANSI screen in code page 437: colours, line characters,
// shades and accented letters, about half the bytes above 127, each of
// which a UTF-8 caller gets as two or three.
std::vector<std::string> ScreenStrings() {
  std::vector<std::string> strings;
  size_t door = 0;
  for (int i = 0; door < Payload; ++i) {
    std::string s = "\x1b[0;3" + std::to_string(1 + i % 7) + ";40m\xBA \xB0\xB1\xB2 ";
    s += "Caf\x82 M\x81ller " + std::to_string(i) + " ";
    while (s.size() < 70) s += static_cast<char>(i % 2 ? 0xC4 : 0xCD);
    s += " \xBA\x1b[0m\r";
    door += s.size() + 1;
    strings.push_back(std::move(s));
  }
  return strings;
}

// The same bytes as the door puts on the wire.
std::string WireBytes(const std::vector<std::string>& strings) {
  std::string bytes;
  for (const std::string& s : strings) {
    for (char c : s) {
      if (c == '\r') bytes += "\n\r";
      else bytes += c;
    }
  }
  return bytes;
}

double CpuSeconds(const rusage& r) {
  return r.ru_utime.tv_sec + r.ru_utime.tv_usec / 1e6 + r.ru_stime.tv_sec + r.ru_stime.tv_usec / 1e6;
}

double SelfCpu() {
  rusage r {};
  getrusage(RUSAGE_SELF, &r);
  return CpuSeconds(r);
}

// The efficient reader: everything until end of file; seconds from the
// first byte to the end, and the byte count. The first read's bytes arrived
// before the clock started: a rate from the first byte counts only the rest
// (a first write of 128 KiB counted with it would be an eighth of the MiB
// for no time).
struct ReadResult {
  double seconds = 0;  // first byte to end of file
  double whole = 0;    // start of the sender to end of file
  size_t bytes = 0;
  size_t first = 0;    // bytes of the first read
};
ReadResult ReadAll(int fd, Clock::time_point started = Clock::now()) {
  static std::vector<char> sink(1 << 20);
  ReadResult result;
  Clock::time_point first;
  for (;;) {
    ssize_t n = read(fd, sink.data(), sink.size());
    if (n <= 0) break;
    if (result.bytes == 0) {
      first = Clock::now();
      result.first = static_cast<size_t>(n);
    }
    result.bytes += static_cast<size_t>(n);
  }
  result.seconds = std::chrono::duration<double>(Clock::now() - first).count();
  result.whole = std::chrono::duration<double>(Clock::now() - started).count();
  return result;
}

pid_t Spawn(const std::vector<std::string>& args, int fdForChild, int childFd,
            const std::vector<std::string>& extraEnv = {}) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fdForChild, childFd);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> argv, envp;
  std::vector<std::string> argsCopy = args;
  for (auto& a : argsCopy) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::string SelfPath() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : "door_bench";
}

// --- the door's side, in a child process ---------------------------------

void StartDoor(int fd, std::unique_ptr<Console> console) {
  auto line = std::make_unique<CallerLine>(fd, fd, true, false, "bench");
  CallerLine::Charset charset;
  if (CharsetFromEnvironment(charset)) line->SetCharset(charset);
  StartMachine({.Port = 1, .Baud = 38400, .RestTime = 60, .Node = 0},
               {.LocalConsole = std::move(console), .Line = std::move(line)});
  // An ANSI caller; the handlers hooked, so the pump wakes for the minute
  // events, as in a real run.
  ExitInfoRecord caller{};
  caller.Attributes = AnsiGraphicsBit;
  caller.ScreenLength = 24;
  TakeExitInfo(caller);
  StartCall();
}

// Sends the payload, the strings of the file at path, read as cat reads
// its own: 128 KiB at a time into one buffer, each whole string put as it
// is found. Each string is stored as a length byte and its bytes, so
// finding the strings costs the door nothing that cat is spared. Writes
// "cpu writes" to the report file.
int Emit(int fd, bool console, const char* report, const char* path) {
  std::string error;
  std::unique_ptr<Console> local =
      console ? ConsoleFromEnvironment(false, error) : MakeHeadlessConsole();
  if (!local) {
    std::fprintf(stderr, "console: %s\n", error.c_str());
    return 1;
  }
  bool headless = local->Headless();
  StartDoor(fd, std::move(local));
  const int in = open(path, O_RDONLY);
  if (in < 0) return 1;
  constexpr size_t Chunk = 128 * 1024;
  // Room for a string carried over from the last read in front of the chunk.
  std::unique_ptr<char[]> buffer(new char[Chunk + 256]);
  double before = SelfCpu();
  size_t carried = 0;
  for (;;) {
    const ssize_t got = read(in, buffer.get() + carried, Chunk);
    if (got <= 0) break;
    const char* at = buffer.get();
    const char* end = at + carried + static_cast<size_t>(got);
    for (size_t size; at < end && end - at > static_cast<ptrdiff_t>(size = static_cast<uint8_t>(*at)); at += 1 + size) {
      PutString(std::string_view(at + 1, size));
    }
    carried = static_cast<size_t>(end - at);
    std::memmove(buffer.get(), at, carried);
  }
  close(in);
  Machine.Pump->DrainLine();
  Machine.Pump->DrawNow();
  double cpu = SelfCpu() - before;
  uint64_t writes = Machine.Line->WriteCalls();
  ShutDownMachine();
  FILE* out = std::fopen(report, "w");
  if (out) {
    std::fprintf(out, "%.6f %llu %d\n", cpu, static_cast<unsigned long long>(writes), headless ? 1 : 0);
    std::fclose(out);
  }
  return 0;
}

// Waits at WaitKey until the bench sends a key; reports the CPU of the wait.
int Idle(int fd, bool console, const char* report) {
  std::string error;
  std::unique_ptr<Console> local = console ? ConsoleFromEnvironment(false, error) : MakeHeadlessConsole();
  if (!local) return 1;
  StartDoor(fd, std::move(local));
  PutString("Press a key");
  double before = SelfCpu();
  auto start = Clock::now();
  WaitKey();
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  double cpu = SelfCpu() - before;
  ShutDownMachine();
  FILE* out = std::fopen(report, "w");
  if (out) {
    std::fprintf(out, "%.6f %.3f\n", cpu, seconds);
    std::fclose(out);
  }
  return 0;
}

int ConnectTo(const char* path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address {};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
  return fd;
}

// --- the bench's side ----------------------------------------------------

struct Figures {
  double seconds = 0;  // first byte to end of file
  double whole = 0;    // start of the process to end of file
  size_t bytes = 0;
  double cpu = 0;      // the sender's CPU for the payload
  uint64_t writes = 0;
  size_t first = 0;    // bytes of the first read
  // MiB/s after the first read, and from the sender's start.
  double Rate() const { return (bytes - first) / double(1 << 20) / seconds; }
  double WholeRate() const { return bytes / double(1 << 20) / whole; }
};

bool ReadReport(const std::string& path, Figures& f) {
  std::ifstream in(path);
  return static_cast<bool>(in >> f.cpu >> f.writes);
}

std::string TempName(const char* what) {
  return "/tmp/hx-bench-" + std::to_string(getpid()) + "-" + what;
}

Figures RunCat(const std::string& file) {
  int sv[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
  auto started = Clock::now();
  pid_t pid = Spawn({"cat", file}, sv[1], 1);
  close(sv[1]);
  ReadResult r = ReadAll(sv[0], started);
  close(sv[0]);
  int status;
  rusage usage {};
  wait4(pid, &status, 0, &usage);
  return {r.seconds, r.whole, r.bytes, CpuSeconds(usage), 0, r.first};
}

Figures RunDoorHeadless(const std::string& strings, const char* charset = "cp437") {
  int sv[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
  std::string report = TempName("headless");
  auto started = Clock::now();
  pid_t pid = Spawn({SelfPath(), "--emit", "3", report, strings}, sv[1], 3,
                    {"HX_CONSOLE=none", std::string("HX_CHARSET=") + charset});
  close(sv[1]);
  ReadResult r = ReadAll(sv[0], started);
  close(sv[0]);
  int status;
  waitpid(pid, &status, 0);
  Figures f{r.seconds, r.whole, r.bytes, 0, 0, r.first};
  ReadReport(report, f);
  unlink(report.c_str());
  return f;
}

bool RunQuiet(const std::vector<std::string>& args) {
  int devnull = open("/dev/null", O_WRONLY);
  pid_t pid = Spawn(args, devnull, 2);
  close(devnull);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The door with its console in a detached tmux pane of 80 x 25, connected
// to the bench through a Unix socket; `talk` plays the caller on it.
template <typename Talk>
bool RunInTmux(const std::string& mode, const std::string& report, Talk talk) {
  std::string socketPath = TempName("sock");
  std::string tmuxSocket = "hx-bench-" + std::to_string(getpid());
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address {};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  unlink(socketPath.c_str());
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 1) != 0) {
    return false;
  }
  std::string command = "TERM=tmux-256color " + SelfPath() + " " + mode + " " + socketPath + " " + report;
  if (!RunQuiet({"tmux", "-L", tmuxSocket, "-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25",
                 command})) {
    close(listener);
    return false;
  }
  pollfd p{listener, POLLIN, 0};
  bool ok = false;
  if (poll(&p, 1, 10000) == 1) {
    int fd = accept(listener, nullptr, nullptr);
    talk(fd);
    close(fd);
    // The report is written once the door has put the terminal back.
    for (int i = 0; i < 500 && !(ok = access(report.c_str(), R_OK) == 0 && std::ifstream(report).peek() != EOF);
         ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  RunQuiet({"tmux", "-L", tmuxSocket, "kill-server"});
  close(listener);
  unlink(socketPath.c_str());
  return ok;
}

bool RunDoorInTmux(Figures& f, const std::string& strings) {
  std::string report = TempName("tmux");
  bool ok = RunInTmux("--emit-connect " + strings, report, [&f](int fd) {
    ReadResult r = ReadAll(fd);
    f.seconds = r.seconds;
    f.bytes = r.bytes;
  });
  ok = ok && ReadReport(report, f);
  unlink(report.c_str());
  return ok;
}

// The idle door's CPU and the seconds it waited, or -1.
double ReportedIdle(const std::string& report, double& waited) {
  std::ifstream in(report);
  double cpu = -1;
  in >> cpu >> waited;
  unlink(report.c_str());
  return cpu;
}

void WaitTenSecondsThenPressAKey(int fd) {
  char prompt[64];
  ssize_t got = read(fd, prompt, sizeof prompt);  // the prompt: the door is at WaitKey
  (void)got;
  std::this_thread::sleep_for(std::chrono::seconds(10));
  ssize_t sent = write(fd, "x", 1);
  (void)sent;
}

double RunIdleInTmux(double& waited) {
  std::string report = TempName("idle-tmux");
  if (!RunInTmux("--idle-connect", report, WaitTenSecondsThenPressAKey)) return -1;
  return ReportedIdle(report, waited);
}

double RunIdle(double& waited) {
  int sv[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
  std::string report = TempName("idle");
  pid_t pid = Spawn({SelfPath(), "--idle", "3", report}, sv[1], 3, {"HX_CONSOLE=none"});
  close(sv[1]);
  WaitTenSecondsThenPressAKey(sv[0]);
  int status;
  waitpid(pid, &status, 0);
  close(sv[0]);
  return ReportedIdle(report, waited);
}

void KeepFastest(int round, Figures& best, const Figures& f) {
  if (round == 0 || f.whole < best.whole) best = f;
}

// The strings to a UTF-8 caller and to a code page 437 one, in turns for
// twenty rounds: MiB of the door's own bytes a second from the reader's
// first byte (a difference of two start-ups moves too much on a busy
// machine to divide by), and the door's CPU per MiB; the medians of each.
void CharsetFigures(const char* what, const std::vector<std::string>& strings) {
  std::string file = TempName("charset");
  size_t doorBytes = 0;
  {
    std::ofstream out(file, std::ios::binary);
    for (const std::string& s : strings) {
      out << static_cast<char>(s.size()) << s;
      doorBytes += s.size() + 1;  // CR goes out as LF CR
    }
  }
  const double mib = doorBytes / double(1 << 20);
  std::vector<double> rate[2], cpu[2];
  size_t wire[2] = {};
  for (int round = 0; round < 20; ++round) {
    for (int utf8 = 0; utf8 < 2; ++utf8) {
      const Figures f = RunDoorHeadless(file, utf8 ? "utf-8" : "cp437");
      // The rate counts the door's bytes behind the wire's after the first read.
      rate[utf8].push_back(f.Rate() * doorBytes / f.bytes);
      cpu[utf8].push_back(f.cpu / mib * 1000);
      wire[utf8] = f.bytes;
    }
  }
  unlink(file.c_str());
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::printf("charset:  %s: %.2f MiB of the door's bytes, %.2f MiB on a UTF-8 wire\n", what, mib,
              wire[1] / double(1 << 20));
  std::printf("charset:  cp437 %7.1f MiB/s, %.2f ms CPU per MiB; utf-8 %7.1f MiB/s, %.2f ms CPU per MiB\n",
              median(rate[0]), median(cpu[0]), median(rate[1]), median(cpu[1]));
  std::printf("charset:  utf-8 / cp437 = %.3f (target >= 0.7), CPU %.2fx\n", median(rate[1]) / median(rate[0]),
              median(cpu[1]) / median(cpu[0]));
}

void CharsetFigures() {
  CharsetFigures("coloured text lines", DoorStrings());
  CharsetFigures("a screen of line characters and accents", ScreenStrings());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--emit") == 0) return Emit(std::atoi(argv[2]), false, argv[3], argv[4]);
  if (argc == 4 && std::strcmp(argv[1], "--idle") == 0) return Idle(std::atoi(argv[2]), false, argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "--idle-connect") == 0) {
    int fd = ConnectTo(argv[2]);
    return fd < 0 ? 1 : Idle(fd, true, argv[3]);
  }
  if (argc == 5 && std::strcmp(argv[1], "--emit-connect") == 0) {
    int fd = ConnectTo(argv[3]);
    return fd < 0 ? 1 : Emit(fd, true, argv[4], argv[2]);
  }
  if (argc == 2 && std::strcmp(argv[1], "--charset") == 0) {
    CharsetFigures();
    return 0;
  }

  std::vector<std::string> strings = DoorStrings();
  std::string wire = WireBytes(strings);
  std::string file = TempName("payload");
  std::ofstream(file, std::ios::binary).write(wire.data(), static_cast<std::streamsize>(wire.size()));

  // The door's strings, each a length byte and its bytes, for the door to
  // read as cat reads the wire bytes: each side's start includes reading
  // its file.
  std::string stringsFile = TempName("strings");
  {
    std::ofstream out(stringsFile, std::ios::binary);
    for (const std::string& s : strings) out << static_cast<char>(s.size()) << s;
  }

  // Each side also runs on an empty file: its start-up (exec, loading,
  // reading a file, the door's machine) without the payload. The fastest of
  // forty runs of each, taken in rounds of all four, so a machine busy
  // for a while slows each kind alike.
  std::string empty = TempName("empty");
  std::ofstream(empty, std::ios::binary).flush();
  Figures cat, door, catStart, doorStart;
  for (int round = 0; round < 40; ++round) {
    KeepFastest(round, cat, RunCat(file));
    KeepFastest(round, door, RunDoorHeadless(stringsFile));
    KeepFastest(round, catStart, RunCat(empty));
    KeepFastest(round, doorStart, RunDoorHeadless(empty));
  }
  unlink(file.c_str());

  double mib = door.bytes / double(1 << 20);
  std::printf("payload: %zu bytes on the wire (%zu PutString calls)\n", wire.size(), strings.size());
  // From the first byte is no measure of cat: its reader often finds the
  // whole MiB queued at its first read. Shown for the door only.
  const double catNet = cat.whole - catStart.whole, doorNet = door.whole - doorStart.whole;
  std::printf("cat:      %.3f ms from its start to end of file, %.3f ms of it start-up = %8.1f MiB/s net\n",
              cat.whole * 1000, catStart.whole * 1000, mib / catNet);
  std::printf("door:     %.3f ms from its start to end of file, %.3f ms of it start-up = %8.1f MiB/s net\n",
              door.whole * 1000, doorStart.whole * 1000, mib / doorNet);
  std::printf("door:     %8.1f MiB/s from its first byte (first read %zu KiB)\n", door.Rate(), door.first / 1024);
  std::printf("ratio:    %.3f net of start-up (target >= 0.25), %.3f with start-up\n", catNet / doorNet,
              cat.whole / door.whole);
  std::printf("writes:   %llu for %zu KiB = %.3f per KiB (target <= 1)\n",
              static_cast<unsigned long long>(door.writes), door.bytes / 1024,
              door.writes / (door.bytes / 1024.0));
  std::printf("door CPU: %.1f ms per MiB headless\n", door.cpu / mib * 1000);

  // The console's cost: five rounds of a run in a tmux pane and a headless
  // run, so both meet the machine in the same state, and the medians of
  // their CPU compared (a pane's first run is often the slowest).
  std::vector<double> paneCpu, headlessCpu;
  for (int round = 0; round < 5; ++round) {
    Figures f;
    if (!RunDoorInTmux(f, stringsFile)) break;
    paneCpu.push_back(f.cpu / (f.bytes / double(1 << 20)));
    const Figures h = RunDoorHeadless(stringsFile);
    headlessCpu.push_back(h.cpu / (h.bytes / double(1 << 20)));
    std::printf("          (round %d: %.2f ms in the pane, %.2f ms headless)\n", round + 1, paneCpu.back() * 1000,
                headlessCpu.back() * 1000);
  }
  if (!paneCpu.empty()) {
    auto median = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      return v[v.size() / 2];
    };
    const double pane = median(paneCpu), headless = median(headlessCpu);
    std::printf("door CPU: %.2f ms per MiB with the console in a tmux pane, %.2f ms headless = %.2fx (target <= 1.5)\n",
                pane * 1000, headless * 1000, pane / headless);
  } else {
    std::printf("door CPU in a tmux pane: not measured (tmux not available)\n");
  }

  unlink(stringsFile.c_str());

  CharsetFigures();
  unlink(empty.c_str());

  double waited = 0;
  double idle = RunIdle(waited);
  std::printf("idle:     %.2f ms CPU in %.1f s at WaitKey = %.4f %% of a core (target < 0.1 %%)\n", idle * 1000,
              waited, idle / waited * 100);
  double idleTmux = RunIdleInTmux(waited);
  if (idleTmux >= 0) {
    std::printf("idle:     %.2f ms CPU in %.1f s at WaitKey with the console in a tmux pane = %.4f %% of a core\n",
                idleTmux * 1000, waited, idleTmux / waited * 100);
  }
  return 0;
}
