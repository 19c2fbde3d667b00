// The real door waiting at a prompt (the Pause of the birthday list) when
// the call ends, and a telnet caller at the same prompt.
#include <sys/stat.h>
#include <utime.h>

#include <csignal>
#include <string>

#include "bulletin_records.h"
#include "door_run.h"
#include "scratch_directory.h"
#include "gtest/gtest.h"

namespace {

using namespace std::string_literals;

// An ASCII caller; the birthday list of one name and its Pause are all the
// door shows, so "Pause " is the door waiting for a key.
struct WaitingSystem {
  ScratchDirectory dir;
  std::string exitInfo;
  explicit WaitingSystem(std::string_view name = "Ned Quill", bool ansi = false)
      : exitInfo(MakeExitInfo({.Ansi = ansi})) {
    dir.Write("EXITINFO.BBS", exitInfo);
    WriteBirthdayPauseSystem(dir, name);
    // An old time stamp shows whether the door wrote the file back.
    utimbuf old{946684800, 946684800};
    utime((dir / "EXITINFO.BBS").c_str(), &old);
  }
  DoorRun::Options Run(std::vector<std::pair<std::string, std::string>> env = {}) const {
    env.push_back({"HERALDIX", dir.Path().string()});
    return {.Args = {"1", "2400", "30", "1"}, .Env = env, .WorkDir = dir.Path().string()};
  }
  bool WrittenBack() const {
    struct stat st {};
    stat((dir / "EXITINFO.BBS").c_str(), &st);
    return st.st_mtime != 946684800 && dir.Read("EXITINFO.BBS") == exitInfo;
  }
};

struct EndCase {
  const char* name;
  void (*end)(DoorRun&);
  const char* logged;  // how the call log says it ended
};

const EndCase kEndCases[] = {
    {"CallerHangsUp", [](DoorRun& door) { door.HangUp(); }, "caller gone"},
    {"Hangup", [](DoorRun& door) { door.Signal(SIGHUP); }, "caller gone"},
    {"Terminate", [](DoorRun& door) { door.Signal(SIGTERM); }, "signal"},
};

class CallEndsWhileWaiting : public ::testing::TestWithParam<EndCase> {};

TEST_P(CallEndsWhileWaiting, ExitZeroAndExitInfoWrittenBack) {
  WaitingSystem system;
  DoorRun door(system.Run());
  ASSERT_TRUE(door.WaitFor("Pause ")) << door.Received();
  GetParam().end(door);
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_TRUE(system.WrittenBack());
  EXPECT_EQ(door.Messages(), "");
  EXPECT_EQ(door.CallLog(),
            (std::vector<std::string>{"node 1 call start: caller \"Ada Marlow\", line fd:3, charset cp437, 30 minutes left",
                                      std::string("node 1 call end: ") + GetParam().logged + ", 0 minutes, exit 0"}));
}

INSTANTIATE_TEST_SUITE_P(Door, CallEndsWhileWaiting, ::testing::ValuesIn(kEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The same ends while the door waits for the answer of an ANSI caller's
// terminal to HX_CHARSET=auto's question: a lost carrier, before the frame.
class CallEndsDuringTheCharsetProbe : public ::testing::TestWithParam<EndCase> {};

TEST_P(CallEndsDuringTheCharsetProbe, ExitZeroAndExitInfoWrittenBack) {
  WaitingSystem system("Ned Quill", true);
  DoorRun door(system.Run({{"HX_CHARSET", "auto"}}));
  const std::string probe = "\r\xC3\xA9\x1b[6n\r\x1b[K";
  ASSERT_TRUE(door.WaitFor(probe)) << door.Received();
  GetParam().end(door);
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_TRUE(system.WrittenBack());
  EXPECT_EQ(door.Received(), probe);
  // Without an answer the line stays code page 437, and the log says so.
  EXPECT_EQ(door.Messages(), "");
  EXPECT_EQ(door.CallLog(),
            (std::vector<std::string>{"node 1 call start: caller \"Ada Marlow\", line fd:3, charset cp437, 30 minutes left",
                                      std::string("node 1 call end: ") + GetParam().logged + ", 0 minutes, exit 0"}));
}

INSTANTIATE_TEST_SUITE_P(Door, CallEndsDuringTheCharsetProbe, ::testing::ValuesIn(kEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What the caller receives from the door when it answers the Pause with
// `answer`; the run must end normally.
std::string CallerSees(bool telnet, const std::string& answer) {
  WaitingSystem system("Ned\xFFQuill");  // a name with byte 255 in it
  DoorRun door(system.Run(telnet ? std::vector<std::pair<std::string, std::string>>{{"HX_TELNET", "1"}}
                                 : std::vector<std::pair<std::string, std::string>>{}));
  EXPECT_TRUE(door.WaitFor("Pause "));
  door.Send(answer);
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_TRUE(system.WrittenBack());
  return door.Received();
}

void Erase(std::string& text, const std::string& part) {
  for (size_t at; (at = text.find(part)) != std::string::npos;) text.erase(at, part.size());
}

TEST(TelnetCallerWhileWaiting, SameRunAsACleanCallerAnd255Doubled) {
  std::string clean = CallerSees(false, "\r");
  // Negotiations, a sub-negotiation, IAC IAC (a 255 the Pause ignores) and CR NUL.
  std::string telnet = CallerSees(true, "\xFF\xFB\x18\xFF\xFA\x18\x00xterm\xFF\xF0\xFF\xFF\r\x00"s);
  ASSERT_NE(clean.find("Ned\xFFQuill"), std::string::npos);
  ASSERT_NE(telnet.find("Ned\xFF\xFFQuill"), std::string::npos);
  // The door's offer of character mode, its refusal of the terminal type,
  // and the doubled 255 are all that tell the two apart.
  EXPECT_EQ(telnet.rfind("\xFF\xFB\x01\xFF\xFB\x03", 0), 0u);
  Erase(telnet, "\xFF\xFB\x01\xFF\xFB\x03");
  Erase(telnet, "\xFF\xFE\x18");
  Erase(telnet, "\xFF\xFF");
  Erase(clean, "\xFF");
  EXPECT_EQ(telnet, clean);
}

}  // namespace
