// The word-at-a-time scans against a plain loop, at every length and
// offset, with the bytes they look for next to the ones they must pass.
#include "byte_scan.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(ByteScan, ScansMatchAPlainLoop) {
  // Bytes just below, at and just above each limit and value.
  const uint8_t alphabet[] = {0, 6, 7, 8, 9, 10, 12, 13, 14, 27, 31, 32, 33, 'a', 0x80, 0x87, 0x8d, 0xff};
  std::mt19937 random(7);
  for (int round = 0; round < 4000; ++round) {
    std::vector<uint8_t> text(random() % 41);
    const unsigned plain = random() % 4;  // often mostly plain text
    for (uint8_t& b : text) b = random() % 4 < plain ? 'x' : alphabet[random() % std::size(alphabet)];
    size_t first = text.size(), firstScreen = text.size(), crs = 0;
    bool bell = false;
    for (size_t i = text.size(); i-- > 0;) {
      const uint8_t b = text[i];
      if (b == 7 || b == 8 || b == 9 || b == 27) first = i;
      if (b == 13 || b == 10 || b == 8) firstScreen = i;
      crs += b == 13;
      bell = bell || b == 7;
    }
    SCOPED_TRACE(round);
    EXPECT_EQ((byte_scan::FindFirstOfBelow<32, 7, 8, 9, 27>(text.data(), text.size())), first);
    EXPECT_EQ((byte_scan::FindFirstOfBelow<14, 13, 10, 8>(text.data(), text.size())), firstScreen);
    bool seen = !bell;
    EXPECT_EQ((byte_scan::CountBelow<14, 13, 7>(text.data(), text.size(), seen)), crs);
    EXPECT_EQ(seen, bell);
  }
}

}  // namespace
