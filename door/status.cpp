// The sysop's status line on the local rows 24 and 25, the minute tick and
// the hot keys. The handlers run from the event pump inside the main flow;
// they only draw the status rows, change the minutes and record requests:
// CheckCaller acts on the requests, and only the main flow writes to the
// caller.
#include <string>

#include "console.h"
#include "door.h"
#include "event_pump.h"
#include "status_page.h"
#include "text_screen.h"
#include "tick_clock.h"

const std::string_view CreditBanner =
    "Heraldix v2.1 - A bulletin door for Linux BBSs - The Heraldix Project";
const std::string_view HelpLine =
    "ALT: [C]hat  [H]angup  [J]Shell  \x18-Inc Time  \x19-Dec Time  [F1]-[F3]=Extra Stats";

namespace {

constexpr int StatusTop = 24, StatusBottom = 25;
constexpr int MainBottom = 23;

std::string Number(int64_t value) { return std::to_string(value); }

// Teletype output at a column and row of the status window, as the screen
// unit writes: a text running past the row's end goes on at the next row.
void WriteAt(TextScreen& screen, int column, int row, const std::string& text) {
  screen.MoveCursor(column, row);
  screen.WriteText(text);
}

void DrawUserRows(TextScreen& s) {
  WriteAt(s, 1, 1,
          Door.UserName.ToString() + " of " + Door.UserLocation.ToString() + " at " +
              Number(Door.BaudRate) + " BPS");
  WriteAt(s, 70, 1, "[NODE " + Number(Door.NodeNumber) + "]");
  WriteAt(s, 1, 2,
          "Security: " + Number(Door.SecurityLevel) + "  Time: " + Number(Door.MinutesLeft));
  WriteAt(s, 40, 2, Door.AnsiCaller ? "[ANSI]" : "[ASCII]");
  WriteAt(s, 70, 2, "[F9]=Help");
}

// The strings of EXITINFO.BBS are shown as stored (a damaged length byte
// reads as the field's room).
void DrawCallRows(TextScreen& s) {
  const ExitInfoRecord& exitInfo = Door.ExitInfoImage;
  WriteAt(s, 1, 1, "Voice#: " + exitInfo.VoicePhone.ToString());
  WriteAt(s, 23, 1, "Last Call    : " + exitInfo.LastCallTime.ToString() + " on " + exitInfo.LastCallDate.ToString());
  WriteAt(s, 59, 1, "First Call : " + exitInfo.FirstCall.ToString());
  WriteAt(s, 1, 2, "Data #: " + exitInfo.DataPhone.ToString());
  WriteAt(s, 23, 2, "Times Called : " + Number(exitInfo.TimesCalled));
  WriteAt(s, 48, 2, "Age: " + Number(Door.CallerAge));
  WriteAt(s, 60, 2, "BirthDate : " + exitInfo.BirthDate.ToString());
}

void DrawTransferRows(TextScreen& s) {
  const ExitInfoRecord& exitInfo = Door.ExitInfoImage;
  WriteAt(s, 1, 1,
          "Uploads : " + Number(exitInfo.UploadsK) + "k, " + Number(exitInfo.Uploads) + " files");
  WriteAt(s, 33, 1,
          "Downloads : " + Number(exitInfo.DownloadsK) + "k, " + Number(exitInfo.Downloads) +
              " files");
  WriteAt(s, 1, 2,
          "Flags: (A):" + Door.FlagSets[0].ToString() + "  (B):" + Door.FlagSets[1].ToString() +
              "  (C):" + Door.FlagSets[2].ToString() + "  (D):" + Door.FlagSets[3].ToString());
}

// The banner goes on the lower row and its line end scrolls it up: it ends
// on row 24 with an empty row 25 below it.
void DrawCreditRows(TextScreen& s) { WriteAt(s, 6, 2, std::string(CreditBanner) + "\r\n"); }

void DrawHelpRows(TextScreen& s) { WriteAt(s, 1, 1, std::string(HelpLine)); }

}  // namespace

