// A call that sends far more than the line's transmit buffer holds, to a
// caller who reads slowly: the door (build/bin/Heraldix) waits for the
// caller at every full buffer, and every byte arrives once and in order.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "bulletin_system.h"
#include "caller_line.h"

namespace {

// Replaces the one place where from lies in text; false when it lies in
// none or in more than one.
bool ReplaceOnce(std::string& text, std::string_view from, std::string_view to) {
  const size_t at = text.find(from);
  if (at == std::string::npos || text.find(from, at + 1) != std::string::npos) return false;
  text.replace(at, from.size(), to);
  return true;
}

// The whole call as a caller gets it who reads at most 1000 bytes at a
// time, pausing after each read, and answers every Pause prompt with Enter.
std::string SlowCall(const BulletinSystem& system, int& exitCode) {
  int sockets[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  fcntl(sockets[0], F_SETFD, FD_CLOEXEC);  // the door inherits only its end
  int small = 4096;
  setsockopt(sockets[0], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  DoorRun::Options options = system.Options();
  options.Caller = false;
  options.Env.push_back({"HX_LINE", "fd:" + std::to_string(sockets[1])});
  DoorRun door(options);
  close(sockets[1]);

  const std::string prompt = "Press a key  \x1b[17;76H";
  std::string got;
  size_t answered = 0;
  for (;;) {
    pollfd ready{sockets[0], POLLIN, 0};
    if (poll(&ready, 1, 20000) <= 0) break;  // a door that stopped sending
    char piece[1000];
    const ssize_t n = read(sockets[0], piece, sizeof piece);
    if (n <= 0) break;
    got.append(piece, static_cast<size_t>(n));
    if (got.size() > answered && got.ends_with(prompt)) {
      answered = got.size();
      EXPECT_EQ(write(sockets[0], "\r", 1), 1);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(50));  // the caller's pace, not a wait
  }
  close(sockets[0]);
  exitCode = door.Wait();
  return got;
}

TEST(BulletinLongCall, MoreThanTheTransmitBufferReachesASlowCallerWhole) {
  BulletinSystem system;
  system.FakeTime.clear();  // the door as it ships; the date comes from the short call below
  system.Config.QuoteOn = system.Config.InboundOn = 0;
  system.Config.BirthdayScreenOn = 1;

  // A short call first: the birthday screen and the news body of a line each.
  const std::string shortScreen = "Short screen for \x06" "A!\r\n";
  const std::string shortNews = "\x1b[5;1HShort news.\r\n";
  system.Text["txt/HxBirth.Ans"] = shortScreen + "\x1a" "after the end";
  system.Files["News.Txt"] = "{7 Jul} {Long call}" + shortNews;
  system.Write();
  int exitCode = -1;
  std::string expected = SlowCall(system, exitCode);
  ASSERT_EQ(exitCode, 0) << Escaped(expected);

  // Then each some 300 KiB: the screen with the caller's name on every
  // line, the news with codes of several kinds and a cursor move back to
  // row 5 on every line, so the body fills no page.
  std::string screen, screenShown, news, newsShown;
  for (int i = 0; screen.size() < 300 * 1024; ++i) {
    const std::string colour = "\x1b[1;3" + std::to_string(1 + i % 7) + "m";
    screen += colour + "Line " + std::to_string(i) + " of the greeting for \x06" "A.\r\n";
    screenShown += colour + "Line " + std::to_string(i) + " of the greeting for Pat Caller.\r\n";
  }
  const std::string codes[][2] = {{"^R", "\x1b[1;31m"},
                                  {"^g", "\x1b[1;32m"},
                                  {"^+", std::string(system.Config.BoldCharColor.View())},
                                  {"^-", std::string(system.Config.NormalCharColor.View())}};
  for (int i = 0; news.size() < 300 * 1024; ++i) {
    const auto& [code, colour] = codes[i % 4];
    const std::string text = "Item " + std::to_string(i) + " of the long news, read slowly.";
    news += "\x1b[5;1H" + code + text + "\r\n";
    newsShown += "\x1b[5;1H" + colour + text + "\r\n";
  }
  system.Text["txt/HxBirth.Ans"] = screen + "\x1a" "after the end";
  system.Files["News.Txt"] = "{7 Jul} {Long call}" + news + "\r\n";
  system.Write();
  ASSERT_TRUE(ReplaceOnce(expected, "Short screen for Pat Caller!\r\n", screenShown));
  ASSERT_TRUE(ReplaceOnce(expected, "\x1b[5;1HShort news.\r", newsShown + "\r"));
  ASSERT_GT(screenShown.size(), 2 * CallerLine::SocketTransmitCapacity);
  ASSERT_GT(newsShown.size(), 2 * CallerLine::SocketTransmitCapacity);

  const std::string got = SlowCall(system, exitCode);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected) << FirstDifference(got, expected);
}

}  // namespace
