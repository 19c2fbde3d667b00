// Waiting on the local console for programs that have no event pump of their
// own (HxSetup): the screen is shown first, then the wait sleeps in poll().
#pragma once

#include <optional>

#include "console.h"

// Shows the screen, then waits for the next decoded key; nothing when the
// terminal has gone (hung up or closed). Headless, no key ever comes and the
// wait does not return.
std::optional<PcKey> WaitConsoleKey(Console& console, const TextScreen& screen);

// Shows the screen, then waits; keys typed meanwhile stay queued.
void ConsoleDelay(Console& console, const TextScreen& screen, int milliseconds);

// Rings the terminal's bell, the nearest a terminal comes to the PC
// speaker's tone: the screen is shown first, so the bell follows what
// caused it. Headless, nothing happens.
void ConsoleBeep(Console& console, const TextScreen& screen);
