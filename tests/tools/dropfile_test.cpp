// HxDropFile: each kind of drop file, as the public layouts give them,
// becomes the 2363-byte EXITINFO.BBS with the caller's fields at their
// offsets and every other byte zero; a damaged source writes nothing.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_images.h"
#include "scratch_directory.h"
#include "shell_word.h"
#include "tmux.h"
#include "tool_run.h"

namespace {

std::string Lines(const std::vector<std::string>& lines, size_t count = 1000, const char* end = "\r\n") {
  std::string text;
  for (size_t i = 0; i < lines.size() && i < count; ++i) text += lines[i] + end;
  return text;
}

// Entry i is line i + 1 of the file. The tests change entries by index and expect the line number
// in the message: entry 9, the emulation, is reported as DOOR32.SYS:10.
const std::vector<std::string> kDoor32 = {
    "2", "5", "38400", "Mystic BBS 1.12", "7", "Ada Lovelace", "Countess", "20", "45", "1", "1"};

const std::vector<std::string> kDoorSys = {
    "COM1:", "38400", "8", "1", "38400", "Y", "N", "Y", "Y", "Grace Hopper", "Arlington, VA",
    "703-555-0100", "703-555-0199", "SECRET", "100", "42", "12/20/26", "2700", "45", "NG", "23",
    "Y", "ABCD", "1", "12/31/99", "12", "Z", "7", "19", "0", "9999", "12/09/06", "C:\\BBS\\",
    "C:\\BBS\\GEN\\", "Morgan Reyes", "Amazing Grace", "00:00", "Y", "N", "Y", "7", "0",
    "12/20/26", "14:30", "09:15", "9999", "0", "150", "2048", "a comment", "3", "17"};

// First and last name stand on lines of their own, 7 and 8; the expected image holds them joined
// by one space, "ALAN TURING".
const std::vector<std::string> kDorInfo = {
    "Harbour Lights BBS", "Morgan", "Reyes", "COM1", "38400 BAUD,N,8,1", "0", "ALAN", "TURING",
    "Wilmslow", "1", "50", "30", "-1"};

// The expected image: zeros, with the given fields put at their offsets.
struct Image {
  std::string bytes = std::string(2363, '\0');
  // Overwrites as many bytes as the field has, so the image keeps its 2363 bytes as long as offset
  // plus field size stays within it; a field running past the end would make it longer. It returns
  // the image so that calls can be chained on a temporary, whose bytes are copied out before it
  // goes.
  Image& Put(size_t offset, const std::string& field) {
    bytes.replace(offset, field.size(), field);
    return *this;
  }
};

// The scratch directory is the tool's working directory, so relative source names are looked up
// there and EXITINFO.BBS lands there.
ToolResult DropFile(const ScratchDirectory& dir, std::vector<std::string> args) {
  return RunTool({HX_BIN_DIR "/HxDropFile", args, dir.Path().string()});
}

// The values are converted as well as moved: 12/20/26 becomes 12-20-26, and a source without a
// screen length gets 24, while the DOOR.SYS gives its own 23. The byte 8 at offset 675 is expected
// from the DOOR32.SYS and the DORINFO1.DEF; the DOOR.SYS, whose graphics mode is NG, leaves it
// zero.
TEST(HxDropFile, EachKindGivesTheFieldsItHas) {
  struct Case {
    const char* fileName;  // as the BBS spelled it
    std::string source;
    std::string expected;
  } cases[] = {
      {"Door32.Sys", Lines(kDoor32),
       Image()
           .Put(241, CountedBytes("Ada Lovelace", 35))
           .Put(675, "\x08")
           .Put(691, LittleEndianBytes(20, 2))
           .Put(723, LittleEndianBytes(24, 2))
           .bytes},
      {"door.sys", Lines(kDoorSys, 1000, "\n"),
       Image()
           .Put(241, CountedBytes("Grace Hopper", 35))
           .Put(277, CountedBytes("Arlington, VA", 25))
           .Put(628, CountedBytes("703-555-0199", 15))
           .Put(644, CountedBytes("703-555-0100", 15))
           .Put(660, CountedBytes("09:15", 5))
           .Put(666, CountedBytes("12-20-26", 8))
           .Put(691, LittleEndianBytes(100, 2))
           .Put(697, LittleEndianBytes(42, 4))
           .Put(701, LittleEndianBytes(7, 4))
           .Put(705, LittleEndianBytes(19, 4))
           .Put(709, LittleEndianBytes(150, 4))
           .Put(713, LittleEndianBytes(2048, 4))
           .Put(723, LittleEndianBytes(23, 2))
           .Put(1137, CountedBytes("12-09-06", 8))
           .bytes},
      {"dorinfo1.def", Lines(kDorInfo),
       Image()
           .Put(241, CountedBytes("ALAN TURING", 35))
           .Put(277, CountedBytes("Wilmslow", 25))
           .Put(675, "\x08")
           .Put(691, LittleEndianBytes(50, 2))
           .Put(723, LittleEndianBytes(24, 2))
           .bytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName);
    ScratchDirectory dir;
    // The source lies in node1 while the result is read from the directory above it: the output
    // goes to the working directory, not beside the drop file.
    dir.Write(std::string("node1/") + c.fileName, c.source);
    ToolResult r = DropFile(dir, {"node1"});  // the directory the BBS wrote it in
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out + r.Err, "");  // silent: its output may be the caller's line
    // Comparing whole strings checks the length and the zero bytes too, so a stray byte between
    // two fields fails the test.
    EXPECT_EQ(dir.Read("EXITINFO.BBS"), c.expected);
  }
}

