// Runs the real door, build/bin/Heraldix, the way a BBS starts it: in a
// working directory (where EXITINFO.BBS lies), with a clean environment of
// the test's choosing, the caller on a socket pair as descriptor 3
// (HX_LINE=fd:3) or on standard input and output (CallerOnStdio,
// HX_LINE=stdio; Stdout then stays empty), the console headless unless the
// test says otherwise, and optionally a fixed starting date through
// libfaketime preloaded into it (fake_time.h). The test plays the caller:
// it reads what the caller receives with a bounded wait, sends keys, hangs
// up, and collects the exit code, standard output and error.
//
// The door's run directory (HX_RUNDIR) is a scratch directory of the run
// unless the test names one.
//
//   DoorRun door({.Args = {"1", "2400", "30", "1"},
//                 .Env = {{"HERALDIX", system.Path()}},
//                 .WorkDir = system.Path(), .FakeTime = "2026-05-17 12:00:00"});
//   ASSERT_TRUE(door.WaitFor("Pause"));
//   door.Send("\r");
//   EXPECT_EQ(door.Wait(), 0);
//
// Helpers below build an EXITINFO.BBS image and a default configuration.
// Header-only; POSIX (tests may use system headers).
#pragma once

#include "fake_time.h"
#include "scratch_directory.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "bulletin_records.h"
#include "config.h"
#include "exitinfo.h"

extern char** environ;

class DoorRun {
 public:
  struct Options {
    std::vector<std::string> Args;                            // after the program name
    std::vector<std::pair<std::string, std::string>> Env;     // on top of PATH, HOME, HX_CONSOLE=none, HX_CHARSET
    std::string WorkDir;                                      // the current directory
    std::string FakeTime;                                     // "YYYY-MM-DD hh:mm:ss": the clock starts there
    bool Caller = true;                                       // a caller on descriptor 3, HX_LINE=fd:3
    bool CallerOnStdio = false;                               // the caller on standard input and output, HX_LINE=stdio
    bool StderrOnLine = false;                                // with CallerOnStdio: standard error is the caller's line too, as on a host's pty
    std::string Binary;                                       // default: the built Heraldix
    // HX_CHARSET unless Env names it: the door's bytes as they are, without
    // the charset question of the default. Empty leaves it unset.
    std::string Charset = "cp437";
  };

