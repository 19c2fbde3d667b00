// The door's side of watching: a Unix stream socket of its own in the run
// directory, named after the node, where HxWatch connects. Every watcher is
// non-blocking and costs the door nothing while it does not read: it holds
// at most one frame not yet taken, and gets the newest screen when that has
// gone. Its keys are queued for the event pump, in the order they came.
// Only the door's own user (or root) gets in. docs/watch.md has the wire.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console.h"
#include "text_screen.h"
#include "watch_wire.h"

struct pollfd;

// The run directory: HX_RUNDIR when set, else $XDG_RUNTIME_DIR/heraldix,
// else /tmp/heraldix-<uid>.
std::string WatchDirectoryPath();
// Where a watcher looks: HX_RUNDIR when set; otherwise the run directory
// and, when that is under XDG_RUNTIME_DIR, /tmp/heraldix-<uid> after it
// (a BBS daemon starts its doors without a login's XDG_RUNTIME_DIR).
std::vector<std::string> WatchDirectoryPaths();
// Empty when the directory may hold the door's sockets: a directory (not a
// symbolic link) of this user that nobody else may write; otherwise why not.
// With create, a missing directory is made with mode 0700 first. A watcher
// running as root may use another user's directory.
std::string CheckWatchDirectory(const std::string& path, bool create);
// The socket of a node in a run directory.
std::string WatchSocketPath(const std::string& directory, int node);
// The node a socket's file name stands for; false for any other name.
bool WatchSocketNode(const std::string& fileName, int& node);

class WatchServer {
 public:
  static constexpr int MaxWatchers = 16;
  static constexpr int MaxDescriptors = 1 + MaxWatchers;
  static constexpr size_t MaxQueuedKeys = 1024;  // a key beyond that is lost, as on a full buffer

  // What the listing and a new watcher are told: asked at every Hello.
  using Describe = std::function<WatchWelcome()>;

  // Listens on the node's socket; a socket left by a killed door is
  // replaced. Null with the reason in error when the run directory is not
  // fit, the node's socket belongs to a door still running, or the socket
  // cannot be made.
  static std::unique_ptr<WatchServer> Open(int node, Describe describe, std::string& error);
  ~WatchServer();  // the watchers' connections end and the socket goes
  WatchServer(const WatchServer&) = delete;
  WatchServer& operator=(const WatchServer&) = delete;

  const std::string& Path() const { return path_; }

  // The descriptors to poll (at most MaxDescriptors), then what poll found
  // on them, in the same order.
  int FillPoll(pollfd* fds) const;
  void Serve(const pollfd* fds, int count);

  // Whether a watcher that has taken its last frame has not seen this
  // generation of the screen yet.
  bool Behind(uint64_t generation) const;
  // The screen to every watcher that has taken its last frame; the others
  // get the newest one when theirs has gone.
  void Publish(const TextScreen& screen);

  // Keys of the watchers, each with the number of the watcher it came from
  // (1 and up; numbers are never used twice in a run).
  bool KeyWaiting() const { return !keys_.empty(); }
  PcKey TakeKey(int& watcher);
  void DropKeys() { keys_.clear(); }

  // The shell on a watcher's terminal: AskShell tells it to start one;
  // ShellEnded is true once it said the shell ended (started: whether it
  // ran) or its connection has gone (started: true, it may have run).
  bool Attached(int watcher) const;
  void AskShell(int watcher);
  bool ShellEnded(int watcher, bool& started) const;

  int AttachedCount() const;

 private:
  struct Watcher {
    int Fd = -1;
    int Number = 0;
    bool Greeted = false;   // Hello came
    bool Attached = false;  // Hello asked to attach (not only to list)
    bool CloseWhenSent = false;
    bool Gone = false;
    std::string Pending;    // bytes not yet taken by the watcher
    size_t PendingFrom = 0;
    uint64_t SentGeneration = ~0ULL;
    WatchReader Reader{false};
  };

  WatchServer() = default;
  void Accept();
  void ReadFrom(Watcher& w);
  void Take(Watcher& w, WatchType type, std::string_view payload);
  void Flush(Watcher& w);
  void Drop(Watcher& w);

  int listener_ = -1;
  std::string path_;
  Describe describe_;
  std::vector<std::unique_ptr<Watcher>> watchers_;
  int nextNumber_ = 1;
  std::deque<std::pair<PcKey, int>> keys_;
  int shellWatcher_ = 0;
  bool shellEnded_ = false, shellStarted_ = false;
  std::string frame_;  // the last frame message built, reused while the generation stays
  uint64_t frameGeneration_ = ~0ULL;
};

// Removes the live door's socket file. Async-signal-safe: for a fatal-signal
// handler; it does nothing when no socket is open.
void RemoveWatchSocket();
