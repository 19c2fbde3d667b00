#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "console.h"
#include "data_file.h"
#include "tool_support.h"
#include "yester.h"

namespace {

constexpr const char* kUsage =
    "Usage: HxYester [Config.Cfg]\n"
    "Writes the callers of yesterday, from InBound.His in $FD, as Yesterda.Ans and\n"
    "Yesterda.Asc into the text-file directory of Config.Cfg (default Heraldix.Cfg,\n"
    "in $HERALDIX). A key pressed on the console meanwhile aborts the run.\n"
    "  -h, --help     show this text\n"
    "      --version  show the version\n";

// Ended from outside (the terminal closed, the operator's kill): the terminal
// gets its modes back, then the signal takes its ordinary course. The old
// report files stay whole, and the new one being written is removed.
extern "C" void OnFatalSignal(int signal) {
  FileReplacement::RemoveUnfinished();
  RestoreConsoleTerminal();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine args(argc, argv);
  if (args.HelpAsked(kUsage)) return 0;
  auto operands = args.Operands("HxYester", kUsage, 0, 1, "");
  if (!operands) return UsageExitCode;
  // The run sees the program and its one operand, as the DOS program did.
  std::vector<char*> words = {argv[0]};
  for (std::string& operand : *operands) words.push_back(operand.data());
  words.push_back(nullptr);

  std::signal(SIGPIPE, SIG_IGN);
  LetWritesFailPastTheSizeLimit();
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
  std::string detail;
  const int code = RunYester(static_cast<int>(words.size() - 1), words.data(), *console, detail);
  console.reset();
  if (!detail.empty()) std::fprintf(stderr, "HxYester: %s\n", detail.c_str());
  return code;
}
