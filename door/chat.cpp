// Placeholder until the sysop chat lands.
#include "door.h"

void SysopChat() { Door.ChatRequested = false; }
