// The quote of the day: one quote of TEXT.DAT drawn at random on every run,
// its lines from LINE.DAT, under the configured title and over its author.
#include <chrono>
#include <random>

#include "bulletins.h"

QuoteLines LinesOfQuote(const QuoteRecord& quote, const std::vector<QuoteLineRecord>& lineDat) {
  QuoteLines lines;
  const int64_t count = static_cast<int64_t>(lineDat.size());
  for (int64_t i = quote.FirstLine.Get(); i >= 0 && i < count; ++i) {
    if (lineDat[i].QuoteId.Get() != quote.QuoteId.Get()) break;
    lines.Lines.push_back(lineDat[i]);
    lines.MoreFollow.push_back(i + 1 < count);
  }
  return lines;
}

size_t PickQuoteNumber(size_t count) {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  std::mt19937_64 generator(static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
  return std::uniform_int_distribution<size_t>(0, count - 1)(generator);
}
