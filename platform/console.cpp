// The console on a real terminal, drawn with ncursesw. Keys are read from
// the terminal here, not through ncurses, so that ESC + letter is Alt +
// letter and every sequence of the common terminals is known (key_decoder).
#include "console.h"

#include <curses.h>
#include <term.h>

#include <fcntl.h>
#include <poll.h>
#include <langinfo.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/timerfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "cp437.h"
#include "key_decoder.h"

namespace {

// How long a lone ESC waits for the rest of a sequence before it is the
// Escape key. Terminals send a whole sequence in one write, and 50 ms is
// longer than a sequence split across network packets usually takes, yet
// too short for a person to notice on the Escape key.
constexpr int kEscapeGapMs = 50;

// The prepared restore for the signal path (see RestoreConsoleTerminal).
struct SignalRestore {
  int Fd = -1;
  termios Saved{};
  std::array<char, 256> Bytes{};
  size_t Length = 0;
};
SignalRestore gRestore;
SignalRestore gStyleRestore;  // only its bytes: the user's cursor style back
volatile sig_atomic_t gRestoreArmed = 0;
volatile sig_atomic_t gBlockShown = 0;

// SIGWINCH tells the live console through a pipe, so its KeyDescriptor wakes.
volatile sig_atomic_t gResized = 0;
int gResizeWriteFd = -1;

void OnResize(int) {
  const int saved = errno;
  gResized = 1;
  if (gResizeWriteFd >= 0) {
    const char byte = 0;
    [[maybe_unused]] ssize_t n = write(gResizeWriteFd, &byte, 1);
  }
  errno = saved;
}

// A terminal string without its padding marks ($<5>), for a plain write().
void AppendCapability(SignalRestore& r, const char* name) {
  const char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return;
  for (; *s != '\0'; ++s) {
    if (s[0] == '$' && s[1] == '<') {
      const char* end = std::strchr(s, '>');
      if (end != nullptr) {
        s = end;
        continue;
      }
    }
    if (r.Length < r.Bytes.size()) r.Bytes[r.Length++] = *s;
  }
}

// PC colour number (blue = 1, red = 4) to curses colour number.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                    COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

class TerminalConsole;
TerminalConsole* gLive = nullptr;
void RestoreLiveAtExit();

class TerminalConsole final : public Console {
 public:
  static std::unique_ptr<Console> Open(const std::string& path, std::string& error);
  ~TerminalConsole() override { Close(); }

  bool Headless() const override { return false; }
  void Draw(const TextScreen& screen) override;
  int KeyDescriptor() const override { return epollFd_; }
  bool KeyWaiting() override;
  bool KeyBuffered() const override { return decoder_.HasKey(); }
  bool Stale() const override { return gResized != 0; }
  bool InputWaiting() const override;
  PcKey ReadKey() override { return decoder_.TakeKey(); }
  void Suspend() override;
  void Resume(const TextScreen& screen) override;
  int TerminalColumns() const override { return Size().ws_col; }
  int TerminalRows() const override { return Size().ws_row; }
  int TerminalDescriptor() const override { return outFd_; }

  void Close();

 private:
  enum class Colours { None, Bold8, Full16 };

  TerminalConsole() = default;
  winsize Size() const;
  void SetUpColours();
  void MakeCell(Cell cell, cchar_t& out) const;
  void ArmGap(bool on);
  void SetCursorShape(CursorShape shape);
  void ResetCursorStyle();
  // A mode string straight to the terminal, ahead of what ncurses buffers.
  void WriteRaw(const char* text) {
    if (text == nullptr) return;
    [[maybe_unused]] ssize_t n = write(outFd_, text, std::strlen(text));
  }
  void Watch(int fd, bool on);
  void LeaveLastFrame();

  int outFd_ = -1, inFd_ = -1, epollFd_ = -1, timerFd_ = -1;
  int resizePipe_[2] = {-1, -1};
  FILE* outFile_ = nullptr;
  FILE* inFile_ = nullptr;
  SCREEN* screen_ = nullptr;
  struct sigaction oldResize_ {};
  bool open_ = false;
  bool suspended_ = false;
  bool gapArmed_ = false;

