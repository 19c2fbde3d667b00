// The door's routines, by area. Every character the door shows and every key
// it reads goes through the dual output and input routines below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ansi.h"
#include "door_state.h"
#include "text_screen.h"

class PumpHandlers;
class PumpClock;

// The whole run of the door (door/main.cpp calls it); never returns.
[[noreturn]] void HeraldixMain(int argc, char** argv);

// The machine and the start (door/runtime.cpp). The door starts in the
// stages below; main's flow runs them, and so do the tests and the
// benchmarks, which never fake a started door by setting the records:
// 1. StartMachine: the records cleared, the machine built around the
//    console (the local screen, the ANSI interpreter, the event pump, the
//    signal handlers), the command line's values put in the records and
//    local or remote mode decided from them, once (Machine.LocalMode).
// 2. ReadExitInfo, or TakeExitInfo with the drop file's record in hand:
//    the caller.
// 3. StartCall, once the configuration is read: the door started.
// (FossilOpen then opens the caller's line, unless one was given.)
// ShutDownMachine drains the line and puts both terminals back; every way
// out of the program runs it.
struct CommandLineValues {  // Port Baud RestTime Node, as ReadCommandLine gives them
  uint16_t Port;
  uint16_t Baud;
  int16_t RestTime;
  int16_t Node;
};
struct MachineServices {
  std::unique_ptr<Console> LocalConsole;  // the sysop's side (headless or a terminal)
  // The caller's line; null: FossilOpen opens the one the environment names.
  std::unique_ptr<CallerLine> Line;
  // The pump's handlers and clock, a test's, not owned and outliving the
  // machine; null: the door's interrupt handlers and the system clock.
  PumpHandlers* Handlers = nullptr;
  PumpClock* Clock = nullptr;
};
void StartMachine(const CommandLineValues& values, MachineServices services);
// Status page 1, the door started (its time limit watched from now on), the
// timer and keyboard handlers hooked (the status rows drawn, the main
// window rows 1 to 23).
void StartCall();
// The caller's line in the machine, in place of the one before (FossilOpen's, or a test's).
void AttachCallerLine(std::unique_ptr<CallerLine> line);
// Listens for watchers on the node's socket (after StartMachine). A run
// directory or socket that cannot be used leaves the door unwatched, with
// one line on standard error when headless.
void OpenWatchSocket();
void ShutDownMachine();
// A message of the local screen only (ErrorExit's): the window cleared in
// light grey, the message and a line end; headless, also one line on
// standard error (unless standard error is the caller's line).
void ShowLocalError(std::string_view message);
// Standard error is not the caller's line: the reasons of errors go there.
bool DetailsGoToStandardError();
// Headless, with standard error not the caller's: local texts go there too.
bool LocalErrorsGoToStandardError();
// A whole line for standard error, unless that is the caller's line: at
// once, or held for ShutDownMachine where standard error is the console's
// own terminal, which would draw over it.
void TellStandardError(const std::string& line);

// The call log (door/call_log.cpp): a line on standard error when the call
// starts (after FossilOpen) and one when the door ends, unless standard
// error is the caller's line or the sysop's console terminal.
bool CallLogGoesToStandardError();
void LogCallStart();
// The end line for the exit code (Machine.Ending says how a call with 0
// ended), or empty when the log does not go to standard error.
std::string CallEndLine(int code);

// Start-up and the two ways out (door/runtime.cpp).
// The four numbers of the command line; false when one is missing or not a
// number (that one is 0, the others are read all the same).
bool ReadCommandLine(int argc, char** argv, CommandLineValues& values);
void LoadConfig(int argc, char** argv);
// detail, when given, is the host path and the reason ("PATH: REASON"):
// one line "Heraldix: PATH: REASON" on standard error once the terminals are
// back, unless standard error is the caller's line.
[[noreturn]] void ErrorExit(std::string_view message, std::string_view detail = {});
[[noreturn]] void NormalExit();
// A data file shorter than one record: the disk-read message naming it on
// the local screen, the handlers that are installed removed, exit code 100;
// its size and the record's on standard error.
[[noreturn]] void ShortFileExit(std::string_view path, size_t recordSize);
// A wait of the door: the line is flushed, the console drawn, handlers run.
// A termination signal cuts it short.
void DoorDelay(int milliseconds);
// Sleeps until something can have changed (a caller byte, a local key, a
// tick that matters, a signal); for loops that poll both sides, like the
// chat's: they call it when neither side has a key.
void WaitForEvent();
// The local keyboard buffer (keys the keyboard handler did not take):
// extended keys come as two bytes, 0 and the scan code.
bool LocalKeyWaiting();
uint8_t ReadLocalKey();
// The timer handler counts from now: the ticks since the last pass are not
// its own (after a shell, which had the handlers out).
void ResyncTimerTicks();

