// The door's routines, by area. Every character the door shows and every key
// it reads goes through the dual output and input routines below.
#pragma once

#include <cstdint>
#include <string_view>

#include "door_state.h"

// Start-up and the two ways out (door/runtime.cpp).
bool ParseCommandLine(int argc, char** argv);
void LoadConfig(int argc, char** argv);
[[noreturn]] void ErrorExit(std::string_view message);
[[noreturn]] void NormalExit();
// A wait of the door: the line is flushed, the console drawn, handlers run.
void DoorDelay(int milliseconds);

// The caller line (door/fossil.cpp).
void FossilOpen();
void FossilClose();
bool CarrierPresent();
bool CallerKeyWaiting();
uint8_t FossilReadChar();
void FossilSendChar(uint8_t ch);
void FossilGetCursor(uint8_t& row, uint8_t& column);  // 0-based
void CheckCaller();

// Dual output and key input (door/output.cpp).
void LocalPutChar(uint8_t ch);
void RemotePutChar(uint8_t ch);
void PutChar(uint8_t ch);
void NewLine();
void PutString(std::string_view text);
uint8_t EchoCallerChar();
void ClearScreen();
void ClearStatusRows();
void CursorTo(uint8_t row, uint8_t column);
void ClearToEol();
void ClearRows(uint8_t first, uint8_t last);
void GetCursorPos(uint8_t& row, uint8_t& column);  // 1-based
uint8_t WaitKey();
uint8_t InputChar(std::string_view allowed);
void ShowFile(std::string_view baseName);

// EXITINFO.BBS (door/exitinfo.cpp).
void ReadExitInfo();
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
