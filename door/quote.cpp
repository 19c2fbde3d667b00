// The quote of the day: one quote of TEXT.DAT drawn at random on every run,
// its lines from LINE.DAT, under the configured title and over its author.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <random>

#include "bulletins.h"
#include "data_file.h"
#include "door.h"

// Takes records from FirstLine on for as long as they carry the quote's QuoteId, so a quote's
// lines must lie together in LINE.DAT. A FirstLine that is negative or past the end gives no
// lines.
QuoteLines LinesOfQuote(const QuoteRecord& quote, const std::vector<QuoteLineRecord>& lineDat) {
  QuoteLines lines;
  const int64_t count = static_cast<int64_t>(lineDat.size());
  for (int64_t i = quote.FirstLine.Get(); i >= 0 && i < count; ++i) {
    if (lineDat[i].QuoteId.Get() != quote.QuoteId.Get()) break;
    lines.Lines.push_back(lineDat[i]);
    // True while LINE.DAT holds another record, whichever quote owns it; only the file's last
    // record gets false.
    lines.MoreFollow.push_back(i + 1 < count);
  }
  return lines;
}

// The count must be at least 1, since count - 1 would wrap at 0. Both bounds are inclusive: a
// count of 3 draws 0, 1 or 2.
size_t PickQuoteNumber(size_t count) {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  std::mt19937_64 generator(static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
  return std::uniform_int_distribution<size_t>(0, count - 1)(generator);
}

// A TEXT.DAT of more records than a 16-bit count holds offers its first 65535.
constexpr size_t MaxQuotes = 65535;

void ShowQuote(int& pageRow) {
  const std::string textPath = DoorFilePath("TEXT.DAT");
  std::optional<std::string> textDat = ReadWholeDataFile(textPath);
  if (!textDat) ErrorExit("Error: Text.Dat not found!!!", FileProblem(textPath, errno));
  const std::string linePath = DoorFilePath("LINE.DAT");
  std::optional<std::string> lineDat = ReadWholeDataFile(linePath);
  if (!lineDat) ErrorExit("Error: Line.Dat not found!!!", FileProblem(linePath, errno));
  // ErrorExit ends the program, so both files have been read here.
  std::vector<QuoteRecord> quotes = WholeRecords<QuoteRecord>(*textDat);
  if (quotes.empty()) return;  // the section has already left the quote out
  const QuoteRecord& quote = quotes[PickQuoteNumber(std::min(quotes.size(), MaxQuotes))];
  const QuoteLines lines = LinesOfQuote(quote, WholeRecords<QuoteLineRecord>(*lineDat));

  NewLine();
  PutString(Config.QuoteTitleColor.View());
  PutString("   ");
  PutString(Config.QuoteLabel.View());
  NewLine();
  PutString(Config.QuoteUnderlineColor.View());
  PutString("   ");
  for (size_t i = 0; i < Config.QuoteLabel.Size(); ++i) PutChar(Config.QuoteUnderlineChar);
  NewLine();
  NewLine();
  if (Door.AnsiCaller) pageRow = CursorRow();

  for (size_t i = 0; i < lines.Lines.size(); ++i) {
    PutString(Config.QuoteTextColor.View());
    PutString(lines.Lines[i].Text.View());
    NewLine();
    // An ANSI caller's row is read back from the screen; a plain caller's is counted, one per
    // record.
    pageRow = Door.AnsiCaller ? CursorRow() : pageRow + 1;
    // Tested after the line is out: with a ScreenLength of 21, the break comes at row 22.
    if (pageRow > Door.ScreenLength && lines.MoreFollow[i]) BreakListPage(pageRow);
  }

  NewLine();
  PutString(Config.QuoteAuthorColor.View());
  PutString(quote.Author.View());
  NewLine();
}

void ShowQuote() {
  // Only a plain caller's count starts from 8; for an ANSI caller the cursor's row replaces it
  // before the first line.
  int pageRow = 8;
  ShowQuote(pageRow);
}
