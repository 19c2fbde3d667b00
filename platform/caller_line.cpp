#include "caller_line.h"

#include <fcntl.h>
#include <libtelnet.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <strings.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "cp437.h"

static_assert(sizeof(termios) <= 128);

namespace {

// What the door offers a telnet caller: it echoes and suppresses go-ahead
// (character mode); everything else is refused by libtelnet.
const telnet_telopt_t kTelnetOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

void OnTelnetEvent(telnet_t*, telnet_event_t* event, void* user) {
  static_cast<CallerLine*>(user)->TelnetEvent(event);
}

// The one line in raw mode, for the fatal-signal path.
volatile int rawLineFd = -1;
termios rawLineSaved;

bool LostError(int error) {
  return error != EAGAIN && error != EWOULDBLOCK && error != EINTR;
}

uint8_t* MapBuffer(size_t size) {
  void* bytes = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (bytes == MAP_FAILED) throw std::bad_alloc();
  return static_cast<uint8_t*>(bytes);
}

// A byte on a UTF-8 wire: up to three bytes (every glyph of code page 437
// lies in the Basic Multilingual Plane), stored as one four-byte word and
// its length, so each byte is one store of the word.
struct WireGlyph {
  uint32_t Bytes;
  uint8_t Length;
};

bool PassesAsItIs(uint8_t ch) {
  switch (ch) {
    case 0: case 7: case 8: case 9: case 10: case 12: case 13: case 27: return true;
    default: return ch >= 0x20 && ch < 0x7F;
  }
}

const std::array<WireGlyph, 256> kWireGlyphs = [] {
  std::array<WireGlyph, 256> table{};
  for (int b = 0; b < 256; ++b) {
    const uint8_t byte = static_cast<uint8_t>(b);
    std::string utf8;
    if (PassesAsItIs(byte)) utf8 = std::string(1, static_cast<char>(byte));
    else AppendUtf8(utf8, Cp437ToUnicode(byte));
    WireGlyph& glyph = table[byte];
    glyph.Length = static_cast<uint8_t>(utf8.size());
    std::memcpy(&glyph.Bytes, utf8.data(), utf8.size());
  }
  return table;
}();

}  // namespace

// Every byte through the table, one word stored a byte.
size_t EncodeCp437AsUtf8(const uint8_t* bytes, size_t count, uint8_t* out) {
  uint8_t* at = out;
  for (size_t i = 0; i < count; ++i) {
    const WireGlyph& glyph = kWireGlyphs[bytes[i]];
    std::memcpy(at, &glyph.Bytes, 4);
    at += glyph.Length;
  }
  return static_cast<size_t>(at - out);
}

CallerLine::CallerLine(int in, int out, bool ownsDescriptors, bool telnet, std::string name)
    : in_(in), out_(out), owns_(ownsDescriptors), name_(std::move(name)) {
  struct stat st {};
  if (fstat(out_, &st) == 0 && S_ISSOCK(st.st_mode)) {
    kind_ = Kind::Socket;
    txCapacity_ = SocketTransmitCapacity;
  } else if (isatty(out_)) {
    kind_ = Kind::Terminal;
  }
  tx_ = MapBuffer(txCapacity_);
  txMapped_ = txCapacity_;
  struct stat inSt {};
  inIsSocket_ = fstat(in_, &inSt) == 0 && S_ISSOCK(inSt.st_mode);
  // The shell and other children never inherit the caller's line.
  if (owns_) {
    fcntl(in_, F_SETFD, FD_CLOEXEC);
    fcntl(out_, F_SETFD, FD_CLOEXEC);
  }
  if (kind_ == Kind::Terminal) {
    termios t {};
    if (tcgetattr(out_, &t) == 0) {
      std::memcpy(savedTermios_, &t, sizeof t);
      // Raw: no echo, no line editing, no signals, no output processing,
      // 8 bits; speed, parity, DTR and hang-up on close stay as found.
      t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
      t.c_oflag &= ~OPOST;
      t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
      t.c_cflag = (t.c_cflag & ~CSIZE) | CS8;
      t.c_cc[VMIN] = 1;
      t.c_cc[VTIME] = 0;
      rawSet_ = tcsetattr(out_, TCSANOW, &t) == 0;
      if (rawSet_) {
        std::memcpy(&rawLineSaved, savedTermios_, sizeof rawLineSaved);
        rawLineFd = out_;
      }
    }
    int status = 0;
    hasModemStatus_ = ioctl(out_, TIOCMGET, &status) == 0;
    if (hasModemStatus_) carrier_ = (status & TIOCM_CD) != 0;
  }
  if (telnet) {
    telnet_ = telnet_init(kTelnetOptions, OnTelnetEvent, 0, this);
    telnetOut_ = true;
  }
  rx_.reserve(4096);
}

