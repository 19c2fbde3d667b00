// Code page 437, the character set of every screen text and data file, and
// UTF-8, the character set of the sysop's terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The glyph a PC screen shows for a byte. The control bytes 1-31 and 127
// have glyphs of their own on the PC screen (smileys, card suits, arrows,
// the house); byte 0 shows as a blank, so it gives U+0020.
char32_t Cp437ToUnicode(uint8_t byte);

// The byte that shows a character. Besides the glyphs above, the characters
// U+0000-U+001F and U+007F give their own byte, and a few look-alikes that
// other encoders use for the same glyph are accepted (U+03B2 for 0xE1,
// U+03BC for 0xE6, U+2126 for 0xEA, U+2205 and U+03D5 for 0xED, U+2208 for
// 0xEE, U+2211 for 0xE4). False when code page 437 has no such character.
bool UnicodeToCp437(char32_t ch, uint8_t& byte);

// Appends the UTF-8 form of ch; a surrogate or a value past U+10FFFF is
// written as U+FFFD.
void AppendUtf8(std::string& out, char32_t ch);

// Decodes the character at the start of bytes and returns how many bytes it
// takes (1-4). Returns 0 when bytes is empty or ends inside a character that
// is well formed so far (more bytes may complete it). A malformed sequence
// gives U+FFFD and takes its longest well-formed start, at least one byte,
// so decoding always moves on.
int DecodeUtf8(std::string_view bytes, char32_t& out);

// Whole texts: each byte as its glyph; each character as its byte, with
// replacement for a character that code page 437 lacks (and for a
// malformed or cut-off sequence).
std::string Cp437ToUtf8(std::string_view cp437);
std::string Utf8ToCp437(std::string_view utf8, char replacement = '?');
