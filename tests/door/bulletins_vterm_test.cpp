// An independent terminal agrees with the sysop's mirror: the bytes an ANSI
// caller receives, fed to libvterm, give the same characters and colours on
// rows 1 to 23 as the door's own screen, drawn by its console in a tmux
// pane, at every prompt of the golden ANSI run: for a code page 437 caller
// (translated to UTF-8 for libvterm as a BBS host would), for a UTF-8
// caller (fed as received) and for a UTF-8 caller over telnet.
#include <gtest/gtest.h>
#include <vterm.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bulletin_system.h"
#include "cp437.h"
#include "tmux.h"

namespace {

// One cell reduced to what both screens can tell: the character (UTF-8) and
// the PC colour it stands for.
struct SeenCell {
  std::string Text;
  int Fg, Bg;
  bool Blink;
  bool operator==(const SeenCell&) const = default;
};
using SeenRow = std::vector<SeenCell>;

int PcForeground(int colour, bool bold) {
  if (colour < 0) colour = 7;
  return colour < 8 && bold ? colour + 8 : colour;
}

std::string Utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// The caller's terminal: a VT terminal, which (unlike an ANSI-BBS one) does
// not home the cursor on ESC[2J; the door sends the home itself.
class CallerTerminal {
 public:
  CallerTerminal() : vt_(vterm_new(25, 80)), screen_(vterm_obtain_screen(vt_)) {
    vterm_set_utf8(vt_, 1);
    vterm_screen_reset(screen_, 1);
  }
  ~CallerTerminal() { vterm_free(vt_); }

