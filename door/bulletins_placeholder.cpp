// Placeholder until the bulletins land; each routine moves to its own file.
#include "door.h"

void DrawFrame() {}
void ShowDateLine() {}
void DrawRule() {}
void PausePrompt() {}
void ContinuePrompt() {}
void ShowQuote() {}
void ShowQuoteAndBirthdays() {}
void ShowNews() {}
void LogCallToMailer() {}