CallerLine::~CallerLine() {
  Restore();
  munmap(tx_, txMapped_);
  if (wire_) munmap(wire_, wireCapacity_);
  if (telnet_) telnet_free(telnet_);
  if (owns_) {
    close(in_);
    if (out_ != in_) close(out_);
  }
}

void CallerLine::Restore() {
  if (rawSet_) {
    termios t;
    std::memcpy(&t, savedTermios_, sizeof t);
    tcsetattr(out_, TCSANOW, &t);
    rawSet_ = false;
    rawLineFd = -1;
  }
}

void CallerLine::OfferCharacterMode() {
  if (!telnet_) return;
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
}

void CallerLine::SetCharset(Charset charset) {
  if (charset_ == Charset::Utf8 || charset == charset_) return;
  charset_ = charset;
  if (charset_ != Charset::Utf8) return;
  // A socket's 128 KiB of line characters would be some 270 KiB on the
  // wire, more than the socket takes at once, and the door would wait for
  // the reader at every buffer; 64 KiB fits.
  if (kind_ == Kind::Socket) txCapacity_ = Utf8SocketTransmitCapacity;
  // Every byte of tx_ may take three on the wire (and what waits in tx_
  // now fits), and telnet replies find room beside them.
  wireCapacity_ = 3 * txCapacity_ + 4096;
  wire_ = MapBuffer(wireCapacity_);
  // What waits in tx_ was put as code page 437 and goes out so.
  std::memcpy(wire_, tx_ + txStart_, txLen_ - txStart_);
  wireLen_ = txLen_ - txStart_;
  txLen_ = txStart_ = 0;
  // UTF-8 never holds a byte 255: a telnet line has nothing to double.
  telnetOut_ = false;
  std::vector<uint8_t> unread(rx_.begin() + static_cast<std::ptrdiff_t>(rxHead_), rx_.end());
  rx_.clear();
  rxHead_ = 0;
  for (uint8_t ch : unread) Keep(ch);
}

// The door's bytes in tx_, encoded onto the end of the wire, when they all
// fit there.
void CallerLine::MoveToWire() {
  if (charset_ != Charset::Utf8 || txLen_ == 0) return;
  if (wireStart_ == wireLen_) wireStart_ = wireLen_ = 0;
  if (wireCapacity_ - wireLen_ < 3 * txLen_ + 2) return;
  wireLen_ += EncodeCp437AsUtf8(tx_, txLen_, wire_ + wireLen_);
  txLen_ = txStart_ = 0;
}

bool CallerLine::TakeCursorReport(int& row, int& column) {
  const auto digits = [this](size_t& i, int& value) {
    const size_t from = i;
    value = 0;
    while (i < rx_.size() && rx_[i] >= '0' && rx_[i] <= '9' && i - from < 5) value = value * 10 + (rx_[i++] - '0');
    return i > from;
  };
  for (size_t start = rxHead_; start + 1 < rx_.size(); ++start) {
    if (rx_[start] != 27 || rx_[start + 1] != '[') continue;
    size_t i = start + 2;
    int r = 0, c = 0;
    if (!digits(i, r) || i >= rx_.size() || rx_[i] != ';') continue;
    ++i;
    if (!digits(i, c) || i >= rx_.size() || rx_[i] != 'R') continue;
    rx_.erase(rx_.begin() + static_cast<std::ptrdiff_t>(start), rx_.begin() + static_cast<std::ptrdiff_t>(i + 1));
    row = r;
    column = c;
    return true;
  }
  return false;
}

