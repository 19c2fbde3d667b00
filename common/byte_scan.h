// Finding the first of a few byte values in a run of text, eight bytes at a
// time: the output path stops its runs at control bytes, and plain text has
// none for dozens of bytes.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace byte_scan {

constexpr uint64_t Ones = 0x0101010101010101ULL;
constexpr uint64_t Highs = 0x8080808080808080ULL;

// The high bit of each byte of word that equals value; exact for the lowest
// such byte (a false mark can only follow a true one).
constexpr uint64_t Equal(uint64_t word, uint8_t value) {
  const uint64_t v = word ^ (Ones * value);
  return (v - Ones) & ~v & Highs;
}

// The index of the first byte of text[0..size) that is one of values, or size.
template <typename... Values>
size_t FindFirstOf(const uint8_t* text, size_t size, Values... values) {
  size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= size; i += 8) {
      uint64_t word;
      std::memcpy(&word, text + i, 8);
      const uint64_t marks = (Equal(word, static_cast<uint8_t>(values)) | ...);
      if (marks != 0) return i + static_cast<size_t>(std::countr_zero(marks)) / 8;
    }
  }
  for (; i < size; ++i) {
    const uint8_t ch = text[i];
    if (((ch == static_cast<uint8_t>(values)) || ...)) return i;
  }
  return size;
}

}  // namespace byte_scan
