// The wire between a door and its watchers (HxWatch): messages on a Unix
// stream socket, each a 3-byte header (type, payload length) and a payload
// of a fixed or bounded size. docs/watch.md describes the conversation.
// Every type here has alignment 1 and no padding: a struct is its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bytes.h"

constexpr uint16_t WatchWireVersion = 2;

enum class WatchType : uint8_t {
  // watcher -> door
  Hello = 0x01,       // WatchHello: the first message, once
  Key = 0x02,         // WatchKey: a key of the watcher's keyboard
  ShellEnded = 0x03,  // WatchShellEnded: the shell the door asked for has ended
  // door -> watcher
  Welcome = 0x81,     // WatchWelcome: the answer to Hello
  Frame = 0x82,       // WatchFrame: the whole local screen
  RunShell = 0x83,    // no payload: run the command interpreter on your terminal
  Full = 0x84,        // no payload: no place for this watcher; the door closes the connection
};

struct WatchHeader {
  uint8_t Type;
  Word Length;  // payload bytes after the header
};
static_assert(sizeof(WatchHeader) == 3);

// Look: attached as Attach is, but its keys are not taken (one ends the connection).
enum class WatchPurpose : uint8_t { Attach = 1, List = 2, Look = 3 };

struct WatchHello {
  Word Version;     // 0, WatchWireVersion
  uint8_t Purpose;  // 2, a WatchPurpose
};
static_assert(sizeof(WatchHello) == 3);

// Modifier bits of WatchKey.
constexpr uint8_t WatchAlt = 1, WatchShift = 2, WatchCtrl = 4;

struct WatchKey {
  uint8_t Char;       // 0, as the PC keyboard gives it (0 for an extended key)
  uint8_t Scan;       // 1
  uint8_t Modifiers;  // 2, WatchAlt | WatchShift | WatchCtrl
};
static_assert(sizeof(WatchKey) == 3);

struct WatchShellEnded {
  uint8_t Started;  // 1 when the command interpreter ran, 0 when it could not start
};
static_assert(sizeof(WatchShellEnded) == 1);

// The door's answer to Hello, also all the listing shows.
struct WatchWelcome {
  Word Version;       //  0, WatchWireVersion
  Integer Node;       //  2
  uint8_t Ansi;       //  4
  Integer MinutesLeft;//  5
  LittleEndian<int64_t> CallStart;  // 7, seconds since 1970 (UTC)
  Str<35> Name;       // 15, as EXITINFO.BBS holds it (code page 437)
  Str<25> Location;   // 51
  uint8_t Watching;   // 77, the watchers attached now (look-only ones and the one greeted included)
  uint8_t LookingOnly;// 78, of those, the look-only ones
};
static_assert(sizeof(WatchWelcome) == 79);
static_assert(offsetof(WatchWelcome, Name) == 15);
static_assert(offsetof(WatchWelcome, Watching) == 77);

constexpr int WatchColumns = 80, WatchRows = 25;

struct WatchFrame {
  uint8_t Cells[WatchColumns * WatchRows * 2];  // row by row: character, attribute
  uint8_t CursorColumn;                         // 4000, 1-based screen coordinates
  uint8_t CursorRow;                            // 4001
  uint8_t Shape;                                // 4002: 0 normal, 1 hidden, 2 block
};
static_assert(sizeof(WatchFrame) == 4003);
static_assert(offsetof(WatchFrame, CursorColumn) == 4000);

// The largest message either side sends, header included.
constexpr size_t WatchMaxMessage = sizeof(WatchHeader) + sizeof(WatchFrame);

// Appends one whole message.
void AppendWatchMessage(std::string& out, WatchType type, const void* payload, size_t length);
template <typename Payload>
void AppendWatchMessage(std::string& out, WatchType type, const Payload& payload) {
  AppendWatchMessage(out, type, &payload, sizeof payload);
}

// Cuts the messages of one direction out of a byte stream. Each type has
// exactly one payload size; a type the reader does not take, or a length
// that is not its type's, makes the stream malformed for good.
class WatchReader {
 public:
  enum class Step { Message, More, Malformed };
  // fromDoor: the reader of a watcher, taking the door's types; otherwise
  // the door's reader, taking the watcher's.
  explicit WatchReader(bool fromDoor) : fromDoor_(fromDoor) {}

  void Feed(std::string_view bytes) { buffer_.append(bytes); }
  // The next whole message: its type and payload (valid until the next call).
  Step Next(WatchType& type, std::string_view& payload);
  // Bytes held for a message not yet whole: at most WatchMaxMessage - 1 once
  // every whole message has been taken.
  size_t Held() const { return buffer_.size() - taken_; }

 private:
  bool fromDoor_;
  bool malformed_ = false;
  std::string buffer_;
  size_t taken_ = 0;
};

// The payload size of a type in a direction; -1 for a type that direction
// does not carry.
int WatchPayloadSize(WatchType type, bool fromDoor);
