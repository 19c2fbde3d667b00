// The door's two global records: DoorState and the configuration.
#pragma once

#include <cstdint>

#include "bytes.h"
#include "config.h"
#include "exitinfo.h"

struct DoorState {
  bool AnsiCaller;
  int16_t FossilPort;       // Port - 1; negative: local mode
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
  int16_t IdleMinutes;      // minute events at the present prompt since the last key of either side
};

extern DoorState Door;
extern ConfigRecord Config;

class CallerLine;
class Console;
class EventPump;
class SoundService;
class TextScreen;
class WatchServer;

// The machine under the door, set up once by the first step of the run
// (StartMachine, door/runtime.cpp): the local screen, the sysop's console,
// the event pump and, from FossilOpen on, the caller's line (null before,
// and always in local mode). Views: door/runtime.cpp owns the parts.
struct DoorMachine {
  TextScreen* Screen;
  Console* LocalConsole;
  EventPump* Pump;
  SoundService* Sound;
  CallerLine* Line;
  WatchServer* Watchers;  // the door's watch socket; null when unwatched
  int ShellWatcher;       // where the last Alt-J came from: 0 the console, else a watcher
};
extern DoorMachine Machine;

// Every field zero, false or empty, as before the first step.
void ResetDoorState();
