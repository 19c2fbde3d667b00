// Expected file images of the door's data files, built from their record
// layouts byte by byte (never from the program's own structs).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline std::string LittleEndianBytes(uint32_t value, size_t width) {
  std::string bytes;
  for (size_t i = 0; i < width; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
  return bytes;
}

// A counted string of room N: length byte, the text, zeros up to N.
inline std::string CountedBytes(std::string_view text, size_t room) {
  std::string bytes(1 + room, '\0');
  bytes[0] = static_cast<char>(text.size());
  bytes.replace(1, text.size(), text);
  return bytes;
}

// TEXT.DAT: QuoteId word, Author Str[80], FirstLine longint = 87 bytes.
inline std::string TextRecord(uint16_t id, std::string_view author, uint32_t firstLine) {
  return LittleEndianBytes(id, 2) + CountedBytes(author, 80) + LittleEndianBytes(firstLine, 4);
}

// LINE.DAT: QuoteId word, Text Str[80] = 83 bytes.
inline std::string LineRecord(uint16_t id, std::string_view text) {
  return LittleEndianBytes(id, 2) + CountedBytes(text, 80);
}

// BIRTH.DAT: BirthDate Str[8], Name Str[255] = 265 bytes.
inline std::string BirthRecord(std::string_view date, std::string_view name) {
  return CountedBytes(date, 8) + CountedBytes(name, 255);
}
