/*
 * Serves a door's screen to its watchers over a Unix socket and collects their keys. Open claims
 * the socket file; after that the door's own poll loop drives the rest, with FillPoll and
 * MillisToDeadline before the wait and Serve after it. Publish hands the current screen to
 * attached watchers that have taken all earlier bytes, so a slow one skips frames instead of
 * holding up the door. Drop closes a connection but only marks the watcher Gone, and Serve,
 * Publish and AskShell erase the marked ones once their loops are done. Keys and the one shell
 * request refer to watchers by number, which outlives the connection.
 */
#include "watch_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tick_clock.h"

namespace {

// The socket file of the live server, for RemoveWatchSocket on a fatal signal.
char gSocketPath[sizeof(sockaddr_un::sun_path)] = {};
// Device and inode tell this door's file from one that another door has since put at the same
// path.
dev_t gSocketDevice = 0;
ino_t gSocketInode = 0;

// Whether the file at path is the one of that device and inode.
bool SameFile(const char* path, uint64_t device, uint64_t inode) {
  struct stat st {};
  // lstat judges a link as itself, so a link pointing at the socket is not the same file.
  return lstat(path, &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

// Whether, with fd just handed out, the call keeps `reserve` descriptors.
// Descriptors are handed out lowest first, so every one below fd is open;
// the free ones are counted above it, as far as the reserve.
bool DescriptorsLeftAfter(int fd, int reserve) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
  int free = 0;
  // With fd 60, a limit of 64 and a reserve of 8, only 61 to 63 can be free, so the answer is
  // false. With plenty free the loop stops after the eighth.
  for (rlim_t k = static_cast<rlim_t>(fd) + 1; k < limit.rlim_cur && free < reserve; ++k) {
    if (fcntl(static_cast<int>(k), F_GETFD) < 0 && errno == EBADF) ++free;
  }
  return free >= reserve;
}

bool MakeAddress(const std::string& path, sockaddr_un& address) {
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  path.copy(address.sun_path, path.size());
  return true;
}

// Whether a door still holds the socket at path: a connect is taken by the
// kernel on its behalf even while it is busy, and refused once it is gone.
// It does not wait: a full queue (a door stopped or in a shell) is a door
// that holds it.
bool SocketAnswers(const std::string& path) {
  sockaddr_un address;
  if (!MakeAddress(path, address)) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  // The answer is worked out before close, which may change errno.
  const bool answers = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 || errno == EAGAIN;
  close(fd);
  return answers;
}

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

uint32_t WatchOwnUser() { return geteuid(); }

// An empty variable counts as unset. HX_RUNDIR is used as it stands; the path under /tmp carries
// the uid because users share that directory.
std::string WatchDirectoryPath() {
  const char* named = std::getenv("HX_RUNDIR");
  if (named != nullptr && *named != '\0') return named;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime != '\0') return std::string(runtime) + "/heraldix";
  return "/tmp/heraldix-" + std::to_string(geteuid());
}

// The places where a door of that user may have put its socket, likeliest first. XDG_RUNTIME_DIR
// describes the caller's own session, so it is used only when user is the caller. If it is
// /run/user/1000 for uid 1000, the first fixed path is the same and is not listed twice.
std::vector<std::string> WatchDirectoryPaths(uint32_t user) {
  const char* named = std::getenv("HX_RUNDIR");
  if (named != nullptr && *named != '\0') return {named};
  std::vector<std::string> paths;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (user == geteuid() && runtime != nullptr && *runtime != '\0') paths.push_back(std::string(runtime) + "/heraldix");
  for (const std::string& path :
       {"/run/user/" + std::to_string(user) + "/heraldix", "/tmp/heraldix-" + std::to_string(user)}) {
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
  }
  return paths;
}

// Returns the reason for refusal, or an empty string when the directory will do. An existing
// directory is no error for mkdir, so one made by somebody else goes through the same checks as a
// new one.
std::string CheckWatchDirectory(const std::string& path, bool create, uint32_t user) {
  if (create && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    return Errno("the run directory " + path + " cannot be made");
  }
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return Errno("the run directory " + path);
  // A link is not followed: whoever may change it could point the door's
  // socket anywhere. It is named as what it is, so the sysop sees why.
  if (S_ISLNK(st.st_mode)) {
    char to[4096];
    // readlink writes no terminating zero, so the text is built from the length; if it fails, the
    // target is left out.
    const ssize_t n = readlink(path.c_str(), to, sizeof to - 1);
    return "the run directory " + path + " is a symbolic link" +
           (n > 0 ? " (to " + std::string(to, static_cast<size_t>(n)) + ")" : std::string()) +
           ", not a directory of its own";
  }
  if (!S_ISDIR(st.st_mode)) return "the run directory " + path + " is not a directory";
  if (st.st_uid != user) {
    return "the run directory " + path + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
  }
  // Whoever may write in the directory could replace the socket file. Mode 0755 passes, 0775 is
  // refused.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return "the run directory " + path + " may be written by others (mode " + mode + ")";
  }
  return "";
}

