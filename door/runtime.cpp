// The door's main flow, its machine, and the two ways out.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>

#include "ansi.h"
#include "caller_line.h"
#include "console.h"
#include "data_file.h"
#include "door.h"
#include "dos_path.h"
#include "event_pump.h"
#include "hx_version.h"
#include "sound.h"
#include "text_screen.h"
#include "watch_server.h"

namespace {

// The interrupt handlers of the DOS door, run by the event pump while hooked.
class DoorHandlers final : public PumpHandlers {
 public:
  bool TimerHooked() override { return Door.TimerHooked; }
  void TimerTick(uint32_t ticks) override { TimerTickHandler(ticks); }
  bool KeyboardHooked() override { return Door.KeyboardHooked; }
  bool KeyPressed(const PcKey& key) override { return KeyboardHandler(key); }
};

const char* const UsageText = "Usage: Heraldix.Exe Port Baud RestTime Node [Language.Cfg]";

const char* const HelpText =
    "Usage: Heraldix Port Baud RestTime Node [Language.Cfg]\n"
    "The bulletin door: started by the BBS for a caller, it shows the date, a\n"
    "quote, the birthday list and the news, with the caller's EXITINFO.BBS from\n"
    "the current directory, and writes EXITINFO.BBS back at the end.\n"
    "  Port          the caller's port, from 1; 0 is a local call\n"
    "  Baud          the connection speed; 0 is a local call\n"
    "  RestTime      the caller's minutes left\n"
    "  Node          the BBS's node number\n"
    "  Language.Cfg  the configuration in $HERALDIX (default Heraldix.Cfg)\n"
    "  -h, --help    show this text\n"
    "      --version show the version\n"
    "Environment:\n"
    "  HERALDIX         the system's directory (Heraldix.Cfg, TEXT.DAT, LINE.DAT,\n"
    "                   BIRTH.DAT, News.Txt); Heraldix where HERALDIX is absent\n"
    "                   or empty\n"
    "  FD               the mailer's directory (LastCall.Fd, InBound.His)\n"
    "  HX_LINE          the caller's line: stdio, fd:N or a tty path\n"
    "                   (default /dev/ttyS<Port-1>)\n"
    "  HX_TELNET        1: the line carries telnet\n"
    "  HX_CHARSET       what the caller's terminal reads: cp437, utf-8, or auto\n"
    "                   (the default: the terminal is asked)\n"
    "  HX_CONSOLE       the sysop's console: none, or a terminal's path\n"
    "                   (default the controlling terminal)\n"
    "  TERM             the console terminal's type\n"
    "  HX_IDLE_MINUTES  minutes at a prompt without a key before the call ends\n"
    "                   (default 10; 0: no limit)\n"
    "  HX_RUNDIR        the directory of the watch sockets (default\n"
    "                   $XDG_RUNTIME_DIR/heraldix, else /tmp/heraldix-UID)\n"
    "  XDG_RUNTIME_DIR  see HX_RUNDIR\n"
    "  HX_DRIVE_X       the directory of drive X: in a DOS path (HX_DRIVE_C ...)\n"
    "  COMSPEC, SHELL   the sysop's shell, Alt-J (default /bin/sh)\n"
    "Standard error gets the reasons of errors and a line when a call starts\n"
    "and ends, unless it is the caller's line.\n";

// -h, --help and --version anywhere on the line, before anything else.
bool AnswersItself(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "--version") {
      std::fputs("Heraldix " HX_VERSION "\n", stdout);
      return true;
    }
    if (word == "-h" || word == "--help") {
      std::fputs(HelpText, stdout);
      return true;
    }
  }
  return false;
}

// A whole number as the command line gives it: an optional sign, then
// decimal digits or "$" and hexadecimal digits; only the low 16 bits stay.
bool ParseNumber(std::string_view text, uint16_t& value) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == text.size()) return false;
  uint16_t v = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    v = static_cast<uint16_t>(v * base + digit);
  }
  value = negative ? static_cast<uint16_t>(0u - v) : v;
  return true;
}

bool ParseParameter(int argc, char** argv, int index, uint16_t& value) {
  value = 0;
  if (index >= argc) return false;
  return ParseNumber(argv[index], value);
}

