// The quote collection and BIRTH.DAT as records: which lines make a quote,
// what a damaged file gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bulletins.h"

namespace {

QuoteLineRecord Line(uint16_t id, std::string_view text) {
  QuoteLineRecord line{};
  line.QuoteId = id;
  line.Text = text;
  return line;
}

// firstLine counts records from 0, so 10 means the eleventh record of the file.
QuoteRecord Quote(uint16_t id, int32_t firstLine) {
  QuoteRecord quote{};
  quote.QuoteId = id;
  quote.FirstLine = firstLine;
  return quote;
}

// LINE.DAT of 16 records: quote 1 on 0-9, quote 2 on 10-12, quote 3 on 13-15.
std::vector<QuoteLineRecord> LineDat() {
  std::vector<QuoteLineRecord> lines;
  for (int i = 0; i < 10; ++i) lines.push_back(Line(1, "one"));
  // Three different texts, so that the test can check the order of the lines and not just their
  // number.
  for (const char* text : {"a", "b", "c"}) lines.push_back(Line(2, text));
  for (int i = 0; i < 3; ++i) lines.push_back(Line(3, "three"));
  return lines;
}

// Lines are taken from FirstLine on while the quote number matches. MoreFollow tells whether any
// record comes after a line in the file, even one of another quote: true for quote 2, whose last
// line is followed by record 13, and false for quote 3.
TEST(QuoteLines, WhichRecordsMakeTheQuote) {
  struct Case {
    const char* name;
    QuoteRecord quote;
    size_t lines;
    bool lastHasMore;
  };
  // There is no search for the right start: record 9 belongs to quote 1, so quote 2 gets no lines
  // although its own begin one record later. A FirstLine outside the file, negative or too large,
  // also gives an empty result.
  const Case kCases[] = {
      {"three lines from record 10, record 13 ends it", Quote(2, 10), 3, true},
      {"the last quote runs to the end of the file", Quote(3, 13), 3, false},
      {"first record carries another number", Quote(2, 9), 0, false},
      {"FirstLine at the end of the file", Quote(3, 16), 0, false},
      {"FirstLine far past the end", Quote(3, 1 << 30), 0, false},
      {"negative FirstLine", Quote(1, -1), 0, false},
      {"most negative FirstLine", Quote(1, INT32_MIN), 0, false},
  };
  const std::vector<QuoteLineRecord> lineDat = LineDat();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QuoteLines lines = LinesOfQuote(c.quote, lineDat);
    ASSERT_EQ(lines.Lines.size(), c.lines);
    ASSERT_EQ(lines.MoreFollow.size(), c.lines);
    // Calling back on an empty vector is undefined, so the cases without lines stop at the size
    // checks.
    if (c.lines > 0) {
      EXPECT_EQ(lines.MoreFollow.back(), c.lastHasMore);
    }
  }
  QuoteLines two = LinesOfQuote(Quote(2, 10), lineDat);
  EXPECT_EQ(two.Lines[0].Text.View(), "a");
  EXPECT_EQ(two.Lines[2].Text.View(), "c");
}

TEST(DataRecords, AFragmentAtTheEndIsNotARecord) {
  BirthdayRecord record{};
  record.BirthDate = "07-05-61";
  record.Name = "Ada Demo";
  std::string bytes(reinterpret_cast<const char*>(&record), sizeof record);
  struct Case { std::string image; size_t records; };
  const Case kCases[] = {
      {"", 0},
      {bytes.substr(0, 264), 0},
      {bytes, 1},
      {bytes + bytes + bytes.substr(0, 100), 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.image.size());
    std::vector<BirthdayRecord> records = WholeRecords<BirthdayRecord>(c.image);
    ASSERT_EQ(records.size(), c.records);
    if (c.records > 0) {
      EXPECT_EQ(records.back().Name.View(), "Ada Demo");
    }
  }
  // The 82 bytes left over are one short of a third record of 83, so two are returned.
  EXPECT_EQ(WholeRecords<QuoteLineRecord>(std::string(83 * 2 + 82, 'x')).size(), 2u);
}

TEST(QuotePick, OneQuoteIsAlwaysTheOne) {
  EXPECT_EQ(PickQuoteNumber(1), 0u);
  // The result is an index from 0, so 3 would already be past the last of three quotes. The call
  // is repeated because the pick may differ each time.
  for (int i = 0; i < 100; ++i) EXPECT_LT(PickQuoteNumber(3), 3u);
}

TEST(BirthdayLine, DotsFillToColumn54) {
  struct Case { size_t name, dots; };
  // Name and dots share 36 columns: 10 characters leave 26 dots. From 36 characters on the count
  // must stay 0, since an unsigned 36 - 40 would wrap to a huge number.
  for (const Case& c : {Case{10, 26}, Case{35, 1}, Case{36, 0}, Case{40, 0}, Case{0, 36}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BirthdayDots(c.name), c.dots);
  }
}

}  // namespace
