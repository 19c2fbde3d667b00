// A watcher's side of a door's watch socket (HxWatch): the connection, the
// door's messages as they come, and the watcher's keys and shell's end.
// A door is believed only when the program on its socket runs as the user
// whose doors are watched: the peer's credentials are checked on connect,
// before a byte is sent. No connect waits.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console.h"
#include "watch_server.h"
#include "watch_wire.h"

// The uid of a user named by name or number; false with the reason in error.
bool WatchUserNamed(const std::string& name, uint32_t& user, std::string& error);

class WatchClient {
 public:
  enum class Opened { Connected, NoDoor, Busy, Failed };
  // Connects to the socket at path and says Hello, when the peer runs as
  // user. NoDoor: nothing there, or a socket left by a door that is gone;
  // Busy: the door's queue of connections is full (a door that does not
  // serve its socket); Failed: the reason in error.
  static std::unique_ptr<WatchClient> Connect(const std::string& path, WatchPurpose purpose, Opened& result,
                                              std::string& error, uint32_t user = WatchOwnUser());
  // As Connect, trying again while the door is Busy until timeoutMs have passed.
  static std::unique_ptr<WatchClient> ConnectWithin(const std::string& path, WatchPurpose purpose, int timeoutMs,
                                                    Opened& result, std::string& error,
                                                    uint32_t user = WatchOwnUser());
  ~WatchClient();
  WatchClient(const WatchClient&) = delete;
  WatchClient& operator=(const WatchClient&) = delete;

  int Descriptor() const { return fd_; }
  // Waits at most timeoutMs (-1: no limit) for the door to send; false on timeout.
  bool WaitReadable(int timeoutMs) const;
  // Takes what the door has sent, without waiting; false once the
  // connection has ended (the door's end, or a message out of the wire).
  bool Receive();
  // The next whole message taken; false when none is left.
  bool Next(WatchType& type, std::string_view& payload);
  // The connection has ended, or the door sent what the wire does not carry.
  bool Ended() const { return ended_; }

  // Keys and the shell's end; a key the door cannot take at once (its
  // socket full: it is not serving its watchers) is lost, as on a full
  // keyboard buffer.
  void SendKey(const PcKey& key);
  void SendShellEnded(bool started);

 private:
  WatchClient() = default;
  void Send(const std::string& message, bool mayWait);

  int fd_ = -1;
  bool ended_ = false;
  WatchReader reader_{true};
};

// Waits at most timeoutMs until one of the clients has something to
// take (or its connection ended); which ones have, in the same order.
std::vector<bool> WaitForAnyReadable(const std::vector<WatchClient*>& clients, int timeoutMs);

// A watcher's one wait: until the door sends, the console has a key (or
// its terminal changed size) or a signal came (the door's signals,
// door_signals.h, when installed). No wait while the console holds a key.
struct WatchWake {
  bool Door = false, Keys = false, Signal = false;
};
WatchWake WaitForWatchEvent(const WatchClient& client, const Console& console);
