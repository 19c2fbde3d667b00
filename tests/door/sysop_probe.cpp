// The door's own start-up, line, handlers and exits around one prompt of
// this program's, so that the sysop's side can be driven end to end before
// the bulletin steps give the door prompts of its own. It prints
// "Ready: " and waits for Enter (again) or Q (the end of the steps).
#include <cstdio>
#include <memory>
#include <string>

#include "caller_line.h"
#include "console.h"
#include "door.h"

int main(int argc, char** argv) {
  std::string error;
  std::unique_ptr<Console> console = ConsoleFromEnvironment(false, error);
  if (!console) {
    std::fprintf(stderr, "Error: %s\n", error.c_str());
    return 1;
  }
  CommandLineValues values{};
  const bool understood = ReadCommandLine(argc, argv, values);
  StartMachine(values, {.LocalConsole = std::move(console)});
  if (HeraldixDirectoryFromEnvironment().empty()) ErrorExit("Heraldix environment variable not found...");
  if (!understood) ErrorExit("Usage: Heraldix.Exe Port Baud RestTime Node [Language.Cfg]");
  OpenWatchSocket();
  ReadExitInfo();
  LoadConfig(argc, argv);
  StartCall();
  FossilOpen();
  for (;;) {
    NewLine();
    PutString("Ready: ");
    if (InputChar("\rQ") == 'Q') break;
  }
  FossilClose();
  if (Door.AnsiCaller) PutString("\x1b[0m");
  NormalExit();
}
