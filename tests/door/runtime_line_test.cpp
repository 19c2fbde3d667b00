// The caller line under the door: telnet framing, carrier loss and the
// signals, each ending the door the way the DOS door ended (death tests:
// the door ends its own process).
#include <pty.h>
#include <signal.h>

#include <fstream>

#include "door_run.h"
#include "runtime_fixture.h"

namespace {

using namespace std::string_literals;
using LineTest = DoorFixture;

TEST_F(LineTest, TelnetCallerGetsTheSameKeysAsACleanOne) {
  // The same keys, once clean and once wrapped in telnet: negotiations, a
  // sub-negotiation, IAC IAC (a data byte 255, not an accepted key), CR NUL
  // and CR LF. Fed whole, then one byte at a time.
  const std::string clean = "ab\rc\r";
  const std::string telnet =
      "\xFF\xFB\x18" "a\xFF\xFA\x18\x00xterm\xFF\xF0" "b\xFF\xFF\r\x00" "\xFF\xFD\x01" "c\r\n"s;
  for (bool byteAtATime : {false, true}) {
    SCOPED_TRACE(byteAtATime ? "a byte at a time" : "whole");
    for (bool useTelnet : {false, true}) {
      Start(useTelnet);
      std::string keys;
      const std::string& input = useTelnet ? telnet : clean;
      if (byteAtATime) {
        for (char c : input) {
          CallerTypes(std::string_view(&c, 1));
          Machine.Pump->Wait();
        }
      } else {
        CallerTypes(input);
      }
      for (int i = 0; i < 5; ++i) keys += static_cast<char>(WaitKey());
      EXPECT_EQ(keys, clean) << (useTelnet ? "telnet" : "clean");
      EXPECT_FALSE(CallerKeyWaiting());
    }
  }
}

TEST_F(LineTest, TelnetDoublesByte255AndRefusesUnknownOptions) {
  Start(true);
  PutString("\xFF" "A\xFF");
  EXPECT_EQ(Received(), "\xFF\xFF" "A\xFF\xFF");
  // A client that offers terminal type is refused; the data around it stays.
  CallerTypes("\xFF\xFB\x18z");
  EXPECT_EQ(WaitKey(), 'z');
  EXPECT_EQ(Received(), "\xFF\xFE\x18");  // IAC DONT TTYPE
}

TEST_F(LineTest, PlainLinePassesEveryByteUnchanged) {
  PutString("\xFF\r");
  EXPECT_EQ(Received(), "\xFF\n\r");
  CallerTypes(std::string("\r\0", 2));
  EXPECT_EQ(WaitKey(), 13);
  EXPECT_EQ(WaitKey(), 0);  // NUL is an accepted key on a plain line
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A door waiting at a key when the call ends: exit code 0 and EXITINFO.BBS
// written back (the sysop's one minute given shows in the used-minutes word).
class CallEndTest : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    dir_.Write("EXITINFO.BBS", MakeExitInfo());
    ReadExitInfo();
    Door.DoorStarted = true;
    Door.MinutesLeft = 31;  // the sysop gave a minute
  }
  void ExpectWrittenBack() {
    std::string expected = MakeExitInfo({.UsedMinutes = 11});
    EXPECT_EQ(ReadFile(dir_ / "EXITINFO.BBS"), expected);
  }
};

TEST_F(CallEndTest, CarrierLossWhileWaiting) {
  CallerHangsUp();
  EXPECT_EXIT(WaitKey(), ::testing::ExitedWithCode(0), "");
  ExpectWrittenBack();
}

TEST_F(CallEndTest, HangupSignalWhileWaiting) {
  EXPECT_EXIT(
      {
        kill(getpid(), SIGHUP);
        WaitKey();
      },
      ::testing::ExitedWithCode(0), "");
  ExpectWrittenBack();
}

TEST_F(CallEndTest, TerminationWhileWaitingInLocalMode) {
  Door.FossilPort = -1;
  Door.PortParam = 0;
  EXPECT_EXIT(
      {
        kill(getpid(), SIGTERM);
        WaitKey();
      },
      ::testing::ExitedWithCode(0), "");
  ExpectWrittenBack();
}

TEST_F(CallEndTest, TerminationWhileBlockedOnACallerWhoReadsNothing) {
  EXPECT_EXIT(
      {
        // Far more than the socket takes: the door waits for room until the signal.
        signal(SIGALRM, [](int) { raise(SIGTERM); });
        alarm(1);
        std::string block(250, 'x');
        for (;;) PutString(block);
      },
      ::testing::ExitedWithCode(0), "");
  ExpectWrittenBack();
}

TEST_F(CallEndTest, TerminationWhileBlockedOnATerminalThatReadsNothing) {
  // A tty line blocks in write() when its reader stops, as a serial port does.
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  AttachCallerLine(std::make_unique<CallerLine>(slave, slave, true, false, "pty"));
  EXPECT_EXIT(
      {
        signal(SIGALRM, [](int) { raise(SIGTERM); });
        alarm(1);
        std::string block(250, 'x');
        for (;;) PutString(block);
      },
      ::testing::ExitedWithCode(0), "");
  close(master);
  ExpectWrittenBack();
}

TEST_F(CallEndTest, TimeLimitWhileWaitingShowsTheMessageToTheCaller) {
  Door.MinutesLeft = 0;
  Door.MinutesAtStart = 0;
  EXPECT_EXIT(WaitKey(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(Received(), "\x1b[2J\x1b[H\x1b[1;31mTime limit exceed... \n\r\x1b[0m");
  EXPECT_EQ(ReadFile(dir_ / "EXITINFO.BBS"), MakeExitInfo());
}

}  // namespace
