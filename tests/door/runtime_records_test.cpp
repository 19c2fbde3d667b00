// The command line, EXITINFO.BBS and the tick arithmetic, as the door reads them.
#include <fstream>

#include "door_run.h"
#include "runtime_fixture.h"
#include "tick_clock.h"

namespace {

// The four numbers in the records, and local or remote mode decided from them.
TEST(CommandLineTest, ParsesFourWholeNumbersIntoSixteenBits) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    // A false result doesn't stop the reading: the bad or missing parameter counts as 0 and the
    // others are still taken, so "3O" gives 0 minutes but node 1.
    bool ok;
    // The first is the second less 1 in sixteen bits. Baud 0 clears the port parameter as well, so
    // port 2 ends as 0 and -1.
    int16_t fossilPort, portParam;
    // Baud is unsigned, so 70000 keeps 70000 - 65536 = 4464, while the signed minutes turn 65535
    // into -1.
    uint16_t baud;
    int16_t minutes, node;
    bool local;
  };
  const Case cases[] = {
      {"remote", {"2", "2400", "45", "1"}, true, 1, 2, 2400, 45, 1, false},
      {"baud 0 is local whatever the port", {"2", "0", "30", "1"}, true, -1, 0, 0, 30, 1, true},
      {"port 0 is local, baud kept", {"0", "2400", "30", "1"}, true, -1, 0, 2400, 30, 1, true},
      {"a negative port is local", {"-3", "2400", "30", "1"}, true, -4, -3, 2400, 30, 1, true},
      // Port - 1 wraps to 32767 in the record, but the port is below 1.
      {"the lowest port is local", {"$8000", "2400", "30", "1"}, true, 32767, -32768, 2400, 30, 1, true},
      {"signs and hexadecimal", {"+1", "$960", "-5", "$a"}, true, 0, 1, 2400, -5, 10, false},
      {"only the low 16 bits stay", {"1", "70000", "65535", "1"}, true, 0, 1, 4464, -1, 1, false},
      {"three parameters", {"1", "2400", "30"}, false, 0, 1, 2400, 30, 0, false},
      {"a letter", {"1", "2400", "3O", "1"}, false, 0, 1, 2400, 0, 1, false},
      {"empty parameter", {"1", "", "30", "1"}, false, -1, 0, 0, 30, 1, true},
      {"a sign alone", {"-", "2400", "30", "1"}, false, -1, 0, 2400, 30, 1, true},
      {"a dollar alone", {"1", "2400", "30", "$"}, false, 0, 1, 2400, 30, 0, false},
      {"a blank", {"1", " 2400", "30", "1"}, false, -1, 0, 0, 30, 1, true},
      {"parameters after the fifth are ignored", {"1", "2400", "30", "1", "X.Cfg", "junk"}, true, 0, 1, 2400, 30, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> storage = {"Heraldix"};
    storage.insert(storage.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    // Pointers are taken only once storage is full, since a growing vector would move the strings
    // and leave them dangling.
    for (auto& a : storage) argv.push_back(a.data());
    CommandLineValues values{};
    EXPECT_EQ(ReadCommandLine(static_cast<int>(argv.size()), argv.data(), values), c.ok);
    // Started even after a failed parse, so the rows with bad parameters check their records too.
    StartMachine(values, {.LocalConsole = MakeHeadlessConsole()});
    EXPECT_EQ(Door.FossilPort, c.fossilPort);
    EXPECT_EQ(Door.PortParam, c.portParam);
    EXPECT_EQ(Door.BaudRate, c.baud);
    EXPECT_EQ(Door.MinutesLeft, c.minutes);
    EXPECT_EQ(Door.MinutesAtStart, c.minutes);
    EXPECT_EQ(Door.NodeNumber, c.node);
    EXPECT_EQ(Machine.LocalMode, c.local);
    EXPECT_EQ(CarrierPresent(), !c.local);  // no line yet: a remote caller counts as connected
    // Door and Machine are shared by the cases, so each machine is shut down before the next one
    // starts.
    ShutDownMachine();
  }
}

TEST(CallerAgeTest, WholeYearsFromTheTwoDigitBirthYear) {
  struct Case {
    const char* birth;
    // The year less 1900 plus the birth year, less one before the birthday: 05-17-60 gives 66, but
    // 65 on May 16. 12-31-99 on the first day of 2000 gives 1 - 1 = 0.
    int year, month, day, age;
  };
  const Case cases[] = {
      {"05-17-60", 2026, 5, 17, 66},  // on the birthday: the new age
      {"05-17-60", 2026, 5, 16, 65},
      {"05-17-60", 2026, 6, 18, 66},
      {"05-17-60", 2026, 4, 30, 65},
      {"01-01-05", 2026, 3, 1, 121},  // two-digit years always count from 1900
      {"12-31-99", 2000, 1, 1, 0},
      {"", 2026, 1, 1, 126},          // empty: month, day and year 0
      {"ab/cd/ef", 2026, 1, 1, 126},  // malformed pairs count as 0
      {"05-17", 2026, 5, 17, 126},    // no year
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.birth);
    EXPECT_EQ(CallerAgeOn(c.birth, c.year, c.month, c.day), c.age);
  }
}

