// HxWatch: the sysop's console for a door that runs without one. With no
// argument it lists the doors running now; with a node number it attaches
// this terminal to that node's door: the door's local screen drawn here
// exactly as its own console draws it, and the keys typed here taken as
// keys of its local keyboard (none with --look), until Ctrl-] detaches or
// the door ends. No connect and no wait for an answer is without a limit,
// but the wait for a door whose sysop is in a shell, which the user asked for.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "command_interpreter.h"
#include "console.h"
#include "cp437.h"
#include "door_signals.h"
#include "text_screen.h"
#include "tick_clock.h"
#include "tool_support.h"
#include "watch_client.h"
#include "watch_server.h"

namespace {

constexpr const char* Usage =
    "Usage: HxWatch [-l] [-u USER] [NODE]\n"
    "Without NODE, lists the doors running now and how many watch each.\n"
    "With NODE, attaches this terminal to the door of that node, as its\n"
    "sysop's console: Ctrl-] detaches.\n"
    "  -l, --look       attach to look only: no key typed here reaches the door\n"
    "  -u, --user USER  the doors of USER (a name or a uid; root watching the\n"
    "                   BBS's user): their run directory and the program on\n"
    "                   each socket must be USER's; default: this user\n"
    "  -h, --help       show this text\n"
    "      --version    show the version\n";

// How long the listing (and an attach, before it says so) waits for a door
// to take the connection and answer: a door busy in a shell on its own
// console, or stopped, answers only after it.
constexpr int ListAnswerMillis = 2000;
// How often the listing tries again a door whose queue of connections is full.
constexpr int ListRetryMillis = 20;

constexpr uint8_t DetachChar = 0x1D;  // Ctrl-]

int Fail(const std::string& message) {
  std::cerr << "HxWatch: " << message << '\n';
  return 1;
}

bool ParseNode(const std::string& text, int& node) {
  if (text.empty() || text.size() > 6) return false;
  size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return false;
  for (size_t k = i; k < text.size(); ++k) {
    if (text[k] < '0' || text[k] > '9') return false;
  }
  node = std::atoi(text.c_str());
  return node >= -32768 && node <= 32767;
}

WatchWelcome ReadWelcome(std::string_view payload) {
  WatchWelcome w;
  payload.copy(reinterpret_cast<char*>(&w), sizeof w);
  return w;
}

enum class Answer { Welcome, Full, Ended, TimedOut };

// The door's answer to Hello among what has come; TimedOut while none has.
Answer TakeAnswer(WatchClient& client, WatchWelcome& welcome) {
  WatchType type;
  std::string_view payload;
  if (client.Next(type, payload)) {
    if (type == WatchType::Welcome) {
      welcome = ReadWelcome(payload);
      return Answer::Welcome;
    }
    return type == WatchType::Full ? Answer::Full : Answer::Ended;
  }
  return client.Ended() ? Answer::Ended : Answer::TimedOut;
}

// Waits for the door's answer at most timeoutMs (-1: no limit).
Answer AwaitAnswer(WatchClient& client, int timeoutMs, WatchWelcome& welcome) {
  for (;;) {
    const Answer answer = TakeAnswer(client, welcome);
    if (answer != Answer::TimedOut) return answer;
    if (!client.WaitReadable(timeoutMs)) return Answer::TimedOut;
    client.Receive();
  }
}

std::string Plural(int count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string ListingLine(const WatchWelcome& w) {
  const std::time_t when = static_cast<std::time_t>(w.CallStart.Get());
  char since[32] = "?";
  if (const std::tm* local = std::localtime(&when)) std::strftime(since, sizeof since, "%Y-%m-%d %H:%M", local);
  const int minutes = static_cast<int16_t>(w.MinutesLeft);
  std::string watching = std::to_string(w.Watching) + " watching";
  if (w.LookingOnly != 0) watching += " (" + std::to_string(w.LookingOnly) + " looking only)";
  return "Node " + std::to_string(static_cast<int16_t>(w.Node)) + ": " + Cp437ToUtf8(w.Name.View()) + " of " +
         Cp437ToUtf8(w.Location.View()) + ", " + (w.Ansi != 0 ? "ANSI" : "ASCII") + ", " +
         Plural(minutes, "minute", "minutes") + " left, since " + since + ", " + watching;
}

std::string NodeLine(int node, const std::string& what) { return "Node " + std::to_string(node) + ": " + what; }
const char* const NoAnswer = "the door does not answer (stopped, or its sysop in a shell)";
const char* const AllTaken = "every watch place of the door is taken";

// A door being asked for its listing line.
struct Asked {
  int Node = 0;
  std::string Path;
  std::unique_ptr<WatchClient> Client;  // null while its queue is full
  bool Answered = false;
};

// The sockets of the run directories, by node (a node already found in an
// earlier directory stays as it is). A directory that cannot be read is
// named on standard error, and refused set: it is not "no door".
std::map<int, std::string> NodeSockets(const std::vector<std::string>& directories, bool& refused) {
  std::map<int, std::string> sockets;
  for (const std::string& directory : directories) {
    std::error_code error;
    std::filesystem::directory_iterator entries(directory, error);
    if (error) {
      Fail("the run directory " + directory + " cannot be read: " + error.message());
      refused = true;
      continue;
    }
    for (const auto& entry : entries) {
      int node = 0;
      if (WatchSocketNode(entry.path().filename().string(), node) && !sockets.contains(node)) {
        sockets[node] = entry.path().string();
      }
    }
  }
  return sockets;
}

// Every door asked at once, and the listing done within ListAnswerMillis
// whatever the doors do: one that has not answered by then is named so. A
// socket that may not be believed is named on standard error, and refused set.
std::map<int, std::string> ListingLines(const std::map<int, std::string>& sockets, uint32_t user, bool& refused) {
  std::map<int, std::string> lines;
  std::vector<Asked> asked;
  auto tryConnect = [&](Asked& a) {
    WatchClient::Opened opened;
    std::string reason;
    a.Client = WatchClient::Connect(a.Path, WatchPurpose::List, opened, reason, user);
    if (opened == WatchClient::Opened::Busy) return;
    a.Answered = !a.Client;
    if (opened == WatchClient::Opened::Failed) {
      Fail(reason);
      refused = true;
    }
    // NoDoor: a socket nobody holds, left by a door that was killed.
  };
  for (const auto& [node, path] : sockets) {
    asked.push_back(Asked{node, path});
    tryConnect(asked.back());
  }
  const int64_t deadline = MonotonicMillis() + ListAnswerMillis;
  for (;;) {
    std::vector<WatchClient*> waiting;
    std::vector<Asked*> polled;
    bool waitingToConnect = false;
    for (Asked& a : asked) {
      if (a.Answered) continue;
      if (!a.Client) {
        waitingToConnect = true;
        continue;
      }
      WatchWelcome welcome;
      switch (TakeAnswer(*a.Client, welcome)) {
        case Answer::Welcome: lines[a.Node] = ListingLine(welcome); break;
        case Answer::Full: lines[a.Node] = NodeLine(a.Node, AllTaken); break;
        case Answer::Ended:
          lines[a.Node] = NodeLine(a.Node, "the door ended the connection (a door of another version?)");
          break;
        case Answer::TimedOut:
          waiting.push_back(a.Client.get());
          polled.push_back(&a);
          continue;
      }
      a.Answered = true;
    }
    const int64_t left = deadline - MonotonicMillis();
    if ((waiting.empty() && !waitingToConnect) || left <= 0) break;
    const int wait = static_cast<int>(waitingToConnect ? std::min<int64_t>(left, ListRetryMillis) : left);
    const std::vector<bool> ready = WaitForAnyReadable(waiting, wait);
    for (size_t i = 0; i < ready.size(); ++i) {
      if (ready[i]) polled[i]->Client->Receive();
    }
    for (Asked& a : asked) {
      if (!a.Answered && !a.Client) tryConnect(a);
    }
  }
  for (const Asked& a : asked) {
    if (!a.Answered) lines[a.Node] = NodeLine(a.Node, NoAnswer);
  }
  return lines;
}

// The run directories of the user's doors that exist and may be trusted;
// each one that may not is named on standard error, and refused is set.
std::vector<std::string> TrustedDirectories(uint32_t user, bool& refused) {
  std::vector<std::string> directories;
  refused = false;
  for (const std::string& directory : WatchDirectoryPaths(user)) {
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(directory, error))) continue;
    if (const std::string unfit = CheckWatchDirectory(directory, false, user); !unfit.empty()) {
      Fail(unfit);
      refused = true;
      continue;
    }
    directories.push_back(directory);
  }
  return directories;
}

