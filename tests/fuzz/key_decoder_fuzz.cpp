// The key decoder on any bytes: never fails, and the keys do not depend on
// how the bytes were split across reads (whole, in chunks, one at a time).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "key_decoder.h"

namespace {

std::vector<PcKey> Keys(std::string_view bytes, size_t chunk) {
  KeyDecoder d;
  for (size_t at = 0; at < bytes.size(); at += chunk) d.Feed(bytes.substr(at, chunk));
  d.Flush();
  std::vector<PcKey> keys;
  while (d.HasKey()) keys.push_back(d.TakeKey());
  if (d.Pending()) __builtin_trap();
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t chunk = 1 + data[0] % 16;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::vector<PcKey> whole = Keys(bytes, bytes.size() + 1);
  if (Keys(bytes, chunk) != whole || Keys(bytes, 1) != whole) __builtin_trap();
  return 0;
}
