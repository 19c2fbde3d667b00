#include "key_wait.h"

#include <poll.h>

#include <cerrno>

std::optional<PcKey> WaitConsoleKey(Console& console, const TextScreen& screen) {
  // Bytes that decode to no key yet (a lone Esc, or the start of a sequence)
  // become one after a quiet gap: look again a few times at short intervals
  // before sleeping until the terminal sends more.
  constexpr int GapMs = 25, GapLooks = 8;
  int looksLeft = 0;
  for (;;) {
    console.Draw(screen);
    if (console.KeyWaiting()) return console.ReadKey();
    pollfd p{console.KeyDescriptor(), POLLIN, 0};
    const int r = poll(&p, p.fd >= 0 ? 1 : 0, looksLeft > 0 ? GapMs : -1);
    if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p.revents & POLLIN)) {
      if (console.KeyWaiting()) return console.ReadKey();
      return std::nullopt;
    }
    if (r > 0) looksLeft = GapLooks;
    else if (r == 0) --looksLeft;
    else if (errno != EINTR) looksLeft = 0;
  }
}

void ConsoleDelay(Console& console, const TextScreen& screen, int milliseconds) {
  console.Draw(screen);
  if (milliseconds > 0) poll(nullptr, 0, milliseconds);
}
