// What the bulletins read, as plain code over bytes: News.Txt, the quote
// collection, BIRTH.DAT and the mailer's two records. Nothing here writes to
// the caller; door/frame.cpp, quote.cpp, birthdays.cpp, news.cpp and
// mailer.cpp put these pieces on the screen and into the mailer's files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin_records.h"
#include "bytes.h"
#include "config.h"
#include "inbound.h"

// ---- Data files -------------------------------------------------------------

// The host path of a file in the door's directory.
std::string DoorFilePath(std::string_view name);

// The whole records of a file image. A fragment at the end is not a record:
// it is left out, as a reader that stops at the last whole record leaves it.
template <typename Record>
std::vector<Record> WholeRecords(std::string_view bytes) {
  std::vector<Record> records(bytes.size() / sizeof(Record));
  if (!records.empty()) std::memcpy(records.data(), bytes.data(), records.size() * sizeof(Record));
  return records;
}

// ---- The clock --------------------------------------------------------------

struct ClockReading {
  uint16_t Year, Month, Day, WeekDay;  // WeekDay 0 = Sunday
  uint16_t Hour, Minute, Second;
};
ClockReading ReadClock();

// ---- News.Txt ---------------------------------------------------------------

constexpr uint8_t NewsEndMark = 26;  // Ctrl-Z ends a text file

// News.Txt as a text file: its bytes up to the physical end or the first
// Ctrl-Z, read one character at a time. A file read from a source is held
// a window at a time, two windows in turn: a view of its bytes (Last,
// ReadPlain) stays good until the reads have gone on through the whole of
// the next window.
class NewsFile {
 public:
  // Up to room bytes of the file after those it gave before; 0 at its end.
  using Source = std::function<size_t(char* buffer, size_t room)>;
  static constexpr size_t WindowSize = 65536;

  // The whole file, already read, given to the windows as from a source.
  explicit NewsFile(std::string bytes);
  // The file from source, read as the walk goes.
  explicit NewsFile(Source source, size_t windowSize = WindowSize);
  // It points into itself.
  NewsFile(const NewsFile&) = delete;
  NewsFile& operator=(const NewsFile&) = delete;
  // No character is left to read: the last read took the last one.
  bool AtEnd() { return position_ >= end_ && !NextWindow(); }
  // The next character; at the end, Ctrl-Z, and the position stays.
  uint8_t Read() {
    if (AtEnd()) return NewsEndMark;
    last_ = window_ + position_++;
    return static_cast<uint8_t>(*last_);
  }
  // Where the character the last Read took lies (an AtEnd after it may
  // have moved on to the next window). Pre: that read took one from the
  // file (not the end mark).
  const uint8_t* Last() const { return reinterpret_cast<const uint8_t*>(last_); }
  // The next characters, at most most of them, that a body hands on as
  // they are with nothing to decide between them: no "^", "{" or control
  // but CR, and never the window's last character (so never the file's
  // last, which is never shown). They follow Last() where it lies, or
  // there are none.
  std::string_view ReadPlain(size_t most) {
    const size_t start = position_;
    if (start + 1 >= end_ || last_ + 1 != window_ + start) return {};
    const size_t room = end_ - 1 - start;
    const auto* text = reinterpret_cast<const uint8_t*>(window_) + start;
    const size_t plain = PlainLength(text, most < room ? most : room);
    position_ = start + plain;
    return std::string_view(window_ + start, plain);
  }

 private:
  // The head of text[0..count) with no byte a body's walk must look at.
  // Out of line: inlined into the walk, its vector steps were lost.
  static size_t PlainLength(const uint8_t* text, size_t count);
  // Reads the next window into the one not in use; false at the file's end
  // (the window in use stays).
  bool NextWindow();

  Source source_;
  // Made as they are first read into, their bytes not cleared first.
  std::unique_ptr<char[]> windows_[2];
  size_t windowSize_ = 0;
  int current_ = 0;
  const char* window_ = nullptr;
  const char* last_ = nullptr;  // the character the last Read took
  size_t end_ = 0;       // bytes in the window in use
  size_t position_ = 0;  // within it
  bool ended_ = false;   // the source is spent, or a Ctrl-Z was met
};

// The two fields of the item being shown.
struct NewsItem {
  Str<255> NewsDate{};
  Str<255> NewsTitle{};
};

// Collects a field opened by the "{" in ch, up to its "}" or the end of the
// file; characters past the 255th are read and dropped.
void ReadNewsField(NewsFile& file, uint8_t& ch, Str<255>& field);
// Skips the filler to the title's "{" and collects the title; false when the
// file ends before a "{" (the item has no title).
bool ReadNewsTitle(NewsFile& file, uint8_t& ch, Str<255>& title);

// Spaces before a heading of the two fields, or -1 when it is wider than 80.
int NewsHeadingIndent(const NewsItem& item);