  Colours colours_ = Colours::None;
  int pairOffset_ = 1;  // 0 when the terminal has too few pairs (see SetUpColours)

  KeyDecoder decoder_;
  TextScreen::Cells drawn_{};
  bool fullRedraw_ = true;
  uint64_t drawnGeneration_ = 0;
  int drawnRows_ = 0, drawnColumns_ = 0;
  CursorShape drawnShape_ = CursorShape::Normal;
  bool shapeKnown_ = false;
};

std::string Describe(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

std::unique_ptr<Console> TerminalConsole::Open(const std::string& path, std::string& error) {
  std::unique_ptr<TerminalConsole> c(new TerminalConsole);
  c->outFd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (c->outFd_ < 0) {
    error = Describe("Cannot open the console terminal", path);
    return nullptr;
  }
  if (!isatty(c->outFd_)) {
    error = "The console " + path + " is not a terminal";
    return nullptr;
  }
  // A second open file of its own, so that non-blocking reads leave the
  // blocking writes of ncurses alone.
  c->inFd_ = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (c->inFd_ < 0) {
    error = Describe("Cannot open the console terminal", path);
    return nullptr;
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    error = "TERM is not set for the console terminal " + path + " (set TERM, or HX_CONSOLE=none)";
    return nullptr;
  }

  // ncursesw writes UTF-8 only under a UTF-8 character type; the sysop's
  // terminal is taken to be UTF-8.
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");

  // The type is checked on its own first: a newterm that fails leaves
  // ncurses' memory behind.
  int status = 0;
  if (setupterm(term, c->outFd_, &status) != OK) {
    error = std::string("The console terminal type \"") + term +
            "\" is unknown (set TERM, or HX_CONSOLE=none)";
    return nullptr;
  }
  const char* cup = tigetstr("cup");
  const bool addressable = cup != nullptr && cup != reinterpret_cast<const char*>(-1);
  del_curterm(cur_term);
  if (!addressable) {
    error = std::string("The console terminal type \"") + term +
            "\" cannot place the cursor (set TERM, or HX_CONSOLE=none)";
    return nullptr;
  }

  termios saved{};
  tcgetattr(c->outFd_, &saved);
  c->outFile_ = fdopen(dup(c->outFd_), "w");
  c->inFile_ = fdopen(dup(c->outFd_), "r");
  if (c->outFile_ == nullptr || c->inFile_ == nullptr) {
    error = Describe("Cannot open the console terminal", path);
    return nullptr;
  }

  // ncurses catches SIGINT, SIGTERM, SIGTSTP and SIGWINCH when they are at
  // their default; the programs handle their signals themselves.
  constexpr int kSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGTSTP, SIGWINCH};
  struct sigaction before[std::size(kSignals)];
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], nullptr, &before[i]);
  c->screen_ = newterm(term, c->outFile_, c->inFile_);
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &before[i], nullptr);
  if (c->screen_ == nullptr) {
    error = std::string("The console terminal type \"") + term +
            "\" is unknown (set TERM, or HX_CONSOLE=none)";
    return nullptr;
  }
  c->open_ = true;

  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  typeahead(-1);            // input never cuts a drawing short; we read it ourselves
  keypad(stdscr, TRUE);     // application cursor keys and keypad
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  c->SetUpColours();
  // Until a screen has been through endwin and back, ncurses writes out
  // every cursor move at once: a frame would be a write (and a wake-up of
  // the terminal) per row. One round here makes each frame one write.
  endwin();
  doupdate();
  keypad(stdscr, TRUE);

  c->epollFd_ = epoll_create1(EPOLL_CLOEXEC);
  c->timerFd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (c->epollFd_ < 0 || c->timerFd_ < 0 || pipe2(c->resizePipe_, O_NONBLOCK | O_CLOEXEC) != 0) {
    error = Describe("Cannot watch the console terminal", path);
    return nullptr;
  }
  for (int fd : {c->inFd_, c->timerFd_, c->resizePipe_[0]}) c->Watch(fd, true);
  gResized = 0;
  gResizeWriteFd = c->resizePipe_[1];
  struct sigaction onResize {};
  onResize.sa_handler = OnResize;
  sigemptyset(&onResize.sa_mask);
  onResize.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &onResize, &c->oldResize_);

  SignalRestore& r = gRestore;
  r.Fd = c->outFd_;
  r.Saved = saved;
  r.Length = 0;
  for (const char* cap : {"sgr0", "cnorm", "rmkx", "rmcup"}) AppendCapability(r, cap);
  gStyleRestore.Length = 0;
  const char* ss = tigetstr("Ss");
  if (ss != nullptr && ss != reinterpret_cast<const char*>(-1)) {
    for (const char* p = tiparm(ss, 0); *p != '\0' && gStyleRestore.Length < gStyleRestore.Bytes.size(); ++p) {
      gStyleRestore.Bytes[gStyleRestore.Length++] = *p;
    }
  }
  gBlockShown = 0;
  gRestoreArmed = 1;

  static bool atExitRegistered = false;
  if (!atExitRegistered) {
    std::atexit(RestoreLiveAtExit);
    atExitRegistered = true;
  }
  gLive = c.get();
  return c;
}

