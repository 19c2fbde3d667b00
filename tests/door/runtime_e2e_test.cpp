// The real door, build/bin/Heraldix, started as a BBS starts it, with the
// caller on a socket pair and the console headless (error texts on stderr).
#include <sys/stat.h>

#include <string>
#include <vector>

#include "door_run.h"
#include "scratch_directory.h"
#include "gtest/gtest.h"

namespace {

// A system directory that is also the current directory: EXITINFO.BBS of
// an ANSI caller and a configuration whose steps show nothing of their own.
struct DemoSystem {
  ScratchDirectory dir;
  std::string exitInfo = MakeExitInfo();
  DemoSystem() {
    dir.Write("EXITINFO.BBS", exitInfo);
    dir.Write("Heraldix.Cfg", QuietConfig());
    dir.Write("BIRTH.DAT", "");  // the section opens it whatever its switches say
  }
  static std::string QuietConfig() {
    return MakeConfig([](ConfigRecord& c) {
      c.InboundOn = 0;
      c.NewsOn = 0;
      c.QuoteOn = 0;
      c.BirthdayOn = 0;
      c.BirthdayScreenOn = 0;
      c.QuoteContinue = 0;
      c.BirthdayContinue = 0;
    });
  }
  DoorRun::Options Run(std::vector<std::string> args) const {
    return {.Args = std::move(args), .Env = {{"HERALDIX", dir.Path().string()}}, .WorkDir = dir.Path().string()};
  }
};

struct StartCase {
  const char* name;
  std::vector<std::string> args;
  void (*prepare)(DemoSystem&, DoorRun::Options&);
  std::string message;  // standard error but the call log: the message, then where and why; {dir} is the system directory
  int code;
};

void Nothing(DemoSystem&, DoorRun::Options&) {}

const StartCase kStartCases[] = {
    {"NoEnvironment", {"1", "2400", "30", "1"}, [](DemoSystem&, DoorRun::Options& o) { o.Env.clear(); },
     "Heraldix environment variable not found...\nHeraldix: neither HERALDIX nor Heraldix is set", 1},
    {"EmptyEnvironment", {"1", "2400", "30", "1"},
     [](DemoSystem&, DoorRun::Options& o) { o.Env = {{"HERALDIX", ""}}; },
     "Heraldix environment variable not found...\nHeraldix: HERALDIX is empty", 1},
    {"EmptyMixedCaseEnvironment", {"1", "2400", "30", "1"},
     [](DemoSystem&, DoorRun::Options& o) { o.Env = {{"Heraldix", ""}}; },
     "Heraldix environment variable not found...\nHeraldix: Heraldix is empty", 1},
    {"ThreeParameters", {"1", "2400", "30"}, Nothing,
     "Usage: Heraldix.Exe Port Baud RestTime Node [Language.Cfg]\nHeraldix: no Node (3 arguments given)", 1},
    {"LetterForANumber", {"1", "2400", "thirty", "1"}, Nothing,
     "Usage: Heraldix.Exe Port Baud RestTime Node [Language.Cfg]\nHeraldix: RestTime \"thirty\" is not a whole number", 1},
    {"NoExitInfo", {"1", "2400", "30", "1"},
     [](DemoSystem& s, DoorRun::Options&) { std::filesystem::remove(s.dir / "EXITINFO.BBS"); },
     "Error: ExitInfo.Bbs file not found!!!\nHeraldix: {dir}/EXITINFO.BBS: No such file or directory", 1},
    {"ShortExitInfo", {"1", "2400", "30", "1"},
     [](DemoSystem& s, DoorRun::Options&) { s.exitInfo.resize(2362); s.dir.Write("EXITINFO.BBS", s.exitInfo); },
     "Error: ExitInfo.Bbs file too short!!!\nHeraldix: {dir}/EXITINFO.BBS: 2362 bytes, shorter than one record of 2363",
     1},
    {"ScreenLength12", {"1", "2400", "30", "1"},
     [](DemoSystem& s, DoorRun::Options&) {
       s.exitInfo = MakeExitInfo({.ScreenLength = 12});
       s.dir.Write("EXITINFO.BBS", s.exitInfo);
     },
     "Error: Screen Length too small!!!\nHeraldix: {dir}/EXITINFO.BBS: the caller's screen length is 12 lines, fewer than 13",
     1},
    {"NoConfiguration", {"1", "2400", "30", "1"},
     [](DemoSystem& s, DoorRun::Options&) { std::filesystem::remove(s.dir / "Heraldix.Cfg"); },
     "Error: Heraldix.Cfg not found!!!\nHeraldix: {dir}/Heraldix.Cfg: No such file or directory", 1},
    {"NamedConfigurationMissing", {"1", "2400", "30", "1", "Deutsch.Cfg"}, Nothing,
     "Error: Deutsch.Cfg not found!!!\nHeraldix: {dir}/Deutsch.Cfg: No such file or directory", 1},
    {"ShortConfiguration", {"1", "2400", "30", "1"},
     [](DemoSystem& s, DoorRun::Options&) { s.dir.Write("Heraldix.Cfg", std::string(13586, '\0')); },
     "Error: Disk read error in {dir}/Heraldix.Cfg!!!\n"
     "Heraldix: {dir}/Heraldix.Cfg: 13586 bytes, shorter than one record of 13587",
     100},
    {"LineCannotBeOpened", {"1", "2400", "30", "1"},
     [](DemoSystem&, DoorRun::Options& o) {
       o.Caller = false;
       o.Env.push_back({"HX_LINE", "/nonexistent/tty"});
     },
     "Error: Fossil Driver Not Responding! Operation Halted!\n"
     "Heraldix: the caller line cannot be opened: /nonexistent/tty: No such file or directory",
     1},
};

class StartErrorTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartErrorTest, OneMessageAnExitCodeAndNothingWritten) {
  const StartCase& c = GetParam();
  DemoSystem system;
  DoorRun::Options options = system.Run(c.args);
  c.prepare(system, options);
  DoorRun door(options);
  ASSERT_TRUE(door.Started());
  EXPECT_EQ(door.Wait(), c.code);
  std::string message = c.message;
  for (size_t at; (at = message.find("{dir}")) != std::string::npos;) message.replace(at, 5, system.dir.Path().string());
  EXPECT_EQ(door.Messages(), message + "\n");
  // No call started; the log says that the door ended, and how.
  const std::vector<std::string> log = door.CallLog();
  ASSERT_EQ(log.size(), 1u) << door.Stderr();
  EXPECT_TRUE(log[0].ends_with(" call end: error, 0 minutes, exit " + std::to_string(c.code))) << log[0];
  EXPECT_EQ(door.Received(), "");  // local only
  if (std::filesystem::exists(system.dir / "EXITINFO.BBS")) {
    EXPECT_EQ(system.dir.Read("EXITINFO.BBS"), system.exitInfo);
  }
}

