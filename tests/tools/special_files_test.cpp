// The tools against files that are not files: an output that is a FIFO or a
// device (a cron job's or a wrapper's mistake) and an input without an end
// (/dev/zero). Each tool must end at once with a word, its old files whole.
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scratch_directory.h"
#include "tool_run.h"

namespace fs = std::filesystem;

namespace {

// A tool that hung would hold the test for ever: each run ends within this.
constexpr unsigned kGenerousSeconds = 60;

std::map<std::string, std::string> RegularFiles(const ScratchDirectory& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir.Path()))
    if (entry.is_regular_file()) files[entry.path().filename().string()] = dir.Read(entry.path().filename().string());
  return files;
}

size_t Entries(const ScratchDirectory& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()));
}

// What every tool needs to get as far as writing, and the old files.
void WriteInputs(const ScratchDirectory& dir) {
  dir.Write("quotes.txt", "One quote.\n-- Someone\n");
  dir.Write("callers.csv", "Ada Lovelace,1990-12-10\n");
  dir.Write("news.src", "{1 May} {News}\nText.\n");
  dir.Write("DOOR32.SYS", "2\r\n3\r\n38400\r\nBBS\r\n1\r\nAda Lovelace\r\nada\r\n20\r\n30\r\n1\r\n1\r\n");
  dir.Write("TEXT.DAT", "old text");
  dir.Write("LINE.DAT", "old lines");
  dir.Write("BIRTH.DAT", "old birthdays");
  dir.Write("EXITINFO.BBS", "old exitinfo");
  dir.Write("News.Txt", "old news");
}

TEST(SpecialFiles, AnOutputThatIsNotARegularFileIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    const char* fifo;       // made a FIFO before the run; nullptr: none
    std::string refused;    // the output the message names
  } cases[] = {
      // LINE.DAT is renamed first: a FIFO at TEXT.DAT must not leave it new.
      {"HxQuotes, TEXT.DAT a FIFO", "HxQuotes", {"-d", ".", "quotes.txt"}, "TEXT.DAT", "TEXT.DAT"},
      {"HxQuotes, LINE.DAT a FIFO", "HxQuotes", {"-d", ".", "quotes.txt"}, "LINE.DAT", "LINE.DAT"},
      {"HxBirthdays, BIRTH.DAT a FIFO", "HxBirthdays", {"-d", ".", "--scope", "year", "callers.csv"}, "BIRTH.DAT",
       "BIRTH.DAT"},
      {"HxDropFile, EXITINFO.BBS a FIFO", "HxDropFile", {"DOOR32.SYS"}, "EXITINFO.BBS", "EXITINFO.BBS"},
      {"HxDropFile, -o a FIFO", "HxDropFile", {"-o", "node.bbs", "DOOR32.SYS"}, "node.bbs", "node.bbs"},
      {"HxDropFile, -o a device", "HxDropFile", {"-o", "/dev/null", "DOOR32.SYS"}, nullptr, "/dev/null"},
      {"HxNews, News.Txt a FIFO", "HxNews", {"-d", ".", "news.src"}, "News.Txt", "News.Txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    WriteInputs(dir);
    if (c.fifo) {
      fs::remove(dir.Path() / c.fifo);
      ASSERT_EQ(mkfifo((dir.Path() / c.fifo).c_str(), 0644), 0);
    }
    const auto before = RegularFiles(dir);
    const size_t entries = Entries(dir);
    ToolRun run{HX_BIN_DIR "/" + c.program, c.args, dir.Path().string()};
    run.TimeoutSeconds = kGenerousSeconds;
    const ToolResult r = RunTool(run);
    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    const std::string kind = c.fifo ? "a FIFO" : "a device";
    EXPECT_NE(r.Err.find(c.refused + " is " + kind + ", not a regular file; nothing written"), std::string::npos)
        << r.Err;
    EXPECT_EQ(RegularFiles(dir), before);
    EXPECT_EQ(Entries(dir), entries);  // no new file left beside the old ones
    if (c.fifo) {
      EXPECT_TRUE(fs::is_fifo(dir.Path() / c.fifo));
    }
  }
}

TEST(SpecialFiles, AnEndlessInputEndsWithAWordInBoundedMemory) {
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string word;
  } cases[] = {
      {"HxQuotes", {"-d", ".", "/dev/zero"}, "/dev/zero: larger than 8 MiB, the most a quote collection may be"},
      {"HxQuotes", {"-d", ".", "-"}, "-: larger than 8 MiB, the most a quote collection may be"},
      {"HxBirthdays", {"-d", ".", "--scope", "year", "/dev/zero"},
       "/dev/zero: larger than 8 MiB, the most a caller list may be"},
      {"HxDropFile", {"-k", "door32", "/dev/zero"}, "/dev/zero: larger than 16 KiB, the most a drop file may be"},
      {"HxNews", {"-d", ".", "/dev/zero"}, "/dev/zero: larger than 8 MiB, the most a news text may be"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + c.args.back());
    ScratchDirectory dir;
    ToolRun run{HX_BIN_DIR "/" + c.program, c.args, dir.Path().string()};
    run.InputFile = "/dev/zero";
    run.TimeoutSeconds = kGenerousSeconds;
    // Far more than the limits above need, far less than an endless read takes.
    if (AddressSpaceCanBeLimited) run.AddressSpaceLimit = uint64_t{256} << 20;
    const ToolResult r = RunTool(run);
    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    EXPECT_NE(r.Err.find(c.program + ": " + c.word), std::string::npos) << r.Err;
    EXPECT_EQ(Entries(dir), 0u);  // nothing written
  }
}

}  // namespace
