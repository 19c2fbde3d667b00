/*
 * Checks how JoinPath and ResolvePath turn DOS names into paths that fit a case-sensitive file
 * system. JoinPath is tested on text alone, while ResolvePath depends on what is on disk, so those
 * tests first build real files in a ScratchDirectory of their own. Drive letters are looked up in
 * HX_DRIVE_ variables, which have to be set before the call. Environment and working directory
 * belong to the whole process, so the tests change them only for a limited stretch.
 */
#include "dos_path.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "scratch_directory.h"

namespace {

// Sets an environment variable for the life of the object.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) { setenv(name, value.c_str(), 1); }
  ~ScopedVariable() { unsetenv(name_); }
 private:
  // Only the pointer is kept for the destructor, so the name must outlive the object; a string
  // literal does.
  const char* name_;
};

TEST(DosPath, JoinPutsOneSeparator) {
  EXPECT_EQ(JoinPath("/bbs/hx", "Heraldix.Cfg"), "/bbs/hx/Heraldix.Cfg");
  EXPECT_EQ(JoinPath("/bbs/hx/", "Heraldix.Cfg"), "/bbs/hx/Heraldix.Cfg");
  // A closing backslash already counts as the separator. JoinPath leaves the backslashes alone;
  // mapping them is ResolvePath's part.
  EXPECT_EQ(JoinPath("C:\\HX\\", "Other.Cfg"), "C:\\HX\\Other.Cfg");
}

TEST(DosPath, ResolvesSeparatorsDrivesAndCase) {
  ScratchDirectory dir;
  const std::string root = dir.Path().string();
  dir.Write("Txt/News.Txt", "n");
  dir.Write("Txt/HxBirth.Ans", "b");
  dir.Write("Bbs/EXITINFO.BBS", "e");
  ScopedVariable driveC("HX_DRIVE_C", root);
  // The value ends in a slash on purpose: E:\ExitInfo.Bbs must still come out with a single slash
  // after Bbs.
  ScopedVariable driveE("HX_DRIVE_E", root + "/Bbs/");

  struct Case { const char* name; std::string path; std::string resolved; };
  // Names are matched step by step from the root. In C:\TXT\Yesterda.Ans, TXT finds Txt on disk,
  // and the missing file keeps the spelling it was given. The D: case needs HX_DRIVE_D to be unset
  // in the environment the tests run in.
  const Case cases[] = {
      {"existing path as written", root + "/Txt/News.Txt", root + "/Txt/News.Txt"},
      {"backslashes", root + "\\Txt\\News.Txt", root + "/Txt/News.Txt"},
      {"case of file and directory", root + "/TXT/NEWS.TXT", root + "/Txt/News.Txt"},
      {"drive letter", "C:\\TXT\\hxbirth.ans", root + "/Txt/HxBirth.Ans"},
      {"lower-case drive letter", "c:\\txt\\news.txt", root + "/Txt/News.Txt"},
      {"drive root with a trailing slash", "E:\\ExitInfo.Bbs", root + "/Bbs/EXITINFO.BBS"},
      {"directory prefix keeps its separator", "C:\\TXT\\", root + "/Txt/"},
      {"a new file lands in the matched directory", "C:\\TXT\\Yesterda.Ans", root + "/Txt/Yesterda.Ans"},
      {"nothing matches: separators mapped", "C:\\NOPE\\Txt\\x", root + "/NOPE/Txt/x"},
      {"a drive without a variable stays", "D:\\RA\\TXTFILES\\", "D:/RA/TXTFILES/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ResolvePath(c.path), c.resolved);
  }
}

TEST(DosPath, SeveralMatchesPickTheSameOneEveryTime) {
  ScratchDirectory dir;
  dir.Write("News.Txt", "1");
  dir.Write("NEWS.TXT", "2");
  EXPECT_EQ(ResolvePath(dir / "News.Txt"), dir / "News.Txt");  // an exact name wins
  // Byte order puts capitals first: the second letter E (45h) sorts before e (65h), so NEWS.TXT
  // comes ahead of News.Txt.
  EXPECT_EQ(ResolvePath(dir / "news.txt"), dir / "NEWS.TXT");  // else the first in byte order
}

TEST(DosPath, RelativePathsResolveFromTheWorkingDirectory) {
  ScratchDirectory dir;
  dir.Write("Mailer/InBound.His", "");
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  const std::string resolved = ResolvePath("MAILER\\INBOUND.HIS");
  // Put back before the check and before the scratch directory goes away, so later tests do not
  // start in a removed directory.
  std::filesystem::current_path(before);
  EXPECT_EQ(resolved, "Mailer/InBound.His");
}

}  // namespace
