/*
 * Feeds terminal byte sequences to KeyDecoder and compares the PC keys that come out. Most cases
 * sit in one table, which is run twice, with the bytes whole and one at a time, since a terminal
 * line may split a sequence anywhere. Feed may leave bytes pending when they could still grow into
 * a longer sequence; Flush stands for the line going quiet and settles them. The later tests drive
 * the decoder by hand to look at HasKey and Pending between the steps.
 */
#include "key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr bool kAlt = true;

// The modifiers come in the order alt, shift, ctrl. A key that yields no character has ch 0 and is
// told apart by its scan code.
PcKey Key(uint8_t ch, uint8_t scan, bool alt = false, bool shift = false, bool ctrl = false) {
  return PcKey{ch, scan, alt, shift, ctrl};
}

// Empties the queue in order of arrival. It does not flush, so bytes still pending stay in the
// decoder.
std::vector<PcKey> Drain(KeyDecoder& d) {
  std::vector<PcKey> keys;
  while (d.HasKey()) keys.push_back(d.TakeKey());
  return keys;
}

// Feeds the bytes whole or one at a time, then lets the line go quiet.
std::vector<PcKey> Decode(std::string_view bytes, bool byteAtATime) {
  KeyDecoder d;
  if (byteAtATime) {
    // Each view points at the loop's own copy of one byte and is dead after that pass, so a split
    // sequence decodes only if the decoder keeps its own bytes between calls.
    for (char c : bytes) d.Feed(std::string_view(&c, 1));
  } else {
    d.Feed(bytes);
  }
  // Without this a lone ESC, or ESC [ cut off, would stay pending and yield no key.
  d.Flush();
  return Drain(d);
}

// Keys are compared as text so that a failure prints them readably: Key('a', 0x1E) becomes "{61
// 1E} ". An empty list gives an empty string, which is how a case with no keys would compare.
std::string Show(const std::vector<PcKey>& keys) {
  std::string s;
  // The longest entry, with all three modifiers, takes 23 characters and the closing zero, well
  // inside the buffer.
  char buf[64];
  for (const PcKey& k : keys) {
    std::snprintf(buf, sizeof buf, "{%02X %02X%s%s%s} ", k.Char, k.Scan, k.Alt ? " alt" : "",
                  k.Shift ? " shift" : "", k.Ctrl ? " ctrl" : "");
    s += buf;
  }
  return s;
}

struct Case {
  const char* name;
  // Made from a literal, so the length stops at the first zero byte; a case that has to contain
  // one needs an explicit length.
  std::string_view bytes;
  std::vector<PcKey> keys;
};

