// Drives a program in a real terminal: a detached tmux session of exactly
// 80 x 25 on a private server (-L), with the given environment and working
// directory. Send keys, read the pane as text or as cells with colours, wait
// for a text with a bounded poll loop. The server goes with the object.
// Header-only.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "scratch_directory.h"

class TmuxSession {
 public:
  static constexpr int Columns = 80;
  static constexpr int Rows = 25;

  // One cell of a captured pane. Colours are terminal colour numbers (0-7
  // normal, 8-15 bright, up to 255), -1 for the terminal's default.
  struct Cell {
    std::string Text = " ";  // the character, UTF-8
    int Fg = -1, Bg = -1;
    bool Bold = false, Blink = false, Reverse = false;
  };
  using Screen = std::vector<std::vector<Cell>>;  // [row][column], 0-based

  // Starts command (run by /bin/sh -c) in the session. env is added to the
  // environment of the pane; TERM there is tmux-256color. When the command
  // ends, the pane stays for capture, but tmux 3.3 scrolls its first line
  // away: a test that reads what a shell printed after the program ends
  // keeps the command alive (append "; exec sleep 600").
  TmuxSession(const std::string& command, const std::map<std::string, std::string>& env = {},
              const std::string& workdir = "") {
    static std::atomic<int> counter{0};
    socket_ = "hx-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
              std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 100000);
    const std::string config = scratch_.Write("tmux.conf",
                                              "set -g status off\n"
                                              "set -g default-shell /bin/sh\n"
                                              "set -g default-terminal tmux-256color\n"
                                              "set -g remain-on-exit on\n"
                                              "set -g history-limit 0\n");
    std::vector<std::string> args = {"-f", config, "new-session", "-d", "-s", "hx", "-x",
                                     std::to_string(Columns), "-y", std::to_string(Rows)};
    if (!workdir.empty()) args.insert(args.end(), {"-c", workdir});
    for (const auto& [name, value] : env) args.insert(args.end(), {"-e", name + "=" + value});
    args.push_back(command);
    Run(args);
  }
  ~TmuxSession() {
    try {
      Run({"kill-server"}, false);
    } catch (...) {
    }
  }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Named keys as tmux knows them: "F1", "S-F1", "Up", "M-c", "Escape",
  // "Enter", "Tab", "BTab", "C-a", "KP8" ...
  void SendKeys(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"send-keys", "-t", "hx"};
    args.insert(args.end(), keys.begin(), keys.end());
    Run(args);
  }
  void SendText(const std::string& text) { Run({"send-keys", "-t", "hx", "-l", text}); }

  void Resize(int columns, int rows) {
    Run({"resize-window", "-t", "hx", "-x", std::to_string(columns), "-y", std::to_string(rows)});
  }

  // The pane as 25 lines of text (UTF-8), trailing blanks kept.
  std::vector<std::string> Capture() {
    std::vector<std::string> lines;
    for (const auto& row : CaptureCells()) {
      std::string line;
      for (const Cell& c : row) line += c.Text;
      lines.push_back(line);
    }
    return lines;
  }
  std::string CaptureText() {
    std::string all;
    for (const std::string& line : Capture()) all += line + "\n";
    return all;
  }

  // The pane with colours and attributes, from capture-pane -e.
  Screen CaptureCells() {
    return ParseCapture(Run({"capture-pane", "-p", "-e", "-N", "-t", "hx"}));
  }

  // A tmux format of the pane: "#{cursor_x}", "#{alternate_on}", ...
  std::string Format(const std::string& format) {
    std::string out = Run({"display-message", "-p", "-t", "hx", format});
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  // Polls until the condition holds; false after timeoutMs.
  bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      if (condition()) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));  // poll interval
    }
  }
  bool WaitForText(std::string_view text, int timeoutMs = 10000) {
    return WaitUntil([&] { return CaptureText().find(text) != std::string::npos; }, timeoutMs);
  }
  // Waits for the command to end; its exit status, 128 + the signal for a
  // command that a signal ended (as a shell gives it), -1 when it did not
  // end in time, -2 when it ended but tmux never learned how.
  // tmux marks the pane dead when its terminal closes and learns the status
  // when it reaps the command on SIGCHLD. A SIGCHLD that comes while tmux
  // updates the login records (libutempter puts in a handler of its own for
  // that moment) is lost and the command stays a zombie; a SIGCHLD sent to
  // the server makes it look again.
  int WaitForExit(int timeoutMs = 10000) {
    if (!WaitUntil([&] { return Format("#{pane_dead}") == "1"; }, timeoutMs)) return -1;
    const pid_t server = static_cast<pid_t>(std::atol(Format("#{pid}").c_str()));
    std::string status, signal;
    WaitUntil(
        [&] {
          status = Format("#{pane_dead_status}");
          signal = Format("#{pane_dead_signal}");
          if (!status.empty() || !signal.empty()) return true;
          if (server > 0) kill(server, SIGCHLD);
          return false;
        },
        3000);
    if (status.empty() && !signal.empty()) return 128 + std::atoi(signal.c_str());
    return status.empty() ? -2 : std::atoi(status.c_str());
  }

  static Screen ParseCapture(std::string_view out) {
    Screen screen;
    std::vector<Cell> row;
    Cell pen;
    for (size_t i = 0; i < out.size();) {
      const unsigned char c = static_cast<unsigned char>(out[i]);
      if (c == '\n') {
        screen.push_back(Finish(row));
        row.clear();
        ++i;
      } else if (c == 0x1b && i + 1 < out.size() && out[i + 1] == '[') {
        size_t end = i + 2;
        while (end < out.size() && !(out[end] >= 0x40 && out[end] <= 0x7e)) ++end;
        if (end < out.size() && out[end] == 'm') ApplySgr(pen, out.substr(i + 2, end - i - 2));
        i = end + 1;
      } else {
        size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        Cell cell = pen;
        cell.Text = std::string(out.substr(i, length));
        row.push_back(cell);
        i += length;
      }
    }
    if (!row.empty()) screen.push_back(Finish(row));
    while (screen.size() < static_cast<size_t>(Rows)) screen.push_back(Finish({}));
    return screen;
  }

 private:
  static std::vector<Cell> Finish(std::vector<Cell> row) {
    row.resize(Columns);
    return row;
  }

  static void ApplySgr(Cell& pen, std::string_view params) {
    std::vector<int> p;
    int value = 0;
    bool any = false;
    for (char ch : params) {
      if (ch == ';' || ch == ':') {
        p.push_back(any ? value : 0);
        value = 0;
        any = false;
      } else if (ch >= '0' && ch <= '9') {
        value = value * 10 + (ch - '0');
        any = true;
      }
    }
    p.push_back(any ? value : 0);
    for (size_t k = 0; k < p.size(); ++k) {
      const int v = p[k];
      if (v == 0) {
        pen = Cell{};
      } else if (v == 1) {
        pen.Bold = true;
      } else if (v == 5) {
        pen.Blink = true;
      } else if (v == 7) {
        pen.Reverse = true;
      } else if (v == 22) {
        pen.Bold = false;
      } else if (v == 25) {
        pen.Blink = false;
      } else if (v == 27) {
        pen.Reverse = false;
      } else if (v >= 30 && v <= 37) {
        pen.Fg = v - 30;
      } else if (v == 39) {
        pen.Fg = -1;
      } else if (v >= 40 && v <= 47) {
        pen.Bg = v - 40;
      } else if (v == 49) {
        pen.Bg = -1;
      } else if (v >= 90 && v <= 97) {
        pen.Fg = v - 90 + 8;
      } else if (v >= 100 && v <= 107) {
        pen.Bg = v - 100 + 8;
      } else if ((v == 38 || v == 48) && k + 2 < p.size() && p[k + 1] == 5) {
        (v == 38 ? pen.Fg : pen.Bg) = p[k + 2];
        k += 2;
      } else if ((v == 38 || v == 48) && k + 4 < p.size() && p[k + 1] == 2) {
        k += 4;  // direct colour: not used by the console
      }
    }
  }

  // Runs tmux on the private server; its standard output.
  std::string Run(std::vector<std::string> args, bool check = true) {
    args.insert(args.begin(), {"tmux", "-L", socket_});
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw std::runtime_error("pipe");
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(pipeFds[1], 1);
      close(pipeFds[0]);
      close(pipeFds[1]);
      unsetenv("TMUX");
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execvp("tmux", argv.data());
      _exit(127);
    }
    close(pipeFds[1]);
    std::string out;
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
      if (n > 0) {
        out.append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        break;
      }
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (check && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
      std::string line;
      for (const std::string& a : args) line += a + " ";
      throw std::runtime_error("tmux failed: " + line);
    }
    return out;
  }

  ScratchDirectory scratch_;
  std::string socket_;
};
