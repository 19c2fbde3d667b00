// The status pages on a text screen, the minute tick and the hot keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "caller_line.h"
#include "console.h"
#include "door.h"
#include "door_run.h"
#include "status_page.h"
#include "text_screen.h"

namespace {

// An 80-column row with each text written at its column (1-based); a later
// text overwrites an earlier one.
std::string Row(const std::vector<std::pair<int, std::string>>& texts) {
  std::string row(80, ' ');
  for (const auto& [column, text] : texts) row.replace(column - 1, text.size(), text);
  return row.substr(0, 80);
}

class StatusTest : public ::testing::Test {
 protected:
  // The machine first, from the command line: the pages draw on its screen.
  StatusTest() : screen(StartedScreen()) {}
  static TextScreen& StartedScreen() {
    StartMachine({.Port = 1, .Baud = 2400, .RestTime = 45, .Node = 1}, {.LocalConsole = MakeHeadlessConsole()});
    return *Machine.Screen;
  }
  void SetUp() override {
    // The caller of MakeExitInfo; every other byte of the record carries a
    // pattern: only the named fields may show.
    TakeExitInfo(WithCallHistory(MakeExitInfoRecord(), -9001));
    Door.CallerAge = 66;  // whatever today's date
    StartCall();
  }
  void TearDown() override { ShutDownMachine(); }

  void ExpectRows(const std::string& row24, const std::string& row25, uint8_t attr) {
    EXPECT_EQ(screen.RowText(24), row24);
    EXPECT_EQ(screen.RowText(25), row25);
    for (int row = 24; row <= 25; ++row)
      for (int column = 1; column <= 80; ++column)
        ASSERT_EQ(screen.At(column, row).Attr, attr) << "at " << column << "," << row;
  }

