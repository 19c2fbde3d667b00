// What `cmake --install` (and ./run install PREFIX) puts in place: the
// programs in bin/ and a section-1 page for each, which man renders
// without a warning.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "scratch_directory.h"
#include "tool_run.h"

namespace {

const char* const kPrograms[] = {"Heraldix", "HxSetup", "HxYester", "HxQuotes", "HxBirthdays", "HxDropFile", "HxNews", "HxWatch"};

TEST(Install, PutsEachProgramAndItsPageInPlace) {
  ScratchDirectory prefix;
  const std::string buildDir = std::filesystem::path(HX_BIN_DIR).parent_path().string();
  ToolResult r = RunTool({"cmake", {"--install", buildDir, "--prefix", prefix.Path().string()}});
  ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    const auto page = prefix.Path() / "share/man/man1" / (std::string(program) + ".1");
    EXPECT_TRUE(std::filesystem::exists(page));
    // A program not built in this tree yet cannot be installed from it.
    if (std::filesystem::exists(std::string(HX_BIN_DIR "/") + program)) {
      EXPECT_TRUE(std::filesystem::exists(prefix.Path() / "bin" / program));
    }
    // man finds the installed page by name, through MANPATH.
    r = RunTool({"man", {"--warnings", program}, ".",
                 {{"MANPATH", (prefix.Path() / "share/man").string()}, {"MANWIDTH", "80"}}});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    EXPECT_NE(r.Out.find("EXIT STATUS"), std::string::npos);
    EXPECT_NE(r.Out.find("EXAMPLES"), std::string::npos);
  }
}

TEST(Install, EveryPageRendersWithoutWarnings) {
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    ToolResult r = RunTool({"man", {"--warnings", "-l", std::string(HX_SOURCE_DIR "/man/") + program + ".1"},
                            ".", {{"MANWIDTH", "80"}}});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Err, "");
    for (const char* section : {"SYNOPSIS", "ENVIRONMENT", "FILES", "EXIT STATUS", "EXAMPLES"})
      EXPECT_NE(r.Out.find(section), std::string::npos) << section;
  }
}

}  // namespace
