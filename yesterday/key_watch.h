// The local keyboard and the preview as the report-character routine sees
// them. Asked after every character, it reads the clock every 64 characters
// and looks at the terminal (one poll()) and draws the screen only when a few
// milliseconds have passed or 4096 characters went by (a clock that stands
// still, as a test's fake one may): a character costs a counter step.
#pragma once

#include <chrono>
#include <cstdint>

#include "console.h"
#include "text_screen.h"

class KeyWatch {
 public:
  KeyWatch(Console& console, const TextScreen& screen);

  // Whether a key is waiting; the key itself is left for whoever reads
  // next. The first call always looks.
  bool KeyWaiting();
  // Draws the screen now: before a wait and before the program ends. The
  // next call looks again, so a key typed during the wait stops the run at
  // the first character after it.
  void Draw();

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration CheckInterval = std::chrono::milliseconds(4);
  static constexpr Clock::duration FrameInterval = std::chrono::milliseconds(20);
  static constexpr uint32_t CharactersBetweenClockReads = 64;
  static constexpr uint32_t ClockReadsBetweenChecks = 64;

  Console& console_;
  const TextScreen& screen_;
  Clock::time_point lastCheck_;
  Clock::time_point lastDraw_;
  uint32_t sinceClockRead_ = 0;
  uint32_t clockReadsSinceCheck_ = 0;
  bool checkedOnce_ = false;
};
