// Any bytes through the ANSI interpreter, one at a time, onto a text screen
// must leave the screen's invariants whole: the window on the screen and
// the cursor inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ansi.h"
#include "sound.h"
#include "text_screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TextScreen screen;
  SilentSound sound;
  // The first byte picks a window, so narrow windows get their share.
  if (size > 0) {
    const int left = 1 + data[0] % 8, top = 1 + (data[0] >> 3) % 4;
    screen.SetWindow(left, top, TextScreen::Columns - (data[0] >> 5), TextScreen::Rows - 1);
  }
  AnsiInterpreter ansi(screen, sound);
  for (size_t i = 0; i < size; ++i) ansi.WriteChar(data[i]);

  const int x = screen.CursorScreenColumn(), y = screen.CursorScreenRow();
  if (screen.WindowLeft() < 1 || screen.WindowRight() > TextScreen::Columns ||
      screen.WindowTop() < 1 || screen.WindowBottom() > TextScreen::Rows ||
      x < screen.WindowLeft() || x > screen.WindowRight() ||
      y < screen.WindowTop() || y > screen.WindowBottom())
    std::abort();
  return 0;
}
