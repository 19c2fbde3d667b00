// EXITINFO.BBS: the BBS's door information file, read at start and written
// back with the used-minutes word moved by the sysop's time change.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "data_file.h"
#include "door.h"
#include "dos_path.h"
#include "tick_clock.h"

namespace {

const char* const NotFound = "Error: ExitInfo.Bbs file not found!!!";

// Opened by its plain name in the current directory, whatever its case.
// Named as the BBS writes it, so the usual file is found without a look
// through the directory; another case of it is found by that look.
std::string ExitInfoPath() { return ResolvePath("EXITINFO.BBS"); }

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
  const std::string path = ExitInfoPath();
  std::FILE* file = OpenDataFile(path, DataAccess::ReadWrite);
  if (!file) ErrorExit(NotFound, FileProblem(path, errno));
  ExitInfoRecord image{};
  const size_t got = std::fread(&image, 1, sizeof image, file);
  const int readError = std::ferror(file) ? errno : 0;
  std::fclose(file);
  if (got < sizeof image) {
    ErrorExit("Error: ExitInfo.Bbs file too short!!!",
              readError != 0 ? FileProblem(path, readError) : ShortFileProblem(path, got, sizeof image));
  }
  TakeExitInfo(image);
}

void TakeExitInfo(const ExitInfoRecord& image) {
  Door.ExitInfoImage = image;
  Door.UserName.Assign(image.UserName.View());
  Door.AnsiCaller = AnsiGraphics(image);
  Door.UserLocation.Assign(image.UserLocation.View());
  Door.SecurityLevel = image.SecurityLevel;
  Door.ScreenLength = image.ScreenLength;

  uint16_t year, month, day, weekDay;
  TodaysDate(year, month, day, weekDay);
  Door.CallerAge = static_cast<int16_t>(CallerAgeOn(image.BirthDate.View(), year, month, day));

  for (int set = 0; set < 4; ++set) Door.FlagSets[set].Assign(FlagSetText(image.FlagSets[set]));
}

void WriteExitInfo() {
  const std::string path = ExitInfoPath();
  std::FILE* file = OpenDataFile(path, DataAccess::ReadWrite);
  if (!file) ErrorExit(NotFound, FileProblem(path, errno));
  Word& used = Door.ExitInfoImage.UsedMinutes;
  used = static_cast<uint16_t>(used + Door.MinutesAtStart - Door.MinutesLeft - Door.MinutesCounted);
  // A failed write is not reported: the door still ends normally.
  std::fwrite(&Door.ExitInfoImage, 1, sizeof Door.ExitInfoImage, file);
  std::fclose(file);
}