void CallerLine::PutRaw(std::string_view bytes) {
  if (wire_) {
    // After the door's bytes; when they do not fit on the wire yet the
    // reply goes before them, which telnet allows.
    MoveToWire();
    for (char c : bytes) {
      if (wireLen_ == wireCapacity_) {
        if (WriteSome() == WriteResult::Lost) return;
        if (wireLen_ == wireCapacity_) return;
      }
      wire_[wireLen_++] = static_cast<uint8_t>(c);
    }
    return;
  }
  for (char c : bytes) {
    if (txLen_ == txCapacity_) {
      // A telnet reply larger than the room left: the pump drains it next.
      if (WriteSome() == WriteResult::Lost) return;
      if (txLen_ == txCapacity_) return;
    }
    tx_[txLen_++] = static_cast<uint8_t>(c);
  }
}

CallerLine::WriteResult CallerLine::WriteSome() {
  if (!carrier_) {
    DropCarrier();
    return WriteResult::Lost;
  }
  // The wire first (UTF-8, or bytes left from another set), then tx_.
  while (wireStart_ < wireLen_ || (charset_ == Charset::Utf8 && txLen_ > 0)) {
    MoveToWire();
    const WriteResult result = Flush(wire_, wireStart_, wireLen_);
    if (result != WriteResult::Done) return result;
  }
  return Flush(tx_, txStart_, txLen_);
}

CallerLine::WriteResult CallerLine::Flush(const uint8_t* bytes, size_t& start, size_t& length) {
  while (start < length) {
    ++writeCalls_;
    ssize_t n;
    if (kind_ == Kind::Socket) {
      n = send(out_, bytes + start, length - start, MSG_DONTWAIT | MSG_NOSIGNAL);
    } else {
      n = write(out_, bytes + start, length - start);
    }
    if (n > 0) {
      start += static_cast<size_t>(n);
      // A short write means the line is full (or a signal came): the pump
      // waits for room and looks at the signals before the next attempt.
      if (start < length) return WriteResult::WouldBlock;
      continue;
    }
    if (n < 0 && !LostError(errno)) return WriteResult::WouldBlock;
    DropCarrier();
    return WriteResult::Lost;
  }
  length = start = 0;
  return WriteResult::Done;
}

