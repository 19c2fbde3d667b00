#include "poll_wait.h"

#include <poll.h>

#include <cerrno>
#include <chrono>

void WaitMilliseconds(int milliseconds) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(milliseconds);
  int left = milliseconds;
  // Only a signal cuts poll() short; then the wait goes on for what is left.
  // A timeout ends it whatever the clock says (a stopped fake clock too).
  while (left > 0 && poll(nullptr, 0, left) < 0 && errno == EINTR) {
    left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
  }
}
