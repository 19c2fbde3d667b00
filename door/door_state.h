// The door's two global records, DoorState and the configuration, and the
// machine under the door.
#pragma once

#include <cstdint>
#include <memory>

#include "bytes.h"
#include "config.h"
#include "exitinfo.h"

struct DoorState {
  bool AnsiCaller;
  int16_t FossilPort;       // Port - 1; -1 when Baud is 0
  int16_t PortParam;        // Port; 0 when Baud is 0
  uint16_t BaudRate;
  int16_t NodeNumber;
  int16_t MinutesLeft;
  int16_t MinutesAtStart;
  int16_t MinutesCounted;
  int16_t StatusPage;       // 0, 1, 2, 3, 9 or 10
  uint16_t ScreenLength;    // caller's lines, at most 24; minus 3 after LoadConfig
  uint16_t SecurityLevel;
  int16_t CallerAge;
  Str<255> UserName;
  Str<255> UserLocation;
  Str<8> FlagSets[4];       // A to D, "X" or "-" per flag
  ExitInfoRecord ExitInfoImage;  // as read; written back with UsedMinutes moved
  Str<255> ConfigName;
  bool DoorStarted;
  bool TimerHooked;
  bool KeyboardHooked;
  bool ChatRequested;
  bool HangupRequested;
  bool ShellRequested;
  bool InChat;
  bool InHangup;
  bool InShell;
  bool Leaving;
  bool ScreenDisturbed;
  bool CallerHasBirthday;
  int64_t LastKeyMillis;    // the pump's clock at the last key of either side (or the prompt's start)
};

extern DoorState Door;
extern ConfigRecord Config;

// How a call that ends with exit code 0 ended, for the call log.
enum class CallEnding : uint8_t { Normal, CallerGone, TimeLimit, IdleLimit, SysopHangup, Signal };

class AnsiInterpreter;
class CallerLine;
class Console;
class EventPump;
class PumpHandlers;
class SoundService;
class TextScreen;
class WatchServer;

// The machine under the door, one value owning every part: built by
// StartMachine (door/runtime.cpp), each part after those it stands on, and
// taken down by ShutDownMachine in the reverse order. The caller's line
// comes with FossilOpen (null before, and in local mode unless a test gives
// one); the watch socket with OpenWatchSocket (null when unwatched).
struct DoorMachine {
  std::unique_ptr<TextScreen> Screen;
  std::unique_ptr<SoundService> Sound;
  std::unique_ptr<AnsiInterpreter> Ansi;  // the local side of every run, drawn on Screen
  std::unique_ptr<Console> LocalConsole;
  std::unique_ptr<PumpHandlers> Handlers;  // the door's interrupt handlers; null when a test gives its own
  std::unique_ptr<EventPump> Pump;
  std::unique_ptr<CallerLine> Line;
  std::unique_ptr<WatchServer> Watchers;
  // Decided once, from the command line, by StartMachine: no caller is on a
  // line, nothing is sent, no caller key is read and no carrier is watched.
  // FossilPort, PortParam and BaudRate only record what the command line said.
  bool LocalMode = false;
  int64_t CallStart = 0;  // the call's start as its watchers are told it (Unix seconds)
  int ShellWatcher = 0;   // where the last Alt-J came from: 0 the console, else a watcher
  std::string HeldErrorLines;  // for standard error once the console has given its terminal back
  CallEnding Ending = CallEnding::Normal;  // set by the way out that ends the call
};
extern DoorMachine Machine;

// Every field zero, false or empty, as before the first step.
void ResetDoorState();
