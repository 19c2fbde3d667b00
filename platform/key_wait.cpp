#include "key_wait.h"

#include <curses.h>
#include <poll.h>

#include <cerrno>

std::optional<PcKey> WaitConsoleKey(Console& console, const TextScreen& screen) {
  // The console's descriptor also turns readable when a lone Esc has waited
  // out its quiet gap, so the wait needs no timeout of its own.
  for (;;) {
    console.Draw(screen);
    if (console.KeyBuffered() || console.KeyWaiting()) return console.ReadKey();
    pollfd p{console.KeyDescriptor(), POLLIN, 0};
    const int r = poll(&p, p.fd >= 0 ? 1 : 0, -1);
    if (r < 0 && errno != EINTR) return std::nullopt;
    if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p.revents & POLLIN)) {
      if (console.KeyWaiting()) return console.ReadKey();
      return std::nullopt;  // the terminal has gone
    }
  }
}

void ConsoleDelay(Console& console, const TextScreen& screen, int milliseconds) {
  console.Draw(screen);
  if (milliseconds > 0) poll(nullptr, 0, milliseconds);
}

void ConsoleBeep(Console& console, const TextScreen& screen) {
  if (console.Headless()) return;
  console.Draw(screen);
  beep();  // on the console's terminal, the one ncurses screen of the program
}