INSTANTIATE_TEST_SUITE_P(Door, StartErrorTest, ::testing::ValuesIn(kStartCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DoorRunTest, LocalModeTouchesNoLine) {
  // Baud 0 (whatever the port), Port 0 and the lowest port, -32768: a line
  // that does not exist is never opened.
  for (std::vector<std::string> args : {std::vector<std::string>{"2", "0", "30", "1"},
                                        {"0", "2400", "30", "1"},
                                        {"$8000", "2400", "30", "1"}}) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    DemoSystem system;
    DoorRun::Options options = system.Run(args);
    options.Env.push_back({"HX_LINE", "/nonexistent/tty"});
    options.Caller = false;
    DoorRun door(options);
    EXPECT_EQ(door.Wait(), 0);
    EXPECT_EQ(door.Messages(), "");
    EXPECT_EQ(door.CallLog(), (std::vector<std::string>{
                                  "node 1 call start: caller \"Ada Marlow\", line local, charset cp437, 30 minutes left",
                                  "node 1 call end: normal, 0 minutes, exit 0"}));
    EXPECT_EQ(system.dir.Read("EXITINFO.BBS"), system.exitInfo);
  }
}

TEST(DoorRunTest, RemoteRunEndsWithTheColourResetAndExitInfoUnchanged) {
  // The lower-case variable name, where HERALDIX is absent or empty, and a
  // file of another case are found too.
  for (bool emptyUpper : {false, true}) {
    SCOPED_TRACE(emptyUpper ? "HERALDIX empty" : "HERALDIX absent");
    DemoSystem system;
    std::filesystem::rename(system.dir / "EXITINFO.BBS", system.dir / "exitinfo.bbs");
    DoorRun::Options options = system.Run({"1", "2400", "30", "1"});
    options.Env = {{"Heraldix", system.dir.Path().string()}};
    if (emptyUpper) options.Env.push_back({"HERALDIX", ""});
    DoorRun door(options);
    EXPECT_EQ(door.Wait(), 0);
    EXPECT_EQ(door.Messages(), "");
    std::string received = door.Received();
    ASSERT_GE(received.size(), 4u);
    EXPECT_EQ(received.substr(received.size() - 4), "\x1b[0m");
    EXPECT_EQ(system.dir.Read("exitinfo.bbs"), system.exitInfo);
  }
}

