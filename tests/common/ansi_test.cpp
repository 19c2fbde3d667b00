/*
 * Feeds strings of ANSI control sequences to an interpreter, one byte at a time, and checks what
 * they leave on the screen and in a sound recorder. A table drives most of it: each row becomes a
 * fresh fixture that lays down any surrounding text, sets the window, takes the bytes and is then
 * compared field by field. Two further tests reuse that fixture, one cutting a long sample at
 * every offset and comparing whole screens, the other resetting the interpreter in the middle of a
 * sequence. Screen and recorder are shared with the interpreter, so results are read from them
 * directly.
 */
#include "ansi.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "sound.h"
#include "text_screen.h"

namespace {

// Corners in screen positions counted from 1, both inside the window: columns 3 to 8 are six
// columns wide. The default is the whole 80 by 25 screen.
struct Window { int Left = 1, Top = 1, Right = 80, Bottom = 25; };

// The table fills these fields by position, so a new field belongs at the end with a default; one
// put in the middle would shift the values of the rows below. The defaults mark what a case leaves
// unchecked, but mode and sound are compared for every case.
struct Case {
  const char* name;
  std::string_view bytes;
  // An empty list checks no row at all, while a list with one empty string demands that the first
  // row be blank.
  std::vector<std::string> rows;  // the screen's first rows, trailing blanks cut
  int column = 0, row = 0;        // the cursor in the window; 0: not checked
  int attr = -1;                  // the current attribute; -1: not checked
  // Left empty, this demands silence: a case that makes a sound must list its calls.
  std::vector<std::string> sound = {};
  Window window = {};
  // Counted from the corner of the screen, not of the window, unlike column and row above.
  int firstCellAttr = -1;         // attribute of screen cell (1, 1); -1: not checked
  int mode = 3;
  std::string_view before = {};   // written on the whole screen before the window is set
};

// For a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is
// erased and the row compares equal to an empty string.
std::string Trimmed(const TextScreen& s, int row) {
  std::string text = s.RowText(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Uses EXPECT throughout, so one wrong field doesn't hide the others of the same case.
void Check(const Case& c, const TextScreen& screen, const RecordingSound& sound) {
  // Rows beyond the listed ones are not looked at. The index counts from 0, screen rows from 1.
  for (size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(Trimmed(screen, static_cast<int>(i) + 1), c.rows[i]) << "row " << i + 1;
  if (c.column) { EXPECT_EQ(screen.CursorColumn(), c.column); }
  if (c.row) { EXPECT_EQ(screen.CursorRow(), c.row); }
  if (c.attr >= 0) { EXPECT_EQ(screen.Attribute(), c.attr); }
  if (c.firstCellAttr >= 0) { EXPECT_EQ(screen.At(1, 1).Attr, c.firstCellAttr); }
  EXPECT_EQ(screen.TextMode(), c.mode);
  EXPECT_EQ(sound.Calls, c.sound);
}

// Text around a window of columns 3 to 8, rows 2 to 4, that must survive.
constexpr std::string_view Outside = "XXXXXXXXXX\r\nXXXXXXXXXX\r\nXXXXXXXXXX\r\nXXXXXXXXXX\r\nXXXXXXXXXX";

// The calls that one bell character must leave in the recorder. The lists are compared whole, so
// order, values and the closing delay all count.
const std::vector<std::string> Bell = {"NoSound", "Sound 500", "Delay 50", "NoSound", "Delay 50"};

// An attribute holds the background in its high four bits and the foreground in the low four: from
// 0x07, code 1 gives 0x0F, 33 gives 0x0E and 44 gives 0x1E. Reverse swaps the halves, 0x07 to
// 0x70, and a colour set under it goes to the other half: 31 makes 0x40, which 27 turns back into
// 0x04. Vertical moves past an edge land on the opposite row whatever the excess: five up from row
// 2 gives row 25, not 22.
const Case Cases[] = {
    // Colours
    {"bright yellow on blue", "\x1b[1;33;44mX", {"X"}, 2, 1, 0x1E, {}, {}, 0x1E},
    {"empty m resets", "\x1b[1;33;44mX\x1b[m", {"X"}, 0, 0, 0x07},
    {"reverse", "\x1b[7m", {}, 0, 0, 0x70},
    {"colour under reverse", "\x1b[7;31m", {}, 0, 0, 0x40},
    {"reverse off", "\x1b[7;31m\x1b[27m", {}, 0, 0, 0x04},
    {"empty second parameter is 0", "\x1b[1;m", {}, 0, 0, 0x07},
    {"eleventh parameter overwrites the tenth", "\x1b[1;2;3;4;5;6;7;8;9;10;32m", {}, 0, 0, 0x28},
    {"underline is blue, blink and its cancel", "\x1b[4;5m\x1b[25;22m", {}, 0, 0, 0x01},
    {"unknown codes change nothing", "\x1b[1;24;38;48;99m", {}, 0, 0, 0x0F},
    {"a parameter counts modulo 65536", "\x1b[65537m", {}, 0, 0, 0x0F},
    // Cursor
    {"position", "\x1b[5;10H", {}, 10, 5},
    {"home", "\x1b[5;10H\x1b[H", {}, 1, 1},
    {"empty row is 1", "\x1b[;5f", {}, 5, 1},
    {"outside a small window the cursor stays", "\x1b[3;4H\x1b[99;99H", {}, 4, 3, -1, {}, {11, 6, 20, 10}},
    {"up, down, right, left", "\x1b[10;10H\x1b[3A\x1b[2B\x1b[5C\x1b[7D", {}, 8, 9},
    {"a count of 0 moves one", "\x1b[10;10H\x1b[0A\x1b[0D", {}, 9, 9},
    {"up past the top wraps to the last row", "\x1b[2;7H\x1b[5A", {}, 7, 25},
    {"down past the bottom wraps to the first", "\x1b[24;7H\x1b[5B", {}, 7, 1},
    {"right stops at the last column", "\x1b[1;78H\x1b[9C", {}, 80, 1},
    {"left stops at column 1", "\x1b[1;3H\x1b[9D", {}, 1, 1},
    {"the edges of a small window wrap and stop the moves", "\x1b[A\x1b[B\x1b[B\x1b[99C", {}, 10, 2, -1, {}, {11, 6, 20, 10}},
    {"save and restore", "\x1b[3;4H\x1b[s\x1b[10;10H\x1b[u", {}, 4, 3},
    {"restore before any save stays", "\x1b[5;6H\x1b[u", {}, 6, 5},
    // Erasing
    {"clear window and home", "abc\x1b[2J", {""}, 1, 1},
    {"erase to end of row", "abcdef\x1b[1;3H\x1b[K", {"ab"}, 3, 1},
    {"erase row to cursor", "abcdef\x1b[1;3H\x1b[1K", {"   def"}, 3, 1},
    {"erase whole row", "abcdef\r\nxy\x1b[1;3H\x1b[2K", {"", "xy"}, 3, 1},
    {"erase window from cursor", "a\r\nbcd\r\ne\x1b[2;2H\x1b[J", {"a", "b", ""}, 2, 2},
    {"erase window to cursor", "abc\r\nbcd\r\ne\x1b[2;2H\x1b[1J", {"", "  d", "e"}, 2, 2},
    {"unknown erase changes nothing", "abc\x1b[3J\x1b[5K", {"abc"}, 4, 1},
    {"erase to cursor within a window", "aaaaaabbbbbbccccc\x1b[2;3H\x1b[1J",
     {"XXXXXXXXXX", "XX      XX", "XX   bbbXX", "XXcccccXXX", "XXXXXXXXXX"}, 3, 2, -1, {}, {3, 2, 8, 4}, -1, 3, Outside},
    {"erase from cursor within a window", "aaaaaabbbbbbccccc\x1b[2;3H\x1b[J",
     {"XXXXXXXXXX", "XXaaaaaaXX", "XXbb    XX", "XX      XX", "XXXXXXXXXX"}, 3, 2, -1, {}, {3, 2, 8, 4}, -1, 3, Outside},
    {"erase a row within a window", "aaaaaabbbbbbccccc\x1b[2;3H\x1b[2K",
     {"XXXXXXXXXX", "XXaaaaaaXX", "XX      XX", "XXcccccXXX"}, 3, 2, -1, {}, {3, 2, 8, 4}, -1, 3, Outside},
    {"erase colours with the current attribute", "X\x1b[44m\x1b[2J", {""}, 1, 1, 0x17, {}, {}, 0x17},
    // Rows
    {"insert row", "a\r\nb\r\nc\x1b[2;1H\x1b[L", {"a", "", "b", "c"}},
    {"delete row", "a\r\nb\r\nc\x1b[2;1H\x1b[M", {"a", "c", ""}},
    {"insert two", "a\r\nb\x1b[1;1H\x1b[2L", {"", "", "a", "b"}},
    {"a count of 0 deletes one", "a\r\nb\r\nc\x1b[1;1H\x1b[0M", {"b", "c", ""}},
    {"more rows than the window holds", "a\r\nb\r\nc\x1b[2;1H\x1b[9L", {"", "a", "", "", ""}, 1, 2, -1, {}, {1, 2, 80, 4}},
    // Modes
    {"private marker and mode 3", "abc\x1b[=3h", {""}, 1, 1, 0x07},
    {"mode 1 by reset", "abc\x1b[?1l", {""}, 1, 1, -1, {}, {}, -1, 1},
    {"an unknown mode changes nothing", "abc\x1b[=7h", {"abc"}},
    {"a marker after a parameter is drawn", "\x1b[1=h", {"=h"}},
    // Escapes and finals
    {"ESC then a letter draws the letter", "\x1bx", {"x"}},
    {"ESC cancels a sequence", "\x1b[44m\x1b[12\x1b[0mX", {"X"}, 0, 0, 0x07, {}, {}, 0x07},
    {"unknown final is drawn", "\x1b[5z", {"z"}, 2, 1},
    {"device status report draws nothing", "\x1b[6n", {""}, 1, 1},
    {"quoted string is skipped", "\x1b[\"text\"p", {""}, 1, 1},
    {"quotes of the other kind inside", "\x1b[0;'a\";m'p", {""}, 1, 1},
    {"consumed finals", "\x1b[@\x1b[P\x1b[R", {""}, 1, 1},
    {"a control character ends a sequence", "\x1b[3\rX", {"X"}, 2, 1},
    {"glyphs above 127", "\xC4\xCD", {"\xC4\xCD"}},
    // Control characters
    {"tab from column 1", "\t", {""}, 9, 1},
    {"tab from column 70", "\x1b[1;70H\t", {}, 73, 1},
    {"no tab from column 71", "\x1b[1;71H\t", {}, 71, 1},
    {"tab moves without erasing", "abcdefghij\r\t", {"abcdefghij"}, 9, 1},
    {"tab stops at a narrow window's edge", "\t", {}, 5, 1, -1, {}, {1, 1, 5, 3}},
    {"backspace erases to its left", "abc\b", {"ab"}, 3, 1},
    {"backspace in column 1 does nothing", "\r\b", {""}, 1, 1},
    {"bell", "a\a", {"a"}, 2, 1, -1, Bell},
    {"line feed scrolls at the bottom", "top\x1b[25;1H\n", {""}, 1, 25},
};

class Fixture {
 public:
  explicit Fixture(const Case& c) : interpreter(screen, sound) {
    // Goes to the screen directly while no window is set, so that the text can lie outside the
    // window as well.
    screen.WriteText(c.before);
    // Must follow the text, and puts the cursor at the window's top left. In the window of columns
    // 3 to 8, six a's then fill its first row, six b's the second, and five c's stop one cell
    // short of the end, so nothing scrolls.
    screen.SetWindow(c.window.Left, c.window.Top, c.window.Right, c.window.Bottom);
  }
  void Feed(std::string_view bytes) {
    // The cast keeps glyphs above 127, such as 0xC4, from turning negative where char is signed.
    for (char ch : bytes) interpreter.WriteChar(static_cast<uint8_t>(ch));
  }
  TextScreen screen;
  RecordingSound sound;
  // Declared after the screen and the sound because members are built in this order and its
  // constructor is given both.
  AnsiInterpreter interpreter;
};

TEST(AnsiInterpreter, EdgeCasesWhole) {
  for (const Case& c : Cases) {
    // Names the case in failure messages, which would otherwise show only a line shared by the
    // whole table.
    SCOPED_TRACE(c.name);
    Fixture f(c);
    f.Feed(c.bytes);
    Check(c, f.screen, f.sound);
  }
}

TEST(AnsiInterpreter, ASplitAnywhereGivesTheSameScreen) {
  const std::string_view text =
      "\x1b[2J\x1b[1;33;44mHello\x1b[0m \x1b[7;31mrev\x1b[27m\x1b[5;10Hat\x1b[s\x1b[3A\x1b[2K"
      "\x1b[u!\x1b[\"q;\"p\x1b[12\x1b[1;mB\tT\bX\x1b[2;1H\x1b[L\x1b[1;2;3;4;5;6;7;8;9;10;32mZ";
  // Only the default window and the empty surrounding text of this case are used by the fixture;
  // the bytes are fed by hand below.
  const Case whole{"whole", text};
  Fixture reference(whole);
  reference.Feed(text);
  // Runs up to and including the size, so the first and the last round each have one empty half.
  for (size_t split = 0; split <= text.size(); ++split) {
    SCOPED_TRACE(split);
    Fixture f(whole);
    f.Feed(text.substr(0, split));
    f.Feed(text.substr(split));
    ASSERT_EQ(f.screen.AllCells(), reference.screen.AllCells());
    ASSERT_EQ(f.screen.CursorScreenColumn(), reference.screen.CursorScreenColumn());
    ASSERT_EQ(f.screen.CursorScreenRow(), reference.screen.CursorScreenRow());
    ASSERT_EQ(f.screen.Attribute(), reference.screen.Attribute());
  }
}

// The first string leaves three things pending: reverse video, a saved position at column 3 of row
// 3, and an unfinished sequence. After the reset, 5X must appear as plain text there, not be taken
// as a parameter, and the cursor stands in column 5.
TEST(AnsiInterpreter, ResetReturnsToGround) {
  const Case c{"reset", ""};
  Fixture f(c);
  f.Feed("\x1b[7m\x1b[3;3H\x1b[s\x1b[1;");
  f.interpreter.Reset();
  // The attribute belongs to the screen, so it is set here to give the following 31 a known start:
  // 0x04 without reverse video, 0x40 if it had survived.
  f.screen.SetAttribute(0x07);
  f.Feed("5X\x1b[u\x1b[31m");
  EXPECT_EQ(Trimmed(f.screen, 3), "  5X");
  EXPECT_EQ(f.screen.CursorColumn(), 5);       // no saved position any more
  EXPECT_EQ(f.screen.Attribute(), 0x04);       // and no reverse video
}

}  // namespace