// The colour string a body code sends ("^" and the code character, either
// case), or nothing when ch is not a code character.
std::optional<std::string_view> NewsCodeColour(uint8_t ch, const ConfigRecord& config);

// One item's body, from the character after its title's "}" to the next
// item's "{" or the end of the file. The sink receives, in order:
//   Colour(text)  a colour string, sent as any string is
//   Char(ch)      a body character, sent byte for byte
//   PollKey()     before each character is handled (the stop key)
//   PageCheck()   between two body characters, never after the last one
// Returns the character that ended the body ("{"), or Ctrl-Z at the end.
// A sink that has Ahead() takes each character as CharAt(where), where it
// lies in the file, and after it up to Ahead() plain characters that follow
// it in one Chars(text): those for which its PollKey and PageCheck would do
// nothing (ReadPlain).
//
// The last character of the file is never shown: the body ends when the
// read that took it leaves nothing behind. A code character as the last one
// sends its colour and nothing after it: nothing past the end is ever sent.
template <typename Sink>
uint8_t WalkNewsBody(NewsFile& file, bool ansiCaller, const ConfigRecord& config, Sink& sink) {
  sink.Colour(config.NormalCharColor.View());
  uint8_t ch = file.Read();
  if (file.AtEnd() || ch == '{') return file.AtEnd() && ch != '{' ? NewsEndMark : ch;
  for (;;) {
    sink.PollKey();
    bool skipped = false;
    if (ch == '^') {
      ch = file.Read();
      if (std::optional<std::string_view> colour = NewsCodeColour(ch, config)) {
        sink.Colour(*colour);
        if (file.AtEnd()) return NewsEndMark;
        ch = file.Read();
      }
    }
    if (ch == 27 && !ansiCaller) {
      // A plain caller gets no escape sequence: up to and including its "m".
      // The skip may read on through whole windows of the file, so a run
      // held as a view of them goes out first.
      if constexpr (requires { sink.Flush(); }) sink.Flush();
      while (!file.AtEnd() && file.Read() != 'm') {
      }
      skipped = true;
    }
    if (!skipped) {
      if constexpr (requires { sink.Ahead(); }) {
        sink.CharAt(file.Last());
        if (const size_t most = sink.Ahead()) {
          const std::string_view plain = file.ReadPlain(most);
          if (!plain.empty()) sink.Chars(plain);
        }
      } else {
        sink.Char(ch);
      }
    }
    if (file.AtEnd()) return NewsEndMark;
    ch = file.Read();
    if (ch == '{') return ch;
    if (file.AtEnd()) return NewsEndMark;
    sink.PageCheck();
  }
}

// WalkNewsBody's characters in runs, for a sink that writes runs:
//   Run(bytes, count)  body characters, byte for byte, as one run
//   Holds(text)        whether a colour string may wait for the run after
//                      it: it changes neither the cursor nor the
//                      interpreter's state, only the colour
//   ColouredRun(text, bytes, count)  such a colour, then a run, written as
//                      Colour(text) and Run(bytes, count) are in turn
//   RoomInRow()        glyphs from the cursor to the window's last column
//   InSequence()       the local interpreter is inside an escape sequence
//   Colour(text), PageCheck() as for WalkNewsBody
//   TakeKey()          takes a waiting key: None, Dropped or Stop
//   KeysMayHaveCome()  whether the pump passed since it was last asked
//   Stop()             ends the news (does not return in the door)
// A run ends where the walk's next step could see a change, so every page
// check acts between the same two characters as it would one character at
// a time: only a line feed, another control (all but CR), a glyph in the
// window's last column or the last byte of an escape sequence moves the
// cursor to another row. The run ends after each of them, and while a
// sequence is read each byte is a run of its own. A page check inside a run
// finds the row of the run's start, which the check before it found in
// place. Keys arrive only while the pump passes, which it may do when the
// sink writes or waits; until it has, a poll that found none would find
// none again, and the interpreter's state stays as it was.
enum class NewsKey : uint8_t { None, Dropped, Stop };

template <typename Sink>
class NewsBodyRuns {
 public:
  explicit NewsBodyRuns(Sink& sink) : sink_(sink) { Wrote(); }

