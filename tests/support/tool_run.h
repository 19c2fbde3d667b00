// Runs a program to its end as a sysop would from a shell: in a working
// directory, with extra environment, optionally under faketime, standard
// input from a file or /dev/null, and gives back its exit code, standard
// output and standard error. Header-only.
#pragma once

#include "fake_time.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

struct ToolResult {
  int ExitCode = -1;  // -1: killed by a signal or could not start
  std::string Out;
  std::string Err;
};

struct ToolRun {
  std::string Program;                // a path; HX_BIN_DIR "/HxQuotes" ...
  std::vector<std::string> Args;
  std::string WorkingDirectory = ".";
  std::vector<std::pair<std::string, std::string>> Environment;  // added; an empty value unsets
  std::string FakeTime;               // "2026-02-28 06:00:00" runs it under faketime
  std::string InputFile;              // standard input; /dev/null when empty
  unsigned TimeoutSeconds = 0;        // killed (SIGALRM, ExitCode -1) when it runs longer
  uint64_t AddressSpaceLimit = 0;     // bytes of memory it may map (RLIMIT_AS); 0: no limit
};

// Under AddressSanitizer a program maps terabytes of shadow memory, so a
// limit of its address space cannot be set there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool AddressSpaceCanBeLimited = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool AddressSpaceCanBeLimited = false;
#else
constexpr bool AddressSpaceCanBeLimited = true;
#endif
#else
constexpr bool AddressSpaceCanBeLimited = true;
#endif

inline ToolResult RunTool(const ToolRun& run) {
  char outName[] = "/tmp/hx-tool-out-XXXXXX";
  char errName[] = "/tmp/hx-tool-err-XXXXXX";
  int outFd = mkstemp(outName);
  int errFd = mkstemp(errName);
  ToolResult result;
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(run.WorkingDirectory.c_str()) != 0) _exit(127);
    int in = open(run.InputFile.empty() ? "/dev/null" : run.InputFile.c_str(), O_RDONLY);
    if (in < 0) _exit(127);
    dup2(in, 0);
    dup2(outFd, 1);
    dup2(errFd, 2);
    for (const auto& [name, value] : run.Environment) {
      if (value.empty()) {
        unsetenv(name.c_str());
      } else {
        setenv(name.c_str(), value.c_str(), 1);
      }
    }
    if (!run.FakeTime.empty()) {
      for (const std::string& entry : FakeTimeEnvironment(run.FakeTime)) putenv(strdup(entry.c_str()));
    }
    if (run.AddressSpaceLimit > 0) {
      const rlimit limit{run.AddressSpaceLimit, run.AddressSpaceLimit};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
    }
    if (run.TimeoutSeconds > 0) alarm(run.TimeoutSeconds);  // kept across exec
    std::vector<std::string> words;
    words.push_back(run.Program);
    words.insert(words.end(), run.Args.begin(), run.Args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  if (pid > 0 && WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
  const auto slurp = [](const char* name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  result.Out = slurp(outName);
  result.Err = slurp(errName);
  close(outFd);
  close(errFd);
  unlink(outName);
  unlink(errName);
  return result;
}