// Pairs are 1 + background * colours + foreground. A terminal with fewer
// pairs than that (the Linux console has 64 for 8 x 8) leaves light grey on
// black to pair 0, the terminal's own colours, and gives its number to
// black on black.
void TerminalConsole::SetUpColours() {
  if (!has_colors() || start_color() == ERR) return;
  int count = 0;
  if (COLORS >= 16 && COLOR_PAIRS >= 8 * 16 + 1) {
    colours_ = Colours::Full16;
    count = 16;
  } else if (COLORS >= 8 && COLOR_PAIRS >= 8 * 8) {
    colours_ = Colours::Bold8;
    count = 8;
  } else {
    return;
  }
  pairOffset_ = COLOR_PAIRS >= 8 * count + 1 ? 1 : 0;
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < count; ++fg) {
      int pair = bg * count + fg + pairOffset_;
      if (pairOffset_ == 0 && pair == 0) pair = 7;  // black on black takes pair 7
      if (pairOffset_ == 0 && pair == 7) continue;  // light grey on black is pair 0
      const short f = static_cast<short>(kCursesColour[fg & 7] + (fg & 8));
      init_pair(static_cast<short>(pair), f, kCursesColour[bg]);
    }
  }
}

void TerminalConsole::MakeCell(Cell cell, cchar_t& out) const {
  const int fg = cell.Attr & 0x0F;
  const int bg = (cell.Attr >> 4) & 0x07;
  attr_t attrs = (cell.Attr & 0x80) != 0 ? A_BLINK : A_NORMAL;
  short pair = 0;
  switch (colours_) {
    case Colours::Full16:
    case Colours::Bold8: {
      const int count = colours_ == Colours::Full16 ? 16 : 8;
      const int f = colours_ == Colours::Full16 ? fg : (fg & 7);
      if (colours_ == Colours::Bold8 && (fg & 8) != 0) attrs |= A_BOLD;
      int p = bg * count + f + pairOffset_;
      if (pairOffset_ == 0 && (p == 0 || p == 7)) p = 7 - p;
      pair = static_cast<short>(p);
      break;
    }
    case Colours::None:
      if ((fg & 8) != 0) attrs |= A_BOLD;
      if (bg != 0) attrs |= A_REVERSE;
      break;
  }
  const wchar_t text[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.Char)), L'\0'};
  out = cchar_t{};
  setcchar(&out, text, attrs, pair, nullptr);
}

winsize TerminalConsole::Size() const {
  winsize ws{};
  if (ioctl(outFd_, TIOCGWINSZ, &ws) != 0) ws = winsize{};
  return ws;
}

