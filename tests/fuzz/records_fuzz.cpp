// The door's record readers from any bytes: BIRTH.DAT, TEXT.DAT and
// LINE.DAT as whole records, a quote's lines for every quote, and the
// mailer's two records filled from fuzzed names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "bulletins.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  for (const BirthdayRecord& record : WholeRecords<BirthdayRecord>(bytes)) {
    if (record.Name.Size() > 255 || record.BirthDate.Size() > 8) std::abort();
    (void)BirthdayDots(record.Name.Size());
  }

  // The first byte splits the rest into TEXT.DAT and LINE.DAT.
  const size_t split = size > 0 ? data[0] * size / 256 : 0;
  const std::string_view rest = bytes.substr(size > 0 ? 1 : 0);
  const std::vector<QuoteRecord> quotes = WholeRecords<QuoteRecord>(rest.substr(0, split));
  const std::vector<QuoteLineRecord> lines = WholeRecords<QuoteLineRecord>(rest.substr(std::min(split, rest.size())));
  for (const QuoteRecord& quote : quotes) {
    QuoteLines shown = LinesOfQuote(quote, lines);
    if (shown.Lines.size() != shown.MoreFollow.size() || shown.Lines.size() > lines.size()) std::abort();
    for (const QuoteLineRecord& line : shown.Lines) {
      if (line.QuoteId.Get() != quote.QuoteId.Get() || line.Text.Size() > 80) std::abort();
    }
  }

  // The mailer: names and locations of any length, any record 0 of LastCall.Fd.
  uint8_t record[LastCallRecordSize] = {};
  std::memcpy(record, data, std::min(size, sizeof record));
  uint8_t before[LastCallRecordSize];
  std::memcpy(before, record, sizeof record);
  const std::string_view name = bytes.substr(0, size / 2), location = bytes.substr(size / 2);
  PutCallerInLastCall(record, name, location, static_cast<int32_t>(size));
  if (record[0] > 30 || record[31] > 40 || std::memcmp(record + 84, before + 84, sizeof record - 84) != 0) {
    std::abort();
  }
  ClockReading clock{static_cast<uint16_t>(size), 1, 1, 0, static_cast<uint16_t>(size % 24), 0, 0};
  InboundHistoryRecord entry = MakeInboundEntry(clock, {name, location, 1, 2400, 0, 0, 0});
  if (entry.CallerName.Length > 30 || entry.CallerLocation.Length > 38 || entry.Hour.Get() > 12) std::abort();
  return 0;
}
