// The door end to end, as the caller receives it byte for byte: the frame,
// the date line, the quote, the birthday list with its page break and the
// greeting screen, two news items with codes and a page break, both prompt
// kinds, the stop key and No. The expected bytes are the scripts in
// fixtures/bulletins, written from the screen rules.
#include <gtest/gtest.h>

#include "bulletin_system.h"

namespace {

// Plays the caller of a script: at each key point everything so far must
// have arrived, exactly; at the end the door has ended with exit code 0.
void PlayScript(DoorRun& door, std::string_view script) {
  std::string expected;
  for (const ScriptStep& step : LoadScript(script)) {
    expected += step.Expect;
    if (step.Keys.empty()) break;
    door.WaitFor(expected);
    ASSERT_TRUE(door.Received() == expected) << FirstDifference(door.Received(), expected);
    door.Send(step.Keys);
  }
  ASSERT_EQ(door.Wait(), 0) << door.Stderr();
  EXPECT_TRUE(door.Received() == expected) << FirstDifference(door.Received(), expected);
}

TEST(BulletinGolden, CallerRuns) {
  struct Case { const char* script; bool ansi; };
  const Case kCases[] = {
      {"ansi_full.script", true},
      {"ansi_stop.script", true},
      {"ansi_no.script", true},
      {"plain_full.script", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.script);
    BulletinSystem system;
    system.Caller.Ansi = c.ansi;
    system.Write();
    DoorRun door(system.Options());
    ASSERT_TRUE(door.Started());
    PlayScript(door, c.script);
  }
}

}  // namespace
