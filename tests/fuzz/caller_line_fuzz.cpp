// The caller line's UTF-8 on any bytes: what a UTF-8 caller types reads the
// same whole, in chunks and one byte at a time (a character split across
// reads), and the door's bytes encoded for a UTF-8 terminal read back as
// the same code page 437 bytes.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "caller_line.h"

namespace {

// One line for the whole run (its buffers are large); each input ends with
// a plain "X", which ends any character left open.
struct Caller {
  int far = -1;
  std::unique_ptr<CallerLine> line;
  Caller() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) __builtin_trap();
    far = fds[0];
    line = std::make_unique<CallerLine>(fds[1], fds[1], true, false, "fuzz");
    line->SetCharset(CallerLine::Charset::Utf8);
  }
};

std::string Typed(std::string_view bytes, size_t chunk) {
  static Caller caller;
  std::string keys;
  const std::string input = std::string(bytes) + "X";
  for (size_t at = 0; at < input.size(); at += chunk) {
    const std::string_view piece = std::string_view(input).substr(at, chunk);
    if (send(caller.far, piece.data(), piece.size(), 0) != static_cast<ssize_t>(piece.size())) __builtin_trap();
    caller.line->ReadSome();
    while (caller.line->ByteWaiting()) keys += static_cast<char>(caller.line->TakeByte());
  }
  if (!caller.line->Carrier() || keys.empty() || keys.back() != 'X') __builtin_trap();
  keys.pop_back();
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One read of the line takes up to 4 KiB; each piece is read whole.
  if (size == 0 || size > 1024) return 0;
  const size_t chunk = 1 + data[0] % 16;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string whole = Typed(bytes, bytes.size() + 1);
  if (Typed(bytes, chunk) != whole || Typed(bytes, 1) != whole) __builtin_trap();
  std::vector<uint8_t> wire(3 * bytes.size() + 1);
  const size_t length = EncodeCp437AsUtf8(data + 1, bytes.size(), wire.data());
  if (Typed({reinterpret_cast<const char*>(wire.data()), length}, length + 1) != bytes) __builtin_trap();
  return 0;
}
