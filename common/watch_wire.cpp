#include "watch_wire.h"

void AppendWatchMessage(std::string& out, WatchType type, const void* payload, size_t length) {
  WatchHeader header{};
  header.Type = static_cast<uint8_t>(type);
  header.Length = static_cast<uint16_t>(length);
  out.append(reinterpret_cast<const char*>(&header), sizeof header);
  out.append(static_cast<const char*>(payload), length);
}

int WatchPayloadSize(WatchType type, bool fromDoor) {
  if (fromDoor) {
    switch (type) {
      case WatchType::Welcome: return sizeof(WatchWelcome);
      case WatchType::Frame: return sizeof(WatchFrame);
      case WatchType::RunShell: return 0;
      case WatchType::Full: return 0;
      default: return -1;
    }
  }
  switch (type) {
    case WatchType::Hello: return sizeof(WatchHello);
    case WatchType::Key: return sizeof(WatchKey);
    case WatchType::ShellEnded: return sizeof(WatchShellEnded);
    default: return -1;
  }
}

WatchReader::Step WatchReader::Next(WatchType& type, std::string_view& payload) {
  if (malformed_) return Step::Malformed;
  // Messages are cut from taken_ on; the taken bytes go only when no whole
  // message is left, so a payload stays valid until the next call.
  const size_t held = buffer_.size() - taken_;
  if (held < sizeof(WatchHeader)) {
    buffer_.erase(0, taken_);
    taken_ = 0;
    return Step::More;
  }
  WatchHeader header{};
  buffer_.copy(reinterpret_cast<char*>(&header), sizeof header, taken_);
  const int size = WatchPayloadSize(static_cast<WatchType>(header.Type), fromDoor_);
  // An unknown type gives -1 and fails like a wrong length; a Key, for example, must announce
  // exactly 3.
  if (size < 0 || header.Length != size) {
    malformed_ = true;
    buffer_.clear();
    taken_ = 0;
    return Step::Malformed;
  }
  const size_t whole = sizeof header + static_cast<size_t>(size);
  // The header stays in the buffer and is read again next time: a frame needs 4006 bytes, so 4005
  // still give More.
  if (held < whole) {
    buffer_.erase(0, taken_);
    taken_ = 0;
    return Step::More;
  }
  type = static_cast<WatchType>(header.Type);
  payload = std::string_view(buffer_).substr(taken_ + sizeof header, static_cast<size_t>(size));
  taken_ += whole;
  return Step::Message;
}