  explicit DoorRun(Options options) {
    std::vector<std::string> env;
    auto keep = [&env](const char* name) {
      if (const char* v = std::getenv(name)) env.push_back(std::string(name) + "=" + v);
    };
    keep("PATH");
    keep("HOME");
    // Under fake time the sanitizer options come with the fake clock's (the
    // first of two entries would win, and drop the fake clock's).
    if (options.FakeTime.empty()) keep("ASAN_OPTIONS");
    keep("UBSAN_OPTIONS");
    bool consoleGiven = false, runDirGiven = false, charsetGiven = false;
    for (auto& [name, value] : options.Env) {
      if (name == "HX_CONSOLE") consoleGiven = true;
      if (name == "HX_RUNDIR") runDirGiven = true;
      if (name == "HX_CHARSET") charsetGiven = true;
      env.push_back(name + "=" + value);
    }
    if (!consoleGiven) env.push_back("HX_CONSOLE=none");
    if (!charsetGiven && !options.Charset.empty()) env.push_back("HX_CHARSET=" + options.Charset);
    // The door's watch socket in a directory of this run's own, so that
    // doors of the same node in tests side by side never meet.
    if (!runDirGiven) {
      std::filesystem::permissions(runDir_.Path(), std::filesystem::perms::owner_all);
      env.push_back("HX_RUNDIR=" + runDir_.Path().string());
    }
    if (options.CallerOnStdio) options.Caller = true;
    if (options.Caller) env.push_back(options.CallerOnStdio ? "HX_LINE=stdio" : "HX_LINE=fd:3");
    if (!options.FakeTime.empty()) {
      for (const std::string& entry : FakeTimeEnvironment(options.FakeTime)) env.push_back(entry);
    }

    std::string binary = options.Binary;
    if (binary.empty()) binary = std::string(HX_BIN_DIR) + "/Heraldix";
    std::vector<std::string> args{binary};
    args.insert(args.end(), options.Args.begin(), options.Args.end());

    int sockets[2] = {-1, -1};
    if (options.Caller) socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets);
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
      throw std::system_error(errno, std::generic_category(), "pipe2");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.CallerOnStdio) {
      posix_spawn_file_actions_adddup2(&actions, sockets[1], 0);
      posix_spawn_file_actions_adddup2(&actions, sockets[1], 1);
    } else {
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
      posix_spawn_file_actions_adddup2(&actions, out[1], 1);
      if (options.Caller) posix_spawn_file_actions_adddup2(&actions, sockets[1], 3);
    }
    posix_spawn_file_actions_adddup2(&actions, options.CallerOnStdio && options.StderrOnLine ? sockets[1] : err[1], 2);
    if (!options.WorkDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.WorkDir.c_str());

    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    spawnError_ = posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);

    close(out[1]);
    close(err[1]);
    if (options.Caller) close(sockets[1]);
    caller_ = sockets[0];
    out_ = out[0];
    err_ = err[0];
    for (int fd : {caller_, out_, err_}) {
      if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    if (spawnError_ != 0) pid_ = -1;
    else pidFd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  }

  ~DoorRun() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      int status;
      waitpid(pid_, &status, 0);
    }
    for (int fd : {caller_, out_, err_, pidFd_}) {
      if (fd >= 0) close(fd);
    }
  }
  DoorRun(const DoorRun&) = delete;
  DoorRun& operator=(const DoorRun&) = delete;

  bool Started() const { return spawnError_ == 0; }
  pid_t Pid() const { return pid_; }

  // Everything the caller has received so far.
  const std::string& Received() {
    Collect(0);
    return received_;
  }
  // Waits (at most timeoutMs) until the caller has received text.
  bool WaitFor(std::string_view text, int timeoutMs = 10000) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      if (received_.find(text) != std::string::npos) return true;
      int left = MillisLeft(deadline);
      if (left <= 0 || (exited_ && callerClosed_)) return received_.find(text) != std::string::npos;
      Collect(left);
    }
  }
  // Keys from the caller.
  void Send(std::string_view bytes) {
    if (caller_ < 0) return;
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = send(caller_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        Collect(50);  // the door is not reading: take what it sends meanwhile
      } else {
        return;
      }
    }
  }
  // The caller reads nothing more until the door has ended: Wait and the
  // other waits leave what the door sends on the socket.
  void ReadNothing() { readNothing_ = true; }
  // A caller who types and reads nothing meanwhile: the bytes go a piece at
  // a time, each once the door has read all before it, until every piece
  // has gone or the door has taken nothing for idleMs. Returns how many
  // bytes were sent (the door has read all but the last piece at least).
  size_t TypeUnread(std::string_view bytes, size_t piece = 1024, int idleMs = 1000) {
    size_t sent = 0;
    while (caller_ >= 0 && sent < bytes.size()) {
      const size_t end = std::min(sent + piece, bytes.size());
      while (sent < end) {
        const ssize_t n = send(caller_, bytes.data() + sent, end - sent, MSG_NOSIGNAL);
        if (n > 0) {
          sent += static_cast<size_t>(n);
          continue;
        }
        pollfd fd{caller_, POLLOUT, 0};
        if (n < 0 && (errno == EINTR || (errno == EAGAIN && poll(&fd, 1, idleMs) > 0))) continue;
        return sent;
      }
      if (!AllRead(idleMs)) break;
    }
    return sent;
  }
  // A caller who reaches the program later, on a connection the program
  // made (to a TCP port of the test's): from now on the caller's side is
  // fd, which DoorRun closes.
  void AdoptCaller(int fd) {
    if (caller_ >= 0) close(caller_);
    caller_ = fd;
    callerClosed_ = false;
    fcntl(caller_, F_SETFL, fcntl(caller_, F_GETFL) | O_NONBLOCK);
  }
  // The caller hangs up: the door's end of the socket sees end of file.
  void HangUp() {
    if (caller_ >= 0) shutdown(caller_, SHUT_WR);
  }
  void Signal(int signal) {
    if (pid_ > 0 && !exited_) kill(pid_, signal);
  }

  // Waits (at most timeoutMs) for the door to end; its exit code, 128 +
  // the signal when a signal ended it, or -1 on timeout.
  int Wait(int timeoutMs = 20000) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!exited_) {
      int left = MillisLeft(deadline);
      if (left <= 0) return -1;
      Collect(left);
    }
    // What was written just before the end.
    auto drain = Clock::now() + std::chrono::milliseconds(2000);
    while (!(callerClosed_ && outClosed_ && errClosed_) && MillisLeft(drain) > 0) Collect(MillisLeft(drain));
    return exitCode_;
  }
  bool Exited() {
    Collect(0);
    return exited_;
  }

  const std::string& Stdout() {
    Collect(0);
    return stdout_;
  }
  const std::string& Stderr() {
    Collect(0);
    return stderr_;
  }
  // Standard error without the call log's lines.
  std::string Messages() { return WithoutCallLog(Stderr()); }
  // The call log's lines, each without its "Heraldix: DATE TIME " head:
  // "node 1 call start: caller ...", "node 1 call end: normal, ...".
  std::vector<std::string> CallLog() {
    std::vector<std::string> log;
    for (const std::string& line : Lines(Stderr())) {
      if (std::string entry = CallLogEntry(line); !entry.empty()) log.push_back(entry);
    }
    return log;
  }
  // A door's standard error, however it was taken, without the call log's lines.
  static std::string WithoutCallLog(const std::string& err) {
    std::string rest;
    for (const std::string& line : Lines(err)) {
      if (CallLogEntry(line).empty()) rest += line + "\n";
    }
    return rest;
  }
  // A line of the call log without its head; empty for any other line.
  static std::string CallLogEntry(const std::string& line) {
    static const std::regex head(R"(^Heraldix: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d (node -?\d+ call (start|end): .*)$)");
    std::smatch match;
    return std::regex_match(line, match, head) ? match[1].str() : std::string();
  }

  // text's lines, without their line ends.
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find('\n', at);
      lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
      at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
  }

  static std::string FakeTimeLibrary() { return ::FakeTimeLibrary(); }

 private:
  using Clock = std::chrono::steady_clock;
  static int MillisLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
  }

  static bool ReadInto(int fd, std::string& into) {  // false at end of file
    char buffer[65536];
    for (;;) {
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) {
        into.append(buffer, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
      return false;
    }
  }

  // Waits (at most timeoutMs, looking every 2 ms) until the door has read
  // all the caller sent: nothing of the caller's waits on the socket pair.
  bool AllRead(int timeoutMs) const {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      int queued = 0;
      if (ioctl(caller_, SIOCOUTQ, &queued) != 0 || queued == 0) return true;
      if (MillisLeft(deadline) == 0) return false;
      poll(nullptr, 0, 2);
    }
  }

  // One poll of everything the door may do, at most timeoutMs.
  void Collect(int timeoutMs) {
    pollfd fds[4];
    int count = 0;
    int callerIndex = -1, outIndex = -1, errIndex = -1, pidIndex = -1;
    if (caller_ >= 0 && !callerClosed_ && !(readNothing_ && !exited_)) {
      callerIndex = count;
      fds[count++] = {caller_, POLLIN, 0};
    }
    if (!outClosed_) { outIndex = count; fds[count++] = {out_, POLLIN, 0}; }
    if (!errClosed_) { errIndex = count; fds[count++] = {err_, POLLIN, 0}; }
    if (pidFd_ >= 0 && !exited_) { pidIndex = count; fds[count++] = {pidFd_, POLLIN, 0}; }
    if (count == 0) return;
    // Without a pidfd the exit is looked for every 20 ms.
    int timeout = (pidFd_ < 0 && !exited_ && (timeoutMs > 20 || timeoutMs < 0)) ? 20 : timeoutMs;
    poll(fds, static_cast<nfds_t>(count), timeout);
    if (callerIndex >= 0 && fds[callerIndex].revents) callerClosed_ = !ReadInto(caller_, received_);
    if (outIndex >= 0 && fds[outIndex].revents) outClosed_ = !ReadInto(out_, stdout_);
    if (errIndex >= 0 && fds[errIndex].revents) errClosed_ = !ReadInto(err_, stderr_);
    if (!exited_ && pid_ > 0) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    }
    (void)pidIndex;
    if (caller_ < 0) callerClosed_ = true;
  }

  ScratchDirectory runDir_;
  pid_t pid_ = -1;
  int spawnError_ = 0;
  int caller_ = -1, out_ = -1, err_ = -1, pidFd_ = -1;
  bool callerClosed_ = false, outClosed_ = false, errClosed_ = false;
  bool exited_ = false;
  bool readNothing_ = false;
  int exitCode_ = -1;
  std::string received_, stdout_, stderr_;
};

