// The local keyboard and the preview as the report-character routine sees
// them. Asked after every character, it looks at the terminal and draws the
// screen only every few milliseconds (or every few thousand characters when
// the clock stands still), so a character costs a clock read, no system call.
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
  // Draws the screen now: before a wait and before the program ends.
  void Draw();

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration CheckInterval = std::chrono::milliseconds(4);
  static constexpr Clock::duration FrameInterval = std::chrono::milliseconds(20);
  static constexpr uint32_t CharactersBetweenChecks = 4096;

  Console& console_;
  const TextScreen& screen_;
  Clock::time_point lastCheck_;
  Clock::time_point lastDraw_;
  uint32_t sinceCheck_ = 0;
  bool checkedOnce_ = false;
};
