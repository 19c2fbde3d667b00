// The door's side of watching: a Unix stream socket of its own in the run
// directory, named after the node, where HxWatch connects. Every watcher is
// non-blocking and costs the door nothing while it does not read: it holds
// at most one frame not yet taken, and gets the newest screen when that has
// gone. Its keys are queued for the event pump, in the order they came.
// Only the door's own user (or root) gets in, only while the door keeps
// descriptors enough for its call, and only to say Hello within
// HelloMillis. docs/watch.md has the wire.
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

// The user this program runs as (its effective uid).
uint32_t WatchOwnUser();
// The run directory of a door: HX_RUNDIR when set, else
// $XDG_RUNTIME_DIR/heraldix, else /tmp/heraldix-<uid>.
std::string WatchDirectoryPath();
// Every place a door of the user may have its run directory, for a
// watcher: HX_RUNDIR alone when set; otherwise $XDG_RUNTIME_DIR/heraldix
// (the watcher's own user only), /run/user/<uid>/heraldix (where a login
// of the user has its XDG_RUNTIME_DIR) and /tmp/heraldix-<uid>: a door
// started by a BBS daemon has another environment than the sysop's login.
std::vector<std::string> WatchDirectoryPaths(uint32_t user);
// Empty when the directory may hold the sockets of the user's doors: a
// directory (not a symbolic link) of that user that nobody else may write;
// otherwise why not. With create, a missing directory is made with mode
// 0700 first.
std::string CheckWatchDirectory(const std::string& path, bool create, uint32_t user);
// The socket of a node in a run directory.
std::string WatchSocketPath(const std::string& directory, int node);
// The node a socket's file name stands for; false for any other name.
bool WatchSocketNode(const std::string& fileName, int& node);

class WatchServer {
 public:
  static constexpr int MaxWatchers = 16;
  static constexpr int MaxDescriptors = 1 + MaxWatchers;
  static constexpr size_t MaxQueuedKeys = 1024;  // a key beyond that is lost, as on a full buffer
  // A connection that has not said Hello by then is closed.
  static constexpr int HelloMillis = 2000;
  // Descriptors kept free for the call itself (a data file, EXITINFO.BBS
  // and its temporary, a lock, a shell's): a watcher that would leave fewer
  // is told Full.
  static constexpr int ReservedDescriptors = 8;
  // How long accepting rests after the system refused a descriptor.
  static constexpr int AcceptRestMillis = 1000;

  // What the listing and a new watcher are told: asked at every Hello.
  using Describe = std::function<WatchWelcome()>;

  // Listens on the node's socket; a socket left by a killed door is
  // replaced. Null with the reason in error when the run directory is not
  // fit, the node's socket belongs to a door still running, something
  // else stands in its place, or the socket cannot be made; what was there
  // is then left as it was.
  static std::unique_ptr<WatchServer> Open(int node, Describe describe, std::string& error);
  ~WatchServer();  // the watchers' connections end and the socket goes, if it is still ours
  WatchServer(const WatchServer&) = delete;
  WatchServer& operator=(const WatchServer&) = delete;

  const std::string& Path() const { return path_; }

  // The descriptors to poll (at most MaxDescriptors), then what poll found
  // on them, in the same order.
  int FillPoll(pollfd* fds) const;
  void Serve(const pollfd* fds, int count);
  // The longest a poll may wait before Serve has something to do with no
  // descriptor ready (a Hello not come in time, accepting again); -1: none.
  int MillisToDeadline() const;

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
    bool LookOnly = false;  // attached to look: its keys are not taken
    int64_t AcceptedMillis = 0;
    bool CloseWhenSent = false;
    bool Gone = false;
    std::string Pending;    // bytes not yet taken by the watcher
    size_t PendingFrom = 0;
    uint64_t SentGeneration = ~0ULL;
    WatchReader Reader{false};
  };

  WatchServer() = default;
  void Accept();
  void ExpireSilent();
  void ReadFrom(Watcher& w);
  void Take(Watcher& w, WatchType type, std::string_view payload);
  void Flush(Watcher& w);
  void Drop(Watcher& w);

  int listener_ = -1;
  std::string path_;
  bool bound_ = false;  // the file at path_ is the socket made here
  uint64_t device_ = 0, inode_ = 0;
  int64_t acceptRestsUntil_ = 0;
  Describe describe_;
  std::vector<std::unique_ptr<Watcher>> watchers_;
  int nextNumber_ = 1;
  std::deque<std::pair<PcKey, int>> keys_;
  int shellWatcher_ = 0;
  bool shellEnded_ = false, shellStarted_ = false;
  std::string frame_;  // the last frame message built, reused while the generation stays
  uint64_t frameGeneration_ = ~0ULL;
};

// Removes the live door's socket file, if the file there is still the one
// it made. Async-signal-safe: for a fatal-signal handler; it does nothing
// when no socket is open.
void RemoveWatchSocket();
