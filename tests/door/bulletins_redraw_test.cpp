// The screen after a chat or a shell: the prompt that follows redraws the
// frame, the Continue prompt then lets the door go on whatever the answer,
// and the news puts its heading back at its next page break. The door's
// routines run in this process, with ScreenDisturbed set as a chat leaves it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "bulletin_system.h"
#include "runtime_fixture.h"

namespace {

std::string Part(std::string_view name) { return LoadScript(std::string(name) + ".part")[0].Expect; }

class RedrawTest : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    BulletinTestConfig(Config);
    Door.ScreenLength = 15;  // the frame on row 17, as in the golden runs
    Door.ScreenDisturbed = true;
  }
  std::string Frame() { return "\x1b[2J\x1b[H" + Part("ansi_frame"); }
};

TEST_F(RedrawTest, PausePromptRedrawsTheFrameAndLeavesTheFlag) {
  CallerTypes("q");
  PausePrompt();
  EXPECT_EQ(Escaped(Received()), Escaped(Part("ansi_pause") + Frame()));
  EXPECT_TRUE(Door.ScreenDisturbed);
  EXPECT_EQ(Screen().RowText(1), std::string(80, '\xCD'));
  EXPECT_EQ(Screen().RowText(2), std::string(80, ' '));
  EXPECT_NE(Screen().RowText(17).find(" Heraldix 2.1 "), std::string::npos);
}

// No after a chat may have been meant for the sysop: the door goes on, and
// nothing is echoed. The prompt runs in a child process, which reports what
// the caller got; a door that took the No ends with exit code 0 instead.
TEST_F(RedrawTest, ContinuePromptAfterAChatGoesOnEvenOnNo) {
  const std::string box = "\x1b[17;40H\x1b[0;34;40m" + std::string(17, '\xCD') +
                          "\xB3 \x1b[1;33;44mMore news? (Y/n)  \x1b[17;76H";
  CallerTypes("n");
  EXPECT_EXIT(
      {
        ContinuePrompt();
        std::fputs(Escaped(Received()).c_str(), stderr);
        std::_Exit(Door.ScreenDisturbed ? 2 : 7);
      },
      testing::ExitedWithCode(7), testing::Eq(Escaped(box + Frame())));
}

TEST_F(RedrawTest, NewsPageBreakPutsTheHeadingBack) {
  std::string body;
  for (int i = 0; i < 12; ++i) body += "x\r\n";  // rows 4 to 15: the page is full
  dir_.Write("News.Txt", "{d}{t}" + body + "y\r\nz\n");
  ASSERT_EQ(setenv("HERALDIX", dir_.Path().c_str(), 1), 0);
  // The body takes every key the caller sends while it runs: the caller
  // answers each Pause prompt once it has arrived.
  std::string got;
  std::thread caller([&] {
    const std::string box = Part("ansi_pause");
    for (size_t prompts = 1; prompts <= 2; ++prompts) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      auto seen = [&] {
        size_t count = 0;
        for (size_t at = got.find(box); at != std::string::npos; at = got.find(box, at + 1)) ++count;
        return count;
      };
      while (seen() < prompts && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{caller_, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) continue;
        char buffer[4096];
        ssize_t n = recv(caller_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) got.append(buffer, static_cast<size_t>(n));
      }
      send(caller_, " ", 1, 0);  // late, the bytes below tell what went wrong
    }
  });
  ShowNews();
  caller.join();
  got += Received();
  unsetenv("HERALDIX");

  const std::string row2 = "\x1b[2;0H\x1b[K\x1b[2;0H";
  const std::string heading = std::string(37, ' ') + "\x1b[1;33;40md\x1b[0;34;40m \xC4 \x1b[1;37;41mt\n\r";
  const std::string normal = "\x1b[0;37;40m";
  EXPECT_EQ(Escaped(got),
            Escaped(row2 + heading + Part("ansi_rows_15_to_4") + normal + body + Part("ansi_pause") +
                    Frame() + row2 + heading + Part("ansi_rows_5_to_15") + normal + "y\r\nz" +
                    Part("ansi_pause")));
  EXPECT_FALSE(Door.ScreenDisturbed);
  EXPECT_EQ(Screen().RowText(2).substr(37, 5), "d \xC4 t");
}

}  // namespace
