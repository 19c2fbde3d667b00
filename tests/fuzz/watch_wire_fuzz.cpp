// The watch wire's readers, the door's and a watcher's, on any bytes: the
// messages do not depend on how the bytes were split across reads, and
// what a reader holds for a message not yet whole stays under one message.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "watch_wire.h"

namespace {

std::vector<std::string> Messages(bool fromDoor, std::string_view bytes, size_t chunk) {
  WatchReader reader(fromDoor);
  std::vector<std::string> got;
  for (size_t at = 0; at < bytes.size(); at += chunk) {
    reader.Feed(bytes.substr(at, chunk));
    for (;;) {
      WatchType type;
      std::string_view payload;
      const WatchReader::Step step = reader.Next(type, payload);
      if (step == WatchReader::Step::Malformed) {
        got.push_back("malformed");
        return got;
      }
      if (step == WatchReader::Step::More) break;
      if (static_cast<int>(payload.size()) != WatchPayloadSize(type, fromDoor)) __builtin_trap();
      got.push_back(std::string(1, static_cast<char>(type)) + std::string(payload));
    }
    if (reader.Held() >= WatchMaxMessage) __builtin_trap();
  }
  return got;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t chunk = 1 + data[0] % 64;
  const bool fromDoor = (data[0] & 0x80) != 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::vector<std::string> whole = Messages(fromDoor, bytes, bytes.size() + 1);
  if (Messages(fromDoor, bytes, chunk) != whole || Messages(fromDoor, bytes, 1) != whole) __builtin_trap();
  return 0;
}
