// Dual output to the caller and the local screen, and key input from both.
#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <iterator>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bulletins.h"
#include "byte_scan.h"
#include "caller_io.h"
#include "dos_path.h"
#include "text_screen.h"

namespace {

// 0, CR, ESC and 32 to 165; everything else is read and thrown away.
bool Accepted(uint8_t ch) { return ch == 0 || ch == 13 || ch == 27 || (ch >= 32 && ch <= 165); }

uint8_t UpperCase(uint8_t ch) { return ch >= 'a' && ch <= 'z' ? static_cast<uint8_t>(ch - 32) : ch; }

void ClearLocalWindow() { Machine.Screen->ClearWindow(); }

}  // namespace

namespace {
inline void LocalChar(uint8_t ch) {
  if (!Door.Leaving) caller_io::Check();
  AnsiWriteChar(ch);
}

inline void RemoteChar(uint8_t ch) {
  if (!Door.Leaving) caller_io::Check();
  caller_io::SendChar(ch);
}

inline void Line() {
  if (caller_io::Carrier()) {
    RemoteChar(10);
    RemoteChar(13);
  }
  LocalChar(10);
  LocalChar(13);
}

inline void Char(uint8_t ch) {
  if (ch == 13) {
    Line();
    return;
  }
  if (caller_io::Carrier()) RemoteChar(ch);
  LocalChar(ch);
}
}  // namespace

