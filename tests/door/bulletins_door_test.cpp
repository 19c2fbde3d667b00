// The bulletin steps of the real door against damaged and unusual files:
// every error text, the prompt kinds of the news, the mailer's records, and
// sixteen doors appending to one InBound.His at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

#include "bulletin_system.h"
#include "inbound.h"

namespace {

// Each case spoils one thing in an otherwise working system, runs the door to its end, and looks
// for the message with the detail line directly below it.
TEST(BulletinErrors, EveryMessageAndItsExitCode) {
  struct Case {
    const char* message;
    // Runs on the system before its files are written, so it can alter settings, files and
    // environment alike.
    std::function<void(BulletinSystem&)> change;
    std::string detail;  // after "Heraldix: " on the line that follows; {sys} and {mailer} the directories
    int exitCode = 1;
  };
  // In the cases that expect "No such file or directory" the file's entry is "\x7f". An entry
  // below the same name, such as BIRTH.DAT/x, goes with the cases that expect "a directory".
  const Case kCases[] = {
      {"Error: Birth.Dat not found!!!", [](BulletinSystem& s) { s.Files["BIRTH.DAT"] = "\x7f"; },
       "{sys}/BIRTH.DAT: No such file or directory"},
      {"Error: Birth.Dat not found!!!",  // a directory in its place cannot be read
       [](BulletinSystem& s) { s.Files["BIRTH.DAT"] = "\x7f"; s.Files["BIRTH.DAT/x"] = "in a directory"; },
       "{sys}/BIRTH.DAT: a directory"},
      {"Error: Text.Dat not found!!!", [](BulletinSystem& s) { s.Config.QuoteOn = 1; s.Files["TEXT.DAT"] = "\x7f"; },
       "{sys}/TEXT.DAT: No such file or directory"},
      {"Error: Line.Dat not found!!!", [](BulletinSystem& s) { s.Config.QuoteOn = 1; s.Files["LINE.DAT"] = "\x7f"; },
       "{sys}/LINE.DAT: No such file or directory"},
      {"Error: News.Txt file not found!!!", [](BulletinSystem& s) { s.Config.NewsOn = 1; s.Files["News.Txt"] = "\x7f"; },
       "{sys}/News.Txt: No such file or directory"},
      {"Error: News.Txt file not found!!!",
       [](BulletinSystem& s) { s.Config.NewsOn = 1; s.Files["News.Txt"] = "\x7f"; s.Files["News.Txt/x"] = "in a directory"; },
       "{sys}/News.Txt: a directory"},
      {"Error: News.Txt with problems in title!!!",
       [](BulletinSystem& s) { s.Config.NewsOn = 1; s.Files["News.Txt"] = "{7 Jul} no title\r\n"; },
       "{sys}/News.Txt: the item {7 Jul} has no title (the file ends before its \"{\")"},
      {"Error: News.Txt with Date/Title line too big!!!",
       [](BulletinSystem& s) {
         s.Config.NewsOn = 1;
         // The two parts have 40 and 38 letters, 78 together, and the four braces bring the line
         // to 82. Neither part is over 80 alone.
         s.Files["News.Txt"] = "{" + std::string(40, 'd') + "}{" + std::string(38, 't') + "}body\r\n";
       },
       "{sys}/News.Txt: the heading of the item {" + std::string(40, 'd') + "} is wider than 80 columns"},
      {"FD environment variable not found...", [](BulletinSystem& s) { s.Config.InboundOn = 1; s.ExtraEnv = {{"FD", ""}}; },
       "FD is empty"},
      {"LastCall.Fd not found or locked", [](BulletinSystem& s) { s.Config.InboundOn = 1; s.Mailer["LastCall.Fd"] = "\x7f"; },
       "{mailer}/LastCall.Fd: No such file or directory"},
      {"InBound.His locked!!!",
       [](BulletinSystem& s) { s.Config.InboundOn = 1; s.Mailer["InBound.His/refused"] = "a directory"; },
       "{mailer}/InBound.His: a directory"},
      {"/mailer/LastCall.Fd!!!",
       [](BulletinSystem& s) { s.Config.InboundOn = 1; s.Mailer["LastCall.Fd"] = std::string(100, 'x'); },
       "{mailer}/LastCall.Fd: 100 bytes, shorter than one record of 224", 100},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    QuietSystem system;
    c.change(system);
    // The change must come before Write and Write before the door starts, or the door would run on
    // files without the damage.
    system.Write();
    DoorRun door(system.Options());
    EXPECT_EQ(door.Wait(), c.exitCode);
    std::string detail = c.detail;
    // The directories are known only once the system exists, so the table holds placeholders. One
    // replacement for each name is enough, since no detail holds a placeholder twice.
    for (const auto& [name, dir] : {std::pair<std::string, std::string>{"{sys}", system.SystemDir()}, {"{mailer}", system.MailerDir()}}) {
      if (const size_t at = detail.find(name); at != std::string::npos) detail.replace(at, name.size(), dir);
    }
    // The line feeds on both sides of the detail line make this strict: text between message and
    // detail, or more text after the detail, fails the case.
    EXPECT_NE(door.Messages().find(std::string(c.message) + "\nHeraldix: " + detail + "\n"), std::string::npos)
        << door.Stderr();
    // Only the short LastCall.Fd ends with exit code 100, and that case must also report a disk
    // read error on stderr.
    if (c.exitCode == 100) {
      EXPECT_NE(door.Stderr().find("Error: Disk read error in "), std::string::npos);
    }
  }
}

// Five one-line items, a plain caller; each end-of-item prompt is answered
// as the case says, and the answers show which prompt came.
TEST(BulletinNews, MinimumNewsDecidesThePromptKind) {
  struct Case {
    const char* name;
    uint16_t minimumNews;
    bool newsContinue;
    std::string prompts;  // P Pause, C Continue answered y, E with Enter, N with n
  };
  // With MinimumNews 3 the items 1 to 3 end in Pause and item 4 in Continue. The n given there
  // ends the news, so the case has four prompts for five items.
  const Case kCases[] = {
      {"MinimumNews 3: three Pause prompts, No at item 4", 3, true, "PPPN"},
      {"MinimumNews 0: Continue from the first item", 0, true, "CECEC"},
      {"NewsContinue off: Pause after every item", 1, false, "PPPPP"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QuietSystem system;
    system.Config.NewsOn = 1;
    system.Config.MinimumNews = c.minimumNews;
    system.Config.NewsContinue = c.newsContinue;
    std::string news;
    for (int i = 1; i <= 5; ++i) news += "{Day " + std::to_string(i) + "}{Item " + std::to_string(i) + "}Body " + std::to_string(i) + "\r\n";
    system.Files["News.Txt"] = news;
    system.Write();
    DoorRun door(system.Options());
    for (size_t i = 0; i < c.prompts.size(); ++i) {
      // The last item's final line feed is the file's last character: not sent.
      std::string body = "Body " + std::to_string(i + 1) + (i == 4 ? "\r" : "\r\n");
      std::string prompt = c.prompts[i] == 'P' ? "\n\rPress a key " : "\n\rMore news? (Y/n) ";
      // Body and prompt are awaited as one string, so a prompt of the other kind, or anything
      // between the two, fails here. Waiting first also ties each key to its own prompt.
      ASSERT_TRUE(door.WaitFor(body + prompt)) << Escaped(door.Received());
      const char answer = c.prompts[i];
      door.Send(answer == 'N' ? "n" : answer == 'C' ? "y" : answer == 'E' ? "\r" : " ");
    }
    EXPECT_EQ(door.Wait(), 0);
    // Yes and Enter alike echo the YesKey; No echoes the NoKey.
    const std::string& got = door.Received();
    // Counts the places where text starts, moving on one character after each find.
    auto count = [&got](const std::string& text) {
      size_t n = 0;
      for (size_t at = got.find(text); at != std::string::npos; at = got.find(text, at + 1)) ++n;
      return n;
    };
    // "CECEC" must give five echoes of Y and none of N, "PPPN" none of Y and one of N, and "PPPPP"
    // neither.
    EXPECT_EQ(count("(Y/n) Y"), static_cast<size_t>(std::count_if(c.prompts.begin(), c.prompts.end(),
                                                                   [](char p) { return p == 'C' || p == 'E'; })));
    EXPECT_EQ(count("(Y/n) N"), static_cast<size_t>(std::count(c.prompts.begin(), c.prompts.end(), 'N')));
    // Item 5 may arrive only if five prompts were planned; after No at item 4 its heading must be
    // absent.
    EXPECT_EQ(door.Received().find("Item 5") != std::string::npos, c.prompts.size() == 5);
    if (c.prompts.back() == 'N') {
      // The echoed N is the very last byte, so the door sends nothing more after No, not even a
      // line feed.
      EXPECT_EQ(door.Received().substr(door.Received().size() - 1), "N");
    }
  }
}

// The quote and the list from damaged files reach the caller clean.
TEST(BulletinSection, DamagedQuoteAndBirthdayFiles) {
  struct Case {
    const char* name;
    std::function<void(BulletinSystem&)> change;
    std::vector<std::string> shown, notShown;
  };
  // One whole record, used as the default BIRTH.DAT and, with its own first 200 bytes behind it,
  // as the file that ends in a fragment.
  std::string oneBirthday = RecordBytes(std::vector<BirthdayRecord>{Birthday("07-07-90", "Kim Whole")});
  const Case kCases[] = {
      {"empty TEXT.DAT: no quote, the list as usual",
       [](BulletinSystem& s) { s.Files["TEXT.DAT"] = ""; },
       {"   Birthdays Today", "Kim Whole"}, {"Quote of the Day"}},
      {"FirstLine past the end of LINE.DAT: title and author only",
       [](BulletinSystem& s) { s.Files["TEXT.DAT"] = RecordBytes(std::vector<QuoteRecord>{QuoteEntry(7, "-- Nobody", 40)}); },
       {"   Quote of the Day\n\r   ================\n\r\n\r\n\r-- Nobody\n\r"}, {"Night calls"}},
      {"negative FirstLine: title and author only",
       [](BulletinSystem& s) { s.Files["TEXT.DAT"] = RecordBytes(std::vector<QuoteRecord>{QuoteEntry(7, "-- Nobody", -3)}); },
       {"\n\r\n\r\n\r-- Nobody\n\r"}, {"Night calls"}},
      {"empty BIRTH.DAT: the quote alone, BirthdayContinue plays no part",
       [](BulletinSystem& s) { s.Files["BIRTH.DAT"] = ""; s.Config.BirthdayContinue = 1; },
       {"Night calls are the quiet ones."}, {"Birthdays Today", "More news?"}},
      {"BIRTH.DAT ending in a fragment: the whole records only",
       [oneBirthday](BulletinSystem& s) { s.Files["BIRTH.DAT"] = oneBirthday + oneBirthday.substr(0, 200); },
       {"Kim Whole"}, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QuietSystem system;
    system.Config.QuoteOn = system.Config.BirthdayOn = 1;
    // With the greeting off, the one key sent below is enough to reach the end of the door.
    system.Config.BirthdayScreenOn = 0;
    system.Files["BIRTH.DAT"] = oneBirthday;  // no page break in the list
    // The change comes after the defaults above, so a case can replace BIRTH.DAT or switch a
    // setting and have the last word.
    c.change(system);
    system.Write();
    DoorRun door(system.Options());
    ASSERT_TRUE(door.WaitFor("Press a key ")) << Escaped(door.Received());
    door.Send(" ");
    ASSERT_EQ(door.Wait(), 0);
    const std::string& got = door.Received();
    for (const std::string& text : c.shown) EXPECT_NE(got.find(text), std::string::npos) << text << "\n" << Escaped(got);
    for (const std::string& text : c.notShown) EXPECT_EQ(got.find(text), std::string::npos) << text;
    // One Pause prompt only, at the end of the section; the fragment shows nothing.
    EXPECT_EQ(got.find("Press a key"), got.rfind("Press a key"));
    // First and last find agree when the name occurs once, and also when it is absent, as with the
    // empty BIRTH.DAT. A fragment shown as a record would make them differ.
    EXPECT_EQ(got.find("Kim Whole"), got.rfind("Kim Whole"));
  }
}

// A quote longer than its page (L = 10): the page breaks after the line
// that passes row 10 when LINE.DAT holds more records, never after its last.
TEST(BulletinSection, QuoteLongerThanAPage) {
  // The head of a plain page is taken from the first step of a script, so the expected text after
  // a page break is the same head.
  const std::string plainHead = LoadScript("plain_date_head.part")[0].Expect;
  std::string ansiRows;
  // Clears the quote's rows one by one, 5 to 10, and leaves the rows above them as they are.
  for (int row = 5; row <= 10; ++row) ansiRows += "\x1b[" + std::to_string(row) + ";0H\x1b[K";
  // The prompt stands on row 12. The 22 line characters fill columns 40 to 61, the bar is at 62
  // and a blank at 63, and the prompt with its two blanks fills 64 to 76. The last code puts the
  // cursor back on column 76.
  const std::string ansiPause = "\x1b[12;40H\x1b[0;34;40m" + std::string(22, '\xCD') +
                                "\xB3 \x1b[1;33;44mPress a key  \x1b[12;76H";
  // The prompt changes the colours, so the text colour is expected again before the first line of
  // the new page.
  const std::string text = "\x1b[0;37;44m";
  struct Case {
    const char* name;
    bool ansi;
    int lines;
    std::string shown;
  };
  const Case kCases[] = {
      {"plain: Pause, a new page head, the next line", false, 4,
       "Line 3\n\r\n\rPress a key " + plainHead + "\n\rLine 4\n\r\n\r-- Author\n\r\n\rPress a key "},
      {"ANSI: Pause, the next line on row 5", true, 4,
       text + "Line 3\n\r" + ansiPause + ansiRows + "\x1b[5;0H" + text + "Line 4\n\r"},
      {"plain: the last record of LINE.DAT breaks no page", false, 3,
       "Line 3\n\r\n\r-- Author\n\r\n\rPress a key "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QuietSystem system;
    system.Config.QuoteOn = 1;
    system.Caller.Ansi = c.ansi;
    system.Caller.ScreenLength = 13;  // the quote's lines from row 8 on, row 11 is past L
    // The last argument is FirstLine: the quote's text starts at record 0 of LINE.DAT.
    system.Files["TEXT.DAT"] = RecordBytes(std::vector<QuoteRecord>{QuoteEntry(7, "-- Author", 0)});
    std::vector<QuoteLineRecord> lines;
    for (int i = 1; i <= c.lines; ++i) lines.push_back(QuoteText(7, "Line " + std::to_string(i)));
    system.Files["LINE.DAT"] = RecordBytes(lines);
    system.Write();
    DoorRun door(system.Options());
    const std::string pause = c.ansi ? ansiPause : "\n\rPress a key ";
    // Only the quotes of four lines stop in the middle. That prompt needs its own key, or the door
    // would still stand there when the author is awaited.
    if (c.lines == 4) {
      ASSERT_TRUE(door.WaitFor("Line 3\n\r" + pause)) << Escaped(door.Received());
      door.Send(" ");
    }
    ASSERT_TRUE(door.WaitFor("-- Author\n\r" + pause)) << Escaped(door.Received());
    door.Send(" ");
    ASSERT_EQ(door.Wait(), 0);
    // The waits above check single spots; this checks the unbroken run of bytes around the page
    // break, or the lack of one.
    EXPECT_NE(door.Received().find(c.shown), std::string::npos) << Escaped(door.Received());
  }
}

// The greeting screen follows only a Pause prompt, and only for the
// caller's own name spelled exactly; without news no frame comes after it.
TEST(BulletinSection, GreetingScreen) {
  struct Case {
    const char* name;
    std::string caller;
    bool birthdayContinue, screenOn;
    bool greeted;
  };
  // Each case after the first differs from it in one setting only, so that setting alone must keep
  // the greeting away.
  const Case kCases[] = {
      {"the caller's name, Pause prompt: greeted", "Pat Caller", false, true, true},
      {"BirthdayContinue: Continue prompt, no greeting", "Pat Caller", true, true, false},
      {"the name in other letter case is not the caller's", "PAT CALLER", false, true, false},
      {"BirthdayScreenOn off", "Pat Caller", false, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QuietSystem system;
    system.Config.BirthdayOn = 1;
    system.Config.BirthdayContinue = c.birthdayContinue;
    system.Config.BirthdayScreenOn = c.screenOn;
    system.Caller.Name = c.caller;
    system.Caller.ScreenLength = 24;  // the whole list on one page
    system.Write();
    DoorRun door(system.Options());
    // Waiting for the last birthday with its prompt settles which kind came before a key is sent:
    // y for Continue, a blank for Pause.
    ASSERT_TRUE(door.WaitFor(c.birthdayContinue ? "07-07-88\n\r\n\rMore news? (Y/n) " : "07-07-88\n\r\n\rPress a key "))
        << Escaped(door.Received());
    door.Send(c.birthdayContinue ? "y" : " ");
    ASSERT_EQ(door.Wait(), 0);
    const std::string& got = door.Received();
    if (c.greeted) {
      // The form feed must follow the prompt directly and the greeting must end the output, so an
      // echoed key, a frame or a further prompt would fail.
      EXPECT_TRUE(got.ends_with("Press a key \x0cHappy birthday, Pat Caller!\r\n")) << Escaped(got);
    } else {
      EXPECT_EQ(got.find("Happy birthday"), std::string::npos) << Escaped(got);
    }
  }
}

// ---- The mailer ---------------------------------------------------------------

InboundHistoryRecord RecordAt(const std::string& file, size_t index) {
  InboundHistoryRecord record;
  std::memcpy(&record, file.data() + index * sizeof record, sizeof record);
  return record;
}

// Builds the expected 102-byte record from fixed offsets and not through InboundHistoryRecord, so
// a shifted field shows up as a difference. The name may have at most 30 characters and the
// location at most 40, or they run into the field behind them. Bytes not set stay zero.
std::string InboundBytes(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
                         uint16_t second, uint16_t node, uint16_t baud, uint16_t times,
                         std::string_view name, std::string_view location, int32_t down, int32_t up) {
  std::string r(102, '\0');
  const uint16_t words[10] = {year, month, day, hour, minute, second, 0, node, baud, times};
  for (int i = 0; i < 10; ++i) {
    // Low byte first: the year 2026 is 0x07EA and is stored as EA 07.
    r[2 * i] = static_cast<char>(words[i] & 0xFF);
    r[2 * i + 1] = static_cast<char>(words[i] >> 8);
  }
  // Each text is a length byte with the characters behind it: the name's length at 20 and its text
  // from 21, the location's at 51 and from 52.
  r[20] = static_cast<char>(name.size());
  r.replace(21, name.size(), name);
  r[51] = static_cast<char>(location.size());
  r.replace(52, location.size(), location);
  for (int i = 0; i < 4; ++i) {
    // The cast to unsigned comes before the shift, so a negative count would give its plain bit
    // pattern. 4096 becomes 00 10 00 00.
    r[92 + i] = static_cast<char>((static_cast<uint32_t>(down) >> (8 * i)) & 0xFF);
    r[96 + i] = static_cast<char>((static_cast<uint32_t>(up) >> (8 * i)) & 0xFF);
  }
  return r;
}

TEST(BulletinMailer, HoursNamesAndTheNewFile) {
  struct Case {
    const char* name;
    const char* time;
    std::string caller, location;
    uint16_t hour;             // as recorded
    // It follows the recorded hour, not the clock: 13:10 counts as 3600 + 600 = 4200 seconds, the
    // same as 01:10, while 12:10 keeps its 12 hours.
    int32_t secondsIntoDay;    // of the call time, without the seconds
  };
  // Both are 40 characters long, the place as 8 + 32, to show where each file cuts them.
  const std::string forty(40, 'x'), fortyPlace = "Llanfair" + std::string(32, 'p');
  const Case kCases[] = {
      {"00:10 is hour 0", "2026-07-07 00:10:00", "Pat Caller", "Springfield", 0, 600},
      {"12:10 is hour 12", "2026-07-07 12:10:00", "Pat Caller", "Springfield", 12, 12 * 3600 + 600},
      {"13:10 is hour 1", "2026-07-07 13:10:00", "Pat Caller", "Springfield", 1, 3600 + 600},
      {"a name of 40 and a location of 40", "2026-07-07 14:30:00", forty, fortyPlace, 2, 2 * 3600 + 1800},
  };
  // 20641 is the number of days from 1 January 1970 to that date. The product, 1783382400, still
  // fits in 32 signed bits.
  const int32_t midnight = 20641 * 86400;  // 7 July 2026
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QuietSystem system;
    system.Config.InboundOn = 1;
    system.Caller.Name = c.caller;
    system.Caller.Location = c.location;
    system.FakeTime = c.time;
    system.Write();
    // Taken before the door starts, since the door rewrites this file and the checks below need
    // the old bytes.
    const std::string lastCallBefore = system.ReadMailer("LastCall.Fd");
    DoorRun door(system.Options());
    ASSERT_EQ(door.Wait(), 0) << door.Stderr();

    // A first run: the placeholder of 1 January 1980, then the caller.
    const std::string history = system.ReadMailer("InBound.His");
    // Two records of 102 bytes. This must hold before RecordAt reads the second one.
    ASSERT_EQ(history.size(), 204u);
    EXPECT_EQ(history.substr(0, 102), InboundBytes(1980, 1, 1, 0, 0, 0, 0, 0, 0, "", "", 0, 0));
    const uint16_t second = RecordAt(history, 1).Second;  // the clock runs on from the fixed start
    ASSERT_LE(second, 5);
    // Drops the whole hours: 12 * 3600 + 600 leaves 600 seconds, which is minute 10.
    const uint16_t minute = static_cast<uint16_t>(c.secondsIntoDay % 3600 / 60);
    // The history keeps 30 characters of the name and 38 of the location, while LastCall.Fd below
    // keeps 30 and 40.
    EXPECT_EQ(history.substr(102), InboundBytes(2026, 7, 7, c.hour, minute, second, 1, 2400, 5,
                                                c.caller.substr(0, 30), c.location.substr(0, 38), 4096, 120))
        << FirstDifference(history.substr(102), InboundBytes(2026, 7, 7, c.hour, minute, second, 1, 2400, 5,
                                                             c.caller.substr(0, 30), c.location.substr(0, 38), 4096, 120));

    const std::string lastCall = system.ReadMailer("LastCall.Fd");
    ASSERT_EQ(lastCall.size(), 224u);
    // The expected head starts from the old bytes and only the new text is laid over them. What
    // stood behind a shorter name or location must therefore still be there.
    std::string head = lastCallBefore.substr(0, 84);
    const std::string name = c.caller.substr(0, 30), location = c.location.substr(0, 40);
    head[0] = static_cast<char>(name.size());
    head.replace(1, name.size(), name);
    head[31] = static_cast<char>(location.size());
    head.replace(32, location.size(), location);
    head.replace(72, 8, std::string(8, '\0'));
    // The second comes from the history record, so both files must hold the same moment of the
    // call.
    const uint32_t callTime = static_cast<uint32_t>(midnight + c.secondsIntoDay + second);
    for (int i = 0; i < 4; ++i) head[80 + i] = static_cast<char>((callTime >> (8 * i)) & 0xFF);
    EXPECT_EQ(lastCall.substr(0, 84), head) << FirstDifference(lastCall.substr(0, 84), head);
    // From byte 84 on the record must be exactly as it was.
    EXPECT_EQ(lastCall.substr(84), lastCallBefore.substr(84));
  }
}

// The history file is still created with its placeholder record, but no entry follows it and
// LastCall.Fd keeps every byte.
TEST(BulletinMailer, TheSysopLeavesNoTrace) {
  QuietSystem system;
  system.Config.InboundOn = 1;
  system.Caller.Name = "Sam Sysop";
  system.Write();
  const std::string lastCallBefore = system.ReadMailer("LastCall.Fd");
  DoorRun door(system.Options());
  ASSERT_EQ(door.Wait(), 0) << door.Stderr();
  EXPECT_EQ(system.ReadMailer("InBound.His"), InboundBytes(1980, 1, 1, 0, 0, 0, 0, 0, 0, "", "", 0, 0));
  EXPECT_EQ(system.ReadMailer("LastCall.Fd"), lastCallBefore);
}

TEST(BulletinMailer, SixteenDoorsAtOnceLoseNoEntry) {
  constexpr int kDoors = 16;
  QuietSystem system;
  system.Config.InboundOn = 1;
  system.Write(kDoors);
  std::vector<std::unique_ptr<DoorRun>> doors;
  // All doors are started before the first is waited for. Waiting inside this loop would run them
  // one after another and test nothing about sharing the file.
  for (int node = 1; node <= kDoors; ++node) doors.push_back(std::make_unique<DoorRun>(system.Options(node)));
  for (auto& door : doors) ASSERT_EQ(door->Wait(), 0) << door->Stderr();

  const std::string history = system.ReadMailer("InBound.His");
  // 17 * 102 = 1734 bytes: one placeholder and sixteen entries. A second placeholder or an
  // overwritten entry would change the size or the set of nodes below.
  ASSERT_EQ(history.size(), (kDoors + 1) * 102u);
  EXPECT_EQ(history.substr(0, 102), InboundBytes(1980, 1, 1, 0, 0, 0, 0, 0, 0, "", "", 0, 0));
  std::set<int> nodes;
  // The order of the entries depends on which door came first, so the nodes are gathered in a set
  // and not compared by position.
  for (int i = 1; i <= kDoors; ++i) {
    InboundHistoryRecord entry = RecordAt(history, i);
    EXPECT_EQ(entry.CallerName.View(), "Pat Caller");
    EXPECT_EQ(entry.Year.Get(), 2026);
    nodes.insert(entry.Node.Get());
  }
  // Sixteen different nodes with 1 as the lowest and 16 as the highest can only be 1 to 16, each
  // of them once.
  EXPECT_EQ(nodes.size(), static_cast<size_t>(kDoors));
  EXPECT_EQ(*nodes.begin(), 1);
  EXPECT_EQ(*nodes.rbegin(), kDoors);
}

}  // namespace
