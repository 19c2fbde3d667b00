#include "command_interpreter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "door_signals.h"

std::string CommandInterpreterPath() {
  for (const char* name : {"COMSPEC", "SHELL"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return "/bin/sh";
}

bool RunCommandInterpreter(const std::string& program, const std::string& terminalPath) {
  int terminal = -1;
  if (!terminalPath.empty()) {
    terminal = open(terminalPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) return false;
  }
  // The child reports a failed exec through this pipe; a successful exec closes it.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    if (terminal >= 0) close(terminal);
    return false;
  }
  struct sigaction ignore {}, oldInt {}, oldQuit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);

  pid_t pid = fork();
  if (pid == 0) {
    for (int s : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE}) signal(s, SIG_DFL);
    if (terminal >= 0) {
      dup2(terminal, 0);
      dup2(terminal, 1);
      dup2(terminal, 2);
    }
    const char* argv[] = {program.c_str(), nullptr};
    execv(program.c_str(), const_cast<char* const*>(argv));
    int error = errno;
    ssize_t ignored = write(report[1], &error, sizeof error);
    (void)ignored;
    _exit(127);
  }
  close(report[1]);
  if (terminal >= 0) close(terminal);
  bool started = false;
  if (pid > 0) {
    int error = 0;
    ssize_t n;
    do n = read(report[0], &error, sizeof error); while (n < 0 && errno == EINTR);
    started = n == 0;
    bool hungUp = false;
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      if ((TerminationSignalled() || HangupEverSignalled()) && !hungUp) {
        kill(pid, SIGHUP);
        hungUp = true;
      }
    }
  }
  close(report[0]);
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  return started;
}