std::string WatchSocketPath(const std::string& directory, int node) {
  return directory + "/node" + std::to_string(node) + ".sock";
}

bool WatchSocketNode(const std::string& fileName, int& node) {
  constexpr std::string_view Prefix = "node", Suffix = ".sock";
  // The <= leaves at least one character between prefix and suffix, so digits[0] below exists.
  if (fileName.size() <= Prefix.size() + Suffix.size() || !fileName.starts_with(Prefix) ||
      !fileName.ends_with(Suffix)) {
    return false;
  }
  const std::string digits = fileName.substr(Prefix.size(), fileName.size() - Prefix.size() - Suffix.size());
  size_t i = digits[0] == '-' ? 1 : 0;
  // A lone minus is no number, and six characters at most keep atoi within an int.
  if (i == digits.size() || digits.size() > 6) return false;
  for (size_t k = i; k < digits.size(); ++k) {
    if (digits[k] < '0' || digits[k] > '9') return false;
  }
  node = std::atoi(digits.c_str());
  // "node07.sock" reads as 7, which spells "node7.sock", and is refused; "node-1.sock" gives -1
  // and passes. node has been written by then, so its value counts only when the result is true.
  return WatchSocketPath("", node) == "/" + fileName;  // one spelling per node
}

// Returns null with the reason in error. The server object owns the listener and the bound file
// from the start, so a failed step needs no clean-up of its own.
std::unique_ptr<WatchServer> WatchServer::Open(int node, Describe describe, std::string& error) {
  const std::string directory = WatchDirectoryPath();
  error = CheckWatchDirectory(directory, true, geteuid());
  if (!error.empty()) return nullptr;
  std::unique_ptr<WatchServer> server(new WatchServer);
  server->path_ = WatchSocketPath(directory, node);
  server->describe_ = std::move(describe);
  const std::string& path = server->path_;
  sockaddr_un address;
  if (!MakeAddress(path, address)) {
    error = "the socket path " + path + " is too long";
    return nullptr;
  }
  server->listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (server->listener_ < 0) {
    error = Errno("no socket for " + path);
    return nullptr;
  }
  // Only this user may connect; the peer check on accept stays the rule.
  auto bindSocket = [&] {
    // bind creates the file with the permissions the mask leaves. The mask belongs to the whole
    // process, so it is put back at once.
    const mode_t old = umask(0077);
    const int r = bind(server->listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    umask(old);
    if (r != 0) return false;
    // From here the file is this door's, and only while it is the same file.
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
      // Without the file's identity bound_ stays false, and the destructor then leaves the file
      // alone.
      server->bound_ = true;
      server->device_ = st.st_dev;
      server->inode_ = st.st_ino;
    }
    return true;
  };
  if (!bindSocket()) {
    // Only EADDRINUSE says that something is at the path already; other errors would not go away
    // with a second try.
    if (errno != EADDRINUSE) {
      error = Errno("the socket " + path + " cannot be made");
      return nullptr;
    }
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && !S_ISSOCK(st.st_mode)) {
      error = path + " is there and is not a socket";
      return nullptr;
    }
    if (SocketAnswers(path)) {
      error = "node " + std::to_string(node) + " has a door running already (" + path + " answers)";
      return nullptr;
    }
    // Left by a door that was killed: that very file goes, nothing put there since.
    if (SameFile(path.c_str(), st.st_dev, st.st_ino)) unlink(path.c_str());
    // One more try only: if another door has taken the path in the meantime, this one gives up.
    if (!bindSocket()) {
      error = Errno("the socket " + path + " cannot be made");
      return nullptr;
    }
  }
  if (listen(server->listener_, MaxWatchers) != 0) {
    error = Errno("the socket " + path + " cannot listen");
    return nullptr;  // the destructor takes the file made here
  }
  // Copied to fixed storage so that RemoveWatchSocket needs no server object. MakeAddress has
  // already shown that the path fits with its zero.
  path.copy(gSocketPath, sizeof gSocketPath - 1);
  gSocketPath[path.size()] = '\0';
  gSocketDevice = static_cast<dev_t>(server->device_);
  gSocketInode = static_cast<ino_t>(server->inode_);
  return server;
}

