// EXITINFO.BBS: the BBS's door information file, read at start and written
// back with the used-minutes word moved by the sysop's time change.
#include <cstdio>
#include <cstring>
#include <string>

#include "data_file.h"
#include "door.h"
#include "dos_path.h"
#include "tick_clock.h"

namespace {

constexpr int NameOffset = 241;
constexpr int LocationOffset = 277;
constexpr int AttributeOffset = 675;
constexpr int FlagsOffset = 677;
constexpr int SecurityOffset = 691;
constexpr int UsedMinutesOffset = 721;
constexpr int ScreenLengthOffset = 723;
constexpr int BirthDateOffset = 1137;

const char* const NotFound = "Error: ExitInfo.Bbs file not found!!!";

// Opened by its plain name in the current directory, whatever its case.
std::string ExitInfoPath() { return ResolvePath("exitinfo.bbs"); }

uint16_t WordAt(int offset) {
  return static_cast<uint16_t>(Door.ExitInfoImage[offset] | Door.ExitInfoImage[offset + 1] << 8);
}

// The counted string at offset, at most `room` characters.
std::string_view StringAt(int offset, size_t room) {
  size_t length = Door.ExitInfoImage[offset];
  if (length > room) length = room;
  if (offset + 1 + length > static_cast<size_t>(ExitInfoSize)) length = ExitInfoSize - offset - 1;
  return {reinterpret_cast<const char*>(Door.ExitInfoImage + offset + 1), length};
}

// Two characters of the birth date read as a whole number; anything else is 0.
int PairValue(std::string_view date, size_t start) {
  std::string_view pair = start < date.size() ? date.substr(start, 2) : std::string_view();
  size_t i = 0;
  bool negative = false;
  if (i < pair.size() && (pair[i] == '+' || pair[i] == '-')) negative = pair[i++] == '-';
  if (i == pair.size()) return 0;
  int value = 0;
  for (; i < pair.size(); ++i) {
    if (pair[i] < '0' || pair[i] > '9') return 0;
    value = value * 10 + (pair[i] - '0');
  }
  return negative ? -value : value;
}

}  // namespace

int CallerAgeOn(std::string_view birthDate, int year, int month, int day) {
  int birthMonth = PairValue(birthDate, 0);
  int birthDay = PairValue(birthDate, 3);
  int birthYear = PairValue(birthDate, 6);
  int age = year - 1900 - birthYear;
  if (birthMonth > month || (birthMonth == month && birthDay > day)) --age;
  return age;
}

void ReadExitInfo() {
  std::FILE* file = OpenDataFile(ExitInfoPath(), DataAccess::ReadWrite);
  if (!file) ErrorExit(NotFound);
  const size_t got = std::fread(Door.ExitInfoImage, 1, ExitInfoSize, file);
  std::fclose(file);
  if (got < static_cast<size_t>(ExitInfoSize)) ErrorExit("Error: ExitInfo.Bbs file too short!!!");

  Door.UserName.Assign(StringAt(NameOffset, 35));
  Door.AnsiCaller = (Door.ExitInfoImage[AttributeOffset] & 0x08) != 0;
  Door.UserLocation.Assign(StringAt(LocationOffset, 255));
  Door.SecurityLevel = WordAt(SecurityOffset);
  Door.ScreenLength = WordAt(ScreenLengthOffset);

  uint16_t year, month, day, weekDay;
  TodaysDate(year, month, day, weekDay);
  Door.CallerAge = static_cast<int16_t>(CallerAgeOn(StringAt(BirthDateOffset, 8), year, month, day));

  for (int set = 0; set < 4; ++set) {
    uint8_t bits = Door.ExitInfoImage[FlagsOffset + set];
    char flags[8];
    for (int p = 0; p < 8; ++p) flags[p] = (bits >> p) & 1 ? 'X' : '-';
    Door.FlagSets[set].Assign({flags, 8});
  }
}

void WriteExitInfo() {
  std::FILE* file = OpenDataFile(ExitInfoPath(), DataAccess::ReadWrite);
  if (!file) ErrorExit(NotFound);
  uint16_t used = WordAt(UsedMinutesOffset);
  used = static_cast<uint16_t>(used + Door.MinutesAtStart - Door.MinutesLeft - Door.MinutesCounted);
  Door.ExitInfoImage[UsedMinutesOffset] = static_cast<uint8_t>(used);
  Door.ExitInfoImage[UsedMinutesOffset + 1] = static_cast<uint8_t>(used >> 8);
  // A failed write is not reported: the door still ends normally.
  std::fwrite(Door.ExitInfoImage, 1, ExitInfoSize, file);
  std::fclose(file);
}
