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

// Whether some byte of word is below limit (limit <= 128): exact as a yes
// or no, three operations, so most words of text are passed at that cost.
constexpr bool AnyBelow(uint64_t word, uint8_t limit) { return ((word - Ones * limit) & ~word & Highs) != 0; }

// FindFirstOf for values all below Below: a word with no byte below Below is
// passed after one quick test, and only the others are looked at closely.
template <uint8_t Below, uint8_t... Values>
size_t FindFirstOfBelow(const uint8_t* text, size_t size) {
  static_assert(Below <= 128 && ((Values < Below) && ...));
  size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= size; i += 8) {
      uint64_t word;
      std::memcpy(&word, text + i, 8);
      if (!AnyBelow(word, Below)) continue;
      const uint64_t marks = (Equal(word, Values) | ...);
      if (marks != 0) return i + static_cast<size_t>(std::countr_zero(marks)) / 8;
    }
    if (i < size && size >= 8) {
      // The last word, ending at the end: its bytes before i were looked at
      // and hold no value, so no false mark comes from them either.
      uint64_t word;
      std::memcpy(&word, text + size - 8, 8);
      uint64_t marks = (Equal(word, Values) | ...);
      marks &= ~uint64_t{0} << (8 * (8 - (size - i)));
      return marks != 0 ? size - 8 + static_cast<size_t>(std::countr_zero(marks)) / 8 : size;
    }
  }
  for (; i < size; ++i) {
    const uint8_t ch = text[i];
    if (((ch == Values) || ...)) return i;
  }
  return size;
}

// The high bit of each byte of word that equals value, every one exact.
constexpr uint64_t EqualExact(uint64_t word, uint8_t value) {
  const uint64_t v = word ^ (Ones * value);
  return ~(((v & ~Highs) + ~Highs) | v) & Highs;
}

// How many bytes of text[0..size) are Value, and whether one is Also; both
// below Below, so most words are passed after one quick test.
template <uint8_t Below, uint8_t Value, uint8_t Also>
size_t CountBelow(const uint8_t* text, size_t size, bool& also) {
  static_assert(Below <= 128 && Value < Below && Also < Below);
  size_t total = 0;
  uint64_t seen = 0;
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, text + i, 8);
    if (!AnyBelow(word, Below)) continue;
    uint64_t marks = EqualExact(word, Value);
    for (; marks != 0; marks &= marks - 1) ++total;
    seen |= EqualExact(word, Also);
  }
  if (i < size && size >= 8) {
    // The last word, ending at the end, without the bytes already counted.
    uint64_t word;
    std::memcpy(&word, text + size - 8, 8);
    const uint64_t fresh = std::endian::native == std::endian::little ? ~uint64_t{0} << (8 * (8 - (size - i)))
                                                                      : ~uint64_t{0} >> (8 * (8 - (size - i)));
    uint64_t marks = EqualExact(word, Value) & fresh;
    for (; marks != 0; marks &= marks - 1) ++total;
    seen |= EqualExact(word, Also) & fresh;
    i = size;
  }
  for (; i < size; ++i) {
    total += text[i] == Value;
    seen |= text[i] == Also;
  }
  also = seen != 0;
  return total;
}

}  // namespace byte_scan
