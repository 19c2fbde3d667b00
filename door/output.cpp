// Dual output to the caller and the local screen, and key input from both.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "caller_io.h"
#include "dos_path.h"
#include "text_screen.h"

namespace {

// 0, CR, ESC and 32 to 165; everything else is read and thrown away.
bool Accepted(uint8_t ch) { return ch == 0 || ch == 13 || ch == 27 || (ch >= 32 && ch <= 165); }

uint8_t UpperCase(uint8_t ch) { return ch >= 'a' && ch <= 'z' ? static_cast<uint8_t>(ch - 32) : ch; }

void ClearLocalWindow() { Machine.Screen->ClearWindow(); }

}  // namespace

namespace {
inline void LocalChar(uint8_t ch) {
  if (!Door.Leaving) caller_io::Check();
  AnsiWriteChar(ch);
}

inline void RemoteChar(uint8_t ch) {
  if (!Door.Leaving) caller_io::Check();
  caller_io::SendChar(ch);
}

inline void Line() {
  if (caller_io::Carrier()) {
    RemoteChar(10);
    RemoteChar(13);
  }
  LocalChar(10);
  LocalChar(13);
}

inline void Char(uint8_t ch) {
  if (ch == 13) {
    Line();
    return;
  }
  if (caller_io::Carrier()) RemoteChar(ch);
  LocalChar(ch);
}
}  // namespace

void LocalPutChar(uint8_t ch) { LocalChar(ch); }
void RemotePutChar(uint8_t ch) { RemoteChar(ch); }
void PutChar(uint8_t ch) { Char(ch); }
void NewLine() { Line(); }

void PutString(std::string_view text) {
  // A Str[255]: a longer text is cut, as the record would cut it.
  if (text.size() > 255) text = text.substr(0, 255);
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t ch = static_cast<uint8_t>(text[i]);
    if (ch == 27 && !Door.AnsiCaller) {
      // An ASCII caller gets no escape sequence: skip through the next m or J.
      while (i < text.size() && text[i] != 'm' && text[i] != 'J') ++i;
      continue;
    }
    Char(ch);
  }
}

uint8_t EchoCallerChar() {
  uint8_t ch = FossilReadChar();
  if (ch == 13) {
    NewLine();
  } else {
    if (CarrierPresent()) RemotePutChar(ch);
    LocalPutChar(ch);
  }
  return ch;
}

void ClearScreen() {
  if (Door.AnsiCaller) {
    PutString("\x1b[2J");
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

void GetCursorPos(uint8_t& row, uint8_t& column) {
  FossilGetCursor(row, column);
  ++row;
  ++column;
}

uint8_t WaitKey() {
  EventPump& pump = *Machine.Pump;
  pump.DrainLine();
  for (;;) {
    if (!Door.Leaving) CheckCaller();
    uint8_t ch;
    // The caller's key is taken before a local key.
    if (CallerKeyWaiting() && CarrierPresent()) {
      ch = FossilReadChar();
    } else if (pump.LocalKeyWaiting()) {
      ch = pump.ReadLocalKey();
    } else {
      pump.Wait();
      continue;
    }
    if (Accepted(ch)) return ch;
  }
}

uint8_t InputChar(std::string_view allowed) {
  for (;;) {
    uint8_t ch = UpperCase(WaitKey());
    if (allowed.find(static_cast<char>(ch)) != std::string_view::npos) return ch;
  }
}

void ShowFile(std::string_view baseName) {
  std::string name(baseName);
  name += Door.AnsiCaller ? ".ANS" : ".ASC";
  std::ifstream file(ResolvePath(name), std::ios::binary);
  if (!file) return;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  file.close();
  for (size_t i = 0; i < bytes.size(); ++i) {
    uint8_t ch = bytes[i];
    if (ch == 26) break;  // Ctrl-Z ends a text file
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
      default:
        if (CarrierPresent()) RemotePutChar(ch);
        LocalPutChar(ch);
    }
  }
}
