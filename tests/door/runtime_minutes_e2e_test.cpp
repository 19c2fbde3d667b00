// The used-minutes word of EXITINFO.BBS end to end: the real door waits at
// the Pause of its birthday list with its console in a tmux pane of 80 x 25
// and the caller on a socket pair; the sysop gives and takes minutes with
// the arrow keys, the minute tick may take one, and the caller leaves.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bulletin_records.h"
#include "door_run.h"
#include "scratch_directory.h"
#include "tick_clock.h"
#include "tmux.h"
#include "gtest/gtest.h"

namespace {

int16_t UsedMinutes(const std::string& image) {
  return static_cast<int16_t>(static_cast<uint8_t>(image[721]) | static_cast<uint8_t>(image[722]) << 8);
}

// "2026-12-22 hh:mm:ss" for a second of the day.
std::string FakeClock(int64_t secondOfDay) {
  char text[32];
  std::snprintf(text, sizeof text, "2026-12-22 %02d:%02d:%02d", static_cast<int>(secondOfDay / 3600),
                static_cast<int>(secondOfDay / 60 % 60), static_cast<int>(secondOfDay % 60));
  return text;
}

struct MinutesCase {
  const char* name;
  int secondsBeforeCrossing;  // where the fake clock starts
  int minutesAfterTick;       // the status line's Time once the tick has passed (0: no tick)
  int minutesAfterKeys;       // ... and once the arrows are pressed
};

// RestTime 30. Up twice and Down once give one minute: the word goes down by
// one. A counted minute is no change of the sysop's: it leaves the word alone.
const MinutesCase kMinutesCases[] = {
    {"ArrowsOnly", 40, 0, 31},
    {"ArrowsAfterAMinuteTick", 3, 29, 30},
};

class UsedMinutesTest : public ::testing::TestWithParam<MinutesCase> {};

TEST_P(UsedMinutesTest, WordMovesByTheSysopsNetChangeOnly) {
  const MinutesCase& c = GetParam();
  ScratchDirectory system;
  const std::string exitInfo = MakeExitInfo();  // 12 minutes used
  system.Write("EXITINFO.BBS", exitInfo);
  WriteBirthdayPauseSystem(system);

  const int64_t crossing = MicrosAtTicks(1092 * 721) / 1000000;  // about 12:00:44
  TmuxSession pane("exec sleep 600");
  DoorRun door({.Args = {"1", "2400", "30", "1"},
                .Env = {{"HERALDIX", system.Path().string()},
                        {"HX_CONSOLE", pane.Format("#{pane_tty}")},
                        {"TERM", "tmux-256color"}},
                .WorkDir = system.Path().string(),
                .FakeTime = FakeClock(crossing - c.secondsBeforeCrossing)});
  ASSERT_TRUE(door.WaitFor("Pause  ")) << door.Received();
  auto statusShows = [&](int minutes) {
    const std::string time = "Time: " + std::to_string(minutes) + " ";
    return pane.WaitUntil([&] { return pane.Capture()[24].find(time) != std::string::npos; });
  };
  // The tick comes about three seconds after the start: wait for it, not for
  // the first drawing, which a slow start may not show.
  ASSERT_TRUE(statusShows(c.minutesAfterTick != 0 ? c.minutesAfterTick : 30)) << pane.CaptureText();

  pane.SendKeys({"Up", "Up", "Down"});
  ASSERT_TRUE(statusShows(c.minutesAfterKeys)) << pane.CaptureText();
  door.Send("\r");
  EXPECT_EQ(door.Wait(), 0);

  std::string after = system.Read("EXITINFO.BBS");
  EXPECT_EQ(UsedMinutes(after), 12 - 1);
  // Every other byte as the BBS wrote it.
  after[721] = exitInfo[721];
  after[722] = exitInfo[722];
  EXPECT_EQ(after, exitInfo);
}

INSTANTIATE_TEST_SUITE_P(Door, UsedMinutesTest, ::testing::ValuesIn(kMinutesCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
