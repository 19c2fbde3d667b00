// The caller's inactivity limit of the real door, HX_IDLE_MINUTES, on a
// clock that runs thirty times fast (a minute of the door's in two seconds):
// a prompt left alone ends the call, keys keep it, 0 turns the limit off.
#include <gtest/gtest.h>

#include <chrono>

#include "bulletin_system.h"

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
