// Dual output and key input, with a caller on a real socket and the local
// screen read back from the text screen.
#include <string>

#include "runtime_fixture.h"

namespace {

using OutputTest = DoorFixture;

// Each case runs the same text through both outputs. In the case that ends otherwise, the H of
// ESC[5H does not close the sequence for an ASCII caller, so skipping goes on through AB to the m
// of the next sequence and only C is left, on the local screen as well.
TEST_F(OutputTest, PutStringToBothSidesAndStripsSequencesForAsciiCallers) {
  struct Case {
    const char* name;
    bool ansi;
    std::string_view text;
    std::string_view caller;  // what the caller receives
    std::string_view row1;    // local row 1, trailing blanks dropped
  };
  const Case cases[] = {
      {"empty writes nothing", false, "", "", ""},
      {"ANSI caller gets every byte", true, "\x1b[1;33mHello\x1b[0m", "\x1b[1;33mHello\x1b[0m", "Hello"},
      {"ASCII caller gets only the word", false, "\x1b[1;33mHello\x1b[0m", "Hello", "Hello"},
      {"ASCII: clear screen sequence ends in J", false, "\x1b[2JHi", "Hi", "Hi"},
      {"ASCII: erase to end of line is dropped whole", false, "\x1b[K", "", ""},
      {"ASCII: a sequence ending otherwise swallows up to the next m", false, "\x1b[5HAB\x1b[0mC", "C", "C"},
      {"ASCII: an unended sequence swallows the rest", false, "A\x1b[1;3", "A", "A"},
      {"CR becomes LF CR on both sides", true, "ab\r", "ab\n\r", "ab"},
  };
  // All cases share one door, so the caller type is set and the local window cleared for each.
  // Received() empties the socket, which keeps one case's bytes out of the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Door.AnsiCaller = c.ansi;
    Screen().ClearWindow();
    PutString(c.text);
    EXPECT_EQ(Received(), c.caller);
    std::string row = Screen().RowText(1);
    // RowText pads the row with blanks. On an all-blank row the search gives npos, and npos + 1
    // wraps to 0, so the whole row is erased and compares equal to "".
    row.erase(row.find_last_not_of(' ') + 1);
    EXPECT_EQ(row, c.row1);
  }
}

TEST_F(OutputTest, CursorRoutinesSendExactSequencesToAnsiCallersOnly) {
  CursorTo(12, 40);
  EXPECT_EQ(Received(), "\x1b[12;40H");
  // Rows are cleared from the first argument down to the second, and the cursor is then left on
  // the second: 4, 3, 2, then back to 2. With equal arguments the one row is still cleared.
  ClearRows(4, 2);
  EXPECT_EQ(Received(), "\x1b[4;0H\x1b[K\x1b[3;0H\x1b[K\x1b[2;0H\x1b[K\x1b[2;0H");
  ClearRows(5, 5);
  EXPECT_EQ(Received(), "\x1b[5;0H\x1b[K\x1b[5;0H");

  Door.AnsiCaller = false;
  CursorTo(12, 40);
  ClearToEol();
  ClearRows(2, 4);
  EXPECT_EQ(Received(), "");
}

TEST_F(OutputTest, ClearScreenForAsciiCallerSendsFormFeedAndClearsLocalWindow) {
  Door.AnsiCaller = false;
  PutString("junk");
  // Discards the bytes of "junk", so that the next check sees only what ClearScreen sends.
  Received();
  ClearScreen();
  EXPECT_EQ(Received(), "\f");
  EXPECT_EQ(Screen().RowText(1), std::string(80, ' '));
  EXPECT_EQ(Screen().CursorScreenRow(), 1);
  EXPECT_EQ(Screen().CursorScreenColumn(), 1);

  Door.AnsiCaller = true;
  PutString("junk");
  Received();
  ClearScreen();
  EXPECT_EQ(Received(), "\x1b[2J\x1b[H");
  EXPECT_EQ(Screen().RowText(1), std::string(80, ' '));
}

