// The caller's line: what the door's FOSSIL routines stand on. One class over
// a descriptor pair, opened from HX_LINE:
//
//   stdio   standard input and output (the native-door mode of Linux BBSes)
//   fd:N    an inherited, connected socket or tty on descriptor N
//   a path  that tty device, with its settings as found
//   unset   /dev/ttyS<Port-1>
//
// Like a FOSSIL driver it keeps buffers: bytes the caller sent wait in a
// receive buffer, bytes for the caller in a transmit buffer. Carrier and
// "byte waiting" are answered from state kept here, never by a system call;
// the event pump refreshes that state (ReadSome, CheckModem) and drains the
// transmit buffer (WriteSome) when it passes.
//
// With telnet on, byte 255 goes out doubled, telnet commands, negotiations
// and sub-negotiations are taken out of what the caller sends (libtelnet),
// and CR NUL or CR LF from the caller reads as one CR.
//
// The character set (HX_CHARSET) is the caller's terminal's, and only the
// line's: everything the door writes and reads stays code page 437. For a
// UTF-8 terminal each byte that a PC screen shows as a glyph goes out as the
// UTF-8 of that glyph when the buffer is written (so the door's bytes wait
// in the buffer as it wrote them), and what the caller types is read back
// into code page 437 as it arrives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct telnet_t;

class CallerLine {
 public:
  enum class Kind : uint8_t { Socket, Terminal, Other };
  enum class WriteResult : uint8_t { Done, WouldBlock, Lost };

  // The transmit buffer: 128 KiB on a socket, whose writes never block
  // (fewer writes, fewer wake-ups of the reader), else 8 KiB, so a write to
  // a slow tty or pipe that blocks never holds much.
  static constexpr size_t SocketTransmitCapacity = 131072;
  static constexpr size_t OtherTransmitCapacity = 8192;
  static constexpr size_t Utf8SocketTransmitCapacity = 65536;  // see SetCharset
  static constexpr size_t ReceiveLimit = 65536;  // beyond this, bytes wait in the kernel

  // Takes the descriptors as they are (in and out may be the same). A
  // terminal is put in raw mode until Restore or destruction.
  CallerLine(int in, int out, bool ownsDescriptors, bool telnet, std::string name);
  ~CallerLine();
  CallerLine(const CallerLine&) = delete;
  CallerLine& operator=(const CallerLine&) = delete;

  const std::string& Name() const { return name_; }
  bool Telnet() const { return telnet_ != nullptr; }

  // What the caller's terminal reads. Auto reads and writes as Cp437 until
  // the door has asked the terminal and set the answer.
  enum class Charset : uint8_t { Cp437, Utf8, Auto };
  Charset LineCharset() const { return charset_; }
  // Chosen once: from Cp437 (the line as opened) or Auto; a line in Utf8
  // stays so. Bytes already in the transmit buffer go out as they were
  // put; bytes received and not yet taken are read again as UTF-8.
  void SetCharset(Charset charset);
  // Takes the first cursor position report (ESC [ row ; column R) out of
  // the bytes received and not yet taken; the bytes around it stay.
  bool TakeCursorReport(int& row, int& column);
  // The next cursor report to arrive is taken out as it comes (the late
  // answer to a question the door stopped waiting for).
  void DropLateCursorReport() { dropReport_ = true; }

  // State kept by the line: no system call.
  bool Carrier() const { return carrier_; }
  bool ByteWaiting() const { return rxHead_ < rx_.size(); }
  uint8_t TakeByte() { return rx_[rxHead_++]; }  // pre: ByteWaiting()

  // Transmit buffer. Put never writes; the door drains a full buffer first.
  size_t TransmitCapacity() const { return txCapacity_; }
  bool TransmitFull() const { return txLen_ + 2 > txCapacity_; }
  bool TransmitPending() const { return txLen_ > 0 || wireStart_ < wireLen_; }
  void Put(uint8_t ch) {
    if (telnetOut_ && ch == 0xFF) tx_[txLen_++] = 0xFF;
    tx_[txLen_++] = ch;
  }
  size_t TransmitLength() const { return txLen_; }
  // The head of a run of bytes that finds room, each 255 doubled on a
  // telnet line; returns how many bytes of the run it took.
  size_t PutSome(const uint8_t* bytes, size_t count) {
    if (!telnetOut_) {
      const size_t taken = count < txCapacity_ - txLen_ ? count : txCapacity_ - txLen_;
      std::memcpy(tx_ + txLen_, bytes, taken);
      txLen_ += taken;
      return taken;
    }
    size_t i = 0;
    for (; i < count && txLen_ + (bytes[i] == 0xFF ? 2 : 1) <= txCapacity_; ++i) Put(bytes[i]);
    return i;
  }
  // Telnet: asks the caller's client for character mode (the door echoes,
  // no go-ahead), as a telnet BBS does before it starts a door; a client
  // already in that mode does not answer.
  void OfferCharacterMode();
  // Raw bytes for the caller (telnet replies), not escaped.
  void PutRaw(std::string_view bytes);

