// The caller line behind the FOSSIL routines.

#include "caller_io.h"
#include "text_screen.h"

using caller_io::LocalMode;

namespace {

// HX_CHARSET=auto, or unset: an ANSI caller's terminal is asked before the
// frame's first byte. "é" sent as UTF-8 is one glyph to a UTF-8 terminal and two to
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
    // driver not responding. The reason goes to standard error after it.
    ErrorExit("Error: Fossil Driver Not Responding! Operation Halted!", "the caller line cannot be opened: " + error);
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
  if (LocalMode() || !Machine.Line) return false;
  return Machine.Line->ByteWaiting();
}

uint8_t FossilReadChar() {
  CallerLine* line = Machine.Line.get();
  if (!line) return 0;
  while (!line->ByteWaiting() && line->Carrier()) Machine.Pump->Wait();
  return line->ByteWaiting() ? line->TakeByte() : 0;
}