  // A colour that only colours goes out with the run after it: one write
  // instead of two, and nothing between them (a room, a page check, a key)
  // could see the difference.
  void Colour(std::string_view text) {
    Flush();
    if (sink_.Holds(text)) {
      held_ = text;
      return;
    }
    sink_.Colour(text);
    Wrote();
  }
  // A character where it lies in the file; a run is the file's own bytes,
  // so one that does not follow the run's last (a code's "^" or a plain
  // caller's escape left out between them) starts a run of its own.
  void CharAt(const uint8_t* at) {
    if (count_ > 0 && at != start_ + count_) Flush();
    if (count_ == 0) {
      start_ = at;
      room_ = sink_.RoomInRow();
    }
    ++count_;
    if ((*at < 32 && *at != 13) || count_ >= room_ || inSequence_) Flush();
  }
  // Plain characters may follow the run's last one while no key is
  // waiting, no sequence is being read and the row has room.
  size_t Ahead() const {
    if (count_ == 0 || !noKey_ || inSequence_) return 0;
    return room_ - count_;
  }
  // The plain characters that follow the run's last one in the file.
  void Chars(std::string_view text) {
    count_ += text.size();
    if (count_ >= room_) Flush();
  }
  void PollKey() {
    if (noKey_) return;
    const NewsKey key = sink_.TakeKey();
    noKey_ = key == NewsKey::None;
    if (key != NewsKey::Stop) return;
    Flush();
    sink_.Stop();
  }
  void PageCheck() {
    if (count_ > 0) return;
    Flush();  // a colour still held goes before the check's own output
    sink_.PageCheck();
    Wrote();
  }
  // The characters still held; after the walk, and before anything else
  // writes.
  void Flush() {
    if (count_ == 0 && held_.empty()) return;
    if (count_ == 0) sink_.Colour(held_);
    else if (!held_.empty()) sink_.ColouredRun(held_, start_, count_);
    else sink_.Run(start_, count_);
    held_ = {};
    count_ = 0;
    Wrote();
  }

 private:
  // The sink wrote or waited: the pump may have passed.
  void Wrote() {
    inSequence_ = sink_.InSequence();
    if (sink_.KeysMayHaveCome()) noKey_ = false;
  }

  Sink& sink_;
  std::string_view held_;  // a colour waiting for the run after it
  const uint8_t* start_ = nullptr;
  size_t count_ = 0;
  size_t room_ = 0;
  bool inSequence_ = false;
  bool noKey_ = false;
};

// ---- The quote collection ---------------------------------------------------

// The lines of a quote: the LINE.DAT records from FirstLine on that carry
// its QuoteId. A FirstLine outside the file gives no line.
struct QuoteLines {
  std::vector<QuoteLineRecord> Lines;
  // Whether LINE.DAT holds records after each line (a page may break there).
  std::vector<bool> MoreFollow;
};
QuoteLines LinesOfQuote(const QuoteRecord& quote, const std::vector<QuoteLineRecord>& lineDat);

// A record number drawn uniformly from 0 to count - 1, the generator seeded
// from the clock. Pre: count > 0.
size_t PickQuoteNumber(size_t count);

// ---- BIRTH.DAT --------------------------------------------------------------

// Dots between a name and its date: 36 - length, none from 36 on.
size_t BirthdayDots(size_t nameLength);

// ---- The mailer -------------------------------------------------------------

constexpr size_t LastCallRecordSize = 224;
using LastCallRecord = uint8_t[LastCallRecordSize];

// The hour on a 12-hour dial: 13 to 23 become 1 to 11; 0 and 12 stay.
uint16_t DialHour(uint16_t hour);
// Seconds from 1 January 1970 to the given date and (dial) time, in 32 bits.
int32_t MailerCallTime(uint16_t year, uint16_t month, uint16_t day, uint16_t dialHour,
                       uint16_t minute, uint16_t second);

struct CallerDetails {
  std::string_view Name, Location;
  uint16_t Node, Baud;
  int32_t Calls, DownloadsK, UploadsK;
};

// Record 0 of LastCall.Fd with the caller put in: name (30) at 0, location
// (40) at 31, four zero words at 72 and the call time at 80. Every other
// byte, those past the two strings' lengths included, stays as read.
void PutCallerInLastCall(uint8_t* record, std::string_view name, std::string_view location,
                         int32_t callTime);

// The caller's InBound.His entry; string bytes past their lengths are zero.
InboundHistoryRecord MakeInboundEntry(const ClockReading& clock, const CallerDetails& caller);
// The first record of a new InBound.His: 1 January 1980, everything else zero.
InboundHistoryRecord InboundPlaceholder();

// ---- Shared by the quote and the birthday list --------------------------------

// The row of the next line on a quote or birthday page: read back from the
// local cursor for ANSI callers, counted for plain callers.
uint8_t CursorRow();
// A plain caller's page head: the screen cleared, a rule, the date line, a rule.
void ShowPlainDateHead();
// A list that has filled its page goes on on the next: the Pause prompt, then
// row 5 for an ANSI caller (rows 2 to 4 stay), a new page head for a plain one.
void BreakListPage(int& pageRow);
void ShowQuote(int& pageRow);
void ShowBirthdays(int& pageRow);
// The three bulletin texts that must not outgrow their boxes on row L+2.
std::string_view FittedText(const Str<255>& text, size_t room);

// Widens or narrows the local output area (rows of the local screen).
void SetLocalRows(int top, int bottom);

// A plain caller's news page head: cleared screen, rule, heading, rule.
void ShowPlainNewsHead(const NewsItem& item);
