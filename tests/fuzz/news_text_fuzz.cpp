// A news text from any bytes, made into News.Txt by HxNews' compiler: what
// it accepts, the door's own reader must read as the same number of items
// for ANSI and plain callers alike, every title found and every heading
// within the screen; and what it accepts never holds the Ctrl-Z that would
// end News.Txt early.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bulletins.h"
#include "news_compiler.h"
#include "news_items.h"

namespace {

// The body's characters are not looked at: only where the items lie.
struct IgnoredOutput {
  void Colour(NewsCode) {}
  void Char(const uint8_t*) {}
  size_t Ahead() const { return 0; }
  void Chars(std::string_view) {}
  void Flush() {}
  void PollKey() {}
  void PageCheck() {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (InputEncoding encoding : {InputEncoding::Utf8, InputEncoding::Cp437}) {
    const CompiledNews news = CompileNews(SplitLines(bytes, encoding), NewsOptions{encoding});
    if (HasErrors(news.Diagnostics)) {
      if (!news.Image.empty()) std::abort();
      continue;
    }
    if (news.Items == 0 || news.Image.find(static_cast<char>(NewsEndMark)) != std::string::npos) std::abort();
    for (bool ansi : {true, false}) {
      NewsFile file{news.Image};
      IgnoredOutput out;
      const NewsItemsRead read = ReadNewsItems(file, ansi, out, [](const NewsItem& item) {
        if (NewsHeadingIndent(item) < 0) std::abort();
      });
      if (read.TitleMissing || read.Items != news.Items) std::abort();
    }
  }
  return 0;
}
