// What the bulletins read, as plain code over bytes: News.Txt, the quote
// collection, BIRTH.DAT and the mailer's two records. Nothing here writes to
// the caller; door/frame.cpp, quote.cpp, birthdays.cpp, news.cpp and
// mailer.cpp put these pieces on the screen and into the mailer's files.
#pragma once

#include <array>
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
  // The head of text[0..count) with no byte a body's walk must look at;
  // out of line, so its sixteen-byte steps stay vector code.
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

// The ten codes of a body, "^" and a character of either case: the
// configuration's normal and bold colours, blinking, and seven colours.
enum class NewsCode : uint8_t { Normal, Bold, Blink, Blue, Green, Cyan, Red, Magenta, Yellow, White };
constexpr size_t NewsCodeCount = 10;

// The code that ch names after a "^", or nothing when it names none.
std::optional<NewsCode> NewsCodeOf(uint8_t ch);

// The colour string each code sends, taken from the configuration once for
// the whole news.
class NewsColours {
 public:
  explicit NewsColours(const ConfigRecord& config);
  std::string_view operator[](NewsCode code) const { return colours_[static_cast<size_t>(code)]; }

 private:
  std::array<std::string_view, NewsCodeCount> colours_;
};

// One item's body, from the character after its title's "}" to the next
// item's "{" or the end of the file. The sink receives, in order:
//   Colour(code)  a code's colour; the normal one before the first character
//   PollKey()     before each character is handled (the stop key)
//   Char(at)      a body character, sent byte for byte, at where it lies
//                 in the file
//   Ahead()       how many plain characters may follow it in the same step:
//                 those for which PollKey and PageCheck would do nothing
//   Chars(text)   those characters (NewsFile::ReadPlain), after it in the file
//   Flush()       before a plain caller's escape sequence is skipped: the
//                 skip may read on through whole windows of the file
//   PageCheck()   between two body characters, never after the last one
// Returns the character that ended the body ("{"), or Ctrl-Z at the end.
//
// The last character of the file is never shown: the body ends when the
// read that took it leaves nothing behind. A code character as the last one
// sends its colour and nothing after it: nothing past the end is ever sent.
template <typename Sink>
uint8_t WalkNewsBody(NewsFile& file, bool ansiCaller, Sink& sink) {
  sink.Colour(NewsCode::Normal);
  uint8_t ch = file.Read();
  if (file.AtEnd() || ch == '{') return file.AtEnd() && ch != '{' ? NewsEndMark : ch;
  for (;;) {
    sink.PollKey();
    if (ch == '^') {
      ch = file.Read();
      if (const std::optional<NewsCode> code = NewsCodeOf(ch)) {
        sink.Colour(*code);
        if (file.AtEnd()) return NewsEndMark;
        ch = file.Read();
      }
    }
    if (ch == 27 && !ansiCaller) {
      // A plain caller gets no escape sequence: up to and including its "m".
      sink.Flush();
      while (!file.AtEnd() && file.Read() != 'm') {
      }
    } else {
      sink.Char(file.Last());
      if (const size_t most = sink.Ahead()) {
        const std::string_view plain = file.ReadPlain(most);
        if (!plain.empty()) sink.Chars(plain);
      }
    }
    if (file.AtEnd()) return NewsEndMark;
    ch = file.Read();
    if (ch == '{') return ch;
    if (file.AtEnd()) return NewsEndMark;
    sink.PageCheck();
  }
}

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
// A body's page check: past the caller's last row, the Pause prompt and a
// fresh page (the heading put back after a chat or a shell).
void CheckNewsPage(const NewsItem& item);
// One item's body on the door's screens, in runs; returns what WalkNewsBody does.
uint8_t ShowNewsBody(NewsFile& file, const NewsItem& item, const NewsColours& colours);