void DrawStatusPage(TextScreen& screen, int16_t page) {
  void (*draw)(TextScreen&) = nullptr;
  uint8_t attr = 0x70;
  switch (page) {
    case 0: draw = DrawCreditRows; break;
    case 1: draw = DrawUserRows; break;
    case 2: draw = DrawCallRows; break;
    case 3: draw = DrawTransferRows; break;
    case 9: draw = DrawHelpRows; break;
    case 10: attr = 0x07; break;
    default: return;
  }
  // The main flow may be anywhere in its own output: everything it relies
  // on is put back as it was, the window included (the frame widens it to
  // draw its bottom row).
  const TextScreen::State saved = screen.SaveState();
  screen.SetWindow(1, StatusTop, TextScreen::Columns, StatusBottom);
  screen.SetAttribute(attr);
  screen.ClearWindow();
  if (draw != nullptr) draw(screen);
  Door.StatusPage = page;
  screen.RestoreState(saved);
}

void ShowStatusPage() { DrawStatusPage(*Machine.Screen, Door.StatusPage); }
void ShowCreditPage() { DrawStatusPage(*Machine.Screen, 0); }
void ShowUserPage() { DrawStatusPage(*Machine.Screen, 1); }
void ShowCallPage() { DrawStatusPage(*Machine.Screen, 2); }
void ShowTransferPage() { DrawStatusPage(*Machine.Screen, 3); }
void ShowHelpPage() { DrawStatusPage(*Machine.Screen, 9); }
void ShowBlankPage() { DrawStatusPage(*Machine.Screen, 10); }

// Counting starts from now: the first minute event comes at the next
// multiple of 1092, and the time a shell had the handlers out is not the
// caller's.
void HookTimer() {
  ResyncTimerTicks();
  Door.TimerHooked = true;
}

void UnhookTimer() { Door.TimerHooked = false; }

// The first installation gives rows 24 and 25 to the status line: the main
// flow's window becomes rows 1 to 23. Installing again after a shell (the
// flag still set) only redraws the page on view.
void HookKeyboard() {
  if (!Door.KeyboardHooked) {
    TextScreen& s = *Machine.Screen;
    TextScreen::State state = s.SaveState();
    state.Left = 1;
    state.Right = TextScreen::Columns;
    state.Top = 1;
    state.Bottom = MainBottom;
    if (state.CursorY > MainBottom) state.CursorY = MainBottom;
    s.RestoreState(state);
  }
  Door.KeyboardHooked = true;
  ShowStatusPage();
}

void UnhookKeyboard() { Door.KeyboardHooked = false; }

void TimerTickHandler(uint32_t ticksSinceMidnight) {
  if (ticksSinceMidnight % TicksPerMinuteEvent != 0) return;
  if (Door.MinutesLeft > 0) {
    --Door.MinutesLeft;
    ++Door.MinutesCounted;
  }
  ShowStatusPage();
}

// Alt-H, Alt-J and Alt-C only with Alt held; the function and arrow keys
// whatever shift keys are held (keypad 8 and 2 send the arrows' scan codes).
bool KeyboardHandler(const PcKey& key) {
  NoteActivity();  // the sysop is there: every local key is activity
  if (key.Alt) {
    switch (key.Scan) {
      case Scan::H: Door.HangupRequested = true; return true;
      case Scan::J:
        Door.ShellRequested = true;
        // The shell runs where Alt-J was typed.
        Machine.ShellWatcher = Machine.Pump != nullptr ? Machine.Pump->KeySource() : 0;
        return true;
      case Scan::C: Door.ChatRequested = true; return true;
      default: break;
    }
  }
  switch (key.Scan) {
    case Scan::F1: ShowUserPage(); return true;
    case Scan::F2: ShowCallPage(); return true;
    case Scan::F3: ShowTransferPage(); return true;
    case Scan::F4:
    case Scan::F5:
    case Scan::F6:
    case Scan::F7:
    case Scan::F8: ShowCreditPage(); return true;
    case Scan::F9: ShowHelpPage(); return true;
    case Scan::F10: ShowBlankPage(); return true;
    case Scan::Up:
      if (Door.MinutesLeft < 32767) ++Door.MinutesLeft;
      ShowUserPage();
      return true;
    case Scan::Down:
      if (Door.MinutesLeft > 0) --Door.MinutesLeft;
      ShowUserPage();
      return true;
    default: return false;
  }
}
