#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "console.h"
#include "yester.h"

namespace {

// Ended from outside (the terminal closed, the operator's kill): the terminal
// gets its modes back, then the signal takes its ordinary course. A report
// file is left as far as it was written, as after an abort.
extern "C" void OnFatalSignal(int signal) {
  RestoreConsoleTerminal();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) std::signal(signal, OnFatalSignal);
  std::string error;
  std::unique_ptr<Console> console = ConsoleFromEnvironment(false, error);
  if (!console) {
    std::fprintf(stderr, "HxYester: %s\n", error.c_str());
    return 1;
  }
  if (console->Headless() && !error.empty()) {
    std::fprintf(stderr, "HxYester: running without a local console: %s\n", error.c_str());
  }
  return RunYester(argc, argv, *console);
}
