/*
 * Converts text between code page 437 bytes and Unicode, with UTF-8 as the outside form. One glyph
 * table answers the way out by index, and a sorted table built from it at compile time answers the
 * way back by binary search. The string converters walk their input one character at a time
 * through the single-character functions. The trip is not always reversible: byte 0 goes out as a
 * space and comes back as 0x20.
 */
#include "cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// The position is the byte value, so an entry may not be moved: 0xC4 gives the single horizontal
// line and 0xCD the double one.
constexpr std::array<char32_t, 256> kGlyphs = {
    // 0x00-0x1F: the PC's glyphs for the control bytes (0 shows blank).
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    // 0x20-0x7E: ASCII; 0x7F: the house.
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    // 0x80-0xFF
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};

using Entry = std::pair<char32_t, uint8_t>;
// These work one way only: β is stored as 0xE1, which reads back as ß.
constexpr Entry kLookAlikes[] = {
    {U'β', 0xE1}, {U'μ', 0xE6}, {U'Ω', 0xEA}, {U'∅', 0xED},
    {U'ϕ', 0xED}, {U'∈', 0xEE}, {U'∑', 0xE4},
};

// Sorted by character for the reverse lookup: the glyphs of 1-255, the
// control characters as themselves, and the look-alikes.
constexpr auto kReverse = [] {
  // The size must equal the number of entries added below: 255 glyphs, 32 control characters plus
  // 0x7F, and the look-alikes. A spare slot would stay as a zero entry and be sorted in with the
  // rest.
  std::array<Entry, 255 + 33 + std::size(kLookAlikes)> table{};
  size_t n = 0;
  // Starts at 1 because byte 0 also shows a blank. Its entry would sort ahead of the one for 0x20,
  // and every space would then turn into a zero byte.
  for (int b = 1; b < 256; ++b) table[n++] = {kGlyphs[b], static_cast<uint8_t>(b)};
  for (int b = 0; b < 32; ++b) table[n++] = {static_cast<char32_t>(b), static_cast<uint8_t>(b)};
  table[n++] = {U'\x7F', 0x7F};
  for (const Entry& e : kLookAlikes) table[n++] = e;
  std::sort(table.begin(), table.end());
  return table;
}();

bool Continuation(uint8_t b, uint8_t low = 0x80, uint8_t high = 0xBF) { return b >= low && b <= high; }

}  // namespace

// Control bytes come back as their pictures, so 0x0A gives ◙ and not a line feed.
char32_t Cp437ToUnicode(uint8_t byte) { return kGlyphs[byte]; }

bool UnicodeToCp437(char32_t ch, uint8_t& byte) {
  // Pairs compare by character and then by byte, so a byte of 0 makes the search land on the first
  // entry for ch, if there is one. On failure the caller's byte is left unchanged.
  auto it = std::lower_bound(kReverse.begin(), kReverse.end(), Entry{ch, 0});
  if (it == kReverse.end() || it->first != ch) return false;
  byte = it->second;
  return true;
}

void AppendUtf8(std::string& out, char32_t ch) {
  // Surrogates and values past U+10FFFF have no UTF-8 form, so the replacement character is
  // written in their place.
  if ((ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF) ch = 0xFFFD;
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    // For example, U+2550 gives 0xE2, 0x95, 0x90.
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

// Returns how many bytes were used, or 0 when the input is empty or stops inside a sequence that
// is good so far; out is then not set. Malformed input yields U+FFFD and a length of at least 1,
// so a caller's loop moves on.
int DecodeUtf8(std::string_view bytes, char32_t& out) {
  if (bytes.empty()) return 0;
  const auto at = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  const uint8_t lead = at(0);
  if (lead < 0x80) {
    out = lead;
    return 1;
  }
  int length = 0;
  char32_t value = 0;
  uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    // Stray continuation bytes, 0xC0 and 0xC1 (which could only begin overlong forms) and leads
    // above 0xF4 are each used up singly.
    out = 0xFFFD;
    return 1;
  }
  for (int i = 1; i < length; ++i) {
    if (static_cast<size_t>(i) >= bytes.size()) return 0;
    const bool ok = i == 1 ? Continuation(at(i), low, high) : Continuation(at(i));
    if (!ok) {
      out = 0xFFFD;
      // The offending byte is not counted, so it is decoded afresh: 0xE2 followed by 'A' uses one
      // byte, and the 'A' survives.
      return i;
    }
    value = (value << 6) | (at(i) & 0x3F);
  }
  out = value;
  return length;
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) AppendUtf8(out, Cp437ToUnicode(static_cast<uint8_t>(c)));
  return out;
}

std::string Utf8ToCp437(std::string_view utf8, char replacement) {
  std::string out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    char32_t ch = 0;
    int used = DecodeUtf8(utf8, ch);
    if (used == 0) {  // cut off at the end
      // Nothing was used, so going on would loop forever; the whole tail becomes one replacement.
      out += replacement;
      break;
    }
    uint8_t byte = 0;
    // U+FFFD has no entry in the reverse table, so malformed input also ends up as the
    // replacement.
    out += UnicodeToCp437(ch, byte) ? static_cast<char>(byte) : replacement;
    utf8.remove_prefix(static_cast<size_t>(used));
  }
  return out;
}
