/*
 * Turns the lines of a quote collection into two linked lists of records, quotes and their lines,
 * plus diagnostics. Lines are converted and gathered until a "%" or the end of the input closes
 * the quote; then blank edges are dropped, an author line is split off and the records are
 * appended. Problems are collected and do not stop the work, so the caller must look for errors
 * before using the records. A Compiler serves for one collection: its lines in order, then Finish
 * once.
 */
#include "quote_compiler.h"

#include <cstring>
#include <string_view>

namespace {

constexpr size_t kMaxQuotes = 65535;  // the door counts TEXT.DAT's records in 16 bits

struct SourceLine {
  size_t Number;
  std::string Text;  // CP437, tabs expanded, no blanks at the end
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The carriage return counts as a blank here, so a "%" line from a file with CR LF endings still
// separates quotes.
std::string_view TrimEnd(std::string_view text) {
  while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

std::string_view TrimStart(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

// Stops lie every 8 columns: after "ab" a tab becomes 6 blanks, after 8 characters it becomes 8.
// Bytes are counted as columns, which holds only once the text is CP437.
std::string ExpandTabs(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\t') {
      out.append(8 - out.size() % 8, ' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// The author of an author line: the line without the blanks around it,
// its dashes kept, as the door shows it under the quote. False for quote text.
bool AuthorOf(std::string_view line, std::string_view& author) {
  author = TrimEnd(TrimStart(line));
  if (!author.starts_with("--")) return false;
  return author.find_first_not_of('-') != std::string_view::npos;  // not a rule of dashes
}

class Compiler {
 public:
  explicit Compiler(const QuoteOptions& options) : options_(options) {}

  void Line(size_t number, const std::string& raw) {
    // Only blanks after the sign are ignored; " %" with a blank before it is quote text.
    if (TrimEnd(raw) == "%") {
      EndQuote();
      return;
    }
    std::string cp437, problem;
    if (!LineToCp437(raw, options_.Encoding, cp437, problem)) {
      Error(number, problem);
      // A line that cannot be converted stays in the quote as an empty one, and the error keeps
      // its number.
      cp437.clear();
    }
    current_.push_back({number, ExpandTabs(TrimEnd(cp437))});
  }

  CompiledQuotes Finish() {
    // The last quote needs no "%" after it.
    EndQuote();
    if (result_.Quotes.empty() && !HasErrors(result_.Diagnostics))
      Error(0, "no quote found (quotes are separated by lines holding only \"%\")");
    return std::move(result_);
  }

 private:
  void Error(size_t line, std::string message) {
    result_.Diagnostics.push_back({line, true, std::move(message)});
  }

  // The text fitted to a Str<80>: cut with a warning, or an error.
  std::string_view Fitted(size_t line, std::string_view text, const char* what) {
    if (text.size() <= 80) return text;
    std::string message = what + (" is " + std::to_string(text.size()) +
                                  " characters long; at most 80 fit");
    if (options_.CutLongLines) {
      result_.Diagnostics.push_back({line, false, message + ", cut to 80"});
    } else {
      Error(line, message + " (--cut cuts such lines to 80)");
    }
    // The text is shortened after an error too, so that it fits the field and the later lines
    // still get checked.
    return text.substr(0, 80);
  }

  void EndQuote() {
    std::vector<SourceLine> lines;
    // The swap empties current_ at once, so the next quote starts afresh whichever return is taken
    // below.
    lines.swap(current_);
    while (!lines.empty() && lines.back().Text.empty()) lines.pop_back();
    size_t first = 0;
    while (first < lines.size() && lines[first].Text.empty()) ++first;
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(first));
    if (lines.empty()) return;  // "%" at the start, the end or twice in a row

    QuoteRecord quote;
    std::memset(&quote, 0, sizeof quote);
    std::string_view author;
    if (AuthorOf(lines.back().Text, author)) {
      const size_t authorLine = lines.back().Number;
      // Copied before the pop_back, because author is a view into that last line.
      quote.Author.Assign(Fitted(authorLine, author, "the author"));
      lines.pop_back();
      while (!lines.empty() && lines.back().Text.empty()) lines.pop_back();
      if (lines.empty()) {
        Error(authorLine, "the quote has an author but no text");
        return;
      }
    }
    // Tested before the number is made: one more quote would turn 65536 into 0 in 16 bits. The
    // flag keeps the error to a single report.
    if (result_.Quotes.size() == kMaxQuotes) {
      if (!tooMany_) Error(lines.front().Number, "more than 65535 quotes; TEXT.DAT holds no more");
      tooMany_ = true;
      return;
    }
    const uint16_t id = static_cast<uint16_t>(result_.Quotes.size() + 1);
    quote.QuoteId = id;
    // Taken before this quote's lines are added: if quote 1 has three lines, its FirstLine is 0
    // and that of quote 2 is 3.
    quote.FirstLine = static_cast<int32_t>(result_.Lines.size());
    result_.Quotes.push_back(quote);
    for (const SourceLine& line : lines) {
      QuoteLineRecord record;
      std::memset(&record, 0, sizeof record);
      record.QuoteId = id;
      record.Text.Assign(Fitted(line.Number, line.Text, "the line"));
      result_.Lines.push_back(record);
    }
  }

  QuoteOptions options_;
  std::vector<SourceLine> current_;
  CompiledQuotes result_;
  bool tooMany_ = false;
};

}  // namespace

CompiledQuotes CompileQuotes(const std::vector<std::string>& lines, const QuoteOptions& options) {
  Compiler compiler(options);
  // Lines are numbered from 1, as the diagnostics show them.
  for (size_t i = 0; i < lines.size(); ++i) compiler.Line(i + 1, lines[i]);
  return compiler.Finish();
}
