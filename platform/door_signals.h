// Signals of a door: SIGPIPE is ignored (a write to a gone caller is
// carrier loss, seen by the line); SIGHUP is carrier loss; SIGTERM and
// SIGINT end the door at once the way a lost carrier does; SIGXFSZ is
// ignored, so a write past the file-size limit fails as an error. The handlers
// only record the signal and wake the event pump through a pipe. On a
// fatal signal (a crash, or any other signal whose default ends the
// program) the registered restorers put the terminals back first.
#pragma once

enum class PendingSignal : unsigned char { None = 0, Hangup = 1, Terminate = 2 };

// Installs the handlers once; later calls do nothing.
void InstallDoorSignals();
// Readable when a signal arrived since the last TakeSignals (-1 before install).
int SignalDescriptor();
// The signals recorded since the last call (Terminate wins over Hangup), and
// whether a termination was ever recorded.
PendingSignal TakeSignals();
bool TerminationSignalled();

// Up to four functions run (async-signal-safe ones only) before a fatal
// signal ends the program: terminal modes back as found.
void AddFatalSignalRestorer(void (*restore)());
