// HxBirthdays: makes the door's BIRTH.DAT from a list of callers, keeping
// those whose birthday falls in the configuration's BirthdaysScope, relative
// to today. Run it from cron before the first call of the day.
#include <cerrno>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string>

#include "birthday_list.h"
#include "bulletin_records.h"
#include "config.h"
#include "cp437.h"
#include "data_file.h"
#include "tool_support.h"

namespace {

// The default name "Heraldix.Cfg" stands here as plain text, while main starts from
// DefaultConfigName; a change to one needs the same change to the other.
constexpr const char* kUsage =
    "Usage: HxBirthdays [options] LIST\n"
    "Writes BIRTH.DAT in the Heraldix directory with the callers of LIST (CSV or\n"
    "tab-separated: a name and a birth date, MM-DD-YY or YYYY-MM-DD) whose\n"
    "birthday falls today, this month or this year, as the configuration's\n"
    "BirthdaysScope says.\n"
    "  -s, --scope day|month|year  use this scope, not the configuration's\n"
    "  -c, --config NAME           configuration file in the Heraldix directory\n"
    "                              (default Heraldix.Cfg)\n"
    "  -e, --encoding ENC          LIST is utf-8 (the default) or cp437\n"
    "      --name-column N         the name is in column N (from 1)\n"
    "      --date-column N         the birth date is in column N\n"
    "  -d, --directory DIR         use DIR instead of $HERALDIX\n"
    "  -v, --verbose               list the callers kept\n"
    "  -h, --help                  show this text\n"
    "      --version               show the version\n";

// Indexed by the number of the scope, 1 to 3 as the configuration stores it; the empty entry 0
// only fills its place. The order must stay that of day, month, year.
const char* const kScopeNames[] = {"", "today", "this month", "this year"};

constexpr InputLimit kInputLimit = {8 << 20, "a caller list"};

// Hands the exit code back, so that main can report and leave in one statement. The code is 1
// unless the caller gives another, as the short configuration file does with 100.
int Fail(const std::string& message, int code = 1) {
  std::cerr << "HxBirthdays: " << message << '\n';
  return code;
}

// Takes 1 to 9999. The limit of four digits comes before std::stoul, which therefore meets neither
// a bad character nor a number too large and cannot throw. "0007" gives 7; "0" is turned down by
// the last line, after column has been set to 0, so a caller must not use column on false.
bool ColumnNumber(const std::string& text, size_t& column) {
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  column = std::stoul(text);
  return column > 0;
}

}  // namespace

