// The call log of the real door: a line on standard error when a call
// starts and one when it ends, saying how. The caller waits at the Pause of
// the birthday list; each case ends the call its own way.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "door_run.h"
#include "scratch_directory.h"
#include "tmux.h"

namespace {

const std::string kStart = "node 1 call start: caller \"Ada Marlow\", line fd:3, charset cp437, 30 minutes left";

struct LogSystem {
  ScratchDirectory dir;
  LogSystem() {
    dir.Write("EXITINFO.BBS", MakeExitInfo());
    WriteBirthdayPauseSystem(dir);
  }
  DoorRun::Options Run(std::vector<std::pair<std::string, std::string>> env = {}) const {
    env.push_back({"HERALDIX", dir.Path().string()});
    return {.Args = {"1", "2400", "30", "1"}, .Env = env, .WorkDir = dir.Path().string()};
  }
};

TEST(CallLog, TwoLinesSayWhoCalledAndHowTheCallEnded) {
  struct Case {
    const char* name;
    std::function<void(DoorRun::Options&)> arrange;
    std::function<void(DoorRun&, TmuxSession&)> end;  // at the Pause
    std::string start;
    std::string ended;  // the end line up to its minutes
  };
  const Case kCases[] = {
      {"the caller answers: a normal end", {}, [](DoorRun& door, TmuxSession&) { door.Send("\r"); }, kStart,
       "node 1 call end: normal, "},
      {"the sysop's Alt-H", {}, [](DoorRun&, TmuxSession& console) { console.SendKeys({"M-h"}); }, kStart,
       "node 1 call end: sysop hang-up, "},
      {"the time limit", [](DoorRun::Options& o) { o.Args[2] = "0"; }, {},
       "node 1 call start: caller \"Ada Marlow\", line fd:3, charset cp437, 0 minutes left",
       "node 1 call end: time limit, "},
      // A minute of the door's in two seconds: a minute without a key ends the call.
      {"the idle limit",
       [](DoorRun::Options& o) {
         o.Env.push_back({"HX_IDLE_MINUTES", "1"});
         o.FakeTime = "2026-07-07 14:30:05 x30";
       },
       {}, kStart, "node 1 call end: idle limit, "},
      {"a telnet caller on a UTF-8 terminal, gone",
       [](DoorRun::Options& o) { o.Env.insert(o.Env.end(), {{"HX_TELNET", "1"}, {"HX_CHARSET", "utf-8"}}); },
       [](DoorRun& door, TmuxSession&) { door.HangUp(); },
       "node 1 call start: caller \"Ada Marlow\", line fd:3 telnet, charset utf-8, 30 minutes left",
       "node 1 call end: caller gone, "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    LogSystem system;
    TmuxSession console("exec sleep 600");
    DoorRun::Options options =
        system.Run({{"HX_CONSOLE", console.Format("#{pane_tty}")}, {"TERM", "tmux-256color"}});
    if (c.arrange) c.arrange(options);
    DoorRun door(options);
    if (c.end) {
      ASSERT_TRUE(door.WaitFor("Pause")) << door.Received() << door.Stderr();
      c.end(door, console);
    }
    EXPECT_EQ(door.Wait(), 0);
    const std::vector<std::string> log = door.CallLog();
    ASSERT_EQ(log.size(), 2u) << door.Stderr();
    EXPECT_EQ(log[0], c.start);
    EXPECT_TRUE(log[1].starts_with(c.ended)) << log[1];
    EXPECT_TRUE(log[1].ends_with(" minutes, exit 0") || log[1].ends_with(" 1 minute, exit 0")) << log[1];
    EXPECT_EQ(door.Messages(), "");
  }
}

// A line's head is the date and time, then the node: the lines of one node
// or one day are found with grep.
TEST(CallLog, EachLineBeginsWithTheTimeAndTheNode) {
  LogSystem system;
  DoorRun::Options options = system.Run();
  options.Args = {"1", "2400", "0", "7"};
  options.FakeTime = "2026-07-07 14:30:05";
  DoorRun door(options);
  EXPECT_EQ(door.Wait(), 0);
  const std::string err = door.Stderr();
  EXPECT_TRUE(err.starts_with("Heraldix: 2026-07-07 14:30:0")) << err;
  EXPECT_NE(err.find(" node 7 call start: "), std::string::npos) << err;
  EXPECT_NE(err.find("\nHeraldix: 2026-07-07 14:30:0"), std::string::npos) << err;
  EXPECT_NE(err.find(" node 7 call end: time limit, 0 minutes, exit 0\n"), std::string::npos) << err;
}

// Standard error the caller's own line (a host's pty on standard input,
// output and error): nothing of the log reaches the caller, and an error's
// reasons do not either.
TEST(CallLog, NothingGoesToTheCallersLine) {
  for (bool error : {false, true}) {
    SCOPED_TRACE(error ? "an error" : "a call");
    LogSystem system;
    if (error) std::filesystem::remove(system.dir / "BIRTH.DAT");
    DoorRun::Options options = system.Run();
    options.CallerOnStdio = options.StderrOnLine = true;
    DoorRun door(options);
    if (!error) {
      ASSERT_TRUE(door.WaitFor("Pause")) << door.Received();
      door.Send("\r");
    }
    EXPECT_EQ(door.Wait(), error ? 1 : 0);
    EXPECT_EQ(door.Received().find("Heraldix: "), std::string::npos) << door.Received();
    EXPECT_EQ(door.Received().find("call "), std::string::npos) << door.Received();
    EXPECT_EQ(door.Received().find("BIRTH.DAT"), std::string::npos) << door.Received();
    EXPECT_EQ(door.Stderr(), "");
  }
}

}  // namespace
