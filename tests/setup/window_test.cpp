/*
 * Checks that a window draws its frame, header and shadow, and that closing it gives back exactly
 * the cells it covered. The screen is first filled with a pattern and copied; after windows open
 * and close, alone or nested, the whole screen is compared with the copy.
 */
#include "window.h"

#include <gtest/gtest.h>

#include "fake_crt.h"

namespace {

// Neighbouring cells in a row or column get different letters, so text put back one place off is
// noticed. The mask keeps the attribute's top bit clear.
void Pattern(TextScreen& s) {
  for (int r = 1; r <= TextScreen::Rows; ++r)
    for (int c = 1; c <= TextScreen::Columns; ++c)
      s.Put(c, r, Cell{static_cast<uint8_t>('a' + (c + r) % 26), static_cast<uint8_t>((c * r) & 0x7F)});
}

TEST(Window, DrawsFrameHeaderShadowAndGivesTheScreenBack) {
  FakeCrt f;
  Pattern(f.screen);
  const TextScreen::Cells before = f.screen.AllCells();
  // Taken before the window opens, because the shadow recolours this cell and keeps only its
  // character.
  const Cell underShadow = f.screen.At(31, 6);

  Window w(f.crt, 10, 5, 30, 10, SingleFrame, WindowColors{0x1F, 0x70, 0x1E}, " Hi ");
  w.SetShadow(true, 0x7F);
  w.SetExplode(true, 10);
  ASSERT_TRUE(w.Display());
  EXPECT_GT(f.device.pauses, 0);  // the growing steps were shown

  const TextScreen& s = f.screen;
  EXPECT_EQ(s.At(10, 5), (Cell{0xDA, 0x1F}));
  EXPECT_EQ(s.At(30, 5), (Cell{0xBF, 0x1F}));
  EXPECT_EQ(s.At(10, 10), (Cell{0xC0, 0x1F}));
  EXPECT_EQ(s.At(30, 10), (Cell{0xD9, 0x1F}));
  EXPECT_EQ(s.At(11, 5), (Cell{0xC4, 0x1F}));
  EXPECT_EQ(s.At(30, 7), (Cell{0xB3, 0x1F}));
  EXPECT_EQ(s.At(20, 8), (Cell{' ', 0x1E}));
  // The header is centred on the 21-column top line.
  EXPECT_EQ(f.Text(18, 5, 4), " Hi ");
  // The 4-character header leaves 17 of the 21 columns, 8 of them to its left, so it starts at
  // column 18.
  EXPECT_EQ(s.At(19, 5).Attr, 0x70);
  // The shadow, two columns right and one row below, keeps the characters.
  EXPECT_EQ(s.At(31, 6), (Cell{underShadow.Char, 0x7F}));
  EXPECT_EQ(s.At(32, 11).Attr, 0x7F);
  EXPECT_EQ(s.At(12, 11).Attr, 0x7F);
  // The copy counts from 0, row by row: column 11, row 11 is 10 * 80 + 10. This cell and the next
  // lie just outside the shadow, which starts two columns in and one row down.
  EXPECT_EQ(s.At(11, 11), before[10 * 80 + 10]);
  EXPECT_EQ(s.At(31, 5), before[4 * 80 + 30]);
  // The interior is the text window, the cursor at its top left.
  EXPECT_EQ(s.WindowLeft(), 11);
  EXPECT_EQ(s.WindowTop(), 6);
  EXPECT_EQ(s.WindowRight(), 29);
  EXPECT_EQ(s.WindowBottom(), 9);
  EXPECT_EQ(s.CursorScreenColumn(), 11);
  EXPECT_EQ(s.CursorScreenRow(), 6);
  EXPECT_EQ(s.Attribute(), 0x1E);

  w.Erase();
  EXPECT_EQ(s.AllCells(), before);
  EXPECT_EQ(s.WindowLeft(), 1);
  EXPECT_EQ(s.WindowBottom(), 25);
}

TEST(Window, NestedWindowsGiveBackInTurnAndOffScreenOnesDoNotOpen) {
  FakeCrt f;
  Pattern(f.screen);
  const TextScreen::Cells before = f.screen.AllCells();
  Window outer(f.crt, 5, 5, 40, 15, DoubleBarFrame, WindowColors{}, "");
  outer.SetShadow(true, 0x7F);
  ASSERT_TRUE(outer.Display());
  EXPECT_EQ(f.screen.At(5, 5).Char, 0xD5);
  EXPECT_EQ(f.screen.At(6, 5).Char, 0xCD);
  const TextScreen::Cells withOuter = f.screen.AllCells();
  {
    // The shadow would reach column 81, one past the edge. The inner window must close before the
    // outer one, since what it saved includes the outer window.
    Window inner(f.crt, 30, 10, 79, 24, SingleFrame, WindowColors{}, "");
    inner.SetShadow(true, 0x7F);  // clipped at the screen's edges
    ASSERT_TRUE(inner.Display());
  }  // closed when it goes
  EXPECT_EQ(f.screen.AllCells(), withOuter);

  // Column 81 does not exist, so Display refuses and draws nothing.
  Window off(f.crt, 70, 20, 81, 25, SingleFrame, WindowColors{}, "");
  EXPECT_FALSE(off.Display());
  EXPECT_EQ(f.screen.AllCells(), withOuter);
  outer.Erase();
  EXPECT_EQ(f.screen.AllCells(), before);
}

}  // namespace