TEST_F(OutputTest, ClearStatusRowsBlanksRows24And25AndKeepsCursorAndAttribute) {
  // The window must reach row 25 before row 24 can be written. It then shrinks to 23 rows, which
  // leaves the status rows outside it when ClearStatusRows is called.
  Screen().SetWindow(1, 1, 80, 25);
  Screen().SetAttribute(0x70);
  Screen().MoveCursor(1, 24);
  Screen().WriteText("status line");
  Screen().SetWindow(1, 1, 80, 23);
  // Differs from both the 0x70 of the old status text and the 0x07 expected of the blanks, so a
  // leftover or borrowed attribute would show.
  Screen().SetAttribute(0x1E);
  Screen().MoveCursor(5, 7);
  ClearStatusRows();
  EXPECT_EQ(Screen().RowText(24), std::string(80, ' '));
  EXPECT_EQ(Screen().At(1, 24).Attr, 0x07);
  EXPECT_EQ(Screen().At(80, 25).Attr, 0x07);
  EXPECT_EQ(Screen().Attribute(), 0x1E);
  EXPECT_EQ(Screen().CursorScreenColumn(), 5);
  EXPECT_EQ(Screen().CursorScreenRow(), 7);
  EXPECT_EQ(Screen().WindowBottom(), 23);
}

TEST_F(OutputTest, GetCursorPosIsTheLocalCursorFromOne) {
  // MoveCursor takes the column first, while GetCursorPos gives the row first; unequal values
  // expose a swap.
  Screen().MoveCursor(10, 3);
  uint8_t row, column;
  GetCursorPos(row, column);
  EXPECT_EQ(row, 3);
  EXPECT_EQ(column, 10);
}

TEST_F(OutputTest, LocalModeWritesLocallyAndNeverToTheLine) {
  Start(false, 0);
  PutString("local only\r");
  ClearScreen();
  EXPECT_EQ(Received(), "");
  EXPECT_FALSE(CarrierPresent());
  // The line's byte is sent before the sysop's key, so a door that read the line would return x
  // here.
  CallerTypes("x");
  SysopTypes({'k', 0x25});
  EXPECT_EQ(WaitKey(), 'k');  // the byte on the line is never read
}

TEST_F(OutputTest, WaitKeyDropsKeysOutsideTheAcceptedSetAndPrefersTheCaller) {
  // Five bytes the door does not accept come before the a. The sysop's s is already queued when
  // WaitKey is first called, yet it comes second.
  CallerTypes(std::string("\b\t\n\xA6\xFF", 5) + "a");
  SysopTypes({'s', 0x1F});
  EXPECT_EQ(WaitKey(), 'a');
  EXPECT_EQ(WaitKey(), 's');
  CallerTypes("\x1b");
  EXPECT_EQ(WaitKey(), 27);
  CallerTypes("\xA5");
  EXPECT_EQ(WaitKey(), 0xA5);
  EXPECT_EQ(Received(), "");  // nothing echoed
}

TEST_F(OutputTest, WaitKeyGivesAnExtendedLocalKeyAsZeroThenScanCode) {
  SysopTypes({0, Scan::Home});
  // An extended key takes two calls: the 0 says that the next value is a scan code and not a
  // character.
  EXPECT_EQ(WaitKey(), 0);
  EXPECT_EQ(WaitKey(), Scan::Home);
}

TEST_F(OutputTest, EveryWaitFlushesWhatWasWrittenBeforeIt) {
  // The caller's key lets each wait return; what was written before it
  // must already be on the line, not held for the end.
  struct Case {
    const char* name;
    void (*wait)();
  };
  const Case cases[] = {
      {"WaitKey", [] { EXPECT_EQ(WaitKey(), 13); }},
      {"a delay", [] { DoorDelay(1); }},
      {"a wait for any event", [] { WaitForEvent(); }},
      {"a caller's character", [] { EXPECT_EQ(FossilReadChar(), 13); }},
  };
  // The delay and the wait for any event do not read the Enter that they are given, so leftover
  // keys are drained at the end of each round, before the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutString("Press Enter");
    CallerTypes("\r");
    c.wait();
    char buffer[64];
    // Read straight from the socket, because Received() drains the line first and would hide a
    // wait that had not flushed.
    ssize_t n = recv(caller_, buffer, sizeof buffer, MSG_DONTWAIT);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), "Press Enter");
    while (CallerKeyWaiting()) FossilReadChar();
  }
}

