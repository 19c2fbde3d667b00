// HxYester against files that are not what they should be: a FIFO in a
// file's place, a full disk and a file-size limit under the report.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "small_disk.h"
#include "yester_harness.h"

namespace {

constexpr const char* kWhen = "1994-09-05 08:00:00";

std::vector<InboundHistoryRecord> Callers(int count) {
  std::vector<InboundHistoryRecord> callers;
  for (int i = 0; i < count; ++i) callers.push_back(Entry(1994, 9, 4, 10, i % 60, "Caller " + std::to_string(i)));
  return callers;
}

// The files a run leaves in the text-file directory, by name.
std::vector<std::string> Names(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(YesterFiles, AFifoInAFilesPlaceIsNotFoundAndNeverWaitedFor) {
  struct Case {
    const char* file;  // under the scratch directory
    const char* message;
  };
  const Case kCases[] = {
      {"hx/Heraldix.Cfg", "Error: Heraldix.Cfg not found!!!"},
      {"mailer/InBound.His", "InBound.His not found or locked"},
      {"txt/Yesterda.Ans", "Error: Cannot open C:\\TXT\\Yesterda.Ans!!!"},
      {"txt/Yesterda.Asc", "Error: Cannot open C:\\TXT\\Yesterda.Asc!!!"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    YesterSystem sys;
    sys.WriteConfig();
    sys.WriteHistory(Callers(1));
    const std::string path = sys.Dir / c.file;
    std::filesystem::remove(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
    const RunResult run = sys.Run(kWhen);  // a run waiting on the FIFO is killed after a minute
    EXPECT_EQ(run.Stderr, std::string(c.message) + "\nHxYester: " + path + ": a FIFO\n");
    EXPECT_EQ(run.ExitCode, 1);
  }
}

// Yesterday's report stays for the BBS to show when today's cannot be
// written whole, and the failed run leaves no file of its own.
TEST(YesterFiles, AFullDiskKeepsYesterdaysReportWhole) {
  YesterSystem sys;
  SmallDisk disk(sys.Dir / "txt");
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  sys.WriteConfig();
  sys.WriteHistory(Callers(30));
  sys.Dir.Write("txt/Yesterda.Ans", "yesterday's ANSI report");
  sys.Dir.Write("txt/Yesterda.Asc", "yesterday's plain report");
  disk.Fill();
  const RunResult run = sys.Run(kWhen);
  EXPECT_EQ(run.Stderr, "Error: Cannot write C:\\TXT\\Yesterda.Ans!!!\nHxYester: " + (sys.Dir / "txt/Yesterda.Ans") +
                            ": No space left on device\n");
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(sys.Ans(), "yesterday's ANSI report");
  EXPECT_EQ(sys.Asc(), "yesterday's plain report");
  EXPECT_EQ(Names(sys.Dir / "txt"), (std::vector<std::string>{"Filler", "Yesterda.Ans", "Yesterda.Asc"}));
}

// Under a file-size limit the write fails as an error (the signal does not
// end the run): the message and exit code of a write that failed, and the
// limit named as the reason, not a full disk.
TEST(YesterFiles, AFileSizeLimitKeepsYesterdaysReportWhole) {
  YesterSystem sys;
  sys.WriteConfig();
  sys.WriteHistory(Callers(30));
  sys.Dir.Write("txt/Yesterda.Ans", "yesterday's ANSI report");
  const RunResult run = WithFileSizeLimit(1024, [&] { return sys.Run(kWhen); });
  EXPECT_EQ(run.Stderr, "Error: Cannot write C:\\TXT\\Yesterda.Ans!!!\nHxYester: " + (sys.Dir / "txt/Yesterda.Ans") +
                            ": past the file-size limit (ulimit -f)\n");
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(sys.Ans(), "yesterday's ANSI report");
  EXPECT_EQ(Names(sys.Dir / "txt"), std::vector<std::string>{"Yesterda.Ans"});
}

}  // namespace