  void Feed(std::string_view cp437) {
    std::string bytes;
    for (const char c : cp437) {
      const uint8_t ch = static_cast<uint8_t>(c);
      bytes += ch < 0x80 ? std::string(1, c) : Utf8(Cp437ToUnicode(ch));
    }
    FeedUtf8(bytes);
  }
  void FeedUtf8(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  SeenRow Row(int row) const {
    SeenRow cells;
    for (int col = 0; col < 80; ++col) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{row - 1, col}, &cell);
      int fg = VTERM_COLOR_IS_INDEXED(&cell.fg) ? cell.fg.indexed.idx : -1;
      int bg = VTERM_COLOR_IS_INDEXED(&cell.bg) ? cell.bg.indexed.idx : -1;
      if (VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) fg = -1;
      if (VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) bg = -1;
      cells.push_back({cell.chars[0] == 0 ? " " : Utf8(cell.chars[0]), PcForeground(fg, cell.attrs.bold),
                       bg < 0 ? 0 : bg, cell.attrs.blink != 0});
    }
    return cells;
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

SeenRow PaneRow(const TmuxSession::Screen& pane, int row) {
  SeenRow cells;
  for (const TmuxSession::Cell& c : pane[row - 1]) {
    cells.push_back({c.Text, PcForeground(c.Fg, c.Bold), c.Bg < 0 ? 0 : c.Bg, c.Blink});
  }
  return cells;
}

std::string Describe(const SeenRow& row) {
  std::string text, colours;
  for (const SeenCell& c : row) {
    text += c.Text;
    char code[8];
    std::snprintf(code, sizeof code, "%X%X ", c.Bg, c.Fg);
    colours += code;
  }
  return text + "\n    " + colours;
}

// What the caller's terminal shows of a telnet stream: the negotiations
// (IAC and two bytes) taken out, IAC IAC read as 255.
std::string WithoutTelnet(std::string_view wire) {
  std::string data;
  for (size_t i = 0; i < wire.size(); ++i) {
    if (wire[i] != '\xFF') {
      data += wire[i];
    } else if (i + 1 < wire.size() && wire[i + 1] == '\xFF') {
      data += wire[++i];
    } else {
      i += 2;
    }
  }
  return data;
}

enum class Wire { Cp437, Utf8, Utf8Telnet };

// Rows 1 to 23 of the pane and of a terminal fed with everything the caller
// has received agree; the console draws before every wait and the pane shows
// it a moment later, so the pane is read until it agrees or time is up.
bool SameScreens(TmuxSession& tmux, DoorRun& door, const std::string& where, Wire wire = Wire::Cp437) {
  CallerTerminal caller;
  if (wire == Wire::Cp437) caller.Feed(door.Received());
  else caller.FeedUtf8(wire == Wire::Utf8 ? door.Received() : WithoutTelnet(door.Received()));
  auto differing = [&](const TmuxSession::Screen& pane) {
    std::vector<int> rows;
    for (int row = 1; row <= 23; ++row) {
      if (!(PaneRow(pane, row) == caller.Row(row))) rows.push_back(row);
    }
    return rows;
  };
  if (tmux.WaitUntil([&] { return differing(tmux.CaptureCells()).empty(); }, 5000)) return true;
  const TmuxSession::Screen pane = tmux.CaptureCells();
  for (int row : differing(pane)) {
    ADD_FAILURE() << where << ", row " << row << "\n  mirror: " << Describe(PaneRow(pane, row))
                  << "\n  caller: " << Describe(caller.Row(row));
  }
  return false;
}

TEST(BulletinTerminal, CallerScreenMatchesTheSysopsMirror) {
  struct Case {
    const char* name;
    Wire wire;
    std::vector<std::pair<std::string, std::string>> env;
  };
  const Case kCases[] = {
      {"code page 437", Wire::Cp437, {}},
      {"UTF-8", Wire::Utf8, {{"HX_CHARSET", "utf-8"}}},
      {"UTF-8 over telnet", Wire::Utf8Telnet, {{"HX_CHARSET", "utf-8"}, {"HX_TELNET", "1"}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TmuxSession tmux("exec sleep 600");
    const std::string tty = tmux.Format("#{pane_tty}");
    ASSERT_FALSE(tty.empty());

    BulletinSystem system;
    system.ExtraEnv = {{"HX_CONSOLE", tty}, {"TERM", "tmux-256color"}};
    system.ExtraEnv.insert(system.ExtraEnv.end(), c.env.begin(), c.env.end());
    system.Write();
    DoorRun door(system.Options());
    ASSERT_TRUE(door.Started());

    std::string expected;
    int prompts = 0;
    for (const ScriptStep& step : LoadScript("ansi_full.script")) {
      expected += c.wire == Wire::Cp437 ? step.Expect : ScriptAsUtf8(step.Expect);
      if (step.Keys.empty()) break;
      ASSERT_TRUE(door.WaitFor(expected)) << FirstDifference(door.Received(), expected);
      ASSERT_TRUE(SameScreens(tmux, door, "prompt " + std::to_string(prompts), c.wire));
      ++prompts;
      door.Send(step.Keys);
    }
    EXPECT_EQ(prompts, 5);
    EXPECT_EQ(door.Wait(), 0);
  }
}

// A real UTF-8 terminal as the caller, on standard input and output as a
// BBS host's pty gives it (a tmux pane): HX_CHARSET=auto asks it, the
// terminal answers by itself, and the door's screens reach it in UTF-8.
TEST(BulletinTerminal, AutoFindsARealUtf8Terminal) {
  BulletinSystem system;
  system.ExtraEnv = {{"HX_CHARSET", "auto"}, {"HX_LINE", "stdio"}};
  system.Write();
  const DoorRun::Options run = system.Options();
  std::map<std::string, std::string> env(run.Env.begin(), run.Env.end());
  env["HX_CONSOLE"] = "none";
  for (const std::string& entry : FakeTimeEnvironment(run.FakeTime)) {
    env[entry.substr(0, entry.find('='))] = entry.substr(entry.find('=') + 1);
  }
  std::string command = std::string(HX_BIN_DIR) + "/Heraldix";
  for (const std::string& arg : run.Args) command += " " + arg;
  TmuxSession tmux(command + "; exec sleep 600", env, run.WorkDir);
  ASSERT_TRUE(tmux.WaitForText("Press a key"));
  const std::vector<std::string> pane = tmux.Capture();
  EXPECT_EQ(pane[0], Cp437ToUtf8(std::string(80, '\xCD')));
  EXPECT_NE(pane[16].find("Heraldix 2.1 \u25A0 Demo Board"), std::string::npos) << pane[16];
}

// A caller of 24 lines puts the frame row on row 23, the last row of the
// local window: drawing its column 80 must not scroll the sysop's screen,
// neither at start nor when the frame comes back after the greeting screen.
TEST(BulletinTerminal, FrameOnTheLastLocalRowScrollsNothing) {
  TmuxSession tmux("exec sleep 600");
  const std::string tty = tmux.Format("#{pane_tty}");
  ASSERT_FALSE(tty.empty());

  BulletinSystem system;
  system.Caller.ScreenLength = 24;
  system.ExtraEnv = {{"HX_CONSOLE", tty}, {"TERM", "tmux-256color"}};
  system.Write();
  DoorRun door(system.Options());
  ASSERT_TRUE(door.WaitFor("Press a key  \x1b[23;76H")) << Escaped(door.Received());
  ASSERT_TRUE(SameScreens(tmux, door, "section end"));
  const std::vector<std::string> pane = tmux.Capture();
  EXPECT_EQ(pane[0], Cp437ToUtf8(std::string(80, '\xCD')));
  EXPECT_NE(pane[22].find(" Heraldix 2.1 "), std::string::npos) << pane[22];
  EXPECT_NE(pane[22].find("Press a key"), std::string::npos) << pane[22];
  door.Send("w");  // W is no Pause key: the door keeps waiting
  door.Send("\x1b");
  ASSERT_TRUE(door.WaitFor("\x1b[2J\x1b[H\x1b[1;35mHappy birthday"));
  // The first news item fits its page and ends with the Pause prompt.
  ASSERT_TRUE(door.WaitFor("Last line.\r\n\x1b[23;40H\x1b[0;34;40m" + std::string(22, '\xCD') +
                           "\xB3 \x1b[1;33;44mPress a key  \x1b[23;76H"))
      << Escaped(door.Received());
  ASSERT_TRUE(SameScreens(tmux, door, "first news item"));
  EXPECT_EQ(tmux.Capture()[0], Cp437ToUtf8(std::string(80, '\xCD')));
  door.HangUp();
  EXPECT_EQ(door.Wait(), 0);
}

}  // namespace
