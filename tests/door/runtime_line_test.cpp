// The caller line under the door: telnet framing, carrier loss and the
// signals, each ending the door the way the DOS door ended (death tests:
// the door ends its own process).
#include <pty.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <thread>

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

// What a UTF-8 caller's terminal gets: each byte that a PC screen draws as
// a glyph as the UTF-8 of that glyph, the controls a terminal acts on and
// every control sequence as they are; over telnet the same bytes (UTF-8
// holds no byte 255 to double).
TEST_F(LineTest, Utf8CallerGetsEachGlyphAsItsUtf8) {
  struct Case {
    const char* name;
    std::string door;
    std::string wire;
  };
  const Case kCases[] = {
      {"frame characters", "\xC9\xCD\xBB\xB3\xB0\xDB", "╔═╗│░█"},
      {"letters of a name", "Ren\x82 M\x81ller, \x9B" "1", "René Müller, ¢1"},
      {"controls a terminal acts on", std::string("a\0\x07\x08\t\x0c\r", 7), std::string("a\0\x07\x08\t\x0c\n\r", 8)},
      {"control bytes the PC draws", "\x01\x0b\x0e\x18\x1a\x1f\x7f", "☺♂♫↑→▼⌂"},
      {"a colour sequence", "\x1b[1;33;44m\xFE\x1b[0m", "\x1b[1;33;44m■\x1b[0m"},
      {"byte 255, a no-break space", "\xFF", "\xC2\xA0"},
      {"a long run", std::string(200, '\xC4') + "x", []() { std::string s; for (int i = 0; i < 200; ++i) s += "─"; return s + "x"; }()},
      {"glyph bytes inside long ASCII text", "Heraldix\x7F" "bulletin\x01" "door 123\x1F" "4567 ~ \x9C!",
       "Heraldix⌂bulletin☺door 123▼4567 ~ £!"},
  };
  for (bool telnet : {false, true}) {
    Start(telnet);
    Machine.Line->SetCharset(CallerLine::Charset::Utf8);
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + (telnet ? ", telnet" : ""));
      PutString(c.door);
      EXPECT_EQ(Received(), c.wire);
    }
  }
}

// More than the socket takes at once: the wire is written in short writes
// while the door fills its buffer again, and every byte arrives in order.
TEST_F(LineTest, Utf8CallerGetsALongOutputWholeAndInOrder) {
  Machine.Line->SetCharset(CallerLine::Charset::Utf8);
  std::string door, expected;
  for (int i = 0; door.size() < (1 << 20); ++i) {
    std::string line = "\x1b[1;3" + std::to_string(i % 8) + "m" + std::to_string(i) + " \xCD\xB3\x82\xB0";
    door += line + "\r";
    expected += "\x1b[1;3" + std::to_string(i % 8) + "m" + std::to_string(i) + " ═│é░\n\r";
  }
  std::string got;
  std::thread reader([&got, this] {
    char buffer[65536];
    for (;;) {
      ssize_t n = recv(caller_, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
  });
  for (size_t at = 0; at < door.size(); at += 255) PutString(std::string_view(door).substr(at, 255));
  Machine.Pump->DrainLine();
  shutdown(Machine.Line->OutDescriptor(), SHUT_WR);
  reader.join();
  EXPECT_TRUE(got == expected) << got.size() << " bytes of " << expected.size();
}

// What a UTF-8 caller types reaches the door as code page 437: a character
// with a form there as that byte, any other dropped, and a malformed or
// overlong sequence dropped without the good character after it. Fed
// whole, a byte at a time (each character split across reads), and over
// telnet with a negotiation inside a character.
TEST_F(LineTest, Utf8CallerTypesCodePage437) {
  struct Case {
    const char* name;
    std::string typed;
    std::string keys;
  };
  const Case kCases[] = {
      {"letters", "Caf\xC3\xA9 \xC3\x84", "Caf\x82 \x8E"},
      {"a line character and a look-alike", "\xE2\x94\x80\xCE\xB2", "\xC4\xE1"},
      {"no form in code page 437", "a\xE2\x82\xAC" "b\xF0\x9F\x98\x80" "c", "abc"},
      {"a broken sequence keeps the next character", "\xC3" "A\xE2\x94" "B", "AB"},
      {"a lone continuation byte", "\xA9x", "x"},
      {"overlong forms and a surrogate", "\xC0\xAF" "\xE0\x80\xAF" "\xED\xA0\x80" "d", "d"},
      {"cut off by a line end", "\xE2\x94\r", "\r"},
  };
  for (bool telnet : {false, true}) {
    for (bool byteAtATime : {false, true}) {
      for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.name) + (telnet ? ", telnet" : "") + (byteAtATime ? ", a byte at a time" : ""));
        Start(telnet);
        Machine.Line->SetCharset(CallerLine::Charset::Utf8);
        std::string typed = c.typed;
        // IAC WILL ECHO between the two bytes of "é": not the caller's text.
        if (telnet) typed = "\xC3\xFF\xFB\x01\xA9" + typed;
        if (byteAtATime) {
          for (char ch : typed) {
            CallerTypes(std::string_view(&ch, 1));
            Machine.Pump->Wait();
          }
        } else {
          CallerTypes(typed);
        }
        std::string keys;
        for (size_t i = 0; i < c.keys.size() + (telnet ? 1 : 0); ++i) keys += static_cast<char>(FossilReadChar());
        EXPECT_EQ(keys, (telnet ? "\x82" : "") + c.keys);
        EXPECT_FALSE(CallerKeyWaiting());
      }
    }
  }
}

