// The sysop's status rows, drawn on any text screen: the page routines of
// door/status.cpp draw on the local screen with this, tests on their own.
#pragma once

#include <cstdint>
#include <string_view>

class TextScreen;

// The credit banner of page 0: the program, its version and its makers.
extern const std::string_view CreditBanner;
// The hot-key help line of page 9 (CP437: 18h and 19h are the arrows).
extern const std::string_view HelpLine;

// Draws page `page` (0, 1, 2, 3, 9 or 10; any other draws nothing) on rows
// 24 and 25 from DoorState, sets StatusPage to it, and leaves the window,
// cursor, cursor shape and attribute of `screen` as it found them.
void DrawStatusPage(TextScreen& screen, int16_t page);
