// HxNews as a sysop runs it: a news text in UTF-8 in, News.Txt out in code
// page 437 with CR LF line ends, or every fault the door would meet at a
// caller's screen named with its line and the old News.Txt untouched; then
// the real door showing what HxNews made.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "bulletin_system.h"
#include "scratch_directory.h"
#include "tool_run.h"

namespace fs = std::filesystem;

namespace {

ToolResult News(const ScratchDirectory& dir, std::vector<std::string> args) {
  return RunTool({HX_BIN_DIR "/HxNews", std::move(args), dir.Path().string(), {{"HERALDIX", dir.Path().string()}}});
}

size_t Entries(const ScratchDirectory& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()));
}

// LF line ends, a line with CR LF, leading blank lines, both heading forms,
// codes, ^{ and ^^, accents and box characters, and a heading of 80
// columns, the widest the door takes.
const std::string kText =
    "\n"
    "\n"
    "{21 Dec 2026} {Welcome to the caf\xC3\xA9}\n"
    "^YHello^- and welcome, Ren\xC3\xA9\x65!\r\n"
    "A brace ^{ and a caret ^^; ^R{ is red and a brace.\n"
    "\n"
    "{22 Dec 2026}\n"
    "{\xC3\x84nderungen \xE2\x94\x80 changes}\n"
    "\xE2\x96\x91\xE2\x96\x92\xE2\x96\x93 ^+Bold^- \t tabbed\n"
    "{" + std::string(30, 'd') + "} {" + std::string(47, 't') + "}\n"
    "Last line, no line end";

const std::string kNewsTxt =
    "{21 Dec 2026} {Welcome to the caf\x82}\r\n"
    "^YHello^- and welcome, Ren\x82\x65!\r\n"
    "A brace ^{ and a caret ^^; ^R{ is red and a brace.\r\n"
    "\r\n"
    "{22 Dec 2026}\r\n"
    "{\x8Enderungen \xC4 changes}\r\n"
    "\xB0\xB1\xB2 ^+Bold^- \t tabbed\r\n"
    "{" + std::string(30, 'd') + "} {" + std::string(47, 't') + "}\r\n"
    "Last line, no line end\r\n";

