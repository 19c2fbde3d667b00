// The sysop's local console: draws the text screen on a real terminal and
// reads its keys, decoded as the PC keyboard gives them. Headless, nothing
// is drawn and no key ever comes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "text_screen.h"

// A key as the PC keyboard gives it: Char is 0 for an extended key (function
// keys, arrows), whose Scan tells it; Alt-letter comes as Char 0 with the
// letter's scan code and Alt set.
struct PcKey {
  uint8_t Char = 0;
  uint8_t Scan = 0;
  bool Alt = false;
  bool Shift = false;
  bool Ctrl = false;
};

// PC scan codes of the keys the programs use.
namespace Scan {
constexpr uint8_t Escape = 0x01, Backspace = 0x0E, Tab = 0x0F, Enter = 0x1C;
constexpr uint8_t F1 = 0x3B, F2 = 0x3C, F3 = 0x3D, F4 = 0x3E, F5 = 0x3F,
                  F6 = 0x40, F7 = 0x41, F8 = 0x42, F9 = 0x43, F10 = 0x44;
constexpr uint8_t Home = 0x47, Up = 0x48, PageUp = 0x49, Left = 0x4B, Right = 0x4D,
                  End = 0x4F, Down = 0x50, PageDown = 0x51, Insert = 0x52, Delete = 0x53;
constexpr uint8_t A = 0x1E, C = 0x2E, H = 0x23, J = 0x24;
}  // namespace Scan

class Console {
 public:
  virtual ~Console() = default;
  virtual bool Headless() const = 0;
  // Draws what changed since the last call; cheap when the generation is unchanged.
  virtual void Draw(const TextScreen& screen) = 0;
  // A descriptor that turns readable when a key may be waiting (-1 headless),
  // for the event pump's poll().
  virtual int KeyDescriptor() const = 0;
  // Reads what the terminal has sent, without waiting, and tells whether a
  // decoded key is waiting.
  virtual bool KeyWaiting() = 0;
  virtual PcKey ReadKey() = 0;  // pre: KeyWaiting()
  // The terminal in its normal mode (for a shell) and back to drawing.
  virtual void Suspend() = 0;
  virtual void Resume(const TextScreen& screen) = 0;
  // The terminal's size (0 x 0 headless).
  virtual int TerminalColumns() const = 0;
  virtual int TerminalRows() const = 0;
};

// HX_CONSOLE unset: the controlling terminal when there is one and the
// caller's line is not standard input/output; "none": headless; a tty path:
// that terminal. Returns null with a message in error when the named
// terminal cannot be opened.
std::unique_ptr<Console> ConsoleFromEnvironment(bool lineIsStdio, std::string& error);

// Headless, and a fake for tests whose keys the test pushes.
std::unique_ptr<Console> MakeHeadlessConsole();