// Which of the four numbers the usage error is about, for standard error.
std::string UsageProblem(int argc, char** argv) {
  static const char* const names[] = {"Port", "Baud", "RestTime", "Node"};
  for (int i = 1; i <= 4; ++i) {
    uint16_t value;
    if (i >= argc) return std::string("no ") + names[i - 1] + " (" + std::to_string(argc - 1) + " arguments given)";
    if (!ParseNumber(argv[i], value)) {
      std::string shown;
      for (const char c : std::string_view(argv[i])) shown += (c >= ' ' && c != 0x7F) ? c : '?';
      return std::string(names[i - 1]) + " \"" + shown + "\" is not a whole number";
    }
  }
  return "";
}

void UnhookHandlers() {
  if (Door.TimerHooked) UnhookTimer();
  if (Door.KeyboardHooked) UnhookKeyboard();
}

// What a watcher and the listing are told of this call.
WatchWelcome DescribeCall() {
  WatchWelcome w{};
  w.Version = WatchWireVersion;
  w.Node = Door.NodeNumber;
  w.Ansi = Door.AnsiCaller ? 1 : 0;
  w.MinutesLeft = Door.MinutesLeft;
  w.CallStart = Machine.CallStart;
  w.Name.Assign(Door.UserName.View());
  w.Location.Assign(Door.UserLocation.View());
  return w;
}

// The detail line and the call log's end line come once the terminals are
// back as found, where neither can land in a drawn screen.
[[noreturn]] void EndProgram(int code, std::string_view detail = {}) {
  if (!detail.empty() && DetailsGoToStandardError()) Machine.HeldErrorLines += "Heraldix: " + std::string(detail) + "\n";
  Machine.HeldErrorLines += CallEndLine(code);
  ShutDownMachine();
  std::exit(code);
}

// The parts around the console, each after those it stands on; the pump's
// handlers and clock are the door's own unless a test gives its.
void BuildMachine(std::unique_ptr<Console> console, PumpHandlers* handlers, PumpClock* clock) {
  ShutDownMachine();
  Machine.Screen = std::make_unique<TextScreen>();
  // The local bell is silent and takes no time: the caller's terminal rings
  // its own, and a file full of bells must not slow the door down.
  Machine.Sound = std::make_unique<SilentSound>();
  Machine.Ansi = std::make_unique<AnsiInterpreter>(*Machine.Screen, *Machine.Sound);
  Machine.LocalConsole = std::move(console);
  if (!handlers) {
    Machine.Handlers = std::make_unique<DoorHandlers>();
    handlers = Machine.Handlers.get();
  }
  Machine.Pump = std::make_unique<EventPump>(*Machine.Screen, *Machine.LocalConsole, *handlers,
                                             clock ? *clock : SystemClock());
  // The sysop's terminal shows the door's screen from the start, not from
  // the first wait: the first frame, the costliest to draw, is drawn now.
  Machine.Pump->DrawNow();
  InstallDoorSignals();
  static bool atExitRegistered = false;
  if (!atExitRegistered) {
    atExitRegistered = true;
    AddFatalSignalRestorer(RestoreConsoleTerminal);
    AddFatalSignalRestorer(RestoreLineTerminal);
    AddFatalSignalRestorer(RemoveWatchSocket);
    // Any other way out (a step calling exit) still puts the terminals back.
    std::atexit(ShutDownMachine);
  }
}

// The one place that decides local or remote mode: Baud 0, or a Port below
// 1 as the record holds it (a signed number), is local mode.
bool IsLocalMode(uint16_t port, uint16_t baud) { return baud == 0 || static_cast<int16_t>(port) < 1; }

// Port and Baud as the status pages and EXITINFO.BBS record them.
void SetLineParameters(uint16_t port, uint16_t baud) {
  Door.PortParam = static_cast<int16_t>(port);
  Door.FossilPort = static_cast<int16_t>(Door.PortParam - 1);
  Door.BaudRate = baud;
  if (Door.BaudRate == 0) {
    Door.FossilPort = -1;
    Door.PortParam = 0;
  }
}

// The command line's values in the records.
void PutCommandLine(const CommandLineValues& values) {
  SetLineParameters(values.Port, values.Baud);
  Door.MinutesLeft = values.RestTime;
  Door.MinutesAtStart = Door.MinutesLeft;
  Door.MinutesCounted = 0;
  Door.NodeNumber = values.Node;
}

}  // namespace