void CallerLine::ReadSome() {
  if (!carrier_) return;
  if (rxHead_ == rx_.size()) {
    rx_.clear();
    rxHead_ = 0;
  }
  uint8_t buffer[4096];
  ssize_t n;
  if (inIsSocket_) {
    n = recv(in_, buffer, sizeof buffer, MSG_DONTWAIT);
  } else {
    n = read(in_, buffer, sizeof buffer);
  }
  if (n > 0) {
    if (telnet_) {
      telnet_recv(telnet_, reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
    } else if (charset_ == Charset::Utf8) {
      for (ssize_t i = 0; i < n; ++i) Keep(buffer[i]);
    } else {
      rx_.insert(rx_.end(), buffer, buffer + n);
    }
    int row, column;
    if (dropReport_ && TakeCursorReport(row, column)) dropReport_ = false;
    return;
  }
  if (n < 0 && !LostError(errno)) return;
  DropCarrier();  // end of file, hang-up (EIO on a tty), reset
}

void CallerLine::CheckModem() {
  if (!hasModemStatus_ || !carrier_) return;
  int status = 0;
  if (ioctl(out_, TIOCMGET, &status) == 0 && (status & TIOCM_CD) == 0) DropCarrier();
}

void CallerLine::DropCarrier() {
  carrier_ = false;
  txLen_ = txStart_ = 0;
  wireLen_ = wireStart_ = 0;
}

bool CallerLine::IsStandardError() const {
  struct stat a {}, b {};
  if (fstat(2, &a) != 0 || fstat(out_, &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}


void CallerLine::Received(const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    uint8_t ch = data[i];
    if (afterCr_) {
      afterCr_ = false;
      if (ch == 0 || ch == '\n') continue;  // CR NUL and CR LF are one CR
    }
    if (ch == '\r') afterCr_ = true;
    Keep(ch);
  }
}

// From a UTF-8 terminal a character with a form in code page 437 is that
// byte and any other is dropped; a malformed sequence is dropped as far as
// its longest well-formed start, so the byte that broke it is read anew.
void CallerLine::Keep(uint8_t ch) {
  if (charset_ != Charset::Utf8 || (partialLen_ == 0 && ch < 0x80)) {
    rx_.push_back(ch);
    return;
  }
  partial_[partialLen_++] = ch;
  while (partialLen_ > 0) {
    char32_t character = 0;
    const int used = DecodeUtf8({reinterpret_cast<const char*>(partial_), partialLen_}, character);
    if (used == 0) return;  // the rest of the character comes in a later read
    uint8_t byte = 0;
    if (UnicodeToCp437(character, byte)) rx_.push_back(byte);
    partialLen_ -= static_cast<size_t>(used);
    std::memmove(partial_, partial_ + used, partialLen_);
  }
}

void CallerLine::TelnetEvent(const void* raw) {
  const auto* event = static_cast<const telnet_event_t*>(raw);
  switch (event->type) {
    case TELNET_EV_DATA:
      Received(reinterpret_cast<const uint8_t*>(event->data.buffer), event->data.size);
      break;
    case TELNET_EV_SEND:
      PutRaw({event->data.buffer, event->data.size});
      break;
    default:  // commands, negotiations, sub-negotiations: not the caller's keys
      break;
  }
}

void RestoreLineTerminal() {
  int fd = rawLineFd;
  if (fd >= 0) tcsetattr(fd, TCSANOW, &rawLineSaved);
}

bool LineIsStdio() {
  const char* line = std::getenv("HX_LINE");
  return line && std::strcmp(line, "stdio") == 0;
}

namespace {
bool SameFile(int a, int b) {
  struct stat x {}, y {};
  if (fstat(a, &x) != 0 || fstat(b, &y) != 0) return false;
  return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}
}  // namespace

bool StandardErrorIsStdioLine() { return LineIsStdio() && (SameFile(2, 1) || SameFile(2, 0)); }

bool CharsetFromEnvironment(CallerLine::Charset& charset) {
  const char* value = std::getenv("HX_CHARSET");
  // Unset is the terminal's own answer: a fixed choice shows one kind of
  // caller, UTF-8 or code page 437, a screen of wrong glyphs.
  if (!value || !*value || strcasecmp(value, "auto") == 0) {
    charset = CallerLine::Charset::Auto;
  } else if (strcasecmp(value, "cp437") == 0) {
    charset = CallerLine::Charset::Cp437;
  } else if (strcasecmp(value, "utf-8") == 0 || strcasecmp(value, "utf8") == 0) {
    charset = CallerLine::Charset::Utf8;
  } else {
    return false;
  }
  return true;
}

namespace {
std::unique_ptr<CallerLine> OpenLine(int port, bool telnet, std::string& error) {
  const char* spec = std::getenv("HX_LINE");
  std::string line = spec && *spec ? spec : "";

  if (line == "stdio") {
    auto result = std::make_unique<CallerLine>(0, 1, false, telnet, "standard input/output");
    if (fcntl(0, F_GETFD) < 0 || fcntl(1, F_GETFD) < 0) {
      error = "standard input/output is not open";
      return nullptr;
    }
    return result;
  }
  if (line.rfind("fd:", 0) == 0) {
    std::string digits = line.substr(3);
    char* end = nullptr;
    long fd = std::strtol(digits.c_str(), &end, 10);
    if (digits.empty() || *end != '\0' || fd < 0 || fd > 65535) {
      error = "HX_LINE " + line + " names no descriptor";
      return nullptr;
    }
    if (fcntl(static_cast<int>(fd), F_GETFD) < 0) {
      error = "descriptor " + digits + " is not open";
      return nullptr;
    }
    return std::make_unique<CallerLine>(static_cast<int>(fd), static_cast<int>(fd), true, telnet,
                                        "descriptor " + digits);
  }
  if (line.empty()) line = "/dev/ttyS" + std::to_string(port - 1);
  // Non-blocking open, so a serial port without carrier detect does not hang here.
  int fd = open(line.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = line + ": " + std::strerror(errno);
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return std::make_unique<CallerLine>(fd, fd, true, telnet, line);
}
}  // namespace

std::unique_ptr<CallerLine> LineFromEnvironment(int port, std::string& error) {
  const char* telnetVar = std::getenv("HX_TELNET");
  bool telnet = telnetVar && std::strcmp(telnetVar, "1") == 0;
  CallerLine::Charset charset;
  if (!CharsetFromEnvironment(charset)) {
    error = std::string("HX_CHARSET ") + std::getenv("HX_CHARSET") + " is none of cp437, utf-8 and auto";
    return nullptr;
  }
  std::unique_ptr<CallerLine> line = OpenLine(port, telnet, error);
  if (line) line->SetCharset(charset);
  return line;
}
