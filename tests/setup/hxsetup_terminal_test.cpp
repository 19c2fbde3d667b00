// HxSetup end to end: the real binary in an 80 x 25 tmux pane, driven by keys
// as a sysop would, with the saved file read back byte by byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "other_user.h"
#include "scratch_directory.h"
#include "shell_word.h"
#include "tmux.h"

namespace fs = std::filesystem;

namespace {

const std::string kSetup = std::string(HX_BIN_DIR) + "/HxSetup";
const std::string kBox = "\u25A0";  // CP437 0xFE as the terminal shows it
// Window headers in their frame lines, single and double.
std::string Header1(const std::string& h) { return "\u2500 " + h + " \u2500"; }
std::string Header2(const std::string& h) { return "\u2550 " + h + " \u2550"; }

std::string Help(const std::string& path) { return "Heraldix 2.1 " + kBox + " " + path; }

int TermColour(int pc) {
  static constexpr int map[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return map[pc & 7] + (pc & 8);
}

class Pane {
 public:
  Pane(const std::string& command, const std::string& workdir)
      : tmux_(command, {}, workdir) {}

  TmuxSession& Tmux() { return tmux_; }

  std::string Row(int row) { return tmux_.Capture()[row - 1]; }
  // The characters of length cells from column, row (1-based), UTF-8.
  std::string Text(int column, int row, int length) {
    const auto cells = tmux_.CaptureCells();
    std::string text;
    for (int c = column; c < column + length; ++c) text += cells[row - 1][c - 1].Text;
    return text;
  }
  std::string HelpRow() {
    std::string line = Row(24);
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
  }
  bool Shows(const std::string& text) { return tmux_.CaptureText().find(text) != std::string::npos; }
  // The cursor's column and row (0-based) and whether it shows, as "x,y 1":
  // waited for, since the cursor is placed after the cells are drawn.
  testing::AssertionResult CursorIs(const std::string& state) {
    const char* format = "#{cursor_x},#{cursor_y} #{cursor_flag}";
    return Await([&] { return tmux_.Format(format) == state; },
                 "cursor " + state + " (it is " + tmux_.Format(format) + ")");
  }

  // Sends keys, then waits for a text to show.
  testing::AssertionResult Keys(const std::vector<std::string>& keys, const std::string& until) {
    tmux_.SendKeys(keys);
    return Await([&] { return Shows(until); }, "\"" + until + "\" on the screen");
  }
  testing::AssertionResult Type(const std::string& text, const std::string& until) {
    tmux_.SendText(text);
    return Await([&] { return Shows(until); }, "\"" + until + "\" on the screen");
  }
  // Sends keys, then waits for the help row to read exactly help.
  testing::AssertionResult ToHelp(const std::vector<std::string>& keys, const std::string& help) {
    tmux_.SendKeys(keys);
    return Await([&] { return HelpRow() == help; }, "help row \"" + help + "\"");
  }
  // Esc, waiting for what it closes to go: an Esc is known as such only
  // after a quiet gap, so the next key must wait for it.
  testing::AssertionResult Esc(const std::string& gone) {
    tmux_.SendKeys({"Escape"});
    return Await([&] { return !Shows(gone); }, "\"" + gone + "\" gone");
  }

  // 1-based column and row; colours as the terminal got them from PC attributes.
  testing::AssertionResult CellIs(int column, int row, const std::string& text, uint8_t attr) {
    const TmuxSession::Cell c = tmux_.CaptureCells()[row - 1][column - 1];
    const int fg = TermColour(attr & 0x0F), bg = TermColour(attr >> 4);
    if (c.Text == text && c.Fg == fg && c.Bg == bg) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "cell " << column << "," << row << " is \"" << c.Text
                                       << "\" fg " << c.Fg << " bg " << c.Bg << ", not \"" << text
                                       << "\" fg " << fg << " bg " << bg;
  }

 private:
  template <typename F>
  testing::AssertionResult Await(F condition, const std::string& what) {
    if (tmux_.WaitUntil(condition)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "no " << what << "; the screen:\n" << tmux_.CaptureText();
  }
  TmuxSession tmux_;
};

std::string Command(const ScratchDirectory& dir, const std::string& args = "") {
  return "HERALDIX=" + ShellWord(dir.Path().string()) + " exec " + ShellWord(kSetup) + args;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A counted string's image: the length byte, then the text.
std::string Counted(const std::string& text) { return std::string(1, static_cast<char>(text.size())) + text; }

// The defaults, at the offsets of the record's layout.
struct At {
  size_t offset;
  std::string bytes;
};
std::vector<At> DefaultBytes() {
  std::vector<At> d = {
      {0, "\xCD\xC4\xC4YN"},
      {5, Counted("\x1b[0;32;40m")},    {261, Counted("\x1b[0;35;40m")},
      {517, Counted("\x1b[1;35;40m")},  {773, Counted("\x1b[1;34;40m")},
      {1029, Counted("\x1b[1;33;40m")}, {1285, Counted("\x1b[1;37;40m")},
      {1541, Counted("\x1b[1;37;40m")}, {1797, Counted("\x1b[1;33;40m")},
      {2053, Counted("\x1b[1;34;40m")}, {2309, Counted("\x1b[1;34;40m")},
      {2565, Counted("\x1b[0;37;40m")}, {2821, Counted("\x1b[1;37;40m")},
      {3077, Counted("\x1b[1;32;40m")}, {3333, Counted("\x1b[1;37;40m")},
      {3589, Counted("\x1b[1;36;40m")}, {3845, Counted("\x1b[1;36;40m")},
      {4101, Counted("C:\\RA\\MSGBASE\\")}, {4357, Counted("C:\\RA\\TXTFILES\\")},
      {4613, std::string("\x01\x01\x01\x01\x01\x01\x00\x00\x00\x03\x00\x01", 12)},
      {9747, Counted("Birthdays")},     {10259, Counted("Continue (Y/n)?")},
      {10771, Counted("Pause")},        {11027, Counted("of")},
      {11283, Counted("UserName")},     {11539, Counted("Location")},
      {11795, Counted("Start")},        {12051, Counted("Times")},
      {12307, Counted("Baud")},         {13331, Counted("Quote")},
  };
  const char* days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  for (int i = 0; i < 7; ++i) d.push_back({4627u + 256u * i, Counted(days[i])});
  const char* months[] = {"January", "February", "March", "April", "May", "June", "July",
                          "August", "September", "October", "November", "December"};
  for (int i = 0; i < 12; ++i) d.push_back({6419u + 256u * i, Counted(months[i])});
  return d;
}

void ExpectBytes(const std::string& file, const std::vector<At>& expected) {
  ASSERT_EQ(file.size(), 13587u);
  for (const At& a : expected) {
    SCOPED_TRACE("offset " + std::to_string(a.offset));
    EXPECT_EQ(file.substr(a.offset, a.bytes.size()), a.bytes);
  }
}

TEST(HxSetupTerminal, TheMainBarAndLeavingWithoutSaving) {
  ScratchDirectory dir;
  Pane p(Command(dir), dir.Path().string());
  ASSERT_TRUE(p.ToHelp({}, Help("BBS Info")));
  EXPECT_TRUE(p.CellIs(1, 1, "\u250C", 0x1F));
  EXPECT_TRUE(p.CellIs(27, 1, "\u2510", 0x1F));
  EXPECT_TRUE(p.CellIs(7, 1, " ", 0x70));
  EXPECT_TRUE(p.CellIs(8, 1, "H", 0x70));
  EXPECT_TRUE(p.CellIs(4, 2, "B", 0x0F));
  EXPECT_TRUE(p.CellIs(14, 2, "S", 0x1E));
  EXPECT_TRUE(p.CellIs(15, 2, "e", 0x1F));
  EXPECT_TRUE(p.CellIs(28, 2, " ", 0x7F));  // the shadow
  EXPECT_TRUE(p.CellIs(1, 24, "H", 0x0F));
  EXPECT_TRUE(p.CellIs(80, 24, " ", 0x0F));

  // Quit > No closes the list; Quit > Esc too.
  ASSERT_TRUE(p.ToHelp({"Left"}, Help("Quit")));
  ASSERT_TRUE(p.ToHelp({"Enter"}, Help("Quit " + kBox + " No")));
  EXPECT_TRUE(p.CellIs(21, 3, "\u250C", 0x1F));
  EXPECT_TRUE(p.CellIs(23, 4, "N", 0x0F));
  EXPECT_TRUE(p.CellIs(23, 5, "Y", 0x1E));
  ASSERT_TRUE(p.ToHelp({"Enter"}, Help("Quit")));
  ASSERT_TRUE(p.ToHelp({"Enter"}, Help("Quit " + kBox + " No")));
  ASSERT_TRUE(p.Esc(" Yes "));
  EXPECT_EQ(p.HelpRow(), Help("Quit"));

  // Quit > Yes > No ends without writing.
  ASSERT_TRUE(p.ToHelp({"Enter", "Down"}, Help("Quit " + kBox + " Yes")));
  ASSERT_TRUE(p.ToHelp({"Enter"}, "Save Changes"));
  EXPECT_TRUE(p.CellIs(23, 6, "\u250C", 0x1F));
  EXPECT_TRUE(p.CellIs(25, 6, " ", 0x70));
  EXPECT_TRUE(p.CellIs(26, 6, "S", 0x70));
  EXPECT_TRUE(p.CellIs(25, 7, "Y", 0x0F));
  EXPECT_TRUE(p.CellIs(30, 7, "N", 0x1E));
  ASSERT_TRUE(p.ToHelp({"Right"}, "No Save Changes"));
  p.Tmux().SendKeys({"Enter"});
  EXPECT_EQ(p.Tmux().WaitForExit(), 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 0);
}

TEST(HxSetupTerminal, QuitYesYesWritesTheDefaults) {
  ScratchDirectory dir;
  Pane p(Command(dir), dir.Path().string());
  ASSERT_TRUE(p.ToHelp({}, Help("BBS Info")));
  ASSERT_TRUE(p.ToHelp({"Left", "Enter", "Down"}, Help("Quit " + kBox + " Yes")));
  ASSERT_TRUE(p.ToHelp({"Enter"}, "Save Changes"));
  p.Tmux().SendKeys({"y"});
  EXPECT_EQ(p.Tmux().WaitForExit(), 0);
  // The menu was erased before the end: the terminal is left without it.
  EXPECT_FALSE(p.Shows("BBS Info")) << p.Tmux().CaptureText();
  ExpectBytes(dir.Read("Heraldix.Cfg"), DefaultBytes());
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(HxSetupTerminal, EscInTheSaveBarWritesTheDefaultsAndGoesOn) {
  ScratchDirectory dir;
  const std::string file = dir / "Heraldix.Cfg";
  Pane p(Command(dir), dir.Path().string());
  ASSERT_TRUE(p.ToHelp({}, Help("BBS Info")));
  ASSERT_TRUE(p.ToHelp({"Left", "Enter", "Down"}, Help("Quit " + kBox + " Yes")));
  ASSERT_TRUE(p.ToHelp({"Enter"}, "Save Changes"));
  ASSERT_TRUE(p.Esc(" Save "));
  EXPECT_EQ(p.HelpRow(), Help("Quit " + kBox + " Yes"));  // the Quit list is still open
  EXPECT_TRUE(p.CellIs(21, 3, "\u250C", 0x1F));
  ExpectBytes(ReadFile(file), DefaultBytes());
  struct stat first {};
  ASSERT_EQ(stat(file.c_str(), &first), 0);

  // Then Quit > Yes > No leaves that file as it is.
  ASSERT_TRUE(p.ToHelp({"Enter"}, "Save Changes"));
  ASSERT_TRUE(p.ToHelp({"Right"}, "No Save Changes"));
  p.Tmux().SendKeys({"Enter"});
  EXPECT_EQ(p.Tmux().WaitForExit(), 0);
  struct stat after {};
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, first.st_ino);
  ExpectBytes(ReadFile(file), DefaultBytes());
}

TEST(HxSetupTerminal, EditingEveryKindOfSettingAndSaving) {
  ScratchDirectory dir;
  Pane p(Command(dir), dir.Path().string());
  const std::string settings = "SetUp " + kBox + " Settings " + kBox + " ";
  ASSERT_TRUE(p.ToHelp({}, Help("BBS Info")));

  // Toggles > Quote > Off: the choice closes, the label changes at its width.
  ASSERT_TRUE(p.ToHelp({"Right", "Enter", "Up", "Enter"}, Help(settings + "BirthDays of")));
  ASSERT_TRUE(p.ToHelp({"Down", "Down"}, Help(settings + "Toggles")));
  ASSERT_TRUE(p.Keys({"Enter"}, "Stop News  (On)"));
  ASSERT_TRUE(p.Keys({"Enter"}, "\u2502 Off \u2502"));
  ASSERT_TRUE(p.Keys({"Down", "Enter"}, "Quote (Off)"));
  EXPECT_FALSE(p.Shows("\u2502 Off \u2502"));
  EXPECT_TRUE(p.CellIs(22, 13, "Q", 0x0F));
  EXPECT_TRUE(p.CellIs(39, 13, " ", 0x0F));
  EXPECT_TRUE(p.CellIs(40, 13, "\u2502", 0x1F));

  // Pause/Continue > News > Continue opens Minimum News first.
  ASSERT_TRUE(p.Esc("Stop News"));
  ASSERT_TRUE(p.ToHelp({"Up"}, Help(settings + "Pause/Continue")));
  ASSERT_TRUE(p.Keys({"Enter"}, "News    (Pause)"));
  ASSERT_TRUE(p.Keys({"Down", "Down", "Enter"}, "\u2502 Continue \u2502"));
  ASSERT_TRUE(p.Keys({"Down", "Enter"}, Header2("Minimum News")));
  EXPECT_TRUE(p.Shows("News    (Pause)"));
  EXPECT_TRUE(p.CellIs(26, 18, "\u2552", 0x1F));  // double horizontal lines before any colour pick
  EXPECT_TRUE(p.CellIs(29, 18, " ", 0x70));
  EXPECT_TRUE(p.CellIs(28, 20, "M", 0x1F));
  EXPECT_TRUE(p.CellIs(41, 20, "3", 0x70));
  EXPECT_TRUE(p.CellIs(43, 20, " ", 0x70));
  EXPECT_EQ(p.Tmux().Format("#{window_bell_flag}"), "0");
  ASSERT_TRUE(p.Type("x-1", "Minimum News 1  "));  // only digits and blanks go in
  // The refused keys beep: the terminal's bell rings.
  EXPECT_TRUE(p.Tmux().WaitUntil([&] { return p.Tmux().Format("#{window_bell_flag}") == "1"; }));
  ASSERT_TRUE(p.Type("2", "Minimum News 12 "));
  ASSERT_TRUE(p.Keys({"Enter"}, "News (Continue)"));
  EXPECT_FALSE(p.Shows(Header2("Minimum News")));

  // BirthDays Of > Month.
  ASSERT_TRUE(p.Esc("News (Continue)"));
  ASSERT_TRUE(p.ToHelp({"Up"}, Help(settings + "BirthDays of")));
  ASSERT_TRUE(p.Keys({"Enter"}, "\u2502 Month \u2502"));
  ASSERT_TRUE(p.Keys({"Down", "Enter"}, "BirthDays Of Month"));
  EXPECT_FALSE(p.Shows("\u2502 Month \u2502"));

  // Border > the 0xF0 sample; BirthDay Underline > None.
  const std::string defaults = "SetUp " + kBox + " Defaults " + kBox + " ";
  ASSERT_TRUE(p.Esc("BirthDays Of Month"));
  ASSERT_TRUE(p.ToHelp({"Home", "Enter"}, Help(defaults + "Border")));
  ASSERT_TRUE(p.Keys({"Enter"}, "\u2261\u2261\u2261\u2261\u2261\u2261\u2261\u2261"));
  EXPECT_TRUE(p.CellIs(21, 8, " ", 0x0F));
  p.Tmux().SendKeys({"End", "Up", "Enter"});
  ASSERT_TRUE(p.Tmux().WaitUntil([&] { return !p.Shows("\u2261\u2261\u2261\u2261"); }));
  ASSERT_TRUE(p.ToHelp({"Down", "Down"}, Help(defaults + "Underlines")));
  ASSERT_TRUE(p.ToHelp({"Enter"}, Help(defaults + "Underlines " + kBox + " BirthDay Underline")));
  ASSERT_TRUE(p.Keys({"Enter"}, "\u2502 None     \u2502"));
  p.Tmux().SendKeys({"End", "Enter"});
  ASSERT_TRUE(p.Tmux().WaitUntil([&] { return !p.Shows("None"); }));
  ASSERT_TRUE(p.Esc("Quote Underline"));

  // The colour picker from Global: at once, six Rights, three Downs, Esc.
  ASSERT_TRUE(p.ToHelp({"Up", "Enter"}, Help(defaults + "Colors " + kBox + " Global")));
  ASSERT_TRUE(p.Keys({"Enter"}, "Day/Month/Year"));
  ASSERT_TRUE(p.Keys({"Enter"}, Header1("Colors")));
  EXPECT_TRUE(p.CellIs(26, 12, "\u250C", 0x1F));
  EXPECT_TRUE(p.CellIs(31, 12, " ", 0x70));
  EXPECT_TRUE(p.CellIs(27, 13, kBox, 0x00));
  EXPECT_TRUE(p.CellIs(28, 13, kBox, 0x01));
  EXPECT_TRUE(p.CellIs(27, 14, kBox, 0x10));
  EXPECT_TRUE(p.CellIs(42, 20, kBox, 0x7F));
  // The block cursor stands on the top-left cell, visible although the menu
  // had hidden the cursor.
  EXPECT_TRUE(p.CursorIs("26,12 1"));
  const std::vector<std::vector<std::string>> picks = {
      {"Enter"},
      {"Right", "Right", "Right", "Right", "Right", "Right", "Enter"},
      {"Down", "Down", "Down", "Enter"},
  };
  for (const auto& keys : picks) {
    p.Tmux().SendKeys(keys);
    ASSERT_TRUE(p.Tmux().WaitUntil([&] { return !p.Shows(Header1("Colors")); }));
    ASSERT_TRUE(p.Keys({"Down", "Enter"}, Header1("Colors")));
  }
  p.Tmux().SendKeys({"Down"});
  ASSERT_TRUE(p.Esc(Header1("Colors")));
  EXPECT_TRUE(p.Shows("Day/Month/Year"));  // the colour list stays open

  // Directories: one backslash for "C:\RA\MSGBASE", none for 45 characters,
  // one for an empty entry; the forms draw single lines after the picker.
  const std::string long45 = "C:\\" + std::string(42, 'X');
  ASSERT_TRUE(p.Esc("Day/Month/Year"));
  ASSERT_TRUE(p.Esc("Underlines"));
  ASSERT_TRUE(p.Esc("Border"));
  ASSERT_TRUE(p.ToHelp({"Down"}, Help("SetUp " + kBox + " Directories")));
  ASSERT_TRUE(p.Keys({"Enter"}, Header1("Directories")));
  EXPECT_TRUE(p.CellIs(17, 6, "\u250C", 0x1F));
  EXPECT_TRUE(p.CellIs(19, 8, "M", 0x1F));
  EXPECT_TRUE(p.CellIs(29, 8, "C", 0x70));
  EXPECT_TRUE(p.CellIs(73, 9, " ", 0x70));
  ASSERT_TRUE(p.Type("C:\\RA\\MSGBASE", "MsgBase   C:\\RA\\MSGBASE "));
  p.Tmux().SendKeys({"Enter"});
  ASSERT_TRUE(p.Type(long45, long45));
  p.Tmux().SendKeys({"Enter"});
  ASSERT_TRUE(p.Tmux().WaitUntil([&] { return !p.Shows(Header1("Directories")); }));
  ASSERT_TRUE(p.Keys({"Enter"}, Header1("Directories")));
  EXPECT_EQ(p.Text(29, 8, 15), "C:\\RA\\MSGBASE\\ ");
  EXPECT_EQ(p.Text(29, 9, 46), long45 + " ");
  p.Tmux().SendKeys({"C-y", "Enter", "Enter"});
  ASSERT_TRUE(p.Tmux().WaitUntil([&] { return !p.Shows(Header1("Directories")); }));

  // Others: "j" in the Yes field is "J".
  ASSERT_TRUE(p.ToHelp({"Down", "Enter", "Up"}, Help("SetUp " + kBox + " Language " + kBox + " Others")));
  ASSERT_TRUE(p.Keys({"Enter"}, Header1("Others")));
  EXPECT_TRUE(p.CellIs(64, 17, "Y", 0x1F));
  EXPECT_TRUE(p.CellIs(68, 17, "Y", 0x70));
  p.Tmux().SendKeys({"Tab", "Tab", "Tab", "Tab", "Tab"});
  ASSERT_TRUE(p.Type("j", "Yes J"));
  p.Tmux().SendKeys({"NPage"});
  ASSERT_TRUE(p.Tmux().WaitUntil([&] { return !p.Shows(Header1("Others")); }));

  // Quit > Yes > Yes.
  ASSERT_TRUE(p.Esc("Months of Year"));
  ASSERT_TRUE(p.Esc("Directories"));
  ASSERT_TRUE(p.ToHelp({"Right", "Enter", "Down"}, Help("Quit " + kBox + " Yes")));
  ASSERT_TRUE(p.ToHelp({"Enter"}, "Save Changes"));
  p.Tmux().SendKeys({"Enter"});
  EXPECT_EQ(p.Tmux().WaitForExit(), 0);

  std::vector<At> expected = DefaultBytes();
  expected.push_back({0, "\xF0 \xC4JN"});
  expected.push_back({773, Counted("\x1b[0;33;40m")});   // Border Char: six Rights, brown
  expected.push_back({1285, Counted("\x1b[0;30;40m")});  // Bold Char: black on black
  expected.push_back({1541, Counted("\x1b[0;30;46m")});  // Day/Month/Year: three Downs
  expected.push_back({4101, Counted("\\")});
  expected.push_back({4357, Counted(long45)});
  expected.push_back({4613, std::string("\x00\x01\x01\x01\x01\x01\x00\x00\x01\x0C\x00\x02", 12)});
  std::vector<At> last;  // the later entries for an offset win
  for (const At& a : expected) {
    std::erase_if(last, [&](const At& b) { return b.offset == a.offset; });
    last.push_back(a);
  }
  ExpectBytes(dir.Read("Heraldix.Cfg"), last);
}

TEST(HxSetupTerminal, ThePickersCursorShowsOnATerminalWithoutCursorStyles) {
  // TERM=screen has no cursor styles, and its very visible cursor alone
  // does not show a cursor the menu had hidden.
  ScratchDirectory dir;
  Pane p("TERM=screen " + Command(dir), dir.Path().string());
  ASSERT_TRUE(p.ToHelp({}, Help("BBS Info")));
  ASSERT_TRUE(p.ToHelp({"Right", "Enter", "Enter", "Down"}, Help("SetUp " + kBox + " Defaults " + kBox + " Colors")));
  ASSERT_TRUE(p.Keys({"Enter", "Enter"}, "Bold Char"));
  ASSERT_TRUE(p.Keys({"Enter"}, Header1("Colors")));
  EXPECT_TRUE(p.CursorIs("26,12 1"));
}

TEST(HxSetupTerminal, ALoadedRecordIsSavedBackByteForByte) {
  // Every byte set, reserved fields and bytes past each string's length
  // included, and more bytes after the record, which are not part of it.
  std::string image(13587 + 100, '\0');
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>((i * 7 + 3) & 0xFF);
  ScratchDirectory dir;
  dir.Write("Other.Cfg", image);
  Pane p(Command(dir, " Other.Cfg"), dir.Path().string());
  ASSERT_TRUE(p.ToHelp({}, Help("BBS Info")));
  ASSERT_TRUE(p.Keys({"Enter"}, Header2("BBS Info")));
  p.Tmux().SendKeys({"NPage"});
  ASSERT_TRUE(p.Tmux().WaitUntil([&] { return !p.Shows(Header2("BBS Info")); }));
  ASSERT_TRUE(p.ToHelp({"Left", "Enter", "Down"}, Help("Quit " + kBox + " Yes")));
  ASSERT_TRUE(p.ToHelp({"Enter"}, "Save Changes"));
  p.Tmux().SendKeys({"Enter"});
  EXPECT_EQ(p.Tmux().WaitForExit(), 0);
  EXPECT_EQ(dir.Read("Other.Cfg"), image.substr(0, 13587));
  EXPECT_FALSE(fs::exists(dir / "Heraldix.Cfg"));
}

// Whether this process may make a mount namespace with a small tmpfs.
bool CanMountTmpfs() {
  const pid_t pid = fork();
  if (pid == 0) {
    char dir[] = "/tmp/hx-mount-XXXXXX";
    if (!mkdtemp(dir)) _exit(1);
    const bool ok = unshare(CLONE_NEWNS) == 0 &&
                    mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                    mount("tmpfs", dir, "tmpfs", 0, "size=16k") == 0;
    if (ok) umount(dir);
    rmdir(dir);
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(HxSetupTerminal, ASaveThatFailsOnAFullFileSystemLeavesTheOldRecordWhole) {
  if (!CanMountTmpfs()) GTEST_SKIP() << "cannot mount a small file system here";
  ScratchDirectory dir;
  std::string old(13587, '\0');
  for (size_t i = 0; i < old.size(); ++i) old[i] = static_cast<char>(i % 251);
  const std::string seed = dir.Write("seed.cfg", old);
  fs::create_directory(dir / "mnt");
  // The record fills the 16 KiB file system: a new file cannot take it.
  const std::string script =
      "mount -t tmpfs -o size=16k tmpfs \"$1\" && cp \"$2\" \"$1/Heraldix.Cfg\" || exit 9; "
      "HERALDIX=\"$1\" \"$3\" 2>\"$4/stderr\"; echo $? >\"$4/status\"; "
      "cp \"$1/Heraldix.Cfg\" \"$4/after.cfg\"; ls -A \"$1\" >\"$4/list\"";
  const std::string command = "unshare -m --propagation private sh -c " + ShellWord(script) + " sh " +
                              ShellWord(dir / "mnt") + " " + ShellWord(seed) + " " + ShellWord(kSetup) + " " +
                              ShellWord(dir.Path().string());
  Pane p(command, dir.Path().string());
  ASSERT_TRUE(p.ToHelp({}, Help("BBS Info")));
  ASSERT_TRUE(p.ToHelp({"Left", "Enter", "Down"}, Help("Quit " + kBox + " Yes")));
  ASSERT_TRUE(p.ToHelp({"Enter"}, "Save Changes"));
  p.Tmux().SendKeys({"Enter"});
  EXPECT_EQ(p.Tmux().WaitForExit(), 0);
  EXPECT_EQ(dir.Read("status"), "100\n");
  EXPECT_TRUE(p.Shows("Error: File not saved!!!")) << p.Tmux().CaptureText();
  EXPECT_EQ(dir.Read("stderr").substr(0, 8), "HxSetup:");  // the reason, not the message again
  EXPECT_NE(dir.Read("stderr").find("No space left"), std::string::npos);
  EXPECT_EQ(dir.Read("after.cfg"), old);
  EXPECT_EQ(dir.Read("list"), "Heraldix.Cfg\n");
}

TEST(HxSetupTerminal, ASaveThatCannotMakeTheFileSaysSoAndEndsWithZero) {
  ScratchDirectory dir;
  const std::string missing = (dir / "missing");
  Pane p("HERALDIX=" + ShellWord(missing) + " " + ShellWord(kSetup) + " 2>" + ShellWord(dir / "stderr") +
             "; echo $? >" + ShellWord(dir / "status"),
         dir.Path().string());
  ASSERT_TRUE(p.ToHelp({}, Help("BBS Info")));
  ASSERT_TRUE(p.ToHelp({"Left", "Enter", "Down"}, Help("Quit " + kBox + " Yes")));
  ASSERT_TRUE(p.ToHelp({"Enter"}, "Save Changes"));
  p.Tmux().SendKeys({"Enter"});
  EXPECT_EQ(p.Tmux().WaitForExit(), 0);
  EXPECT_EQ(dir.Read("status"), "0\n");
  // The terminal keeps the message where it stood, after an empty line; the
  // reason alone follows on standard error.
  const auto rows = p.Tmux().Capture();
  const auto at = std::find_if(rows.begin(), rows.end(), [](const std::string& r) {
    return r.starts_with("Error: File not saved!!!");
  });
  ASSERT_NE(at, rows.end()) << p.Tmux().CaptureText();
  if (at != rows.begin()) {
    EXPECT_EQ(at[-1].find_first_not_of(' '), std::string::npos);
  }
  // HERALDIX names a directory that is not there: the line says which.
  EXPECT_EQ(dir.Read("stderr"),
            "HxSetup: " + missing + "/Heraldix.Cfg: No such file or directory (no directory " + missing + ")\n");
  EXPECT_FALSE(fs::exists(missing));
}

TEST(HxSetupTerminal, ATerminalSmallerThan80By25IsRefused) {
  ScratchDirectory dir;
  // The pane stays after the program: tmux's own line for a dead pane would
  // scroll the screen that the program left.
  Pane p("read go; HERALDIX='" + dir.Path().string() + "' '" + kSetup + "' 2>'" + (dir / "stderr") +
             "'; echo $? > '" + (dir / "rc") + "'; exec sleep 600",
         dir.Path().string());
  p.Tmux().Resize(79, 25);
  ASSERT_TRUE(p.Tmux().WaitUntil([&] { return p.Tmux().Format("#{pane_width}") == "79"; }));
  p.Tmux().SendKeys({"Enter"});
  ASSERT_TRUE(p.Tmux().WaitUntil([&] { return dir.Read("rc") == "1\n"; })) << dir.Read("rc");
  EXPECT_TRUE(p.Shows("HxSetup needs a terminal of at least 80 x 25; this one is 79 x 25."))
      << p.Tmux().CaptureText();
  EXPECT_EQ(dir.Read("stderr"), "");
}

// Runs HxSetup without a terminal (as user when given); its exit code and
// standard error.
std::pair<int, std::string> RunHeadless(const std::vector<std::string>& env,
                                        const std::vector<std::string>& args = {},
                                        std::optional<uid_t> user = std::nullopt) {
  int err[2];
  if (pipe(err) != 0) return {-1, ""};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(err[1], 2);
    close(err[0]);
    close(err[1]);
    setsid();  // no controlling terminal
    std::vector<std::string> all = env;
    all.push_back("HX_CONSOLE=none");
    std::vector<char*> envp, argv{const_cast<char*>(kSetup.c_str())};
    for (std::string& e : all) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ExecAsUser(kSetup.c_str(), argv.data(), envp.data(), user);
  }
  close(err[1]);
  std::string out;
  char buffer[512];
  for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(HxSetupStartUp, TellsWhyItCannotRun) {
  ScratchDirectory dir;
  dir.Write("Empty.Cfg", "");
  dir.Write("Short.Cfg", std::string(13586, 'x'));
  const std::string h = "HERALDIX=" + dir.Path().string();
  struct Case {
    const char* name;
    std::vector<std::string> env, args;
    int code;
    std::string message;
  };
  const Case cases[] = {
      {"no HERALDIX", {}, {}, 1,
       "Heraldix environment variable not found...\nHxSetup: neither HERALDIX nor Heraldix is set\n"},
      {"an empty HERALDIX", {"HERALDIX="}, {}, 1, "Heraldix environment variable not found...\nHxSetup: HERALDIX is empty\n"},
      {"an empty file", {h}, {"Empty.Cfg"}, 100,
       "Error: Disk read error in " + (dir / "Empty.Cfg") + "!!!\nHxSetup: " + (dir / "Empty.Cfg") +
           ": 0 bytes, shorter than one record of 13587\n"},
      {"a file one byte short", {"Heraldix=" + dir.Path().string()}, {"Short.Cfg"}, 100,
       "Error: Disk read error in " + (dir / "Short.Cfg") + "!!!\nHxSetup: " + (dir / "Short.Cfg") +
           ": 13586 bytes, shorter than one record of 13587\n"},
      {"no terminal", {h}, {}, 1,
       "HxSetup is a full-screen program and needs a terminal; none is attached.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [code, err] = RunHeadless(c.env, c.args);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(err, c.message);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);
}

// Only a missing file means the defaults. A configuration that is there
// but cannot be read holds the sysop's settings: HxSetup says so and ends
// before a save could put the defaults in their place.
TEST(HxSetupStartUp, AConfigurationThatCannotBeReadIsRefusedAndKept) {
  ScratchDirectory dir;
  const std::string settings(13587, 's');
  const std::string locked = dir.Write("Heraldix.Cfg", settings);
  ASSERT_EQ(chmod(locked.c_str(), 0200), 0);
  ASSERT_EQ(mkfifo((dir / "Fifo.Cfg").c_str(), 0666), 0);
  fs::create_directory(dir / "Folder.Cfg");
  // Root reads any file, so the run takes an ordinary user's identity.
  const std::optional<uid_t> user = OrdinaryUser();
  const std::string h = "HERALDIX=" + dir.Path().string();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {"no read permission (mode 0200)", {},
       "Error: Heraldix.Cfg cannot be read!!!\nHxSetup: " + locked + ": Permission denied\n"},
      {"a FIFO in its place", {"Fifo.Cfg"},
       "Error: Fifo.Cfg cannot be read!!!\nHxSetup: " + (dir / "Fifo.Cfg") + ": a FIFO\n"},
      {"a directory in its place", {"Folder.Cfg"},
       "Error: Folder.Cfg cannot be read!!!\nHxSetup: " + (dir / "Folder.Cfg") + ": a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [code, err] = RunHeadless({h}, c.args, user);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(err, c.message);
  }
  EXPECT_EQ(dir.Read("Heraldix.Cfg"), settings);
}

}  // namespace
