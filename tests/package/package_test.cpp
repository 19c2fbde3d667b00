// The Debian package as ./run package makes it: packaging/make-deb on this
// build, unpacked with dpkg-deb -x into a scratch directory (nothing is
// installed on the machine), each program started from where the package
// puts it, each man page rendered, and lintian, Debian's package checker,
// finding neither an error nor a warning.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scratch_directory.h"
#include "tool_run.h"

namespace fs = std::filesystem;

namespace {

class Package : public testing::Test {
 protected:
  // One package for the whole suite: making it takes seconds.
  static void SetUpTestSuite() {
    scratch_ = std::make_unique<ScratchDirectory>();
    const std::string build = fs::path(HX_BIN_DIR).parent_path().string();
    made_ = RunTool({HX_SOURCE_DIR "/packaging/make-deb", {build, scratch_->Path().string()}});
    deb_ = made_.Out.substr(0, made_.Out.find('\n'));
    if (made_.ExitCode == 0) {
      root_ = scratch_->Path() / "root";
      unpacked_ = RunTool({"dpkg-deb", {"-x", deb_, root_.string()}});
    }
  }
  static void TearDownTestSuite() { scratch_.reset(); }

  void SetUp() override {
    ASSERT_EQ(made_.ExitCode, 0) << made_.Out << made_.Err;
    ASSERT_EQ(unpacked_.ExitCode, 0) << unpacked_.Err;
  }

  static std::set<std::string> Names(const fs::path& directory, const std::string& suffix) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
      std::string name = entry.path().filename().string();
      if (name.ends_with(suffix)) names.insert(name.substr(0, name.size() - suffix.size()));
    }
    return names;
  }

  static std::string Field(const std::string& name) {
    ToolResult r = RunTool({"dpkg-deb", {"-f", deb_, name}});
    return r.Out.substr(0, r.Out.find_last_not_of('\n') + 1);
  }

  static inline std::unique_ptr<ScratchDirectory> scratch_;
  static inline ToolResult made_, unpacked_;
  static inline std::string deb_;
  static inline fs::path root_;
};

TEST_F(Package, HoldsEveryProgramWithItsPageAndTheDocumentation) {
  const std::set<std::string> programs = Names(root_ / "usr/bin", "");
  for (const char* program : {"Heraldix", "HxSetup", "HxYester", "HxQuotes", "HxBirthdays", "HxDropFile", "HxNews", "HxWatch"})
    EXPECT_TRUE(programs.contains(program)) << program;
  EXPECT_EQ(Names(root_ / "usr/share/man/man1", ".1.gz"), programs);

  const fs::path doc = root_ / "usr/share/doc/heraldix";
  for (const char* file : {"copyright", "changelog.gz", "README.md.gz", "docs/runtime.md.gz",
                           "examples/demo.sh", "examples/heraldix/Heraldix.Cfg",
                           "examples/node1/EXITINFO.BBS"})
    EXPECT_TRUE(fs::exists(doc / file)) << file;
  EXPECT_EQ(fs::file_size(doc / "examples/heraldix/Heraldix.Cfg"),
            fs::file_size(HX_SOURCE_DIR "/samples/heraldix/Heraldix.Cfg"));

  EXPECT_EQ(Field("Package"), "heraldix");
  const std::string depends = Field("Depends");
  // The C library and zlib, the door's too (platform/CMakeLists.txt);
  // ncursesw, which the other programs take shared.
  for (const char* package : {"libc6", "zlib1g", "libncursesw6"})
    EXPECT_NE(depends.find(package), std::string::npos) << package << " in " << depends;
  // README's TCP adapter and the demo's telnet caller go through socat.
  EXPECT_EQ(Field("Recommends"), "socat");
}

// The demo from the package's examples: without the programs' directory,
// or with an argument it does not take, it says how to start it from
// where it is (the package has no ./run).
TEST_F(Package, DemoScriptSaysHowToStartItself) {
  const std::string demo = (root_ / "usr/share/doc/heraldix/examples/demo.sh").string();
  const std::string usage = "usage: " + demo + " BIN [--telnet PORT]\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string firstLine;
  };
  const Case kCases[] = {
      {"no argument", {}, ""},
      {"a directory without the door", {root_.string()}, "No Heraldix program in '" + root_.string() + "'.\n"},
      {"an unknown option", {(root_ / "usr/bin").string(), "--bogus"}, "Unknown argument '--bogus'.\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ToolResult r = RunTool({demo, c.args, ".", {{"HX_DEMO_USAGE", ""}}});
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_TRUE(r.Err.starts_with(c.firstLine + usage)) << r.Err;
    EXPECT_EQ(r.Err.find("./run"), std::string::npos) << r.Err;
  }
}

// Each program starts from /usr/bin of the package: its libraries are the
// package's Depends. The door and the programs that read the configuration
// stop at the missing system directory (exit 1); the others print their
// usage (exit 0). A program that cannot start ends with 127.
TEST_F(Package, EachProgramStartsAndEachPageRenders) {
  ScratchDirectory home;
  for (const std::string& program : Names(root_ / "usr/bin", "")) {
    SCOPED_TRACE(program);
    ToolResult r = RunTool({(root_ / "usr/bin" / program).string(), {"--help"}, home.Path().string(),
                            {{"HOME", home.Path().string()}, {"HERALDIX", ""}, {"Heraldix", ""},
                             {"HX_CONSOLE", "none"}}});
    EXPECT_TRUE(r.ExitCode == 0 || r.ExitCode == 1) << r.ExitCode << "\n" << r.Out << r.Err;
    EXPECT_FALSE(r.Out.empty() && r.Err.empty());
    EXPECT_EQ(r.Err.find("error while loading"), std::string::npos) << r.Err;

    const fs::path page = root_ / "usr/share/man/man1" / (program + ".1.gz");
    r = RunTool({"man", {"--warnings", "-l", page.string()}, ".", {{"MANWIDTH", "80"}}});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Err, "");
    EXPECT_NE(r.Out.find("SYNOPSIS"), std::string::npos);
  }
}

TEST_F(Package, LintianFindsNoErrorOrWarning) {
  ToolResult r = RunTool({"lintian", {"--fail-on", "error,warning", "--tag-display-limit", "0", deb_}});
  if (r.ExitCode == 127 && r.Out.empty()) GTEST_SKIP() << "lintian is not installed (Debian's lintian)";
  EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
}

}  // namespace
