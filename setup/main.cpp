// HxSetup [file name]: the full-screen editor of the configuration file in
// the directory named by HERALDIX (or Heraldix).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <memory>
#include <string>

#include "config.h"
#include "console.h"
#include "data_file.h"
#include "dos_path.h"
#include "hxsetup.h"
#include "key_wait.h"
#include "text_screen.h"
#include "tool_support.h"

namespace {

constexpr const char* kUsage =
    "Usage: HxSetup [Config.Cfg]\n"
    "Edits Config.Cfg (default Heraldix.Cfg) in $HERALDIX, full screen, in a\n"
    "terminal of at least 80 x 25; a missing file starts from the defaults.\n"
    "  -h, --help     show this text\n"
    "      --version  show the version\n";

class ConsoleDevice final : public CrtDevice {
 public:
  ConsoleDevice(Console& console, const TextScreen& screen) : console_(console), screen_(screen) {}
  PcKey ReadKey() override {
    if (auto key = WaitConsoleKey(console_, screen_)) return *key;
    // The terminal has gone: nothing can be asked any more, nothing is saved.
    std::exit(1);
  }
  void Pause(int milliseconds) override { ConsoleDelay(console_, screen_, milliseconds); }

 private:
  Console& console_;
  const TextScreen& screen_;
};

// The refusal beep on the terminal: a terminal bell has no pitch, so each
// tone rings it once; the tone's length is waited as it would be heard.
class ConsoleSound final : public SoundService {
 public:
  ConsoleSound(Console& console, const TextScreen& screen) : console_(console), screen_(screen) {}
  void Sound(int) override { ConsoleBeep(console_, screen_); }
  void NoSound() override {}
  void Delay(int milliseconds) override { ConsoleDelay(console_, screen_, milliseconds); }

 private:
  Console& console_;
  const TextScreen& screen_;
};

void OnFatalSignal(int signal) {
  FileReplacement::RemoveUnfinished();
  RestoreConsoleTerminal();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

struct Program {
  TextScreen screen;
  std::unique_ptr<Console> console;

  // The message on the local screen as the DOS program left it; the
  // terminal keeps that last frame. Without a terminal the message goes to
  // standard error instead. The reason, where there is one, follows on
  // standard error.
  int End(const std::string& message, int code, const std::string& detail = "") {
    ShowMessage(screen, message);
    const bool shown = console && !console->Headless();
    if (shown) console->Draw(screen);
    console.reset();
    if (!shown) std::fprintf(stderr, "%s\n", message.c_str());
    if (!detail.empty()) std::fprintf(stderr, "HxSetup: %s\n", detail.c_str());
    return code;
  }
};

}  // namespace

int main(int argc, char** argv) {
  CommandLine args(argc, argv);
  if (args.HelpAsked(kUsage)) return 0;
  const auto operands = args.Operands("HxSetup", kUsage, 0, 1, "");
  if (!operands) return UsageExitCode;

  for (int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) std::signal(s, OnFatalSignal);
  LetWritesFailPastTheSizeLimit();

  Program p;
  std::string consoleError;
  p.console = ConsoleFromEnvironment(false, consoleError);

  const std::string directory = HeraldixDirectoryFromEnvironment();
  if (directory.empty()) {
    return p.End("Heraldix environment variable not found...", 1, HeraldixVariableProblem());
  }

  const std::string name =
      !operands->empty() && !operands->front().empty() ? operands->front() : DefaultConfigName;
  const std::string path = ResolvePath(JoinPath(directory, name));
  static ConfigRecord config;
  // Only a missing file means the defaults: one that is there but cannot be
  // read (no read permission, a FIFO or a directory in its place) holds the
  // sysop's settings, and a save must not replace them with the defaults.
  DataFileOpen opened = DataFileOpen::Refused;
  std::FILE* file = OpenDataFile(path, DataAccess::Read, &opened);
  const int openError = errno;
  const bool fileOpened = file != nullptr;
  if (opened == DataFileOpen::Missing) {
    DefaultConfig(config);
  } else {
    switch (ReadConfigFile(file, config)) {
      case RecordRead::Ok: break;
      case RecordRead::CannotOpen:
        return p.End("Error: " + name + " cannot be read!!!", 1, FileProblem(path, fileOpened ? errno : openError));
      case RecordRead::Short:
        return p.End(ShortFileMessage(path), 100,
                     ShortFileProblem(path, DataFileSize(path).value_or(0), sizeof(ConfigRecord)));
    }
  }

  if (!p.console) return p.End("HxSetup cannot use its terminal: " + consoleError, 1);
  if (p.console->Headless())
    return p.End(consoleError.empty()
                     ? "HxSetup is a full-screen program and needs a terminal; none is attached."
                     : "HxSetup cannot use its terminal: " + consoleError,
                 1);
  if (const std::string small = TerminalTooSmall(*p.console, "HxSetup"); !small.empty()) return p.End(small, 1);

  ConsoleDevice device(*p.console, p.screen);
  ConsoleSound sound(*p.console, p.screen);
  Crt crt{p.screen, device, sound};
  std::string saveError;
  const SaveRecord save = [&](const ConfigRecord& record) {
    return WriteWholeFile(path, std::string_view(reinterpret_cast<const char*>(&record), sizeof record),
                          &saveError);
  };
  switch (RunSetup(crt, config, save)) {
    case SetupEnd::Left:
      // The terminal keeps the last frame shown: the one with the menu erased.
      p.console->Draw(p.screen);
      return 0;
    case SetupEnd::NotCreated: return p.End(FileNotSavedMessage, 0, saveError);
    case SetupEnd::WriteFailed: return p.End(FileNotSavedMessage, 100, saveError);
  }
  return 0;
}
