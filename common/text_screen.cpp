// The local text screen model. The cursor always lies inside the window:
// setting a window homes it, and every move outside the window is refused.
#include "text_screen.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "byte_scan.h"

namespace {
constexpr uint8_t NormalAttr = 0x07;

static_assert(sizeof(Cell) == 2 && offsetof(Cell, Char) == 0 && offsetof(Cell, Attr) == 1);

void Blank(Cell* first, size_t count, uint8_t attr) { std::fill_n(first, count, Cell{' ', attr}); }

// A byte the Ground run stops at: a line end, or the interpreter's own.
struct StopsRun {
  uint8_t operator()(uint8_t ch) const {
    using byte_scan::Mask;
    return Mask(ch == 7) | Mask(ch == 8) | Mask(ch == 9) | Mask(ch == 10) | Mask(ch == 13) | Mask(ch == 27);
  }
};

// Writes the glyphs at the head of bytes[0..limit), up to the first byte it
// stops at, as cells of attr from cell on; returns how many. The scan, then
// a counted copy: both loops are vector steps.
size_t Glyphs(const uint8_t* bytes, size_t limit, Cell* cell, uint8_t attr) {
  const size_t n = byte_scan::PlainLength(bytes, limit, StopsRun{});
  for (size_t k = 0; k < n; ++k) cell[k] = Cell{bytes[k], attr};
  return n;
}
}  // namespace

TextScreen::TextScreen() {
  cells_.fill(Cell{});
  ResetSlots();
}

void TextScreen::ResetSlots() {
  for (int r = 0; r < Rows; ++r) slot_[r] = static_cast<uint8_t>(r);
  turned_ = false;
}

const TextScreen::Cells& TextScreen::AllCells() const {
  if (turned_) {
    const Cells slots = cells_;
    for (int r = 0; r < Rows; ++r)
      std::copy_n(slots.begin() + slot_[r] * Columns, Columns, cells_.begin() + r * Columns);
    for (int r = 0; r < Rows; ++r) slot_[r] = static_cast<uint8_t>(r);
    turned_ = false;
  }
  return cells_;
}

void TextScreen::Teletype(uint8_t ch) {
  switch (ch) {
    case '\r':
      cursorX_ = left_;
      break;
    case '\n':
      LineFeed();
      break;
    case '\b':
      if (cursorX_ > left_) --cursorX_;
      break;
    default:
      cells_[Index(cursorX_, cursorY_)] = Cell{ch, attr_};
      // The wrap happens at once: a glyph in the window's last cell scrolls.
      if (cursorX_ < right_) {
        ++cursorX_;
      } else {
        cursorX_ = left_;
        LineFeed();
      }
      break;
  }
  Touch();
}

size_t TextScreen::GroundRun(const uint8_t* bytes, size_t count, Sequences& sequences) {
  size_t i = 0;
  while (i < count) {
    switch (bytes[i]) {
      case '\r':
        cursorX_ = left_;
        ++i;
        continue;
      case '\n':
        LineFeed();
        ++i;
        continue;
      case 27: {  // a whole sequence goes on in the run
        const size_t used = sequences.ReadSequence(bytes + i, count - i);
        if (used == 0) break;
        i += used;
        continue;
      }
      case 7:  // the interpreter's own: bell, destructive backspace, tab
      case 8:
      case 9:
        break;
      default: {
        // Glyphs up to the next byte looked at above or the window's right
        // edge, where the cursor wraps at once as after a single glyph.
        Cell* cell = &cells_[Index(cursorX_, cursorY_)];
        const size_t room = static_cast<size_t>(right_ - cursorX_ + 1);
        const size_t limit = std::min(room, count - i);
        const size_t n = Glyphs(bytes + i, limit, cell, attr_);
        i += n;
        if (n == room) {
          cursorX_ = left_;
          LineFeed();
        } else {
          cursorX_ += static_cast<int>(n);
        }
        continue;
      }
    }
    break;
  }
  if (i > 0) Touch();
  return i;
}

void TextScreen::WriteText(std::string_view text) {
  for (char c : text) Teletype(static_cast<uint8_t>(c));
}

int TextScreen::CursorColumn() const { return cursorX_ - left_ + 1; }
int TextScreen::CursorRow() const { return cursorY_ - top_ + 1; }