// EXITINFO.BBS of a caller, 2363 bytes; fields at their offsets in the file.
struct ExitInfoFields {
  std::string Name = "Ada Marlow";
  std::string Location = "Port Avery";
  bool Ansi = true;
  uint16_t ScreenLength = 24;
  uint16_t Security = 100;
  int16_t UsedMinutes = 12;
  std::string BirthDate = "05-17-60";
  uint8_t Flags[4] = {0x81, 0x00, 0xFF, 0x05};
};

// Every byte carries a pattern, so a test sees any change to a byte that a
// field it sets does not cover.
inline ExitInfoRecord PatternedExitInfo() {
  ExitInfoRecord record;
  auto* bytes = reinterpret_cast<uint8_t*>(&record);
  for (size_t i = 0; i < sizeof record; ++i) bytes[i] = static_cast<uint8_t>((i * 7 + 3) & 0xFF);
  return record;
}

inline ExitInfoRecord MakeExitInfoRecord(const ExitInfoFields& f = {}) {
  ExitInfoRecord record = PatternedExitInfo();
  record.UserName.Assign(f.Name);
  record.UserLocation.Assign(f.Location);
  record.Attributes = f.Ansi ? AnsiGraphicsBit : 0x00;
  for (int i = 0; i < 4; ++i) record.FlagSets[i] = f.Flags[i];
  record.SecurityLevel = f.Security;
  record.UsedMinutes = static_cast<uint16_t>(f.UsedMinutes);
  record.ScreenLength = f.ScreenLength;
  record.BirthDate.Assign(f.BirthDate);
  return record;
}
inline std::string MakeExitInfo(const ExitInfoFields& f = {}) { return ExitInfoBytes(MakeExitInfoRecord(f)); }

