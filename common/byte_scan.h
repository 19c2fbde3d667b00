// Scans of byte runs for the first byte of a small set, as plain code the
// compiler turns into vector compares: the output path looks at every byte
// the door shows, twice (the news body's walk and the local screen).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace byte_scan {

// A test's answer as a byte mask: 0xFF for true, 0 for false. Written with
// these (| and &, no && or ||), a test over sixteen bytes is a few vector
// compares.
constexpr uint8_t Mask(bool b) { return static_cast<uint8_t>(-static_cast<int>(b)); }

// How many bytes at the head of bytes[0..count) the test passes over: the
// index of the first byte for which stop(ch) is 0xFF, or count. Sixteen
// bytes a step; in a range of a step or more the last step is the sixteen
// bytes that end it, and only a range shorter than a step is read from a
// copy.
template <typename Stop>
size_t PlainLength(const uint8_t* bytes, size_t count, Stop stop) {
  static_assert(std::endian::native == std::endian::little, "the first byte of a step is its word's lowest");
  for (size_t i = 0;; i += 16) {
    const size_t left = count - i;
    const uint8_t* step = bytes + i;
    uint8_t copy[16];
    if (left < 16) {
      if (count >= 16) {
        // The step before found the bytes ahead of i plain.
        step = bytes + count - 16;
        i = count - 16;
      } else {
        std::memset(copy, 0, sizeof copy);
        std::memcpy(copy, step, left);
        step = copy;
      }
    }
    uint8_t found[16];
    for (size_t k = 0; k < 16; ++k) found[k] = stop(step[k]);
    uint64_t low, high;
    std::memcpy(&low, found, 8);
    std::memcpy(&high, found + 8, 8);
    if ((low | high) != 0) {
      const size_t at = low != 0 ? std::countr_zero(low) / 8 : 8 + std::countr_zero(high) / 8;
      return i + at < count ? i + at : count;
    }
    if (left <= 16) return count;
  }
}

}  // namespace byte_scan