WatchServer::~WatchServer() {
  for (auto& w : watchers_) {
    // The last frame goes if the watcher can take it at once.
    if (!w->Gone) Flush(*w);
    // Flush may have dropped the watcher and closed its descriptor, which leaves Fd at -1.
    if (w->Fd >= 0) close(w->Fd);
  }
  if (listener_ >= 0) close(listener_);
  if (bound_ && SameFile(path_.c_str(), device_, inode_)) unlink(path_.c_str());
  // From here a fatal signal finds nothing to remove.
  if (path_ == gSocketPath) gSocketPath[0] = '\0';
}

// Calls nothing but lstat and unlink, which POSIX allows in a signal handler, and allocates no
// memory.
void RemoveWatchSocket() {
  if (gSocketPath[0] != '\0' && SameFile(gSocketPath, gSocketDevice, gSocketInode)) unlink(gSocketPath);
}

// Slot 0 is the listener and slot i is watcher i - 1, the order Serve relies on. The caller
// provides room for one entry more than there are watchers. While accepting rests, the listener
// asks for no events, or its queued connection would end every wait at once.
int WatchServer::FillPoll(pollfd* fds) const {
  int count = 0;
  fds[count++] = {listener_, static_cast<short>(acceptRestsUntil_ != 0 ? 0 : POLLIN), 0};
  for (const auto& w : watchers_) {
    short events = POLLIN;
    // POLLOUT is asked for only with bytes waiting, since a socket with room is writable all the
    // time and the loop would spin.
    if (w->PendingFrom < w->Pending.size()) events |= POLLOUT;
    fds[count++] = {w->Fd, events, 0};
  }
  return count;
}

// The earliest of the accept rest and the Hello deadlines, as a poll timeout: -1 when there is
// none, 0 when it has passed. Capping it at HelloMillis can only wake the door early, and
// ExpireSilent compares with the clock again.
int WatchServer::MillisToDeadline() const {
  int64_t deadline = acceptRestsUntil_ != 0 ? acceptRestsUntil_ : -1;
  for (const auto& w : watchers_) {
    if (w->Greeted || w->Gone) continue;
    const int64_t due = w->AcceptedMillis + HelloMillis;
    if (deadline < 0 || due < deadline) deadline = due;
  }
  if (deadline < 0) return -1;
  return static_cast<int>(std::clamp<int64_t>(deadline - MonotonicMillis(), 0, HelloMillis));
}