  // One attempt to write what is pending. A socket never blocks; other
  // descriptors may block in write (as a FOSSIL waits for room).
  WriteResult WriteSome();
  // Reads what has arrived without waiting; end of file, hang-up, reset or
  // any other read error is carrier loss.
  void ReadSome();
  bool ReceiveRoom() const { return rx_.size() - rxHead_ < ReceiveLimit; }

  // A serial tty with a modem-status line: DCD is the carrier.
  bool HasModemStatus() const { return hasModemStatus_; }
  void CheckModem();  // one system call; the pump calls it when it passes
  void DropCarrier();  // SIGHUP, EPIPE and the like

  int InDescriptor() const { return in_; }
  int OutDescriptor() const { return out_; }
  // True when standard error is this line's descriptor (or the same file).
  bool IsStandardError() const;

  // Terminal settings back as found; idempotent and async-signal-safe.
  void Restore();

  uint64_t WriteCalls() const { return writeCalls_; }

  // Called by libtelnet.
  void TelnetEvent(const void* event);

 private:
  void Received(const uint8_t* data, size_t size);
  void Keep(uint8_t ch);  // a byte of the caller's, decoded when it is UTF-8
  void MoveToWire();
  WriteResult Flush(const uint8_t* bytes, size_t& start, size_t& length);

  int in_, out_;
  bool owns_;
  std::string name_;
  Kind kind_ = Kind::Other;
  bool inIsSocket_ = false;
  bool carrier_ = true;
  bool hasModemStatus_ = false;
  bool telnetOut_ = false;
  telnet_t* telnet_ = nullptr;
  bool afterCr_ = false;  // telnet: a CR was the last data byte

  std::vector<uint8_t> rx_;
  size_t rxHead_ = 0;
  // Mapped with its pages present, so the first screens a door writes do
  // not stop at a page fault every 4 KiB.
  size_t txCapacity_ = OtherTransmitCapacity;
  size_t txMapped_ = 0;  // the mapping, which a UTF-8 socket line uses half of
  uint8_t* tx_ = nullptr;
  size_t txLen_ = 0;
  size_t txStart_ = 0;  // written part of tx_ after a partial write

  Charset charset_ = Charset::Cp437;
  // UTF-8: the wire's bytes, encoded from tx_ when it is written, and the
  // start of a character the caller has not finished sending.
  uint8_t* wire_ = nullptr;
  size_t wireCapacity_ = 0;
  size_t wireLen_ = 0;
  size_t wireStart_ = 0;
  uint8_t partial_[4] = {};
  size_t partialLen_ = 0;
  bool dropReport_ = false;

  bool rawSet_ = false;
  unsigned char savedTermios_[128];  // struct termios, kept opaque here
  uint64_t writeCalls_ = 0;
};

// Opens the line that HX_LINE (and HX_TELNET, HX_CHARSET) name; port is the
// command line's Port (1 = /dev/ttyS0). Null with a message in error on
// failure.
std::unique_ptr<CallerLine> LineFromEnvironment(int port, std::string& error);

// HX_CHARSET: unset or empty = Auto; cp437, utf-8 (utf8) or auto in any
// letter case. False for any other value.
bool CharsetFromEnvironment(CallerLine::Charset& charset);

// The UTF-8 of each byte as the caller's terminal gets it: the glyph of a
// byte that a PC screen draws, the byte itself for ASCII text and for the
// controls a terminal acts on (NUL, BEL, BS, TAB, LF, FF, CR, ESC), so a
// control sequence, all ASCII, goes out unchanged. out needs room for
// 3 * count + 1 bytes; returns the bytes written.
size_t EncodeCp437AsUtf8(const uint8_t* bytes, size_t count, uint8_t* out);

// Puts the raw-mode line terminal back as found; async-signal-safe, for a
// fatal-signal handler.
void RestoreLineTerminal();

// True when HX_LINE says the caller is on standard input and output.
bool LineIsStdio();
// True when the caller is on standard input/output and standard error is
// the same file (a host's pty): local messages must not go there.
bool StandardErrorIsStdioLine();
