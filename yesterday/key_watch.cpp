/*
 * Paces keyboard looks and redraws behind two counters and the clock, so KeyWaiting can return
 * false without asking the console; Draw clears checkedOnce_, which lets the next call past both.
 */
#include "key_watch.h"

// lastDraw_ copies lastCheck_, so lastCheck_ must stay declared before it in the class.
KeyWatch::KeyWatch(Console& console, const TextScreen& screen)
    : console_(console), screen_(screen), lastCheck_(Clock::now()), lastDraw_(lastCheck_) {}

bool KeyWatch::KeyWaiting() {
  if (checkedOnce_ && ++sinceClockRead_ < CharactersBetweenClockReads) return false;
  sinceClockRead_ = 0;
  const Clock::time_point now = Clock::now();
  if (checkedOnce_ && ++clockReadsSinceCheck_ < ClockReadsBetweenChecks &&
      now - lastCheck_ < CheckInterval) {
    return false;
  }
  checkedOnce_ = true;
  clockReadsSinceCheck_ = 0;
  lastCheck_ = now;
  if (now - lastDraw_ >= FrameInterval) {
    console_.Draw(screen_);
    lastDraw_ = now;
  }
  // Only a look: reading the key would take it from the program that runs
  // next.
  return console_.InputWaiting();
}

void KeyWatch::Draw() {
  console_.Draw(screen_);
  lastDraw_ = Clock::now();
  checkedOnce_ = false;
}
