// samples/demo.sh in a real terminal (a tmux pane, the sysop's console),
// its caller on telnet's TCP port.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "local_tcp.h"
#include "scratch_directory.h"
#include "shell_word.h"
#include "tmux.h"

namespace {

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
  const int port = FreeLocalPort();
  ASSERT_GT(port, 0);
  TmuxSession pane(ShellWord(HX_SOURCE_DIR "/samples/demo.sh") + " " + ShellWord(bin.string()) + " --telnet " +
                       std::to_string(port) + "; echo demo-ended=$?; exec sleep 600",
                   {{"HX_RUNDIR", dir / "run"}});
  int caller = -1;
  ASSERT_TRUE(pane.WaitUntil([&] { return (caller = ConnectLocal(port)) >= 0; })) << pane.CaptureText();
  const std::string received = ReceiveUntil(caller, "Pause");
  close(caller);  // the caller hangs up
  EXPECT_NE(received.find("Pause"), std::string::npos) << received;
  ASSERT_TRUE(pane.WaitForText("demo-ended=")) << pane.CaptureText();
}

}  // namespace
