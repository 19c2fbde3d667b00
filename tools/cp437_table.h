// CP437 for the tools, until the shared table of common/ is in place: the
// Unicode character of each byte (1-31 and 127 as their PC glyphs).
#pragma once

#include <cstdint>

char32_t ToolCp437ToUnicode(uint8_t byte);
// The CP437 byte of a Unicode character; ASCII, control characters
// included, stands for itself. False when CP437 has no such character.
bool ToolUnicodeToCp437(char32_t character, uint8_t& byte);
