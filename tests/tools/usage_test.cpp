// The companions' command lines as a sysop meets them: -h and --help give the
// usage on standard output and end with 0, an option the program does not
// know gives the usage on standard error and ends with 2, and each man page
// names every option its program's usage lists.
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "hx_version.h"
#include "scratch_directory.h"
#include "tool_run.h"

namespace {

const char* const kCompanions[] = {"HxSetup", "HxYester", "HxQuotes", "HxBirthdays", "HxDropFile", "HxNews", "HxWatch"};

// Run where HERALDIX names a system whose configuration is missing, so a
// word taken for a file name would end in that file's error, not in usage.
ToolResult RunProgram(const ScratchDirectory& dir, const std::string& program, std::vector<std::string> args) {
  return RunTool({HX_BIN_DIR "/" + program, std::move(args), dir.Path().string(),
                  {{"HERALDIX", dir.Path().string()}, {"FD", dir.Path().string()}, {"HX_CONSOLE", "none"}}});
}

TEST(Usage, HelpOnStandardOutputAndUnknownOptionsOnStandardError) {
  ScratchDirectory dir;
  for (const char* program : kCompanions) {
    SCOPED_TRACE(program);
    const std::string head = std::string("Usage: ") + program + " ";
    ToolResult help = RunProgram(dir, program, {"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_TRUE(help.Out.starts_with(head)) << help.Out;
    EXPECT_NE(help.Out.find("-h, --help"), std::string::npos) << help.Out;
    EXPECT_EQ(help.Err, "");
    ToolResult shortHelp = RunProgram(dir, program, {"-h"});
    EXPECT_EQ(shortHelp.ExitCode, 0);
    EXPECT_EQ(shortHelp.Out, help.Out);

    for (const char* unknown : {"--frobnicate", "-Z"}) {
      ToolResult r = RunProgram(dir, program, {unknown, "file"});
      EXPECT_EQ(r.ExitCode, 2) << unknown;
      EXPECT_EQ(r.Out, "");
      EXPECT_EQ(r.Err, std::string(program) + ": unknown option \"" + unknown + "\"\n" + help.Out);
    }
    // Past "--" a word is an operand even when it starts with a dash.
    ToolResult operand = RunProgram(dir, program, {"--", "-Z"});
    EXPECT_EQ(operand.Err.find("unknown option"), std::string::npos) << operand.Err;
  }
}

// --version, for every program: its name and the project's version on one
// line, before anything else is looked at (no HERALDIX here, no terminal).
TEST(Usage, EveryProgramTellsItsVersion) {
  ScratchDirectory dir;
  for (const char* program :
       {"Heraldix", "HxSetup", "HxYester", "HxQuotes", "HxBirthdays", "HxDropFile", "HxNews", "HxWatch"}) {
    SCOPED_TRACE(program);
    const ToolResult r = RunTool({HX_BIN_DIR "/" + std::string(program), {"--version"}, dir.Path().string(),
                                  {{"HERALDIX", ""}, {"Heraldix", ""}, {"HX_CONSOLE", "none"}}});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Out, std::string(program) + " " HX_VERSION "\n");
    EXPECT_EQ(r.Err, "");
  }
}

// The door's own help: its arguments and every environment variable it
// reads, on standard output, before HERALDIX is looked at; in front of a
// BBS's numbers too.
TEST(Usage, TheDoorAnswersHelpBeforeAnythingElse) {
  ScratchDirectory dir;
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"-h"}, {"1", "2400", "30", "1", "--help"}}) {
    SCOPED_TRACE(args.back() + " of " + std::to_string(args.size()));
    const ToolResult r = RunTool({HX_BIN_DIR "/Heraldix", args, dir.Path().string(),
                                  {{"HERALDIX", ""}, {"Heraldix", ""}, {"HX_CONSOLE", "none"}}});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Err, "");
    EXPECT_TRUE(r.Out.starts_with("Usage: Heraldix Port Baud RestTime Node [Language.Cfg]\n")) << r.Out;
    for (const char* name : {"Port", "Baud", "RestTime", "Node", "Language.Cfg", "--version", "HERALDIX", "FD",
                             "HX_LINE", "HX_TELNET", "HX_CHARSET", "HX_CONSOLE", "TERM", "HX_IDLE_MINUTES",
                             "HX_RUNDIR", "XDG_RUNTIME_DIR", "HX_DRIVE_", "COMSPEC", "SHELL"}) {
      EXPECT_NE(r.Out.find(name), std::string::npos) << name;
    }
  }
  // A bad number still gets the usage error of the DOS door.
  const ToolResult bad = RunTool({HX_BIN_DIR "/Heraldix", {"1", "2400", "thirty", "1"}, dir.Path().string(),
                                  {{"HERALDIX", dir.Path().string()}, {"HX_CONSOLE", "none"}}});
  EXPECT_EQ(bad.ExitCode, 1);
  EXPECT_TRUE(bad.Err.starts_with("Usage: Heraldix.Exe Port Baud RestTime Node [Language.Cfg]\n")) << bad.Err;
}

TEST(Usage, ManPagesNameEveryOptionOfTheirProgram) {
  ScratchDirectory dir;
  const std::regex option(R"((^|[ ,])(--?[a-z][a-z0-9-]*))");
  for (const char* program : kCompanions) {
    SCOPED_TRACE(program);
    const std::string usage = RunProgram(dir, program, {"--help"}).Out;
    ToolResult page = RunTool({"man", {"-l", std::string(HX_SOURCE_DIR "/man/") + program + ".1"}, ".",
                               {{"MANWIDTH", "200"}, {"LC_ALL", "C"}, {"MAN_KEEP_FORMATTING", ""}}});
    ASSERT_EQ(page.ExitCode, 0) << page.Err;
    std::set<std::string> options;
    for (std::sregex_iterator it(usage.begin(), usage.end(), option), end; it != end; ++it)
      options.insert((*it)[2]);
    EXPECT_FALSE(options.empty());
    for (const std::string& name : options) {
      if (name == "-h" || name == "--help") continue;
      const std::regex named("(^|[^a-z-])" + name + "($|[^a-z-])");
      EXPECT_TRUE(std::regex_search(page.Out, named)) << program << "(1) does not name " << name;
    }
    EXPECT_NE(page.Out.find("--help"), std::string::npos) << program << "(1) does not name --help";
  }
}

}  // namespace
