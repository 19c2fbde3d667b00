#include "menu.h"

#include <gtest/gtest.h>

#include "fake_crt.h"

namespace {

// A bar with two lists:  File (Open, Save, Dog, Duck, Cat)  and  Edit (Undo).
void Build(Menu& m) {
  m.OpenLevel(1, 1, 24, MenuOrientation::Horizontal, SingleFrame, MenuColors{}, " Main ");
  m.AddItem("File", 2, 1, 1, "file help");
  m.OpenLevel(2, 3, 24, MenuOrientation::Vertical, SingleFrame, MenuColors{}, "");
  m.SetOptions(true, true, 10);
  m.AddItem("Open", 1, 1, 11, "open help");
  m.AddItem("Save", 2, 1, 12, "");
  m.AddItem("Dog", 3, 1, 13, "");
  m.AddItem("Duck", 4, 1, 14, "");
  m.AddItem("Cat", 5, 1, 15, "");
  m.CloseLevel();
  m.AddItem("Edit", 8, 1, 2, "edit help");
  m.OpenLevel(9, 3, 24, MenuOrientation::Vertical, SingleFrame, MenuColors{}, "");
  m.AddItem("Undo", 1, 1, 21, "");
  m.CloseLevel();
  m.AddItem("Help", 14, 0, 3, "");
  m.CloseLevel();
  m.ResetHighlights();
}

std::string Padded(std::string s) {
  s.resize(80, ' ');
  return s;
}

TEST(Menu, LooksAsBuiltAndShowsTheHelpOfTheHighlightedItem) {
  FakeCrt f;
  Menu m(f.crt);
  Build(m);
  f.device.Press({Enter, Down});
  EXPECT_THROW(m.Choose(), std::runtime_error);
  const TextScreen& s = f.screen;
  // The bar: 21 columns for its last item "Help" at place 14, header centred.
  EXPECT_EQ(s.At(1, 1), (Cell{0xDA, 0x1F}));
  EXPECT_EQ(s.At(20, 1), (Cell{0xBF, 0x1F}));
  EXPECT_EQ(f.Text(8, 1, 6), " Main ");
  EXPECT_EQ(s.At(9, 1).Attr, 0x70);
  // "File" is highlighted with a blank either side, "Edit" shows its hot key.
  EXPECT_EQ(f.Text(2, 2, 6), " File ");
  EXPECT_EQ(s.At(3, 2).Attr, 0x0F);
  EXPECT_EQ(s.At(2, 2).Attr, 0x0F);
  EXPECT_EQ(s.At(9, 2), (Cell{'E', 0x1E}));
  EXPECT_EQ(s.At(10, 2), (Cell{'d', 0x1F}));
  EXPECT_EQ(s.At(15, 2), (Cell{'H', 0x1F}));  // no hot key
  // The list at 2,3: six columns wide plus its frame, with a shadow.
  EXPECT_EQ(s.At(2, 3).Char, 0xDA);
  EXPECT_EQ(s.At(9, 3).Char, 0xBF);
  EXPECT_EQ(s.At(2, 9).Char, 0xC0);
  EXPECT_EQ(f.Text(3, 5, 6), " Save ");
  EXPECT_EQ(s.At(8, 5).Attr, 0x0F);  // the whole row is highlighted
  EXPECT_EQ(s.At(4, 4), (Cell{'O', 0x1E}));
  EXPECT_EQ(s.At(10, 4).Attr, 0x7F);
  EXPECT_EQ(s.At(4, 10).Attr, 0x7F);
  // "Save" has no help text: the help row is blank.
  EXPECT_EQ(s.RowText(24), Padded(""));
  EXPECT_EQ(s.At(1, 24).Attr, 0x0F);
}

TEST(Menu, KeepsItsStateBetweenChoicesAndEscClosesTheInnermostLevel) {
  FakeCrt f;
  Menu m(f.crt);
  Build(m);
  f.device.Press({Enter, Down, Enter});
  MenuChoice c = m.Choose();
  EXPECT_EQ(c.Code, 12);
  EXPECT_EQ(c.Key.Char, 13);
  EXPECT_EQ(m.OpenLevels(), 2u);

  // The next choice starts where this one ended: Up goes from Save to Open.
  f.device.Press({Up, Enter});
  EXPECT_EQ(m.Choose().Code, 11);
  EXPECT_EQ(f.screen.RowText(24), Padded("open help"));
  f.device.Press({Esc, Esc});
  c = m.Choose();
  EXPECT_EQ(c.Code, 1);  // Esc on the bar: its highlighted item, and the key
  EXPECT_EQ(c.Key.Char, 27);
  EXPECT_EQ(m.OpenLevels(), 1u);
  EXPECT_EQ(f.screen.RowText(24), Padded("file help"));
}

TEST(Menu, HotKeysArrowsAndTheBar) {
  struct Case {
    const char* name;
    std::vector<PcKey> keys;
    int code;
  };
  const Case cases[] = {
      {"a unique hot key picks at once", {Enter, CharKey('c')}, 15},
      {"hot keys are not case-sensitive", {Enter, CharKey('S')}, 12},
      {"a shared hot key moves to the next item that has it", {Enter, CharKey('d'), CharKey('d'), Enter}, 14},
      {"up from the first item wraps to the last", {Enter, Up, Enter}, 15},
      {"End and Home", {Enter, End, Home, Enter}, 11},
      {"Right in a list moves along the bar and opens its list", {Enter, Right, Enter}, 21},
      {"Left in a list wraps round the bar to a leaf", {Enter, Left, Enter}, 3},
      {"Down on the bar opens the list", {Right, Down, Enter}, 21},
      {"a hot key on the bar opens its list", {CharKey('e'), Enter}, 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCrt f;
    Menu m(f.crt);
    Build(m);
    f.device.keys.assign(c.keys.begin(), c.keys.end());
    EXPECT_EQ(m.Choose().Code, c.code);
    EXPECT_TRUE(f.device.keys.empty());
  }
}

TEST(Menu, RenameKeepsTheWidthAndEraseGivesTheScreenBack) {
  FakeCrt f;
  for (int r = 1; r <= 25; ++r) PutText(f.screen, 1, r, std::string(80, '.'), 0x02);
  const TextScreen::Cells before = f.screen.AllCells();
  Menu m(f.crt);
  Build(m);
  f.device.Press({Enter, CharKey('s')});
  ASSERT_EQ(m.Choose().Code, 12);
  EXPECT_TRUE(m.Rename(11, "Op"));
  EXPECT_TRUE(m.Rename(13, "Doggerel"));
  EXPECT_FALSE(m.Rename(99, "x"));
  EXPECT_EQ(f.Text(3, 4, 6), " Op   ");
  EXPECT_EQ(f.Text(3, 6, 6), " Dog  ");

  m.Erase();
  EXPECT_EQ(f.screen.AllCells(), before);
  // The same levels come back on the next choice.
  f.device.Press({Enter});
  EXPECT_EQ(m.Choose().Code, 12);
  EXPECT_EQ(f.Text(3, 4, 6), " Op   ");
  m.CloseInnermost();
  EXPECT_EQ(m.OpenLevels(), 1u);
  EXPECT_EQ(f.screen.At(3, 4).Char, '.');
}

}  // namespace