void StartMachine(const CommandLineValues& values, MachineServices services) {
  ResetDoorState();
  BuildMachine(std::move(services.LocalConsole), services.Handlers, services.Clock);
  PutCommandLine(values);
  Machine.LocalMode = IsLocalMode(values.Port, values.Baud);
  if (services.Line) AttachCallerLine(std::move(services.Line));
}

void StartCall() {
  Door.StatusPage = 1;
  Door.DoorStarted = true;
  HookTimer();
  HookKeyboard();
}

void AttachCallerLine(std::unique_ptr<CallerLine> line) {
  Machine.Pump->SetLine(nullptr);
  Machine.Line = std::move(line);
  Machine.Pump->SetLine(Machine.Line.get());
}

void OpenWatchSocket() {
  Machine.CallStart = static_cast<int64_t>(std::time(nullptr));
  std::string error;
  std::unique_ptr<WatchServer> watchers = WatchServer::Open(Door.NodeNumber, DescribeCall, error);
  if (!watchers) {
    if (LocalErrorsGoToStandardError()) {
      std::fprintf(stderr, "Heraldix: not watchable: %s; the door runs on unwatched.\n", error.c_str());
      std::fflush(stderr);
    }
    return;
  }
  Machine.Watchers = std::move(watchers);
  Machine.Pump->SetWatchers(Machine.Watchers.get());
}

void ShutDownMachine() {
  if (Machine.Pump) {
    Machine.Pump->DrainLine();
    Machine.Pump->DrawNow();
    Machine.Pump->SetWatchers(nullptr);
  }
  // The parts in the reverse order of BuildMachine's.
  Machine.Watchers.reset();  // the last frame goes to who can take it; the socket goes
  Machine.Line.reset();  // its terminal modes back as found
  Machine.Pump.reset();
  Machine.Handlers.reset();
  Machine.LocalConsole.reset();  // the sysop's terminal back as found
  if (!Machine.HeldErrorLines.empty()) {
    std::fwrite(Machine.HeldErrorLines.data(), 1, Machine.HeldErrorLines.size(), stderr);
    std::fflush(stderr);
    Machine.HeldErrorLines.clear();
  }
  Machine.Ansi.reset();
  Machine.Sound.reset();
  Machine.Screen.reset();
  Machine.LocalMode = false;
  Machine.CallStart = 0;
  Machine.ShellWatcher = 0;
  Machine.Ending = CallEnding::Normal;
}

// A terminal smaller than the screen shows its top left part, the status
// rows first to go: the sysop is told once, and the call goes on. On the
// console's own terminal the line would be drawn over: it waits there for
// ShutDownMachine, below the last frame.
namespace {
void NoteSmallConsole() {
  const Console& console = *Machine.LocalConsole;
  if (console.Headless() || StandardErrorIsStdioLine()) return;
  std::string notice = TerminalTooSmall(console, "Heraldix");
  if (notice.empty()) return;
  TellStandardError(notice + " The call goes on; its console shows only what fits.\n");
}
}  // namespace

void ShowLocalError(std::string_view message) {
  Str<255> text;
  text.Assign(message);
  TextScreen& screen = *Machine.Screen;
  screen.SetAttribute(0x07);
  screen.ClearWindow();
  screen.WriteText(text.View());
  screen.Teletype('\r');
  screen.Teletype('\n');
  if (LocalErrorsGoToStandardError()) {
    std::string line(text.View());
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }
}

bool DetailsGoToStandardError() {
  return !StandardErrorIsStdioLine() && !(Machine.Line && Machine.Line->IsStandardError());
}

bool LocalErrorsGoToStandardError() { return Machine.LocalConsole->Headless() && DetailsGoToStandardError(); }

