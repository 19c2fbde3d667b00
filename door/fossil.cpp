// The caller line behind the FOSSIL routines, and CheckCaller.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "caller_io.h"
#include "text_screen.h"

using caller_io::LocalMode;

void FossilOpen() {
  if (LocalMode()) return;
  std::string error;
  std::unique_ptr<CallerLine> line = LineFromEnvironment(Door.PortParam, error);
  if (!line) {
    // The line is this system's FOSSIL: one that cannot be opened is the
    // driver not responding. The reason goes to standard error beside it.
    if (LocalErrorsGoToStandardError()) std::fprintf(stderr, "Heraldix: the caller line cannot be opened: %s\n", error.c_str());
    ErrorExit("Error: Fossil Driver Not Responding! Operation Halted!");
  }
  if (line->Telnet()) line->OfferCharacterMode();
  AttachCallerLine(std::move(line));
}

// The line stays attached after this: the colour reset that follows the
// last step still reaches the caller.
void FossilClose() {
  if (LocalMode()) return;
  Machine.Pump->DrainLine();
}

// Before FossilOpen a remote door has no line object yet; the BBS left the
// caller connected, so the carrier counts as present until the line says not.
bool CarrierPresent() { return caller_io::Carrier(); }

bool CallerKeyWaiting() {
  if (Door.BaudRate == 0 || LocalMode() || !Machine.Line) return false;
  return Machine.Line->ByteWaiting();
}

uint8_t FossilReadChar() {
  CallerLine* line = Machine.Line;
  if (!line) return 0;
  while (!line->ByteWaiting() && line->Carrier()) Machine.Pump->Wait();
  return line->ByteWaiting() ? line->TakeByte() : 0;
}

void FossilSendChar(uint8_t ch) { caller_io::SendChar(ch); }

void FossilGetCursor(uint8_t& row, uint8_t& column) {
  row = static_cast<uint8_t>(Machine.Screen->CursorScreenRow() - 1);
  column = static_cast<uint8_t>(Machine.Screen->CursorScreenColumn() - 1);
}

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

void EndIdleCall() {
  Door.Leaving = true;
  PutString("\x1b[2J\x1b[1;31mNo key for too long, call ended... \r");
  DoorDelay(1500);
  NormalExit();
}

// The output routines run the pump and the quick test inline first
// (caller_io::Check); this is the whole check.
void CheckCaller() {
  EventPump& pump = *Machine.Pump;
  pump.Service();
  // A hang-up or termination signal ends the call as a lost carrier does,
  // in local mode too; termination skips the pause so the door is gone
  // within a second.
  bool signalled = pump.HangupSignalled() || pump.TerminateSignalled();
  if ((Door.PortParam > 0 && !CarrierPresent()) || signalled) {
    Door.Leaving = true;
    PutString("\x1b[2J\x1b[1;31mNo Carrier... \r");
    if (!pump.TerminateSignalled()) DoorDelay(1500);
    NormalExit();
  }
  if (Door.MinutesLeft == 0 && Door.DoorStarted) {
    Door.Leaving = true;
    PutString("\x1b[2J\x1b[1;31mTime limit exceed... \r");
    DoorDelay(1500);
    NormalExit();
  }
  // The minutes of a chat or a shell were the sysop's, not the caller's idling.
  if (Door.ChatRequested && !Door.InChat) {
    SysopChat();
    Door.IdleMinutes = 0;
  }
  if (Door.HangupRequested && !Door.InHangup) {
    Door.InHangup = true;
    NormalExit();
  }
  if (Door.ShellRequested && !Door.InShell) {
    DosShell();
    Door.IdleMinutes = 0;
  }
}