// The run path. Written one by one, a character costs each side a
// Check (a counted Service call, then the quick test) and the remote side a
// look at the transmit buffer. Until a Service call reaches the pump's clock
// look, the transmit buffer is full, or the quick test finds work, nothing
// can change what the next character sees: no handler runs, no signal or
// caller byte is taken in, no flag moves. So the characters up to that
// point go out as one run (their Service calls counted at once, their bytes
// appended to the transmit buffer at once, the screen drawn in one call),
// and the character that reaches it goes the single way.
namespace {

constexpr uint8_t LineEnd[2] = {10, 13};

// How often byte occurs in the text; byte-wide counts, so the loop runs in
// vector lanes.
size_t Count(const uint8_t* text, size_t size, uint8_t byte) {
  size_t total = 0;
  while (size > 0) {
    const size_t block = std::min<size_t>(size, 255);
    uint8_t n = 0;
    for (size_t i = 0; i < block; ++i) n = static_cast<uint8_t>(n + (text[i] == byte));
    total += n;
    text += block;
    size -= block;
  }
  return total;
}

// How many of the characters at text would go out quietly; services: the
// Service calls they make. crIsLine: a CR is a line end (LF CR on each side).
size_t QuietLength(const uint8_t* text, size_t size, bool crIsLine, int& services) {
  services = 0;
  const bool leaving = Door.Leaving;
  if (!leaving && !caller_io::NothingToCheck()) return 0;
  CallerLine* line = caller_io::Carrier() ? Machine.Line : nullptr;
  const int perByte = leaving ? 0 : caller_io::Carrier() ? 2 : 1;
  const int budget = leaving ? INT_MAX : Machine.Pump->QuietServices();
  const size_t Capacity = line ? line->TransmitCapacity() : 0;
  size_t queued = line ? line->TransmitLength() : 0;
  const bool doubles = line && line->DoublesByte255();
  // Mostly the whole text fits: one counting look decides it.
  bool bells = false;
  const size_t crs = byte_scan::CountBelow<14, 13, 7>(text, size, bells);
  const size_t lineEnds = crIsLine ? crs : 0;
  const size_t bytes255 = doubles ? Count(text, size, 0xFF) : 0;
  const size_t wire = size + lineEnds;
  if (!bells && (leaving || wire * perByte <= static_cast<size_t>(budget)) &&
      (!line || queued + wire + (doubles ? bytes255 : 0) + 1 <= Capacity)) {
    services = static_cast<int>(wire) * perByte;
    return size;
  }
  if (!bells && bytes255 == 0) {
    // Every byte on the wire costs one place and perByte Service calls:
    // the longest head whose line ends fit whole.
    size_t most = leaving ? SIZE_MAX : static_cast<size_t>(budget / perByte);
    if (line) most = std::min(most, queued + 1 < Capacity ? Capacity - 1 - queued : size_t{0});
    size_t count = std::min(size, most);
    size_t onWire = count;
    bool bell = false;
    if (crIsLine) onWire += byte_scan::CountBelow<14, 13, 7>(text, count, bell);
    while (onWire > most) {
      --count;
      onWire -= crIsLine && text[count] == 13 ? 2 : 1;
    }
    services = static_cast<int>(onWire) * perByte;
    return count;
  }
  // A bell, or 255 on a telnet line: byte by byte.
  int used = 0;
  size_t i = 0;
  for (; i < size; ++i) {
    const uint8_t ch = text[i];
    if (ch == 7) break;  // the bell: the sound service may take its time
    const bool lineEnd = crIsLine && ch == 13;
    const int cost = lineEnd ? 2 * perByte : perByte;
    if (used + cost > budget) break;
    if (line) {
      // Each Put must find room for two bytes.
      if (lineEnd) {
        if (queued + 3 > Capacity) break;
        queued += 2;
      } else {
        if (queued + 2 > Capacity) break;
        queued += doubles && ch == 0xFF ? 2 : 1;
      }
    }
    used += cost;
  }
  services = used;
  return i;
}

// text up to its first bell with each CR written as a line end, LF CR,
// into out (room for twice size); taken: the bytes of text used. Returns
// the bytes written.
size_t ExpandLineEnds(const uint8_t* text, size_t size, uint8_t* out, size_t& taken) {
  size_t written = 0, k = 0;
#if defined(__SSE2__)
  // Sixteen bytes a step, copied before they are looked at: the room for
  // twice size covers a whole step from every place a step starts. When
  // fewer than sixteen are left the step is the last sixteen of text: those
  // before k are written again as they are, which holds while no line end
  // was expanded among them (plain: the first byte after the last one).
  const __m128i cr = _mm_set1_epi8(13), bell = _mm_set1_epi8(7);
  size_t plain = 0;
  while (size >= 16) {
    // Whole steps with no byte up to 13 (a CR, a bell or another control):
    // copied, nothing else.
    while (k + 16 <= size) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + k));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + written), v);
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, cr), v)) != 0) break;
      k += 16;
      written += 16;
    }
    if (k == size) break;
    const size_t from = k + 16 <= size ? k : size - 16;
    if (from < plain) break;
    const size_t shift = written - k;  // where out holds text[j], for j >= plain: j + shift
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + from + shift), v);
    // No lane before k holds a CR or a bell: they are the plain bytes.
    const unsigned marks =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, bell))));
    if (marks == 0) {
      k = from + 16;
      written = k + shift;
      continue;
    }
    k = from + static_cast<size_t>(std::countr_zero(marks));
    written = k + shift;
    if (text[k] == 7) {
      taken = k;
      return written;
    }
    out[written++] = LineEnd[0];
    out[written++] = LineEnd[1];
    plain = ++k;
  }
#endif
  for (; k < size; ++k) {
    const uint8_t ch = text[k];
    if (ch == 7) break;
    if (ch == 13) {
      out[written++] = LineEnd[0];
      out[written++] = LineEnd[1];
    } else {
      out[written++] = ch;
    }
  }
  taken = k;
  return written;
}

size_t ExpandLineEnds(const uint8_t* text, size_t size, uint8_t* out) {
  size_t taken;
  return ExpandLineEnds(text, size, out, taken);
}

// The caller's bytes and the screen's are the same: a line that doubles no
// 255 takes them written in place in its buffer, and the screen reads them
// from there.
void WriteQuiet(const uint8_t* text, size_t size, bool crIsLine, int services) {
  if (!Door.Leaving) Machine.Pump->CountServices(services);
  CallerLine* line = caller_io::Carrier() ? Machine.Line : nullptr;
  if (!crIsLine) {
    if (line) line->PutRun(text, size);
    AnsiWriteRun(text, size);
    return;
  }
  if (line && !line->DoublesByte255()) {
    uint8_t* out = line->TransmitTail();
    const size_t wire = ExpandLineEnds(text, size, out);
    line->Append(wire);
    AnsiWriteRun(out, wire);
    return;
  }
  constexpr size_t Piece = 256;
  uint8_t expanded[2 * Piece];
  for (size_t start = 0; start < size; start += Piece) {
    const size_t wire = ExpandLineEnds(text + start, std::min(Piece, size - start), expanded);
    if (line) line->PutRun(expanded, wire);
    AnsiWriteRun(expanded, wire);
  }
}