void TellStandardError(const std::string& line) {
  if (!DetailsGoToStandardError()) return;
  if (Machine.LocalConsole && StandardErrorIsConsole(*Machine.LocalConsole)) {
    Machine.HeldErrorLines += line;
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void DoorDelay(int milliseconds) { Machine.Pump->Delay(milliseconds); }
void WaitForEvent() { Machine.Pump->Wait(); }
bool LocalKeyWaiting() { return Machine.Pump->LocalKeyWaiting(); }
uint8_t ReadLocalKey() { return Machine.Pump->ReadLocalKey(); }
void ResyncTimerTicks() { Machine.Pump->ResyncTicks(); }

bool ReadCommandLine(int argc, char** argv, CommandLineValues& values) {
  bool failed = false;
  uint16_t minutes, node;
  failed |= !ParseParameter(argc, argv, 1, values.Port);
  failed |= !ParseParameter(argc, argv, 2, values.Baud);
  failed |= !ParseParameter(argc, argv, 3, minutes);
  failed |= !ParseParameter(argc, argv, 4, node);
  values.RestTime = static_cast<int16_t>(minutes);
  values.Node = static_cast<int16_t>(node);
  return !failed;
}

void LoadConfig(int argc, char** argv) {
  if (argc > 5 && argv[5][0] != '\0') {
    Door.ConfigName.Assign(argv[5]);
  } else {
    Door.ConfigName.Assign(DefaultConfigName);
  }
  std::string name(Door.ConfigName.View());
  std::string path = ResolvePath(JoinPath(HeraldixDirectoryFromEnvironment(), name));
  // Opened for reading and writing, as the door always did: a read-only
  // configuration counts as not found.
  const std::optional<std::string> bytes = ReadWholeDataFile(path, DataAccess::ReadWrite);
  if (!bytes) ErrorExit("Error: " + name + " not found!!!", FileProblem(path, errno));
  const size_t got = std::min(bytes->size(), sizeof Config);
  std::memcpy(&Config, bytes->data(), got);
  if (got < sizeof Config) {
    ShowLocalError(ShortFileMessage(path));
    EndProgram(100, ShortFileProblem(path, got, sizeof Config));
  }
  Door.CallerHasBirthday = false;
  Door.ScreenLength = static_cast<uint16_t>(Door.ScreenLength - 3);
}

void ErrorExit(std::string_view message, std::string_view detail) {
  ShowLocalError(message);
  UnhookHandlers();
  DoorDelay(1500);
  EndProgram(1, detail);
}

void ShortFileExit(std::string_view path, size_t recordSize) {
  ShowLocalError(ShortFileMessage(path));
  UnhookHandlers();
  const std::string host(path);
  EndProgram(100, ShortFileProblem(host, DataFileSize(host).value_or(0), recordSize));
}

void NormalExit() {
  if (Door.AnsiCaller) PutString("\x1b[0m");
  ClearStatusRows();
  UnhookHandlers();
  if (Door.DoorStarted) WriteExitInfo();
  EndProgram(0);
}

void HeraldixMain(int argc, char** argv) {
  if (AnswersItself(argc, argv)) std::exit(0);
  // 1. The local screen: the console the environment names, or none.
  std::string error;
  std::unique_ptr<Console> console = ConsoleFromEnvironment(LineIsStdio(), error);
  if (!console) {
    std::fprintf(stderr, "Error: %s\n", error.c_str());
    std::exit(1);
  }
  if (console->Headless() && !error.empty()) {
    std::fprintf(stderr, "Heraldix: running without a local console: %s\n", error.c_str());
  }
  bool idleLimitUnderstood = true;
  IdleLimitMinutes(&idleLimitUnderstood);
  if (!idleLimitUnderstood && console->Headless() && !StandardErrorIsStdioLine()) {
    std::fprintf(stderr, "Heraldix: HX_IDLE_MINUTES is not a whole number of minutes; the limit is 10\n");
  }
  CommandLineValues values{};
  const bool understood = ReadCommandLine(argc, argv, values);
  StartMachine(values, {.LocalConsole = std::move(console)});
  NoteSmallConsole();

  if (HeraldixDirectoryFromEnvironment().empty()) {
    ErrorExit("Heraldix environment variable not found...", HeraldixVariableProblem());
  }
  if (!understood) ErrorExit(UsageText, UsageProblem(argc, argv));
  OpenWatchSocket();
  ReadExitInfo();
  if (Door.ScreenLength < 13) {
    ErrorExit("Error: Screen Length too small!!!", HostPath(ResolvePath("EXITINFO.BBS")) + ": the caller's screen length is " +
                                                       std::to_string(Door.ScreenLength) + " lines, fewer than 13");
  }
  if (Door.ScreenLength > 24) Door.ScreenLength = 24;
  LoadConfig(argc, argv);
  if (Config.InboundOn) {
    Machine.Screen->SetAttribute(0x07);
    LogCallToMailer();
  }
  StartCall();
  FossilOpen();
  LogCallStart();
  DrawFrame();
  ShowQuoteAndBirthdays();
  if (Config.NewsOn) ShowNews();
  FossilClose();
  if (Door.AnsiCaller) PutString("\x1b[0m");
  NormalExit();
}
