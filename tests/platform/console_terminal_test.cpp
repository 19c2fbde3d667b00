// The console in a real terminal: console_probe in a tmux pane of 80 x 25.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scratch_directory.h"
#include "shell_word.h"
#include "tmux.h"

namespace {

// The probe as the panes' commands name it.
const std::string kProbe = ShellWord(std::string(HX_BIN_DIR) + "/console_probe");

// PC colour number to the terminal's: PC 1 is blue, terminal 1 is red.
int TerminalColour(int pc) {
  static constexpr int kMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kMap[pc & 7] + (pc & 8);
}

std::string Trimmed(std::string line) {
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

class ConsoleInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmux_.WaitForText("KEY 0")) << tmux_.CaptureText();
  }
  // Sends one key and returns the probe's report of it.
  std::string Press(const std::string& key) {
    tmux_.SendKeys({key});
    const std::string expect = "KEY " + std::to_string(++keys_) + " ";
    EXPECT_TRUE(tmux_.WaitForText(expect)) << key << "\n" << tmux_.CaptureText();
    return Trimmed(tmux_.Capture()[9]);
  }

  TmuxSession tmux_{kProbe};
  int keys_ = 0;
};

TEST_F(ConsoleInTmux, DrawsGlyphsAndColoursOfTheModel) {
  const std::vector<std::string> lines = tmux_.Capture();
  EXPECT_EQ(Trimmed(lines[0]), "Console probe");
  EXPECT_EQ(Trimmed(lines[1]), "╔══╗ │─┼ ░▒▓█ ╚══╝");
  EXPECT_EQ(Trimmed(lines[4]), "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼⌂");
  EXPECT_EQ(Trimmed(lines[6]), " |");  // byte 0 shows blank

  const TmuxSession::Screen cells = tmux_.CaptureCells();
  EXPECT_EQ(cells[0][0].Fg, 15);  // 1Fh: bright white on blue, the whole row
  EXPECT_EQ(cells[0][0].Bg, 4);
  EXPECT_EQ(cells[0][79].Bg, 4);
  for (int pc = 0; pc < 16; ++pc) {
    SCOPED_TRACE("foreground " + std::to_string(pc));
    EXPECT_EQ(cells[2][pc].Fg, TerminalColour(pc));
    EXPECT_EQ(cells[2][pc].Bg, 0);
  }
  for (int pc = 0; pc < 8; ++pc) {
    SCOPED_TRACE("background " + std::to_string(pc));
    EXPECT_EQ(cells[3][pc].Bg, TerminalColour(pc));
    EXPECT_EQ(cells[3][pc].Fg, 15);
  }
  EXPECT_TRUE(cells[5][0].Blink);  // 8Eh: blinking yellow
  EXPECT_EQ(cells[5][0].Fg, 11);
  EXPECT_EQ(cells[24][79].Text, "Z");  // the bottom right cell, 4Eh
  EXPECT_EQ(cells[24][79].Fg, 11);
  EXPECT_EQ(cells[24][79].Bg, 1);

  EXPECT_EQ(tmux_.Format("#{cursor_x},#{cursor_y} #{cursor_flag}"), "4,11 1");
}

TEST(ConsoleColours, EightColourTerminalShowsBrightAsBold) {
  // screen has 8 colours and 64 pairs: one pair short of 8 x 8, so light
  // grey on black is left to pair 0 and black on black takes its place.
  TmuxSession tmux("TERM=screen " + kProbe);
  ASSERT_TRUE(tmux.WaitForText("KEY 0")) << tmux.CaptureText();
  const TmuxSession::Screen cells = tmux.CaptureCells();
  struct Case { int row, column, fg, bg; bool bold; };
  const Case kCases[] = {
      {0, 0, 7, 4, true},    // 1Fh
      {2, 0, 0, 0, false},   // 00h: black on black
      {2, 7, 7, 0, false},   // 07h
      {2, 8, 0, 0, true},    // 08h: dark grey
      {2, 14, 3, 0, true},   // 0Eh: yellow
      {3, 2, 7, 2, true},    // 2Fh
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("row " + std::to_string(c.row) + " column " + std::to_string(c.column));
    const TmuxSession::Cell& cell = cells[c.row][c.column];
    EXPECT_EQ(cell.Fg, c.fg);
    EXPECT_EQ(cell.Bg, c.bg);
    EXPECT_EQ(cell.Bold, c.bold);
  }
}