// The common case of PutString, decided without counting: nothing to
// check, and room in the pump's count and the line's buffer for every byte
// even if each were a line end. The text up to its first bell goes out as
// one run (the bell itself the single way); returns the bytes used, 0 when
// the case does not hold.
size_t QuickLine(const uint8_t* text, size_t size) {
  const bool leaving = Door.Leaving;
  if (!leaving && !caller_io::NothingToCheck()) return 0;
  const bool carrier = caller_io::Carrier();
  CallerLine* line = carrier ? Machine.Line : nullptr;
  const size_t perByte = leaving ? 0 : carrier ? 2 : 1;
  if (perByte * 2 * size > static_cast<size_t>(Machine.Pump->QuietServices())) return 0;
  if (line ? line->DoublesByte255() || line->TransmitLength() + 2 * size + 1 > line->TransmitCapacity()
           : size > 255) {
    return 0;
  }
  uint8_t local[2 * 255];
  uint8_t* out = line ? line->TransmitTail() : local;
  size_t taken;
  const size_t wire = ExpandLineEnds(text, size, out, taken);
  if (line) line->Append(wire);
  if (!leaving) Machine.Pump->CountServices(static_cast<int>(perByte * wire));
  AnsiWriteRun(out, wire);
  return taken;
}

// The bytes as Char writes them one by one (crIsLine), or each to the caller
// while the carrier is present and then to the local screen.
void Output(const uint8_t* text, size_t size, bool crIsLine) {
  size_t i = 0;
  while (i < size) {
    if (crIsLine) {
      const size_t quick = QuickLine(text + i, size - i);
      if (quick > 0) {
        i += quick;
        continue;
      }
    }
    int services;
    size_t quiet = QuietLength(text + i, size - i, crIsLine, services);
    if (quiet > 0) {
      WriteQuiet(text + i, quiet, crIsLine, services);
      i += quiet;
      continue;
    }
    const uint8_t ch = text[i++];
    if (crIsLine) {
      Char(ch);
    } else {
      if (caller_io::Carrier()) RemoteChar(ch);
      LocalChar(ch);
    }
  }
}

}  // namespace

void LocalPutChar(uint8_t ch) { LocalChar(ch); }
void RemotePutChar(uint8_t ch) { RemoteChar(ch); }
void PutChar(uint8_t ch) { Char(ch); }
void NewLine() { Line(); }

void PutString(std::string_view text) {
  // A Str[255]: a longer text is cut, as the record would cut it.
  if (text.size() > 255) text = text.substr(0, 255);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  if (Door.AnsiCaller) {
    // Mostly the whole string goes out in one quick run.
    const size_t quick = QuickLine(bytes, text.size());
    if (quick < text.size()) Output(bytes + quick, text.size() - quick, true);
    return;
  }
  uint8_t kept[255];
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t ch = bytes[i];
    if (ch == 27) {
      // An ASCII caller gets no escape sequence: skip through the next m or J.
      while (i < text.size() && text[i] != 'm' && text[i] != 'J') ++i;
      continue;
    }
    kept[count++] = ch;
  }
  Output(kept, count, true);
}

uint8_t EchoCallerChar() {
  uint8_t ch = FossilReadChar();
  if (ch == 13) {
    NewLine();
  } else {
    if (CarrierPresent()) RemotePutChar(ch);
    LocalPutChar(ch);
  }
  return ch;
}