TEST(HxDropFile, FindsTheSourceInAnyLetterCaseAndNamesWhatItLacks) {
  ScratchDirectory dir;
  dir.Write("DOOR32.SYS", Lines(kDoor32));
  dir.Write("exitinfo.bbs", "old");
  // The argument is lower case and the file upper case; the messages below use the name found on
  // disk. Without -v the same source is converted in silence, as the test above expects.
  ToolResult r = DropFile(dir, {"-v", "door32.sys"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Out, "");
  for (const char* line : {"HxDropFile: DOOR32.SYS has no location: left empty\n",
                           "HxDropFile: DOOR32.SYS has no birth date: left empty\n",
                           "HxDropFile: DOOR32.SYS has no screen length (set to 24)\n"})
    EXPECT_NE(r.Err.find(line), std::string::npos) << r.Err;
  EXPECT_EQ(dir.Read("exitinfo.bbs").size(), 2363u);  // the existing file replaced
  // Where file names are case-sensitive both spellings could stand side by side, so a tool that
  // ignored the existing lower-case file would be caught here.
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "EXITINFO.BBS"));

  // An old-style DOOR.SYS of 21 lines: what lies past them is missing, not wrong.
  dir.Write("DOOR.SYS", Lines(kDoorSys, 21));
  r = DropFile(dir, {"-v", "--lines", "30", "-o", "short.bbs", "DOOR.SYS"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Err.find("DOOR.SYS has no files uploaded: left empty"), std::string::npos) << r.Err;
  EXPECT_EQ(dir.Read("short.bbs").substr(723, 2), LittleEndianBytes(23, 2));
}

TEST(HxDropFile, WritesThroughALinkAndToStandardOutput) {
  ScratchDirectory dir;
  dir.Write("DOOR32.SYS", Lines(kDoor32));
  std::filesystem::create_directory(dir.Path() / "nodes");
  // The target is relative to the link's own directory, not to the process. Nothing has made that
  // file, so the tool has to create it inside nodes.
  std::filesystem::create_symlink("nodes/exitinfo.node1", dir.Path() / "EXITINFO.BBS");
  ToolResult r = DropFile(dir, {"DOOR32.SYS"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  // is_symlink looks at the name itself without following it. Writing a new file and renaming it
  // over EXITINFO.BBS would leave a regular file here and the node's own file missing.
  EXPECT_TRUE(std::filesystem::is_symlink(dir.Path() / "EXITINFO.BBS"));
  EXPECT_EQ(dir.Read("nodes/exitinfo.node1").size(), 2363u);
  std::filesystem::remove(dir.Path() / "nodes/exitinfo.node1");
  r = DropFile(dir, {"DOOR32.SYS"});  // a link to nothing yet
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(dir.Read("nodes/exitinfo.node1").size(), 2363u);
  // The standard output named as such is written to, never renamed over.
  for (const char* output : {"/dev/stdout", "-"}) {
    // A pipeline ends with the status of wc, so the count is the check on the tool: a message
    // mixed into the standard output would make it more than 2363.
    r = RunTool({"sh", {"-c", ShellWord(HX_BIN_DIR "/HxDropFile") + " -o " + output + " DOOR32.SYS | wc -c"},
                 dir.Path().string()});
    EXPECT_EQ(r.Out, "2363\n") << output << r.Err;
  }
  // A lone - means the standard output and must not be taken as a file name.
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "-"));
}

