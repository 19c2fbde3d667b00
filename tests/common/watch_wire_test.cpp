// The watch wire's reader: whole messages cut out of a stream however it is
// split, and every message out of the wire ends it for good.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "watch_wire.h"

namespace {

// Returns one framed message as bytes. The payload goes over by pointer and size, so zero bytes
// inside it count like the rest.
std::string Message(WatchType type, std::string payload) {
  std::string bytes;
  AppendWatchMessage(bytes, type, payload.data(), payload.size());
  return bytes;
}

// The types the reader gave, then "malformed" if it ended the stream.
std::vector<std::string> Read(bool fromDoor, const std::string& stream, bool byteAtATime) {
  WatchReader reader(fromDoor);
  std::vector<std::string> got;
  // A whole stream goes in as one piece. An empty stream gives a step of 0, but then the loop
  // below is not entered.
  const size_t step = byteAtATime ? 1 : stream.size();
  for (size_t at = 0; at < stream.size(); at += step) {
    reader.Feed(std::string_view(stream).substr(at, step));
    WatchType type;
    std::string_view payload;
    // One piece may complete several messages or none, so Next is called until it reports More,
    // and only then is the next piece fed.
    for (;;) {
      const WatchReader::Step s = reader.Next(type, payload);
      if (s == WatchReader::Step::More) break;
      if (s == WatchReader::Step::Malformed) {
        // Nothing is read past this point, so "malformed" can only be the last entry.
        got.push_back("malformed");
        return got;
      }
      got.push_back(std::to_string(static_cast<int>(type)) + ":" + std::string(payload));
    }
  }
  return got;
}

TEST(WatchWire, TheReaderCutsWholeMessagesAndEndsOnAnyOther) {
  // The explicit length 3 keeps the zero bytes; without it the string would end at the first one.
  const std::string hello = Message(WatchType::Hello, std::string("\x01\x00\x01", 3));
  const std::string key = Message(WatchType::Key, std::string("a\x1e\x00", 3));
  const std::string helloSeen = "1:" + std::string("\x01\x00\x01", 3);
  const std::string keySeen = "2:" + std::string("a\x1e\x00", 3);
  struct Case {
    const char* name;
    bool fromDoor;
    std::string stream;
    std::vector<std::string> want;
  };
  // A message starts with its type and a two-byte payload length, low byte first. So key.substr(0,
  // 4) is a full header and one of three payload bytes, which must wait without an error.
  const Case cases[] = {
      {"hello and a key", false, hello + key, {helloSeen, keySeen}},
      {"half a message waits", false, hello + key.substr(0, 4), {helloSeen}},
      {"a type the door never takes", false, hello + Message(WatchType::Welcome, std::string(sizeof(WatchWelcome), 'w')),
       {helloSeen, "malformed"}},
      {"a length not the type's", false, Message(WatchType::Key, "ab"), {"malformed"}},
      {"the largest length there is", false, std::string("\x02\xff\xff", 3), {"malformed"}},
      {"an unknown type", false, std::string("\x7f\x00\x00", 3) + key, {"malformed"}},
      {"the door's run-shell, empty", true, Message(WatchType::RunShell, ""), {"131:"}},
      {"a watcher's key at a watcher", true, key, {"malformed"}},
  };
  for (const Case& c : cases) {
    for (bool split : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (split ? ", a byte at a time" : ", whole"));
      EXPECT_EQ(Read(c.fromDoor, c.stream, split), c.want);
    }
  }
}

TEST(WatchWire, AFrameHoldsTheWholeScreenInRowOrder) {
  WatchFrame frame{};
  // The cell index is 24 * 80 + 79 = 1999, the last of 2000, so its character is payload byte 3998
  // and its attribute byte 3999. Column 80 (0x50), row 25 (0x19) and a zero byte follow, which
  // makes 4003.
  frame.Cells[2 * (24 * 80 + 79)] = 'Z';  // row 25, column 80
  frame.Cells[2 * (24 * 80 + 79) + 1] = 0x1E;
  frame.CursorColumn = 80;
  frame.CursorRow = 25;
  std::string bytes;
  AppendWatchMessage(bytes, WatchType::Frame, frame);
  ASSERT_EQ(bytes.size(), WatchMaxMessage);
  EXPECT_EQ(bytes.substr(0, 3), std::string("\x82\xa3\x0f", 3));  // 4003 payload bytes
  EXPECT_EQ(bytes.substr(3 + 3998, 5), std::string("Z\x1e\x50\x19\x00", 5));
}

}  // namespace