void ClearScreen() {
  if (Door.AnsiCaller) {
    // ESC[2J homes the cursor on a DOS or ANSI-BBS terminal but not on an
    // xterm-like one, which would draw the next screen from wherever the
    // cursor was: the home is sent too, a no-op where the clear homes.
    PutString("\x1b[2J\x1b[H");
    return;
  }
  if (CarrierPresent()) RemotePutChar(12);
  ClearLocalWindow();
}

void ClearStatusRows() {
  TextScreen& screen = *Machine.Screen;
  int column = screen.CursorScreenColumn();
  int row = screen.CursorScreenRow();
  uint8_t attr = screen.Attribute();
  screen.SetWindow(1, 24, TextScreen::Columns, 25);
  screen.SetAttribute(0x07);
  screen.ClearWindow();
  screen.SetAttribute(attr);
  screen.SetWindow(1, 1, TextScreen::Columns, 23);
  screen.MoveCursor(column, row);
}

void CursorTo(uint8_t row, uint8_t column) {
  if (!Door.AnsiCaller) return;
  PutString("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
}

void ClearToEol() { PutString("\x1b[K"); }

void ClearRows(uint8_t first, uint8_t last) {
  int step = first <= last ? 1 : -1;
  for (int row = first;; row += step) {
    CursorTo(static_cast<uint8_t>(row), 0);
    ClearToEol();
    if (row == last) break;
  }
  CursorTo(first < last ? first : last, 0);
}

void GetCursorPos(uint8_t& row, uint8_t& column) {
  FossilGetCursor(row, column);
  ++row;
  ++column;
}

uint8_t WaitKey() {
  EventPump& pump = *Machine.Pump;
  pump.DrainLine();
  // Counted in the door's minute events, as the caller's minutes are: a
  // limit of N ends the call at the Nth event without a key at this prompt.
  const int idleLimit = IdleLimitMinutes();
  Door.IdleMinutes = 0;
  for (;;) {
    if (!Door.Leaving) CheckCaller();
    uint8_t ch;
    // The caller's key is taken before a local key.
    if (CallerKeyWaiting() && CarrierPresent()) {
      ch = FossilReadChar();
    } else if (pump.LocalKeyWaiting()) {
      ch = pump.ReadLocalKey();
    } else {
      if (idleLimit > 0 && Door.IdleMinutes >= idleLimit && !Door.Leaving) EndIdleCall();
      pump.Wait();
      continue;
    }
    Door.IdleMinutes = 0;  // any key, taken or not, is the caller's activity
    if (Accepted(ch)) return ch;
  }
}

uint8_t InputChar(std::string_view allowed) {
  for (;;) {
    uint8_t ch = UpperCase(WaitKey());
    if (allowed.find(static_cast<char>(ch)) != std::string_view::npos) return ch;
  }
}

void ShowFile(std::string_view baseName) {
  std::string name(baseName);
  name += Door.AnsiCaller ? ".ANS" : ".ASC";
  // A file that cannot be read (missing, a directory) shows nothing.
  const std::optional<std::string> text = ReadDataFile(ResolvePath(name));
  if (!text) return;
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text->data()), text->size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    uint8_t ch = bytes[i];
    if (ch == 26) break;  // Ctrl-Z ends a text file
    if (ch != 1 && ch != 6 && ch != 12) {
      // A run of ordinary bytes, exactly as stored.
      size_t end = i + 1;
      while (end < bytes.size() && bytes[end] != 1 && bytes[end] != 6 && bytes[end] != 12 && bytes[end] != 26) ++end;
      Output(bytes.data() + i, end - i, false);
      i = end - 1;
      continue;
    }
    switch (ch) {
      case 1:  // Ctrl-A: wait for Enter
        InputChar("\r");
        break;
      case 6:  // Ctrl-F A / Ctrl-F B: the caller's name or location
        if (i + 1 == bytes.size() || bytes[i + 1] == 26) return;  // the file ends here
        ++i;
        if (bytes[i] == 'A') PutString(Door.UserName.View());
        else if (bytes[i] == 'B') PutString(Door.UserLocation.View());
        break;
      case 12:  // form feed: the caller's, and the local window cleared
        if (CarrierPresent()) RemotePutChar(12);
        ClearLocalWindow();
        break;
    }
  }
}