// The fields of the sysop's call and transfer pages put into record.
inline ExitInfoRecord WithCallHistory(ExitInfoRecord record, int32_t downloadsK = 9001) {
  record.DataPhone.Assign("555-0101");
  record.VoicePhone.Assign("555-0199");
  record.LastCallTime.Assign("21:15");
  record.LastCallDate.Assign("12-20-26");
  record.TimesCalled = 1234;
  record.Uploads = 7;
  record.Downloads = 42;
  record.UploadsK = 350;
  record.DownloadsK = downloadsK;
  record.FirstCall.Assign("01-02-95");
  return record;
}

// The bytes of a default Heraldix.Cfg, with a test's changes applied.
template <typename Change>
std::string MakeConfig(Change change) {
  ConfigRecord config;
  DefaultConfig(config);
  change(config);
  return std::string(reinterpret_cast<const char*>(&config), sizeof config);
}
inline std::string MakeConfig() {
  return MakeConfig([](ConfigRecord&) {});
}

// A system whose door stops at its first Pause and waits there: the
// birthday list alone, of one entry named name. Writes Heraldix.Cfg and
// BIRTH.DAT through system.Write(name, bytes).
template <typename System>
void WriteBirthdayPauseSystem(const System& system, std::string_view name = "Ned Quill") {
  system.Write("Heraldix.Cfg", MakeConfig([](ConfigRecord& c) {
                 c.InboundOn = 0;
                 c.NewsOn = 0;
                 c.QuoteOn = 0;
                 c.BirthdayOn = 1;
                 c.BirthdayContinue = 0;
                 c.BirthdayScreenOn = 0;
               }));
  BirthdayRecord record{};
  record.BirthDate.Assign("12-22-75");
  record.Name.Assign(name);
  system.Write("BIRTH.DAT", std::string(reinterpret_cast<const char*>(&record), sizeof record));
}
