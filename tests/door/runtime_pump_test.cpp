// The event pump's handlers: minute events at the multiples of 1092 and
// local keys, with a clock the test sets.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "caller_line.h"
#include "console.h"
#include "event_pump.h"
#include "text_screen.h"

namespace {

class FakeClock final : public PumpClock {
 public:
  LocalClock Wall() override { return wall; }
  int64_t Millis() override { return millis; }
  void Set(int32_t day, uint32_t ticks) {
    millis += (static_cast<int64_t>(day) * TicksPerDay + ticks - (static_cast<int64_t>(wall.Day) * TicksPerDay + wall.Ticks)) * 55;
    wall.Day = day;
    wall.Ticks = ticks;
    wall.MicrosOfDay = MicrosAtTicks(ticks);
  }
  LocalClock wall;
  int64_t millis = 1000;
};

class RecordingHandlers final : public PumpHandlers {
 public:
  bool TimerHooked() override { return timerHooked; }
  void TimerTick(uint32_t ticks) override { ticksSeen.push_back(ticks); }
  bool KeyboardHooked() override { return keyboardHooked; }
  bool KeyPressed(const PcKey& key) override {
    keysSeen.push_back(key.Scan);
    return key.Scan == Scan::F1;  // the handler takes F1 only
  }
  bool timerHooked = false, keyboardHooked = false;
  std::vector<uint32_t> ticksSeen;
  std::vector<uint8_t> keysSeen;
};

struct PumpFixture : ::testing::Test {
  TextScreen screen;
  std::unique_ptr<Console> console = MakeHeadlessConsole();
  RecordingHandlers handlers;
  FakeClock clock;
  EventPump pump{screen, *console, handlers, clock};
  // As many output characters as it takes for one pass.
  void Write() {
    clock.millis += EventPump::PassMillis;
    for (int i = 0; i < EventPump::ServiceInterval; ++i) pump.Service();
  }
};

TEST_F(PumpFixture, MinuteEventsReachTheHookedTimerHandlerOnce) {
  clock.Set(3, 1000);
  Write();
  clock.Set(3, 1092);  // not hooked: the minute passes unseen
  Write();
  EXPECT_TRUE(handlers.ticksSeen.empty());
  handlers.timerHooked = true;
  Write();  // hooking starts the count from now
  clock.Set(3, 2183);
  Write();
  EXPECT_TRUE(handlers.ticksSeen.empty());
  clock.Set(3, 2184);
  Write();
  clock.Set(3, 2190);
  Write();
  clock.Set(3, TicksPerDay - 1);  // busy for most of a day: minutes counted as real time allows
  Write();
  clock.Set(4, 5);
  Write();
  // 1441 events a day (0 to 1440 x 1092); 0 and 1092 of day 3 went unseen,
  // 0 of day 4 came.
  ASSERT_EQ(handlers.ticksSeen.size(), 1440u);
  EXPECT_EQ(handlers.ticksSeen.front(), 2184u);
  EXPECT_EQ(handlers.ticksSeen.back(), 0u);  // midnight
  for (uint32_t t : handlers.ticksSeen) EXPECT_EQ(t % TicksPerMinuteEvent, 0u);
}

TEST_F(PumpFixture, ResyncDropsTheTicksOfAShell) {
  handlers.timerHooked = true;
  clock.Set(3, 1000);
  Write();
  clock.Set(3, 50000);  // a long shell, the pump not running
  pump.ResyncTicks();
  Write();
  EXPECT_TRUE(handlers.ticksSeen.empty());
}

// Hooking resyncs the count: a crossing between the hook and the pump's
// next pass is the first minute event, not lost.
TEST_F(PumpFixture, ACrossingRightAfterHookingIsCounted) {
  clock.Set(3, 1090);
  Write();
  handlers.timerHooked = true;
  pump.ResyncTicks();
  clock.Set(3, 1093);
  Write();
  EXPECT_EQ(handlers.ticksSeen, std::vector<uint32_t>{1092});
}

TEST_F(PumpFixture, KeysTheHandlerLeavesGoToTheKeyBuffer) {
  auto& keys = static_cast<HeadlessConsole&>(*console);
  keys.PushKey({'a', 0x1E});
  keys.PushKey({0, Scan::F1});
  keys.PushKey({0, Scan::Home});
  handlers.keyboardHooked = true;
  clock.millis += 10;
  pump.Wait();  // keys already decoded: no sleep
  EXPECT_EQ(handlers.keysSeen, (std::vector<uint8_t>{0x1E, Scan::F1, Scan::Home}));
  std::vector<uint8_t> buffered;
  while (pump.LocalKeyWaiting()) buffered.push_back(pump.ReadLocalKey());
  EXPECT_EQ(buffered, (std::vector<uint8_t>{'a', 0, Scan::Home}));
}

// The caller's far end of the socket; reading it makes room for the door.
int slowCaller = -1;
volatile sig_atomic_t caughtUp = 0;
void CallerReadsEverything() {
  char buffer[65536];
  while (recv(slowCaller, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
  }
}

// A console that draws (records row 1) and, once drawn, lets the caller read.
class DrawingConsole final : public Console {
 public:
  bool Headless() const override { return false; }
  void Draw(const TextScreen& screen) override {
    ++draws;
    drawnRow1 = screen.RowText(1);
    CallerReadsEverything();
  }
  int KeyDescriptor() const override { return -1; }
  bool KeyWaiting() override { return false; }
  bool KeyBuffered() const override { return false; }
  PcKey ReadKey() override { return {}; }
  void Suspend() override {}
  void Resume(const TextScreen&) override {}
  int TerminalColumns() const override { return 80; }
  int TerminalRows() const override { return 25; }
  std::string drawnRow1;
  int draws = 0;
};

TEST(PumpDrawTest, ScreenIsDrawnBeforeTheDoorSleepsOnACallerWhoReadsNothing) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  slowCaller = fds[0];
  TextScreen screen;
  DrawingConsole console;
  RecordingHandlers handlers;
  EventPump pump{screen, console, handlers};
  CallerLine line(fds[1], fds[1], true, false, "test");
  pump.SetLine(&line);
  // Without a drawing the caller never reads: the alarm ends the wait.
  signal(SIGALRM, [](int) {
    caughtUp = 1;
    CallerReadsEverything();
  });
  alarm(3);
  screen.WriteText("the page so far");
  // Far more than the socket takes, a transmit buffer at a time.
  for (int i = 0; i < 200 && console.drawnRow1.empty() && !caughtUp; ++i) {
    while (!line.TransmitFull()) line.Put('x');
    pump.DrainLine();
  }
  alarm(0);
  signal(SIGALRM, SIG_DFL);
  EXPECT_EQ(console.drawnRow1.substr(0, 15), "the page so far");
  close(fds[0]);
  slowCaller = -1;
}

TEST(PumpDrawTest, FramesWhileWritingAreCappedAndADelayDrawsTheLastChange) {
  TextScreen screen;
  DrawingConsole console;
  RecordingHandlers handlers;
  FakeClock clock;
  EventPump pump{screen, console, handlers, clock};
  // 200 ms of steady output, 256 characters a millisecond.
  for (int ms = 0; ms < 200; ++ms) {
    clock.millis += 1;
    for (int i = 0; i < EventPump::ServiceInterval; ++i) {
      screen.Teletype('x');
      pump.Service();
    }
  }
  const int frames = 200 / static_cast<int>(EventPump::FrameMillis);
  EXPECT_GE(console.draws, frames - 1);
  EXPECT_LE(console.draws, frames + 1);
  screen.MoveCursor(1, 1);
  screen.Teletype('y');  // after the last frame
  pump.Delay(0);
  EXPECT_EQ(console.drawnRow1[0], 'y');
}

}  // namespace
