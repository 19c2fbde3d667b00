// News.Txt as the door reads it: the item fields, the heading width, and the
// body with its codes, escapes, page checks and end.
#include <gtest/gtest.h>

#include <string>

#include "bulletins.h"
#include "door_state.h"

namespace {

// What the body walk hands on: colour strings in brackets, characters as
// they are, and how often a page check and a key poll ran.
ConfigRecord TestConfig() {
  ConfigRecord config{};
  // One-letter colours keep the configured codes apart from the fixed escape sequences: in the
  // expected strings [n] and [b] come from this record, while [\x1b[1;31m] does not.
  config.NormalCharColor = "n";
  config.BoldCharColor = "b";
  return config;
}

// Stands in for the door's output while WalkNewsBody runs: the walk calls these members and the
// tests compare what they recorded.
struct Transcript {
  const ConfigRecord Config = TestConfig();
  // Must stay below Config: members are initialised in declaration order, and this one is built
  // from Config.
  const NewsColours Colours{Config};
  std::string Sent;
  int PageChecks = 0;
  int Polls = 0;
  void Colour(NewsCode code) { Sent.append("[").append(Colours[code]).append("]"); }
  void Char(const uint8_t* at) { Sent += static_cast<char>(*at); }
  size_t Ahead() const { return 0; }
  // Text handed over here is dropped, so the expected strings match only when the walk passes its
  // characters singly through Char.
  void Chars(std::string_view) {}
  void Flush() {}
  void PollKey() { ++Polls; }
  void PageCheck() { ++PageChecks; }
};

TEST(NewsBody, CodesEscapesAndTheEnd) {
  const std::string red = "[\x1b[1;31m]";
  struct Case {
    const char* name;
    std::string body;
    bool ansi;
    std::string sent;
    uint8_t ending;
  };
  // Every body starts with the normal colour, even an empty one. The character after a code is
  // taken literally: in "^-^+^*x" the second caret follows a code, so it and the plus are shown,
  // and ^* is the next code. With ansi false the escape sequences in the text vanish, but Colour
  // is still called for caret codes.
  const Case kCases[] = {
      {"last character of the file is not sent", " Hello\r\n", true, "[n] Hello\r", NewsEndMark},
      {"^r and ^R send red", "^rA^RB\n", true, "[n]" + red + "A" + red + "B", NewsEndMark},
      {"^x shows the x", "^xy\n", true, "[n]xy", NewsEndMark},
      {"^^ shows one caret", "^^\n", true, "[n]^", NewsEndMark},
      {"^R^G: red, then caret and G", "^R^G\n", true, "[n]" + red + "^G", NewsEndMark},
      {"^{ shows a brace", "a^{b\n", true, "[n]a{b", NewsEndMark},
      {"code before a brace shows it", "^Y{b\n", true, "[n][\x1b[1;33m]{b", NewsEndMark},
      {"normal, bold and blink codes", "^-^+^*x\n", true, "[n][n]^+[\x1b[5m]x", NewsEndMark},
      {"all colour letters", "^B^G^C^M^W.\n", true,
       "[n][\x1b[1;34m]^G[\x1b[1;36m]^M[\x1b[1;37m].", NewsEndMark},
      {"every code in either case", "^gA^mB^yC^wD^bE^cF^GG^MH^+I^-J^*K\n", true,
       "[n][\x1b[1;32m]A[\x1b[1;35m]B[\x1b[1;33m]C[\x1b[1;37m]D[\x1b[1;34m]E[\x1b[1;36m]F"
       "[\x1b[1;32m]G[\x1b[1;35m]H[b]I[n]J[\x1b[5m]K",
       NewsEndMark},
      {"a brace opens the next item", "ab{next}", true, "[n]ab", '{'},
      {"an empty body", "{d}", true, "[n]", '{'},
      {"escape reaches an ANSI caller", "\x1b[1;31mRed\n", true, "[n]\x1b[1;31mRed", NewsEndMark},
      {"escape left out for a plain caller", "\x1b[1;31mRed\n", false, "[n]Red", NewsEndMark},
      {"escape after a code, plain caller", "^R\x1b[0mok\n", false, "[n]" + red + "ok", NewsEndMark},
      {"escape cut off by the end, plain", "x\x1b[1;3", false, "[n]x", NewsEndMark},
      {"ends right after a code: colour only", "x^R", true, "[n]x" + red, NewsEndMark},
      {"ends right after a caret: nothing", "x^", true, "[n]x", NewsEndMark},
      {"caret and one character at the end", "x^q", true, "[n]xq", NewsEndMark},
      {"Ctrl-Z ends the file", "ab\x1a" "cd", true, "[n]a", NewsEndMark},
      {"a carriage return stays one", "A\rB\n", true, "[n]A\rB", NewsEndMark},
      {"nothing at all", "", true, "[n]", NewsEndMark},
      {"one character only", "\n", true, "[n]", NewsEndMark},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    NewsFile file(c.body);
    Transcript out;
    // The return value tells what stopped the walk: '{' when another item follows, NewsEndMark at
    // the end of the file.
    EXPECT_EQ(WalkNewsBody(file, c.ansi, out), c.ending);
    EXPECT_EQ(out.Sent, c.sent);
  }
}

TEST(NewsBody, PageChecksFallBetweenCharactersOnly) {
  struct Case { const char* body; int checks; int polls; };
  // Each step polls once and a check falls between two steps, so a body that sends anything has
  // one check fewer than polls: "^Rab" makes two steps, hence 2 polls and 1 check.
  const Case kCases[] = {
      {"abc\n", 2, 3},    // a . b . c, then the final line feed ends it
      {"ab{", 1, 2},      // none after the body's last character
      {"^Rab\n", 1, 2},   // a code and its character are one step
      {"\n", 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.body);
    NewsFile file(c.body);
    Transcript out;
    WalkNewsBody(file, true, out);
    EXPECT_EQ(out.PageChecks, c.checks);
    EXPECT_EQ(out.Polls, c.polls);
  }
}

// Reads the items of a file as the news section does, into one line each.
std::string Items(std::string_view bytes) {
  NewsFile file{std::string(bytes)};
  std::string items;
  uint8_t ch = file.Read();
  // The walk has already consumed the brace it returns, so ch carries it into the next round. A
  // file whose first byte is anything else yields no items.
  while (ch == '{') {
    NewsItem item;
    ReadNewsField(file, ch, item.NewsDate);
    // A failed title discards the date just read but keeps the lines of earlier items.
    if (!ReadNewsTitle(file, ch, item.NewsTitle)) return items + "title error";
    Transcript out;
    ch = WalkNewsBody(file, true, out);
    // The line feed is added here. In "Two\r\n" the walk drops the file's last character, so the
    // "\n" expected after "Two\r" is this one; the first item, ended by a brace, keeps its own and
    // shows two.
    items += item.NewsDate.ToString() + "|" + item.NewsTitle.ToString() + "|" + out.Sent + "\n";
  }
  return items;
}

TEST(NewsItems, FieldsAndFailures) {
  struct Case { const char* name; std::string file; std::string items; };
  const Case kCases[] = {
      {"two items", "{5 Jul}\r\n{First}\r\nOne\r\n{6 Jul} {Second}Two\r\n",
       "5 Jul|First|[n]\r\nOne\r\n\n6 Jul|Second|[n]Two\r\n"},
      {"line break inside a field", "{a\r\nb} {t}x\n", "a\r\nb|t|[n]x\n"},
      {"leading blank line: no news", "\r\n{d} {t}x\n", ""},
      {"empty file: no news", "", ""},
      {"no title after the date", "{d} nothing more", "title error"},
      {"date cut off by the end", "{date", "title error"},
      {"a brace as the very last character", "{d}{t}x{", "d|t|[n]x\ntitle error"},
      {"title without its brace ends the file", "{d} {title", "d|title|[n]\n"},
      {"Ctrl-Z before the title", "{d}\x1a{t}x\n", "title error"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Items(c.file), c.items);
  }
}

TEST(NewsItems, FieldsKeepTheirFirst255Characters) {
  std::string longDate(300, 'd');
  NewsFile file("{" + longDate + "} {t}x\n");
  uint8_t ch = file.Read();
  NewsItem item;
  ReadNewsField(file, ch, item.NewsDate);
  // 45 of the 300 characters are lost, and the title behind the overlong date must still be found.
  EXPECT_EQ(item.NewsDate.View(), std::string(255, 'd'));
  ASSERT_TRUE(ReadNewsTitle(file, ch, item.NewsTitle));
  EXPECT_EQ(item.NewsTitle.View(), "t");
}

TEST(NewsHeading, CentringAndTheWidthLimit) {
  struct Case { size_t date, title; int indent; };
  // The indent is half of what 80 columns leave after date, title and 3 columns between them,
  // rounded down: 10 + 20 + 3 = 33 leaves 47, so 23. One column too many gives -1 as a distinct
  // result, since integer division of -1 by 2 would give 0.
  const Case kCases[] = {
      {10, 20, 23},  // 33 columns wide
      {40, 37, 0},   // 77 + 3 = 80: no centring space
      {40, 38, -1},  // 78: too big
      {0, 0, 38},
  };
  for (const Case& c : kCases) {
    // The sums 30, 77, 78 and 0 all differ, so the number alone identifies the failing case.
    SCOPED_TRACE(c.date + c.title);
    NewsItem item;
    item.NewsDate = std::string(c.date, 'd');
    item.NewsTitle = std::string(c.title, 't');
    EXPECT_EQ(NewsHeadingIndent(item), c.indent);
  }
}

}  // namespace
