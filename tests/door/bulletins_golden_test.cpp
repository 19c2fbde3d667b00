// The door end to end, as the caller receives it byte for byte: the frame,
// the date line, the quote, the birthday list with its page break and the
// greeting screen, two news items with codes and a page break, both prompt
// kinds, the stop key and No. The expected bytes are the scripts in
// fixtures/bulletins, written from the screen rules.
#include <gtest/gtest.h>

#include <utility>

#include "bulletin_system.h"

namespace {

// HX_CHARSET=auto asks an ANSI caller's terminal first.
const std::string Probe = "\r\xC3\xA9\x1b[6n\r\x1b[K";

// Plays the caller of a script: at each key point everything so far must
// have arrived, exactly; at the end the door has ended with exit code 0.
// With a probe, the caller first waits for it and sends answer (if any);
// keys the answer holds besides a cursor report stand for the first keys
// of the script.
void PlayScript(DoorRun& door, std::string_view script, bool utf8 = false, std::string_view probe = "",
                std::string_view answer = "", bool answerHasFirstKeys = false) {
  std::string expected(probe);
  if (!probe.empty()) {
    ASSERT_TRUE(door.WaitFor(probe)) << Escaped(door.Received());
    door.Send(answer);
  }
  bool first = true;
  for (const ScriptStep& step : LoadScript(script)) {
    expected += utf8 ? ScriptAsUtf8(step.Expect) : step.Expect;
    if (step.Keys.empty()) break;
    // Keys typed ahead: the door does not stop here.
    if (std::exchange(first, false) && answerHasFirstKeys) continue;
    door.WaitFor(expected);
    ASSERT_TRUE(door.Received() == expected) << FirstDifference(door.Received(), expected);
    door.Send(step.Keys);
  }
  ASSERT_EQ(door.Wait(), 0) << door.Stderr();
  EXPECT_TRUE(door.Received() == expected) << FirstDifference(door.Received(), expected);
}

TEST(BulletinGolden, CallerRuns) {
  struct Case { const char* script; bool ansi; };
  const Case kCases[] = {
      {"ansi_full.script", true},
      {"ansi_stop.script", true},
      {"ansi_no.script", true},
      {"plain_full.script", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.script);
    BulletinSystem system;
    system.Caller.Ansi = c.ansi;
    system.Write();
    DoorRun door(system.Options());
    ASSERT_TRUE(door.Started());
    PlayScript(door, c.script);
  }
}

// The caller's character set: code page 437 named gives today's bytes,
// UTF-8 the same screens in UTF-8; auto asks an ANSI caller's terminal and
// takes its answer (a cursor report after "é": column 2 is UTF-8, 3 is code
// page 437, none within a second is code page 437), never as a key, and
// keeps the keys typed meanwhile; an ASCII caller is not asked.
TEST(BulletinGolden, CallerCharsets) {
  struct Case {
    const char* name;
    const char* script;
    bool ansi;
    const char* charset;
    bool utf8;
    std::string_view answer;
    bool answerHasFirstKeys = false;
  };
  const Case kCases[] = {
      {"cp437 named", "ansi_full.script", true, "cp437", false, ""},
      {"utf-8", "ansi_full.script", true, "utf-8", true, ""},
      {"utf-8, ASCII caller", "plain_full.script", false, "UTF8", true, ""},
      {"auto, a UTF-8 answer", "ansi_full.script", true, "auto", true, "\x1b[24;2R"},
      {"auto, a code page 437 answer", "ansi_full.script", true, "auto", false, "\x1b[1;3R"},
      {"auto, no answer", "ansi_stop.script", true, "auto", false, ""},
      {"auto, keys around the answer", "ansi_full.script", true, "auto", true, "w\x1b[7;2R5", true},
      {"auto, ASCII caller", "plain_full.script", false, "auto", false, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    BulletinSystem system;
    system.Caller.Ansi = c.ansi;
    system.ExtraEnv = {{"HX_CHARSET", c.charset}};
    system.Write();
    DoorRun door(system.Options());
    ASSERT_TRUE(door.Started());
    const bool asked = std::string_view(c.charset) == "auto" && c.ansi;
    PlayScript(door, c.script, c.utf8, asked ? Probe : "", c.answer, c.answerHasFirstKeys);
  }
}

TEST(BulletinGolden, UnknownCharsetIsNamedAndEndsTheDoor) {
  BulletinSystem system;
  system.ExtraEnv = {{"HX_CHARSET", "latin1"}};
  system.Write();
  DoorRun door(system.Options());
  EXPECT_EQ(door.Wait(), 1);
  EXPECT_NE(door.Stderr().find("HX_CHARSET latin1 is none of cp437, utf-8 and auto"), std::string::npos)
      << door.Stderr();
  EXPECT_EQ(door.Received(), "");
}

}  // namespace
