// The colour picker: a grid of the 128 foreground/background combinations
// from which the sysop picks one, turned into the 10-character ANSI colour
// string that the door sends unchanged.
#pragma once

#include <cstdint>
#include <string>

#include "crt.h"

// "\e[" intensity ";" 30+fg ";" 40+bg "m" for a PC text attribute
// (background x 16 + foreground; the blink bit is not offered and ignored).
std::string AttributeToAnsi(uint8_t attr);

// Opens the picker with its frame's upper-left corner at (column, row), moved
// to (1, 1) when the 18 x 10 window would leave the screen. The frame
// characters become the kit's current ones. True when the sysop accepted;
// color is then the string of the attribute under the cursor.
bool PickColor(Crt& crt, int column, int row, uint8_t windowAttr, uint8_t headerAttr,
               FrameChars frame, std::string& color);
