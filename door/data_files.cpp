// The door's data files and the clock the bulletins read.
#include <cstdio>
#include <ctime>

#include "bulletins.h"
#include "data_file.h"
#include "door.h"
#include "dos_path.h"

// Unlike EXITINFO.BBS, resolved by its plain name, these names are first joined to the
// environment's directory.
std::string DoorFilePath(std::string_view name) {
  return ResolvePath(JoinPath(HeraldixDirectoryFromEnvironment(), name));
}

ClockReading ReadClock() {
  std::time_t now = std::time(nullptr);
  // Copied at once, since a later localtime call may overwrite the storage it points to.
  std::tm local = *std::localtime(&now);
  // The tm year counts from 1900 and its month from 0, so 124 and 2 become 2024 and 3; weekday 0
  // stays Sunday.
  return {static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint16_t>(local.tm_mon + 1),
          static_cast<uint16_t>(local.tm_mday),        static_cast<uint16_t>(local.tm_wday),
          static_cast<uint16_t>(local.tm_hour),        static_cast<uint16_t>(local.tm_min),
          static_cast<uint16_t>(local.tm_sec)};
}
