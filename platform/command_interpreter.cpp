#include "command_interpreter.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "door_signals.h"

namespace {

// The signals the door handles or ignores, back at their defaults in the
// child (an ignored SIGPIPE would otherwise be inherited across exec).
constexpr int kChildDefaults[] = {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP,
                                  SIGTTIN, SIGTTOU, SIGCHLD, SIGWINCH, SIGALRM, SIGUSR1};

// Gives the terminal's foreground to process group `group`; the door may be
// in the background then, so SIGTTOU is held off for the moment.
void GiveTerminal(int terminal, pid_t group) {
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  sigprocmask(SIG_BLOCK, &block, &old);
  tcsetpgrp(terminal, group);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

// terminal < 0: the door's own standard streams stay the child's.
[[noreturn]] void RunChild(const char* program, int terminal, bool jobControl, int errorPipe) {
  if (jobControl) {
    setpgid(0, 0);
    GiveTerminal(terminal, getpid());
  } else if (terminal >= 0) {
    // A terminal that is not the door's own becomes the child's controlling
    // terminal when nobody else holds it.
    setsid();
    ioctl(terminal, TIOCSCTTY, 0);
  }
  for (int sig : kChildDefaults) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);

  if (terminal >= 0) {
    int moved = terminal;
    if (terminal <= STDERR_FILENO) moved = fcntl(terminal, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) dup2(moved, fd);
  }
  // Nothing else of the door (the caller's socket above all) goes along.
  close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);

  char* const argv[] = {const_cast<char*>(program), nullptr};
  execvp(program, argv);
  const int error = errno;
  [[maybe_unused]] ssize_t n = write(errorPipe, &error, sizeof error);
  _exit(127);
}

// Waits for the interpreter to end. A termination signal to the door (also
// one that came just before the wait) hangs it up, as a closed terminal
// would, so that the door can end; a caller's hang-up waits for the sysop.
// The wait sleeps in poll() on the process and the door's signal pipe.
void WaitForInterpreter(pid_t pid, int terminal, bool jobControl) {
  const pid_t target = jobControl ? -pid : pid;
  const int process = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  bool hungUp = false;
  bool signalsSeen = false;  // the pipe is readable for a signal that was no termination
  for (;;) {
    if (!hungUp && TerminationSignalled()) {
      kill(target, SIGHUP);
      kill(target, SIGCONT);
      hungUp = true;
    }
    if (process >= 0) {
      pollfd fds[2] = {{process, POLLIN, 0}, {SignalDescriptor(), POLLIN, 0}};
      const bool watchSignals = !hungUp && !signalsSeen && fds[1].fd >= 0;
      // The process descriptor tells an end, not a stop (Ctrl-Z reaches a
      // foreground job), and after a hang-up signal the pipe stays readable
      // until the door takes it: then the wait looks again twice a second.
      const int timeout = jobControl || (!hungUp && signalsSeen) ? 500 : -1;
      const int ready = poll(fds, watchSignals ? 2 : 1, timeout);
      if (ready > 0 && watchSignals && (fds[1].revents & POLLIN) && !TerminationSignalled())
        signalsSeen = true;
    }
    int status = 0;
    const pid_t r = waitpid(pid, &status, (process >= 0 ? WNOHANG : 0) | WUNTRACED);
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (r == 0) continue;
    if (WIFSTOPPED(status)) {
      // Ctrl-Z in a program without job control of its own: nobody else
      // could continue it, so it goes on in the foreground.
      if (jobControl) GiveTerminal(terminal, pid);
      kill(target, SIGCONT);
      continue;
    }
    break;
  }
  if (process >= 0) close(process);
}

bool Run(const std::string& program, int terminal) {
  if (program.empty()) return false;
  const bool jobControl = terminal >= 0 && isatty(terminal) && tcgetsid(terminal) == getsid(0);
  const pid_t foreground = jobControl ? tcgetpgrp(terminal) : -1;

  // The child reports a failed exec through this pipe; a successful exec
  // closes it unwritten.
  int errorPipe[2];
  if (pipe2(errorPipe, O_CLOEXEC) != 0) return false;
  const pid_t pid = fork();
  if (pid < 0) {
    close(errorPipe[0]);
    close(errorPipe[1]);
    return false;
  }
  if (pid == 0) RunChild(program.c_str(), terminal, jobControl, errorPipe[1]);
  close(errorPipe[1]);
  if (jobControl) {
    setpgid(pid, pid);  // both sides set it, whichever runs first
    GiveTerminal(terminal, pid);
  }

  int execError = 0;
  ssize_t got;
  do got = read(errorPipe[0], &execError, sizeof execError);
  while (got < 0 && errno == EINTR);
  close(errorPipe[0]);
  const bool started = got == 0;

  WaitForInterpreter(pid, terminal, jobControl);
  // Back to whoever had the foreground before (the door, unless it was
  // started in the background).
  if (jobControl && foreground > 0) GiveTerminal(terminal, foreground);
  return started;
}

}  // namespace

std::string CommandInterpreterPath() {
  for (const char* name : {"COMSPEC", "SHELL"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "/bin/sh";
}

bool RunCommandInterpreter(const std::string& program, int terminal) {
  if (terminal < 0) return false;
  return Run(program, terminal);
}

bool RunCommandInterpreter(const std::string& program, const std::string& terminalPath) {
  if (terminalPath.empty()) return Run(program, -1);
  const int terminal = open(terminalPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) return false;
  const bool started = Run(program, terminal);
  close(terminal);
  return started;
}
