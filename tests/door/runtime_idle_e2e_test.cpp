// The caller's inactivity limit of the real door, HX_IDLE_MINUTES, on a
// clock that runs thirty times fast (a minute of the door's in two seconds):
// a prompt left alone ends the call, keys keep it, 0 turns the limit off.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "bulletin_system.h"
#include "tick_clock.h"
#include "tmux.h"

namespace {

const std::string IdleLine = "No key for too long, call ended... ";
const std::string TimeUp = "Time limit exceed... ";

TEST(DoorIdle, APromptLeftAloneEndsTheCallAndKeysOrZeroKeepIt) {
  struct Case {
    const char* name;
    const char* limit;
    bool keys;              // the caller presses a key the prompt does not take, again and again
    const std::string& end;  // what the caller is told last
  };
  const Case kCases[] = {
      {"left alone for the limit", "1", false, IdleLine},
      {"keys before the limit keep the call until its time is up", "2", true, TimeUp},
      {"0 turns the limit off", "0", false, TimeUp},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    BulletinSystem system;
    system.Config.NewsOn = system.Config.InboundOn = 0;
    system.FakeTime = "2026-07-07 14:30:05 x30";
    system.ExtraEnv = {{"HX_IDLE_MINUTES", c.limit}};
    system.Write();
    DoorRun::Options options = system.Options();
    options.Args[2] = "3";  // three minutes left: the time limit comes after three minute events
    DoorRun door(options);
    ASSERT_TRUE(door.WaitFor("Press a key"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!door.WaitFor(c.end, 100) && std::chrono::steady_clock::now() < deadline) {
      if (c.keys) door.Send("#");
    }
    EXPECT_EQ(door.Wait(), 0);
    const std::string& received = door.Received();
    EXPECT_NE(received.find(c.end), std::string::npos) << Escaped(received);
    // Said on a cleared screen with the cursor home, as every clear is.
    EXPECT_NE(received.find("\x1b[2J\x1b[H\x1b[1;31m" + c.end), std::string::npos) << Escaped(received);
    EXPECT_EQ(received.find(c.end == IdleLine ? TimeUp : IdleLine), std::string::npos) << Escaped(received);
  }
}

// The limit counts whole minutes since the last key of either side, not
// the door's minute events: on a clock ten times fast, with a minute event
// 45 s after the start, a limit of 1 ends a call left alone 60 to 120 s
// after the prompt came, and a key 40 s in, the caller's or the sysop's,
// keeps the call a whole minute more.
enum class IdleKey { None, Caller, Sysop };

class IdleMinutesSinceTheLastKey : public ::testing::TestWithParam<IdleKey> {};

TEST_P(IdleMinutesSinceTheLastKey, EndTheCallBetweenOneAndTwoMinutesAfterIt) {
  using Clock = std::chrono::steady_clock;
  constexpr int Speed = 10;
  // Fake seconds since a moment of the test's, on the door's clock.
  const auto fakeSince = [](Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count() * Speed;
  };
  const int64_t second = MicrosAtTicks(1092 * 871) / 1000000 - 45;  // the event about 14:30:41
  char start[48];
  std::snprintf(start, sizeof start, "2026-07-07 %02d:%02d:%02d x%d", static_cast<int>(second / 3600),
                static_cast<int>(second / 60 % 60), static_cast<int>(second % 60), Speed);
  TmuxSession pane("exec sleep 600");
  BulletinSystem system;
  system.Config.NewsOn = system.Config.InboundOn = 0;
  system.FakeTime = start;
  system.ExtraEnv = {{"HX_IDLE_MINUTES", "1"}, {"HX_CONSOLE", pane.Format("#{pane_tty}")}, {"TERM", "tmux-256color"}};
  system.Write();
  DoorRun door(system.Options());
  ASSERT_TRUE(door.WaitFor("Press a key"));
  Clock::time_point last = Clock::now();
  if (GetParam() != IdleKey::None) {
    ASSERT_FALSE(door.WaitFor(IdleLine, 40000 / Speed)) << "ended " << fakeSince(last) << " s in";
    last = Clock::now();
    if (GetParam() == IdleKey::Caller) door.Send("#");  // no key of the prompt's
    else pane.SendKeys({"F1"});
  }
  // The door saw the prompt before the test did: a second of the test's
  // lateness is allowed for.
  const double earliest = GetParam() == IdleKey::None ? 60 - Speed : 60;
  ASSERT_FALSE(door.WaitFor(IdleLine, static_cast<int>(earliest * 1000 / Speed) - 10))
      << "ended " << fakeSince(last) << " s after the last key";
  EXPECT_TRUE(door.WaitFor(IdleLine, 120 * 1000 / Speed)) << Escaped(door.Received());
  EXPECT_LT(fakeSince(last), 120);
  EXPECT_EQ(door.Wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(DoorIdle, IdleMinutesSinceTheLastKey,
                         ::testing::Values(IdleKey::None, IdleKey::Caller, IdleKey::Sysop),
                         [](const auto& info) {
                           return info.param == IdleKey::None     ? "NoKey"
                                  : info.param == IdleKey::Caller ? "CallersKey"
                                                                  : "SysopsKey";
                         });

// A limit that is not a number is not taken silently for another one.
TEST(DoorIdle, ALimitThatIsNotANumberIsSaidAndTheDefaultHolds) {
  QuietSystem system;
  system.ExtraEnv = {{"HX_IDLE_MINUTES", "off"}};
  system.Write();
  DoorRun door(system.Options());
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_EQ(door.Messages(), "Heraldix: HX_IDLE_MINUTES is not a whole number of minutes; the limit is 10\n");
}

}  // namespace
