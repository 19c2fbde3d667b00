// The text screen keeps its rows in turning slots; every reader must see
// what a screen that moves its rows sees. The plain screen here moves them.
#include <algorithm>
#include <array>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "ansi.h"
#include "sound.h"
#include "text_screen.h"

namespace {

// The cells as rows in order, the window, cursor and attribute: the screen
// unit's teletype and row operations, with whole rows moved on a scroll.
class PlainScreen final : public AnsiScreen {
 public:
  PlainScreen() { cells.fill(Cell{}); }
  void Teletype(uint8_t ch) override {
    if (ch == '\r') x = left;
    else if (ch == '\n') LineFeed();
    else if (ch == '\b') { if (x > left) --x; }
    else {
      At(x, y) = Cell{ch, Attribute()};
      if (x < right) ++x;
      else { x = left; LineFeed(); }
    }
  }
  int CursorColumn() const override { return x - left + 1; }
  int CursorRow() const override { return y - top + 1; }
  void MoveCursor(int column, int row) override {
    const int nx = left + column - 1, ny = top + row - 1;
    if (column < 1 || row < 1 || nx > right || ny > bottom) return;
    x = nx;
    y = ny;
  }
  int WindowLeft() const override { return left; }
  int WindowTop() const override { return top; }
  int WindowRight() const override { return right; }
  int WindowBottom() const override { return bottom; }
  void ClearWindow() override { ClearRect(left, top, right, bottom); x = left; y = top; }
  void ClearToEndOfRow() override { ClearRect(x, y, right, y); }
  void ClearRect(int l, int t, int r, int b) override {
    for (int row = std::max(t, 1); row <= std::min(b, 25); ++row)
      for (int col = std::max(l, 1); col <= std::min(r, 80); ++col) At(col, row) = Cell{' ', Attribute()};
  }
  void InsertRow() override {
    for (int row = bottom; row > y; --row) CopyRow(row - 1, row);
    ClearRect(left, y, right, y);
  }
  void DeleteRow() override {
    for (int row = y; row < bottom; ++row) CopyRow(row + 1, row);
    ClearRect(left, bottom, right, bottom);
  }
  void SetTextMode(int mode) override {
    if (mode < 0 || mode > 3) return;
    SetAttribute(0x07);
    SetWindow(1, 1, 80, 25);
    ClearWindow();
  }
  void SetWindow(int l, int t, int r, int b) {
    if (l < 1 || t < 1 || r > 80 || b > 25 || l > r || t > b) return;
    left = l; top = t; right = r; bottom = b; x = l; y = t;
  }
  Cell& At(int column, int row) { return cells[(row - 1) * 80 + column - 1]; }

  TextScreen::Cells cells;
  int left = 1, top = 1, right = 80, bottom = 25, x = 1, y = 1;

 private:
  void LineFeed() {
    if (y < bottom) { ++y; return; }
    for (int row = top; row < bottom; ++row) CopyRow(row + 1, row);
    ClearRect(left, bottom, right, bottom);
  }
  void CopyRow(int from, int to) {
    for (int col = left; col <= right; ++col) At(col, to) = At(col, from);
  }
};

void ExpectSame(const TextScreen& ring, const PlainScreen& plain) {
  // The readers that take one cell or row first, then the whole screen.
  for (int row = 1; row <= 25; ++row) {
    std::string text;
    for (int col = 1; col <= 80; ++col) {
      ASSERT_EQ(ring.At(col, row), plain.cells[(row - 1) * 80 + col - 1]) << col << "," << row;
      text += static_cast<char>(plain.cells[(row - 1) * 80 + col - 1].Char);
    }
    ASSERT_EQ(ring.RowText(row), text);
  }
  ASSERT_EQ(ring.AllCells(), plain.cells);
  ASSERT_EQ(ring.CursorScreenColumn(), plain.x);
  ASSERT_EQ(ring.CursorScreenRow(), plain.y);
}

TEST(ScreenRing, RandomTextInRandomWindowsMatchesMovedRows) {
  static const char* const pieces[] = {"\r\n", "\n", "\r", "\b", "\x1b[L", "\x1b[2M", "\x1b[2J", "\x1b[K",
                                       "\x1b[1J", "\x1b[5;3H", "\x1b[3A", "\x1b[31;44m", "\x1b[=1h"};
  for (unsigned seed = 1; seed <= 120; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    TextScreen ring;
    PlainScreen plain;
    SilentSound sound;
    AnsiInterpreter ringAnsi(ring, sound), plainAnsi(plain, sound);
    std::uniform_int_distribution<int> kind(0, 11), letter(33, 126), column(1, 80), row(1, 25);
    for (int step = 0; step < 60; ++step) {
      const int k = kind(random);
      if (k == 0) {
        // Whole-width windows turn slots; narrower ones move cells.
        const int t = row(random), b = row(random);
        const int l = random() % 3 == 0 ? column(random) : 1, r = random() % 3 == 0 ? column(random) : 80;
        ring.SetWindow(l, t, r, b);
        plain.SetWindow(l, t, r, b);
      } else if (k == 1) {
        // Cells put back while the slots may be turned.
        ring.RestoreCells(plain.cells);
      } else if (k == 2) {
        const int c = column(random), r = row(random);
        ring.Put(c, r, Cell{'#', 0x1e});
        plain.At(c, r) = Cell{'#', 0x1e};
      } else {
        // Mostly glyphs, in runs long and short: letters, bytes of 128 and
        // up, and controls the screen draws as glyphs (all but 7-10, 13, 27).
        std::string text;
        for (int n = std::uniform_int_distribution<int>(1, 200)(random); n > 0; --n) {
          const int pick = static_cast<int>(random() % 40);
          if (pick < 8) text += pieces[random() % std::size(pieces)];
          else if (pick == 8) text += static_cast<char>(128 + random() % 128);
          else if (pick == 9) text += ""[random() % 8];
          else text += static_cast<char>(letter(random));
        }
        ringAnsi.WriteRun(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        plainAnsi.WriteRun(reinterpret_cast<const uint8_t*>(text.data()), text.size());
      }
      if (step % 7 == 0) ExpectSame(ring, plain);
    }
    ExpectSame(ring, plain);
  }
}

}  // namespace
