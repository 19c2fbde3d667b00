#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "console.h"
#include "yester.h"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  std::string error;
  std::unique_ptr<Console> console = ConsoleFromEnvironment(false, error);
  if (!console) {
    std::fprintf(stderr, "HxYester: %s\n", error.c_str());
    return 1;
  }
  return RunYester(argc, argv, *console);
}