TEST(HxNews, MakesNewsTxtInCp437WithCrLfLineEnds) {
  ScratchDirectory dir;
  dir.Write("news.src", kText);
  dir.Write("NEWS.TXT", "old news");  // replaced under the name it has
  ToolResult r = News(dir, {"news.src"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(r.Out, "HxNews: 3 items written to " + (dir.Path() / "NEWS.TXT").string() + "\n");
  EXPECT_EQ(dir.Read("NEWS.TXT"), kNewsTxt);
  EXPECT_EQ(Entries(dir), 2u);

  // On the standard output, the same bytes and nothing else.
  r = News(dir, {"-o", "-", "news.src"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Out, kNewsTxt);
}

TEST(HxNews, EachFaultIsNamedWithItsLineAndTheOldNewsStays) {
  const std::string kNoTitle = "the item has no title: write it between braces after the date";
  struct Case {
    const char* name;
    std::string text;
    std::string message;  // after "HxNews: news.src"
  } cases[] = {
      {"a heading of 81 columns", "{" + std::string(30, 'd') + "} {" + std::string(48, 't') + "}\n",
       ":1: the heading is 81 characters wide (the date 30, the title 48 and 3 between them); the door shows at most 80"},
      {"a brace in the text", "{1 May} {News}\nA set {1, 2}.\n",
       ":2: column 7: a \"{\" in an item's text starts a new item at the door; write ^{ to show a brace"},
      // ^^ shows a caret, so the brace after it is not covered.
      {"a brace after a shown caret", "{1 May} {News}\nx^^{y\n", ":2: column 4: a \"{\""},
      // A plain caller's door leaves out an escape sequence up to its "m",
      // wherever that is: here the next item's heading too.
      {"an escape sequence without its m", "{1 May} {News}\nA \x1b[2J clear\n{2 May} {More}\n",
       ":2: column 3: an escape sequence without its \"m\" on the line"},
      {"a date and then text", "{1 May}\nNo title here.\n", ":1: " + kNoTitle},
      {"a title without braces", "{1 May} News of the day\n", ":1: " + kNoTitle},
      {"a date at the end", "{1 May} {News}\nText.\n{2 May}\n", ":3: " + kNoTitle},
      {"a date and the next item", "{1 May}\n{2 May} {News}\n", ":1: " + kNoTitle},
      {"an empty title", "{1 May} {  }\n", ":1: the item's title is empty"},
      {"a title not closed", "{1 May} {News\nText.\n", ":1: the title has no closing \"}\""},
      {"a date not closed", "{1 May\n", ":1: the date has no closing \"}\""},
      {"text after the title", "{1 May} {News} Text.\n", ":1: text after the title"},
      {"text before the first item", "Hello\n{1 May} {News}\n", ":1: text before the first item"},
      {"no item", "\n\n", ": no news item found"},
      {"a character CP437 lacks", "{1 May} {News}\nShe said \xE2\x80\x9Chi\xE2\x80\x9D.\n",
       ":2: column 10: \"\xE2\x80\x9C\" (U+201C) has no CP437 form"},
      {"a glyph CP437 has only as a control byte", "{1 May} {News}\n\xE2\x80\xA2 One\n",
       ":2: column 1: \"\xE2\x80\xA2\" (U+2022) is a control byte in CP437 (7), which the caller's terminal acts on"},
      {"the arrow that is CP437's Ctrl-Z", "{1 May} {A \xE2\x86\x92 B}\n",
       ":1: column 12: \"\xE2\x86\x92\" (U+2192) is byte 26 in CP437, the Ctrl-Z that ends News.Txt at the door"},
      {"bytes that are not UTF-8", "{1 May} {Caf\x82}\n", ":1: column 13: bytes that are not UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    dir.Write("news.src", c.text);
    dir.Write("News.Txt", "old news");
    const ToolResult r = News(dir, {"news.src"});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Err.find("HxNews: news.src" + c.message), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("HxNews: nothing written; "), std::string::npos) << r.Err;
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(dir.Read("News.Txt"), "old news");
    EXPECT_EQ(Entries(dir), 2u);
  }

  // News.Txt is found in any letter case: a news text named news.txt
  // beside it is not written over.
  ScratchDirectory dir;
  dir.Write("news.txt", "{1 May} {News}\n");
  const ToolResult r = News(dir, {"news.txt"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find("news.txt itself"), std::string::npos) << r.Err;
  EXPECT_EQ(dir.Read("news.txt"), "{1 May} {News}\n");
}

// A heading's codes go out as they stand, so HxNews warns of them and
// writes the news all the same.
TEST(HxNews, WarnsOfACodeInAHeading) {
  ScratchDirectory dir;
  dir.Write("news.src", "{1 May} {^YNews}\nText.\n");
  const ToolResult r = News(dir, {"news.src"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Err, "HxNews: news.src:1: warning: codes are not read in a heading: \"^Y\" shows as it stands\n");
  EXPECT_EQ(dir.Read("News.Txt"), "{1 May} {^YNews}\r\nText.\r\n");
}

// What HxNews made, shown by the door to a plain caller: each heading, and
// each text byte for byte (its codes are colours, which a plain caller does
// not get) with its line ends; the file's last character, the final line
// feed, is never shown.
TEST(HxNews, TheDoorShowsEachItemAsTheTextSaysIt) {
  QuietSystem system;
  system.Config.NewsOn = 1;
  system.Caller.ScreenLength = 24;
  system.Files.erase("News.Txt");
  system.Write();
  ScratchDirectory sources;
  sources.Write("news.src", kText);
  const ToolResult made = RunTool({HX_BIN_DIR "/HxNews", {"-d", system.SystemDir(), "news.src"}, sources.Path().string()});
  ASSERT_EQ(made.ExitCode, 0) << made.Err;

  DoorRun door(system.Options());
  const std::string more = "\n\rMore news? (Y/n) ";
  const std::pair<std::string, std::string> items[] = {
      {"21 Dec 2026 \xC4 Welcome to the caf\x82\n\r",
       "\r\nHello and welcome, Ren\x82\x65!\r\nA brace { and a caret ^; { is red and a brace.\r\n\r\n"
       "\n\rPress a key "},
      {"22 Dec 2026 \xC4 \x8Enderungen \xC4 changes\n\r", "\r\n\xB0\xB1\xB2 Bold \t tabbed\r\n" + more},
      {std::string(30, 'd') + " \xC4 " + std::string(47, 't') + "\n\r", "\r\nLast line, no line end\r" + more},
  };
  for (const auto& [heading, text] : items) {
    SCOPED_TRACE(Escaped(heading));
    ASSERT_TRUE(door.WaitFor(heading)) << Escaped(door.Received()) << door.Stderr();
    ASSERT_TRUE(door.WaitFor(text)) << Escaped(text) << "\n" << Escaped(door.Received());
    door.Send("\r");
  }
  EXPECT_EQ(door.Wait(), 0) << door.Stderr();
}

}  // namespace

namespace {

// The demo system's News.Txt is HxNews' work on its news text.
TEST(HxNews, BuildsTheDemosNewsTxt) {
  ScratchDirectory dir;
  const std::string samples = HX_SOURCE_DIR "/samples/heraldix";
  const ToolResult r = News(dir, {samples + "/news.src"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  std::ifstream demo(samples + "/News.Txt", std::ios::binary);
  EXPECT_EQ(dir.Read("News.Txt"), std::string(std::istreambuf_iterator<char>(demo), std::istreambuf_iterator<char>()));
}

}  // namespace