class ExitInfoTest : public DoorFixture {};

TEST_F(ExitInfoTest, ReadTakesTheCallersFields) {
  ExitInfoFields fields;
  fields.Flags[0] = 0x81;
  fields.Flags[1] = 0x00;
  fields.Flags[2] = 0xFF;
  // This value shows the bit order, which the symmetrical 0x81 can't: bits 0 and 2 become the
  // first and third characters, so the lowest bit comes first.
  fields.Flags[3] = 0x05;
  fields.Security = 250;
  fields.ScreenLength = 50;
  // Left in place, it would be a second match for a search that ignores case, and the test
  // couldn't tell which file was read.
  std::filesystem::remove(dir_ / "EXITINFO.BBS");  // the fixture's caller
  dir_.Write("ExitInfo.Bbs", MakeExitInfo(fields));  // found whatever its case
  ReadExitInfo();
  EXPECT_EQ(Door.UserName, "Ada Marlow");
  EXPECT_EQ(Door.UserLocation, "Port Avery");
  EXPECT_TRUE(Door.AnsiCaller);
  EXPECT_EQ(Door.SecurityLevel, 250);
  EXPECT_EQ(Door.ScreenLength, 50);
  EXPECT_EQ(Door.FlagSets[0], "X------X");
  EXPECT_EQ(Door.FlagSets[1], "--------");
  EXPECT_EQ(Door.FlagSets[2], "XXXXXXXX");
  EXPECT_EQ(Door.FlagSets[3], "X-X-----");
  // The image is compared whole, so fields the door doesn't use must also survive the read.
  EXPECT_EQ(ExitInfoBytes(Door.ExitInfoImage), MakeExitInfo(fields));
}

TEST_F(ExitInfoTest, OnlyBitThreeOfTheAttributesMeansAnsi) {
  // 0xF7 sets every bit except bit 3 and must still mean no ANSI.
  for (uint8_t attributes : {0x08, 0x00, 0xF7, 0xFF}) {
    std::string image = MakeExitInfo();
    image[675] = static_cast<char>(attributes);
    dir_.Write("EXITINFO.BBS", image);
    ReadExitInfo();
    EXPECT_EQ(Door.AnsiCaller, (attributes & 0x08) != 0) << int(attributes);
  }
}

TEST_F(ExitInfoTest, WriteBackMovesOnlyTheUsedMinutesWord) {
  // The sysop adds 5 minutes and takes 2, and the tick counted 4.
  std::string image = MakeExitInfo({.UsedMinutes = 12});
  // A file longer than the record must keep its extra bytes, so the write can't truncate it.
  image += "tail beyond the record";
  dir_.Write("EXITINFO.BBS", image);
  ReadExitInfo();
  Door.MinutesAtStart = 30;
  Door.MinutesCounted = 4;
  // Only the sysop's changes reach the used minutes, not the counted ones: 12 + 30 - 4 - 29 = 9,
  // three fewer for the net three minutes given.
  Door.MinutesLeft = 30 - 4 + 5 - 2;
  WriteExitInfo();
  std::string expected = MakeExitInfo({.UsedMinutes = 9}) + "tail beyond the record";
  EXPECT_EQ(dir_.Read("EXITINFO.BBS"), expected);
}

TEST_F(ExitInfoTest, WriteBackWrapsInSixteenBits) {
  dir_.Write("EXITINFO.BBS", MakeExitInfo({.UsedMinutes = -32768}));
  ReadExitInfo();
  Door.MinutesAtStart = 0;
  // One minute more than at the start takes one from the used minutes: -32768 - 1 wraps to 32767.
  Door.MinutesLeft = 1;
  WriteExitInfo();
  EXPECT_EQ(dir_.Read("EXITINFO.BBS"), MakeExitInfo({.UsedMinutes = 32767}));
}

