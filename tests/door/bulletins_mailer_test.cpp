// The mailer's two records as the door fills them, and the shared record
// file that appends to InBound.His.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bulletins.h"
#include "file_lock.h"

namespace {

// Midnight stays 0 and noon stays 12. Only hours from 13 on lose 12, so 23 becomes 11. A plain
// remainder by 12 would turn noon into 0, which the 12 case would catch.
TEST(MailerClock, HoursOnTheTwelveHourDial) {
  struct Case { uint16_t hour, dial; };
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{12, 12}, Case{13, 1}, Case{14, 2}, Case{23, 11}}) {
    SCOPED_TRACE(c.hour);
    EXPECT_EQ(DialHour(c.hour), c.dial);
  }
}

TEST(MailerClock, CallTimeCountsSecondsFrom1970) {
  // 7 July 2026 is day 20641 after 1 January 1970.
  const int32_t midnight = 20641 * 86400;
  // MailerCallTime takes the hour as given, so the conversion by DialHour comes first. In the last
  // case 14 becomes 2, and the result is 7200 + 1800 + 5 = 9005 seconds after midnight.
  struct Case { uint16_t hour, minute, second; int32_t time; };
  const Case kCases[] = {
      {0, 0, 0, midnight},
      {1, 0, 0, midnight + 3600},
      {DialHour(13), 0, 0, midnight + 3600},  // 13:00 goes in as 1 o'clock
      {DialHour(14), 30, 5, midnight + 2 * 3600 + 30 * 60 + 5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.hour);
    EXPECT_EQ(MailerCallTime(2026, 7, 7, c.hour, c.minute, c.second), c.time);
  }
  // The first day counts as 0 days, not as 1, so only the single second is left.
  EXPECT_EQ(MailerCallTime(1970, 1, 1, 0, 0, 1), 1);
}

TEST(LastCallRecord, CallerInTheFirst84BytesOnly) {
  uint8_t record[LastCallRecordSize];
  // The pattern runs from 0xA0 to 0xBE and holds no zero, so a byte that was cleared differs from
  // one that was left alone.
  for (size_t i = 0; i < sizeof record; ++i) record[i] = static_cast<uint8_t>(0xA0 + i % 31);
  uint8_t before[LastCallRecordSize];
  std::memcpy(before, record, sizeof record);

  // The name is five characters longer than its field of 30, while the location fills its 40
  // exactly.
  const std::string name(35, 'n'), location(40, 'l');
  // The four bytes of the time all differ, so the checks on bytes 80 and 83 show that the lowest
  // byte is stored first.
  PutCallerInLastCall(record, name, location, 0x01020304);
  EXPECT_EQ(record[0], 30);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record + 1), 30), name.substr(0, 30));
  EXPECT_EQ(record[31], 40);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record + 32), 40), location);
  // The location ends at byte 71 and the time starts at byte 80. The eight bytes between them are
  // written as zero, not skipped.
  for (int i = 72; i < 80; ++i) EXPECT_EQ(record[i], 0) << i;
  EXPECT_EQ(record[80], 0x04);
  EXPECT_EQ(record[83], 0x01);
  EXPECT_EQ(0, std::memcmp(record + 84, before + 84, LastCallRecordSize - 84));

  // A shorter name keeps the old bytes past its length.
  PutCallerInLastCall(record, "Al", "X", 0);
  // Al replaces only bytes 1 and 2, so byte 3 is still from the 30-character name. A reader has to
  // go by the length byte, as no zero ends the text.
  EXPECT_EQ(record[0], 2);
  EXPECT_EQ(record[3], 'n');
  EXPECT_EQ(record[33], 'l');
}

