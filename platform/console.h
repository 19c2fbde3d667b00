// The sysop's local console: draws the text screen on a real terminal and
// reads its keys, decoded as the PC keyboard gives them. Headless, nothing
// is drawn and no key ever comes.
//
// The terminal is restored on every way out: the destructor, exit() (an
// atexit handler) and RestoreConsoleTerminal() below, which a program calls
// from its fatal-signal handler. The only signal handler the console
// installs is for SIGWINCH (a resize wakes KeyDescriptor); SIGINT, SIGTERM
// and the others stay the program's.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "text_screen.h"

// A key as the PC keyboard gives it: Char is 0 for an extended key (function
// keys, arrows), whose Scan tells it; Alt-letter comes as Char 0 with the
// letter's scan code and Alt set.
//
// Scan is always the scan code of the key itself, whatever shift keys are
// held (Shift-F1 is Scan F1 with Shift set, keypad 8 with Num Lock on is
// Char '8' with Scan Up), as a keyboard handler reading the raw scan codes
// sees it. Ctrl + letter gives Char 1-26 with the letter's scan code.
struct PcKey {
  uint8_t Char = 0;
  uint8_t Scan = 0;
  bool Alt = false;
  bool Shift = false;
  bool Ctrl = false;
  bool operator==(const PcKey&) const = default;
};

// PC scan codes of the keys the programs use.
namespace Scan {
constexpr uint8_t Escape = 0x01, Backspace = 0x0E, Tab = 0x0F, Enter = 0x1C, Space = 0x39;
constexpr uint8_t F1 = 0x3B, F2 = 0x3C, F3 = 0x3D, F4 = 0x3E, F5 = 0x3F,
                  F6 = 0x40, F7 = 0x41, F8 = 0x42, F9 = 0x43, F10 = 0x44,
                  F11 = 0x57, F12 = 0x58;
constexpr uint8_t Home = 0x47, Up = 0x48, PageUp = 0x49, Left = 0x4B, Center = 0x4C,
                  Right = 0x4D, End = 0x4F, Down = 0x50, PageDown = 0x51, Insert = 0x52,
                  Delete = 0x53;
constexpr uint8_t A = 0x1E, C = 0x2E, H = 0x23, J = 0x24;
}  // namespace Scan

class Console {
 public:
  virtual ~Console() = default;
  virtual bool Headless() const = 0;
  // Draws what changed since the last call; cheap when the generation is unchanged.
  virtual void Draw(const TextScreen& screen) = 0;
  // A descriptor that turns readable when a key may be waiting (-1 headless),
  // for the event pump's poll(). It also turns readable when a lone ESC has
  // waited out its quiet gap (it is then the Escape key) and when the
  // terminal changed size (the next Draw redraws it all), so a pump that
  // calls KeyWaiting whenever it is readable needs no timeout of its own.
  virtual int KeyDescriptor() const = 0;
  // Reads what the terminal has sent, without waiting, and tells whether a
  // decoded key is waiting. A read() each call, also with keys queued, so
  // that the descriptor calms down whether or not the keys are taken.
  virtual bool KeyWaiting() = 0;
  // Whether a decoded key is queued, without reading the terminal (no
  // system call): for a check after every character, with KeyWaiting
  // called when the pump's poll() finds KeyDescriptor readable.
  virtual bool KeyBuffered() const = 0;
  virtual PcKey ReadKey() = 0;  // pre: KeyWaiting() or KeyBuffered()
  // Whether a key is queued or the terminal has sent bytes not yet read,
  // taking nothing: what is waiting stays for whoever reads next (one
  // poll() of the terminal). Headless, the same as KeyBuffered.
  virtual bool InputWaiting() const { return KeyBuffered(); }
  // The terminal in its normal mode (for a shell) and back to drawing.
  // Keys decoded before the suspension and not yet taken are dropped; what
  // is typed while the shell runs is the shell's.
  virtual void Suspend() = 0;
  virtual void Resume(const TextScreen& screen) = 0;
  // The terminal's size (0 x 0 headless).
  virtual int TerminalColumns() const = 0;
  virtual int TerminalRows() const = 0;
  // The terminal was resized since the last Draw, which then draws it whole
  // even when the screen has not changed.
  virtual bool Stale() const { return false; }
  // The terminal's descriptor, for a program run on it while the console
  // is suspended (-1 headless).
  virtual int TerminalDescriptor() const { return -1; }
};

// HX_CONSOLE unset: the controlling terminal when there is one and the
// caller's line is not standard input/output; "none": headless; a tty path:
// that terminal. Returns null with a message in error when the named
// terminal cannot be opened (or its TERM type cannot draw the screen).
// Unset, a controlling terminal that cannot be drawn on gives a headless
// console with the reason in error, for a warning.
std::unique_ptr<Console> ConsoleFromEnvironment(bool lineIsStdio, std::string& error);

// The console on the terminal device at path (TERM names its type). Null
// with a message in error when it cannot be opened or used.
std::unique_ptr<Console> OpenTerminalConsole(const std::string& path, std::string& error);

// Empty when the console's terminal holds the whole 80 x 25 screen;
// otherwise the refusal of a full-screen program named program:
// "<program> needs a terminal of at least 80 x 25; this one is C x R."
std::string TerminalTooSmall(const Console& console, std::string_view program);

// Whether standard error is the terminal the console draws on, where a line
// written would land in the drawn screen.
bool StandardErrorIsConsole(const Console& console);

// Headless, and a fake for tests whose keys the test pushes.
std::unique_ptr<Console> MakeHeadlessConsole();

class HeadlessConsole final : public Console {
 public:
  void PushKey(PcKey key) { keys_.push_back(key); }
  int Draws() const { return draws_; }  // calls of Draw, for tests

  bool Headless() const override { return true; }
  void Draw(const TextScreen&) override { ++draws_; }
  int KeyDescriptor() const override { return -1; }
  bool KeyWaiting() override { return !keys_.empty(); }
  bool KeyBuffered() const override { return !keys_.empty(); }
  PcKey ReadKey() override;
  void Suspend() override {}
  void Resume(const TextScreen&) override {}
  int TerminalColumns() const override { return 0; }
  int TerminalRows() const override { return 0; }

 private:
  std::deque<PcKey> keys_;
  int draws_ = 0;
};

// Puts the live console's terminal back in the mode it was found in (modes,
// colours, cursor, the normal screen). Async-signal-safe: only write() and
// tcsetattr() of bytes prepared when the console opened. Call it from a
// fatal-signal handler before re-raising; it does nothing when no console
// is open or the terminal was already restored.
void RestoreConsoleTerminal();