// The caller line (door/fossil.cpp; CheckCaller: door/caller_checks.cpp).
void FossilOpen();
void FossilClose();
bool CarrierPresent();
bool CallerKeyWaiting();
uint8_t FossilReadChar();
// The local cursor, 0-based; inline, for the page checks of every line.
inline void FossilGetCursor(uint8_t& row, uint8_t& column) {
  row = static_cast<uint8_t>(Machine.Screen->CursorScreenRow() - 1);
  column = static_cast<uint8_t>(Machine.Screen->CursorScreenColumn() - 1);
}
void CheckCaller();
// The caller's inactivity limit at a prompt, in minutes: HX_IDLE_MINUTES
// (a whole number; 0 turns it off), 10 when unset or not such a number
// (understood false then).
int IdleLimitMinutes(bool* understood = nullptr);
// A key of either side, or a stretch that was the sysop's (a chat, a
// shell): the idle limit counts from now.
void NoteActivity();
// Ends the call of a caller who left the prompt alone for the limit, the
// way a lost carrier does, with a line to the caller first.
[[noreturn]] void EndIdleCall();

// Dual output and key input (door/output.cpp). Everything the door shows
// goes through WriteRun: the bytes exactly as given, to the caller while the
// carrier is present and to the local screen, the pump serviced and the
// caller checked once before the run. The routines below are built on it.
enum class OutputSides : uint8_t { Both, CallerOnly, LocalOnly };
void WriteRun(const uint8_t* bytes, size_t count, OutputSides sides = OutputSides::Both);
void LocalPutChar(uint8_t ch);
void RemotePutChar(uint8_t ch);
void PutChar(uint8_t ch);
void NewLine();
void PutString(std::string_view text);  // a Str[255]: at most 255 characters
uint8_t EchoCallerChar();
void ClearScreen();
void ClearStatusRows();
void CursorTo(uint8_t row, uint8_t column);
void ClearToEol();
void ClearRows(uint8_t first, uint8_t last);
inline void GetCursorPos(uint8_t& row, uint8_t& column) {  // 1-based
  FossilGetCursor(row, column);
  ++row;
  ++column;
}
uint8_t WaitKey();
uint8_t InputChar(std::string_view allowed);
void ShowFile(std::string_view baseName);

// EXITINFO.BBS (door/exitinfo.cpp).
void ReadExitInfo();
// The record's values in DoorState: the caller's name, place, terminal,
// security, screen length, age and flags; the image kept for the write-back.
void TakeExitInfo(const ExitInfoRecord& image);
// The caller's age in whole years from an EXITINFO.BBS birth date (MM?DD?YY,
// two-digit years from 1900) on the given day.
int CallerAgeOn(std::string_view birthDate, int year, int month, int day);
void WriteExitInfo();

// The sysop's side (door/status.cpp, door/chat.cpp, door/shell.cpp).
void HookTimer();
void UnhookTimer();
void HookKeyboard();
void UnhookKeyboard();
void ShowStatusPage();
void ShowCreditPage();
void ShowUserPage();
void ShowCallPage();
void ShowTransferPage();
void ShowHelpPage();
void ShowBlankPage();
// Run by the event pump while the handlers are hooked: the day's tick count
// at every tick, and every local key press; a key the handler takes is consumed.
void TimerTickHandler(uint32_t ticksSinceMidnight);
bool KeyboardHandler(const struct PcKey& key);
void SysopChat();
void DosShell();

// The bulletins (door/frame.cpp, door/quote.cpp, door/birthdays.cpp,
// door/news.cpp, door/mailer.cpp).
void DrawFrame();
void ShowDateLine();
void DrawRule();
void PausePrompt();
void ContinuePrompt();
void ShowQuote();
void ShowQuoteAndBirthdays();
void ShowNews();
void LogCallToMailer();
