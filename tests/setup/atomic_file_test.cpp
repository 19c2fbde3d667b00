#include "atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

#include "other_user.h"
#include "scratch_directory.h"

namespace fs = std::filesystem;

namespace {

size_t Entries(const ScratchDirectory& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()));
}

TEST(WriteWholeFile, MakesANewFileAndReplacesAnOldOneByRenaming) {
  ScratchDirectory dir;
  const std::string path = dir / "Heraldix.Cfg";
  const mode_t mask = umask(022);
  ASSERT_EQ(WriteWholeFile(path, "first"), FileWrite::Written);
  EXPECT_EQ(dir.Read("Heraldix.Cfg"), "first");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  // A reader that opened the old file keeps reading it whole.
  const int reader = open(path.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(WriteWholeFile(path, "second, longer"), FileWrite::Written);
  EXPECT_EQ(dir.Read("Heraldix.Cfg"), "second, longer");
  char old[16] = {};
  EXPECT_EQ(pread(reader, old, sizeof old, 0), 5);
  EXPECT_STREQ(old, "first");
  struct stat held {};
  ASSERT_EQ(fstat(reader, &held), 0);
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_NE(st.st_ino, held.st_ino);  // a new file took the name
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  close(reader);
  ASSERT_EQ(WriteWholeFile(path, "third"), FileWrite::Written);
  EXPECT_EQ(dir.Read("Heraldix.Cfg"), "third");
  EXPECT_EQ(Entries(dir), 1u);  // nothing left beside it
  umask(mask);
}

TEST(WriteWholeFile, FollowsASymbolicLinkAndReportsAFileItCannotCreate) {
  ScratchDirectory dir;
  dir.Write("real/Heraldix.Cfg", "old");
  fs::create_symlink(dir / "real/Heraldix.Cfg", dir / "Heraldix.Cfg");
  ASSERT_EQ(WriteWholeFile(dir / "Heraldix.Cfg", "new"), FileWrite::Written);
  EXPECT_TRUE(fs::is_symlink(dir / "Heraldix.Cfg"));
  EXPECT_EQ(dir.Read("real/Heraldix.Cfg"), "new");
  // A link to a file not made yet makes that file and stays a link.
  fs::create_symlink("real/New.Cfg", dir / "New.Cfg");
  ASSERT_EQ(WriteWholeFile(dir / "New.Cfg", "made"), FileWrite::Written);
  EXPECT_TRUE(fs::is_symlink(dir / "New.Cfg"));
  EXPECT_EQ(dir.Read("real/New.Cfg"), "made");

  std::string error;
  EXPECT_EQ(WriteWholeFile(dir / "missing/Heraldix.Cfg", "x", &error), FileWrite::CannotCreate);
  EXPECT_EQ(error, (dir / "missing/Heraldix.Cfg") + ": No such file or directory (no directory " +
                       (dir / "missing") + ")");
  EXPECT_FALSE(fs::exists(dir / "missing"));

  // A directory in the file's place cannot become the file: nothing is
  // made or left beside it.
  fs::create_directory(dir / "real/Other.Cfg");
  EXPECT_EQ(WriteWholeFile(dir / "real/Other.Cfg", "x", &error), FileWrite::CannotCreate);
  EXPECT_EQ(error, (dir / "real/Other.Cfg") + ": a directory");
  EXPECT_TRUE(fs::is_directory(dir / "real/Other.Cfg"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), fs::directory_iterator()), 3);
}

TEST(WriteWholeFile, LeavesAFileItMayNotWriteAlone) {
  ScratchDirectory dir;
  const std::string path = dir.Write("Heraldix.Cfg", "old");
  // As root every file is writable: try as nobody, owner of the directory
  // but not allowed to write the file.
  const pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0) {
      if (chown(dir.Path().c_str(), kNobody, kNobody) != 0 || chown(path.c_str(), kNobody, kNobody) != 0 ||
          !BecomeUser(kNobody))
        _exit(77);
    }
    if (chmod(path.c_str(), 0444) != 0) _exit(77);
    std::string error;
    if (WriteWholeFile(path, "new", &error) != FileWrite::CannotCreate) _exit(1);
    if (error.find("Permission denied") == std::string::npos) _exit(2);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot take another user's part here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(dir.Read("Heraldix.Cfg"), "old");
  EXPECT_EQ(Entries(dir), 1u);
}