TEST(InboundEntry, EveryFieldAndTheCuts) {
  ClockReading clock{2026, 7, 7, 2, 13, 10, 0};
  const std::string name(35, 'N'), location(40, 'L');
  CallerDetails caller{name, location, 3, 33600, 0x12345, 700, -5};
  InboundHistoryRecord entry = MakeInboundEntry(clock, caller);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&entry);
  // Ten 16-bit values, low byte first. Hour 13 is stored as 1, 33600 is 0x8340 and thus 0x40 0x83,
  // and of 0x12345 only the low 16 bits, 0x2345, are kept.
  const uint8_t head[20] = {0xEA, 0x07, 7, 0, 7, 0, 1, 0, 10, 0, 0, 0, 0, 0, 3, 0, 0x40, 0x83, 0x45, 0x23};
  EXPECT_EQ(0, std::memcmp(bytes, head, sizeof head));
  EXPECT_EQ(entry.CallerName.View(), name.substr(0, 30));
  // This record cuts the location to 38 characters, where the last-call record has room for 40.
  EXPECT_EQ(entry.CallerLocation.View(), location.substr(0, 38));
  EXPECT_EQ(entry.DownloadsK.Get(), 700);
  EXPECT_EQ(entry.UploadsK.Get(), -5);
  for (int offset : {90, 91, 100, 101}) EXPECT_EQ(bytes[offset], 0) << offset;

  CallerDetails shortCaller{"Pat", "Here", 1, 2400, 1, 0, 0};
  entry = MakeInboundEntry(clock, shortCaller);
  // The name's length byte is at 20 and Pat fills 21 to 23. The rest of the field up to byte 50
  // must be zero, unlike in the last-call record, where old text stays.
  for (int i = 20 + 1 + 3; i < 51; ++i) EXPECT_EQ(bytes[i], 0) << i;

  InboundHistoryRecord placeholder = InboundPlaceholder();
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&placeholder);
  EXPECT_EQ(p[0] | p[1] << 8, 1980);
  EXPECT_EQ(p[2], 1);
  EXPECT_EQ(p[4], 1);
  for (size_t i = 6; i < sizeof placeholder; ++i) EXPECT_EQ(p[i], 0) << i;
}

class SharedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name keeps the directories of different tests apart. The seed can repeat from run
    // to run, so SetUp also clears whatever an earlier run left at the same path.
    dir_ = std::filesystem::temp_directory_path() /
           ("hx_shared_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::filesystem::path dir_;
};

TEST_F(SharedFileTest, AppendGoesAfterTheLastWholeRecord) {
  const std::string path = Path("InBound.His");
  // One whole record of 102 bytes, then a fragment of 40. The temporary stream closes at the end
  // of the statement, so the bytes are written before Open.
  std::ofstream(path, std::ios::binary) << std::string(102, 'a') << std::string(40, 'f');
  SharedRecordFile file;
  ASSERT_EQ(file.Open(path), SharedFileOpen::Opened);
  const std::string record(102, 'b');
  ASSERT_TRUE(file.AppendRecord(record.data(), record.size()));
  ASSERT_TRUE(file.AppendRecord(record.data(), record.size()));
  file.Close();
  // The file had 142 bytes, which is one whole record, so the first append starts at 102 and
  // covers the fragment completely. The second starts at 204, and the file ends at 306.
  EXPECT_EQ(Contents(path), std::string(102, 'a') + record + record);
}

TEST_F(SharedFileTest, OpenTellsMissingFromRefused) {
  SharedRecordFile file;
  EXPECT_EQ(file.Open(Path("none")), SharedFileOpen::Missing);
  EXPECT_EQ(file.Open(Path("no_dir/none")), SharedFileOpen::Missing);
  // Refused stands for something that exists but cannot be opened as a record file, so a caller
  // can tell it from a file that is not there yet.
  EXPECT_EQ(file.Open(dir_.string()), SharedFileOpen::Refused);  // a directory
}

TEST_F(SharedFileTest, CreateWithContentsKeepsAFileThatIsThere) {
  const std::string path = Path("InBound.His");
  ASSERT_TRUE(CreateFileWith(path, "first", 5));
  EXPECT_EQ(Contents(path), "first");
  // True means that the file is there, not that these contents were written: an existing file
  // counts as success and keeps its bytes.
  ASSERT_TRUE(CreateFileWith(path, "second", 6));
  EXPECT_EQ(Contents(path), "first");
  EXPECT_FALSE(CreateFileWith(Path("no_dir/x"), "x", 1));
  size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) entries += entry.is_regular_file();
  EXPECT_EQ(entries, 1u);  // no temporary left behind
}

}  // namespace
