#include "door_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "data_file.h"

namespace {

// Signal handlers can only reach static state; these are the door's only
// statics outside its records, set once and never reset.
int wakePipe[2] = {-1, -1};
volatile sig_atomic_t hangupSeen = 0;
volatile sig_atomic_t terminateSeen = 0;
volatile sig_atomic_t terminatedEver = 0;
void (*restorers[4])() = {};
std::atomic<int> restorerCount{0};

void Wake() {
  if (wakePipe[1] >= 0) {
    char byte = 1;
    ssize_t ignored = write(wakePipe[1], &byte, 1);
    (void)ignored;
  }
}

void OnHangup(int) {
  hangupSeen = 1;
  Wake();
}

void OnTerminate(int) {
  terminateSeen = 1;
  terminatedEver = 1;
  Wake();
}

void OnFatal(int signal) {
  int n = restorerCount.load();
  for (int i = 0; i < n; ++i) restorers[i]();
  ::signal(signal, SIG_DFL);
  raise(signal);
}

void Handle(int signal, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;  // no SA_RESTART: a blocked write returns at once
  sigaction(signal, &action, nullptr);
}

}  // namespace

void InstallDoorSignals() {
  if (wakePipe[0] >= 0) return;
  if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = wakePipe[1] = -1;
  Handle(SIGPIPE, SIG_IGN, 0);
  Handle(SIGHUP, OnHangup, 0);
  Handle(SIGTERM, OnTerminate, 0);
  Handle(SIGINT, OnTerminate, 0);
  LetWritesFailPastTheSizeLimit();
  // Every other signal whose default ends the program puts the terminals back first.
  for (int fatal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU,
                    SIGSYS}) {
    Handle(fatal, OnFatal, SA_RESETHAND);
  }
}

int SignalDescriptor() { return wakePipe[0]; }

PendingSignal TakeSignals() {
  if (wakePipe[0] >= 0) {
    char buffer[64];
    while (read(wakePipe[0], buffer, sizeof buffer) > 0) {
    }
  }
  PendingSignal result = PendingSignal::None;
  if (hangupSeen) result = PendingSignal::Hangup;
  if (terminateSeen) result = PendingSignal::Terminate;
  hangupSeen = 0;
  terminateSeen = 0;
  return result;
}

bool TerminationSignalled() { return terminatedEver != 0; }

void AddFatalSignalRestorer(void (*restore)()) {
  int n = restorerCount.load();
  if (n >= 4) return;
  restorers[n] = restore;
  restorerCount.store(n + 1);
}