int ListDoors(uint32_t user) {
  bool refused = false;
  const std::vector<std::string> directories = TrustedDirectories(user, refused);
  const std::map<int, std::string> lines = ListingLines(NodeSockets(directories, refused), user, refused);
  if (lines.empty() && !refused) std::cout << "No door is running.\n";
  for (const auto& [node, line] : lines) std::cout << line << '\n';
  return refused ? 1 : 0;
}

// A frame of the door's screen onto the local model the console draws.
void ApplyFrame(std::string_view payload, TextScreen& screen) {
  WatchFrame frame;
  payload.copy(reinterpret_cast<char*>(&frame), sizeof frame);
  TextScreen::Cells cells;
  for (size_t i = 0; i < cells.size(); ++i) cells[i] = Cell{frame.Cells[2 * i], frame.Cells[2 * i + 1]};
  screen.RestoreCells(cells);
  screen.MoveCursor(std::clamp<int>(frame.CursorColumn, 1, TextScreen::Columns),
                    std::clamp<int>(frame.CursorRow, 1, TextScreen::Rows));
  screen.SetShape(frame.Shape <= static_cast<uint8_t>(CursorShape::Block) ? static_cast<CursorShape>(frame.Shape)
                                                                           : CursorShape::Normal);
}

enum class End { Detached, DoorEnded, Signalled };