// Where the directory takes no new file, a file alone is written in place,
// but files that go together are not: a run ended between the two writes
// would leave one new and one old.
TEST(WriteWholeFiles, FilesThatGoTogetherAreNeverWrittenInPlace) {
  ScratchDirectory dir;
  const std::string text = dir.Write("TEXT.DAT", "old text");
  const std::string lines = dir.Write("LINE.DAT", "old lines");
  const pid_t pid = fork();
  if (pid == 0) {
    // As nobody, owner of the files but not of the directory.
    if (geteuid() == 0) {
      if (chown(text.c_str(), kNobody, kNobody) != 0 || chown(lines.c_str(), kNobody, kNobody) != 0 ||
          chmod(dir.Path().c_str(), 0755) != 0 || !BecomeUser(kNobody))
        _exit(77);
    } else if (chmod(dir.Path().c_str(), 0555) != 0) {
      _exit(77);
    }
    std::string error;
    if (WriteWholeFiles({{lines, "new lines"}, {text, "new text"}}, &error) != FileWrite::CannotCreate) _exit(1);
    // The directory that takes no new file is named, with the system's word.
    if (error != dir.Path().string() + ": Permission denied") _exit(2);
    if (WriteWholeFile(lines, "alone") != FileWrite::Written) _exit(3);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  chmod(dir.Path().c_str(), 0700);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot take another user's part here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(dir.Read("TEXT.DAT"), "old text");
  EXPECT_EQ(dir.Read("LINE.DAT"), "alone");
  EXPECT_EQ(Entries(dir), 2u);
}

// Runs body in a child with a private mount namespace, where it may mount a
// small file system; the child's exit code tells the outcome, 77 = cannot.
int InOwnMounts(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      _exit(77);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(WriteWholeFile, AFullFileSystemLeavesTheOldFileWhole) {
  ScratchDirectory dir;
  const std::string old(13587, 'o'), fresh(13587, 'n');
  const int code = InOwnMounts([&] {
    const std::string mnt = dir / "mnt";
    fs::create_directory(mnt);
    if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=16k") != 0) return 77;
    const std::string path = mnt + "/Heraldix.Cfg";
    std::ofstream(path, std::ios::binary) << old;
    if (Read(path) != old) return 77;  // too small even for the old file
    std::string error;
    if (WriteWholeFile(path, fresh, &error) != FileWrite::Failed) return 1;
    if (Read(path) != old) return 2;
    if (std::distance(fs::directory_iterator(mnt), fs::directory_iterator()) != 1) return 3;
    if (error.find("No space") == std::string::npos) return 4;
    return 0;
  });
  if (code == 77) GTEST_SKIP() << "cannot mount a small file system here";
  EXPECT_EQ(code, 0);
}

TEST(WriteWholeFile, AWriteCutShortLeavesTheOldFileWhole) {
  // A file-size limit below the record makes the write fail part-way, with
  // no mount needed; the child runs under it.
  ScratchDirectory dir;
  const std::string old(13587, 'o');
  const std::string path = dir.Write("Heraldix.Cfg", old);
  const pid_t pid = fork();
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{8192, 8192};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(77);
    std::string error;
    if (WriteWholeFile(path, std::string(13587, 'n'), &error) != FileWrite::Failed) _exit(1);
    _exit(error.find("past the file-size limit (ulimit -f)") == std::string::npos ? 2 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot limit the file size here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(dir.Read("Heraldix.Cfg"), old);
  EXPECT_EQ(Entries(dir), 1u);
}

TEST(WriteWholeFile, ADirectoryWithoutRoomForANewFileIsWrittenInPlace) {
  ScratchDirectory dir;
  const int code = InOwnMounts([&] {
    const std::string mnt = dir / "mnt";
    fs::create_directory(mnt);
    // Room for the directory and one file only: no second name can be made.
    if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=1m,nr_inodes=2") != 0) return 77;
    const std::string path = mnt + "/Heraldix.Cfg";
    std::ofstream(path, std::ios::binary) << std::string(20000, 'o');
    if (Read(path).size() != 20000) return 77;
    if (WriteWholeFile(path, std::string(13587, 'n')) != FileWrite::Written) return 1;
    if (Read(path) != std::string(13587, 'n')) return 2;
    if (WriteWholeFile(mnt + "/Other.Cfg", "x") != FileWrite::CannotCreate) return 3;
    return 0;
  });
  if (code == 77) GTEST_SKIP() << "cannot mount a small file system here";
  EXPECT_EQ(code, 0);
}

// A program ended by a signal half way through a replacement (HxYester's
// report, HxSetup's save) removes the new file from its handler: the old
// file stays whole and nothing is left beside it.
TEST(FileReplacement, ASignalHalfWayLeavesTheOldFileAndNothingBesideIt) {
  ScratchDirectory dir;
  const std::string path = dir.Write("Yesterda.Ans", "yesterday's report");
  const pid_t pid = fork();
  if (pid == 0) {
    std::signal(SIGTERM, [](int signal) {
      FileReplacement::RemoveUnfinished();
      std::signal(signal, SIG_DFL);
      std::raise(signal);
    });
    FileReplacement report;
    if (!report.Begin(path) || !report.Write("today's report, half")) _exit(1);
    std::raise(SIGTERM);
    _exit(2);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
  EXPECT_EQ(dir.Read("Yesterda.Ans"), "yesterday's report");
  EXPECT_EQ(Entries(dir), 1u);
}

}  // namespace