void WatchServer::Serve(const pollfd* fds, int count) {
  // Watchers come and go only here, after the loop: fds matches watchers_.
  for (int i = 1; i < count && i - 1 < static_cast<int>(watchers_.size()); ++i) {
    Watcher& w = *watchers_[static_cast<size_t>(i - 1)];
    const short revents = fds[i].revents;
    // Publish and AskShell may have erased watchers since fds was filled. A slot whose descriptor
    // no longer matches is skipped, and the next poll reports that socket again.
    if (w.Gone || fds[i].fd != w.Fd || revents == 0) continue;
    // A hangup is read like data, so messages sent just before the close are still taken. Each
    // step may drop the watcher, hence the tests of Gone that follow.
    if (revents & (POLLIN | POLLHUP | POLLERR)) ReadFrom(w);
    if (!w.Gone && (revents & POLLNVAL)) Drop(w);
    if (!w.Gone && (revents & POLLOUT)) Flush(w);
  }
  ExpireSilent();
  // Erasing before Accept frees places, so a newcomer is not told the door is full on account of a
  // watcher that has gone.
  std::erase_if(watchers_, [](const std::unique_ptr<Watcher>& w) { return w->Gone; });
  if (count > 0 && (fds[0].revents & POLLIN)) Accept();
}

// The clock is read only while a watcher is silent or accepting rests.
void WatchServer::ExpireSilent() {
  int64_t now = -1;
  auto clock = [&now] { return now < 0 ? (now = MonotonicMillis()) : now; };
  if (acceptRestsUntil_ != 0 && clock() >= acceptRestsUntil_) acceptRestsUntil_ = 0;
  for (auto& w : watchers_) {
    if (!w->Greeted && !w->Gone && clock() - w->AcceptedMillis >= HelloMillis) Drop(*w);
  }
}

// Takes connections until the non-blocking listener has no more, so one wake-up serves a whole
// queue.
void WatchServer::Accept() {
  for (;;) {
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      // Out of descriptors, the connection stays queued and the listener
      // readable: accepting rests a while rather than spin on it.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        acceptRestsUntil_ = MonotonicMillis() + AcceptRestMillis;
      }
      return;  // none left (or a connection that went before it was taken)
    }
    ucred peer{};
    socklen_t length = sizeof peer;
    const bool known = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
                       length == sizeof peer;
    // Besides the door's own user, root may watch. Credentials that cannot be read count as a
    // stranger's.
    if (!known || (peer.uid != geteuid() && peer.uid != 0)) {
      close(fd);  // another user: refused without a word, and the door goes on
      continue;
    }
    // Some descriptors are kept back so that watchers cannot use up those the door needs for its
    // own files.
    if (static_cast<int>(watchers_.size()) >= MaxWatchers || !DescriptorsLeftAfter(fd, ReservedDescriptors)) {
      // No place: the watcher hears so. Three bytes always fit a new socket.
      std::string full;
      AppendWatchMessage(full, WatchType::Full, nullptr, 0);
      send(fd, full.data(), full.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      close(fd);
      continue;
    }
    auto w = std::make_unique<Watcher>();
    w->Fd = fd;
    // Numbers are handed out in rising order, so a queued key or a shell request does not pass to
    // a later watcher.
    w->Number = nextNumber_++;
    w->AcceptedMillis = MonotonicMillis();
    watchers_.push_back(std::move(w));
  }
}

// Reads at most 4096 bytes a call, so one busy watcher cannot keep the door here; poll reports the
// rest next time. A result of 0 is the watcher's close. w stays valid after a Drop because erasing
// is left to the callers.
void WatchServer::ReadFrom(Watcher& w) {
  char buffer[4096];
  const ssize_t n = recv(w.Fd, buffer, sizeof buffer, 0);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n <= 0) {
    Drop(w);
    return;
  }
  w.Reader.Feed(std::string_view(buffer, static_cast<size_t>(n)));
  WatchType type;
  std::string_view payload;
  for (;;) {
    switch (w.Reader.Next(type, payload)) {
      case WatchReader::Step::More: return;
      case WatchReader::Step::Malformed: Drop(w); return;
      case WatchReader::Step::Message:
        Take(w, type, payload);
        if (w.Gone) return;
        break;
    }
  }
}

