#include "key_watch.h"

#include "descriptor_wait.h"

KeyWatch::KeyWatch(Console& console, const TextScreen& screen)
    : console_(console), screen_(screen), lastCheck_(Clock::now()), lastDraw_(lastCheck_) {}

bool KeyWatch::KeyWaiting() {
  const Clock::time_point now = Clock::now();
  if (checkedOnce_ && ++sinceCheck_ < CharactersBetweenChecks && now - lastCheck_ < CheckInterval) {
    return false;
  }
  checkedOnce_ = true;
  sinceCheck_ = 0;
  lastCheck_ = now;
  if (now - lastDraw_ >= FrameInterval) {
    console_.Draw(screen_);
    lastDraw_ = now;
  }
  // A terminal is only peeked at: reading it would take the key away from
  // the program that runs next. Without one, the console says (a test's
  // fake has keys; the headless console never has one).
  const int fd = console_.KeyDescriptor();
  return fd >= 0 ? DescriptorReadable(fd) : console_.KeyWaiting();
}

void KeyWatch::Draw() {
  console_.Draw(screen_);
  lastDraw_ = Clock::now();
}
