// The door's routines in this process, over a real caller line: a socket
// pair whose far end the test reads and writes as the caller, a headless
// console whose keys the test pushes, and the real local text screen.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>

#include "caller_line.h"
#include "console.h"
#include "door.h"
#include "door_run.h"
#include "event_pump.h"
#include "scratch_directory.h"
#include "text_screen.h"
#include "tick_clock.h"

// The wall clock stands where it was when the test began, so the timer
// handler counts no minute off in the middle of a test; the pump's waits
// run on the real monotonic clock.
class StillWallClock final : public PumpClock {
 public:
  LocalClock Wall() override { return wall_; }
  int64_t Millis() override { return MonotonicMillis(); }

 private:
  LocalClock wall_ = ReadLocalClock();
};

class DoorFixture : public ::testing::Test {
 protected:
  // A started door, as main's flow leaves it before the bulletins: remote
  // (port 1, 2400 bits/s), the caller of MakeExitInfo (ANSI) in EXITINFO.BBS, 30 minutes left.
  void SetUp() override {
    oldDirectory_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.Path());
    Start(false);
  }
  void TearDown() override {
    ShutDownMachine();
    if (caller_ >= 0) close(caller_);
    std::filesystem::current_path(oldDirectory_);
  }

  // Port 0 is local mode; the socket stays attached, so a test sees that
  // the door neither writes to it nor reads from it.
  void Start(bool telnet, uint16_t port = 1) {
    if (Machine.Pump) ShutDownMachine();
    if (caller_ >= 0) close(caller_);
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    caller_ = fds[0];
    StartMachine({.Port = port, .Baud = 2400, .RestTime = 30, .Node = 0},
                 {.LocalConsole = MakeHeadlessConsole(),
                  .Line = std::make_unique<CallerLine>(fds[1], fds[1], true, telnet, "test"),
                  .Clock = &clock_});
    dir_.Write("EXITINFO.BBS", MakeExitInfo());
    ReadExitInfo();
    StartCall();
  }

  // What the caller has received since the last call (the line drained first).
  std::string Received() {
    Machine.Pump->DrainLine();
    std::string bytes;
    char buffer[65536];
    for (;;) {
      ssize_t n = recv(caller_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) break;
      bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
  }
  void CallerTypes(std::string_view bytes) {
    ASSERT_EQ(send(caller_, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  }
  void CallerHangsUp() {
    close(caller_);
    caller_ = -1;
  }
  void SysopTypes(PcKey key) { static_cast<HeadlessConsole*>(Machine.LocalConsole.get())->PushKey(key); }
  TextScreen& Screen() { return *Machine.Screen; }

  ScratchDirectory dir_;
  StillWallClock clock_;
  int caller_ = -1;
  std::filesystem::path oldDirectory_;
};
