// What the tools make, shown by the real door to a caller on a socket: the
// compiled quotes read back through the door's own quote reader, and the
// EXITINFO.BBS of each drop-file kind giving the door the right caller and
// the right mode.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "door_run.h"
#include "prompts.h"
#include "scratch_directory.h"
#include "tool_run.h"

namespace fs = std::filesystem;

namespace {

// A system directory for the door: the configuration with a change, an
// empty birthday list, no mailer step.
template <typename Change>
void MakeSystem(const ScratchDirectory& system, Change change) {
  system.Write("Heraldix.Cfg", MakeConfig([&](ConfigRecord& config) {
                 config.InboundOn = 0;
                 config.NewsOn = 0;
                 change(config);
               }));
  if (!fs::exists(system.Path() / "BIRTH.DAT")) system.Write("BIRTH.DAT", "");
}

TEST(ToolsThroughTheDoor, EveryCompiledQuoteReadsBackAsWritten) {
  struct Quote {
    std::vector<std::string> Lines;  // as the caller receives them (CP437)
    std::string Author;
  };
  const std::vector<Quote> quotes = {
      {{"The sea is calm tonight;", "        the tide is full."}, "-- A. Poet"},
      {{"Two lines follow:", "", "Inside kept."}, ""},
      {{"Caf\x82 au lait \xB0\xB1\xB2"}, "-- \x8E" "dith"},
      {{std::string(80, 'x')}, "-- the last one"},
  };
  ScratchDirectory system;
  system.Write("quotes.txt",
               "%\nThe sea is calm tonight;\n\tthe tide is full.\n\n  -- A. Poet\n%\n"
               "Two lines follow:\n\nInside kept.\n%\n"
               "Caf\xC3\xA9 au lait \xE2\x96\x91\xE2\x96\x92\xE2\x96\x93\n\t\t-- \xC3\x84" "dith\n%\n" +
                   std::string(80, 'x') + "\n-- the last one\n");
  ToolResult made = RunTool({HX_BIN_DIR "/HxQuotes", {"-d", system.Path().string(), "quotes.txt"},
                             system.Path().string()});
  ASSERT_EQ(made.ExitCode, 0) << made.Err;
  const std::string text = system.Read("TEXT.DAT");
  ASSERT_EQ(text.size(), quotes.size() * 87);

  for (size_t i = 0; i < quotes.size(); ++i) {
    SCOPED_TRACE("quote " + std::to_string(i + 1));
    // TEXT.DAT of that quote alone, so the door's pick is this one; LINE.DAT whole.
    system.Write("TEXT.DAT", text.substr(i * 87, 87));
    MakeSystem(system, [](ConfigRecord& config) { config.BirthdayOn = 0; });
    ExitInfoFields caller;
    caller.Ansi = false;
    system.Write("node/EXITINFO.BBS", MakeExitInfo(caller));
    DoorRun door({.Args = {"1", "38400", "30", "1"}, .Env = {{"HERALDIX", system.Path().string()}},
                  .WorkDir = system / "node"});
    ASSERT_TRUE(door.WaitFor("Pause")) << door.Received() << door.Stderr();
    std::string shown;
    for (const std::string& line : quotes[i].Lines) shown += line + "\n\r";
    shown += "\n\r" + quotes[i].Author + "\n\r";
    EXPECT_NE(door.Received().find("\n\r\n\r" + shown), std::string::npos) << door.Received();
    EXPECT_EQ(AnswerEveryPrompt(door), 0);
  }
}

TEST(ToolsThroughTheDoor, EachDropFileKindGivesTheCallerAndTheMode) {
  struct Case {
    const char* fileName;
    std::string source;
    bool ansi;
  } cases[] = {
      {"door32.sys", "2\r\n3\r\n38400\r\nBBS\r\n1\r\nJos\x82 Mar\xA1" "a\r\njm\r\n20\r\n30\r\n1\r\n1\r\n", true},
      // Today's Linux BBS software writes the name in UTF-8: the door sees CP437.
      {"DOOR32.SYS", "2\r\n3\r\n38400\r\nBBS\r\n1\r\nJos\xC3\xA9 Mar\xC3\xAD" "a\r\njm\r\n20\r\n30\r\n1\r\n1\r\n", true},
      {"DOOR.SYS",
       "COM1:\n38400\n8\n1\n38400\nY\nN\nY\nY\nJos\x82 Mar\xA1" "a\nTown\n1\n2\n\n20\n3\n05-15-26\n1800\n30\nNG\n22\n",
       false},
      {"DORINFO1.DEF", "BBS\nMorgan\nReyes\nCOM1\n38400 BAUD,N,8,1\n0\nJos\x82\nMar\xA1" "a\nTown\n1\n20\n30\n-1\n",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName);
    ScratchDirectory system;
    system.Write("txt/HXBIRTH.ANS", "\x1b[1;33mANSI greeting for you\x1b[0m");
    system.Write("txt/HXBIRTH.ASC", "ASCII greeting for you");
    // The list holds the caller's name exactly; only that name shows the greeting.
    std::string record(265, '\0');
    record[0] = 8;
    record.replace(1, 8, "05-17-88");
    const std::string name = "Jos\x82 Mar\xA1" "a";
    record[9] = static_cast<char>(name.size());
    record.replace(10, name.size(), name);
    system.Write("BIRTH.DAT", record);
    MakeSystem(system, [&](ConfigRecord& config) {
      config.QuoteOn = 0;
      config.TxtFilesDir = (system.Path() / "txt").string() + "/";
    });
    system.Write(std::string("node/") + c.fileName, c.source);
    ToolResult made = RunTool({HX_BIN_DIR "/HxDropFile", {c.fileName}, system / "node"});
    ASSERT_EQ(made.ExitCode, 0) << made.Err;

    DoorRun door({.Args = {"1", "38400", "30", "1"}, .Env = {{"HERALDIX", system.Path().string()}},
                  .WorkDir = system / "node"});
    ASSERT_TRUE(door.WaitFor("Pause")) << door.Received() << door.Stderr();
    EXPECT_EQ(AnswerEveryPrompt(door), 0) << door.Stderr();
    const std::string& received = door.Received();
    EXPECT_NE(received.find(name), std::string::npos);
    EXPECT_NE(received.find(c.ansi ? "ANSI greeting for you" : "ASCII greeting for you"), std::string::npos)
        << received;
    EXPECT_EQ(received.find("\x1b[") != std::string::npos, c.ansi);
  }
}

}  // namespace
