// The sysop's shell: the command interpreter run on the sysop's terminal
// while the door waits for it, as DOS ran COMMAND.COM. The console is
// suspended around it by the caller (Console::Suspend / Resume).
#pragma once

#include <string>

// COMSPEC, else SHELL, else /bin/sh.
std::string CommandInterpreterPath();

// Runs program with an empty command line and waits for it to end. Its
// standard streams are the terminal at terminalPath, or the door's own when
// terminalPath is empty; the caller's line is never inherited. While it
// runs, the door ignores SIGINT and SIGQUIT (they are the program's); a
// SIGTERM or SIGHUP to the door hangs the program up (SIGHUP) so the door
// can end. False when the program could not be started.
bool RunCommandInterpreter(const std::string& program, const std::string& terminalPath);
