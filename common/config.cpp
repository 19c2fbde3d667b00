// Heraldix.Cfg: defaults and loading. Saving belongs to HxSetup.
#include "config.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Copied by index into DayNames, so the order here is the order stored in the file.
constexpr const char* DefaultDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                            "Thursday", "Friday", "Saturday"};
constexpr const char* DefaultMonthNames[12] = {"January", "February", "March",     "April",
                                               "May",     "June",     "July",      "August",
                                               "September", "October", "November", "December"};

}  // namespace

void DefaultConfig(ConfigRecord& config) {
  // Must come before the assignments: storing a string writes only its length byte and characters,
  // so the bytes past them and the reserved fields get their zeros here.
  std::memset(&config, 0, sizeof config);
  config.BorderChar = 0xCD;
  config.BirthdayUnderlineChar = 0xC4;
  config.QuoteUnderlineChar = 0xC4;
  config.YesKey = 'Y';
  config.NoKey = 'N';
  // The hex escape ends at "[", which is no hex digit, so this stores ESC and nine more
  // characters, with a length byte of 10.
  config.QuoteAuthorColor = "\x1b[0;32;40m";
  config.BirthdayDateColor = "\x1b[0;35;40m";
  config.BirthdayNameColor = "\x1b[1;35;40m";
  config.BorderCharColor = "\x1b[1;34;40m";
  config.NewsDateColor = "\x1b[1;33;40m";
  config.BoldCharColor = "\x1b[1;37;40m";
  config.DayMonthYearColor = "\x1b[1;37;40m";
  config.WeekDayColor = "\x1b[1;33;40m";
  config.BirthdayUnderlineColor = "\x1b[1;34;40m";
  config.QuoteUnderlineColor = "\x1b[1;34;40m";
  config.NormalCharColor = "\x1b[0;37;40m";
  config.PauseContinueColor = "\x1b[1;37;40m";
  config.QuoteTextColor = "\x1b[1;32;40m";
  config.NewsTitleColor = "\x1b[1;37;40m";
  config.BirthdayTitleColor = "\x1b[1;36;40m";
  config.QuoteTitleColor = "\x1b[1;36;40m";
  config.MsgBaseDir = "C:\\RA\\MSGBASE\\";
  config.TxtFilesDir = "C:\\RA\\TXTFILES\\";
  config.QuoteOn = 1;
  config.BirthdayOn = 1;
  config.NewsOn = 1;
  config.BirthdayScreenOn = 1;
  config.InboundOn = 1;
  config.StopNewsOn = 1;
  config.QuoteContinue = 0;
  config.BirthdayContinue = 0;
  config.NewsContinue = 0;
  config.MinimumNews = 3;
  config.BirthdaysScope = 1;
  for (int i = 0; i < 7; ++i) config.DayNames[i] = DefaultDayNames[i];
  for (int i = 0; i < 12; ++i) config.MonthNames[i] = DefaultMonthNames[i];
  // Neutral sample names: a new board shows nobody else's identity until
  // the sysop fills in SetUp's BBS Info.
  config.BbsName = "My BBS";
  config.BirthdaysLabel = "Birthdays";
  config.ContinueLabel = "Continue (Y/n)?";
  config.PauseLabel = "Pause";
  config.OfLabel = "of";
  config.UserNameLabel = "UserName";
  config.LocationLabel = "Location";
  config.StartLabel = "Start";
  config.TimesLabel = "Times";
  config.BaudLabel = "Baud";
  config.SysOpName = "Sysop";
  config.QuoteLabel = "Quote";
}

// Takes ownership of a non-null file: it is closed on every outcome, and config changes only on
// Ok.
RecordRead ReadConfigFile(std::FILE* file, ConfigRecord& config) {
  if (!file) return RecordRead::CannotOpen;
  // Read into a copy so a short file leaves the caller's record as it was.
  ConfigRecord loaded;
  // An element size of 1 makes got a byte count, so 5000 bytes of a cut file can be told from none
  // at all.
  const size_t got = std::fread(&loaded, 1, sizeof loaded, file);
  // Asked before fclose, after which the stream may no longer be used.
  const bool failed = std::ferror(file) != 0;
  const int error = errno;  // the reason of a failed read, for the caller
  std::fclose(file);
  errno = error;
  // A file that opens but cannot be read at all is not found rather than short.
  if (got == 0 && failed) return RecordRead::CannotOpen;
  // An empty file ends here too, as does a read that fails partway; bytes beyond one record are
  // never looked at.
  if (got != sizeof loaded) return RecordRead::Short;
  config = loaded;
  return RecordRead::Ok;
}

std::string HeraldixDirectoryFromEnvironment() {
  for (const char* name : {"HERALDIX", "Heraldix"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  // Empty values were skipped above, so an empty result always means that no directory was found.
  return {};
}

// Call it only after HeraldixDirectoryFromEnvironment gave an empty string: it tests presence
// alone, so a variable with a usable value would also be reported as empty. When both are set but
// empty, HERALDIX is the one named.
std::string HeraldixVariableProblem() {
  if (std::getenv("HERALDIX") != nullptr) return "HERALDIX is empty";
  if (std::getenv("Heraldix") != nullptr) return "Heraldix is empty";
  return "neither HERALDIX nor Heraldix is set";
}

// For BIRTH.DAT this gives "Error: Disk read error in BIRTH.DAT!!!".
std::string ShortFileMessage(std::string_view fileName) {
  std::string message = "Error: Disk read error in ";
  message += fileName;
  message += "!!!";
  return message;
}