// The first message has to be a Hello with the right version and a known purpose. After that only
// keys and the shell's end are accepted, and anything out of turn costs the watcher its
// connection.
void WatchServer::Take(Watcher& w, WatchType type, std::string_view payload) {
  if (!w.Greeted) {
    WatchHello hello;
    if (type != WatchType::Hello) return Drop(w);
    payload.copy(reinterpret_cast<char*>(&hello), sizeof hello);
    const auto purpose = static_cast<WatchPurpose>(hello.Purpose);
    if (hello.Version != WatchWireVersion ||
        (purpose != WatchPurpose::Attach && purpose != WatchPurpose::List && purpose != WatchPurpose::Look)) {
      return Drop(w);
    }
    w.Greeted = true;
    // Attach and Look both receive frames, but Look may send no keys. List gets its Welcome and is
    // then closed by Flush.
    w.Attached = purpose != WatchPurpose::List;
    w.LookOnly = purpose == WatchPurpose::Look;
    w.CloseWhenSent = !w.Attached;
    WatchWelcome welcome = describe_();
    welcome.Watching = 0;
    welcome.LookingOnly = 0;
    // w is in the list and marked already, so it counts itself if attached: the first to attach
    // reads 1 watching, and a Look after it reads 2 watching with 1 looking only. A List request
    // is not counted.
    for (const auto& other : watchers_) {
      if (!other->Attached || other->Gone) continue;
      ++welcome.Watching;
      if (other->LookOnly) ++welcome.LookingOnly;
    }
    AppendWatchMessage(w.Pending, WatchType::Welcome, welcome);
    Flush(w);
    return;
  }
  switch (type) {
    case WatchType::Key: {
      if (!w.Attached || w.LookOnly) return Drop(w);
      WatchKey key;
      payload.copy(reinterpret_cast<char*>(&key), sizeof key);
      // With the queue full the key is lost, but the watcher keeps its place.
      if (keys_.size() >= MaxQueuedKeys) return;
      keys_.push_back({PcKey{key.Char, key.Scan, (key.Modifiers & WatchAlt) != 0,
                             (key.Modifiers & WatchShift) != 0, (key.Modifiers & WatchCtrl) != 0},
                       w.Number});
      return;
    }
    case WatchType::ShellEnded: {
      if (shellWatcher_ != w.Number || shellEnded_) return Drop(w);  // no shell was asked of it
      shellEnded_ = true;
      shellStarted_ = payload[0] != 0;
      return;
    }
    default:
      return Drop(w);  // a second Hello
  }
}

// Sends what the socket takes and keeps the rest: if 3 of 10 bytes go, PendingFrom is 3 and the
// next call starts there, once poll reports room. An emptied Pending is what tells Publish that
// this watcher can have another frame.
void WatchServer::Flush(Watcher& w) {
  while (w.PendingFrom < w.Pending.size()) {
    const ssize_t n = send(w.Fd, w.Pending.data() + w.PendingFrom, w.Pending.size() - w.PendingFrom,
                           MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      w.PendingFrom += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      return;
    } else {
      return Drop(w);
    }
  }
  w.Pending.clear();
  w.PendingFrom = 0;
  if (w.CloseWhenSent) Drop(w);
}

void WatchServer::Drop(Watcher& w) {
  if (w.Gone) return;
  w.Gone = true;
  close(w.Fd);
  w.Fd = -1;
  w.Pending.clear();
  w.PendingFrom = 0;
  // A watcher lost while its shell is awaited ends the wait, or ShellEnded would stay false for
  // good. The shell is recorded as started.
  if (w.Number == shellWatcher_ && !shellEnded_) {
    shellEnded_ = true;
    shellStarted_ = true;
  }
}

