/*
 * Checks the translation of a PC colour attribute to an ANSI sequence, and the PickColor window
 * that lets the user choose one from a grid. PickColor runs against FakeCrt: keys are queued
 * before the call, and a beforeRead hook looks at the screen while the window is still open. The
 * grid has 16 foregrounds across and 8 backgrounds down, so the cell under the cursor is itself
 * the attribute that AttributeToAnsi is expected to put into words.
 */
#include "colors.h"

#include <gtest/gtest.h>

#include "fake_crt.h"

namespace {

// The low three bits pick the foreground, bit 3 makes it bright and bits 4 to 6 pick the
// background, with PC order mapped to ANSI order. 1Eh is bright, foreground 6 and background 1,
// which gives 1;33;44. The top bit has no effect: F1h gives the same as 71h would.
TEST(AttributeToAnsi, FollowsTheColourTable) {
  const struct {
    uint8_t attr;
    const char* ansi;
  } cases[] = {
      {0x1E, "\x1b[1;33;44m"}, {0x07, "\x1b[0;37;40m"}, {0x0A, "\x1b[1;32;40m"},
      {0x00, "\x1b[0;30;40m"}, {0x06, "\x1b[0;33;40m"}, {0x30, "\x1b[0;30;46m"},
      {0x4C, "\x1b[1;31;41m"}, {0x7F, "\x1b[1;37;47m"}, {0x59, "\x1b[1;34;45m"},
      {0x63, "\x1b[0;36;43m"}, {0x25, "\x1b[0;35;42m"}, {0xF1, "\x1b[0;34;47m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.attr));
    EXPECT_EQ(AttributeToAnsi(c.attr), c.ansi);
  }
  for (int a = 0; a < 128; ++a) {
    const std::string s = AttributeToAnsi(static_cast<uint8_t>(a));
    // Every result has the same length: ESC, [, one digit, two groups of a semicolon and two
    // digits, and m.
    ASSERT_EQ(s.size(), 10u);
    EXPECT_EQ(s.substr(0, 2), "\x1b[");
  }
}

std::vector<PcKey> TwentyRightsDownEnd() {
  // More Rights than the 15 that reach the last column, to show that the cursor stops there and
  // does not wrap.
  std::vector<PcKey> keys(20, Right);
  keys.insert(keys.end(), {Down, End, Enter});
  return keys;
}

TEST(PickColor, MovesOverTheGridAndReturnsTheColourUnderTheCursor) {
  struct Case {
    const char* name;
    std::vector<PcKey> keys;
    bool accepted;
    const char* color;
  };
  // The colour follows from row and column: PgDn, PgDn, PgUp goes to row 1, column 3, attribute
  // 13h, so 0;36;44. A diagonal key that cannot move both ways does not move at all, as End in the
  // left column shows.
  const Case cases[] = {
      {"accepted at once: black on black", {Enter}, true, "\x1b[0;30;40m"},
      {"space accepts too", {CharKey(' ')}, true, "\x1b[0;30;40m"},
      {"six Rights: brown on black", {Right, Right, Right, Right, Right, Right, Enter}, true,
       "\x1b[0;33;40m"},
      {"three Downs: black on cyan", {Down, Down, Down, Enter}, true, "\x1b[0;30;46m"},
      {"Esc cancels", {Down, Esc}, false, "\x1b[0;30;44m"},
      {"Left and Up at the corner stay", {Left, Up, Home, PgUp, End, Enter}, true,
       "\x1b[0;30;40m"},
      {"PgDn goes down and right, PgUp up and right", {PgDn, PgDn, PgUp, Enter}, true,
       "\x1b[0;36;44m"},
      {"Right stops at the last column; End there goes down and left", TwentyRightsDownEnd(), true,
       "\x1b[1;33;42m"},
      {"other keys are ignored", {CharKey('x'), ScanKey(Scan::F1), Right, Enter}, true,
       "\x1b[0;34;40m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCrt f;
    f.device.keys.assign(c.keys.begin(), c.keys.end());
    // A value PickColor never produces. Esc overwrites it too, with the colour under the cursor,
    // so callers must go by the returned bool.
    std::string color = "old";
    EXPECT_EQ(PickColor(f.crt, 26, 4, 0x1F, 0x70, SingleFrame, color), c.accepted);
    EXPECT_EQ(color, c.color);
  }
}

TEST(PickColor, DrawsTheGridAndLeavesTheScreenAsItWas) {
  FakeCrt f;
  f.screen.SetShape(CursorShape::Normal);
  f.screen.MoveCursor(5, 7);
  const TextScreen::Cells before = f.screen.AllCells();
  // Shows that the hook ran; otherwise the checks inside it could be skipped unnoticed.
  bool looked = false;
  f.device.beforeRead = [&](int) {
    looked = true;
    const TextScreen& s = f.screen;
    EXPECT_EQ(s.At(26, 12), (Cell{0xDA, 0x1F}));
    EXPECT_EQ(s.At(43, 21), (Cell{0xD9, 0x1F}));
    EXPECT_EQ(f.Text(31, 12, 8), " Colors ");
    EXPECT_EQ(s.At(32, 12).Attr, 0x70);
    // A grid cell's attribute is 16 times its row plus its column, counted from 27,13. The last
    // one, at 42,20, is 7 * 16 + 15 = 7Fh.
    EXPECT_EQ(s.At(27, 13), (Cell{0xFE, 0x00}));
    EXPECT_EQ(s.At(42, 13), (Cell{0xFE, 0x0F}));
    EXPECT_EQ(s.At(27, 20), (Cell{0xFE, 0x70}));
    EXPECT_EQ(s.At(42, 20), (Cell{0xFE, 0x7F}));
    EXPECT_EQ(s.Shape(), CursorShape::Block);
    EXPECT_EQ(s.CursorScreenColumn(), 27);
    EXPECT_EQ(s.CursorScreenRow(), 13);
  };
  f.device.Press({Esc});
  std::string color;
  // Set to something other than the frame passed in, so the last check can tell that PickColor
  // changed it.
  f.crt.Frame = DoubleBarFrame;
  PickColor(f.crt, 26, 12, 0x1F, 0x70, SingleFrame, color);
  EXPECT_TRUE(looked);
  EXPECT_EQ(f.screen.AllCells(), before);
  EXPECT_EQ(f.screen.Shape(), CursorShape::Normal);
  EXPECT_EQ(f.screen.CursorScreenColumn(), 5);
  EXPECT_EQ(f.screen.CursorScreenRow(), 7);
  EXPECT_EQ(f.screen.Attribute(), 0x0F);
  EXPECT_EQ(f.crt.Frame, SingleFrame);  // the forms draw with it from now on
}

TEST(PickColor, AWindowOffTheScreenMovesToTheTopLeftCorner) {
  // The window is 18 columns by 10 rows. From column 64 it would end at 81, from row 17 at 26, and
  // column 0 lies left of the screen, which counts from 1.
  for (auto [column, row] : {std::pair{64, 4}, std::pair{26, 17}, std::pair{0, 4}}) {
    FakeCrt f;
    f.device.beforeRead = [&](int) { EXPECT_EQ(f.screen.At(1, 1).Char, 0xDA); };
    f.device.Press({Enter});
    std::string color;
    PickColor(f.crt, column, row, 0x1F, 0x70, SingleFrame, color);
  }
  FakeCrt f;  // the last corner that fits
  // 63 + 17 = 80 and 16 + 9 = 25, so the window's bottom right corner lands on the screen's last
  // cell and it is not moved.
  f.device.beforeRead = [&](int) { EXPECT_EQ(f.screen.At(80, 25).Char, 0xD9); };
  f.device.Press({Enter});
  std::string color;
  PickColor(f.crt, 63, 16, 0x1F, 0x70, SingleFrame, color);
}

}  // namespace