TEST(DoorRunTest, RestTimeZeroGivesTheTimeLimitTextToTheCaller) {
  // The time limit strikes at the first character of the frame: the message
  // is all the caller gets (and an ANSI caller's colour reset).
  for (bool ansi : {true, false}) {
    SCOPED_TRACE(ansi ? "ANSI" : "ASCII");
    DemoSystem system;
    system.exitInfo = MakeExitInfo({.Ansi = ansi});
    system.dir.Write("EXITINFO.BBS", system.exitInfo);
    DoorRun door(system.Run({"1", "2400", "0", "1"}));
    EXPECT_EQ(door.Wait(), 0);
    EXPECT_EQ(door.Received(), ansi ? "\x1b[2J\x1b[H\x1b[1;31mTime limit exceed... \n\r\x1b[0m" : "Time limit exceed... \n\r");
    EXPECT_EQ(system.dir.Read("EXITINFO.BBS"), system.exitInfo);  // the adjustment is 0
  }
}

TEST(DoorRunTest, ScreenLengthIsClampedAndShortenedByThree) {
  // The frame's bottom row is drawn at the shortened length plus two.
  struct Case {
    uint16_t lines;
    int frameRow;
  };
  for (const Case& c : {Case{13, 12}, Case{24, 23}, Case{50, 23}}) {
    SCOPED_TRACE(c.lines);
    DemoSystem system;
    system.exitInfo = MakeExitInfo({.ScreenLength = c.lines});
    system.dir.Write("EXITINFO.BBS", system.exitInfo);
    DoorRun door(system.Run({"1", "2400", "30", "1"}));
    EXPECT_EQ(door.Wait(), 0);
    std::string received = door.Received();
    EXPECT_NE(received.find("\x1b[" + std::to_string(c.frameRow) + ";1H"), std::string::npos);
  }
}

TEST(DoorRunTest, CallerOnStandardInputAndOutput) {
  DemoSystem system;
  DoorRun::Options options = system.Run({"1", "2400", "0", "1"});
  options.CallerOnStdio = true;
  DoorRun door(options);
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_EQ(door.Received().substr(door.Received().find("\x1b[2J")),
            "\x1b[2J\x1b[H\x1b[1;31mTime limit exceed... \n\r\x1b[0m");
  // Standard error is apart from the caller's line here: the call log goes there.
  EXPECT_EQ(door.Messages(), "");
  EXPECT_EQ(door.CallLog(),
            (std::vector<std::string>{"node 1 call start: caller \"Ada Marlow\", line stdio, charset cp437, 0 minutes left",
                                      "node 1 call end: time limit, 0 minutes, exit 0"}));
}

TEST(DoorRunTest, TelnetCallerIsOfferedCharacterModeAndGets255Doubled) {
  DemoSystem system;
  DoorRun::Options options = system.Run({"1", "2400", "0", "1"});
  options.Env.push_back({"HX_TELNET", "1"});
  DoorRun door(options);
  EXPECT_EQ(door.Wait(), 0);
  std::string received = door.Received();
  // IAC WILL ECHO, IAC WILL SGA first, then the time-limit text.
  EXPECT_EQ(received.substr(0, 6), "\xFF\xFB\x01\xFF\xFB\x03");
  EXPECT_NE(received.find("Time limit exceed"), std::string::npos);
}

}  // namespace
