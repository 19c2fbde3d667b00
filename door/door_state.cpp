/*
 * Holds the door's globals; the reset zeroes both records but leaves Machine and the parts it owns
 * standing.
 */
#include "door_state.h"

#include <cstring>

#include "ansi.h"
#include "caller_line.h"
#include "console.h"
#include "event_pump.h"
#include "text_screen.h"
#include "watch_server.h"

DoorState Door;
ConfigRecord Config;
DoorMachine Machine;

void ResetDoorState() {
  std::memset(&Door, 0, sizeof Door);
  std::memset(&Config, 0, sizeof Config);
}
