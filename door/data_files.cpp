// The door's data files and the clock the bulletins read.
#include <cstdio>
#include <ctime>

#include "bulletins.h"
#include "data_file.h"
#include "door.h"
#include "dos_path.h"

std::optional<std::string> ReadDataFile(const std::string& path) {
  std::FILE* file = OpenDataFile(path, DataAccess::Read);
  if (file == nullptr) return std::nullopt;
  std::string bytes;
  // Room for the whole file at once: a large one is not copied as it grows.
  if (std::fseek(file, 0, SEEK_END) == 0) {
    const long size = std::ftell(file);
    if (size > 0) bytes.reserve(static_cast<size_t>(size));
    std::rewind(file);
  }
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  // A file that cannot be read counts as not found, as one that cannot be opened does.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return std::nullopt;
  return bytes;
}

std::string DoorFilePath(std::string_view name) {
  return ResolvePath(JoinPath(HeraldixDirectory(), name));
}

ClockReading ReadClock() {
  std::time_t now = std::time(nullptr);
  std::tm local = *std::localtime(&now);
  return {static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint16_t>(local.tm_mon + 1),
          static_cast<uint16_t>(local.tm_mday),        static_cast<uint16_t>(local.tm_wday),
          static_cast<uint16_t>(local.tm_hour),        static_cast<uint16_t>(local.tm_min),
          static_cast<uint16_t>(local.tm_sec)};
}