TEST(HxDropFile, RefusesADamagedSourceAndWritesNothing) {
  // Copies, so that the shared lists stay intact for the other tests. Each spoils a single entry,
  // and the message must name its line, one more than the index.
  std::vector<std::string> badSecurity = kDoorSys, badGraphics = kDoorSys, badEmulation = kDoor32,
                           badPort = kDorInfo;
  badSecurity[14] = "lots";
  badGraphics[19] = "XX";
  badEmulation[9] = "9";
  badPort[3] = "LPT1";
  struct Case {
    const char* name;
    const char* fileName;
    std::string source;
    std::string message;
  } cases[] = {
      {"DOOR32.SYS cut short", "DOOR32.SYS", Lines(kDoor32, 8),
       "DOOR32.SYS:9: the file ends after line 8, but a DOOR32.SYS has the node number on line 11"},
      {"DOOR.SYS cut short", "DOOR.SYS", Lines(kDoorSys, 15),
       "DOOR.SYS:16: the file ends after line 15, but a DOOR.SYS of 31 or 52 lines (the layouts read) has the page length on line 21"},
      {"DORINFO1.DEF cut short", "DORINFO1.DEF", Lines(kDorInfo, 9),
       "DORINFO1.DEF:10: the file ends after line 9, but a DORINFO1.DEF has the minutes left on line 12"},
      {"empty", "DOOR32.SYS", "", "DOOR32.SYS:1: the file ends after line 0"},
      {"security not a number", "DOOR.SYS", Lines(kDoorSys),
       ""},  // replaced below
      {"graphics mode", "DOOR.SYS", Lines(badGraphics),
       "DOOR.SYS:20: graphics mode \"XX\" is not GR, NG or 7E"},
      {"emulation out of range", "DOOR32.SYS", Lines(badEmulation),
       "DOOR32.SYS:10: the emulation 9 is out of range (0 to 4)"},
      {"a DOOR.SYS under the name DOOR32.SYS", "DOOR32.SYS", Lines(kDoorSys),
       "DOOR32.SYS:1: the line type \"COM1:\" is not a number"},
      {"not a port", "DORINFO1.DEF", Lines(badPort), "DORINFO1.DEF:4: \"LPT1\" is not a port such as COM1:"},
  };
  // The fifth case is filled in by its index, so a case added or moved before it must change both
  // these numbers. Left alone it would hold a good DOOR.SYS and an empty message, which matches
  // any complaint starting with "HxDropFile: ./".
  cases[4].source = Lines(badSecurity);
  cases[4].message = "DOOR.SYS:15: the security level \"lots\" is not a number";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    dir.Write(c.fileName, c.source);
    // A result from an earlier call is put in place first, so the test can tell a refusal from a
    // file emptied or half written.
    dir.Write("EXITINFO.BBS", "the last caller's");
    ToolResult r = DropFile(dir, {c.fileName});
    EXPECT_EQ(r.ExitCode, 1);
    // The message is looked for as a part of the output, so a case may give just its beginning, as
    // the empty file does.
    EXPECT_NE(r.Err.find("HxDropFile: ./" + c.message), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("refused; no EXITINFO.BBS written"), std::string::npos) << r.Err;
    EXPECT_EQ(dir.Read("EXITINFO.BBS"), "the last caller's");
  }
}