End Watch(WatchClient& client, Console& console, TextScreen& screen, bool lookOnly) {
  for (;;) {
    // The door's messages: the newest frame is the one that counts.
    WatchType type;
    std::string_view payload;
    while (client.Next(type, payload)) {
      if (type == WatchType::Frame) {
        ApplyFrame(payload, screen);
      } else if (type == WatchType::RunShell) {
        console.Suspend();
        const bool started = RunCommandInterpreter(CommandInterpreterPath(), console.TerminalDescriptor());
        console.Resume(screen);
        client.SendShellEnded(started);
      }
    }
    console.Draw(screen);
    if (client.Ended()) return End::DoorEnded;

    const WatchWake wake = WaitForWatchEvent(client, console);
    if (wake.Signal && TakeSignals() != PendingSignal::None) return End::Signalled;
    if (wake.Door && !client.Receive()) {
      // What came before the end is drawn first.
      while (client.Next(type, payload)) {
        if (type == WatchType::Frame) ApplyFrame(payload, screen);
      }
      console.Draw(screen);
      return End::DoorEnded;
    }
    if (wake.Keys) {
      while (console.KeyWaiting()) {
        const PcKey key = console.ReadKey();
        if (key.Char == DetachChar) return End::Detached;
        if (!lookOnly) client.SendKey(key);
      }
    }
  }
}

int Attach(int node, uint32_t user, bool lookOnly) {
  bool refused = false;
  const std::vector<std::string> directories = TrustedDirectories(user, refused);
  const std::string nodeName = "the door of node " + std::to_string(node);
  std::unique_ptr<WatchClient> client;
  bool busy = false;
  for (const std::string& directory : directories) {
    WatchClient::Opened opened;
    std::string reason;
    client = WatchClient::ConnectWithin(WatchSocketPath(directory, node),
                                        lookOnly ? WatchPurpose::Look : WatchPurpose::Attach, ListAnswerMillis,
                                        opened, reason, user);
    if (client) break;
    if (opened == WatchClient::Opened::Failed) return Fail(reason);
    busy = busy || opened == WatchClient::Opened::Busy;
  }
  if (busy && !client) return Fail(nodeName + " takes no connection (stopped, or its sysop in a shell)");
  if (!client) {
    if (refused) return 1;
    std::cerr << "No door is running on node " << node << ".\n";
    return 1;
  }

  // The door answers at once unless its sysop is in a shell on its own
  // console: then it answers when the shell ends.
  WatchWelcome welcome;
  Answer answer = AwaitAnswer(*client, ListAnswerMillis, welcome);
  if (answer == Answer::TimedOut) {
    std::cerr << "HxWatch: " << nodeName
              << " does not answer yet (its sysop may be in a shell); waiting, Ctrl-C gives up.\n";
    answer = AwaitAnswer(*client, -1, welcome);
  }
  if (answer == Answer::Full) return Fail("every watch place of " + nodeName + " is taken; try again later");
  if (answer != Answer::Welcome) return Fail(nodeName + " did not take this watcher (a door of another version?)");

  std::string consoleError;
  std::unique_ptr<Console> console = OpenTerminalConsole("/dev/tty", consoleError);
  if (!console) return Fail("cannot use this terminal: " + consoleError);
  if (const std::string small = TerminalTooSmall(*console, "HxWatch"); !small.empty()) {
    console.reset();
    std::cerr << small << '\n';
    return 1;
  }
  InstallDoorSignals();
  AddFatalSignalRestorer(RestoreConsoleTerminal);
  TextScreen screen;
  const End end = Watch(*client, *console, screen, lookOnly);
  console.reset();  // the terminal back as found, the last frame left on it
  switch (end) {
    case End::Detached:
      std::cout << "Detached from node " << node << "; the door goes on.\n";
      return 0;
    case End::DoorEnded:
      std::cout << "Node " << node << ": the door has ended.\n";
      return 0;
    case End::Signalled:
      return 1;
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine args(argc, argv);
  if (args.HelpAsked(Usage)) return 0;
  const bool lookOnly = args.Flag("-l", "--look");
  std::string userName;
  const bool userGiven = args.Value("-u", "--user", userName);
  const auto operands = args.Operands("HxWatch", Usage, 0, 1, "");
  if (!operands) return UsageExitCode;
  uint32_t user = WatchOwnUser();
  if (std::string error; userGiven && !WatchUserNamed(userName, user, error)) {
    std::cerr << "HxWatch: " << error << '\n' << Usage;
    return UsageExitCode;
  }
  if (operands->empty()) return ListDoors(user);
  int node = 0;
  if (!ParseNode(operands->front(), node)) {
    std::cerr << "HxWatch: \"" << operands->front() << "\" is not a node number\n" << Usage;
    return UsageExitCode;
  }
  return Attach(node, user, lookOnly);
}
