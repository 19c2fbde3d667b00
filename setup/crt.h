// The screen kit's view of the machine: the text screen it draws on, the
// keyboard and clock behind it, the tone service, and the frame characters
// in force. One Crt lives for the run; every window, menu, form and the
// colour picker draw through it.
#pragma once

#include <cstdint>

#include "ansi.h"
#include "console.h"
#include "text_screen.h"

// What the kit needs of the terminal side. ReadKey and Pause show the screen
// first, so whatever was drawn is on view before the program waits.
class CrtDevice {
 public:
  virtual ~CrtDevice() = default;
  virtual PcKey ReadKey() = 0;
  virtual void Pause(int milliseconds) = 0;
};

struct FrameChars {
  uint8_t UpperLeft, LowerLeft, UpperRight, LowerRight, Horizontal, Vertical;
  bool operator==(const FrameChars&) const = default;
};

// The menus' single-line box, and the forms' frame until the colour picker
// first opens: double horizontal lines, single vertical ones.
inline constexpr FrameChars SingleFrame{0xDA, 0xC0, 0xBF, 0xD9, 0xC4, 0xB3};
inline constexpr FrameChars DoubleBarFrame{0xD5, 0xD4, 0xB8, 0xBE, 0xCD, 0xB3};

struct Crt {
  TextScreen& Screen;
  CrtDevice& Device;
  SoundService& Sound;
  FrameChars Frame = DoubleBarFrame;  // the current frame characters
};

// The refusal beep of the forms: 700 Hz for 100 ms.
void RefusalBeep(Crt& crt);

// Writes text at a screen position in an attribute, cut at the right edge;
// the cursor does not move.
void PutText(TextScreen& screen, int column, int row, std::string_view text, uint8_t attr);
