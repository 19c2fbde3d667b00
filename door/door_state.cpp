#include "door_state.h"

#include <cstring>

DoorState Door;
ConfigRecord Config;
DoorMachine Machine;

void ResetDoorState() {
  std::memset(&Door, 0, sizeof Door);
  std::memset(&Config, 0, sizeof Config);
}
