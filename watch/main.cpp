// HxWatch: the sysop's console for a door that runs without one. With no
// argument it lists the doors running now; with a node number it attaches
// this terminal to that node's door: the door's local screen drawn here
// exactly as its own console draws it, and the keys typed here taken as
// keys of its local keyboard, until Ctrl-] detaches or the door ends.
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
#include "tool_support.h"
#include "watch_client.h"
#include "watch_server.h"

namespace {

constexpr const char* Usage =
    "Usage: HxWatch [NODE]\n"
    "Without NODE, lists the doors running now. With NODE, attaches this\n"
    "terminal to the door of that node, as its sysop's console: Ctrl-] detaches.\n"
    "  -h, --help     show this text\n"
    "      --version  show the version\n";

// How long the listing (and an attach, before it says so) waits for a door
// that has taken the connection: a door busy in a shell on its own console
// answers only after it.
constexpr int ListAnswerMillis = 2000;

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

// Waits for the door's Welcome; false when the connection ends first or
// (timeoutMs >= 0) the door does not answer in time.
bool AwaitWelcome(WatchClient& client, int timeoutMs, WatchWelcome& welcome, bool& timedOut) {
  timedOut = false;
  for (;;) {
    WatchType type;
    std::string_view payload;
    if (client.Next(type, payload)) {
      if (type != WatchType::Welcome) return false;
      welcome = ReadWelcome(payload);
      return true;
    }
    if (!client.WaitReadable(timeoutMs)) {
      timedOut = true;
      return false;
    }
    if (!client.Receive()) return false;
  }
}

std::string ListingLine(const WatchWelcome& w) {
  const std::time_t when = static_cast<std::time_t>(w.CallStart.Get());
  char since[32] = "?";
  if (const std::tm* local = std::localtime(&when)) std::strftime(since, sizeof since, "%Y-%m-%d %H:%M", local);
  const int minutes = static_cast<int16_t>(w.MinutesLeft);
  return "Node " + std::to_string(static_cast<int16_t>(w.Node)) + ": " + Cp437ToUtf8(w.Name.View()) + " of " +
         Cp437ToUtf8(w.Location.View()) + ", " + (w.Ansi != 0 ? "ANSI" : "ASCII") + ", " +
         std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes") + " left, since " + since;
}

// The line of each door of a run directory, by node (a node already
// listed from an earlier directory stays as it is); false, with the reason
// told, when the directory cannot be read.
bool ListDirectory(const std::string& directory, std::map<int, std::string>& lines) {
  std::error_code error;
  std::filesystem::directory_iterator entries(directory, error);
  if (error) {
    Fail("the run directory " + directory + " cannot be read: " + error.message());
    return false;
  }
  for (const auto& entry : entries) {
    int node = 0;
    if (!WatchSocketNode(entry.path().filename().string(), node) || lines.contains(node)) continue;
    WatchClient::Opened opened;
    std::string reason;
    std::unique_ptr<WatchClient> client =
        WatchClient::Connect(entry.path().string(), WatchPurpose::List, opened, reason);
    if (!client) {
      if (opened == WatchClient::Opened::Failed) lines[node] = "Node " + std::to_string(node) + ": " + reason;
      continue;  // a socket nobody holds: left by a door that was killed
    }
    WatchWelcome welcome;
    bool timedOut = false;
    if (AwaitWelcome(*client, ListAnswerMillis, welcome, timedOut)) {
      lines[node] = ListingLine(welcome);
    } else if (timedOut) {
      lines[node] = "Node " + std::to_string(node) + ": the door does not answer (its sysop may be in a shell)";
    }
  }
  return true;
}

// The run directories that exist; false (with the reason told) when one
// of them is not fit to be trusted.
bool ExistingDirectories(std::vector<std::string>& directories) {
  for (const std::string& directory : WatchDirectoryPaths()) {
    std::error_code error;
    if (!std::filesystem::exists(directory, error)) continue;
    if (const std::string unfit = CheckWatchDirectory(directory, false); !unfit.empty()) {
      Fail(unfit);
      return false;
    }
    directories.push_back(directory);
  }
  return true;
}

int ListDoors() {
  std::vector<std::string> directories;
  if (!ExistingDirectories(directories)) return 1;
  std::map<int, std::string> lines;
  for (const std::string& directory : directories) {
    if (!ListDirectory(directory, lines)) return 1;
  }
  if (lines.empty()) std::cout << "No door is running.\n";
  for (const auto& [node, line] : lines) std::cout << line << '\n';
  return 0;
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

End Watch(WatchClient& client, Console& console, TextScreen& screen) {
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
        client.SendKey(key);
      }
    }
  }
}

int Attach(int node) {
  std::vector<std::string> directories;
  if (!ExistingDirectories(directories)) return 1;
  std::unique_ptr<WatchClient> client;
  for (const std::string& directory : directories) {
    WatchClient::Opened opened;
    std::string reason;
    client = WatchClient::Connect(WatchSocketPath(directory, node), WatchPurpose::Attach, opened, reason);
    if (client) break;
    if (opened == WatchClient::Opened::Failed) return Fail(reason);
  }
  if (!client) {
    std::cerr << "No door is running on node " << node << ".\n";
    return 1;
  }

  // The door answers at once unless its sysop is in a shell on its own
  // console: then it answers when the shell ends.
  WatchWelcome welcome;
  bool timedOut = false;
  bool welcomed = AwaitWelcome(*client, ListAnswerMillis, welcome, timedOut);
  if (!welcomed && timedOut) {
    std::cerr << "HxWatch: the door of node " << node
              << " does not answer yet (its sysop may be in a shell); waiting, Ctrl-C gives up.\n";
    welcomed = AwaitWelcome(*client, -1, welcome, timedOut);
  }
  if (!welcomed) {
    return Fail("the door of node " + std::to_string(node) +
                " did not take this watcher (a door of another version, or all its places taken)");
  }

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
  const End end = Watch(*client, *console, screen);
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
  const auto operands = args.Operands("HxWatch", Usage, 0, 1, "");
  if (!operands) return UsageExitCode;
  if (operands->empty()) return ListDoors();
  int node = 0;
  if (!ParseNode(operands->front(), node)) {
    std::cerr << "HxWatch: \"" << operands->front() << "\" is not a node number\n" << Usage;
    return UsageExitCode;
  }
  return Attach(node);
}
