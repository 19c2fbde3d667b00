/*
 * Checks the caller history file, a plain row of 102-byte records, from both sides. The writing
 * tests append a sample caller and compare the file with bytes written out by hand, so a change in
 * the record's layout shows up as well as a wrong position. The reading tests build files in a
 * scratch directory and go through them record by record or all at once, with attention to a
 * fragment at the end.
 */
#include "inbound.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data_file.h"
#include "scratch_directory.h"

namespace {

// One record of 102 bytes: the year 0x07BC is 1980, low byte first, then month 1 and day 1, the
// rest zero. The length 6 is given because the text holds zero bytes, at which a plain literal
// would end.
const std::string Placeholder = std::string("\xBC\x07\x01\x00\x01\x00", 6) + std::string(96, '\0');

std::string Bytes(const InboundHistoryRecord& record) {
  return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

InboundHistoryRecord Caller(std::string_view name, std::string_view location) {
  InboundHistoryRecord r;
  // Clears the bytes that no field below sets, so that the whole record can be compared with
  // CallerBytes.
  std::memset(&r, 0, sizeof r);
  r.Year = 1994;
  r.Month = 6;
  r.Day = 9;
  r.Hour = 21;
  r.Minute = 5;
  r.Second = 7;
  r.Node = 1;
  r.Baud = 2400;
  r.Times = 12;
  r.CallerName = name;
  r.CallerLocation = location;
  r.DownloadsK = 300;
  // Negative on purpose, to pin the sign and width of the field: -2 is stored as FE FF FF FF.
  r.UploadsK = -2;
  return r;
}

// The same caller written out by hand from the record's table.
std::string CallerBytes(std::string_view name, std::string_view location) {
  // Numbers are stored low byte first: CA 07 is 0x07CA, or 1994, and 60 09 is 0x0960, or 2400.
  std::string b = std::string("\xCA\x07\x06\x00\x09\x00\x15\x00\x05\x00\x07\x00"  // 1994-06-09 21:05:07
                              "\x00\x00\x01\x00\x60\x09\x0C\x00", 20);              // kind 0, node 1, 2400, 12
  // A length byte plus 30 or 38 characters. Callers must keep within these sizes: replace would
  // lengthen the string for a longer text and shift everything after it.
  std::string n(31, '\0'), l(39, '\0');
  n[0] = static_cast<char>(name.size());
  n.replace(1, name.size(), name);
  l[0] = static_cast<char>(location.size());
  l.replace(1, location.size(), location);
  // The parts add up to 20 + 31 + 39 + 2 + 8 + 2 = 102 bytes. 2C 01 00 00 is 300.
  b += n + l + std::string(2, '\0') + std::string("\x2C\x01\x00\x00\xFE\xFF\xFF\xFF", 8) +
       std::string(2, '\0');
  return b;
}

// Only a missing file gets the placeholder; an existing empty one doesn't, as the next test shows.
TEST(InboundHistory, MissingFileIsCreatedWithThePlaceholderFirst) {
  ScratchDirectory dir;
  EXPECT_EQ(AppendInboundHistory(dir / "InBound.His", Caller("Ann Lee", "Leeds")), InboundAppend::Created);
  EXPECT_EQ(dir.Read("InBound.His"), Placeholder + CallerBytes("Ann Lee", "Leeds"));
}

// The new record goes to the last multiple of 102 bytes. With one record and the four bytes of
// "frag" the file is 106 bytes long, so writing starts at offset 102 and covers the fragment.
TEST(InboundHistory, AppendGoesAfterTheLastWholeRecord) {
  struct Case { const char* name; std::string before; std::string after; };
  const std::string other = std::string(101, '\x55') + "\x01";  // a mailer entry, kept as it is
  const Case cases[] = {
      {"empty file: record 0", "", CallerBytes("Ann Lee", "Leeds")},
      {"after whole records", other + other, other + other + CallerBytes("Ann Lee", "Leeds")},
      {"a fragment is overwritten", other + "frag", other + CallerBytes("Ann Lee", "Leeds")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    std::string path = dir.Write("InBound.His", c.before);
    EXPECT_EQ(AppendInboundHistory(path, Caller("Ann Lee", "Leeds")), InboundAppend::Appended);
    EXPECT_EQ(dir.Read("InBound.His"), c.after);
  }
}

// The first caller fits exactly and the second is three characters too long in both fields, yet
// both must leave the same bytes.
TEST(InboundHistory, NameAndLocationAreCutAt30And38) {
  const std::string name30(30, 'n'), location38(38, 'l');
  ScratchDirectory dir;
  std::string path = dir.Write("InBound.His", "");
  AppendInboundHistory(path, Caller(name30, location38));
  AppendInboundHistory(path, Caller(name30 + "XYZ", location38 + "XYZ"));
  EXPECT_EQ(dir.Read("InBound.His"), CallerBytes(name30, location38) + CallerBytes(name30, location38));
}

// Two ways to fail: the directory doesn't exist, or a directory already bears the file's name.
TEST(InboundHistory, AppendFailsWhereTheFileCannotBeWritten) {
  ScratchDirectory dir;
  EXPECT_EQ(AppendInboundHistory(dir / "no-such-dir/InBound.His", Caller("A", "B")), InboundAppend::Failed);
  std::filesystem::create_directory(dir.Path() / "InBound.His");
  EXPECT_EQ(AppendInboundHistory(dir / "InBound.His", Caller("A", "B")), InboundAppend::Failed);
}

// More records than one read block holds, so the block seams are crossed.
TEST(InboundHistory, ReaderStreamsRecordsAndTellsTheEnd) {
  struct Case { const char* name; size_t records; size_t tail; InboundHistoryReader::Step last; };
  // 642 records take 65484 bytes, the most that fit in 65536. The tail of 101 bytes is one short
  // of a record and must still count as a fragment.
  const Case cases[] = {
      {"empty", 0, 0, InboundHistoryReader::Step::End},
      {"only a fragment", 0, 50, InboundHistoryReader::Step::Fragment},
      {"many whole records", 2000, 0, InboundHistoryReader::Step::End},
      {"many, then a fragment", 2000, 101, InboundHistoryReader::Step::Fragment},
      {"exactly one block", 642, 0, InboundHistoryReader::Step::End},
      {"one block and a byte", 642, 1, InboundHistoryReader::Step::Fragment},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    std::string image;
    for (size_t i = 0; i < c.records; ++i) {
      // Numbered names let the loop below notice a record that is skipped, repeated or out of
      // order at a seam.
      InboundHistoryRecord r = Caller("Caller " + std::to_string(i), "Town");
      image += Bytes(r);
    }
    image += std::string(c.tail, '\x7F');
    InboundHistoryReader reader;
    ASSERT_TRUE(reader.Open(OpenDataFile(dir.Write("InBound.His", image), DataAccess::Read)));
    InboundHistoryRecord r;
    size_t count = 0;
    InboundHistoryReader::Step step;
    while ((step = reader.Next(r)) == InboundHistoryReader::Step::Record) {
      ASSERT_EQ(r.CallerName.ToString(), "Caller " + std::to_string(count));
      ++count;
    }
    EXPECT_EQ(count, c.records);
    EXPECT_EQ(step, c.last);
    EXPECT_EQ(reader.Next(r), c.last);  // and it stays there
  }
}

// The calls share one vector. The last read leaves one record where there were two, so a read
// replaces the old contents, and a short file still yields its whole records.
TEST(InboundHistory, ReadAll) {
  ScratchDirectory dir;
  std::vector<InboundHistoryRecord> records;
  const auto read = [&](const std::string& path) {
    return ReadInboundHistory(OpenDataFile(path, DataAccess::Read), records);
  };
  EXPECT_EQ(read(dir / "InBound.His"), RecordRead::CannotOpen);
  // A directory in place of the file is reported like a missing file.
  EXPECT_EQ(read(dir.Path().string()), RecordRead::CannotOpen);
  std::string path = dir.Write("InBound.His", Placeholder + CallerBytes("Ann", "Leeds"));
  ASSERT_EQ(read(path), RecordRead::Ok);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(Bytes(records[1]), CallerBytes("Ann", "Leeds"));
  dir.Write("InBound.His", Placeholder + "x");
  EXPECT_EQ(read(path), RecordRead::Short);
  EXPECT_EQ(records.size(), 1u);
}

}  // namespace