// Settles the scope first, then reads the list, then builds the whole of BIRTH.DAT in memory; the
// file is touched only by ReplaceFiles near the end. A return before that call leaves the old
// BIRTH.DAT in place.
int main(int argc, char** argv) {
  CommandLine args(argc, argv);
  if (args.HelpAsked(kUsage)) return 0;
  std::string scopeText, configName = DefaultConfigName, encodingText, directory, nameColumn,
                         dateColumn;
  const bool scopeGiven = args.Value("-s", "--scope", scopeText);
  args.Value("-c", "--config", configName);
  const bool directoryGiven = args.Value("-d", "--directory", directory);
  const bool encodingGiven = args.Value("-e", "--encoding", encodingText);
  const bool nameColumnGiven = args.Value("", "--name-column", nameColumn);
  const bool dateColumnGiven = args.Value("", "--date-column", dateColumn);
  const bool verbose = args.Flag("-v", "--verbose");
  const auto operands = args.Operands("HxBirthdays", kUsage, 1, 1, "no caller list named");
  if (!operands) return UsageExitCode;
  InputEncoding encoding = InputEncoding::Utf8;
  if (encodingGiven && !EncodingFromWord(encodingText, encoding))
    return Fail("unknown encoding \"" + encodingText + "\" (utf-8 or cp437)");
  ColumnChoice columns;
  if (nameColumnGiven && !ColumnNumber(nameColumn, columns.NameColumn))
    return Fail("--name-column needs a column number from 1");
  if (dateColumnGiven && !ColumnNumber(dateColumn, columns.DateColumn))
    return Fail("--date-column needs a column number from 1");
  const std::string& listName = operands->front();
  // The environment is asked only without -d, so a run with -d works where the variable is not
  // set.
  if (!directoryGiven) {
    directory = HeraldixDirectoryFromEnvironment();
    if (directory.empty())
      return Fail("Heraldix environment variable not found... (or name the directory with -d)");
  }

  // Day is also what remains when the configuration cannot be opened: that case below warns and
  // leaves scope alone.
  Scope scope = Scope::Day;
  // With --scope the configuration is not opened at all, so a missing or damaged one does not stop
  // the run. The numbers 1 to 3 are taken as well as the words.
  if (scopeGiven) {
    if (scopeText == "day" || scopeText == "1") {
      scope = Scope::Day;
    } else if (scopeText == "month" || scopeText == "2") {
      scope = Scope::Month;
    } else if (scopeText == "year" || scopeText == "3") {
      scope = Scope::Year;
    } else {
      return Fail("unknown scope \"" + scopeText + "\" (day, month or year)");
    }
  } else {
    ConfigRecord config;
    const std::string configPath = FileInDirectory(directory, configName);
    std::FILE* configFile = OpenDataFile(configPath, DataAccess::Read);
    // Kept at once, because later library calls may overwrite errno before the warning below puts
    // it into words.
    const int openError = errno;
    const bool configOpened = configFile != nullptr;
    switch (ReadConfigFile(configFile, config)) {
      case RecordRead::CannotOpen:
        std::cerr << "HxBirthdays: warning: " << configName << " not found in " << directory << " ("
                  << FileProblem(configPath, configOpened ? errno : openError)
                  << "); the birthdays of the day, as HxSetup's defaults say\n";
        break;
      case RecordRead::Short:
        return Fail(ShortFileMessage(configName), 100);
      case RecordRead::Ok:
        // The check must come before the cast: the number later indexes kScopeNames, which has
        // four entries, so a 4 would read past its end.
        if (config.BirthdaysScope < 1 || config.BirthdaysScope > 3)
          return Fail("BirthdaysScope " + std::to_string(config.BirthdaysScope) + " in " +
                      configName + " is not 1, 2 or 3 (day, month, year)");
        scope = static_cast<Scope>(config.BirthdaysScope);
        break;
    }
  }

  std::string bytes, reason;
  if (!ReadInputFile(listName, bytes, reason, kInputLimit)) return Fail(listName + ": " + reason);
  const std::time_t now = std::time(nullptr);
  // The day is that of the machine's local time zone. tm_year counts from 1900 and tm_mon from 0:
  // 5 March 2024 arrives as 124, 2, 5 and becomes 2024, 3, 5.
  const std::tm* local = std::localtime(&now);
  const Date today{static_cast<uint16_t>(local->tm_year + 1900),
                   static_cast<uint16_t>(local->tm_mon + 1), static_cast<uint16_t>(local->tm_mday)};
  CallerList list = ReadCallerList(SplitLines(bytes, encoding), encoding, columns, today);
  // Diagnostics do not stop this tool: the callers that were read still go into the file, and the
  // exit code stays 0.
  ReportDiagnostics("HxBirthdays", listName, list.Diagnostics);

  // When no caller is kept, image stays empty and is still written, so that the callers of an
  // earlier day do not linger.
  std::string image;
  size_t kept = 0;
  for (const Caller& caller : list.Callers) {
    if (!BirthdayInScope(caller.BirthDate, scope, today)) continue;
    BirthdayRecord record;
    // Clears the record before its fields are set, so that a byte the two Assign calls leave alone
    // goes to the file as zero and not as whatever was in memory.
    std::memset(&record, 0, sizeof record);
    record.BirthDate.Assign(StoredBirthDate(caller.BirthDate));
    record.Name.Assign(caller.Name);
    image += RecordBytes(record);
    ++kept;
    if (verbose)
      std::cout << listName << ':' << caller.Line << ": " << record.BirthDate.View() << "  "
                << Cp437ToUtf8(caller.Name) << '\n';  // as the door's screen shows it, nothing raw
  }
  const std::string path = FileInDirectory(directory, "BIRTH.DAT");
  if (!ReplaceFiles({{path, image}}, reason)) return Fail(reason + "; BIRTH.DAT is as it was");
  // A configured scope of 2 with 3 of 40 callers kept prints "3 of 40 callers with a birthday this
  // month".
  std::cout << "HxBirthdays: " << kept << " of " << list.Callers.size()
            << " callers with a birthday " << kScopeNames[static_cast<int>(scope)];
  if (list.Skipped > 0)
    std::cout << ", " << list.Skipped << (list.Skipped == 1 ? " line" : " lines")
              << " skipped (named on standard error)";
  std::cout << "; written to " << path << '\n';
  return 0;
}
