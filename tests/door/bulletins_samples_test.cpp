// The demo system's bulletin files agree with their sources: TEXT.DAT and
// LINE.DAT hold samples/heraldix/quotes.txt, BIRTH.DAT lists the demo
// caller, the mailer's files are whole records.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "bulletins.h"

namespace {

std::string Sample(const std::string& name) {
  std::ifstream in(std::string(HX_SOURCE_DIR) + "/samples/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// quotes.txt: quotes apart by a line holding only %, the last line of each
// starting with "--" its author, kept whole as the author line.
TEST(DemoSamples, QuoteFilesHoldQuotesTxt) {
  const std::vector<QuoteRecord> quotes = WholeRecords<QuoteRecord>(Sample("heraldix/TEXT.DAT"));
  const std::vector<QuoteLineRecord> lines = WholeRecords<QuoteLineRecord>(Sample("heraldix/LINE.DAT"));
  std::istringstream text(Sample("heraldix/quotes.txt"));
  std::vector<std::vector<std::string>> expected(1);
  for (std::string line; std::getline(text, line);) {
    if (line == "%") expected.emplace_back();
    else expected.back().push_back(line);
  }
  ASSERT_EQ(quotes.size(), expected.size());
  for (size_t q = 0; q < quotes.size(); ++q) {
    SCOPED_TRACE(q);
    EXPECT_EQ(quotes[q].QuoteId.Get(), q + 1);
    EXPECT_EQ(quotes[q].Author.View(), expected[q].back());
    QuoteLines shown = LinesOfQuote(quotes[q], lines);
    ASSERT_EQ(shown.Lines.size(), expected[q].size() - 1);
    for (size_t i = 0; i + 1 < expected[q].size(); ++i) EXPECT_EQ(shown.Lines[i].Text.View(), expected[q][i]);
  }
}

TEST(DemoSamples, RecordFilesAreWhole) {
  const std::string birth = Sample("heraldix/BIRTH.DAT");
  EXPECT_EQ(birth.size() % sizeof(BirthdayRecord), 0u);
  bool demoCaller = false;
  for (const BirthdayRecord& r : WholeRecords<BirthdayRecord>(birth)) demoCaller |= r.Name.View() == "Ada Marlow";
  EXPECT_TRUE(demoCaller);
  EXPECT_EQ(Sample("mailer/LastCall.Fd").size(), LastCallRecordSize);
  const std::string history = Sample("mailer/InBound.His");
  EXPECT_EQ(history.size() % sizeof(InboundHistoryRecord), 0u);
  EXPECT_GT(history.size(), 0u);
  EXPECT_EQ(Sample("heraldix/News.Txt").substr(0, 1), "{");
}

}  // namespace
