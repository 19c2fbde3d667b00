// Tone and delay services. Linux has no PC speaker to drive: the programs
// that have nothing better (HxYester, headless runs) use the silent one,
// which neither sounds nor waits; tests use the recording one.
#pragma once

#include <string>
#include <vector>

#include "ansi.h"

class SilentSound final : public SoundService {
 public:
  void Sound(int) override {}
  void NoSound() override {}
  void Delay(int) override {}
};

// Records each call as "Sound 500", "NoSound", "Delay 50".
class RecordingSound final : public SoundService {
 public:
  void Sound(int hertz) override;
  void NoSound() override;
  void Delay(int milliseconds) override;

  std::vector<std::string> Calls;
};
