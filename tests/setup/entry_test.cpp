/*
 * Drives an entry form of four fields with scripted keys and checks the screen, the beeps and the
 * values left in the bound record. A fixture joins a fake screen and keyboard, the record and the
 * form. Each test queues all its keys before running the form, because the run consumes them and
 * an exhausted queue throws. The queue must therefore end with a key that closes the form.
 */
#include "entry.h"

#include <gtest/gtest.h>

#include "fake_crt.h"

namespace {

struct Record {
  Str<255> name{};
  Str<255> longText{};
  uint8_t key = 'Y';
  Word number{};
};

struct Form {
  // Declaration order matters: the form is built from f.crt, so f has to be constructed first.
  FakeCrt f;
  Record r;
  EntryForm form{f.crt};
  Form() {
    r.name.Assign("Harbour");
    // Longer than the 45-cell input area below, so clipping on screen can be told apart from a
    // change to the stored value.
    r.longText.Assign(std::string(60, 'x'));
    r.number.Set(3);
    form.AddTextField("Name ", 2, 2, 10, 2, 10, r.name);
    form.AddCharField("Key ", 2, 3, 10, 3, 0, 0, r.key);
    form.AddNumberField("Count ", 2, 4, 10, 4, 0, 999, r.number);
    form.AddTextField("Long ", 2, 5, 10, 5, 45, r.longText);
  }
  void Run(std::initializer_list<PcKey> keys) {
    f.device.Press(keys);
    form.Run();
  }
};

TEST(EntryForm, ShowsPromptsAndValuesAndEditsText) {
  Form t;
  // End comes first so that typing appends; a character typed at once would replace "Harbour".
  t.f.device.Press({End});
  t.f.device.Type("s Lights");  // refused past the width of 10
  t.f.device.Press({Home, Right, ScanKey(Scan::Delete), ScanKey(Scan::Insert)});
  t.f.device.Type("A");
  t.f.device.Press({ScanKey(Scan::Insert), End, Backspace});
  t.f.device.Press({PgDn});
  bool looked = false;
  t.f.device.beforeRead = [&](int reads) {
    // Zero reads means the form is drawn but no key has been taken yet.
    if (reads != 0) return;
    looked = true;
    EXPECT_EQ(t.f.Text(2, 2, 5), "Name ");
    EXPECT_EQ(t.f.screen.At(2, 2).Attr, 0x1F);
    EXPECT_EQ(t.f.Text(10, 2, 10), "Harbour   ");
    EXPECT_EQ(t.f.screen.At(19, 2).Attr, 0x70);
    EXPECT_EQ(t.f.Text(10, 4, 3), "3  ");
    EXPECT_EQ(t.f.Text(10, 5, 45), std::string(45, 'x'));  // cut to the input area
    EXPECT_EQ(t.f.screen.At(55, 5).Char, ' ');
    EXPECT_EQ(t.f.screen.CursorScreenColumn(), 10);
    EXPECT_EQ(t.f.screen.CursorScreenRow(), 2);
  };
  t.form.Run();
  // Guards against the hook never running, which would skip the screen checks silently.
  EXPECT_TRUE(looked);
  // "Harbours L" is full; "Lights" lost its last five letters to beeps.
  // Delete takes the "a" at 2, overwrite puts "A" on the "r", Backspace the last.
  EXPECT_EQ(t.r.name.ToString(), "HAbours ");
  EXPECT_EQ(t.f.Beeps(), 5);
  EXPECT_EQ(t.f.sound.Calls[0], "Sound 700");
  EXPECT_EQ(t.f.sound.Calls[1], "Delay 100");
  EXPECT_EQ(t.f.sound.Calls[2], "NoSound");
  // Fields left alone keep their stored values whole, the long text too.
  EXPECT_EQ(t.r.longText.Size(), 60u);
  EXPECT_EQ(t.r.key, 'Y');
}

TEST(EntryForm, TheFirstCharacterTypedReplacesAFieldAndEnterWalksTheForm) {
  Form t;
  t.f.device.Type("Quay");
  t.f.device.Press({Enter});
  t.f.device.Type("j");
  t.f.device.Press({Enter});
  t.f.device.Type("12");
  // Enter on the last field closes the form, so no further key is needed.
  t.f.device.Press({Enter, End, Backspace, Enter});
  t.form.Run();
  EXPECT_EQ(t.r.name.ToString(), "Quay");
  EXPECT_EQ(t.r.key, 'J');
  EXPECT_EQ(t.r.number.Get(), 12);
  EXPECT_EQ(t.r.longText.ToString(), std::string(44, 'x'));  // editing cut it to 45 first
  EXPECT_EQ(t.f.Beeps(), 0);
}

TEST(EntryForm, NumberFieldsTakeDigitsAndBlanksAndMustHoldAWholeNumber) {
  struct Case {
    const char* name;
    std::string typed;
    int beeps;
    int stored;
    // Extra keys for a case whose first Tab is refused; empty elsewhere.
    std::vector<PcKey> mend;
  };
  const Case cases[] = {
      {"digits", "999", 0, 999},
      {"letters and signs are refused", "a-1x", 3, 1},
      {"blanks around a number", " 7 ", 0, 7},
      {"all blanks read as 0", "   ", 0, 0},
      {"a blank inside is refused on leaving, then mended", "1 2", 1, 12,
       {Left, Left, ScanKey(Scan::Delete), Tab}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Form t;
    // Two Tabs reach Count, the third field.
    t.f.device.Press({Tab, Tab});
    t.f.device.Type(c.typed);
    t.f.device.Press({Tab});
    // For "1 2" the cursor stands after the 2; two Lefts put it on the blank, and Delete leaves
    // "12".
    t.f.device.keys.insert(t.f.device.keys.end(), c.mend.begin(), c.mend.end());
    t.f.device.Press({Esc});
    t.form.Run();
    EXPECT_EQ(t.f.Beeps(), c.beeps);
    EXPECT_EQ(t.r.number.Get(), c.stored);
  }
}

TEST(EntryForm, ShiftTabAndUpGoBackAndEscKeepsTheEdits) {
  Form t;
  PcKey shiftTab = Tab;
  // Shift+Tab arrives with Tab's scan code but no character.
  shiftTab.Char = 0;
  shiftTab.Shift = true;
  t.f.device.Press({shiftTab});  // from the first field to the last
  t.f.device.Type("short");
  t.f.device.Press({Up, Up});
  t.f.device.Type("k");
  // Esc comes while Key is still being edited, so its "K" must be stored too.
  t.f.device.Press({Esc});
  t.form.Run();
  EXPECT_EQ(t.r.longText.ToString(), "short");
  EXPECT_EQ(t.r.key, 'K');
}

}  // namespace
