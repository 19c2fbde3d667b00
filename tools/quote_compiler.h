// The quote collection in the fortune format, compiled into the records of
// TEXT.DAT and LINE.DAT.
//
// Quotes are separated by a line holding only "%". Blank lines around a
// quote are dropped; blank lines inside it are kept. When the last line of a
// quote starts with "--" after blanks, it is the author: the line, dashes
// included, without the blanks around it. Tabs stop every 8 columns, blanks at
// the end of a line are dropped, every other character is kept as it stands.
// A quote line and an author hold at most 80 characters.
#pragma once

#include <string>
#include <vector>

#include "bulletin_records.h"
#include "tool_support.h"

struct QuoteOptions {
  InputEncoding Encoding = InputEncoding::Utf8;
  bool CutLongLines = false;  // cut a longer line to 80 characters with a warning, else an error
};

struct CompiledQuotes {
  std::vector<QuoteRecord> Quotes;     // QuoteId 1, 2, ...; FirstLine counted from 0
  std::vector<QuoteLineRecord> Lines;
  std::vector<Diagnostic> Diagnostics;
};

CompiledQuotes CompileQuotes(const std::vector<std::string>& lines, const QuoteOptions& options);
