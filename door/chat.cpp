// The sysop's chat: both sides type on one shared screen, the sysop in
// cyan and the caller in yellow, lines wrapped at 79 characters with the
// unfinished word carried to the next line.
#include <string>

#include "door.h"

namespace {

constexpr uint8_t Backspace = 8, CarriageReturn = 13, Escape = 27;
constexpr std::string_view SysopColour = "\x1b[36m";
constexpr std::string_view CallerColour = "\x1b[33m";
constexpr size_t WrapLength = 79;
constexpr size_t LineRoom = 255;  // the line buffer is a Str[255]

// A full line: the unfinished word after the last space among its first 78
// characters is erased and written again at the start of the next line; a
// line without such a space just ends.
void WrapChatLine(std::string& line) {
  if (line.size() < WrapLength) return;
  const size_t space = line.find_last_of(' ', WrapLength - 2);
  if (space == std::string::npos) {
    PutChar(CarriageReturn);
    line.clear();
    return;
  }
  const size_t p = space + 1;  // its position, counted from 1
  for (size_t i = 0; i < WrapLength - p; ++i) {
    PutChar(Backspace);
    PutChar(' ');
    PutChar(Backspace);
  }
  PutChar(CarriageReturn);
  line.erase(0, p);
  PutString(line);
}

void Append(std::string& line, uint8_t ch) {
  if (line.size() < LineRoom) line.push_back(static_cast<char>(ch));
}

void DropLast(std::string& line) {
  if (!line.empty()) line.pop_back();
}

}  // namespace

void SysopChat() {
  Door.InChat = true;
  Door.ScreenDisturbed = true;
  ClearScreen();
  PutString("\x1b[0;1;37mBegin Chat Mode...");
  NewLine();
  PutString(SysopColour);
  bool sysopColourSet = true;
  std::string line;

  bool sysopEscape = false;
  while (!sysopEscape) {
    // Carrier loss, the time limit, Alt-H and Alt-J act during a chat.
    if (!Door.Leaving) CheckCaller();
    WrapChatLine(line);
    bool keyTaken = false;

    // The caller's key is taken before a local key, so a sysop cannot starve it.
    if (CallerKeyWaiting() && CarrierPresent()) {
      keyTaken = true;
      if (sysopColourSet) {
        PutString(CallerColour);
        sysopColourSet = false;
      }
      const uint8_t ch = EchoCallerChar();
      switch (ch) {
        case Escape: break;  // echoed, but only the sysop ends the chat
        case CarriageReturn: line.clear(); break;
        case Backspace:
          // The echoed backspace has moved the cursor back already.
          PutChar(' ');
          PutChar(Backspace);
          DropLast(line);
          break;
        default: Append(line, ch); break;
      }
    }

    if (LocalKeyWaiting()) {
      keyTaken = true;
      if (!sysopColourSet) {
        PutString(SysopColour);
        sysopColourSet = true;
      }
      const uint8_t ch = ReadLocalKey();
      switch (ch) {
        case 0:
          // An extended key (its scan code follows) that no hot key took:
          // an arrow or F11 is no text for the caller.
          if (LocalKeyWaiting()) ReadLocalKey();
          break;
        case Escape: sysopEscape = true; break;
        case CarriageReturn:
          PutChar(CarriageReturn);
          line.clear();
          break;
        case Backspace:
          PutChar(Backspace);
          PutChar(' ');
          PutChar(Backspace);
          DropLast(line);
          break;
        default:
          PutChar(ch);
          Append(line, ch);
          break;
      }
    }

    // Neither side had a key: sleep until one of them (or a tick) can have one.
    if (!keyTaken && !sysopEscape) WaitForEvent();
  }

  Door.ChatRequested = false;
  Door.InChat = false;
  NewLine();
  PutString("\x1b[0;1;37mEnd Chat Mode...");
  NewLine();
  NewLine();
  PutString("Press [\x1b[0;1;32mEnter\x1b[0;1;37m] to continue...");
}
