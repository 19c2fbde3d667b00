// An independent terminal agrees with the sysop's mirror: the bytes an ANSI
// caller receives, fed to libvterm, give the same characters and colours on
// rows 1 to 23 as the door's own screen, drawn by its console in a tmux
// pane, at every prompt of the golden ANSI run.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bulletin_system.h"
#include "caller_terminal.h"
#include "cp437.h"
#include "tmux.h"

namespace {

// Rows 1 to 23 of the pane and of a terminal fed with everything the caller
// has received agree; the console draws before every wait and the pane shows
// it a moment later, so the pane is read until it agrees or time is up.
bool SameScreens(TmuxSession& tmux, DoorRun& door, const std::string& where) {
  CallerTerminal caller;
  caller.Feed(door.Received());
  auto differing = [&](const TmuxSession::Screen& pane) {
    std::vector<int> rows;
    for (int row = 1; row <= 23; ++row) {
      if (!(PaneRow(pane, row) == caller.Row(row))) rows.push_back(row);
    }
    return rows;
  };
  if (tmux.WaitUntil([&] { return differing(tmux.CaptureCells()).empty(); }, 5000)) return true;
  const TmuxSession::Screen pane = tmux.CaptureCells();
  for (int row : differing(pane)) {
    ADD_FAILURE() << where << ", row " << row << "\n  mirror: " << Describe(PaneRow(pane, row))
                  << "\n  caller: " << Describe(caller.Row(row));
  }
  return false;
}

TEST(BulletinTerminal, CallerScreenMatchesTheSysopsMirror) {
  TmuxSession tmux("exec sleep 600");
  const std::string tty = tmux.Format("#{pane_tty}");
  ASSERT_FALSE(tty.empty());

  BulletinSystem system;
  system.ExtraEnv = {{"HX_CONSOLE", tty}, {"TERM", "tmux-256color"}};
  system.Write();
  DoorRun door(system.Options());
  ASSERT_TRUE(door.Started());

  std::string mismatch;
  const int prompts = PlayScript(
      door, "ansi_full.script",
      [&](int prompt) { return SameScreens(tmux, door, "prompt " + std::to_string(prompt)); }, mismatch);
  EXPECT_EQ(mismatch, "");
  EXPECT_EQ(prompts, 5);
  EXPECT_EQ(door.Wait(), 0);
}

// A caller of 24 lines puts the frame row on row 23, the last row of the
// local window: drawing its column 80 must not scroll the sysop's screen,
// neither at start nor when the frame comes back after the greeting screen.
TEST(BulletinTerminal, FrameOnTheLastLocalRowScrollsNothing) {
  TmuxSession tmux("exec sleep 600");
  const std::string tty = tmux.Format("#{pane_tty}");
  ASSERT_FALSE(tty.empty());

  BulletinSystem system;
  system.Caller.ScreenLength = 24;
  system.ExtraEnv = {{"HX_CONSOLE", tty}, {"TERM", "tmux-256color"}};
  system.Write();
  DoorRun door(system.Options());
  ASSERT_TRUE(door.WaitFor("Press a key  \x1b[23;76H")) << Escaped(door.Received());
  ASSERT_TRUE(SameScreens(tmux, door, "section end"));
  const std::vector<std::string> pane = tmux.Capture();
  EXPECT_EQ(pane[0], Cp437ToUtf8(std::string(80, '\xCD')));
  EXPECT_NE(pane[22].find(" Heraldix 2.1 "), std::string::npos) << pane[22];
  EXPECT_NE(pane[22].find("Press a key"), std::string::npos) << pane[22];
  door.Send("w");  // W is no Pause key: the door keeps waiting
  door.Send("\x1b");
  ASSERT_TRUE(door.WaitFor("\x1b[2J\x1b[1;35mHappy birthday"));
  // The first news item fits its page and ends with the Pause prompt.
  ASSERT_TRUE(door.WaitFor("Last line.\r\n\x1b[23;40H\x1b[0;34;40m" + std::string(22, '\xCD') +
                           "\xB3 \x1b[1;33;44mPress a key  \x1b[23;76H"))
      << Escaped(door.Received());
  ASSERT_TRUE(SameScreens(tmux, door, "first news item"));
  EXPECT_EQ(tmux.Capture()[0], Cp437ToUtf8(std::string(80, '\xCD')));
  door.HangUp();
  EXPECT_EQ(door.Wait(), 0);
}

}  // namespace
