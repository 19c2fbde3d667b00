// Runs the real build/bin/HxYester on a scratch system: a Heraldix
// directory with its configuration, a mailer directory with InBound.His and
// a text-file directory reached through a DOS drive letter.
#pragma once

#include "fake_time.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config.h"
#include "inbound.h"
#include "other_user.h"
#include "scratch_directory.h"

// Builds history records and a configuration in memory, writes them to disk as raw bytes, then
// starts the program and collects its exit code and standard error. A test adjusts Config and Env,
// calls WriteConfig and WriteHistory, then Run, and looks at the text files through Ans and Asc. A
// change to Config reaches the program only after another WriteConfig, while Env is read afresh at
// each Run.
inline std::string YesterBinary() { return std::string(HX_BIN_DIR) + "/HxYester"; }

inline InboundHistoryRecord Entry(int year, int month, int day, int hour, int minute,
                                  std::string_view name, std::string_view location = "Lund",
                                  int times = 1, int node = 1, int baud = 2400, int kind = 0) {
  InboundHistoryRecord r;
  // Clears padding and unset fields too, since HistoryBytes copies the whole object to the file.
  std::memset(&r, 0, sizeof r);
  // The casts keep the low 16 bits, so a test can pass -1 to store 65535.
  r.Year = static_cast<uint16_t>(year);
  r.Month = static_cast<uint16_t>(month);
  r.Day = static_cast<uint16_t>(day);
  r.Hour = static_cast<uint16_t>(hour);
  r.Minute = static_cast<uint16_t>(minute);
  r.EntryKind = static_cast<uint16_t>(kind);
  r.Node = static_cast<uint16_t>(node);
  r.Baud = static_cast<uint16_t>(baud);
  r.Times = static_cast<uint16_t>(times);
  r.CallerName.Assign(name);
  r.CallerLocation.Assign(location);
  return r;
}

// Records go out in memory layout and host byte order, with no header or separator; an empty list
// gives an empty string.
inline std::string HistoryBytes(const std::vector<InboundHistoryRecord>& records) {
  std::string bytes;
  for (const auto& r : records) bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
  return bytes;
}

// ExitCode stays -1 when the pipe cannot be made or the program ends by a signal.
struct RunResult {
  int ExitCode = -1;
  std::string Stderr;
};

// A system laid out as a sysop would have it: $HERALDIX/Heraldix.Cfg,
// $FD/InBound.His, and TxtFilesDir "C:\TXT\" with HX_DRIVE_C pointing at
// the scratch directory, whose "txt" folder is found whatever the case.
class YesterSystem {
 public:
  YesterSystem() {
    DefaultConfig(Config);
    Config.TxtFilesDir.Assign("C:\\TXT\\");
    Config.SysOpName.Assign("Morgan Reyes");
    std::filesystem::create_directories(Dir.Path() / "txt");
    std::filesystem::create_directories(Dir.Path() / "mailer");
    // Only the path is set here: the configuration is not on disk until WriteConfig runs.
    Env["HERALDIX"] = Dir / "hx";
    Env["FD"] = Dir / "mailer";
    Env["HX_DRIVE_C"] = Dir.Path().string();
  }

  void WriteConfig(std::string_view name = "Heraldix.Cfg") {
    Dir.Write("hx/" + std::string(name),
              std::string_view(reinterpret_cast<const char*>(&Config), sizeof Config));
  }
  // The tail follows the last whole record, so a test can end the file with a partial one.
  void WriteHistory(const std::vector<InboundHistoryRecord>& records, std::string_view tail = "") {
    Dir.Write("mailer/InBound.His", HistoryBytes(records) + std::string(tail));
  }
  std::string Ans() const { return Dir.Read("txt/Yesterda.Ans"); }
  std::string Asc() const { return Dir.Read("txt/Yesterda.Asc"); }

  // Runs HxYester headless at the given local time ("1994-09-05 08:00:00",
  // the clock running from there), with the environment of Env.
  RunResult Run(const std::string& when, std::vector<std::string> args = {},
                std::optional<uid_t> asUser = std::nullopt) const {
    std::vector<std::string> argv = {YesterBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "TZ=UTC", "HX_CONSOLE=none"};
    for (const std::string& entry : FakeTimeEnvironment(when)) env.push_back(entry);
    // Appended last without replacing: a name already listed above, such as TZ, would then appear
    // twice.
    for (const auto& [name, value] : Env) env.push_back(name + "=" + value);
    return Spawn(argv, env, asUser);
  }

  ScratchDirectory Dir;
  ConfigRecord Config;
  std::map<std::string, std::string> Env;

 private:
  // The pointer arrays borrow the strings of args and env, which must stay unchanged until the
  // child has started the program.
  static RunResult Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
                         std::optional<uid_t> asUser) {
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    int err[2];
    if (pipe(err) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
      const int devNull = open("/dev/null", O_RDWR);
      dup2(devNull, 0);
      dup2(devNull, 1);
      dup2(err[1], 2);
      close(err[0]);
      ExecAsUser(argv[0], argv.data(), envp.data(), asUser);
    }
    // While the parent held this write end, read would never report end of file and the loop would
    // run to its deadline.
    close(err[1]);
    RunResult result;
    // Bounded: a run that hangs fails the test instead of the suite.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    char buffer[4096];
    for (;;) {
      // Recomputed on each pass, so steady output cannot extend the 60 seconds.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) {
        kill(pid, SIGKILL);
        break;
      }
      pollfd p{err[0], POLLIN, 0};
      // A timeout or an interrupted wait returns to the deadline check above.
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      const ssize_t got = read(err[0], buffer, sizeof buffer);
      if (got <= 0) break;
      result.Stderr.append(buffer, static_cast<size_t>(got));
    }
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // An exit with 3 gives 3; a run killed at the deadline gives -1.
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
  }
};
