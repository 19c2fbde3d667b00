// The chat and the shell in this process: the caller on a socket pair, the
// sysop's keys pushed into a headless console, all typed before the chat
// starts (the caller's key goes first in each pass).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door_run.h"
#include "runtime_fixture.h"

namespace {

const std::string Esc = "\x1b";
const std::string ChatBegin = Esc + "[2J" + Esc + "[H" + Esc + "[0;1;37mBegin Chat Mode...\n\r" + Esc + "[36m";
const std::string ChatEnd = "\n\r" + Esc + "[0;1;37mEnd Chat Mode...\n\r\n\rPress [" + Esc +
                            "[0;1;32mEnter" + Esc + "[0;1;37m] to continue...";
const std::string ShellFailed = Esc + "[2J" + Esc + "[H" + Esc + "[0;1;37mBegin Shell to DOS...\n\r" + Esc +
                                "[0;1;37mError: Could not execute COMMAND.COM...\n\r\n\rPress [" + Esc +
                                "[0;1;32mEnter" + Esc + "[37m] to continue...";

PcKey Key(uint8_t ch) {
  switch (ch) {
    case 27: return PcKey{27, Scan::Escape};
    case 13: return PcKey{13, Scan::Enter};
    case 8: return PcKey{8, Scan::Backspace};
    default: return PcKey{ch, 0};
  }
}

class ChatTest : public DoorFixture {
 protected:
  void SysopTypesText(const std::string& text) {
    for (char c : text) SysopTypes(Key(static_cast<uint8_t>(c)));
  }
};

// Lines of 79 characters and their wrap at a space are typed in the tmux pane.
TEST_F(ChatTest, SysopBackspaceEnterAndExtendedKeys) {
  struct Case {
    const char* name;
    std::string typed;
    std::vector<PcKey> extra;  // pushed after the text
    std::string expected;      // what the caller gets between the begin and end texts
  };
  const std::vector<Case> cases = {
      {"backspace on an empty line still moves back", "\bab\bc", {}, "\b \bab\b \bc"},
      {"Enter ends the line", "yy\rzz", {}, "yy\n\rzz"},
      {"an arrow key is no text", "a", {PcKey{0, Scan::Left}, Key('b')}, "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Received();
    SysopTypesText(c.typed);
    for (const PcKey& k : c.extra) SysopTypes(k);
    SysopTypes(Key(27));
    SysopChat();
    EXPECT_EQ(Received(), ChatBegin + c.expected + ChatEnd);
    EXPECT_FALSE(Door.InChat);
    EXPECT_TRUE(Door.ScreenDisturbed);
  }
}

TEST_F(ChatTest, BothSidesInTheirColoursAndTheCallersEscapeDoesNotEnd) {
  CallerTypes("hi\x1b\bx");
  SysopTypesText("okay");
  SysopTypes(Key(27));
  Door.ChatRequested = true;
  SysopChat();
  // Caller first in each pass; the caller's backspace is echoed, then blanked.
  EXPECT_EQ(Received(), ChatBegin + Esc + "[33mh" + Esc + "[36mo" + Esc + "[33mi" + Esc + "[36mk" +
                            Esc + "[33m\x1b" + Esc + "[36ma" + Esc + "[33m\b \b" + Esc + "[36my" + Esc +
                            "[33mx" + Esc + "[36m" + ChatEnd);
  EXPECT_FALSE(Door.ChatRequested);
  EXPECT_EQ(Screen().RowText(1).substr(0, 18), "Begin Chat Mode...");
}

// A UTF-8 caller's "é" reaches the sysop's screen as the code page 437
// é, and its echo goes back to the caller in UTF-8.
TEST_F(ChatTest, Utf8CallersLettersReachTheSysopsScreen) {
  Machine.Line->SetCharset(CallerLine::Charset::Utf8);
  CallerTypes("Caf\xC3\xA9");
  SysopTypesText("----");
  SysopTypes(Key(27));
  SysopChat();
  // Caller first in each pass.
  EXPECT_EQ(Received(), ChatBegin + Esc + "[33mC" + Esc + "[36m-" + Esc + "[33ma" + Esc + "[36m-" + Esc +
                            "[33mf" + Esc + "[36m-" + Esc + "[33m\xC3\xA9" + Esc + "[36m-" + ChatEnd);
  EXPECT_EQ(Screen().RowText(2).substr(0, 8), "C-a-f-\x82-");
}

TEST_F(ChatTest, AsciiCallerGetsTheTextWithoutColours) {
  Door.AnsiCaller = false;
  CallerTypes("a");
  SysopTypesText("b");
  SysopTypes(Key(27));
  SysopChat();
  EXPECT_EQ(Received(), "\x0c" "Begin Chat Mode...\n\rab\n\rEnd Chat Mode...\n\r\n\rPress [Enter] to continue...");
}

// Carrier loss and the time limit (here the sysop's Down arrow at the last
// minute) end the door from inside the chat.
TEST_F(ChatTest, TheCallEndsInsideAChat) {
  EXPECT_EXIT(
      {
        shutdown(caller_, SHUT_WR);
        SysopChat();
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(Received(), ChatBegin);

  Start(false);  // a new call on a new line
  EXPECT_EXIT(
      {
        Door.MinutesLeft = 1;
        SysopTypes(PcKey{0, Scan::Down});
        SysopChat();
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(Received(), ChatBegin + Esc + "[2J" + Esc + "[H" + Esc + "[1;31mTime limit exceed... \n\r" + Esc + "[0m");
}

TEST_F(ChatTest, HeadlessTheShellCannotStartAndTheHandlersStay) {
  Door.ShellRequested = true;
  Door.StatusPage = 9;
  DosShell();
  EXPECT_EQ(Received(), ShellFailed);
  EXPECT_TRUE(Door.ScreenDisturbed);
  EXPECT_FALSE(Door.ShellRequested || Door.InShell);
  EXPECT_TRUE(Door.TimerHooked && Door.KeyboardHooked);
  EXPECT_EQ(Screen().RowText(24).substr(0, 12), "ALT: [C]hat ");
  EXPECT_EQ(Screen().At(1, 24).Attr, 0x70);
}

// Keys the keyboard handler takes never reach the key buffer; the others do.
TEST_F(ChatTest, HotKeysNeverReachTheKeyBuffer) {
  for (const PcKey& k : {PcKey{0, Scan::F2}, PcKey{0, Scan::Up}, PcKey{'8', Scan::Up}, PcKey{0, Scan::F10},
                         Key('x'), PcKey{0, Scan::Left}})
    SysopTypes(k);
  EXPECT_EQ(WaitKey(), 'x');
  EXPECT_EQ(WaitKey(), 0);  // the arrow's two bytes
  EXPECT_EQ(WaitKey(), Scan::Left);
  EXPECT_EQ(Door.MinutesLeft, 32);
  EXPECT_EQ(Door.StatusPage, 10);
}

// Only local keys are hot keys: the caller's Alt-letters, arrows and
// function keys are plain characters to the door.
TEST_F(ChatTest, TheCallersKeysAreNoHotKeys) {
  Door.StatusPage = 9;
  const std::string typed = "\x1bj\x1b" "c\x1bh\x1b[A\x1b[B\x1bOP\x1b[21~";
  CallerTypes(typed);
  std::string got;
  while (got.size() < typed.size()) got.push_back(static_cast<char>(WaitKey()));
  EXPECT_EQ(got, typed);
  EXPECT_FALSE(Door.ChatRequested || Door.ShellRequested || Door.HangupRequested);
  EXPECT_EQ(Door.MinutesLeft, 30);
  EXPECT_EQ(Door.StatusPage, 9);
}

// A terminal delivers a paste all at once: every key of it waits in the
// key buffer (for the chat, say), and a hot key behind it still acts.
TEST_F(ChatTest, APastedParagraphReachesTheKeyBufferWhole) {
  const std::string paste(1000, 'p');
  SysopTypesText(paste);
  SysopTypes(PcKey{0, Scan::F2});
  WaitForEvent();
  std::string got;
  while (LocalKeyWaiting()) got.push_back(static_cast<char>(ReadLocalKey()));
  EXPECT_EQ(got.size(), paste.size());
  EXPECT_EQ(got.find_first_not_of('p'), std::string::npos);
  EXPECT_EQ(Door.StatusPage, 2);
}

// Alt-J in a chat runs the shell at the next pass, and the chat goes on after it.
TEST_F(ChatTest, ShellFromInsideAChatWhenHeadlessCannotStart) {
  Door.StatusPage = 3;
  SysopTypes(Key('a'));
  SysopTypes(PcKey{0, Scan::J, true});
  SysopTypes(Key('b'));
  SysopTypes(Key(27));
  SysopChat();
  // The keyboard handler took Alt-J as the keys came in, before 'a' was read.
  EXPECT_EQ(Received(), ChatBegin + ShellFailed + "ab" + ChatEnd);
  EXPECT_FALSE(Door.ShellRequested || Door.InShell);
  EXPECT_TRUE(Door.TimerHooked && Door.KeyboardHooked);
  EXPECT_EQ(Door.StatusPage, 3);
  EXPECT_EQ(Screen().RowText(24).substr(0, 10), "Uploads : ");
}

}  // namespace
