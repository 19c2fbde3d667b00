#include "key_decoder.h"

#include <array>
#include <vector>

#include "cp437.h"

namespace {

constexpr char kEsc = '\x1b';
// A sequence this long without its final byte is noise, not a key: its
// first kMaxSequence bytes are dropped, whether they came at once or not.
constexpr size_t kMaxSequence = 32;

struct Layout {
  uint8_t Scan = 0;
  bool Shift = false;
};

// US layout: the key (and shift state) that types each printable ASCII byte.
constexpr std::array<Layout, 128> kLayout = [] {
  std::array<Layout, 128> t{};
  const auto row = [&t](std::string_view plain, std::string_view shifted, uint8_t first) {
    for (size_t i = 0; i < plain.size(); ++i) {
      t[static_cast<uint8_t>(plain[i])] = {static_cast<uint8_t>(first + i), false};
      t[static_cast<uint8_t>(shifted[i])] = {static_cast<uint8_t>(first + i), true};
    }
  };
  row("1234567890-=", "!@#$%^&*()_+", 0x02);
  row("qwertyuiop[]", "QWERTYUIOP{}", 0x10);
  row("asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E);
  row("\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B);
  t[' '] = {0x39, false};
  return t;
}();

// The scan code of a letter key, for Ctrl + letter (byte 1 is A).
uint8_t LetterScan(uint8_t letter) { return kLayout['a' + letter - 1].Scan; }

struct Modifiers {
  bool Shift = false, Alt = false, Ctrl = false;
};

// xterm's modifier parameter: 1 + (Shift 1, Alt 2, Ctrl 4, Meta 8).
Modifiers ParseModifiers(int param) {
  const int bits = param > 1 ? param - 1 : 0;
  return {(bits & 1) != 0, (bits & 10) != 0, (bits & 4) != 0};
}

PcKey ExtendedKey(uint8_t scan, Modifiers m) {
  return PcKey{0, scan, m.Alt, m.Shift, m.Ctrl};
}

// Alt + key: no character, as the PC gives it.
PcKey WithAlt(PcKey key) {
  key.Char = 0;
  key.Alt = true;
  return key;
}

PcKey WithModifiers(PcKey key, Modifiers m) {
  key.Shift = key.Shift || m.Shift;
  key.Ctrl = key.Ctrl || m.Ctrl;
  return m.Alt ? WithAlt(key) : key;
}

// The numbers of ESC [ n ~ (vt220 editing and function keys).
uint8_t TildeKey(int n) {
  switch (n) {
    case 1: case 7: return Scan::Home;
    case 2: return Scan::Insert;
    case 3: return Scan::Delete;
    case 4: case 8: return Scan::End;
    case 5: return Scan::PageUp;
    case 6: return Scan::PageDown;
    case 11: return Scan::F1;
    case 12: return Scan::F2;
    case 13: return Scan::F3;
    case 14: return Scan::F4;
    case 15: return Scan::F5;
    case 17: return Scan::F6;
    case 18: return Scan::F7;
    case 19: return Scan::F8;
    case 20: return Scan::F9;
    case 21: return Scan::F10;
    case 23: return Scan::F11;
    case 24: return Scan::F12;
    default: return 0;
  }
}

// The letters that end the cursor and PF keys in both CSI and SS3 form.
uint8_t LetterKey(char final) {
  switch (final) {
    case 'A': return Scan::Up;
    case 'B': return Scan::Down;
    case 'C': return Scan::Right;
    case 'D': return Scan::Left;
    case 'E': return Scan::Center;  // keypad 5 with Num Lock off
    case 'F': return Scan::End;
    case 'H': return Scan::Home;
    case 'P': return Scan::F1;
    case 'Q': return Scan::F2;
    case 'R': return Scan::F3;
    case 'S': return Scan::F4;
    default: return 0;
  }
}

// Parameters of a CSI: numbers split at ';', sub-parameters after ':' ignored.
std::vector<int> ParseParameters(std::string_view text) {
  std::vector<int> params(1, 0);
  bool sub = false;
  for (char c : text) {
    if (c == ';') {
      params.push_back(0);
      sub = false;
    } else if (c == ':') {
      sub = true;
    } else if (c >= '0' && c <= '9' && !sub) {
      params.back() = params.back() * 10 + (c - '0');
      if (params.back() > 0x10FFFF) params.back() = 0x10FFFF;
    }
  }
  return params;
}

}  // namespace

PcKey KeyOfByte(uint8_t byte) {
  switch (byte) {
    case 0x00: return PcKey{0, 0x03, false, false, true};  // Ctrl-@, Ctrl-Space
    case 0x08: case 0x7F: return PcKey{8, Scan::Backspace};
    case 0x09: return PcKey{9, Scan::Tab};
    case 0x0D: return PcKey{13, Scan::Enter};
    case 0x1B: return PcKey{27, Scan::Escape};
    case 0x1C: return PcKey{0x1C, 0x2B, false, false, true};  // Ctrl-Backslash
    case 0x1D: return PcKey{0x1D, 0x1B, false, false, true};  // Ctrl-]
    case 0x1E: return PcKey{0x1E, 0x07, false, false, true};  // Ctrl-^
    case 0x1F: return PcKey{0x1F, 0x0C, false, false, true};  // Ctrl-_
    default: break;
  }
  if (byte < 0x20) return PcKey{byte, LetterScan(byte), false, false, true};
  if (byte < 0x80) return PcKey{byte, kLayout[byte].Scan, false, kLayout[byte].Shift, false};
  return PcKey{byte, 0};  // a code page 437 character the keyboard has no key for
}

PcKey KeyDecoder::TakeKey() {
  PcKey key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::Feed(std::string_view bytes) {
  pending_.append(bytes);
  Decode();
}

// A sequence cut at kMaxSequence bytes: wait for more while it is shorter,
// else drop it and the rest of it up to its final byte.
size_t KeyDecoder::TooLong(std::string_view bytes) {
  if (bytes.size() < kMaxSequence) return 0;
  discarding_ = true;
  return kMaxSequence;
}

void KeyDecoder::Decode() {
  size_t done = 0;
  while (done < pending_.size()) {
    if (discarding_) {
      const uint8_t b = static_cast<uint8_t>(pending_[done]);
      if (b >= 0x20 && b <= 0x3F) {
        ++done;
        continue;
      }
      discarding_ = false;
      if (b >= 0x40 && b <= 0x7E) {
        ++done;
        continue;
      }
    }
    size_t used = DecodeOne(std::string_view(pending_).substr(done));
    if (used == 0) break;
    done += used;
  }
  pending_.erase(0, done);
}

void KeyDecoder::Flush() {
  discarding_ = false;
  if (pending_.empty()) return;
  if (pending_[0] == kEsc) {
    if (pending_.size() == 1) {
      keys_.push_back(KeyOfByte(0x1B));
    } else if (pending_.size() == 2 && (pending_[1] == '[' || pending_[1] == 'O')) {
      keys_.push_back(WithAlt(KeyOfByte(static_cast<uint8_t>(pending_[1]))));
    }
  }
  pending_.clear();
}

void KeyDecoder::Clear() {
  discarding_ = false;
  pending_.clear();
  keys_.clear();
}

size_t KeyDecoder::DecodeOne(std::string_view bytes) {
  const uint8_t lead = static_cast<uint8_t>(bytes[0]);
  if (lead == 0x1B) return DecodeEscape(bytes);
  if (lead < 0x80) {
    keys_.push_back(KeyOfByte(lead));
    return 1;
  }
  char32_t ch = 0;
  const int used = DecodeUtf8(bytes, ch);
  if (used == 0) return 0;
  uint8_t byte = 0;
  if (UnicodeToCp437(ch, byte)) keys_.push_back(KeyOfByte(byte));
  return static_cast<size_t>(used);
}

size_t KeyDecoder::DecodeEscape(std::string_view bytes) {
  if (bytes.size() < 2) return 0;
  const uint8_t next = static_cast<uint8_t>(bytes[1]);
  if (next == '[') return DecodeCsi(bytes);
  if (next == 'O') return DecodeSs3(bytes);
  if (next == 0x1B) {  // ESC ESC: the first is the Escape key
    keys_.push_back(KeyOfByte(0x1B));
    return 1;
  }
  if (next < 0x80) {
    keys_.push_back(WithAlt(KeyOfByte(next)));
    return 2;
  }
  // Alt + a character typed as UTF-8.
  char32_t ch = 0;
  const int used = DecodeUtf8(bytes.substr(1), ch);
  if (used == 0) return 0;
  uint8_t byte = 0;
  if (UnicodeToCp437(ch, byte)) keys_.push_back(WithAlt(KeyOfByte(byte)));
  return 1 + static_cast<size_t>(used);
}

// ESC [ parameters intermediates final. The Linux console sends F1-F5 as
// ESC [ [ A to ESC [ [ E.
size_t KeyDecoder::DecodeCsi(std::string_view bytes) {
  if (bytes.size() < 3) return 0;
  if (bytes[2] == '[') {
    if (bytes.size() < 4) return 0;
    const char final = bytes[3];
    if (final >= 'A' && final <= 'E') keys_.push_back(ExtendedKey(Scan::F1 + (final - 'A'), {}));
    return 4;
  }
  bytes = bytes.substr(0, kMaxSequence);
  size_t i = 2;
  while (i < bytes.size() && static_cast<uint8_t>(bytes[i]) >= 0x30 && static_cast<uint8_t>(bytes[i]) <= 0x3F) ++i;
  const size_t paramEnd = i;
  // rxvt ends shifted keys with '$', which is an intermediate byte elsewhere.
  const bool rxvtShift = i < bytes.size() && bytes[i] == '$';
  while (!rxvtShift && i < bytes.size() && static_cast<uint8_t>(bytes[i]) >= 0x20 && static_cast<uint8_t>(bytes[i]) <= 0x2F) ++i;
  if (i >= bytes.size()) return TooLong(bytes);
  const uint8_t final = static_cast<uint8_t>(bytes[i]);
  if (!rxvtShift && (final < 0x40 || final > 0x7E)) return i;  // broken off: drop what came so far
  const size_t length = i + 1;
  const std::string_view paramText = bytes.substr(2, paramEnd - 2);
  if (!paramText.empty() && (paramText[0] < '0' || paramText[0] > ';')) return length;  // private: reports
  if (paramEnd != i) return length;  // intermediates: no key uses them
  const std::vector<int> params = ParseParameters(paramText);
  const Modifiers mods = ParseModifiers(params.size() > 1 ? params[1] : 1);

  switch (final) {
    case '~':  // vt220 keys, xterm modifiers in the second parameter
    case '$':  // rxvt: with Shift
    case '^':  // rxvt: with Ctrl
    case '@': {  // rxvt: with Ctrl and Shift
      const uint8_t scan = TildeKey(params[0]);
      if (scan == 0) break;
      Modifiers m = mods;
      if (final == '$' || final == '@') m.Shift = true;
      if (final == '^' || final == '@') m.Ctrl = true;
      keys_.push_back(ExtendedKey(scan, m));
      break;
    }
    case 'Z':  // back tab
      keys_.push_back(ExtendedKey(Scan::Tab, {true, mods.Alt, mods.Ctrl}));
      break;
    case 'u': {  // CSI code ; modifiers u
      const int code = params[0];
      if (code <= 0) break;
      PcKey key;
      if (code == 9 || code == 13 || code == 27 || code == 127 || code == 8) {
        key = KeyOfByte(static_cast<uint8_t>(code));
      } else {
        uint8_t byte = 0;
        if (!UnicodeToCp437(static_cast<char32_t>(code), byte)) break;
        key = KeyOfByte(byte);
        if (mods.Ctrl && ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z'))) {
          key = KeyOfByte(static_cast<uint8_t>(byte & 0x1F));
        }
      }
      keys_.push_back(WithModifiers(key, mods));
      break;
    }
    default: {
      // ESC [ A and its kin; xterm puts the modifiers in ESC [ 1 ; m A. A
      // first number past 1 is a report (ESC [ row ; column R), not F3.
      const uint8_t scan = LetterKey(static_cast<char>(final));
      if (scan != 0 && params[0] <= 1) keys_.push_back(ExtendedKey(scan, mods));
      break;  // anything else (focus, reports) gives no key
    }
  }
  return length;
}

// ESC O final: cursor and PF keys in application mode, and the keypad in
// application mode. Old xterms put a modifier digit before the final.
size_t KeyDecoder::DecodeSs3(std::string_view bytes) {
  bytes = bytes.substr(0, kMaxSequence);
  size_t i = 2;
  while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') ++i;
  if (i >= bytes.size()) return TooLong(bytes);
  const Modifiers mods = ParseModifiers(i > 2 ? bytes[i - 1] - '0' : 1);
  const char final = bytes[i];
  if (final < 0x40 || final > 0x7E) {  // broken off: ESC O was Alt-O
    keys_.push_back(WithAlt(KeyOfByte('O')));
    return i;
  }
  const size_t length = i + 1;
  // The keypad with Num Lock on, as the PC gives it: the digit with the
  // scan code of its key, so keypad 8 is Up to the hot keys.
  static constexpr uint8_t kKeypadDigit[10] = {Scan::Insert, Scan::End, Scan::Down, Scan::PageDown,
                                               Scan::Left, Scan::Center, Scan::Right,
                                               Scan::Home, Scan::Up, Scan::PageUp};
  if (final >= 'p' && final <= 'y') {
    keys_.push_back(PcKey{static_cast<uint8_t>('0' + (final - 'p')), kKeypadDigit[final - 'p']});
    return length;
  }
  switch (final) {
    case 'M': keys_.push_back(PcKey{13, Scan::Enter}); return length;   // keypad Enter
    case 'j': keys_.push_back(PcKey{'*', 0x37}); return length;
    case 'k': keys_.push_back(PcKey{'+', 0x4E}); return length;
    case 'l': keys_.push_back(PcKey{',', 0x33}); return length;         // vt220 keypad comma
    case 'm': keys_.push_back(PcKey{'-', 0x4A}); return length;
    case 'n': keys_.push_back(PcKey{'.', Scan::Delete}); return length;
    case 'o': keys_.push_back(PcKey{'/', 0x35}); return length;
    case 'X': keys_.push_back(PcKey{'=', 0x0D}); return length;
    default: break;
  }
  const uint8_t scan = LetterKey(final);
  if (scan != 0) keys_.push_back(ExtendedKey(scan, mods));
  return length;
}
