// The rules of the plain copy, byte by byte.
#include <gtest/gtest.h>

#include <string>

#include "report.h"

namespace {

// Feeds the text through one filter a byte at a time, because whether a byte is dropped depends on
// an Esc seen earlier.
std::string Copy(std::string_view ans) {
  AsciiCopyFilter filter;
  std::string asc;
  for (char ch : ans) {
    const auto verdict = filter.Feed(static_cast<uint8_t>(ch));
    // The mark itself is not copied and nothing after it is fed, so "ab", byte 26, "cd" gives
    // "ab".
    if (verdict == AsciiCopyFilter::Verdict::End) break;
    if (verdict == AsciiCopyFilter::Verdict::Copy) asc += ch;
  }
  return asc;
}

TEST(AsciiCopy, DropsEverythingFromEscThroughTheNextMOrJ) {
  struct Case { const char* name; std::string_view ans; std::string_view asc; };
  // Literals are split after \x1a where a hex digit follows, or the escape would swallow it. In
  // the "another final" case C does not end the sequence, so "bc" goes too.
  const Case kCases[] = {
      {"head: form feed, line end, box", "\x1b[0m\x0C\n\r\x1b[0;1;30;41m\xDA\xC4\x1b[31m\xBF\n\r",
       "\x0C\n\r\xDA\xC4\xBF\n\r"},
      {"two sequences in a row", "\x1b[0m\x1b[1;32mtext", "text"},
      {"an erase ends with J", "a\x1b[2Jb", "ab"},
      {"another final swallows up to the next m", "a\x1b[5Cbc\x1b[0md", "ad"},
      {"high bytes and controls are kept", "\x07\x08\x09\xFF\x80", "\x07\x08\x09\xFF\x80"},
      {"byte 26 ends the text", "ab\x1a" "cd", "ab"},
      {"byte 26 ends it inside a sequence too", "ab\x1b[1\x1a" "m cd", "ab"},
      {"an unfinished sequence at the end writes nothing", "ab\x1b[1;3", "ab"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Copy(c.ans), c.asc);
  }
}

}  // namespace