TEST(HxDropFile, NamesBecomeCp437AndWhatDoesNotFitIsNamed) {
  const std::string longName = "Maximiliane Augusta von Hohenzollern-Sigmaringen";  // 48
  // The same two bytes C3 A9 are one character when the name reads as UTF-8 and two when -e cp437
  // is given. A lone 82 is not valid UTF-8, so the third name is expected to pass through
  // unchanged without an option.
  struct Case {
    const char* name;
    std::string written;  // line 6 of the DOOR32.SYS
    std::vector<std::string> options;
    std::string stored;   // the name field's text in EXITINFO.BBS
    std::string warning;  // on standard error, whatever else it says
  } cases[] = {
      {"UTF-8", "Jos\xC3\xA9 M\xC3\xBCller", {}, "Jos\x82 M\x81ller", ""},
      {"UTF-8 taken as it is", "Jos\xC3\xA9", {"-e", "cp437"}, "Jos\xC3\xA9", ""},
      {"CP437 from a DOS BBS", "Jos\x82 M\x81ller", {}, "Jos\x82 M\x81ller", ""},
      {"a character CP437 lacks", "\xC5\x81ukasz", {}, "?ukasz",
       "HxDropFile: ./DOOR32.SYS:6: warning: the caller's name: \"\xC5\x81\" (U+0141) has no CP437 form; "
       "written as \"?\"\n"},
      {"longer than 35", longName, {}, longName.substr(0, 35),
       "HxDropFile: ./DOOR32.SYS:6: warning: the caller's name has 48 characters, EXITINFO.BBS room for "
       "35: cut to \"" + longName.substr(0, 35) + "\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    std::vector<std::string> lines = kDoor32;
    lines[5] = c.written;
    dir.Write("DOOR32.SYS", Lines(lines));
    std::vector<std::string> args = c.options;
    args.push_back("DOOR32.SYS");
    ToolResult r = DropFile(dir, args);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // The whole of standard error must match, so a name that converts cleanly has to be silent,
    // and fields the source lacks are not mentioned without -v.
    EXPECT_EQ(r.Err, c.warning);
    // 36 bytes are the length byte and its room of 35. The length counts converted characters: the
    // first name is 13 bytes in UTF-8 but is stored as 11, followed by zeros.
    EXPECT_EQ(dir.Read("EXITINFO.BBS").substr(241, 36), CountedBytes(c.stored, 35));
  }
}

TEST(HxDropFile, GivesTheWrapperTheDoorsCommandLine) {
  std::vector<std::string> remoteZero = kDoor32, local = kDoor32, fast = kDoor32;
  remoteZero[2] = "0";     // a telnet BBS that writes no speed
  local[0] = "0";          // a local call
  // Values too large for the door stop at its limits: 115200 is printed as 65535 and the 99999
  // minutes below as 32767. Cut to 16 bits instead, 115200 would turn into 49664.
  fast[2] = "115200";
  fast[8] = "99999";       // "unlimited" minutes
  std::vector<std::string> doorSys = kDoorSys;
  // The door's first argument follows the port's number, so COM2: must give 2; COM1: could not be
  // told from a fixed 1.
  doorSys[0] = "COM2:";
  struct Case {
    const char* name;
    const char* fileName;  // as the BBS spelled it, in the directory given
    std::string source;
    std::vector<std::string> options;
    // The exact standard output, line end included: the caller line first if --line is given, then
    // port, speed, minutes and node. A local call has 0 for both port and speed.
    std::string printed;
  } cases[] = {
      {"DOOR32.SYS: the socket, then the arguments", "door32.sys", Lines(kDoor32), {"--line", "-a"},
       "fd:5 1 38400 45 1\n"},
      {"DOOR32.SYS: the socket alone", "door32.sys", Lines(kDoor32), {"--line"}, "fd:5\n"},
      {"DOOR32.SYS without a speed", "Door32.Sys", Lines(remoteZero), {"-a"}, "1 38400 45 1\n"},
      {"DOOR32.SYS of a local call", "DOOR32.SYS", Lines(local), {"-a"}, "0 0 45 1\n"},
      {"DOOR32.SYS past the door's words", "DOOR32.SYS", Lines(fast), {"--arguments"},
       "1 65535 32767 1\n"},
      {"DOOR.SYS", "door.sys", Lines(doorSys), {"-a"}, "2 38400 45 1\n"},
      {"DORINFO3.DEF: the node in its name", "dorinfo3.def", Lines(kDorInfo), {"-a"}, "1 38400 30 3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    dir.Write(std::string("node/") + c.fileName, c.source);
    std::vector<std::string> args = c.options;
    args.push_back("node");
    ToolResult r = DropFile(dir, args);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, c.printed);
    EXPECT_EQ(r.Err, "");
    // Printing the command line comes on top of the conversion and does not replace it.
    EXPECT_EQ(dir.Read("EXITINFO.BBS").size(), 2363u);
  }
}

TEST(HxDropFile, SaysWhatItCannotGiveAndWritesNothing) {
  std::vector<std::string> noHandle = kDoor32, local = kDoor32, shortDoorSys(kDoorSys.begin(), kDoorSys.begin() + 15);
  noHandle[1] = "-1";
  local[0] = "0";
  struct Case {
    const char* name;
    // A list, because a directory may hold several drop files: two DORINFOn.DEF leave the node
    // open, and an EXITINFO.BBS does not count as a source.
    std::vector<std::pair<std::string, std::string>> files;  // in node/
    std::vector<std::string> options;
    std::string message;
  } cases[] = {
      {"a DOOR32.SYS without a socket", {{"door32.sys", Lines(noHandle)}}, {"--line", "-a"},
       "HxDropFile: node/door32.sys:2: the line handle -1 names no descriptor: this BBS passes the "
       "caller another way (on standard input and output: HX_LINE=stdio; on a TCP port: an adapter "
       "such as socat)\n"},
      {"a local DOOR32.SYS", {{"DOOR32.SYS", Lines(local)}}, {"--line"},
       "HxDropFile: node/DOOR32.SYS:1: line type 0 is a local call, which has no caller line\n"},
      {"the line of a DOOR.SYS", {{"DOOR.SYS", Lines(kDoorSys)}}, {"--line"},
       "HxDropFile: --line: a DOOR.SYS names no caller line; the wrapper sets HX_LINE for the way its "
       "BBS passes the caller\n"},
      {"a DOOR.SYS of the short layout", {{"DOOR.SYS", Lines(shortDoorSys)}}, {},
       "HxDropFile: node/DOOR.SYS:16: the file ends after line 15, but a DOOR.SYS of 31 or 52 lines "
       "(the layouts read) has the page length on line 21\n"},
      {"two nodes' DORINFOn.DEF", {{"DORINFO1.DEF", Lines(kDorInfo)}, {"dorinfo2.def", Lines(kDorInfo)}},
       {}, "HxDropFile: node: more than one DORINFOn.DEF in it; name the node's (DORINFO1.DEF, dorinfo2.def)\n"},
      {"no drop file", {{"EXITINFO.BBS", "the last caller's"}}, {},
       "HxDropFile: node: no DOOR32.SYS, DOOR.SYS or DORINFOn.DEF in it\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    for (const auto& [name, bytes] : c.files) dir.Write("node/" + name, bytes);
    dir.Write("EXITINFO.BBS", "the last caller's");
    std::vector<std::string> args = c.options;
    args.push_back("node");
    ToolResult r = DropFile(dir, args);
    EXPECT_EQ(r.ExitCode, 1);
    // A wrapper that captures the output must not get half a command line: without a usable
    // socket, the arguments asked for with -a are held back too.
    EXPECT_EQ(r.Out, "");
    // The reason has to come first on standard error; what follows it is left open.
    EXPECT_TRUE(r.Err.starts_with(c.message)) << r.Err;
    EXPECT_EQ(dir.Read("EXITINFO.BBS"), "the last caller's");
  }
}

}  // namespace

namespace {

// Bytes of a caller's making reach the sysop's terminal only as text: a
// birth date and a drop-file field holding a title sequence leave the
// terminal's title as the sysop set it, and the warning shows the sequence.
TEST(ToolMessages, ControlBytesOfTheInputAreShownNotSentToTheTerminal) {
  ScratchDirectory dir;
  // ESC ] 2 ; starts the sequence that sets a terminal's title, and the BEL byte 07 ends it.
  const std::string title = "\x1b]2;PWNED\x07";
  dir.Write("callers.csv", "Name,Birth date\nMallory," + title + "\nAda Lovelace,02-28-90\n");
  std::vector<std::string> badPort = kDorInfo;
  badPort[3] = title;
  dir.Write("DORINFO1.DEF", Lines(badPort));
  // The title is set to a known value before the tools run, so a change by either of them can be
  // seen. The sleep keeps the pane open after the tools have ended, so that its text and title can
  // still be read.
  TmuxSession pane("printf '\\033]2;sysop\\007'; " + ShellWord(HX_BIN_DIR "/HxBirthdays") + " -s day callers.csv; " +
                       ShellWord(HX_BIN_DIR "/HxDropFile") + " DORINFO1.DEF; echo tools-done; exec sleep 600",
                   {{"HERALDIX", dir.Path().string()}}, dir.Path().string());
  ASSERT_TRUE(pane.WaitForText("tools-done")) << pane.CaptureText();
  const std::string shown = pane.CaptureText();
  // The doubled backslashes stand for the visible text \x1b and \x07, four characters each, which
  // the tool prints in place of the control bytes.
  EXPECT_NE(shown.find("\"\\x1b]2;PWNED\\x07\" is not a birth date"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\"\\x1b]2;PWNED\\x07\" is not a port"), std::string::npos) << shown;
  // tmux takes the title sequence as the pane's title, so a sequence that got through would show
  // here as PWNED.
  EXPECT_EQ(pane.Format("#{pane_title}"), "sysop");
}

}  // namespace