TEST_F(OutputTest, InputCharTakesAllowedKeysInUpperCase) {
  // x, q and 7 are not in the allowed set and are thrown away; y matches as Y.
  CallerTypes("xq7y");
  EXPECT_EQ(InputChar("YN"), 'Y');
  CallerTypes("n");
  EXPECT_EQ(InputChar("YN"), 'N');
  CallerTypes("\r");
  EXPECT_EQ(InputChar("\r"), 13);
}

TEST_F(OutputTest, EchoCallerCharEchoesToBothSides) {
  CallerTypes("z\r");
  EXPECT_EQ(EchoCallerChar(), 'z');
  EXPECT_EQ(EchoCallerChar(), 13);
  // The call returns a plain 13, but its echo goes out as LF CR, which also moves the local cursor
  // to row 2.
  EXPECT_EQ(Received(), "z\n\r");
  EXPECT_EQ(Screen().At(1, 1).Char, 'z');
  EXPECT_EQ(Screen().CursorScreenRow(), 2);
}

TEST_F(OutputTest, ShowFilePicksTheCallersFormAndHandlesItsControlCodes) {
  Door.UserName.Assign("Ada Marlow");
  Door.UserLocation.Assign("Port Avery");
  struct Case {
    const char* name;
    bool ansi;
    std::string_view ans, asc;  // file contents; "-" for no file, "/" for a directory
    std::string_view caller;
  };
  // The literals are split after \x06 where an A or B follows, since the compiler would otherwise
  // read that letter as another hex digit. Unlike PutString, ShowFile leaves a CR as it is:
  // "plain\r\n" arrives unchanged.
  const Case cases[] = {
      {"missing .ANS shows nothing", true, "-", "ascii", ""},
      {"a directory named like the .ANS shows nothing", true, "/", "ascii", ""},
      {"ASCII caller gets the .ASC", false, "\x1b[1mansi", "plain\r\n", "plain\r\n"},
      {"bytes go out as stored, sequences too", false, "-", "\x1b[31mred\n", "\x1b[31mred\n"},
      {"Ctrl-F A and B give name and location", true, "Hi \x06""A of \x06""B!", "-", "Hi Ada Marlow of Port Avery!"},
      {"Ctrl-F with another byte drops both", true, "a\x06Zb", "-", "ab"},
      {"Ctrl-F as the last byte is dropped", true, "end\x06", "-", "end"},
      {"Ctrl-Z stops the display", true, "shown\x1Anot shown", "-", "shown"},
      {"form feed goes to the caller", true, "a\fb", "-", "a\fb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears away the previous case's files; remove() also takes the empty directory that one case
    // creates under this name.
    std::filesystem::remove(dir_ / "SCREEN.ANS");
    std::filesystem::remove(dir_ / "SCREEN.ASC");
    if (c.ans == "/") std::filesystem::create_directory(dir_ / "SCREEN.ANS");
    else if (c.ans != "-") dir_.Write("SCREEN.ANS", c.ans);
    if (c.asc != "-") dir_.Write("SCREEN.ASC", c.asc);
    Door.AnsiCaller = c.ansi;
    ShowFile(dir_ / "SCREEN");
    EXPECT_EQ(Received(), c.caller);
  }
}

TEST_F(OutputTest, ShowFileFormFeedClearsLocalWindowAndCtrlAWaitsForEnter) {
  dir_.Write("HELLO.ANS", "old\f\x01new");
  // The keys must be queued before ShowFile, which waits at the Ctrl-A in this same thread and
  // would otherwise never return.
  CallerTypes("x\r");
  ShowFile(dir_ / "HELLO");
  EXPECT_EQ(Received(), "old\fnew");
  std::string row = Screen().RowText(1);
  EXPECT_EQ(row.substr(0, 4), "new ");
  EXPECT_FALSE(CallerKeyWaiting());  // the x was read and thrown away, then Enter
}

TEST_F(OutputTest, FullTransmitBufferIsWrittenInLargeWrites) {
  std::string line(200, 'x');
  // Starting the door may already have written to the line, so only the difference counts.
  // Received() has to come before the count is compared, since it sends the last, partly filled
  // buffer.
  uint64_t before = Machine.Line->WriteCalls();
  for (int i = 0; i < 100; ++i) PutString(line);
  EXPECT_EQ(Received(), std::string(20000, 'x'));
  // The buffer goes out when full and at the end: three writes, not 20000.
  EXPECT_LE(Machine.Line->WriteCalls() - before, 3u);
}

}  // namespace
