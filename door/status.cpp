// Placeholder until the sysop's status line lands: the hooks only keep their flags.
#include "console.h"
#include "door.h"

void HookTimer() { Door.TimerHooked = true; }
void UnhookTimer() { Door.TimerHooked = false; }
void HookKeyboard() { Door.KeyboardHooked = true; }
void UnhookKeyboard() { Door.KeyboardHooked = false; }
void ShowStatusPage() {}
void ShowCreditPage() {}
void ShowUserPage() {}
void ShowCallPage() {}
void ShowTransferPage() {}
void ShowHelpPage() {}
void ShowBlankPage() {}
void TimerTickHandler(uint32_t) {}
bool KeyboardHandler(const PcKey&) { return false; }
