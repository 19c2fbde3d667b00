// CheckCaller: the carrier, the signals, the time limit and the sysop's
// requests, looked at before every run of output and every pass of a wait;
// and the caller's idle limit at the key waits.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "caller_io.h"

int IdleLimitMinutes(bool* understood) {
  constexpr int Default = 10;
  if (understood) *understood = true;
  const char* text = std::getenv("HX_IDLE_MINUTES");
  if (text == nullptr || *text == '\0') return Default;
  // A limit past what the minute counter holds is as good as none.
  int minutes = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') {
      if (understood) *understood = false;
      return Default;
    }
    minutes = std::min(minutes * 10 + (*p - '0'), static_cast<int>(INT16_MAX));
  }
  return minutes;
}

namespace {

// The call ends with a word to the caller on a cleared screen; the clear
// homes the cursor as ClearScreen's does (an xterm-like caller's ESC[2J
// leaves it where it was).
[[noreturn]] void EndCallWith(std::string_view text, bool pause, CallEnding ending) {
  Door.Leaving = true;
  Machine.Ending = ending;
  PutString("\x1b[2J\x1b[H\x1b[1;31m" + std::string(text) + "\r");
  if (pause) DoorDelay(1500);
  NormalExit();
}

}  // namespace

void NoteActivity() {
  if (Machine.Pump) Door.LastKeyMillis = Machine.Pump->Millis();
}

void EndIdleCall() { EndCallWith("No key for too long, call ended... ", true, CallEnding::IdleLimit); }

// The output routines run the pump and the quick test inline before each run
// (caller_io::Check); this is the whole check.
void CheckCaller() {
  EventPump& pump = *Machine.Pump;
  pump.Service();
  // A hang-up or termination signal ends the call as a lost carrier does,
  // in local mode too; termination skips the pause so the door is gone
  // within a second.
  bool signalled = pump.HangupSignalled() || pump.TerminateSignalled();
  if ((!caller_io::LocalMode() && !CarrierPresent()) || signalled) {
    EndCallWith("No Carrier... ", !pump.TerminateSignalled(),
                pump.TerminateSignalled() ? CallEnding::Signal : CallEnding::CallerGone);
  }
  if (Door.MinutesLeft == 0 && Door.DoorStarted) EndCallWith("Time limit exceed... ", true, CallEnding::TimeLimit);
  // The minutes of a chat or a shell were the sysop's, not the caller's idling.
  if (Door.ChatRequested && !Door.InChat) {
    SysopChat();
    NoteActivity();
  }
  if (Door.HangupRequested && !Door.InHangup) {
    Door.InHangup = true;
    Machine.Ending = CallEnding::SysopHangup;
    NormalExit();
  }
  if (Door.ShellRequested && !Door.InShell) {
    DosShell();
    NoteActivity();
  }
}
