// The sysop's shell: the command interpreter run on the sysop's terminal
// while the door waits for it, as DOS ran COMMAND.COM. The console is
// suspended around it by the caller (Console::Suspend / Resume).
#pragma once

#include <string>

// COMSPEC when set and non-empty, else SHELL, else /bin/sh.
std::string CommandInterpreterPath();

// Runs `program` (a path, or a name looked up in PATH) with an empty command
// line, its standard input, output and error on the terminal open on
// `terminal`, and waits for it to end. When that is the door's controlling
// terminal, the program gets it as the foreground job (so Ctrl-C and Ctrl-Z
// reach it alone) and the foreground goes back afterwards; another terminal
// becomes the controlling terminal of a session of its own when nobody
// holds it. The program inherits no other descriptor of the door (the
// caller's line stays the door's). A termination signal to the door hangs
// the program up (SIGHUP) so the door can end; a hang-up of the caller
// waits for the sysop. True when the program started, whatever its exit
// status; false when it could not be started (no descriptor, no such file,
// not executable, no process).
bool RunCommandInterpreter(const std::string& program, int terminal);

// The same on the terminal at terminalPath, or on the door's own standard
// streams when terminalPath is empty; false when the path cannot be opened.
bool RunCommandInterpreter(const std::string& program, const std::string& terminalPath);
