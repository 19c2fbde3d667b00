// The demo system's drop file and configuration are made here, from the
// records' rules: the test fails when the committed files differ from what
// it makes, and HX_WRITE_SAMPLES=1 writes them afresh.
//
//   HX_WRITE_SAMPLES=1 build/bin/door_tests --gtest_filter='DemoSamples*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "config.h"

namespace {

// EXITINFO.BBS of the demo caller: the fields the door and its status pages
// read, everything else zero.
std::string DemoExitInfo() {
  std::string image(2363, '\0');
  auto str = [&image](size_t offset, std::string_view text) {
    image[offset] = static_cast<char>(text.size());
    image.replace(offset + 1, text.size(), text);
  };
  auto num = [&image](size_t offset, int64_t value, int width) {
    for (int i = 0; i < width; ++i) image[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  str(241, "Ada Marlow");
  str(277, "Port Avery");
  str(628, "555-0142");   // data phone
  str(644, "555-0199");   // voice phone
  str(660, "21:40");      // last call
  str(666, "12-20-26");
  image[675] = 0x08;      // ANSI graphics
  image[677] = static_cast<char>(0x81);  // flags A to D
  image[679] = 0x0F;
  num(691, 100, 2);       // security level
  num(697, 212, 4);       // calls
  num(701, 14, 4);        // files up
  num(705, 87, 4);        // files down
  num(709, 1520, 4);      // kilobytes up
  num(713, 9630, 4);      // kilobytes down
  num(721, 12, 2);        // minutes used today
  num(723, 24, 2);        // screen length
  str(1128, "03-14-94");  // first call
  str(1137, "12-21-61");  // birth date
  return image;
}

// HxSetup's defaults, named as the demo board and its sysop.
std::string DemoConfigBytes() {
  ConfigRecord config;
  DefaultConfig(config);
  config.BbsName = "Harbour Lights";
  config.SysOpName = "Morgan Reyes";
  return {reinterpret_cast<const char*>(&config), sizeof config};
}

void CheckOrWrite(const std::string& relative, const std::string& bytes) {
  std::filesystem::path path = std::filesystem::path(HX_SOURCE_DIR) / "samples" / relative;
  const char* write = std::getenv("HX_WRITE_SAMPLES");
  if (write && std::string(write) == "1") {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::ifstream in(path, std::ios::binary);
  std::string committed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(committed, bytes) << path << " differs from what the generator makes";
}

TEST(DemoSamples, DropFileOfTheDemoCaller) { CheckOrWrite("node1/EXITINFO.BBS", DemoExitInfo()); }

TEST(DemoSamples, Configuration) { CheckOrWrite("heraldix/Heraldix.Cfg", DemoConfigBytes()); }

}  // namespace
