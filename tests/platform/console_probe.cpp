// A small program for the console's tests: draws a known screen on the
// console of its environment and shows each key it decodes on row 10 as
// "KEY <count> <char> <scan> <A|-><S|-><C|->". Keys: q quits, e exits
// through exit() without the destructor, k dies of SIGTERM through the
// fatal-signal restore, x / b / n hide the cursor / make it a block / make
// it normal, m moves it to column 70 of row 20, s hands the terminal to
// "stty -g > during" the way a shell gets it, then takes it back.
#include <poll.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console.h"
#include "text_screen.h"

namespace {

void Text(TextScreen& s, int column, int row, std::string_view text, uint8_t attr) {
  for (char c : text) s.Put(column++, row, Cell{static_cast<uint8_t>(c), attr});
}

void DrawKnownScreen(TextScreen& s) {
  for (int column = 1; column <= TextScreen::Columns; ++column) s.Put(column, 1, Cell{' ', 0x1F});
  Text(s, 1, 1, "Console probe", 0x1F);
  Text(s, 1, 2, "\xC9\xCD\xCD\xBB \xB3\xC4\xC5 \xB0\xB1\xB2\xDB \xC8\xCD\xCD\xBC", 0x07);
  for (int i = 0; i < 16; ++i) s.Put(1 + i, 3, Cell{static_cast<uint8_t>('A' + i), static_cast<uint8_t>(i)});
  for (int i = 0; i < 8; ++i) {
    s.Put(1 + i, 4, Cell{static_cast<uint8_t>('a' + i), static_cast<uint8_t>((i << 4) | 0x0F)});
  }
  for (int b = 1; b < 32; ++b) s.Put(b, 5, Cell{static_cast<uint8_t>(b), 0x07});
  s.Put(32, 5, Cell{0x7F, 0x07});
  s.Put(1, 6, Cell{'B', 0x8E});  // blink bit
  s.Put(1, 7, Cell{0x00, 0x07});
  s.Put(2, 7, Cell{'|', 0x07});
  s.Put(80, 25, Cell{'Z', 0x4E});
  s.MoveCursor(5, 12);
}

void OnTerm(int sig) {
  RestoreConsoleTerminal();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

}  // namespace

int main() {
  std::string error;
  std::unique_ptr<Console> console = ConsoleFromEnvironment(false, error);
  if (console == nullptr) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  std::signal(SIGTERM, OnTerm);
  TextScreen screen;
  DrawKnownScreen(screen);
  Text(screen, 1, 10, "KEY 0", 0x07);
  int count = 0;
  for (;;) {
    console->Draw(screen);
    if (console->Headless()) {
      std::printf("headless %d\n", console->KeyWaiting() ? 1 : 0);
      return 3;
    }
    pollfd fd{console->KeyDescriptor(), POLLIN, 0};
    poll(&fd, 1, -1);
    while (console->KeyWaiting()) {
      const PcKey key = console->ReadKey();
      const int column = screen.CursorScreenColumn(), row = screen.CursorScreenRow();
      char line[81];
      std::snprintf(line, sizeof line, "KEY %d %02X %02X %c%c%c", ++count, key.Char, key.Scan,
                    key.Alt ? 'A' : '-', key.Shift ? 'S' : '-', key.Ctrl ? 'C' : '-');
      screen.SetWindow(1, 10, 80, 10);
      screen.ClearWindow();
      screen.SetWindow(1, 1, 80, 25);
      Text(screen, 1, 10, line, 0x07);
      switch (key.Char) {
        case 'q': return 0;
        case 'e': std::exit(4);
        case 'k': std::raise(SIGTERM); break;
        case 'x': screen.SetShape(CursorShape::Hidden); break;
        case 'b': screen.SetShape(CursorShape::Block); break;
        case 'n': screen.SetShape(CursorShape::Normal); break;
        case 'm': screen.MoveCursor(70, 20); continue;
        case 's':
          console->Suspend();
          if (std::system("stty -g > during") != 0) return 5;
          console->Resume(screen);
          break;
        default: break;
      }
      screen.MoveCursor(column, row);
    }
  }
}