void TerminalConsole::Draw(const TextScreen& screen) {
  if (!open_ || suspended_) return;
  if (gResized != 0) {
    gResized = 0;
    char drain[64];
    while (read(resizePipe_[0], drain, sizeof drain) > 0) {
    }
    const winsize ws = Size();
    if (ws.ws_row != drawnRows_ || ws.ws_col != drawnColumns_) {
      resize_term(ws.ws_row, ws.ws_col);
      fullRedraw_ = true;
    }
  }
  if (!fullRedraw_ && screen.Generation() == drawnGeneration_) return;

  // Each row from its first to its last changed cell, in one call: the
  // cells are put as they are, without moving the cursor or scrolling.
  const TextScreen::Cells& cells = screen.AllCells();
  constexpr int Columns = TextScreen::Columns;
  for (int row = 0; row < TextScreen::Rows; ++row) {
    const Cell* now = &cells[static_cast<size_t>(row * Columns)];
    const Cell* was = &drawn_[static_cast<size_t>(row * Columns)];
    int first = 0, last = Columns - 1;
    if (!fullRedraw_) {
      if (std::equal(now, now + Columns, was)) continue;
      while (now[first] == was[first]) ++first;
      while (now[last] == was[last]) --last;
    }
    cchar_t line[Columns];
    for (int column = first; column <= last; ++column) MakeCell(now[column], line[column - first]);
    mvadd_wchnstr(row, first, line, last - first + 1);
  }
  drawn_ = cells;
  if (!shapeKnown_ || fullRedraw_ || screen.Shape() != drawnShape_) {
    SetCursorShape(screen.Shape());
    drawnShape_ = screen.Shape();
    shapeKnown_ = true;
  }
  move(screen.CursorScreenRow() - 1, screen.CursorScreenColumn() - 1);
  if (fullRedraw_) clearok(curscr, TRUE);
  wnoutrefresh(stdscr);
  doupdate();
  const winsize ws = Size();
  drawnRows_ = ws.ws_row;
  drawnColumns_ = ws.ws_col;
  fullRedraw_ = false;
  drawnGeneration_ = screen.Generation();
}

// A block where the terminal can set the cursor's style (DECSCUSR, the Ss
// capability), else its "very visible" cursor; Normal puts the user's own
// style back once a block was shown.
void TerminalConsole::SetCursorShape(CursorShape shape) {
  const char* ss = tigetstr("Ss");
  const bool styles = ss != nullptr && ss != reinterpret_cast<const char*>(-1);
  if (shape == CursorShape::Hidden) {
    curs_set(0);
  } else if (shape == CursorShape::Block && styles) {
    curs_set(1);
    WriteRaw(tiparm(ss, 2));  // steady block
    gBlockShown = 1;
  } else if (shape == CursorShape::Block) {
    // Some terminals' very visible cursor does not show a hidden one (GNU
    // screen's cvvis lacks the show sequence): it is shown first.
    curs_set(1);
    curs_set(2);
  } else {
    curs_set(1);
    ResetCursorStyle();
  }
}

// Style 0 is the style the user gave the terminal (its Se string is often
// a block, which is not what the sysop had).
void TerminalConsole::ResetCursorStyle() {
  if (gBlockShown == 0) return;
  const char* ss = tigetstr("Ss");
  if (ss != nullptr && ss != reinterpret_cast<const char*>(-1)) WriteRaw(tiparm(ss, 0));
  gBlockShown = 0;
}

void TerminalConsole::ArmGap(bool on) {
  if (on == gapArmed_ && !on) return;
  itimerspec spec{};
  if (on) spec.it_value.tv_nsec = kEscapeGapMs * 1000000L;
  timerfd_settime(timerFd_, 0, &spec, nullptr);  // also clears an old expiry
  gapArmed_ = on;
}