  TextScreen& screen;
};

TEST_F(StatusTest, EveryPageHasItsTextsColumnsAndAttribute) {
  const std::string blank(80, ' ');
  struct Case {
    const char* name;
    int16_t page;
    std::string row24, row25;
    uint8_t attr;
  };
  const Case cases[] = {
      {"user", 1,
       Row({{1, "Ada Marlow of Port Avery at 2400 BPS"}, {70, "[NODE 1]"}}),
       Row({{1, "Security: 100  Time: 45"}, {40, "[ANSI]"}, {70, "[F9]=Help"}}), 0x70},
      {"call", 2,
       Row({{1, "Voice#: 555-0199"}, {23, "Last Call    : 21:15 on 12-20-26"},
            {59, "First Call : 01-02-95"}}),
       Row({{1, "Data #: 555-0101"}, {23, "Times Called : 1234"}, {48, "Age: 66"},
            {60, "BirthDate : 05-17-60"}}),
       0x70},
      {"transfer", 3,
       Row({{1, "Uploads : 350k, 7 files"}, {33, "Downloads : -9001k, 42 files"}}),
       Row({{1, "Flags: (A):X------X  (B):--------  (C):XXXXXXXX  (D):X-X-----"}}), 0x70},
      {"help", 9,
       Row({{1, "ALT: [C]hat  [H]angup  [J]Shell  \x18-Inc Time  \x19-Dec Time  "
                "[F1]-[F3]=Extra Stats"}}),
       blank, 0x70},
      {"blank", 10, blank, blank, 0x07},
      // The banner's line end scrolls it up from row 25.
      {"credit", 0, Row({{6, std::string(CreditBanner)}}), blank, 0x70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Door.StatusPage = -1;
    DrawStatusPage(screen, c.page);
    ExpectRows(c.row24, c.row25, c.attr);
    EXPECT_EQ(Door.StatusPage, c.page);
  }
}

TEST_F(StatusTest, UserPageShowsAsciiSignedMinutesAndTheNodeOverALongName) {
  Door.AnsiCaller = false;
  Door.MinutesLeft = -3;
  Door.UserName = "Bartholomew Quincy Featherstonehaugh";
  Door.UserLocation = "Llanfairpwllgwyngyll Old Town";
  Door.BaudRate = 57600;
  Door.NodeNumber = 12;
  ShowUserPage();
  ExpectRows(Row({{1, "Bartholomew Quincy Featherstonehaugh of Llanfairpwllgwyngyll Old Town at "
                      "57600 BPS"},
                  {70, "[NODE 12]"}}),
             Row({{1, "Security: 100  Time: -3"}, {40, "[ASCII]"}, {70, "[F9]=Help"}}), 0x70);
}

TEST_F(StatusTest, DrawingLeavesWindowCursorShapeAndAttributeAsFound) {
  struct Case {
    const char* name;
    int top, bottom;  // the main flow's window
  };
  // The frame widens the window to all 25 rows for its bottom row.
  const Case cases[] = {{"main window", 1, 23}, {"frame's whole screen", 1, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    screen.SetWindow(1, c.top, 80, c.bottom);
    screen.MoveCursor(17, 5);
    screen.SetAttribute(0x1E);
    screen.SetShape(CursorShape::Hidden);
    const TextScreen::State before = screen.SaveState();
    for (int16_t page : {0, 1, 2, 3, 9, 10}) {
      DrawStatusPage(screen, page);
      const TextScreen::State after = screen.SaveState();
      SCOPED_TRACE(page);
      EXPECT_EQ(std::tie(after.Left, after.Top, after.Right, after.Bottom),
                std::tie(before.Left, before.Top, before.Right, before.Bottom));
      EXPECT_EQ(std::tie(after.CursorX, after.CursorY, after.Attr, after.Shape),
                std::tie(before.CursorX, before.CursorY, before.Attr, before.Shape));
    }
    screen.WriteText("x");
    EXPECT_EQ(screen.At(17, 5).Char, 'x');
    EXPECT_EQ(screen.At(17, 5).Attr, 0x1E);
  }
}

TEST_F(StatusTest, AnUnknownPageDrawsNothing) {
  ShowHelpPage();
  const std::string help = screen.RowText(24);
  for (int16_t page : {4, 8, 11, -1}) {
    DrawStatusPage(screen, page);
    EXPECT_EQ(screen.RowText(24), help);
    EXPECT_EQ(Door.StatusPage, 9);
  }
}

TEST_F(StatusTest, CreditBannerNamesTheProgramInSixtyNineCharacters) {
  EXPECT_EQ(CreditBanner.size(), 69u);
  EXPECT_NE(CreditBanner.find("Heraldix v2.1"), std::string_view::npos);
  EXPECT_NE(CreditBanner.find("Heraldix Project"), std::string_view::npos);
  EXPECT_EQ(HelpLine.size(), 78u);
}

TEST_F(StatusTest, MinuteEventOnlyAtMultiplesOf1092AndRedrawsThePageOnView) {
  ShowHelpPage();
  const std::string help = screen.RowText(24);
  for (uint32_t ticks : {1u, 1091u, 1093u, 1573039u}) TimerTickHandler(ticks);
  EXPECT_EQ(Door.MinutesLeft, 45);
  EXPECT_EQ(Door.MinutesCounted, 0);

  TimerTickHandler(1092 * 1000);
  EXPECT_EQ(Door.MinutesLeft, 44);
  EXPECT_EQ(Door.MinutesCounted, 1);
  EXPECT_EQ(Door.StatusPage, 9);
  EXPECT_EQ(screen.RowText(24), help);

  ShowUserPage();
  TimerTickHandler(0);  // the start of a day is a multiple too
  EXPECT_NE(screen.RowText(25).find("Time: 43 "), std::string::npos);
}

TEST_F(StatusTest, MinuteEventAtZeroOrBelowChangesNoCounter) {
  for (int16_t left : {1, 0, -5}) {
    SCOPED_TRACE(left);
    Door.MinutesLeft = left;
    Door.MinutesCounted = 3;
    TimerTickHandler(1092);
    EXPECT_EQ(Door.MinutesLeft, left > 0 ? left - 1 : left);
    EXPECT_EQ(Door.MinutesCounted, left > 0 ? 4 : 3);
  }
}

TEST_F(StatusTest, HotKeysAreTakenOrPassedOn) {
  auto key = [](uint8_t ch, uint8_t scan) { return PcKey{ch, scan}; };
  auto alt = [](uint8_t scan) { return PcKey{0, scan, true}; };
  auto shift = [](PcKey k) { k.Shift = true; return k; };
  auto ctrl = [](PcKey k) { k.Ctrl = true; return k; };
  struct Case {
    const char* name;
    PcKey key;
    bool taken;
    int16_t page;  // the page on view after the key (9 before it)
  };
  const Case cases[] = {
      {"F1", key(0, Scan::F1), true, 1},
      {"Shift-F1", shift(key(0, Scan::F1)), true, 1},
      {"Ctrl-F1", ctrl(key(0, Scan::F1)), true, 1},
      {"Alt-F1", alt(Scan::F1), true, 1},
      {"F2", key(0, Scan::F2), true, 2},
      {"F3", key(0, Scan::F3), true, 3},
      {"F4", key(0, Scan::F4), true, 0},
      {"F8", key(0, Scan::F8), true, 0},
      {"F10", key(0, Scan::F10), true, 10},
      {"F11 passes", key(0, Scan::F11), false, 9},
      {"Left passes", key(0, Scan::Left), false, 9},
      {"letter h passes", key('h', Scan::H), false, 9},
      {"Ctrl-C passes", ctrl(key(3, Scan::C)), false, 9},
      {"Alt-A passes", alt(Scan::A), false, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShowHelpPage();
    EXPECT_EQ(KeyboardHandler(c.key), c.taken);
    EXPECT_EQ(Door.StatusPage, c.page);
    EXPECT_FALSE(Door.HangupRequested || Door.ShellRequested || Door.ChatRequested);
  }
}

TEST_F(StatusTest, AltRequestsOnlySetTheirFlags) {
  const std::pair<uint8_t, bool DoorState::*> requests[] = {
      {Scan::H, &DoorState::HangupRequested},
      {Scan::J, &DoorState::ShellRequested},
      {Scan::C, &DoorState::ChatRequested},
  };
  for (const auto& [scan, flag] : requests) {
    SCOPED_TRACE(scan);
    Door.HangupRequested = Door.ShellRequested = Door.ChatRequested = false;
    ShowHelpPage();
    const std::string help = screen.RowText(24);
    EXPECT_TRUE(KeyboardHandler(PcKey{0, scan, true}));
    EXPECT_TRUE(Door.*flag);
    EXPECT_EQ(Door.HangupRequested + Door.ShellRequested + Door.ChatRequested, 1);
    EXPECT_EQ(screen.RowText(24), help);  // nothing visible at once
  }
}

TEST_F(StatusTest, ArrowsChangeTheMinutesWithinTheirLimitsAndShowPageOne) {
  struct Case {
    const char* name;
    PcKey key;
    int16_t before, after;
  };
  const Case cases[] = {
      {"Up", PcKey{0, Scan::Up}, 45, 46},
      {"Up at the limit", PcKey{0, Scan::Up}, 32767, 32767},
      {"Up from below zero", PcKey{0, Scan::Up}, -1, 0},
      {"keypad 8 with Num Lock", PcKey{'8', Scan::Up}, 0, 1},
      {"Down", PcKey{0, Scan::Down}, 1, 0},
      {"Down at zero", PcKey{0, Scan::Down}, 0, 0},
      {"Down below zero", PcKey{0, Scan::Down}, -4, -4},
      {"keypad 2 with Num Lock", PcKey{'2', Scan::Down}, 10, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShowBlankPage();
    Door.MinutesLeft = c.before;
    EXPECT_TRUE(KeyboardHandler(c.key));
    EXPECT_EQ(Door.MinutesLeft, c.after);
    EXPECT_EQ(Door.MinutesCounted, 0);
    EXPECT_EQ(Door.StatusPage, 1);
    EXPECT_NE(screen.RowText(25).find("Time: " + std::to_string(c.after) + " "),
              std::string::npos);
  }
}

}  // namespace