// Lets Publish return before it builds a frame nobody would get. A watcher with bytes still
// pending does not count as behind.
bool WatchServer::Behind(uint64_t generation) const {
  for (const auto& w : watchers_) {
    if (w->Attached && !w->Gone && w->Pending.empty() && w->SentGeneration != generation) return true;
  }
  return false;
}

void WatchServer::Publish(const TextScreen& screen) {
  const uint64_t generation = screen.Generation();
  if (!Behind(generation)) return;
  // The message is built once per generation and copied to each watcher. The test for empty covers
  // the first call, when the stored generation might match by chance.
  if (frameGeneration_ != generation || frame_.empty()) {
    WatchFrame frame;
    const TextScreen::Cells& cells = screen.AllCells();
    for (size_t i = 0; i < cells.size(); ++i) {
      // Two bytes a cell, character then attribute: cell 3 fills bytes 6 and 7.
      frame.Cells[2 * i] = cells[i].Char;
      frame.Cells[2 * i + 1] = cells[i].Attr;
    }
    frame.CursorColumn = static_cast<uint8_t>(screen.CursorScreenColumn());
    frame.CursorRow = static_cast<uint8_t>(screen.CursorScreenRow());
    frame.Shape = static_cast<uint8_t>(screen.Shape());
    frame_.clear();
    AppendWatchMessage(frame_, WatchType::Frame, frame);
    frameGeneration_ = generation;
  }
  for (auto& w : watchers_) {
    // If the screen goes from generation 5 to 7 while frame 5 is still pending, the watcher gets 7
    // next and does not see 6.
    if (!w->Attached || w->Gone || !w->Pending.empty() || w->SentGeneration == generation) continue;
    w->Pending = frame_;
    w->SentGeneration = generation;
    Flush(*w);
  }
  std::erase_if(watchers_, [](const std::unique_ptr<Watcher>& w) { return w->Gone; });
}

// The queue must not be empty. The watcher that sent the key may have gone since; Attached tells.
PcKey WatchServer::TakeKey(int& watcher) {
  auto [key, number] = keys_.front();
  keys_.pop_front();
  watcher = number;
  return key;
}

bool WatchServer::Attached(int watcher) const {
  for (const auto& w : watchers_) {
    if (w->Number == watcher) return w->Attached && !w->Gone;
  }
  return false;
}

void WatchServer::AskShell(int watcher) {
  // The state is reset before the request is sent, because a failed Flush drops the watcher and
  // Drop then records the end here.
  shellWatcher_ = watcher;
  shellEnded_ = false;
  shellStarted_ = false;
  for (auto& w : watchers_) {
    if (w->Number != watcher || w->Gone) continue;
    // Appended behind anything still pending, so a half-sent frame is finished first.
    AppendWatchMessage(w->Pending, WatchType::RunShell, nullptr, 0);
    Flush(*w);
  }
  std::erase_if(watchers_, [](const std::unique_ptr<Watcher>& w) { return w->Gone; });
  // No attached watcher has that number and no Drop has settled the matter, so the shell counts as
  // ended without having started.
  if (!Attached(watcher) && !shellEnded_) {
    shellEnded_ = true;
    shellStarted_ = false;
  }
}

// For a watcher other than the one last asked there is nothing to wait for: the result is true and
// started is left unchanged.
bool WatchServer::ShellEnded(int watcher, bool& started) const {
  if (watcher != shellWatcher_) return true;
  started = shellStarted_;
  return shellEnded_;
}

// Those who only look are included; List connections are not.
int WatchServer::AttachedCount() const {
  int count = 0;
  for (const auto& w : watchers_) count += w->Attached && !w->Gone ? 1 : 0;
  return count;
}