// Everything that made the descriptor readable is taken here, even with
// keys still queued, so a pump that leaves keys waiting does not spin.
bool TerminalConsole::KeyWaiting() {
  if (!open_ || suspended_) return decoder_.HasKey();
  if (gResized != 0) {
    // Leave the flag for Draw; empty the pipe so the descriptor calms down.
    char drain[64];
    while (read(resizePipe_[0], drain, sizeof drain) > 0) {
    }
  }
  char buffer[4096];
  bool got = false;
  for (;;) {
    const ssize_t n = read(inFd_, buffer, sizeof buffer);
    if (n <= 0) break;
    decoder_.Feed(std::string_view(buffer, static_cast<size_t>(n)));
    got = true;
    if (n < static_cast<ssize_t>(sizeof buffer)) break;
  }
  if (got) {
    ArmGap(decoder_.Pending());  // the gap counts from the last byte
  } else if (gapArmed_) {
    uint64_t expirations = 0;
    if (read(timerFd_, &expirations, sizeof expirations) == sizeof expirations && expirations > 0) {
      decoder_.Flush();
      ArmGap(false);
    }
  }
  return decoder_.HasKey();
}

void TerminalConsole::Watch(int fd, bool on) {
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = fd;
  epoll_ctl(epollFd_, on ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, fd, &ev);
}

// While the shell has the terminal, its keys are not ours: the descriptor
// stops watching the terminal, so a pump polling it does not spin.
void TerminalConsole::Suspend() {
  if (!open_ || suspended_) return;
  decoder_.Clear();
  ArmGap(false);
  Watch(inFd_, false);
  ResetCursorStyle();
  endwin();
  suspended_ = true;
}

void TerminalConsole::Resume(const TextScreen& screen) {
  if (!open_ || !suspended_) return;
  suspended_ = false;
  Watch(inFd_, true);
  reset_prog_mode();
  fullRedraw_ = true;
  shapeKnown_ = false;
  Draw(screen);
  // ncurses turns the keypad back on only for its own key reading; the
  // keypad digits must come in application mode again.
  keypad(stdscr, TRUE);
  fflush(outFile_);
}

