/*
 * Connects a watcher to a door's socket and carries messages both ways. Connect finds out who
 * serves the socket before it says Hello, and ConnectWithin repeats it while the door's queue is
 * full. Receive then moves bytes from the socket into reader_ and Next takes whole messages out,
 * so a caller waits, calls Receive, and calls Next until it gives false. Both set ended_, which
 * stays set. Keys and the shell's end leave through Send, and the two free functions at the end do
 * the waiting for several doors, or for one door with console and signals.
 */
#include "watch_client.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "door_signals.h"
#include "poll_wait.h"
#include "tick_clock.h"

// One to ten digits are taken as a uid without asking the user database, so "1000" gives 1000 even
// if no account has it. Ten digits cannot overflow the 64-bit value, and 4294967295 or more falls
// through to the lookup by name. On false, user is left as it was.
bool WatchUserNamed(const std::string& name, uint32_t& user, std::string& error) {
  const bool number = !name.empty() && name.size() <= 10 &&
                      std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (number) {
    const unsigned long long uid = std::strtoull(name.c_str(), nullptr, 10);
    if (uid < 0xFFFFFFFFULL) {  // (uid_t)-1 is no user
      user = static_cast<uint32_t>(uid);
      return true;
    }
  }
  // getpwnam gives null both for an unknown name and for a failed lookup. Clearing errno first
  // lets the message add a reason only when there was one.
  errno = 0;
  const passwd* entry = getpwnam(name.c_str());
  if (entry == nullptr) {
    error = "no user \"" + name + "\"" + (errno != 0 ? std::string(": ") + std::strerror(errno) : "");
    return false;
  }
  user = entry->pw_uid;
  return true;
}

