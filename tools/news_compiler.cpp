#include "news_compiler.h"

#include <optional>
#include <string_view>

#include "bulletin_records.h"
#include "cp437.h"

namespace {

constexpr char kEndMark = 26;  // Ctrl-Z ends a DOS text file
constexpr char kEscape = 27;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimStart(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view TrimEnd(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsCode(char c) {
  const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  return NewsCodeNames.find(upper) != std::string_view::npos;
}

// A "^" and the code character after it, where a field holds one.
std::optional<std::string> CodeIn(std::string_view field) {
  for (size_t i = 0; i + 1 < field.size(); ++i) {
    if (field[i] == '^' && IsCode(field[i + 1])) return std::string(field.substr(i, 2));
  }
  return std::nullopt;
}

// A field from the "{" at the start of text to its "}": its characters, and
// what follows the "}". Nothing when the line holds no "}".
struct Field {
  std::string_view Text, After;
};
std::optional<Field> FieldAt(std::string_view text) {
  const size_t close = text.find('}');
  if (close == std::string_view::npos) return std::nullopt;
  return Field{text.substr(1, close - 1), text.substr(close + 1)};
}

constexpr const char* kNoTitle =
    "the item has no title: write it between braces after the date, {date} {title}, or alone on the "
    "line below (a line starting with \"{\" starts an item; ^{ shows a brace)";

constexpr const char* kTitleNotClosed =
    "the title has no closing \"}\" (the door would read the lines below into it)";
constexpr const char* kTextAfterTitle = "text after the title: an item's text starts on the line below";

class Compiler {
 public:
  explicit Compiler(const NewsOptions& options) : options_(options) {}

  void Line(size_t number, const std::string& raw) {
    std::string line;
    if (!ToCp437(number, raw, line)) {
      pendingDate_ = false;  // the title's line, perhaps: one error is enough
      return;
    }
    const bool heading = !line.empty() && line.front() == '{';
    if (pendingDate_) {
      pendingDate_ = false;
      // A line of one field is the title; one of two starts the next item.
      if (heading) {
        const std::optional<Field> title = FieldAt(line);
        const std::string_view after = title ? TrimStart(title->After) : std::string_view();
        if (title && after.empty()) {
          Item(pendingLine_, pendingDateText_, title->Text);
          Keep(line);
          return;
        }
        if (!title || after.front() != '{') {
          Error(number, title ? kTextAfterTitle : kTitleNotClosed);
          return;
        }
      }
      Error(pendingLine_, kNoTitle);
    }
    if (heading) {
      itemStarted_ = true;
      Heading(number, line);
    } else if (!itemStarted_) {
      // Dropped: the file must start with the "{".
      if (TrimStart(line).empty()) return;
      if (!textBeforeItems_)
        Error(number, "text before the first item: the door shows no news at all unless the file "
                      "starts with an item, {date} {title}");
      textBeforeItems_ = true;
      return;
    } else {
      Text(number, line);
    }
    Keep(line);
  }

  CompiledNews Finish() {
    if (pendingDate_) Error(pendingLine_, kNoTitle);
    if (result_.Items == 0 && !HasErrors(result_.Diagnostics))
      Error(0, "no news item found (an item starts with a line {date} {title})");
    if (HasErrors(result_.Diagnostics)) result_.Image.clear();
    return std::move(result_);
  }

 private:
  void Error(size_t line, std::string message) {
    result_.Diagnostics.push_back({line, true, std::move(message)});
  }
  void Warn(size_t line, std::string message) {
    result_.Diagnostics.push_back({line, false, std::move(message)});
  }

  void Keep(std::string_view line) {
    result_.Image += line;
    result_.Image += "\r\n";
  }

  // The line in code page 437. A character that the page has only as a
  // control byte (the PC screen's glyph for it: "•" is byte 7, "←" the
  // escape) would reach the caller's terminal as that control and act
  // there, and byte 26 ends the file at the door: both are refused.
  bool ToCp437(size_t number, std::string_view raw, std::string& line) {
    std::string problem;
    if (!LineToCp437(raw, options_.Encoding, line, problem)) {
      Error(number, problem);
      return false;
    }
    if (options_.Encoding == InputEncoding::Cp437) return true;
    size_t column = 1;
    for (std::string_view rest = raw; !rest.empty(); ++column) {
      char32_t character = 0;
      const int length = DecodeUtf8(rest, character);
      const std::string_view bytes = rest.substr(0, static_cast<size_t>(length));
      rest.remove_prefix(static_cast<size_t>(length));
      const auto byte = static_cast<unsigned char>(line[column - 1]);
      const std::string named = "column " + std::to_string(column) + ": " + Quoted(bytes) + " (" +
                                CodePointName(character) + ")";
      if (byte == kEndMark) {
        Error(number, named + " is byte 26 in CP437, the Ctrl-Z that ends News.Txt at the door");
        return false;
      }
      if ((byte < 32 || byte == 127) && character != byte) {
        Error(number, named + " is a control byte in CP437 (" + std::to_string(byte) +
                          "), which the caller's terminal acts on instead of showing it");
        return false;
      }
    }
    return true;
  }

  void Heading(size_t number, std::string_view line) {
    const std::optional<Field> date = FieldAt(line);
    if (!date) {
      Error(number, "the date has no closing \"}\" (the door would read the lines below into it)");
      return;
    }
    const std::string_view rest = TrimStart(date->After);
    if (rest.empty()) {
      pendingDate_ = true;
      pendingDateText_ = std::string(date->Text);
      pendingLine_ = number;
      return;
    }
    if (rest.front() != '{') {
      Error(number, kNoTitle);
      return;
    }
    const std::optional<Field> title = FieldAt(rest);
    if (!title || !TrimStart(title->After).empty()) {
      Error(number, title ? kTextAfterTitle : kTitleNotClosed);
      return;
    }
    Item(number, date->Text, title->Text);
  }

  void Item(size_t number, std::string_view date, std::string_view title) {
    ++result_.Items;
    if (TrimEnd(title).empty()) Error(number, "the item's title is empty");
    const size_t width = date.size() + title.size() + NewsHeadingBetween;
    if (width > NewsHeadingColumns)
      Error(number, "the heading is " + std::to_string(width) + " characters wide (the date " +
                        std::to_string(date.size()) + ", the title " + std::to_string(title.size()) +
                        " and 3 between them); the door shows at most 80");
    for (std::string_view field : {date, title})
      if (const std::optional<std::string> code = CodeIn(field))
        Warn(number, "codes are not read in a heading: \"" + *code + "\" shows as it stands");
  }

  // An item's text as the door walks it, for an ANSI and for a plain
  // caller: the character after a "^" is shown whatever it is (after a
  // code, the one after the code), so only a "{" met afresh ends the item
  // there; and for a plain caller an escape character and everything up to
  // the next "m" are left out, so a sequence without its "m" on the line
  // would take the lines below with it, the next item's heading too.
  void Text(size_t number, std::string_view line) {
    for (bool plain : {false, true}) {
      for (size_t i = 0; i < line.size();) {
        if (line[i] == '{') {
          Error(number, "column " + std::to_string(i + 1) +
                            ": a \"{\" in an item's text starts a new item at the door; write ^{ to show a brace");
          return;
        }
        size_t shown = i;
        if (line[shown] == '^') {
          ++shown;
          if (shown < line.size() && IsCode(line[shown])) ++shown;
        }
        if (plain && shown < line.size() && line[shown] == kEscape) {
          const size_t m = line.find('m', shown + 1);
          if (m == std::string_view::npos) {
            Error(number, "column " + std::to_string(shown + 1) +
                              ": an escape sequence without its \"m\" on the line: for a plain caller the door "
                              "leaves out everything up to the next \"m\", the lines below too");
            return;
          }
          shown = m;
        }
        i = shown + 1;
      }
    }
  }

  NewsOptions options_;
  CompiledNews result_;
  bool pendingDate_ = false;  // a date alone on its line: the title comes next
  std::string pendingDateText_;
  size_t pendingLine_ = 0;
  bool itemStarted_ = false;
  bool textBeforeItems_ = false;
};

}  // namespace

CompiledNews CompileNews(const std::vector<std::string>& lines, const NewsOptions& options) {
  Compiler compiler(options);
  for (size_t i = 0; i < lines.size(); ++i) compiler.Line(i + 1, lines[i]);
  return compiler.Finish();
}
