// Dual output to the caller and the local screen, and key input from both.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "bulletins.h"
#include "caller_io.h"
#include "data_file.h"
#include "dos_path.h"
#include "text_screen.h"

namespace {

// 0, CR, ESC and 32 to 165; everything else is read and thrown away.
bool Accepted(uint8_t ch) { return ch == 0 || ch == 13 || ch == 27 || (ch >= 32 && ch <= 165); }

uint8_t UpperCase(uint8_t ch) { return ch >= 'a' && ch <= 'z' ? static_cast<uint8_t>(ch - 32) : ch; }

void ClearLocalWindow() { Machine.Screen->ClearWindow(); }

}  // namespace

// The one writer of runs. Before each run the pump has its moment and the
// caller is checked, once; a key wait, a delay or a full transmit buffer
// (drained as a wait) are the other moments the handlers run. So a chat,
// hang-up, time limit or status-line update lands between two runs.
void WriteRun(const uint8_t* bytes, size_t count, OutputSides sides) {
  if (count == 0) return;
  if (!Door.Leaving) caller_io::Check(count);
  if (sides != OutputSides::LocalOnly && caller_io::Carrier()) Machine.Pump->Send(bytes, count);
  if (sides != OutputSides::CallerOnly) Machine.Ansi->WriteRun(bytes, count);
}

namespace {
constexpr uint8_t LineEnd[2] = {10, 13};
}  // namespace

void LocalPutChar(uint8_t ch) { WriteRun(&ch, 1, OutputSides::LocalOnly); }
void RemotePutChar(uint8_t ch) { WriteRun(&ch, 1, OutputSides::CallerOnly); }
void NewLine() { WriteRun(LineEnd, 2); }

void PutChar(uint8_t ch) {
  if (ch == 13) NewLine();
  else WriteRun(&ch, 1);
}

void PutString(std::string_view text) {
  // A Str[255]: a longer text is cut, as the record would cut it.
  if (text.size() > 255) text = text.substr(0, 255);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  // The common string, a colour or a piece of a screen for an ANSI caller,
  // goes out as it is.
  if (Door.AnsiCaller && std::find(text.begin(), text.end(), '\r') == text.end()) {
    WriteRun(bytes, text.size());
    return;
  }
  // Each CR is a line end on both sides, LF CR.
  uint8_t wire[2 * 255];
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t ch = bytes[i];
    if (ch == 27 && !Door.AnsiCaller) {
      // An ASCII caller gets no escape sequence: skip through the next m or J.
      while (i < text.size() && text[i] != 'm' && text[i] != 'J') ++i;
      continue;
    }
    if (ch == 13) {
      wire[count++] = LineEnd[0];
      wire[count++] = LineEnd[1];
    } else {
      wire[count++] = ch;
    }
  }
  WriteRun(wire, count);
}

uint8_t EchoCallerChar() {
  uint8_t ch = FossilReadChar();
  PutChar(ch);
  return ch;
}

void ClearScreen() {
  if (Door.AnsiCaller) {
    // ESC[2J homes the cursor on a DOS or ANSI-BBS terminal but not on an
    // xterm-like one, which would draw the next screen from wherever the
    // cursor was: the home is sent too, a no-op where the clear homes.
    PutString("\x1b[2J\x1b[H");
    return;
  }
  if (CarrierPresent()) RemotePutChar(12);
  ClearLocalWindow();
}

void ClearStatusRows() {
  TextScreen& screen = *Machine.Screen;
  int column = screen.CursorScreenColumn();
  int row = screen.CursorScreenRow();
  uint8_t attr = screen.Attribute();
  screen.SetWindow(1, 24, TextScreen::Columns, 25);
  screen.SetAttribute(0x07);
  screen.ClearWindow();
  screen.SetAttribute(attr);
  screen.SetWindow(1, 1, TextScreen::Columns, 23);
  screen.MoveCursor(column, row);
}

void CursorTo(uint8_t row, uint8_t column) {
  if (!Door.AnsiCaller) return;
  PutString("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
}

void ClearToEol() { PutString("\x1b[K"); }

void ClearRows(uint8_t first, uint8_t last) {
  int step = first <= last ? 1 : -1;
  for (int row = first;; row += step) {
    CursorTo(static_cast<uint8_t>(row), 0);
    ClearToEol();
    if (row == last) break;
  }
  CursorTo(first < last ? first : last, 0);
}


uint8_t WaitKey() {
  EventPump& pump = *Machine.Pump;
  pump.DrainLine();
  // Whole minutes of the pump's clock (monotonic: setting the date changes
  // nothing) since the last key of either side, or since the prompt came:
  // a limit of N ends the call N minutes after the last key.
  const int64_t idleLimit = IdleLimitMinutes() * int64_t{60000};
  NoteActivity();
  for (;;) {
    if (!Door.Leaving) CheckCaller();
    uint8_t ch;
    // The caller's key is taken before a local key.
    if (CallerKeyWaiting() && CarrierPresent()) {
      ch = FossilReadChar();
    } else if (pump.LocalKeyWaiting()) {
      ch = pump.ReadLocalKey();
    } else if (idleLimit > 0 && !Door.Leaving) {
      const int64_t left = Door.LastKeyMillis + idleLimit - pump.Millis();
      if (left <= 0) EndIdleCall();
      pump.WaitAtMost(left);
      continue;
    } else {
      pump.Wait();
      continue;
    }
    NoteActivity();  // any key, taken or not, is the caller's activity
    if (Accepted(ch)) return ch;
  }
}

uint8_t InputChar(std::string_view allowed) {
  for (;;) {
    uint8_t ch = UpperCase(WaitKey());
    if (allowed.find(static_cast<char>(ch)) != std::string_view::npos) return ch;
  }
}

constexpr size_t ScreenFileRun = 4096;

namespace {
// The bytes of a screen file that the door acts on: Ctrl-A, Ctrl-F, form
// feed and Ctrl-Z; every other byte is shown exactly as stored.
bool ScreenFileControl(uint8_t ch) { return ch == 1 || ch == 6 || ch == 12 || ch == 26; }
}  // namespace

void ShowFile(std::string_view baseName) {
  std::string name(baseName);
  name += Door.AnsiCaller ? ".ANS" : ".ASC";
  // A file that cannot be read (missing, a directory) shows nothing.
  const std::optional<std::string> text = ReadWholeDataFile(ResolvePath(name));
  if (!text) return;
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text->data()), text->size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    uint8_t ch = bytes[i];
    if (ch == 26) break;  // Ctrl-Z ends a text file
    if (!ScreenFileControl(ch)) {
      // A run of ordinary bytes, exactly as stored; a few KiB at most, so
      // the pump has its moment now and then in a long file.
      size_t end = i + 1;
      while (end < bytes.size() && end - i < ScreenFileRun && !ScreenFileControl(bytes[end])) ++end;
      WriteRun(bytes.data() + i, end - i);
      i = end - 1;
      continue;
    }
    switch (ch) {
      case 1:  // Ctrl-A: wait for Enter
        InputChar("\r");
        break;
      case 6:  // Ctrl-F A / Ctrl-F B: the caller's name or location
        if (i + 1 == bytes.size() || bytes[i + 1] == 26) return;  // the file ends here
        ++i;
        if (bytes[i] == 'A') PutString(Door.UserName.View());
        else if (bytes[i] == 'B') PutString(Door.UserLocation.View());
        break;
      case 12:  // form feed: the caller's, and the local window cleared
        if (CarrierPresent()) RemotePutChar(12);
        ClearLocalWindow();
        break;
    }
  }
}
