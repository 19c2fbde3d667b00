// The door's screen: the frame around an ANSI caller's screen, the centred
// date line, the rule of border characters and the two prompts that end
// every page.
#include "bulletins.h"
#include "door.h"
#include "dos_path.h"
#include "text_screen.h"

void SetLocalRows(int top, int bottom) { Machine.Screen->SetWindow(1, top, TextScreen::Columns, bottom); }

namespace {

// Any of these goes on at the Pause prompt; W does not.
constexpr std::string_view PauseKeys = "\x1b \r0123456789ABCDEFGHIJKLMNOPQRSTUVXYZ_-+=|\\{[}]<,>.?/:;";
static_assert(PauseKeys.size() == 56);

void PutRepeated(uint8_t ch, int count) {
  for (int i = 0; i < count; ++i) PutChar(ch);
}

uint8_t FrameRow() { return static_cast<uint8_t>(Door.ScreenLength + 2); }

// The prompt box over columns 40 to 76 of the frame row, the cursor left in it.
void DrawPromptBox(const Str<255>& label) {
  std::string_view text = FittedText(label, 33);
  CursorTo(FrameRow(), 40);
  PutString(Config.BorderCharColor.View());
  PutRepeated(Config.BorderChar, 33 - static_cast<int>(text.size()));
  PutString("\xB3 ");
  PutString(Config.PauseContinueColor.View());
  PutString(text);
  PutString("  ");
}

}  // namespace

std::string_view FittedText(const Str<255>& text, size_t room) {
  return text.View().substr(0, room);
}

void DrawRule() { PutRepeated(Config.BorderChar, 80); }

void DrawFrame() {
  ClearScreen();
  ShowUserPage();
  if (!Door.AnsiCaller) return;
  // Writing column 80 of the frame row must not scroll the local screen.
  SetLocalRows(1, 25);
  CursorTo(1, 1);
  PutString(Config.BorderCharColor.View());
  DrawRule();
  CursorTo(3, 1);
  DrawRule();
  CursorTo(FrameRow(), 1);
  PutString(Config.BorderCharColor.View());
  PutRepeated(Config.BorderChar, 2);
  std::string_view bbsName = FittedText(Config.BbsName, 54);
  PutString("\x1b[1;0;37m[\x1b[1;1;32m Heraldix 2.1 \x1b[1;0;37m\xFE \x1b[1;1;33m");
  PutString(bbsName);
  PutString(" \x1b[1;0;37m]");
  PutString(Config.BorderCharColor.View());
  PutRepeated(Config.BorderChar, 54 - static_cast<int>(bbsName.size()));
  CursorTo(FrameRow(), 76);
  PutString("\xB3 \xB3");
  PutRepeated(Config.BorderChar, 2);
  SetLocalRows(1, 23);
}

void ShowDateLine() {
  const ClockReading now = ReadClock();
  std::string_view dayName = Config.DayNames[now.WeekDay % 7].View();
  std::string_view monthName = Config.MonthNames[(now.Month + 11) % 12].View();
  std::string_view of = Config.OfLabel.View();
  int width = static_cast<int>(dayName.size() + monthName.size() + 2 * of.size()) + 12;
  PutRepeated(' ', (80 - width) / 2);
  PutString(Config.WeekDayColor.View());
  PutString(dayName);
  PutString(", ");
  PutString(Config.DayMonthYearColor.View());
  char day[8], year[8];
  std::snprintf(day, sizeof day, "%2u", static_cast<unsigned>(now.Day));
  std::snprintf(year, sizeof year, "%04u", static_cast<unsigned>(now.Year));
  std::string text = std::string(day) + " " + std::string(of) + " " + std::string(monthName) + " " +
                     std::string(of) + " " + year;
  PutString(text);
  NewLine();
}

void PausePrompt() {
  if (Door.AnsiCaller) {
    DrawPromptBox(Config.PauseLabel);
    CursorTo(FrameRow(), 76);
  } else {
    NewLine();
    PutString(Config.PauseLabel.View());
    PutString(" ");
  }
  InputChar(PauseKeys);
  // The news redraws its heading and clears the flag.
  if (Door.ScreenDisturbed) {
    ClearScreen();
    DrawFrame();
  }
}

void ContinuePrompt() {
  if (Door.AnsiCaller) {
    SetLocalRows(1, 25);
    DrawPromptBox(Config.ContinueLabel);
    SetLocalRows(1, 23);
    CursorTo(FrameRow(), 76);
  } else {
    NewLine();
    PutString(Config.ContinueLabel.View());
    PutString(" ");
  }
  const char answers[] = {'\r', static_cast<char>(Config.YesKey), static_cast<char>(Config.NoKey)};
  uint8_t key = InputChar(std::string_view(answers, sizeof answers));
  // After a chat or a shell the answer may have been meant for the sysop.
  if (Door.ScreenDisturbed) {
    ClearScreen();
    DrawFrame();
    Door.ScreenDisturbed = false;
    return;
  }
  PutString(Config.NormalCharColor.View());
  if (key == Config.NoKey && key != '\r') {
    PutChar(Config.NoKey);
    NormalExit();
  }
  PutChar(Config.YesKey);
}

uint8_t CursorRow() {
  uint8_t row = 0, column = 0;
  GetCursorPos(row, column);
  return row;
}

void ShowPlainDateHead() {
  ClearScreen();
  DrawRule();
  ShowDateLine();
  DrawRule();
}

void BreakListPage(int& pageRow) {
  PausePrompt();
  if (Door.AnsiCaller) {
    ClearRows(5, static_cast<uint8_t>(Door.ScreenLength));
  } else {
    ShowPlainDateHead();
    pageRow = 5;
    NewLine();
  }
}
