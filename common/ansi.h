// The local ANSI interpreter: draws text with embedded ECMA-48 control
// sequences on the local text screen, one byte at a time.
#pragma once

#include <cstddef>
#include <cstdint>

// What the interpreter needs of the screen unit. Positions are 1-based;
// cursor positions are relative to the current window.
class AnsiScreen {
 public:
  virtual ~AnsiScreen() = default;
  // Teletype output in the current attribute: CR, LF (scrolling at the
  // window's last row), BS (not past column 1, no erase), else the glyph.
  virtual void Teletype(uint8_t ch) = 0;
  // What GroundRun may ask of the interpreter at an ESC: to read the whole
  // control sequence there and act on it, returning its length, or 0 when
  // it is not one that is read in one step (the run then ends there).
  class Sequences {
   public:
    virtual size_t ReadSequence(const uint8_t* bytes, size_t count) = 0;

   protected:
    ~Sequences() = default;
  };
  // The interpreter's Ground state for the head of bytes that it hands to
  // Teletype one by one (every byte up to the first bell, backspace, tab or
  // ESC, and the whole sequences that sequences reads): draws that head and
  // returns its length. A screen that can draw a run of cells at once
  // overrides it.
  virtual size_t GroundRun(const uint8_t* bytes, size_t count, Sequences& sequences);
  virtual int CursorColumn() const = 0;
  virtual int CursorRow() const = 0;
  // Ignored (the cursor stays) when the position lies outside the window.
  virtual void MoveCursor(int column, int row) = 0;
  virtual int WindowLeft() const = 0;    // screen coordinates
  virtual int WindowTop() const = 0;
  virtual int WindowRight() const = 0;
  virtual int WindowBottom() const = 0;
  // The attribute that text and clears take: a plain variable of the
  // screen unit, read and set at every colour change.
  uint8_t Attribute() const { return attr_; }
  void SetAttribute(uint8_t attr) { attr_ = attr; }
  virtual void ClearWindow() = 0;        // and home the cursor
  virtual void ClearToEndOfRow() = 0;    // within the window
  virtual void ClearRect(int left, int top, int right, int bottom) = 0;  // screen coordinates
  virtual void InsertRow() = 0;          // at the cursor row
  virtual void DeleteRow() = 0;
  virtual void SetTextMode(int mode) = 0;  // 0..3; clears, window = whole screen

 protected:
  uint8_t attr_ = 0x07;
};

// Tones and delays (the bell).
class SoundService {
 public:
  virtual ~SoundService() = default;
  virtual void Sound(int hertz) = 0;
  virtual void NoSound() = 0;
  virtual void Delay(int milliseconds) = 0;
};

// One interpreter, bound to a screen and a sound service; each program owns
// its own (the door's machine, HxYester's run), as do the tests and the fuzzer.
class AnsiInterpreter final : private AnsiScreen::Sequences {
 public:
  AnsiInterpreter(AnsiScreen& screen, SoundService& sound);
  void Reset();               // Ground, Reverse off, saved position (0, 0)
  void WriteChar(uint8_t ch); // never fails
  // The same as WriteChar of each byte in order: plain text met in the
  // Ground state goes to the screen as one teletype run.
  void WriteRun(const uint8_t* bytes, size_t count);
  // No sequence is half read: the next byte starts afresh.
  bool Ground() const { return state_ == State::Ground; }

 private:
  enum class State : uint8_t { Ground, Escape, Start, Param, Number, Quoted };
  size_t WholeSequence(const uint8_t* bytes, size_t count);
  size_t ReadSequence(const uint8_t* bytes, size_t count) override { return WholeSequence(bytes, count); }
  void Dispatch(uint8_t final);
  void SelectRendition(const uint16_t* params, int count);
  void Control(uint8_t ch);
  uint8_t Select(uint8_t attr, uint16_t code);

  AnsiScreen& screen_;
  SoundService& sound_;
  State state_ = State::Ground;
  uint16_t params_[10] = {};
  int paramIndex_ = 1;
  uint8_t closingQuote_ = 0;
  bool reverse_ = false;
  int savedColumn_ = 0;
  int savedRow_ = 0;
};
