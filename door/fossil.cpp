// The caller line behind the FOSSIL routines, and CheckCaller.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "caller_io.h"
#include "text_screen.h"

using caller_io::LocalMode;

namespace {

// HX_CHARSET=auto: an ANSI caller's terminal is asked before the frame's
// first byte. "é" sent as UTF-8 is one glyph to a UTF-8 terminal and two to
// a code page 437 one, so the column of the cursor report after it tells
// them apart; the probe is erased in the same write. A terminal silent for
// a second reads code page 437, as does every ASCII caller. Keys typed
// meanwhile stay in the line's buffer (a late answer is taken out when it
// comes); a hang-up ends the wait and the next output finds the carrier
// gone.
void ChooseCallerCharset(CallerLine& line) {
  using Charset = CallerLine::Charset;
  if (line.LineCharset() != Charset::Auto) return;
  if (!Door.AnsiCaller) {
    line.SetCharset(Charset::Cp437);
    return;
  }
  constexpr int ProbeMillis = 1000;
  line.PutRaw("\r\xC3\xA9\x1b[6n\r\x1b[K");
  EventPump& pump = *Machine.Pump;
  const int64_t deadline = pump.Millis() + ProbeMillis;
  int row = 0, column = 0;
  bool answered = false;
  while (!(answered = line.TakeCursorReport(row, column)) && line.Carrier()) {
    const int64_t left = deadline - pump.Millis();
    if (left <= 0) break;
    pump.WaitAtMost(left);
  }
  line.SetCharset(answered && column == 2 ? Charset::Utf8 : Charset::Cp437);
  // An answer that comes later is still no key.
  if (!answered) line.DropLateCursorReport();
}

}  // namespace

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
  ChooseCallerCharset(*Machine.Line);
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

// The output routines run the pump and the quick test inline before each run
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
    // Each clear homes the cursor as ClearScreen's does (an xterm-like
    // caller's ESC[2J leaves it where it was).
    PutString("\x1b[2J\x1b[H\x1b[1;31mNo Carrier... \r");
    if (!pump.TerminateSignalled()) DoorDelay(1500);
    NormalExit();
  }
  if (Door.MinutesLeft == 0 && Door.DoorStarted) {
    Door.Leaving = true;
    PutString("\x1b[2J\x1b[H\x1b[1;31mTime limit exceed... \r");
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
