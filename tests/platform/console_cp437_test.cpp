/*
 * Pins the conversions between code page 437 bytes, Unicode characters and UTF-8 text, in both
 * directions. The glyph table is checked first against literal strings, and the reverse lookup is
 * then checked against that table. The UTF-8 encoder and decoder are tested on their own at the
 * edges of each sequence length, and the last test runs whole texts through both layers.
 */
#include "cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Both ends are included. The counter is an int because a byte counter would wrap from 255 to 0
// and never end the loop for Bytes(128, 255).
std::string Bytes(int from, int to) {
  std::string s;
  for (int b = from; b <= to; ++b) s += static_cast<char>(b);
  return s;
}

TEST(Cp437, GlyphsOfTheWholeCodePage) {
  // The PC's glyphs for the control bytes, and the upper half of the code page.
  EXPECT_EQ(Cp437ToUtf8(Bytes(1, 31)), "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼");
  EXPECT_EQ(Cp437ToUtf8(Bytes(32, 127)),
            " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
            "`abcdefghijklmnopqrstuvwxyz{|}~⌂");
  EXPECT_EQ(Cp437ToUtf8(Bytes(128, 255)),
            "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»"
            "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
            "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0");
  EXPECT_EQ(Cp437ToUnicode(0), U' ');  // byte 0 shows blank
}

// Starts at 1 because byte 0 shows as a space, and a space maps back to 32.
TEST(Cp437, EveryGlyphMapsBackToItsByte) {
  for (int b = 1; b < 256; ++b) {
    uint8_t back = 0;
    ASSERT_TRUE(UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(b)), back)) << b;
    EXPECT_EQ(back, b);
  }
  struct Case { char32_t ch; uint8_t byte; };
  // Characters outside the glyph table that still have a byte: U+0007 gives 7 just as its glyph •
  // does, and Greek β shares 0xE1 with ß.
  const Case kExtra[] = {{U'\0', 0}, {U'\x07', 7}, {U'\x1b', 27}, {U'\x7f', 0x7F},
                         {U'β', 0xE1}, {U'μ', 0xE6}, {U'Ω', 0xEA}};
  for (const Case& c : kExtra) {
    uint8_t back = 0;
    ASSERT_TRUE(UnicodeToCp437(c.ch, back)) << static_cast<uint32_t>(c.ch);
    EXPECT_EQ(back, c.byte);
  }
  uint8_t unused = 0;
  for (char32_t missing : {U'€', U'\u00E3', U'\u4E2D', U'\U0001F600', U'\uFFFD'}) {
    EXPECT_FALSE(UnicodeToCp437(missing, unused)) << static_cast<uint32_t>(missing);
  }
}

TEST(Utf8, Encodes) {
  struct Case { char32_t ch; std::string_view utf8; };
  const Case kCases[] = {
      {U'A', "A"}, {0x7F, "\x7f"}, {0x80, "\xc2\x80"}, {0x7FF, "\xdf\xbf"},
      {0x800, "\xe0\xa0\x80"}, {0x2554, "\xe2\x95\x94"}, {0xFFFF, "\xef\xbf\xbf"},
      {0x10000, "\xf0\x90\x80\x80"}, {0x10FFFF, "\xf4\x8f\xbf\xbf"},
      {0xD800, "\xef\xbf\xbd"}, {0x110000, "\xef\xbf\xbd"},  // no such character
  };
  for (const Case& c : kCases) {
    std::string out;
    AppendUtf8(out, c.ch);
    EXPECT_EQ(out, c.utf8) << static_cast<uint32_t>(c.ch);
  }
}

TEST(Utf8, DecodesAndRejects) {
  // A used count of 0 asks for more bytes. After a bad sequence only the broken part is consumed:
  // E2 95 "a" uses 2, so the "a" is still there to decode.
  struct Case { const char* name; std::string_view bytes; int used; char32_t ch; };
  const Case kCases[] = {
      {"ASCII", "a", 1, U'a'},
      {"two bytes", "\xc3\xa9z", 2, U'é'},
      {"three bytes", "\xe2\x95\x94", 3, U'╔'},
      {"four bytes", "\xf0\x9f\x98\x80", 4, 0x1F600},
      {"cut off: wait", "\xe2\x95", 0, 0},
      {"empty", "", 0, 0},
      {"stray continuation", "\x80" "a", 1, 0xFFFD},
      {"overlong two-byte", "\xc0\x80", 1, 0xFFFD},
      {"overlong three-byte", "\xe0\x80\x80", 1, 0xFFFD},
      {"surrogate", "\xed\xa0\x80", 1, 0xFFFD},
      {"past U+10FFFF", "\xf4\x90\x80\x80", 1, 0xFFFD},
      {"broken after two", "\xe2\x95" "a", 2, 0xFFFD},
      {"no such lead", "\xff", 1, 0xFFFD},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    char32_t ch = 0;
    EXPECT_EQ(DecodeUtf8(c.bytes, ch), c.used);
    if (c.used > 0) {
      EXPECT_EQ(ch, c.ch);
    }
  }
}

TEST(Utf8, TextsBothWays) {
  EXPECT_EQ(Utf8ToCp437("╔═╗ café €"), "\xc9\xcd\xbb caf\x82 ?");
  // The two bytes of the cut-off character become one substitute, not two.
  EXPECT_EQ(Utf8ToCp437("ab\xe2\x95", '_'), "ab_");
  EXPECT_EQ(Cp437ToUtf8("\xc9\xcd\xbb caf\x82"), "╔═╗ café");
}

}  // namespace
