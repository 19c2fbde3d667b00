// The news: News.Txt's items, each with its centred heading, its body with
// the colour codes and page breaks, and its end-of-item prompt.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "ansi.h"
#include "bulletins.h"
#include "byte_scan.h"
#include "cp437.h"
#include "data_file.h"
#include "door.h"
#include "event_pump.h"
#include "text_screen.h"

namespace {
// A byte a body's walk must look at: a code's "^", an item's "{", or a
// control but CR.
struct BodyStop {
  uint8_t operator()(uint8_t ch) const {
    using byte_scan::Mask;
    return Mask(ch == '^') | Mask(ch == '{') | (Mask(ch < 32) & Mask(ch != 13));
  }
};
}  // namespace

size_t NewsFile::PlainLength(const uint8_t* text, size_t count) {
  return byte_scan::PlainLength(text, count, BodyStop{});
}

NewsFile::NewsFile(std::string bytes)
    : NewsFile(
          [bytes = std::move(bytes), given = size_t{0}](char* buffer, size_t room) mutable {
            const size_t n = std::min(room, bytes.size() - given);
            std::memcpy(buffer, bytes.data() + given, n);
            given += n;
            return n;
          }) {}

NewsFile::NewsFile(Source source, size_t windowSize) : source_(std::move(source)), windowSize_(windowSize) {}

bool NewsFile::NextWindow() {
  if (ended_) return false;
  std::unique_ptr<char[]>& window = windows_[1 - current_];
  if (!window) window = std::make_unique_for_overwrite<char[]>(windowSize_);
  char* const next = window.get();
  size_t got = 0;
  while (got < windowSize_) {
    const size_t n = source_(next + got, windowSize_ - got);
    if (n == 0) break;
    got += n;
  }
  if (got < windowSize_) ended_ = true;
  if (const void* mark = std::memchr(next, NewsEndMark, got)) {
    got = static_cast<size_t>(static_cast<const char*>(mark) - next);
    ended_ = true;
  }
  if (got == 0) return false;
  current_ = 1 - current_;
  window_ = next;
  end_ = got;
  position_ = 0;
  return true;
}

void ReadNewsField(NewsFile& file, uint8_t& ch, Str<255>& field) {
  field.Length = 0;
  while (ch != '}' && !file.AtEnd()) {
    ch = file.Read();
    if (ch != '}' && field.Length < field.Capacity) field.Chars[field.Length++] = ch;
  }
}

bool ReadNewsTitle(NewsFile& file, uint8_t& ch, Str<255>& title) {
  title.Length = 0;
  do {
    if (file.AtEnd()) return false;
    ch = file.Read();
  } while (ch != '{');
  ReadNewsField(file, ch, title);
  return true;
}

int NewsHeadingIndent(const NewsItem& item) {
  const size_t width = item.NewsDate.Size() + item.NewsTitle.Size() + NewsHeadingBetween;
  return width > NewsHeadingColumns ? -1 : static_cast<int>(NewsHeadingColumns - width) / 2;
}

namespace {
// The code each character names after a "^"; NoCode for any other.
constexpr uint8_t NoCode = 0xFF;
constexpr std::array<uint8_t, 256> CodeOfChar = [] {
  std::array<uint8_t, 256> codes{};
  codes.fill(NoCode);
  static_assert(NewsCodeNames.size() == NewsCodeCount);
  for (uint8_t code = 0; code < NewsCodeCount; ++code) {
    const auto ch = static_cast<uint8_t>(NewsCodeNames[code]);
    codes[ch] = code;
    if (ch >= 'A' && ch <= 'Z') codes[ch - 'A' + 'a'] = code;
  }
  return codes;
}();
}  // namespace

std::optional<NewsCode> NewsCodeOf(uint8_t ch) {
  if (CodeOfChar[ch] == NoCode) return std::nullopt;
  return static_cast<NewsCode>(CodeOfChar[ch]);
}

NewsColours::NewsColours(const ConfigRecord& config)
    : colours_{config.NormalCharColor.View(), config.BoldCharColor.View(), "\x1b[5m", "\x1b[1;34m", "\x1b[1;32m",
               "\x1b[1;36m", "\x1b[1;31m", "\x1b[1;35m", "\x1b[1;33m", "\x1b[1;37m"} {}

namespace {

void GetNewsDate(NewsFile& file, uint8_t& ch, NewsItem& item) {
  ReadNewsField(file, ch, item.NewsDate);
}

void GetNewsTitle(NewsFile& file, uint8_t& ch, NewsItem& item) {
  if (!ReadNewsTitle(file, ch, item.NewsTitle)) {
    ErrorExit("Error: News.Txt with problems in title!!!",
              HostPath(DoorFilePath("News.Txt")) + ": the item {" + Cp437ToUtf8(item.NewsDate.View()) +
                  "} has no title (the file ends before its \"{\")");
  }
}

void CentreNewsHeading(const NewsItem& item) {
  int indent = NewsHeadingIndent(item);
  if (indent < 0) {
    ErrorExit("Error: News.Txt with Date/Title line too big!!!",
              HostPath(DoorFilePath("News.Txt")) + ": the heading of the item {" + Cp437ToUtf8(item.NewsDate.View()) +
                  "} is wider than 80 columns");
  }
  PutString(std::string(static_cast<size_t>(indent), ' '));
}

// Codes are not read in the heading; its fields go out as any string does.
void ShowNewsHeading(const NewsItem& item) {
  PutString(Config.NewsDateColor.View());
  PutString(item.NewsDate.View());
  PutString(Config.BorderCharColor.View());
  PutString(" \xC4 ");
  PutString(Config.NewsTitleColor.View());
  PutString(item.NewsTitle.View());
  NewLine();
}

// The body on the door's screens in runs of the file's own bytes. A run
// ends where the walk's next step could see a change, so every page check
// and key poll acts between the same two characters as it would one
// character at a time: only a line feed, another control (all but CR), a
// glyph in the window's last column or the last byte of an escape sequence
// moves the cursor to another row, and a run ends after each of them (and,
// while a sequence is read, after every byte). Keys arrive only while the pump
// passes, which it may do whenever the door writes or waits.
class NewsBodyWriter {
 public:
  NewsBodyWriter(const NewsItem& item, const NewsColours& colours) : item_(item), colours_(colours) { Wrote(); }

