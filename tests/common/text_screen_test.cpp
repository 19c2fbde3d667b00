/*
 * Drives a fresh TextScreen in each test with text, cursor moves, windows, clears and row
 * operations, then compares what its readers give back. Pad and Rows prepare the strings for that:
 * Pad makes a full 80-column row, Rows a trimmed block of several rows. Put, At, SetWindow and
 * ClearRect take screen coordinates counted from 1, while MoveCursor, CursorColumn and CursorRow
 * count from the window's corner. The steps of a test build on one another, so their order
 * matters.
 */
#include "text_screen.h"

#include <string>

#include <gtest/gtest.h>

namespace {

std::string Pad(std::string text) {
  text.resize(TextScreen::Columns, ' ');
  return text;
}

// Rows top..bottom of the screen, trailing blanks cut, one "|"-ended line each.
std::string Rows(const TextScreen& s, int top, int bottom) {
  std::string out;
  for (int row = top; row <= bottom; ++row) {
    std::string text = s.RowText(row);
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
    // erased and just the bar is left.
    text.erase(text.find_last_not_of(' ') + 1);
    out += text + "|\n";
  }
  return out;
}

TEST(TextScreen, StartsBlankWithTheWholeScreenAsWindow) {
  TextScreen s;
  EXPECT_EQ(s.RowText(1), Pad(""));
  EXPECT_EQ(s.At(80, 25), (Cell{' ', 0x07}));
  EXPECT_EQ(s.WindowRight(), 80);
  EXPECT_EQ(s.WindowBottom(), 25);
  EXPECT_EQ(s.CursorColumn(), 1);
  EXPECT_EQ(s.Attribute(), 0x07);
  EXPECT_EQ(s.TextMode(), 3);
}

TEST(TextScreen, TeletypeWrapsAndScrollsInsideTheWindow) {
  TextScreen s;
  s.Put(1, 1, Cell{'#', 0x07});
  s.Put(9, 4, Cell{'#', 0x07});  // outside the window, right of it
  s.SetWindow(3, 2, 8, 4);
  s.SetAttribute(0x1E);
  // The window is six columns wide: a to f fill row 2, g and h land on row 3, and the cursor stops
  // at screen column 5, which is window column 3.
  s.WriteText("abcdefgh");  // wraps after column 8
  EXPECT_EQ(Rows(s, 2, 3), "  abcdef|\n  gh|\n");
  EXPECT_EQ(s.CursorColumn(), 3);
  EXPECT_EQ(s.CursorRow(), 2);
  // row3 is written on the bottom row, its line end scrolls once, and the sixth character of
  // last!! scrolls again, pushing gh out of the window. Both # cells stay because they lie outside
  // it.
  s.WriteText("\r\nrow3\r\nlast!!");  // the bottom row's line end and last cell both scroll
  EXPECT_EQ(Rows(s, 1, 5), "#|\n"
                           "  row3|\n"
                           "  last!!|\n"
                           "        #|\n"
                           "|\n");
  s.WriteText("\n");  // at the bottom: one more scroll
  EXPECT_EQ(Rows(s, 2, 4), "  last!!|\n|\n        #|\n");
  EXPECT_EQ(s.At(3, 2), (Cell{'l', 0x1E}));
  EXPECT_EQ(s.At(3, 4), (Cell{' ', 0x1E}));  // the new row takes the current attribute
  EXPECT_EQ(s.CursorScreenColumn(), 3);
  EXPECT_EQ(s.CursorScreenRow(), 4);
  s.WriteText("xy\b\bZ\b\b\b");  // backspace stops at the window's first column, erases nothing
  EXPECT_EQ(Rows(s, 4, 4), "  Zy    #|\n");
  EXPECT_EQ(s.CursorColumn(), 1);
}

TEST(TextScreen, MovesAndWindowsOutsideTheirBoundsAreIgnored) {
  TextScreen s;
  s.SetWindow(11, 6, 20, 10);
  s.MoveCursor(10, 5);
  EXPECT_EQ(s.CursorScreenColumn(), 20);
  EXPECT_EQ(s.CursorScreenRow(), 10);
  for (auto [column, row] : {std::pair{11, 5}, {10, 6}, {0, 1}, {1, 0}}) s.MoveCursor(column, row);
  EXPECT_EQ(s.CursorColumn(), 10);
  EXPECT_EQ(s.CursorRow(), 5);
  // None of these has left 11 or bottom 10, so the two checks below would notice if one were
  // taken.
  for (auto w : {std::array{0, 1, 80, 25}, {1, 1, 81, 25}, {5, 1, 4, 25}, {1, 26, 80, 26}}) {
    s.SetWindow(w[0], w[1], w[2], w[3]);
    EXPECT_EQ(s.WindowLeft(), 11);
    EXPECT_EQ(s.WindowBottom(), 10);
  }
}

TEST(TextScreen, ClearsUseTheCurrentAttribute) {
  TextScreen s;
  for (int row = 1; row <= 5; ++row) s.WriteText("0123456789\r\n");
  s.SetWindow(2, 2, 9, 4);
  s.SetAttribute(0x4F);
  // Window column 3 is screen column 4, so columns 4 to 9 go blank and the 9 in column 10 stays.
  s.MoveCursor(3, 1);
  s.ClearToEndOfRow();
  EXPECT_EQ(s.CursorColumn(), 3);  // the cursor stays
  s.ClearRect(-5, 5, 3, 99);       // clipped to the screen
  EXPECT_EQ(Rows(s, 1, 5), "0123456789|\n"
                           "012      9|\n"
                           "0123456789|\n"
                           "0123456789|\n"
                           "   3456789|\n");
  EXPECT_EQ(s.At(9, 2).Attr, 0x4F);
  EXPECT_EQ(s.At(10, 2).Attr, 0x07);
  s.ClearWindow();
  EXPECT_EQ(Rows(s, 2, 4), "0        9|\n0        9|\n0        9|\n");
  EXPECT_EQ(s.CursorScreenColumn(), 2);
  EXPECT_EQ(s.CursorScreenRow(), 2);
}

TEST(TextScreen, InsertAndDeleteRowsStayInTheWindow) {
  TextScreen s;
  for (char c = 'a'; c <= 'f'; ++c) s.WriteText(std::string(4, c) + "\r\n");
  s.SetWindow(2, 2, 3, 5);
  s.MoveCursor(1, 2);
  s.SetAttribute(0x20);
  // Window row 2 is screen row 3. Inside columns 2 and 3, rows 3 and 4 move down one and the ee of
  // row 5 is lost, so the deletes below cannot bring it back.
  s.InsertRow();
  EXPECT_EQ(Rows(s, 1, 6), "aaaa|\nbbbb|\nc  c|\ndccd|\nedde|\nffff|\n");
  EXPECT_EQ(s.At(2, 3).Attr, 0x20);
  s.DeleteRow();
  s.DeleteRow();
  EXPECT_EQ(Rows(s, 1, 6), "aaaa|\nbbbb|\ncddc|\nd  d|\ne  e|\nffff|\n");
  EXPECT_EQ(s.CursorRow(), 2);
}

TEST(TextScreen, ModeSwitchBlanksTheScreenAndResetsTheWindow) {
  // A new screen is already in mode 3, so that pass shows that switching to the current mode
  // clears and resets too.
  for (int mode : {0, 1, 2, 3}) {
    SCOPED_TRACE(mode);
    TextScreen s;
    s.WriteText("text");
    s.SetWindow(5, 5, 10, 10);
    s.SetAttribute(0x1E);
    s.SetTextMode(mode);
    EXPECT_EQ(s.TextMode(), mode);
    EXPECT_EQ(s.RowText(1), Pad(""));
    EXPECT_EQ(s.Attribute(), 0x07);
    EXPECT_EQ(s.WindowLeft(), 1);
    EXPECT_EQ(s.WindowRight(), 80);
    EXPECT_EQ(s.WindowBottom(), 25);
    EXPECT_EQ(s.CursorScreenRow(), 1);
  }
  TextScreen s;
  s.WriteText("kept");
  s.SetTextMode(4);
  EXPECT_EQ(s.TextMode(), 3);
  EXPECT_EQ(Rows(s, 1, 1), "kept|\n");
}

TEST(TextScreen, GenerationTracksEveryVisibleChange) {
  TextScreen s;
  uint64_t seen = s.Generation();
  // Moves the mark on each call, so an answer covers just the steps since the previous call.
  auto changed = [&] {
    bool c = s.Generation() != seen;
    seen = s.Generation();
    return c;
  };
  s.WriteText("x");
  EXPECT_TRUE(changed());
  s.MoveCursor(5, 5);
  EXPECT_TRUE(changed());
  s.MoveCursor(5, 5);
  s.RowText(1);
  s.SetShape(CursorShape::Normal);
  EXPECT_FALSE(changed());
  s.SetShape(CursorShape::Hidden);
  EXPECT_TRUE(changed());
  s.Put(1, 2, Cell{'y', 0x70});
  EXPECT_TRUE(changed());

  // Save and restore, as the shell does around the command interpreter.
  const TextScreen::Cells saved = s.AllCells();
  const TextScreen::State state = s.SaveState();
  s.SetWindow(1, 24, 80, 25);
  s.SetAttribute(0x30);
  s.SetShape(CursorShape::Block);
  s.ClearWindow();
  s.SetTextMode(3);
  s.RestoreCells(saved);
  s.RestoreState(state);
  EXPECT_TRUE(changed());
  EXPECT_EQ(s.AllCells(), saved);
  EXPECT_EQ(s.CursorScreenColumn(), 5);
  EXPECT_EQ(s.CursorScreenRow(), 5);
  EXPECT_EQ(s.WindowBottom(), 25);
  EXPECT_EQ(s.Attribute(), 0x07);
  EXPECT_EQ(s.Shape(), CursorShape::Hidden);
}

}  // namespace
