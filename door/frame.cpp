// The door's screen: the frame around an ANSI caller's screen, the centred
// date line, the rule of border characters and the two prompts that end
// every page.
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>

#include "bulletins.h"
#include "dos_path.h"

std::optional<std::string> ReadDataFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

std::string DoorFilePath(std::string_view name) {
  const char* dir = std::getenv("HERALDIX");
  if (dir == nullptr || *dir == '\0') dir = std::getenv("Heraldix");
  return ResolvePath(JoinPath(dir != nullptr ? dir : "", name));
}

ClockReading ReadClock() {
  std::time_t now = std::time(nullptr);
  std::tm local = *std::localtime(&now);
  return {static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint16_t>(local.tm_mon + 1),
          static_cast<uint16_t>(local.tm_mday),        static_cast<uint16_t>(local.tm_wday),
          static_cast<uint16_t>(local.tm_hour),        static_cast<uint16_t>(local.tm_min),
          static_cast<uint16_t>(local.tm_sec)};
}