  void Colour(NewsCode code) {
    Flush();
    const int row = Machine.Screen->CursorScreenRow();
    PutString(colours_[code]);
    if (Machine.Screen->CursorScreenRow() != row) rowChecked_ = false;
    Wrote();
  }
  // A character that does not follow the run's last in the file (a code or
  // a plain caller's escape sequence between them) starts a run of its own.
  void Char(const uint8_t* at) {
    if (count_ > 0 && at != start_ + count_) Flush();
    if (count_ == 0) {
      start_ = at;
      room_ = RoomInRow();
    }
    ++count_;
    if ((*at < 32 && *at != 13) || count_ >= room_ || inSequence_) EndRun();
  }
  size_t Ahead() const {
    if (count_ == 0 || !rowChecked_ || !noKey_ || inSequence_) return 0;
    return room_ - count_;
  }
  void Chars(std::string_view text) {
    count_ += text.size();
    if (count_ >= room_) EndRun();
  }
  // Every key is taken here; only the stop key does anything.
  void PollKey() {
    if (noKey_) return;
    uint8_t key = 0;
    if (CallerKeyWaiting() && CarrierPresent()) {
      key = FossilReadChar();
    } else if (LocalKeyWaiting()) {
      key = ReadLocalKey();
    } else {
      noKey_ = true;
      return;
    }
    if ((key == 'S' || key == 's') && Config.StopNewsOn) {
      Flush();
      NormalExit();
    }
  }
  void PageCheck() {
    if (rowChecked_) return;
    Flush();
    CheckNewsPage(item_);
    rowChecked_ = true;
    Wrote();
  }
  void Flush() {
    if (count_ == 0) return;
    WriteRun(start_, count_);
    count_ = 0;
    Wrote();
  }

 private:
  // The run went out after a byte that may have moved the cursor's row.
  void EndRun() {
    Flush();
    rowChecked_ = false;
  }
  size_t RoomInRow() const {
    const TextScreen& screen = *Machine.Screen;
    return static_cast<size_t>(screen.WindowRight() - screen.CursorScreenColumn() + 1);
  }
  // The door wrote or waited: the pump may have passed.
  void Wrote() {
    inSequence_ = !Machine.Ansi->Ground();
    const uint64_t passes = Machine.Pump->Passes();
    if (passes != passes_) noKey_ = false;
    passes_ = passes;
  }

  const NewsItem& item_;
  const NewsColours& colours_;
  const uint8_t* start_ = nullptr;  // the run held, in the file's window
  size_t count_ = 0;
  size_t room_ = 0;
  bool rowChecked_ = false;  // the cursor's row was checked and has not moved since
  bool inSequence_ = false;
  bool noKey_ = false;
  uint64_t passes_ = ~uint64_t{0};
};

}  // namespace

void CheckNewsPage(const NewsItem& item) {
  const uint8_t lastRow = static_cast<uint8_t>(Door.ScreenLength);
  if (CursorRow() <= lastRow) return;
  PausePrompt();
  if (Door.AnsiCaller) {
    if (Door.ScreenDisturbed) {
      ClearRows(2, 2);
      CentreNewsHeading(item);
      ShowNewsHeading(item);
      Door.ScreenDisturbed = false;
    }
    ClearRows(5, lastRow);
    PutString(Config.NormalCharColor.View());
  } else {
    ShowPlainNewsHead(item);
    NewLine();
  }
}

uint8_t ShowNewsBody(NewsFile& file, const NewsItem& item, const NewsColours& colours) {
  NewsBodyWriter writer(item, colours);
  const uint8_t ch = WalkNewsBody(file, Door.AnsiCaller, writer);
  writer.Flush();
  return ch;
}

void ShowPlainNewsHead(const NewsItem& item) {
  ClearScreen();
  DrawRule();
  CentreNewsHeading(item);
  ShowNewsHeading(item);
  DrawRule();
}

void ShowNews() {
  // Read as it is shown, a window at a time: a long file is never held whole.
  const std::string path = DoorFilePath("News.Txt");
  std::unique_ptr<DataFileReader> reader = DataFileReader::Open(path);
  if (!reader) ErrorExit("Error: News.Txt file not found!!!", FileProblem(path, errno));
  NewsFile file([&reader](char* buffer, size_t room) { return reader->Read(buffer, room); });
  const NewsColours colours(Config);
  NewsItem item;
  int minimumNews = Config.MinimumNews;  // counted down for this run only
  uint8_t ch = file.Read();
  while (ch == '{') {
    GetNewsDate(file, ch, item);
    GetNewsTitle(file, ch, item);
    if (Door.AnsiCaller) {
      ClearRows(2, 2);
      CentreNewsHeading(item);
      ShowNewsHeading(item);
      ClearRows(static_cast<uint8_t>(Door.ScreenLength), 4);
    } else {
      ShowPlainNewsHead(item);
    }
    ch = ShowNewsBody(file, item, colours);
    if (Config.NewsContinue && minimumNews < 1) {
      ContinuePrompt();
    } else {
      PausePrompt();
      --minimumNews;
    }
  }
}
