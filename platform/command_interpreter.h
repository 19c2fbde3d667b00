// The sysop's command interpreter, run on the sysop's own terminal while the
// door waits for it: COMSPEC, else SHELL, else /bin/sh, with an empty
// command line.
#pragma once

#include <string>

// The interpreter to run: COMSPEC when set and non-empty, else SHELL, else /bin/sh.
std::string CommandInterpreterPath();

// Runs `program` (a path, or a name looked up in PATH) with no arguments,
// its standard input, output and error on the terminal open on `terminal`,
// and waits for it to end. The terminal must be in its normal mode. When it
// is the door's controlling terminal, the interpreter gets it as the
// foreground job (so Ctrl-C and Ctrl-Z reach it alone) and the door takes
// it back afterwards. The interpreter inherits no other descriptor of the
// door (the caller's line stays the door's). True when the program started,
// whatever its exit status; false when it could not be started (no
// terminal, no such file, not executable, no process).
bool RunCommandInterpreter(const std::string& program, int terminal);