void TextScreen::MoveCursor(int column, int row) {
  int x = left_ + column - 1, y = top_ + row - 1;
  if (column < 1 || row < 1 || x > right_ || y > bottom_) return;
  if (x == cursorX_ && y == cursorY_) return;
  cursorX_ = x;
  cursorY_ = y;
  Touch();
}

void TextScreen::SetWindow(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > Columns || bottom > Rows || left > right || top > bottom) return;
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  cursorX_ = left;
  cursorY_ = top;
  Touch();
}

void TextScreen::ClearRect(int left, int top, int right, int bottom) {
  left = std::max(left, 1);
  top = std::max(top, 1);
  right = std::min(right, static_cast<int>(Columns));
  bottom = std::min(bottom, static_cast<int>(Rows));
  if (left > right || top > bottom) return;
  for (int y = top; y <= bottom; ++y) Blank(&cells_[Index(left, y)], static_cast<size_t>(right - left + 1), attr_);
  Touch();
}

void TextScreen::ClearWindow() {
  ClearRect(left_, top_, right_, bottom_);
  cursorX_ = left_;
  cursorY_ = top_;
  Touch();
}

void TextScreen::ClearToEndOfRow() { ClearRect(cursorX_, cursorY_, right_, cursorY_); }

void TextScreen::ScrollUp() {
  if (left_ == 1 && right_ == Columns) {
    // Whole rows: the top row's slot becomes the bottom row's, cleared below.
    uint8_t* slots = &slot_[top_ - 1];
    const size_t moved = static_cast<size_t>(bottom_ - top_);
    const uint8_t first = slots[0];
    std::memmove(slots, slots + 1, moved);
    slots[moved] = first;
    turned_ = true;
    Blank(&cells_[static_cast<size_t>(first) * Columns], Columns, attr_);  // the bottom row's slot
  } else {
    for (int y = top_; y < bottom_; ++y)
      std::copy(&cells_[Index(left_, y + 1)], &cells_[Index(right_, y + 1)] + 1, &cells_[Index(left_, y)]);
    Blank(&cells_[Index(left_, bottom_)], static_cast<size_t>(right_ - left_ + 1), attr_);
  }
  Touch();
}

void TextScreen::InsertRow() {
  for (int y = bottom_; y > cursorY_; --y)
    std::copy(&cells_[Index(left_, y - 1)], &cells_[Index(right_, y - 1)] + 1, &cells_[Index(left_, y)]);
  ClearRect(left_, cursorY_, right_, cursorY_);
}

void TextScreen::DeleteRow() {
  for (int y = cursorY_; y < bottom_; ++y)
    std::copy(&cells_[Index(left_, y + 1)], &cells_[Index(right_, y + 1)] + 1, &cells_[Index(left_, y)]);
  ClearRect(left_, bottom_, right_, bottom_);
}

void TextScreen::SetTextMode(int mode) {
  if (mode < 0 || mode > 3) return;
  mode_ = mode;
  attr_ = NormalAttr;
  SetWindow(1, 1, Columns, Rows);
  ClearWindow();
}

void TextScreen::Put(int column, int row, Cell cell) {
  if (column < 1 || row < 1 || column > Columns || row > Rows) return;
  cells_[Index(column, row)] = cell;
  Touch();
}

std::string TextScreen::RowText(int row) const {
  std::string text(Columns, ' ');
  if (row < 1 || row > Rows) return text;
  for (int x = 1; x <= Columns; ++x) text[x - 1] = static_cast<char>(At(x, row).Char);
  return text;
}

void TextScreen::SetShape(CursorShape shape) {
  if (shape == shape_) return;
  shape_ = shape;
  Touch();
}

void TextScreen::RestoreCells(const Cells& cells) {
  cells_ = cells;
  ResetSlots();
  Touch();
}

TextScreen::State TextScreen::SaveState() const {
  return State{left_, top_, right_, bottom_, cursorX_, cursorY_, attr_, shape_};
}

void TextScreen::RestoreState(const State& state) {
  SetWindow(state.Left, state.Top, state.Right, state.Bottom);
  MoveCursor(state.CursorX - left_ + 1, state.CursorY - top_ + 1);
  attr_ = state.Attr;
  SetShape(state.Shape);
  Touch();
}
