// The local text screen: 80 x 25 cells of a CP437 byte and a PC attribute,
// with the window, attribute, cursor and cursor shape of the DOS screen unit.
// It is the truth of the local screen: the console draws it, tests read it.
// Pure model: no system header, no I/O.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "ansi.h"

struct Cell {
  uint8_t Char = ' ';
  uint8_t Attr = 0x07;
  bool operator==(const Cell&) const = default;
};

enum class CursorShape : uint8_t { Normal, Hidden, Block };

class TextScreen final : public AnsiScreen {
 public:
  static constexpr int Columns = 80;
  static constexpr int Rows = 25;
  using Cells = std::array<Cell, Columns * Rows>;

  // Blank light grey on black, window the whole screen, cursor at (1, 1), attribute 07h.
  TextScreen();

  // AnsiScreen: cursor positions relative to the window, window in screen coordinates.
  void Teletype(uint8_t ch) override;
  // Cells written directly, row by row, in one scan for the bytes it stops
  // at; the generation changes once.
  size_t GroundRun(const uint8_t* bytes, size_t count, Sequences& sequences) override;
  int CursorColumn() const override;
  int CursorRow() const override;
  void MoveCursor(int column, int row) override;
  int WindowLeft() const override { return left_; }
  int WindowTop() const override { return top_; }
  int WindowRight() const override { return right_; }
  int WindowBottom() const override { return bottom_; }
  void ClearWindow() override;
  void ClearToEndOfRow() override;
  void ClearRect(int left, int top, int right, int bottom) override;
  void InsertRow() override;
  void DeleteRow() override;
  // Modes 0 and 1 (40 x 25) are recorded but the model stays 80 columns
  // wide: the console has no 40-column font and no program of the system
  // draws for 40 columns. Every mode switch blanks the screen to light grey
  // on black and sets that attribute (the BIOS mode set and the screen
  // unit's normal video), makes the window the whole screen and homes the
  // cursor. A mode outside 0..3 is ignored.
  void SetTextMode(int mode) override;

  // The window in screen coordinates; an invalid rectangle is ignored.
  // The cursor goes to the window's top left, as the DOS unit does.
  void SetWindow(int left, int top, int right, int bottom);
  void WriteText(std::string_view text);  // teletype output of each byte
  int TextMode() const { return mode_; }

  // Screen coordinates, 1-based. Pre for At: the cell lies on the screen.
  const Cell& At(int column, int row) const { return cells_[Index(column, row)]; }
  void Put(int column, int row, Cell cell);  // no cursor move
  std::string RowText(int row) const;        // the 80 CP437 bytes of a row
  int CursorScreenColumn() const { return cursorX_; }
  int CursorScreenRow() const { return cursorY_; }

  CursorShape Shape() const { return shape_; }
  void SetShape(CursorShape shape);

  const Cells& AllCells() const;
  void RestoreCells(const Cells& cells);  // cursor, window and attribute stay

  // Window, cursor, attribute and cursor shape, for code that draws
  // elsewhere on the screen and must leave everything as it found it.
  struct State {
    int Left, Top, Right, Bottom;
    int CursorX, CursorY;  // screen coordinates
    uint8_t Attr;
    CursorShape Shape;
  };
  State SaveState() const;
  void RestoreState(const State& state);

  // Changes whenever a cell, the cursor or its shape changes: a drawer that
  // saw the same generation has nothing to draw.
  uint64_t Generation() const { return generation_; }

 private:
  // Rows live in slots of cells_: a scroll of whole-width rows turns the
  // slot map instead of moving the rows. AllCells puts them back in order.
  int Index(int column, int row) const { return slot_[row - 1] * Columns + (column - 1); }
  void ResetSlots();
  void ScrollUp();
  void LineFeed() { if (cursorY_ == bottom_) ScrollUp(); else ++cursorY_; }
  void Touch() { ++generation_; }

  mutable Cells cells_;
  mutable std::array<uint8_t, Rows> slot_;  // the slot of each screen row
  mutable bool turned_ = false;             // slot_ is not in order
  int left_ = 1, top_ = 1, right_ = Columns, bottom_ = Rows;
  int cursorX_ = 1, cursorY_ = 1;  // screen coordinates
  int mode_ = 3;
  CursorShape shape_ = CursorShape::Normal;
  uint64_t generation_ = 0;
};
