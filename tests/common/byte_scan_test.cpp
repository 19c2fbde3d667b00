// The vector scan must find what a byte-at-a-time loop finds, wherever the
// stop lies against its sixteen-byte steps: in a full step, in the last
// step that overlaps the one before it, in a range shorter than a step,
// or nowhere. The range sits inside a larger buffer of stops, so a scan
// that read a byte outside it would stop there.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "byte_scan.h"

namespace {

struct IsX {
  uint8_t operator()(uint8_t ch) const { return byte_scan::Mask(ch == 'x'); }
};

TEST(ByteScan, FindsTheFirstStopAtEveryPlaceOfEveryLength) {
  for (size_t count = 0; count <= 50; ++count) {
    for (size_t first = 0; first <= count; ++first) {
      // Stops on both sides of the range; plain bytes in it up to first,
      // then a stop (unless first == count), then a stop at every later
      // byte too, so only the first one counts.
      std::vector<uint8_t> buffer(count + 32, 'x');
      uint8_t* range = buffer.data() + 16;
      for (size_t k = 0; k < first; ++k) range[k] = static_cast<uint8_t>('a' + k % 20);
      EXPECT_EQ(byte_scan::PlainLength(range, count, IsX{}), first) << count << " " << first;
      // A single stop, the rest plain.
      for (size_t k = first; k < count; ++k) range[k] = k == first ? 'x' : 'b';
      EXPECT_EQ(byte_scan::PlainLength(range, count, IsX{}), first) << count << " " << first;
    }
  }
}

}  // namespace