TEST_F(ConsoleInTmux, DecodesTheKeysOfThePrograms) {
  struct Case { const char* key; const char* report; };
  const Case kCases[] = {
      {"F1", "00 3B ---"},     {"S-F1", "00 3B -S-"},   {"C-F1", "00 3B --C"},
      {"F10", "00 44 ---"},    {"Up", "00 48 ---"},     {"Down", "00 50 ---"},
      {"KP8", "38 48 ---"},    {"KP2", "32 50 ---"},    {"M-c", "00 2E A--"},
      {"M-h", "00 23 A--"},    {"M-j", "00 24 A--"},    {"Escape", "1B 01 ---"},
      {"Enter", "0D 1C ---"},  {"Tab", "09 0F ---"},    {"BTab", "00 0F -S-"},
      {"BSpace", "08 0E ---"}, {"Home", "00 47 ---"},   {"End", "00 4F ---"},
      {"IC", "00 52 ---"},     {"DC", "00 53 ---"},     {"h", "68 23 ---"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.key);
    const std::string expected = "KEY " + std::to_string(keys_ + 1) + " " + c.report;
    EXPECT_EQ(Press(c.key), expected);
  }
  // A character typed as UTF-8 comes back as its code page 437 byte.
  tmux_.SendText("é");
  ASSERT_TRUE(tmux_.WaitForText("KEY " + std::to_string(++keys_) + " "));
  EXPECT_EQ(Trimmed(tmux_.Capture()[9]), "KEY " + std::to_string(keys_) + " 82 00 ---");
}

TEST_F(ConsoleInTmux, CursorFollowsTheModel) {
  Press("x");
  EXPECT_EQ(tmux_.Format("#{cursor_flag}"), "0");
  Press("n");
  EXPECT_EQ(tmux_.Format("#{cursor_flag}"), "1");
  Press("m");
  EXPECT_EQ(tmux_.Format("#{cursor_x},#{cursor_y}"), "69,19");
}

TEST_F(ConsoleInTmux, RedrawsAfterTheTerminalChangesSize) {
  // Shrinking loses what falls outside; growing back shows it blank until
  // the console draws it again, with no key pressed.
  tmux_.Resize(60, 20);
  ASSERT_TRUE(tmux_.WaitUntil([&] { return tmux_.Format("#{pane_width}") == "60"; }));
  tmux_.Resize(80, 25);
  EXPECT_TRUE(tmux_.WaitUntil([&] { return tmux_.CaptureCells()[24][79].Text == "Z"; }))
      << tmux_.CaptureText();
  EXPECT_EQ(tmux_.CaptureCells()[0][79].Bg, 4);
}

// Every way out leaves the terminal as it was: modes, main screen, cursor, keypad.
TEST(ConsoleRestore, OnEveryWayOut) {
  struct Case { const char* name; const char* key; const char* status; };
  const Case kCases[] = {
      {"return from main", "q", "exit=0"},
      {"exit() without the destructor", "e", "exit=4"},
      {"fatal signal", "k", "exit=143"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    TmuxSession tmux("stty -g > before; " + kProbe + "; echo exit=$?; stty -g > after; echo done; exec sleep 600",
                     {}, dir.Path().string());
    ASSERT_TRUE(tmux.WaitForText("KEY 0")) << tmux.CaptureText();
    EXPECT_EQ(tmux.Format("#{alternate_on} #{keypad_cursor_flag}"), "1 1");
    tmux.SendKeys({c.key});
    ASSERT_TRUE(tmux.WaitForText("done")) << tmux.CaptureText();
    EXPECT_NE(tmux.CaptureText().find(c.status), std::string::npos) << tmux.CaptureText();
    EXPECT_EQ(dir.Read("before"), dir.Read("after"));
    EXPECT_EQ(tmux.Format("#{alternate_on} #{cursor_flag} #{keypad_flag} #{keypad_cursor_flag}"),
              "0 1 0 0");
  }
}

TEST(ConsoleSuspend, GivesAShellTheTerminalAsFoundAndTakesItBack) {
  ScratchDirectory dir;
  TmuxSession tmux("stty -g > before; " + kProbe, {}, dir.Path().string());
  ASSERT_TRUE(tmux.WaitForText("KEY 0")) << tmux.CaptureText();
  tmux.SendKeys({"s"});
  ASSERT_TRUE(tmux.WaitForText("KEY 1 ")) << tmux.CaptureText();
  EXPECT_EQ(dir.Read("during"), dir.Read("before"));
  EXPECT_EQ(tmux.Capture()[0].substr(0, 13), "Console probe");
  EXPECT_EQ(tmux.Format("#{alternate_on} #{keypad_cursor_flag}"), "1 1");
  tmux.SendKeys({"KP8"});  // read again, the keypad in application mode again
  EXPECT_TRUE(tmux.WaitForText("KEY 2 38 48")) << tmux.CaptureText();
}

TEST(ConsoleFromEnvironment, NoneIsHeadlessInATerminalToo) {
  TmuxSession tmux(kProbe + "; echo exit=$?; exec sleep 600", {{"HX_CONSOLE", "none"}});
  ASSERT_TRUE(tmux.WaitForText("exit=3")) << tmux.CaptureText();
  EXPECT_NE(tmux.CaptureText().find("headless 0"), std::string::npos);
}

}  // namespace