// Literals such as "\x1b" "c" are split because a hex escape takes in every hex digit that
// follows. The modifier parameter is one more than a sum of shift 1, alt 2 and ctrl 4: in ESC
// [1;5A, 5 - 1 = 4 is Ctrl, and in ESC [1;3B, 3 - 1 = 2 is Alt. Sequences that are no key are
// mostly followed by a plain "a", which shows that decoding picks up again at the right byte.
const Case kCases[] = {
    // Plain bytes.
    {"letter with its scan code", "h", {Key('h', Scan::H)}},
    {"capital is shifted", "C", {Key('C', Scan::C, false, true)}},
    {"digit and punctuation", "8;", {Key('8', 0x09), Key(';', 0x27)}},
    {"Enter", "\r", {Key(13, Scan::Enter)}},
    {"Tab", "\t", {Key(9, Scan::Tab)}},
    {"DEL is Backspace", "\x7f", {Key(8, Scan::Backspace)}},
    {"Ctrl-H is Backspace", "\x08", {Key(8, Scan::Backspace)}},
    {"Ctrl-A", "\x01", {Key(1, Scan::A, false, false, true)}},
    {"Ctrl-J", "\n", {Key(10, Scan::J, false, false, true)}},
    // Escape and Alt.
    {"lone ESC after the gap", "\x1b", {Key(27, Scan::Escape)}},
    {"ESC ESC is two Escapes", "\x1b\x1b", {Key(27, Scan::Escape), Key(27, Scan::Escape)}},
    {"Alt-c", "\x1b" "c", {Key(0, Scan::C, kAlt)}},
    {"Alt-h", "\x1b" "h", {Key(0, Scan::H, kAlt)}},
    {"Alt-j", "\x1b" "j", {Key(0, Scan::J, kAlt)}},
    {"Alt-Shift-c is still scan C", "\x1b" "C", {Key(0, Scan::C, kAlt, true)}},
    {"Alt-Backspace", "\x1b\x7f", {Key(0, Scan::Backspace, kAlt)}},
    {"ESC [ cut off is Alt-[", "\x1b[", {Key(0, 0x1A, kAlt)}},
    {"ESC O cut off is Alt-O", "\x1bO", {Key(0, 0x18, kAlt, true)}},
    {"ESC O then a control byte", "\x1bO\r", {Key(0, 0x18, kAlt, true), Key(13, Scan::Enter)}},
    // Cursor keys, CSI and SS3 forms, with modifiers.
    {"Up CSI", "\x1b[A", {Key(0, Scan::Up)}},
    {"Down SS3", "\x1bOB", {Key(0, Scan::Down)}},
    {"Right, Left", "\x1b[C\x1bOD", {Key(0, Scan::Right), Key(0, Scan::Left)}},
    {"Home/End xterm", "\x1b[H\x1b[F\x1bOH\x1bOF",
     {Key(0, Scan::Home), Key(0, Scan::End), Key(0, Scan::Home), Key(0, Scan::End)}},
    {"Ctrl-Up", "\x1b[1;5A", {Key(0, Scan::Up, false, false, true)}},
    {"Alt-Down", "\x1b[1;3B", {Key(0, Scan::Down, kAlt)}},
    {"keypad 5 off", "\x1b[E", {Key(0, Scan::Center)}},
    // Editing keys.
    {"vt220 editing keys", "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~",
     {Key(0, Scan::Home), Key(0, Scan::Insert), Key(0, Scan::Delete), Key(0, Scan::End),
      Key(0, Scan::PageUp), Key(0, Scan::PageDown)}},
    {"rxvt Home/End", "\x1b[7~\x1b[8~", {Key(0, Scan::Home), Key(0, Scan::End)}},
    {"Shift-Delete xterm", "\x1b[3;2~", {Key(0, Scan::Delete, false, true)}},
    {"Shift-Insert rxvt", "\x1b[2$", {Key(0, Scan::Insert, false, true)}},
    {"Shift-Tab", "\x1b[Z", {Key(0, Scan::Tab, false, true)}},
    // Function keys.
    {"F1-F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS",
     {Key(0, Scan::F1), Key(0, Scan::F2), Key(0, Scan::F3), Key(0, Scan::F4)}},
    {"F1-F5 vt220", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~",
     {Key(0, Scan::F1), Key(0, Scan::F2), Key(0, Scan::F3), Key(0, Scan::F4), Key(0, Scan::F5)}},
    {"F6-F12", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
     {Key(0, Scan::F6), Key(0, Scan::F7), Key(0, Scan::F8), Key(0, Scan::F9), Key(0, Scan::F10),
      Key(0, Scan::F11), Key(0, Scan::F12)}},
    {"Shift-F1 xterm", "\x1b[1;2P", {Key(0, Scan::F1, false, true)}},
    {"Ctrl-F1 xterm", "\x1b[1;5P", {Key(0, Scan::F1, false, false, true)}},
    {"Alt-F1 xterm", "\x1b[1;3P", {Key(0, Scan::F1, kAlt)}},
    {"Shift-F1 old xterm SS3", "\x1bO2P", {Key(0, Scan::F1, false, true)}},
    {"Shift-F5", "\x1b[15;2~", {Key(0, Scan::F5, false, true)}},
    {"Ctrl-F1 rxvt", "\x1b[11^", {Key(0, Scan::F1, false, false, true)}},
    {"Linux console F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
     {Key(0, Scan::F1), Key(0, Scan::F2), Key(0, Scan::F3), Key(0, Scan::F4), Key(0, Scan::F5)}},
    // Keypad in application mode: digits keep the scan code of their key.
    {"keypad 8 and 2", "\x1bOx\x1bOr", {Key('8', Scan::Up), Key('2', Scan::Down)}},
    {"keypad Enter and signs", "\x1bOM\x1bOk\x1bOm\x1bOn",
     {Key(13, Scan::Enter), Key('+', 0x4E), Key('-', 0x4A), Key('.', Scan::Delete)}},
    // CSI u.
    {"CSI u Alt-c", "\x1b[99;3u", {Key(0, Scan::C, kAlt)}},
    {"CSI u Ctrl-a", "\x1b[97;5u", {Key(1, Scan::A, false, false, true)}},
    {"CSI u Escape", "\x1b[27u", {Key(27, Scan::Escape)}},
    // UTF-8 back to code page 437.
    {"e acute", "\xc3\xa9", {Key(0x82, 0)}},
    {"box corner", "\xe2\x95\x94", {Key(0xC9, 0)}},
    {"Alt-e acute", "\x1b\xc3\xa9", {Key(0, 0, kAlt)}},
    {"not in the code page", "\xe2\x82\xac" "a", {Key('a', 0x1E)}},
    {"malformed UTF-8 dropped", "\xc3(", {Key('(', 0x0A, false, true)}},
    // Sequences that are no key.
    {"focus in and out", "\x1b[I\x1b[O" "a", {Key('a', 0x1E)}},
    {"cursor report", "\x1b[12;40R" "a", {Key('a', 0x1E)}},
    {"private report", "\x1b[?1;2c" "a", {Key('a', 0x1E)}},
    {"unknown tilde number", "\x1b[99~" "a", {Key('a', 0x1E)}},
    {"CSI broken by a control byte", "\x1b[1\r", {Key(13, Scan::Enter)}},
};

