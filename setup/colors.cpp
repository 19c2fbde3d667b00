#include "colors.h"

#include <cstdio>

#include "window.h"

namespace {
// PC colour numbers in the order of the ANSI colour numbers' table:
// black, blue, green, cyan, red, magenta, brown, light grey.
constexpr int AnsiNumber[8] = {0, 4, 2, 6, 1, 5, 3, 7};
}  // namespace

std::string AttributeToAnsi(uint8_t attr) {
  const int foreground = attr & 0x0F;
  const int background = (attr >> 4) & 0x07;
  std::string s = "\x1b[";
  s += foreground >= 8 ? '1' : '0';
  s += ";3";
  s += static_cast<char>('0' + AnsiNumber[foreground & 7]);
  s += ";4";
  s += static_cast<char>('0' + AnsiNumber[background]);
  s += 'm';
  return s;
}

bool PickColor(Crt& crt, int column, int row, uint8_t windowAttr, uint8_t headerAttr,
               FrameChars frame, std::string& color) {
  crt.Frame = frame;
  TextScreen& s = crt.Screen;
  const CursorShape oldShape = s.Shape();
  s.SetShape(CursorShape::Block);

  if (column < 1 || column > TextScreen::Columns - 17 || row < 1 || row > TextScreen::Rows - 9) {
    column = 1;
    row = 1;
  }
  Window window(crt, column, row, column + 17, row + 9, frame,
                WindowColors{windowAttr, headerAttr, windowAttr}, " Colors ");
  if (!window.Display()) {
    std::puts("Menu cannot be made.");
    s.SetShape(oldShape);
    return false;
  }
  for (int i = 1; i <= 8; ++i)
    for (int j = 1; j <= 16; ++j)
      s.Put(column + j, row + i, Cell{0xFE, static_cast<uint8_t>((i - 1) * 16 + (j - 1))});

  // The cursor walks the interior, one cell a move; a move off the grid,
  // straight or diagonal, leaves it where it is.
  int x = 1, y = 1;
  bool accepted = false;
  for (;;) {
    s.MoveCursor(x, y);
    const PcKey key = crt.Device.ReadKey();
    if (key.Char == 13 || key.Char == 32) {
      accepted = true;
      break;
    }
    if (key.Char == 27) break;
    if (key.Char != 0) continue;
    int dx = 0, dy = 0;
    switch (key.Scan) {
      case Scan::Up: dy = -1; break;
      case Scan::Down: dy = 1; break;
      case Scan::Left: dx = -1; break;
      case Scan::Right: dx = 1; break;
      case Scan::Home: dx = -1; dy = -1; break;
      case Scan::PageUp: dx = 1; dy = -1; break;
      case Scan::End: dx = -1; dy = 1; break;
      case Scan::PageDown: dx = 1; dy = 1; break;
      default: continue;
    }
    if (x + dx < 1 || x + dx > 16 || y + dy < 1 || y + dy > 8) continue;
    x += dx;
    y += dy;
  }
  const uint8_t attr = s.At(s.CursorScreenColumn(), s.CursorScreenRow()).Attr;
  window.Erase();  // gives back the text window and the cursor position too
  s.SetShape(oldShape);
  s.SetAttribute(0x0F);
  color = AttributeToAnsi(attr);
  return accepted;
}
