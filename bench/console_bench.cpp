// Bytes the console writes to its terminal: a full redraw, a one-cell
// change, an unchanged screen, a one-row scroll, for a few terminal types.
// Not a test: prints its figures.
//   build/bin/console_bench [TERM...]
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console.h"
#include "text_screen.h"

namespace {

// Drains the terminal's master side on a thread of its own, so that a large
// drawing never blocks on a full terminal buffer.
class Drain {
 public:
  Drain(int master, int slave) : master_(master), slave_(slave), thread_([this] { Run(); }) {}
  ~Drain() {
    stop_ = true;
    // Wakes the reader; waiting for it to see the byte would race with its
    // look at stop_ (it may end first and never read it).
    const char wake = 0;
    if (write(slave_, &wake, 1) != 1) std::perror("wake");
    thread_.join();
  }

  // What the console wrote since the last call: a mark written after it
  // through the same terminal ends the count.
  size_t Written() {
    static const std::string mark = "\x01MARK\x01";
    if (write(slave_, mark.data(), mark.size()) != static_cast<ssize_t>(mark.size())) return 0;
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return seen_.find(mark) != std::string::npos; });
    const size_t at = seen_.find(mark);
    seen_.erase(0, at + mark.size());
    return at;
  }

 private:
  void Run() {
    char buffer[65536];
    while (!stop_) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      std::lock_guard<std::mutex> lock(mutex_);
      seen_.append(buffer, static_cast<size_t>(n));
      ready_.notify_all();
    }
  }

  int master_, slave_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable ready_;
  std::string seen_;
  std::thread thread_;
};

// Every cell a different glyph and colour from its neighbour: the worst case.
void FillBusy(TextScreen& s) {
  for (int row = 1; row <= TextScreen::Rows; ++row) {
    for (int column = 1; column <= TextScreen::Columns; ++column) {
      const int n = row * TextScreen::Columns + column;
      s.Put(column, row, Cell{static_cast<uint8_t>(0x20 + n % 0xDF), static_cast<uint8_t>(1 + n % 0x7F)});
    }
  }
}

// A news page: text in a few colours, as the door shows it.
void FillText(TextScreen& s) {
  s.SetAttribute(0x1F);
  s.WriteText(" Harbour Lights BBS news \r\n");
  s.SetAttribute(0x07);
  for (int line = 0; line < 22; ++line) {
    s.WriteText("The quick brown fox jumps over the lazy dog, line " + std::to_string(line) + ".\r\n");
  }
}

void Measure(const char* term, int master, int slave, const char* name);

void Measure(const char* term) {
  setenv("TERM", term, 1);
  int master = -1, slave = -1;
  char name[256];
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (openpty(&master, &slave, name, nullptr, &size) != 0) {
    std::perror("openpty");
    return;
  }
  Measure(term, master, slave, name);
  close(slave);
  close(master);
}

void Measure(const char* term, int master, int slave, const char* name) {
  Drain drain(master, slave);
  std::string error;
  std::unique_ptr<Console> console = OpenTerminalConsole(name, error);
  if (console == nullptr) {
    std::printf("%-16s %s\n", term, error.c_str());
    return;
  }
  drain.Written();  // the terminal's set-up

  TextScreen busy;
  FillBusy(busy);
  console->Draw(busy);
  const size_t fullBusy = drain.Written();

  console->Draw(busy);
  const size_t unchanged = drain.Written();

  busy.Put(40, 12, Cell{0xC9, 0x1E});
  console->Draw(busy);
  const size_t oneCell = drain.Written();

  console->Suspend();
  drain.Written();
  TextScreen text;
  FillText(text);
  console->Resume(text);
  const size_t fullText = drain.Written();

  text.WriteText("One more line scrolls the page up.\r\n");
  console->Draw(text);
  const size_t scroll = drain.Written();

  // CPU per draw of a screen whose every cell changed (the diff and ncurses).
  constexpr int kDraws = 200;
  const auto start = std::chrono::steady_clock::now();
  size_t bytes = 0;
  for (int i = 0; i < kDraws; ++i) {
    busy.Put(1, 1, Cell{static_cast<uint8_t>('A' + i % 26), 0x07});
    TextScreen& s = (i % 2 == 0) ? text : busy;
    s.Put(2, 2, Cell{static_cast<uint8_t>('a' + i % 26), 0x07});
    console->Draw(s);
    bytes += drain.Written();
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

  std::printf("%-16s full busy %6zu  full text %5zu  unchanged %zu  one cell %3zu  scroll %5zu  "
              "page flip %.3f ms, %zu bytes\n",
              term, fullBusy, fullText, unchanged, oneCell, scroll, ms / kDraws, bytes / kDraws);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<const char*> terms = {"xterm-256color", "tmux-256color", "linux", "vt100"};
  if (argc > 1) terms.assign(argv + 1, argv + argc);
  std::printf("bytes written to the terminal\n");
  for (const char* term : terms) Measure(term);
}
