/*
 * Plays key scripts through RunSetup in memory and checks three results: the cells drawn, the
 * records handed to the save callback, and the SetupEnd returned. A script that stops inside the
 * menu ends when the fake device throws, and the screen copied just before that throw is what the
 * test inspects. A script that leaves the menu gives its SetupEnd instead. Some tests install
 * their own hook to copy the screen after a chosen number of keys, so those counts must follow
 * every change to their scripts. Columns and rows given to At and Text are 1-based, while substr
 * on RowText counts from 0.
 */
#include "hxsetup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "fake_crt.h"

namespace {

// One setup run's surroundings: fake terminal, record being edited and record of saves. The hook
// and the save callback both hold a pointer to this object, so it must stay where it is while a
// run is going on. It can be run again, but config, saved and the device's read count carry over
// from one run to the next.
struct Session {
  FakeCrt f;
  ConfigRecord config{};
  // A copy of the record for each save, in order, so later edits to config do not alter what was
  // saved.
  std::vector<ConfigRecord> saved;
  // What the save callback reports back. The record goes into saved even when this is a failure,
  // so saved counts attempts.
  FileWrite answer = FileWrite::Written;
  std::optional<TextScreen> last;  // the screen when the script ran out

  // config is zeroed before the defaults are filled in, so bytes that DefaultConfig leaves alone
  // are the same in each Session and whole records can be compared.
  Session() { DefaultConfig(config); }
  SaveRecord Saver() {
    return [this](const ConfigRecord& r) {
      saved.push_back(r);
      return answer;
    };
  }
  // Runs the script; a script that ends inside the menu leaves its last screen.
  std::optional<SetupEnd> Run(std::vector<PcKey> keys) {
    f.device.keys.assign(keys.begin(), keys.end());
    // The hook runs before ReadKey looks at the queue. An empty queue here means that this very
    // read will throw, so the copy shows the screen after the last scripted key took effect.
    f.device.beforeRead = [this](int) {
      if (f.device.keys.empty()) last = f.screen;
    };
    try {
      return RunSetup(f.crt, config, Saver());
    } catch (const std::runtime_error&) {
      // No value means the script ended while the menu still wanted a key; last then holds the
      // screen. When RunSetup returns by itself, last is not updated and f.screen shows the final
      // state.
      return std::nullopt;
    }
  }
  // Reads from last, so a run must have ended for lack of keys first.
  std::string Text(int column, int row, int length) const {
    return last->RowText(row).substr(column - 1, length);
  }
};

// Joins named paths and loose keys into one script, so a test can write a path followed by {Down,
// Enter}.
std::vector<PcKey> Keys(std::initializer_list<std::vector<PcKey>> parts) {
  std::vector<PcKey> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// These paths start with BBS Info highlighted on the main bar. Up on a list's first item wraps to
// its last: in ToSettings it goes from Defaults to Settings. Left on BBS Info likewise wraps to
// Quit.
const std::vector<PcKey> ToSetUp{Right, Enter};
const std::vector<PcKey> ToDefaults{Right, Enter, Enter};
const std::vector<PcKey> ToColors{Right, Enter, Enter, Down, Enter};
const std::vector<PcKey> ToUnderlines{Right, Enter, Enter, Down, Down, Enter};
const std::vector<PcKey> ToSettings{Right, Enter, Up, Enter};
const std::vector<PcKey> ToPauseContinue{Right, Enter, Up, Enter, Down, Enter};
const std::vector<PcKey> ToToggles{Right, Enter, Up, Enter, Down, Down, Enter};
const std::vector<PcKey> QuitYes{Left, Enter, Down, Enter};  // from BBS Info
// For scripts that have closed their lists with Esc and so stand on SetUp, where Quit is one step
// to the right.
const std::vector<PcKey> QuitYesFromSetUp{Right, Enter, Down, Enter};

TEST(SetupMenu, TheMainBarAndItsHelpLine) {
  Session s;
  s.Run({});
  ASSERT_TRUE(s.last);
  const TextScreen& t = *s.last;
  EXPECT_EQ(t.At(1, 1), (Cell{0xDA, 0x1F}));
  EXPECT_EQ(t.At(27, 1), (Cell{0xBF, 0x1F}));
  EXPECT_EQ(t.At(27, 3), (Cell{0xD9, 0x1F}));
  EXPECT_EQ(s.Text(7, 1, 14), " Heraldix 2.1 ");
  EXPECT_EQ(t.At(7, 1).Attr, 0x70);
  EXPECT_EQ(s.Text(3, 2, 24), " BBS Info  SetUp  Quit  ");
  EXPECT_EQ(t.At(4, 2), (Cell{'B', 0x0F}));
  EXPECT_EQ(t.At(14, 2), (Cell{'S', 0x1E}));
  EXPECT_EQ(t.At(15, 2), (Cell{'e', 0x1F}));
  EXPECT_EQ(t.At(21, 2), (Cell{'Q', 0x1E}));
  EXPECT_EQ(t.At(28, 2).Attr, 0x7F);  // shadow
  // RowText gives the whole 80-column row, so the expected text is padded to that width; this also
  // proves that nothing else is left on the line.
  std::string help = "Heraldix 2.1 \xFE BBS Info";
  help.resize(80, ' ');
  EXPECT_EQ(t.RowText(24), help);
  EXPECT_EQ(t.At(80, 24).Attr, 0x0F);
}

TEST(SetupMenu, EverySubmenuOpensAtItsPlace) {
  struct Case {
    const char* name;
    std::vector<PcKey> keys;
    int column, row;
    const char* help;
  };
  // Each place is the top-left corner of the list that the last key opens. A list opens one row
  // below its item's row: Quote in Toggles stands on row 13 and its switch opens at 14. The
  // switches for HxBirth, InBound and Stop News all open at row 17, although their items stand on
  // rows 16, 17 and 18.
  const Case cases[] = {
      {"SetUp", ToSetUp, 14, 3, "SetUp \xFE Defaults"},
      {"Defaults", ToDefaults, 17, 5, "SetUp \xFE Defaults \xFE Border"},
      {"Border", Keys({ToDefaults, {Enter}}), 20, 7, ""},
      {"Colors", ToColors, 20, 8, "SetUp \xFE Defaults \xFE Colors \xFE Global"},
      {"Global", Keys({ToColors, {Enter}}), 23, 10, ""},
      {"Quote colours", Keys({ToColors, {Down, Enter}}), 23, 11, ""},
      {"BirthDay colours", Keys({ToColors, {Down, Down, Enter}}), 23, 12, ""},
      {"News colours", Keys({ToColors, {Up, Enter}}), 23, 13, ""},
      {"Underlines", ToUnderlines, 20, 9,
       "SetUp \xFE Defaults \xFE Underlines \xFE BirthDay Underline"},
      {"BirthDay Underline", Keys({ToUnderlines, {Enter}}), 23, 11, ""},
      {"Quote Underline", Keys({ToUnderlines, {Down, Enter}}), 23, 12, ""},
      {"Language", {Right, Enter, Down, Down, Enter}, 17, 7,
       "SetUp \xFE Language \xFE Days of Week"},
      {"Settings", ToSettings, 17, 8, "SetUp \xFE Settings \xFE BirthDays of"},
      {"BirthDays Of", Keys({ToSettings, {Enter}}), 20, 10, ""},
      {"Pause/Continue", ToPauseContinue, 20, 11, ""},
      {"Quote prompt", Keys({ToPauseContinue, {Enter}}), 23, 13, ""},
      {"BirthDay prompt", Keys({ToPauseContinue, {Down, Enter}}), 23, 14, ""},
      {"News prompt", Keys({ToPauseContinue, {Up, Enter}}), 23, 15, ""},
      {"Toggles", ToToggles, 20, 12, ""},
      {"Quote switch", Keys({ToToggles, {Enter}}), 23, 14, ""},
      {"BirthDay switch", Keys({ToToggles, {Down, Enter}}), 23, 15, ""},
      {"News switch", Keys({ToToggles, {Down, Down, Enter}}), 23, 16, ""},
      {"HxBirth switch", Keys({ToToggles, {Down, Down, Down, Enter}}), 23, 17, ""},
      {"InBound switch", Keys({ToToggles, {Up, Up, Enter}}), 23, 17, ""},
      {"Stop News switch", Keys({ToToggles, {Up, Enter}}), 23, 17, ""},
      {"Quit", {Left, Enter}, 21, 3, "Quit \xFE No"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    s.Run(c.keys);
    ASSERT_TRUE(s.last);
    EXPECT_EQ(s.last->At(c.column, c.row), (Cell{0xDA, 0x1F}));
    EXPECT_EQ(s.last->At(c.column + 1, c.row + 1).Char, ' ');  // the first item's lead blank
    EXPECT_EQ(s.last->At(c.column + 2, c.row + 1).Attr, 0x0F);  // highlighted
    // An empty help entry expects a wholly blank help row, not the program name alone.
    std::string help = *c.help ? std::string("Heraldix 2.1 \xFE ") + c.help : "";
    help.resize(80, ' ');
    EXPECT_EQ(s.last->RowText(24), help);
  }
}

TEST(SetupMenu, StateLabelsComeFromTheRecord) {
  Session s;
  s.config.NewsContinue = 1;
  s.config.BirthdayContinue = 0;
  s.config.QuoteContinue = 7;  // any non-zero byte is Continue
  s.config.BirthdaysScope = 9;  // outside 1..3: shown as Day
  s.config.InboundOn = 0;
  s.config.StopNewsOn = 2;
  // One Session is run three times. Each run stops inside the menu, and the next starts again at
  // the main bar with the same record.
  s.Run(Keys({ToSettings, {Down, Down}}));
  // Labels keep the width of their longest value: "BirthDays Of Day" is padded to the 18
  // characters of "BirthDays Of Month". Below, "(Pause)" is pushed right to end where "(Continue)"
  // would.
  EXPECT_EQ(s.Text(19, 9, 18), "BirthDays Of Day  ");
  s.Run(Keys({ToPauseContinue}));
  EXPECT_EQ(s.Text(22, 12, 16), "Quote (Continue)");
  EXPECT_EQ(s.Text(22, 13, 19), "BirthDay    (Pause)");
  EXPECT_EQ(s.Text(22, 14, 15), "News (Continue)");
  s.Run(Keys({ToToggles}));
  EXPECT_EQ(s.Text(22, 13, 11), "Quote  (On)");
  EXPECT_EQ(s.Text(22, 16, 17), "HxBirth.A??  (On)");
  EXPECT_EQ(s.Text(22, 17, 13), "InBound (Off)");
  EXPECT_EQ(s.Text(22, 18, 15), "Stop News  (On)");
}

TEST(SetupMenu, PicksSetTheRecordAndRenameTheirItems) {
  Session s;
  std::optional<TextScreen> minimumNews, afterToggle;
  // Each part starts where the one before left the highlight. The four Escs near the end close the
  // sample list, Underlines, Defaults and SetUp, which leaves the bar on SetUp, as
  // QuitYesFromSetUp needs.
  const std::vector<PcKey> script = Keys({
      ToToggles, {Enter, Down, Enter},                   // Quote: Off
      {Esc, Up, Enter, Down, Down, Enter, Down, Enter},  // News: Continue, Minimum News
      {CharKey('1'), CharKey('2'), Enter},
      {Esc, Up, Enter, Down, Down, Enter},               // BirthDays Of Year
      {Esc, Home, Enter, Enter, Down, Down, Enter},      // Border: the third sample
      {Down, Down, Enter, Enter, End, Enter},            // BirthDay Underline: None
      {Down, Enter, CharKey('='), CharKey('=')},         // Quote Underline: samples have no hot key
      {Esc, Esc, Esc, Esc},
      QuitYesFromSetUp, {Enter},                         // Quit, Yes, save Yes
  });
  s.f.device.keys.assign(script.begin(), script.end());
  // The count is of keys already handled. ToToggles is 7 keys and the next 3 switch Quote off, so
  // 10 shows the result of that pick. Eight more keys reach 18, when Minimum News has just opened
  // and its first digit is still to come.
  s.f.device.beforeRead = [&](int reads) {
    if (reads == 10) afterToggle = s.f.screen;
    if (reads == 18) minimumNews = s.f.screen;
  };
  // Called directly because Run would replace the hook above. A script that is too short throws
  // out of here and fails the test.
  const SetupEnd end = RunSetup(s.f.crt, s.config, s.Saver());
  EXPECT_EQ(end, SetupEnd::Left);
  ASSERT_EQ(s.saved.size(), 1u);
  const ConfigRecord& r = s.saved[0];
  EXPECT_EQ(r.QuoteOn, 0);
  EXPECT_EQ(r.NewsContinue, 1);
  EXPECT_EQ(r.MinimumNews.Get(), 12);
  EXPECT_EQ(r.BirthdaysScope, 3);
  EXPECT_EQ(r.BorderChar, 0xB0);
  EXPECT_EQ(r.BirthdayUnderlineChar, ' ');
  EXPECT_EQ(r.QuoteUnderlineChar, 0xC4);  // untouched: no sample was picked
  ConfigRecord expected{};
  DefaultConfig(expected);
  expected.QuoteOn = 0;
  expected.NewsContinue = 1;
  expected.MinimumNews.Set(12);
  expected.BirthdaysScope = 3;
  expected.BorderChar = 0xB0;
  expected.BirthdayUnderlineChar = ' ';
  // Comparing every byte also catches a pick that changes a field it should not touch.
  EXPECT_EQ(std::memcmp(&r, &expected, sizeof r), 0);

  // The On/Off list closed and the Toggles item shows the new value at its width.
  ASSERT_TRUE(afterToggle);
  EXPECT_EQ(afterToggle->RowText(13).substr(20, 19), " Quote (Off)       ");
  EXPECT_EQ(afterToggle->At(22, 14).Char, 'B');  // the list at 23,14 is gone
  EXPECT_EQ(afterToggle->At(23, 14).Char, 'i');
  // Minimum News opened before the label changed, showing the old value.
  ASSERT_TRUE(minimumNews);
  EXPECT_EQ(minimumNews->RowText(18).substr(25, 20),
            "\xD5\xCD\xCD" " Minimum News " "\xCD\xCD\xB8");
  EXPECT_EQ(minimumNews->RowText(20).substr(27, 16), "Minimum News 3  ");
  EXPECT_EQ(minimumNews->At(41, 20).Attr, 0x70);
  EXPECT_EQ(minimumNews->RowText(14).substr(21, 15), "News    (Pause)");
}

TEST(SetupMenu, TheSavePrompt) {
  struct Case {
    const char* name;
    std::vector<PcKey> keys;
    size_t saves;
    bool quitOpenAfterFirstSave;
  };
  const Case cases[] = {
      {"Quit, Yes, Yes", Keys({QuitYes, {Enter}}), 1, false},
      {"Quit, Yes, No", Keys({QuitYes, {Right, Enter}}), 0, false},
      {"Quit, No, then Quit, Yes, No", {Left, Enter, Enter, Enter, Down, Enter, CharKey('n')}, 0, false},
      {"Quit, Esc, then Quit, Yes, No", {Left, Enter, Esc, Enter, Down, Enter, CharKey('N')}, 0, false},
      {"Esc on Yes saves and goes on; then Yes, No", Keys({QuitYes, {Esc, Enter, Right, Enter}}), 1, true},
      {"Esc on No goes on without saving", Keys({QuitYes, {Right, Esc, Enter, CharKey('y')}}), 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    bool quitOpen = false;
    s.f.device.keys.assign(c.keys.begin(), c.keys.end());
    // Looks for the Quit list's corner at each read once one save has been made. When the save
    // ends the run there is no further read, so the flag stays false; only a save that returns to
    // the menu can set it.
    s.f.device.beforeRead = [&](int) {
      if (s.saved.size() == 1 && !quitOpen) quitOpen = s.f.screen.At(21, 3).Char == 0xDA;
    };
    EXPECT_EQ(RunSetup(s.f.crt, s.config, s.Saver()), SetupEnd::Left);
    EXPECT_EQ(s.saved.size(), c.saves);
    // Together with the absence of a throw, this shows that the menu ended on exactly the last key
    // of the script.
    EXPECT_TRUE(s.f.device.keys.empty());
    EXPECT_EQ(quitOpen, c.quitOpenAfterFirstSave);
  }
}

TEST(SetupMenu, TheSaveBarAndAFailedSave) {
  Session s;
  s.Run(Keys({QuitYes}));
  ASSERT_TRUE(s.last);
  EXPECT_EQ(s.last->At(23, 6), (Cell{0xDA, 0x1F}));
  EXPECT_EQ(s.Text(25, 6, 6), " Save ");
  EXPECT_EQ(s.Text(24, 7, 9), " Yes  No ");
  EXPECT_EQ(s.last->At(25, 7).Attr, 0x0F);
  EXPECT_EQ(s.last->At(30, 7), (Cell{'N', 0x1E}));
  EXPECT_EQ(s.last->RowText(24).substr(0, 13), "Save Changes ");

  // Both failures end the run and put the same message on the screen; only the SetupEnd tells them
  // apart.
  for (FileWrite answer : {FileWrite::CannotCreate, FileWrite::Failed}) {
    Session t;
    t.answer = answer;
    const auto end = t.Run(Keys({QuitYes, {Enter}}));
    ASSERT_TRUE(end);
    EXPECT_EQ(*end, answer == FileWrite::CannotCreate ? SetupEnd::NotCreated : SetupEnd::WriteFailed);
    EXPECT_EQ(t.f.screen.RowText(1), std::string(80, ' '));
    EXPECT_EQ(t.f.screen.RowText(2).substr(0, 25), "Error: File not saved!!! ");
    EXPECT_EQ(t.f.screen.At(1, 2).Attr, 0x07);
    EXPECT_EQ(t.f.screen.At(1, 1).Attr, 0x07);
  }
}

TEST(SetupMenu, ColourItemsPickAndTheFormsTakeTheSingleFrameAfterwards) {
  Session s;
  std::optional<TextScreen> picker, afterPick, formBefore, formAfter;
  // The picker starts on its top-left cell, black on black, so one Right picks colour 1 on black,
  // which is saved as 0;34;40. The cancelled pick must leave Normal Char at its default 0;37;40.
  const std::vector<PcKey> script = Keys({
      {Enter, PgDn},                                 // BBS Info, left at once
      ToColors, {Enter, Down, Down, Down, Down, Enter},  // Global > Pause/Continue
      {Right, Enter},
      {Up, Enter, Esc},                             // Global > Normal Char, cancelled
      {Esc, Esc, Esc, Esc, Left, Enter, PgDn},      // BBS Info again
      QuitYes, {Enter},
  });
  s.f.device.keys.assign(script.begin(), script.end());
  // Counts of keys handled: 1 opens the first form; 2 for the form, 5 for ToColors and 6 more make
  // 13, with the picker open; 15 follows the pick; 24 is the second BBS Info form, opened after
  // the picker has been used.
  s.f.device.beforeRead = [&](int reads) {
    if (reads == 1) formBefore = s.f.screen;
    if (reads == 13) picker = s.f.screen;
    if (reads == 15) afterPick = s.f.screen;
    if (reads == 24) formAfter = s.f.screen;
  };
  RunSetup(s.f.crt, s.config, s.Saver());
  ASSERT_EQ(s.saved.size(), 1u);
  EXPECT_EQ(s.saved[0].PauseContinueColor.ToString(), "\x1b[0;34;40m");
  EXPECT_EQ(s.saved[0].NormalCharColor.ToString(), "\x1b[0;37;40m");

  ASSERT_TRUE(picker && afterPick && formBefore && formAfter);
  EXPECT_EQ(picker->At(26, 4), (Cell{0xDA, 0x1F}));
  EXPECT_EQ(picker->RowText(4).substr(30, 8), " Colors ");
  EXPECT_EQ(afterPick->At(23, 10).Char, 0xDA);  // the colour list stays open
  EXPECT_EQ(afterPick->At(26, 4).Char, ' ');     // and the picker is gone

  // The BBS Info form: double horizontal lines before the picker, single after.
  EXPECT_EQ(formBefore->At(7, 5), (Cell{0xD5, 0x1F}));
  EXPECT_EQ(formBefore->At(51, 12), (Cell{0xBE, 0x1F}));
  EXPECT_EQ(formBefore->RowText(5).substr(23, 10), " BBS Info ");
  EXPECT_EQ(formBefore->At(24, 5).Attr, 0x70);
  EXPECT_EQ(formBefore->RowText(7).substr(8, 26), "BBS Name   My BBS         ");
  EXPECT_EQ(formBefore->At(19, 7).Attr, 0x1F);
  EXPECT_EQ(formBefore->At(20, 7).Attr, 0x70);
  // The entry field covers columns 20 to 34, 15 cells; the cell after it has the form's own colour
  // again.
  EXPECT_EQ(formBefore->At(34, 7).Attr, 0x70);
  EXPECT_EQ(formBefore->At(35, 7).Attr, 0x1F);
  EXPECT_EQ(formBefore->RowText(9).substr(8, 11), "SysOp      ");
  EXPECT_EQ(formBefore->At(49, 9).Attr, 0x70);
  EXPECT_EQ(formAfter->At(7, 5), (Cell{0xDA, 0x1F}));
  EXPECT_EQ(formAfter->At(51, 12), (Cell{0xD9, 0x1F}));
}

TEST(SetupForms, DirectoriesEndWithTheirSeparator) {
  // A missing separator is added in the path's own style: a slash for the /srv path, a backslash
  // for the others and for an empty entry. At 44 characters there is room for one more; at 45 the
  // text is full and stays as it is.
  const struct {
    std::string in, out;
  } cases[] = {
      {"C:\\RA\\MSGBASE", "C:\\RA\\MSGBASE\\"},
      {"C:\\RA\\MSGBASE\\", "C:\\RA\\MSGBASE\\"},
      {"", "\\"},
      {std::string(45, 'd'), std::string(45, 'd')},
      {std::string(44, 'd'), std::string(44, 'd') + "\\"},
      {"/srv/bbs/txt", "/srv/bbs/txt/"},
      {"/srv/bbs/txt/", "/srv/bbs/txt/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    Str<255> dir{};
    dir.Assign(c.in);
    EndDirectory(dir);
    EXPECT_EQ(dir.ToString(), c.out);
  }

  Session s;
  s.Run(Keys({ToSetUp, {Down, Enter}}));  // the form as it opens
  ASSERT_TRUE(s.last);
  EXPECT_EQ(s.last->At(17, 6).Char, 0xD5);
  EXPECT_EQ(s.last->At(75, 11).Char, 0xBE);
  EXPECT_EQ(s.last->RowText(8).substr(18, 25), "MsgBase   C:\\RA\\MSGBASE\\ ");
  EXPECT_EQ(s.last->RowText(9).substr(18, 26), "TxtFiles  C:\\RA\\TXTFILES\\ ");
  // The field runs from column 29 to 73, which is the 45 characters that EndDirectory allows.
  EXPECT_EQ(s.last->At(73, 9).Attr, 0x70);
  EXPECT_EQ(s.last->At(74, 9).Attr, 0x1F);

  Session t;
  std::vector<PcKey> keys = Keys({ToSetUp, {Down, Enter}});
  for (char c : std::string("C:\\RA\\MSGBASE")) keys.push_back(CharKey(static_cast<uint8_t>(c)));
  // The text typed first replaces the old entry instead of adding to it. Enter moves to TxtFiles,
  // key 25 (Ctrl-Y) empties that entry, the next Enter leaves the form, and Esc closes the SetUp
  // list.
  keys.insert(keys.end(), {Enter, CharKey(25), Enter, Esc});
  keys.insert(keys.end(), QuitYesFromSetUp.begin(), QuitYesFromSetUp.end());
  keys.push_back(Enter);
  t.Run(keys);
  ASSERT_EQ(t.saved.size(), 1u);
  EXPECT_EQ(t.saved[0].MsgBaseDir.ToString(), "C:\\RA\\MSGBASE\\");
  EXPECT_EQ(t.saved[0].TxtFilesDir.ToString(), "\\");
}

TEST(SetupForms, TheLanguageFormsSitWhereTheyShould) {
  struct Case {
    const char* name;
    std::vector<PcKey> keys;
    int left, top, right, bottom;
    int row;
    std::string text;  // from column 22
  };
  const Case cases[] = {
      {"Days Of Week", {Right, Enter, Down, Down, Enter, Enter}, 20, 9, 76, 16, 14,
       "Wednesday Wednesday      "},
      {"Months of Year", {Right, Enter, Down, Down, Enter, Down, Enter}, 20, 10, 76, 19, 17,
       "June      June           "},
      {"Others", {Right, Enter, Down, Down, Enter, Up, Enter}, 20, 11, 78, 23, 15,
       "Of        of   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    s.Run(c.keys);
    ASSERT_TRUE(s.last);
    // Nothing here opens the colour picker, so the forms still have the corners with double
    // horizontal lines.
    EXPECT_EQ(s.last->At(c.left, c.top).Char, 0xD5);
    EXPECT_EQ(s.last->At(c.right, c.bottom).Char, 0xBE);
    EXPECT_EQ(s.Text(22, c.row, static_cast<int>(c.text.size())), c.text);
  }
  // The table checks one row in each form's left column; these runs check the right-hand columns
  // and the last rows. The scripts only open the forms, so the shared record keeps its defaults.
  Session s;
  s.Run({Right, Enter, Down, Down, Enter, Enter});
  EXPECT_EQ(s.Text(49, 13, 26), "Saturday   Saturday       ");
  s.Run({Right, Enter, Down, Down, Enter, Down, Enter});
  EXPECT_EQ(s.Text(49, 17, 26), "December   December       ");
  s.Run({Right, Enter, Down, Down, Enter, Up, Enter});
  EXPECT_EQ(s.Text(64, 17, 12), "Yes Y  No N ");
  EXPECT_EQ(s.Text(52, 20, 16), "Times     Times ");
  EXPECT_EQ(s.Text(22, 21, 16), "Baud      Baud  ");
}

}  // namespace