TEST(KeyDecoder, DecodesEachSequenceWholeAndByteByByte) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Show(Decode(c.bytes, false)), Show(c.keys));
    // Must equal the whole-string result: where the input is cut may not change the keys.
    EXPECT_EQ(Show(Decode(c.bytes, true)), Show(c.keys));
  }
}

TEST(KeyDecoder, WaitsForTheRestOfASequence) {
  KeyDecoder d;
  d.Feed("\x1b");
  EXPECT_FALSE(d.HasKey());
  // ESC alone is still undecided between the Escape key and the start of a sequence, so it is held
  // back without a key.
  EXPECT_TRUE(d.Pending());
  d.Feed("[1;2");
  EXPECT_FALSE(d.HasKey());
  d.Feed("P");
  EXPECT_FALSE(d.Pending());
  // The three pieces add up to ESC [1;2P, the table's Shift-F1. Draining also empties the queue
  // for the second half of the test.
  EXPECT_EQ(Show(Drain(d)), Show({Key(0, Scan::F1, false, true)}));

  d.Feed("\xe2\x95");  // two thirds of a character
  EXPECT_TRUE(d.Pending());
  d.Flush();
  // Unlike a lone ESC, which Flush turns into Escape, an unfinished UTF-8 character is dropped
  // without a key.
  EXPECT_FALSE(d.HasKey());
  EXPECT_FALSE(d.Pending());
}

TEST(KeyDecoder, OverlongSequenceIsDroppedToItsFinalByte) {
  // The 40 digits overrun the limit, yet the ~ must still be taken as the end of the sequence and
  // not typed as a key; only the "a" is left.
  const std::string noise = "\x1b[" + std::string(40, '1') + "~" + "a";
  for (bool byteAtATime : {false, true}) {
    SCOPED_TRACE(byteAtATime ? "byte at a time" : "whole");
    EXPECT_EQ(Show(Decode(noise, byteAtATime)), Show({Key('a', 0x1E)}));
  }
  KeyDecoder d;  // and a sequence cut off at the limit waits no longer
  // ESC [ and 30 semicolons make 32 bytes with no final byte among them.
  d.Feed("\x1b[" + std::string(30, ';'));
  EXPECT_FALSE(d.Pending());
  d.Feed("\r");
  // The Enter that follows is a key of its own and is not swallowed with the dropped sequence.
  EXPECT_EQ(Show(Drain(d)), Show({Key(13, Scan::Enter)}));
}

TEST(KeyDecoder, ClearForgetsKeysAndPendingBytes) {
  KeyDecoder d;
  // Leaves both kinds of state behind: two finished keys in the queue and ESC [ pending.
  d.Feed("ab\x1b[");
  d.Clear();
  EXPECT_FALSE(d.HasKey());
  EXPECT_FALSE(d.Pending());
  d.Feed("A");
  // Had ESC [ survived Clear, this A would have completed it to the Up key; a shifted letter shows
  // that it is gone.
  EXPECT_EQ(Show(Drain(d)), Show({Key('A', 0x1E, false, true)}));
}

}  // namespace
