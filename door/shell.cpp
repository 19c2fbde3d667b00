// Placeholder until the sysop shell lands.
#include "door.h"

void DosShell() { Door.ShellRequested = false; }
