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
  int width = static_cast<int>(item.NewsDate.Size() + item.NewsTitle.Size()) + 3;
  return width > 80 ? -1 : (80 - width) / 2;
}

namespace {
// The code characters, either case: 1 the normal colour, 2 the bold one,
// 3 on the fixed strings from CodeStrings[0]; 0 for any other character.
// A table, not a switch: a body's codes change at every one, and the
// switch's jump by the code character was 7 % of a long body's time (perf).
constexpr std::string_view CodeStrings[] = {"\x1b[5m",  // blinking
                                            "\x1b[1;34m", "\x1b[1;32m", "\x1b[1;36m", "\x1b[1;31m",
                                            "\x1b[1;35m", "\x1b[1;33m", "\x1b[1;37m"};
constexpr std::array<uint8_t, 256> CodeKinds = [] {
  std::array<uint8_t, 256> kinds{};
  kinds['-'] = 1;
  kinds['+'] = 2;
  const char fixed[] = "*BGCRMYW";
  for (uint8_t k = 0; k < 8; ++k) {
    const auto ch = static_cast<uint8_t>(fixed[k]);
    kinds[ch] = static_cast<uint8_t>(3 + k);
    if (ch >= 'A' && ch <= 'Z') kinds[ch - 'A' + 'a'] = static_cast<uint8_t>(3 + k);
  }
  return kinds;
}();
}  // namespace

std::optional<std::string_view> NewsCodeColour(uint8_t ch, const ConfigRecord& config) {
  const uint8_t kind = CodeKinds[ch];
  if (kind == 0) return std::nullopt;
  if (kind == 1) return config.NormalCharColor.View();
  if (kind == 2) return config.BoldCharColor.View();
  return CodeStrings[kind - 3];
}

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

// The body on the door's screens, in runs (NewsBodyRuns).
class DoorNewsOutput {
 public:
  explicit DoorNewsOutput(const NewsItem& item) : item_(item) {}

  void Run(const uint8_t* bytes, size_t count) { WriteRun(bytes, count); }
  size_t RoomInRow() const {
    const TextScreen& screen = *Machine.Screen;
    return static_cast<size_t>(screen.WindowRight() - screen.CursorScreenColumn() + 1);
  }
  bool InSequence() const { return !Machine.Ansi->Ground(); }
  bool KeysMayHaveCome() {
    const uint64_t passes = Machine.Pump->Passes();
    const bool passed = passes != passes_;
    passes_ = passes;
    return passed;
  }
  void Colour(std::string_view text) { PutString(text); }
  // A colour held is whole SGR sequences, within the 255 characters that
  // PutString would send of it.
  bool Holds(std::string_view text) { return Kept(text).Holds; }
  // For an ANSI caller the colour, as PutString sends it, and the run in
  // one write; a plain caller gets no escape sequence, so only the run.
  void ColouredRun(std::string_view text, const uint8_t* bytes, size_t count) {
    if (!Door.AnsiCaller) {
      Colour(text);
      Run(bytes, count);
      return;
    }
    WriteRun(text, Kept(text).Quick, bytes, count);
  }
  // Every key is taken here; only the stop key does anything.
  NewsKey TakeKey() {
    uint8_t key = 0;
    if (CallerKeyWaiting() && CarrierPresent()) {
      key = FossilReadChar();
    } else if (LocalKeyWaiting()) {
      key = ReadLocalKey();
    } else {
      return NewsKey::None;
    }
    return (key == 'S' || key == 's') && Config.StopNewsOn ? NewsKey::Stop : NewsKey::Dropped;
  }
  [[noreturn]] void Stop() { NormalExit(); }
  void PageCheck() {
    const uint8_t lastRow = static_cast<uint8_t>(Door.ScreenLength);
    if (CursorRow() <= lastRow) return;
    PausePrompt();
    if (Door.AnsiCaller) {
      if (Door.ScreenDisturbed) {
        ClearRows(2, 2);
        CentreNewsHeading(item_);
        ShowNewsHeading(item_);
        Door.ScreenDisturbed = false;
      }
      ClearRows(5, lastRow);
      PutString(Config.NormalCharColor.View());
    } else {
      ShowPlainNewsHead(item_);
      NewLine();
    }
  }

 private:
  // A body's colours are a few strings met again and again: what Holds
  // and ColouredRun ask of each is kept (a look at every byte of each was
  // 6 % of a long body). Each string has its slot by a hash of its
  // address (one look, where a search of the kept ones was 7 % of a long
  // body's time); two that meet in a slot take it in turn.
  struct KeptColour {
    std::string_view Text;
    bool Holds = false;
    std::optional<AnsiInterpreter::Rendition> Quick;
  };
  const KeptColour& Kept(std::string_view text) {
    const auto at = reinterpret_cast<uintptr_t>(text.data());
    KeptColour& kept = kept_[(at * 0x9E3779B97F4A7C15u) >> 58];
    if (kept.Text.data() != text.data() || kept.Text.size() != text.size()) {
      kept = {text, text.size() <= 255 && AnsiInterpreter::RenditionsOnly(text),
              AnsiInterpreter::QuickRenditions(text)};
    }
    return kept;
  }

  const NewsItem& item_;
  KeptColour kept_[64];
  uint64_t passes_ = ~uint64_t{0};  // none seen yet: the first poll looks
};

uint8_t ShowNewsBody(NewsFile& file, const NewsItem& item) {
  DoorNewsOutput output(item);
  NewsBodyRuns<DoorNewsOutput> runs(output);
  const uint8_t ch = WalkNewsBody(file, Door.AnsiCaller, Config, runs);
  runs.Flush();
  return ch;
}

}  // namespace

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
    ch = ShowNewsBody(file, item);
    if (Config.NewsContinue && minimumNews < 1) {
      ContinuePrompt();
    } else {
      PausePrompt();
      --minimumNews;
    }
  }
}
