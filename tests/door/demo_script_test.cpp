// samples/demo.sh in a real terminal (a tmux pane, the sysop's console),
// its caller on telnet's TCP port.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "scratch_directory.h"
#include "shell_word.h"
#include "tmux.h"

namespace {

// A free port on 127.0.0.1 (free when asked; the demo takes it right after).
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                     getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
  close(fd);
  return bound ? ntohs(address.sin_port) : -1;
}

// A connection to port on 127.0.0.1; -1 while nothing listens there.
int Connect(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  close(fd);
  return -1;
}

// What the caller on fd receives until text shows, the line closes or 20
// seconds pass.
std::string ReceiveUntil(int fd, const std::string& text) {
  std::string received;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  char buffer[4096];
  while (received.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    received.append(buffer, static_cast<size_t>(got));
  }
  return received;
}

// The telnet demo hands the call to the programs of the build it is given,
// wherever that lies: here a directory whose name holds a space and a quote.
TEST(DemoScript, ATelnetCallerReachesTheDoorWhateverTheProgramsPath) {
  ScratchDirectory dir;
  const std::filesystem::path bin = dir.Path() / "a build's bin";
  std::filesystem::create_directory_symlink(HX_BIN_DIR, bin);
  const int port = FreePort();
  ASSERT_GT(port, 0);
  TmuxSession pane(ShellWord(HX_SOURCE_DIR "/samples/demo.sh") + " " + ShellWord(bin.string()) + " --telnet " +
                       std::to_string(port) + "; echo demo-ended=$?; exec sleep 600",
                   {{"HX_RUNDIR", dir / "run"}});
  int caller = -1;
  ASSERT_TRUE(pane.WaitUntil([&] { return (caller = Connect(port)) >= 0; })) << pane.CaptureText();
  const std::string received = ReceiveUntil(caller, "Pause");
  close(caller);  // the caller hangs up
  EXPECT_NE(received.find("Pause"), std::string::npos) << received;
  ASSERT_TRUE(pane.WaitForText("demo-ended=")) << pane.CaptureText();
}

}  // namespace
