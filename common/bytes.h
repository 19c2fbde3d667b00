// Fixed-width little-endian integers and counted strings with the exact byte
// images of the DOS files. Every type here has alignment 1 and no padding, so
// a record made of them is its file image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

template <typename T>
struct LittleEndian {
  uint8_t Bytes[sizeof(T)];

  T Get() const {
    using U = std::make_unsigned_t<T>;
    U v = 0;
    for (size_t i = 0; i < sizeof(T); ++i) v |= static_cast<U>(Bytes[i]) << (8 * i);
    return static_cast<T>(v);
  }
  void Set(T value) {
    using U = std::make_unsigned_t<T>;
    U v = static_cast<U>(value);
    for (size_t i = 0; i < sizeof(T); ++i) Bytes[i] = static_cast<uint8_t>(v >> (8 * i));
  }
  operator T() const { return Get(); }
  LittleEndian& operator=(T value) { Set(value); return *this; }
};

using Word = LittleEndian<uint16_t>;      // unsigned 16-bit
using Integer = LittleEndian<int16_t>;    // signed 16-bit
using LongInt = LittleEndian<int32_t>;    // signed 32-bit
static_assert(sizeof(Word) == 2 && alignof(Word) == 1);
static_assert(sizeof(LongInt) == 4 && alignof(LongInt) == 1);

// Str<N>: one length byte (0..N) and N character bytes (code page 437).
// Bytes past the length are kept as they are: a record loaded and saved
// unchanged is written back byte for byte.
template <size_t N>
struct Str {
  static_assert(N >= 1 && N <= 255);
  uint8_t Length;
  uint8_t Chars[N];

  static constexpr size_t Capacity = N;

  // The text; a length byte above N (a damaged file) reads as N characters.
  std::string_view View() const {
    return {reinterpret_cast<const char*>(Chars), Length <= N ? Length : N};
  }
  std::string ToString() const { return std::string(View()); }
  size_t Size() const { return View().size(); }
  bool Empty() const { return Length == 0; }

  // Stores text cut to N characters; only the stored characters change.
  void Assign(std::string_view text) {
    size_t n = text.size() < N ? text.size() : N;
    std::memcpy(Chars, text.data(), n);
    Length = static_cast<uint8_t>(n);
  }
  Str& operator=(std::string_view text) { Assign(text); return *this; }
  bool operator==(std::string_view text) const { return View() == text; }
};
static_assert(sizeof(Str<255>) == 256 && alignof(Str<255>) == 1);
static_assert(sizeof(Str<30>) == 31);
