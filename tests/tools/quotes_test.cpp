// HxQuotes as a sysop runs it: a fortune-format collection in, TEXT.DAT and
// LINE.DAT out, or a message naming the place and the old files untouched.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "file_images.h"
#include "scratch_directory.h"
#include "small_disk.h"
#include "tool_run.h"

namespace {

// The -d pair goes in front of the caller's arguments and sends the output to the scratch
// directory. The same directory is the working directory, so a bare name such as quotes.txt is
// found there. args is taken by value because the insert changes it.
ToolResult Quotes(const ScratchDirectory& dir, std::vector<std::string> args) {
  args.insert(args.begin(), {"-d", dir.Path().string()});
  return RunTool({HX_BIN_DIR "/HxQuotes", args, dir.Path().string()});
}

// Counts the entries directly in the directory, the input file included, so a leftover temporary
// shows up as one entry too many.
size_t FileCount(const ScratchDirectory& dir) {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) ++count;
  return count;
}

TEST(HxQuotes, CompilesTheFortuneFormat) {
  ScratchDirectory dir;
  // The input mixes what the parser must tell apart: a leading separator, two separators in a row
  // that must not yield an empty quote, CR LF beside LF, blank lines around the text that are
  // dropped and one inside it that is kept, a tab that becomes eight spaces, and spaces at line
  // ends that go.
  dir.Write("quotes.txt",
            "%\n"
            "The sea is calm tonight;\n"
            "\tthe tide is full.\r\n"
            "\n"
            "    -- A. Poet  \n"
            "%\n"
            "%\n"
            "\n"
            "Two lines follow:\n"
            "\n"
            "Inside kept.   \n"
            "%\n"
            "No author here, caf\xC3\xA9 \xE2\x96\x91.\n");
  // Old files under other letter cases are the ones replaced.
  dir.Write("Text.Dat", "old");
  dir.Write("line.dat", "old");
  ToolResult r = Quotes(dir, {"quotes.txt"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  // The three quotes keep 2, 3 and 1 lines; the blank line inside the second one counts, the
  // author line of the first does not.
  EXPECT_NE(r.Out.find("3 quotes, 6 lines"), std::string::npos) << r.Out;
  // The last number is how many LINE.DAT records come before the quote's first line: 0, then 2,
  // then 2 + 3 = 5. A quote without an author still gets its record, with an empty author.
  EXPECT_EQ(dir.Read("Text.Dat"),
            TextRecord(1, "-- A. Poet", 0) + TextRecord(2, "", 2) + TextRecord(3, "", 5));
  EXPECT_EQ(dir.Read("line.dat"),
            LineRecord(1, "The sea is calm tonight;") + LineRecord(1, "        the tide is full.") +
                LineRecord(2, "Two lines follow:") + LineRecord(2, "") + LineRecord(2, "Inside kept.") +
                LineRecord(3, "No author here, caf\x82 \xB0."));
  EXPECT_EQ(FileCount(dir), 3u);  // no TEXT.DAT beside Text.Dat, no temporary left
}

TEST(HxQuotes, Cp437InputIsTakenAsItStandsUpToTheDosEndMark) {
  ScratchDirectory dir;
  // The literal is split after \x8E because d and e are hex digits too and would be read as part
  // of the escape.
  dir.Write("quotes.txt", "caf\x82 \xB0\xC4\xC4\r\n\t-- \x8E" "de\r\n-----\r\n\x1a" "not read\n");
  ToolResult r = Quotes(dir, {"--encoding", "cp437", "quotes.txt"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  // A rule of dashes is text, so the author line above it is text too.
  EXPECT_EQ(dir.Read("TEXT.DAT"), TextRecord(1, "", 0));
  // The bytes above 127 come out unchanged, the tab still becomes eight spaces, and nothing after
  // the \x1a appears.
  EXPECT_EQ(dir.Read("LINE.DAT"), LineRecord(1, "caf\x82 \xB0\xC4\xC4") +
                                      LineRecord(1, "        -- \x8E" "de") + LineRecord(1, "-----"));
}

// Each case goes through the same checks: exit code 1, a message with the file and, where there is
// one, the line and column, and both old files unchanged. Lengths include the author's dashes: "--
// " and 78 letters make 81.
TEST(HxQuotes, BadInputNamesThePlaceAndLeavesTheOldFilesWhole) {
  const std::string x200(200, 'x');
  std::string tooMany;  // quote 65536 is on line 2 * 65535 + 1
  for (int i = 0; i < 65536; ++i) tooMany += "q\n%\n";
  struct Case {
    const char* name;
    const char* input;  // nullptr: no such file
    std::string bytes;
    // Searched for as a substring after "HxQuotes: ", so a case may give only the start of the
    // real message.
    std::string message;
  } cases[] = {
      {"empty collection", "quotes.txt", "%\n\n%\n", "quotes.txt: no quote found"},
      {"a line of 200 characters", "quotes.txt", "%\nfine\n%\n" + x200 + "\n",
       "quotes.txt:4: the line is 200 characters long; at most 80 fit (--cut cuts such lines to 80)"},
      {"an author of 81 characters", "quotes.txt", "text\n-- " + std::string(78, 'a') + "\n",
       "quotes.txt:2: the author is 81 characters long"},
      {"a character outside CP437", "quotes.txt", "A\nsaid \xE2\x80\x9Chi\n",
       "quotes.txt:2: column 6: \"\xE2\x80\x9C\" (U+201C) has no CP437 form"},
      {"bytes that are not UTF-8", "quotes.txt", "ok\nab\xFF\n",
       "quotes.txt:2: column 3: bytes that are not UTF-8 (for a CP437 text, use --encoding cp437)"},
      {"a character cut off at the line end", "quotes.txt", "ok\nab\xC3\n",
       "quotes.txt:2: column 3: bytes that are not UTF-8"},
      {"an author without text", "quotes.txt", "%\n   -- Nobody\n%\n",
       "quotes.txt:2: the quote has an author but no text"},
      {"a missing file", nullptr, "", "missing.txt: No such file or directory\n"},
      {"65536 quotes", "quotes.txt", tooMany, "quotes.txt:131071: more than 65535 quotes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case, so that no file of one case can change the count in the next.
    ScratchDirectory dir;
    dir.Write("TEXT.DAT", "old text");
    dir.Write("LINE.DAT", "old lines");
    if (c.input) dir.Write(c.input, c.bytes);
    ToolResult r = Quotes(dir, {c.input ? c.input : "missing.txt"});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Err.find("HxQuotes: " + c.message), std::string::npos) << r.Err;
    EXPECT_EQ(dir.Read("TEXT.DAT"), "old text");
    EXPECT_EQ(dir.Read("LINE.DAT"), "old lines");
    // The two old files, plus the input where the case writes one.
    EXPECT_EQ(FileCount(dir), c.input ? 3u : 2u);
  }
}

// A write cut short by the file-size limit fails as an error: the old files
// stay, and the run leaves no file of its own beside them.
TEST(HxQuotes, AWriteCutShortLeavesTheOldFilesAndNothingElse) {
  ScratchDirectory dir;
  std::string quotes;
  for (int i = 0; i < 100; ++i) quotes += "%\nQuote number " + std::to_string(i) + ".\n";
  dir.Write("quotes.txt", quotes);
  dir.Write("TEXT.DAT", "old text");
  dir.Write("LINE.DAT", "old lines");
  // The limit covers the tool's run alone; the files above are written before it applies. The
  // input is only 1890 bytes, so it is the compiled output that has to pass 4096 for the write to
  // fail.
  const ToolResult r = WithFileSizeLimit(4096, [&] { return Quotes(dir, {"quotes.txt"}); });
  EXPECT_EQ(r.ExitCode, 1) << r.Err;
  EXPECT_NE(r.Err.find("nothing replaced"), std::string::npos) << r.Err;
  EXPECT_EQ(dir.Read("TEXT.DAT"), "old text");
  EXPECT_EQ(dir.Read("LINE.DAT"), "old lines");
  EXPECT_EQ(FileCount(dir), 3u);
}

TEST(HxQuotes, CutCutsLongLinesWithAWarningNamingThem) {
  ScratchDirectory dir;
  dir.Write("quotes.txt", "short\n" + std::string(200, 'x') + "\n-- " + std::string(87, 'a') + "\n");
  ToolResult r = Quotes(dir, {"--cut", "quotes.txt"});
  // With --cut a long line is a warning, and the run still succeeds.
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Err.find("HxQuotes: quotes.txt:2: warning: the line is 200 characters long; at most 80 fit, cut to 80"),
            std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("quotes.txt:3: warning: the author is 90"), std::string::npos) << r.Err;
  // The cut counts the "-- " as well: of the 90 characters 80 stay, which leaves 77 letters.
  EXPECT_EQ(dir.Read("TEXT.DAT"), TextRecord(1, "-- " + std::string(77, 'a'), 0));
  EXPECT_EQ(dir.Read("LINE.DAT"), LineRecord(1, "short") + LineRecord(1, std::string(80, 'x')));
}

TEST(HxQuotes, WritesIntoTheHeraldixDirectoryOrSaysWhyNot) {
  ScratchDirectory dir;
  dir.Write("q.txt", "one\n");
  // Calls RunTool directly, since Quotes would add -d and the directory has to come from the
  // environment here.
  ToolResult r = RunTool({HX_BIN_DIR "/HxQuotes", {"q.txt"}, dir.Path().string(),
                          {{"HERALDIX", (dir.Path() / "sys").string()}}});
  EXPECT_EQ(r.ExitCode, 1);  // the directory does not exist yet
  EXPECT_NE(r.Err.find(": No such file or directory (no directory " + (dir.Path() / "sys").string() + "); nothing replaced"),
            std::string::npos)
      << r.Err;
  std::filesystem::create_directory(dir.Path() / "sys");
  // An empty HERALDIX counts as not set, so the mixed-case name supplies the directory. With both
  // empty, as in the run after this, the tool gives up.
  r = RunTool({HX_BIN_DIR "/HxQuotes", {"q.txt"}, dir.Path().string(),
               {{"HERALDIX", ""}, {"Heraldix", (dir.Path() / "sys").string()}}});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(dir.Read("sys/LINE.DAT"), LineRecord(1, "one"));
  r = RunTool({HX_BIN_DIR "/HxQuotes", {"q.txt"}, dir.Path().string(), {{"HERALDIX", ""}, {"Heraldix", ""}}});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find("Heraldix environment variable not found..."), std::string::npos);
}

}  // namespace

namespace {

// The demo system's quote files are HxQuotes' work on its quote text.
TEST(HxQuotes, BuildsTheDemosQuoteFiles) {
  // The output goes to a scratch directory, so the sample files are compared and never
  // overwritten. A change to the quote text or to the record format needs both sample files built
  // again.
  ScratchDirectory dir;
  const std::string samples = HX_SOURCE_DIR "/samples/heraldix";
  ToolResult r = Quotes(dir, {samples + "/quotes.txt"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  // Binary mode keeps the record bytes as they are. A file that cannot be opened reads as an empty
  // string, which then fails the comparison.
  const auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  EXPECT_EQ(dir.Read("TEXT.DAT"), read(samples + "/TEXT.DAT"));
  EXPECT_EQ(dir.Read("LINE.DAT"), read(samples + "/LINE.DAT"));
}

}  // namespace
