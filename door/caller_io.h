// The per-run parts of the FOSSIL routines and of CheckCaller, inline: every
// run of output runs them, so the common case (carrier up, nothing
// requested) must cost a few loads. Internal to door/fossil.cpp, door/caller_checks.cpp and
// door/output.cpp.
#pragma once

#include "caller_line.h"
#include "door.h"
#include "event_pump.h"

namespace caller_io {

inline bool LocalMode() { return Machine.LocalMode; }

inline bool Carrier() { return !LocalMode() && (!Machine.Line || Machine.Line->Carrier()); }

// CheckCaller's tests with nothing to do: the pump had its moment and no
// test holds.
inline bool NothingToCheck() {
  const EventPump& pump = *Machine.Pump;
  return (LocalMode() || Carrier()) && !pump.HangupSignalled() && !pump.TerminateSignalled() &&
         !(Door.MinutesLeft == 0 && Door.DoorStarted) && !Door.ChatRequested && !Door.HangupRequested &&
         !Door.ShellRequested;
}

// Before a run of bytes: the pump's moment, then CheckCaller if a test holds.
inline void Check(size_t bytes) {
  Machine.Pump->Service(bytes);
  if (!NothingToCheck()) CheckCaller();
}

}  // namespace caller_io
