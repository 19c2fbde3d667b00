// The event pump's handlers: minute events at the multiples of 1092 and
// local keys, with a clock the test sets.
#include <gtest/gtest.h>

#include <vector>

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

}  // namespace