TEST(TickClockTest, CountFromTheTimeOfDay) {
  EXPECT_EQ(TicksAt(0), 0u);
  EXPECT_EQ(TicksAt(60'000'000), 1092u);  // 1092.38 ticks in the first minute
  // The last microsecond of the day still belongs to the last tick, so the count stays below
  // TicksPerDay.
  EXPECT_EQ(TicksAt(86'400'000'000 - 1), TicksPerDay - 1);
  // MicrosAtTicks must give the first microsecond of a tick, so one microsecond earlier is the
  // tick before. Tick 0 is left out because it has none before it that day.
  for (uint32_t t : {1u, 1092u, 1572480u, TicksPerDay - 1}) {
    EXPECT_EQ(TicksAt(MicrosAtTicks(t)), t);
    EXPECT_EQ(TicksAt(MicrosAtTicks(t) - 1), t - 1);
  }
}

LocalClock At(int32_t day, uint32_t ticks) {
  LocalClock c;
  c.Day = day;
  c.Ticks = ticks;
  c.MicrosOfDay = MicrosAtTicks(ticks);
  return c;
}

TEST(TickClockTest, MinuteEventsAtMultiplesOf1092) {
  struct Case {
    const char* name;
    LocalClock last, now;
    // Real time passed, apart from the wall clock, limits the events. From tick 1000 to 500000
    // there are 457 multiples, but two seconds allow only the latest, 457 x 1092 = 499044.
    int64_t elapsedMillis;
    std::vector<uint32_t> events;
  };
  const int64_t hour = 3'600'000;
  const Case cases[] = {
      {"none before the multiple", At(5, 1000), At(5, 1091), 5000, {}},
      {"reaching the multiple", At(5, 1000), At(5, 1092), 5000, {1092}},
      {"not twice", At(5, 1092), At(5, 1100), 500, {}},
      {"two passed while busy", At(5, 1000), At(5, 3200), 130'000, {1092, 2184}},
      {"the last minute of the day is short", At(5, 1572480), At(5, TicksPerDay - 1), 30'000, {}},
      {"midnight is a minute event", At(5, TicksPerDay - 10), At(6, 3), 1000, {0}},
      {"across midnight", At(5, 1572000), At(6, 1100), 120'000, {1572480, 0, 1092}},
      {"a clock set forward counts one", At(5, 1000), At(5, 500000), 2000, {499044}},
      {"a clock set back counts none", At(5, 5000), At(5, 100), 2000, {}},
      {"a jump of days counts none", At(5, 5000), At(9, 100), 4 * 24 * hour, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t out[8];
    int n = MinuteEventsBetween(c.last, c.now, c.elapsedMillis, out, 8);
    // Comparing whole vectors checks the order, oldest first, as well as the number of events.
    EXPECT_EQ(std::vector<uint32_t>(out, out + n), c.events);
  }
}

TEST(TickClockTest, MillisecondsToTheNextMinuteEvent) {
  // Rounded up to a whole millisecond, so a sleep of this length doesn't end just short of the
  // event.
  EXPECT_EQ(MillisToNextMinuteEvent(At(0, 0)), (MicrosAtTicks(1092) + 999) / 1000);
  LocalClock late = At(0, 1572480);
  // The next multiple, 1573572, lies beyond the day's end, so midnight is the next event.
  EXPECT_EQ(MillisToNextMinuteEvent(late), (86'400'000'000 - late.MicrosOfDay + 999) / 1000);
}

}  // namespace


namespace {

class LoadConfigTest : public DoorFixture {};

TEST_F(LoadConfigTest, ReadsTheNamedFileFromTheSystemDirectoryAndShortensTheScreen) {
  setenv("HERALDIX", dir_.Path().c_str(), 1);
  // The two files differ in YesKey, which shows which one was loaded.
  dir_.Write("Heraldix.Cfg", MakeConfig([](ConfigRecord& c) { c.YesKey = 'J'; }));
  dir_.Write("Deutsch.Cfg", MakeConfig([](ConfigRecord& c) { c.YesKey = 'D'; }));
  // Named strings provide the writable characters that argv needs and outlive both cases.
  std::string program = "Heraldix", a = "1", b = "2400", c = "30", d = "1", name = "Deutsch.Cfg";
  struct Case {
    std::vector<char*> argv;
    const char* configName;
    uint8_t yesKey;
  };
  const Case cases[] = {
      {{program.data(), a.data(), b.data(), c.data(), d.data()}, "Heraldix.Cfg", 'J'},
      {{program.data(), a.data(), b.data(), c.data(), d.data(), name.data()}, "Deutsch.Cfg", 'D'},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.configName);
    // Set again for each case because LoadConfig shortens the shared value, here from 13 to 10;
    // the second case would otherwise start at 10.
    Door.ScreenLength = 13;
    // Starts true so that the check below proves LoadConfig cleared it.
    Door.CallerHasBirthday = true;
    LoadConfig(static_cast<int>(k.argv.size()), const_cast<char**>(k.argv.data()));
    EXPECT_EQ(Door.ConfigName, k.configName);
    EXPECT_EQ(Config.YesKey, k.yesKey);
    EXPECT_EQ(Door.ScreenLength, 10);
    EXPECT_FALSE(Door.CallerHasBirthday);
  }
}

}  // namespace
