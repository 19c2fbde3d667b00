// A caller on a pseudo-terminal: what a BBS on a serial line, or one that
// gives its door the caller on standard input and output, hands the door.
// The test holds the master side and plays the caller; the program gets the
// slave as its standard input and output (Stdio) or opens it by the path
// given to it (Path()). The slave stays open in the test too, so the line
// never reads as hung up before the program ends. Header-only.
//
//   PtyCaller caller;
//   caller.Start({"/path/hx-serial.sh", node, caller.Path(), "38400", "30", "1"}, env, dir);
//   ASSERT_TRUE(caller.WaitFor("Pause"));
//   caller.Send("\r");
//   EXPECT_EQ(caller.Wait(), 0);
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class PtyCaller {
 public:
  enum class Line { Stdio, ByPath };

  PtyCaller() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
      path_ = ptsname(master_);
      slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    if (master_ >= 0) fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~PtyCaller() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      int status;
      waitpid(pid_, &status, 0);
    }
    for (int fd : {master_, slave_, err_})
      if (fd >= 0) close(fd);
  }
  PtyCaller(const PtyCaller&) = delete;
  PtyCaller& operator=(const PtyCaller&) = delete;

  bool Ready() const { return slave_ >= 0; }
  const std::string& Path() const { return path_; }

  // Starts argv[0] (a path) with exactly env as its environment.
  void Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const std::string& workDir, Line line) {
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      int in = line == Line::Stdio ? slave_ : open("/dev/null", O_RDONLY);
      int out = line == Line::Stdio ? slave_ : open("/dev/null", O_WRONLY);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err[1], 2);
      if (chdir(workDir.c_str()) != 0) _exit(127);
      std::vector<std::string> args = argv, vars = env;
      std::vector<char*> a, e;
      for (std::string& s : args) a.push_back(s.data());
      a.push_back(nullptr);
      for (std::string& s : vars) e.push_back(s.data());
      e.push_back(nullptr);
      execve(a[0], a.data(), e.data());
      _exit(127);
    }
    close(err[1]);
    err_ = err[0];
    fcntl(err_, F_SETFL, fcntl(err_, F_GETFL) | O_NONBLOCK);
  }

  const std::string& Received() {
    Collect(0);
    return received_;
  }
  const std::string& Stderr() {
    Collect(0);
    return stderr_;
  }

  // Waits at most timeoutMs for text to have come from the program since
  // position from of what was received.
  bool WaitFor(std::string_view text, int timeoutMs = 10000, size_t from = 0) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      if (received_.find(text, from) != std::string::npos) return true;
      const int left = MillisLeft(deadline);
      if (left <= 0 || exited_) {
        Collect(0);
        return received_.find(text, from) != std::string::npos;
      }
      Collect(left);
    }
  }

  void Send(std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        Collect(50);
      } else {
        return;
      }
    }
  }

  bool Exited() {
    Collect(0);
    return exited_;
  }

  // The exit code, 128 + the signal, or -1 when it did not end in time.
  int Wait(int timeoutMs = 20000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!exited_) {
      const int left = MillisLeft(deadline);
      if (left <= 0) return -1;
      Collect(left < 20 ? left : 20);
    }
    Collect(0);
    return exitCode_;
  }

 private:
  using Clock = std::chrono::steady_clock;
  static int MillisLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
  }
  static void ReadInto(int fd, std::string& into) {
    char buffer[65536];
    for (;;) {
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) return;
      into.append(buffer, static_cast<size_t>(n));
    }
  }
  // One poll of the line and standard error, at most timeoutMs; the exit is
  // looked for after each pass (at least every 20 ms while waiting).
  void Collect(int timeoutMs) {
    pollfd fds[2] = {{master_, POLLIN, 0}, {err_, POLLIN, 0}};
    poll(fds, err_ >= 0 ? 2 : 1, exited_ ? 0 : (timeoutMs > 20 ? 20 : timeoutMs));
    ReadInto(master_, received_);
    if (err_ >= 0) ReadInto(err_, stderr_);
    if (!exited_ && pid_ > 0) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        ReadInto(master_, received_);
      }
    }
  }

  int master_ = -1, slave_ = -1, err_ = -1;
  std::string path_;
  pid_t pid_ = -1;
  bool exited_ = false;
  int exitCode_ = -1;
  std::string received_, stderr_;
};
