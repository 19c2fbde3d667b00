#include "config.h"

#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "data_file.h"
#include "scratch_directory.h"

namespace {

RecordRead ReadConfig(const std::string& path, ConfigRecord& config) {
  return ReadConfigFile(OpenDataFile(path, DataAccess::Read), config);
}

std::string Bytes(const ConfigRecord& config) {
  return std::string(reinterpret_cast<const char*>(&config), sizeof config);
}

// A counted string at an offset of the file image: length byte, text, and
// zeros up to the end of its 256 bytes.
std::string Counted(std::string_view text) {
  std::string s(256, '\0');
  s[0] = static_cast<char>(text.size());
  s.replace(1, text.size(), text);
  return s;
}

// Offsets and defaults as the record's table gives them.
TEST(Config, DefaultsSitAtTheirOffsets) {
  ConfigRecord config;
  std::memset(&config, 0xAA, sizeof config);
  DefaultConfig(config);
  const std::string image = Bytes(config);
  ASSERT_EQ(image.size(), 13587u);

  std::string expected(13587, '\0');
  auto put = [&](size_t offset, std::string_view bytes) { expected.replace(offset, bytes.size(), bytes); };
  put(0, "\xCD\xC4\xC4YN");
  const std::pair<size_t, const char*> strings[] = {
      {5, "\x1b[0;32;40m"},    {261, "\x1b[0;35;40m"},  {517, "\x1b[1;35;40m"},
      {773, "\x1b[1;34;40m"},  {1029, "\x1b[1;33;40m"}, {1285, "\x1b[1;37;40m"},
      {1541, "\x1b[1;37;40m"}, {1797, "\x1b[1;33;40m"}, {2053, "\x1b[1;34;40m"},
      {2309, "\x1b[1;34;40m"}, {2565, "\x1b[0;37;40m"}, {2821, "\x1b[1;37;40m"},
      {3077, "\x1b[1;32;40m"}, {3333, "\x1b[1;37;40m"}, {3589, "\x1b[1;36;40m"},
      {3845, "\x1b[1;36;40m"}, {4101, "C:\\RA\\MSGBASE\\"}, {4357, "C:\\RA\\TXTFILES\\"},
      {4627, "Sunday"},    {4883, "Monday"},   {5139, "Tuesday"},  {5395, "Wednesday"},
      {5651, "Thursday"},  {5907, "Friday"},   {6163, "Saturday"},
      {6419, "January"},   {6675, "February"}, {6931, "March"},    {7187, "April"},
      {7443, "May"},       {7699, "June"},     {7955, "July"},     {8211, "August"},
      {8467, "September"}, {8723, "October"},  {8979, "November"}, {9235, "December"},
      {9491, "My BBS"}, {9747, "Birthdays"}, {10259, "Continue (Y/n)?"},
      {10771, "Pause"},    {11027, "of"},      {11283, "UserName"}, {11539, "Location"},
      {11795, "Start"},    {12051, "Times"},   {12307, "Baud"},
      {13075, "Sysop"}, {13331, "Quote"},
  };
  for (const auto& [offset, text] : strings) put(offset, Counted(text));
  // QuoteOn .. StopNewsOn on, the three Continue choices the pause prompt,
  // MinimumNews 3 (little-endian), BirthdaysScope 1, the reserved pair zero.
  put(4613, std::string_view("\1\1\1\1\1\1\0\0\0\3\0\1\0\0", 14));

  for (size_t i = 0; i < expected.size(); ++i) {
    if (image[i] != expected[i]) {
      ADD_FAILURE() << "first difference at offset " << i;
      break;
    }
  }
}

TEST(Config, LoadKeepsEveryByte) {
  ScratchDirectory dir;
  std::mt19937 random(7);
  std::string image(13587, '\0');
  for (char& c : image) c = static_cast<char>(random());
  // A file longer than one record: only the first 13587 bytes are the record.
  std::string path = dir.Write("Heraldix.Cfg", image + "trailing bytes");

  ConfigRecord config;
  ASSERT_EQ(ReadConfig(path, config), RecordRead::Ok);
  EXPECT_EQ(Bytes(config), image);  // reserved fields and bytes past lengths included
}

TEST(Config, MissingShortAndEmptyFiles) {
  ScratchDirectory dir;
  ConfigRecord config;
  DefaultConfig(config);
  const std::string before = Bytes(config);

  EXPECT_EQ(ReadConfig(dir / "Missing.Cfg", config), RecordRead::CannotOpen);
  EXPECT_EQ(ReadConfig(dir.Path().string(), config), RecordRead::CannotOpen);
  EXPECT_EQ(ReadConfig(dir.Write("Empty.Cfg", ""), config), RecordRead::Short);
  EXPECT_EQ(ReadConfig(dir.Write("Short.Cfg", std::string(13586, 'x')), config), RecordRead::Short);
  EXPECT_EQ(Bytes(config), before);  // a failed load leaves the record alone
}

TEST(Config, ShortFileMessage) {
  EXPECT_EQ(ShortFileMessage("InBound.His"), "Error: Disk read error in InBound.His!!!");
}

}  // namespace