// With NoDoor and Busy, error is left untouched; the Failed returns fill it. The client owns the
// descriptor from the moment it is made, so an early return closes it through the destructor.
std::unique_ptr<WatchClient> WatchClient::Connect(const std::string& path, WatchPurpose purpose, Opened& result,
                                                  std::string& error, uint32_t user) {
  result = Opened::Failed;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The >= keeps one byte for the terminating zero, which the cleared address supplies.
  if (path.size() >= sizeof address.sun_path) {
    error = "the socket path " + path + " is too long";
    return nullptr;
  }
  path.copy(address.sun_path, path.size());
  std::unique_ptr<WatchClient> client(new WatchClient);
  // Non-blocking from the start: a connect to a door whose queue is full
  // would otherwise wait for as long as that door does not serve it.
  client->fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (client->fd_ < 0) {
    error = std::string("no socket: ") + std::strerror(errno);
    return nullptr;
  }
  if (connect(client->fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // ENOENT means no file at the path, ECONNREFUSED a socket file nobody listens on.
    if (errno == ENOENT || errno == ECONNREFUSED) {
      result = Opened::NoDoor;
    } else if (errno == EAGAIN) {
      result = Opened::Busy;
    } else {
      error = "cannot connect to " + path + ": " + std::strerror(errno);
    }
    return nullptr;
  }
  ucred peer{};
  socklen_t length = sizeof peer;
  // The kernel recorded these credentials, so they do not rest on anything the peer says of
  // itself.
  if (getsockopt(client->fd_, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer) {
    error = "the socket " + path + " does not say who serves it";
    return nullptr;
  }
  if (peer.uid != user) {
    error = "the socket " + path + " is served by a program of uid " + std::to_string(peer.uid) +
            ", not by a door of uid " + std::to_string(user) + "; nothing was sent to it";
    return nullptr;
  }
  WatchHello hello{};
  hello.Version = WatchWireVersion;
  hello.Purpose = static_cast<uint8_t>(purpose);
  std::string message;
  AppendWatchMessage(message, WatchType::Hello, hello);
  client->Send(message, true);
  result = Opened::Connected;
  return client;
}

std::unique_ptr<WatchClient> WatchClient::ConnectWithin(const std::string& path, WatchPurpose purpose,
                                                        int timeoutMs, Opened& result, std::string& error,
                                                        uint32_t user) {
  // A full queue gives no descriptor to wait on: the connect is tried
  // again every RetryMillis.
  constexpr int RetryMillis = 20;
  // At least one connect is tried, even with a timeout of 0. With 50 ms the tries come at about 0,
  // 20, 40 and 50, the last pause cut to the 10 that are left; then result is still Busy.
  const int64_t deadline = MonotonicMillis() + timeoutMs;
  for (;;) {
    std::unique_ptr<WatchClient> client = Connect(path, purpose, result, error, user);
    if (result != Opened::Busy) return client;
    const int64_t left = deadline - MonotonicMillis();
    if (left <= 0) return nullptr;
    WaitMilliseconds(static_cast<int>(std::min<int64_t>(left, RetryMillis)));
  }
}

WatchClient::~WatchClient() {
  if (fd_ >= 0) close(fd_);
}

bool WatchClient::WaitReadable(int timeoutMs) const {
  pollfd entry{fd_, POLLIN, 0};
  int ready;
  do ready = poll(&entry, 1, timeoutMs);
  while (ready < 0 && errno == EINTR);
  // poll reports a hangup or an error unasked, so a closed connection counts as readable and
  // Receive gets to see its end.
  return ready > 0;
}

bool WatchClient::Receive() {
  if (ended_) return false;
  char buffer[65536];
  for (;;) {
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n > 0) {
      reader_.Feed(std::string_view(buffer, static_cast<size_t>(n)));
      // A read that does not fill the buffer has emptied the socket for now, which spares another
      // recv; a full one goes round again.
      if (n < static_cast<ssize_t>(sizeof buffer)) return true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    ended_ = true;
    return false;
  }
}

// False means either that more bytes are needed or that the stream is malformed; Ended tells the
// two apart. ended_ is not looked at here, so messages fed before the connection closed can still
// be taken.
bool WatchClient::Next(WatchType& type, std::string_view& payload) {
  switch (reader_.Next(type, payload)) {
    case WatchReader::Step::Message: return true;
    case WatchReader::Step::More: return false;
    case WatchReader::Step::Malformed:
      ended_ = true;
      return false;
  }
  return false;
}

void WatchClient::SendKey(const PcKey& key) {
  WatchKey message{};
  message.Char = key.Char;
  message.Scan = key.Scan;
  message.Modifiers = static_cast<uint8_t>((key.Alt ? WatchAlt : 0) | (key.Shift ? WatchShift : 0) |
                                           (key.Ctrl ? WatchCtrl : 0));
  std::string bytes;
  AppendWatchMessage(bytes, WatchType::Key, message);
  Send(bytes, false);
}

void WatchClient::SendShellEnded(bool started) {
  WatchShellEnded message{};
  message.Started = started ? 1 : 0;
  std::string bytes;
  AppendWatchMessage(bytes, WatchType::ShellEnded, message);
  // This one has to arrive: the door's ShellEnded stays false until it comes or the connection
  // goes.
  Send(bytes, true);
}

// A message goes whole or not at all: half a message would put the wire
// out of step. mayWait: the message must go (waits while the socket is
// full); otherwise it is dropped when not even its first byte fits.
void WatchClient::Send(const std::string& message, bool mayWait) {
  size_t done = 0;
  while (done < message.size()) {
    const ssize_t n = send(fd_, message.data() + done, message.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      // Once part of a message is out, even a key waits for room. MSG_NOSIGNAL above turns a
      // vanished door into an error return instead of a SIGPIPE.
      if (done == 0 && !mayWait) return;
      pollfd entry{fd_, POLLOUT, 0};
      poll(&entry, 1, -1);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // the door has gone; Receive says so
    }
  }
}

std::vector<bool> WaitForAnyReadable(const std::vector<WatchClient*>& clients, int timeoutMs) {
  std::vector<pollfd> fds;
  for (const WatchClient* client : clients) fds.push_back({client->Descriptor(), POLLIN, 0});
  std::vector<bool> ready(clients.size(), false);
  if (poll(fds.data(), static_cast<nfds_t>(fds.size()), timeoutMs) <= 0) return ready;
  // A hangup or error counts as ready too. On a timeout or an interrupted poll the flags all stay
  // false.
  for (size_t i = 0; i < fds.size(); ++i) ready[i] = fds[i].revents != 0;
  return ready;
}

WatchWake WaitForWatchEvent(const WatchClient& client, const Console& console) {
  pollfd fds[3];
  int count = 0;
  fds[count++] = {client.Descriptor(), POLLIN, 0};
  // Absent descriptors take no slot: without keys but with signals, keys is -1, signal is 1 and
  // count is 2.
  const int keys = console.KeyDescriptor() >= 0 ? count++ : -1;
  if (keys >= 0) fds[keys] = {console.KeyDescriptor(), POLLIN, 0};
  const int signal = SignalDescriptor() >= 0 ? count++ : -1;
  if (signal >= 0) fds[signal] = {SignalDescriptor(), POLLIN, 0};
  WatchWake wake;
  // A key already buffered would not wake poll, hence the timeout of 0. After EINTR the revents
  // are still 0, so at most Keys is set.
  if (poll(fds, static_cast<nfds_t>(count), console.KeyBuffered() ? 0 : -1) < 0 && errno != EINTR) {
    wake.Door = true;  // nothing to wait on: let the reader find out
    return wake;
  }
  wake.Door = fds[0].revents != 0;
  wake.Keys = console.KeyBuffered() || (keys >= 0 && fds[keys].revents != 0);
  wake.Signal = signal >= 0 && (fds[signal].revents & POLLIN) != 0;
  return wake;
}
