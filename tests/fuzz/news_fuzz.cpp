// News.Txt from any bytes: the section's reading loop over the items, for
// ANSI and plain callers. Every character handed on must come from the
// file, and a plain caller never gets an escape character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bulletins.h"
#include "news_items.h"

namespace {

struct CheckedOutput {
  std::string_view File;
  bool Ansi;
  size_t Shown = 0;
  void Colour(NewsCode code) {
    if (static_cast<size_t>(code) >= NewsCodeCount) std::abort();
  }
  void Char(const uint8_t* at) {
    const uint8_t ch = *at;
    if (File.find(static_cast<char>(ch)) == std::string_view::npos) std::abort();
    if (!Ansi && ch == 27) std::abort();
    if (ch == NewsEndMark) std::abort();
    ++Shown;
  }
  // A few plain characters after each, so the file's plain reads are walked too.
  size_t Ahead() const { return 5; }
  void Chars(std::string_view text) {
    for (char ch : text) Char(reinterpret_cast<const uint8_t*>(&ch));
  }
  void Flush() {}
  void PollKey() {}
  void PageCheck() {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (bool ansi : {true, false}) {
    NewsFile file{std::string(bytes)};
    CheckedOutput out{bytes, ansi};
    size_t items = 0;
    ReadNewsItems(file, ansi, out, [&](const NewsItem& item) {
      if (item.NewsDate.Length > 255 || item.NewsTitle.Length > 255) std::abort();
      if (NewsHeadingIndent(item) > 38) std::abort();
      if (++items > size) std::abort();  // every item takes at least one byte
    });
    if (out.Shown > size) std::abort();
  }
  return 0;
}