// HX_CHARSET=auto: keys the caller typed while the door waited for the
// terminal's answer stay, read in the set that the answer chose; the
// answer itself is no key.
TEST_F(LineTest, KeysAroundTheCharsetAnswerStay) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  const std::string typed = "\xC3\xA9\x1b[3;2Rx";
  ASSERT_EQ(send(fds[0], typed.data(), typed.size(), 0), static_cast<ssize_t>(typed.size()));
  setenv("HX_LINE", ("fd:" + std::to_string(fds[1])).c_str(), 1);
  setenv("HX_CHARSET", "auto", 1);
  FossilOpen();
  unsetenv("HX_LINE");
  unsetenv("HX_CHARSET");
  EXPECT_EQ(Machine.Line->LineCharset(), CallerLine::Charset::Utf8);
  EXPECT_EQ(FossilReadChar(), 0x82);
  EXPECT_EQ(FossilReadChar(), 'x');
  EXPECT_FALSE(CallerKeyWaiting());
  char probe[64];
  EXPECT_EQ(std::string(probe, static_cast<size_t>(recv(fds[0], probe, sizeof probe, MSG_DONTWAIT))),
            "\r\xC3\xA9\x1b[6n\r\x1b[K");
  close(fds[0]);
}

// A terminal that answers after the door stopped waiting (a second): the
// door goes on in code page 437 and the late answer is no key either.
TEST_F(LineTest, ALateCharsetAnswerIsNoKey) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  setenv("HX_LINE", ("fd:" + std::to_string(fds[1])).c_str(), 1);
  setenv("HX_CHARSET", "auto", 1);
  FossilOpen();
  unsetenv("HX_LINE");
  unsetenv("HX_CHARSET");
  EXPECT_EQ(Machine.Line->LineCharset(), CallerLine::Charset::Cp437);
  const std::string typed = "a\x1b[12;2R\x82";
  ASSERT_EQ(send(fds[0], typed.data(), typed.size(), 0), static_cast<ssize_t>(typed.size()));
  EXPECT_EQ(FossilReadChar(), 'a');
  EXPECT_EQ(FossilReadChar(), 0x82);
  // Only the one answer: a second is the caller's.
  ASSERT_EQ(send(fds[0], "\x1b[1;2R", 6, 0), 6);
  EXPECT_EQ(FossilReadChar(), 27);
  close(fds[0]);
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
  Start(false, 0);
  Door.MinutesLeft = 31;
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