void TerminalConsole::Close() {
  if (gLive == this) gLive = nullptr;
  if (open_) {
    gRestoreArmed = 0;
    if (!suspended_) {
      ResetCursorStyle();
      endwin();
      LeaveLastFrame();
    }
    delscreen(screen_);
    screen_ = nullptr;
    open_ = false;
    SignalRestore& r = gRestore;
    if (r.Fd == outFd_) r.Fd = -1;
  }
  if (gResizeWriteFd == resizePipe_[1] && resizePipe_[1] >= 0) {
    sigaction(SIGWINCH, &oldResize_, nullptr);
    gResizeWriteFd = -1;
  }
  if (outFile_ != nullptr) fclose(outFile_);
  if (inFile_ != nullptr) fclose(inFile_);
  outFile_ = inFile_ = nullptr;
  for (int* fd : {&outFd_, &inFd_, &epollFd_, &timerFd_, &resizePipe_[0], &resizePipe_[1]}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

// Leaving the alternate screen takes the program's last frame with it; a DOS
// program's screen stayed where it was. So the frame the sysop last saw is
// written once more on the normal screen, up to its last non-blank row, with
// its colours, and the shell's prompt comes below it.
void TerminalConsole::LeaveLastFrame() {
  static constexpr uint8_t SgrColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // PC to SGR
  int lastRow = 0;
  for (int i = 0; i < static_cast<int>(drawn_.size()); ++i) {
    const Cell& c = drawn_[i];
    if ((c.Char != ' ' && c.Char != 0) || (c.Attr & 0x70) != 0) lastRow = i / TextScreen::Columns + 1;
  }
  if (lastRow == 0 || drawnGeneration_ == 0) return;
  const bool colour = colours_ != Colours::None;
  std::string out;
  for (int row = 0; row < lastRow; ++row) {
    const Cell* cells = &drawn_[row * TextScreen::Columns];
    int end = TextScreen::Columns;
    while (end > 0 && (cells[end - 1].Char == ' ' || cells[end - 1].Char == 0) &&
           (cells[end - 1].Attr & 0x70) == 0) {
      --end;
    }
    int attr = -1;
    for (int x = 0; x < end; ++x) {
      if (colour && cells[x].Attr != attr) {
        attr = cells[x].Attr;
        const int fg = SgrColour[attr & 7], bg = SgrColour[(attr >> 4) & 7];
        out += "\x1b[0;" + std::to_string((attr & 8) != 0 ? 90 + fg : 30 + fg) + ";" +
               std::to_string(40 + bg) + "m";
      }
      AppendUtf8(out, cells[x].Char == 0 ? U' ' : Cp437ToUnicode(cells[x].Char));
    }
    if (colour) out += "\x1b[0m";
    out += "\r\n";
  }
  for (size_t done = 0; done < out.size();) {
    const ssize_t n = write(outFd_, out.data() + done, out.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

void RestoreLiveAtExit() {
  if (gLive != nullptr) gLive->Close();
}

}  // namespace

PcKey HeadlessConsole::ReadKey() {
  PcKey key = keys_.front();
  keys_.pop_front();
  return key;
}

std::string TerminalTooSmall(const Console& console, std::string_view program) {
  // (term.h makes "columns" and "lines" macros.)
  const int wide = console.TerminalColumns(), high = console.TerminalRows();
  if (wide >= TextScreen::Columns && high >= TextScreen::Rows) return "";
  return std::string(program) + " needs a terminal of at least 80 x 25; this one is " + std::to_string(wide) +
         " x " + std::to_string(high) + ".";
}

bool StandardErrorIsConsole(const Console& console) {
  const int fd = console.TerminalDescriptor();
  if (console.Headless() || fd < 0 || !isatty(2)) return false;
  struct stat terminal {}, error {};
  if (fstat(fd, &terminal) != 0 || fstat(2, &error) != 0) return false;
  if (terminal.st_rdev == error.st_rdev) return true;
  // A console on /dev/tty is the controlling terminal, whatever its own
  // device: standard error is it when it is the session's terminal too.
  return terminal.st_rdev == makedev(5, 0) && tcgetsid(2) == getsid(0);
}

std::unique_ptr<Console> MakeHeadlessConsole() { return std::make_unique<HeadlessConsole>(); }

std::unique_ptr<Console> OpenTerminalConsole(const std::string& path, std::string& error) {
  return TerminalConsole::Open(path, error);
}

std::unique_ptr<Console> ConsoleFromEnvironment(bool lineIsStdio, std::string& error) {
  const char* named = std::getenv("HX_CONSOLE");
  if (named != nullptr && *named != '\0') {
    if (std::strcmp(named, "none") == 0) return MakeHeadlessConsole();
    return OpenTerminalConsole(named, error);
  }
  // No console named: the controlling terminal, unless the caller is on the
  // standard streams (they may be that very terminal). A terminal that is
  // missing or cannot draw leaves the program headless.
  // Without a controlling terminal (cron, a daemon) that is silent; a
  // terminal that is there but cannot be drawn on (an unknown TERM) leaves
  // the reason in error, for the program to warn with.
  if (lineIsStdio) return MakeHeadlessConsole();
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return MakeHeadlessConsole();
  close(tty);
  std::unique_ptr<Console> console = OpenTerminalConsole("/dev/tty", error);
  return console != nullptr ? std::move(console) : MakeHeadlessConsole();
}

void RestoreConsoleTerminal() {
  if (gRestoreArmed == 0) return;
  gRestoreArmed = 0;
  const SignalRestore& r = gRestore;
  if (r.Fd < 0) return;
  [[maybe_unused]] ssize_t n = write(r.Fd, r.Bytes.data(), r.Length);
  if (gBlockShown != 0) n = write(r.Fd, gStyleRestore.Bytes.data(), gStyleRestore.Length);
  tcsetattr(r.Fd, TCSANOW, &r.Saved);
}

bool TerminalConsole::InputWaiting() const {
  if (decoder_.HasKey()) return true;
  if (!open_ || suspended_) return false;
  pollfd entry{inFd_, POLLIN, 0};
  return poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN) != 0;
}
