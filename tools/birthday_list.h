// The list of callers with their birth dates (a CSV or tab-separated export),
// and which of them have their birthday in the scope of the day, the month
// or the year.
//
// The separator is a tab when the first line holds one, else a comma, else
// a semicolon; fields may be quoted with '"' ("" is a quote inside). A first
// line whose fields name the columns ("Name", "Birth date", ...) is a
// heading: the name is then the first column whose heading holds "name", the
// date the first holding "birth", else "date" or "dob". Without a heading,
// or when those are missing, the name is column 1 and the date column 2.
// Dates: MM-DD-YY, MM-DD-YYYY or YYYY-MM-DD, "/" also allowed for "-".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tool_support.h"

enum class Scope : uint8_t { Day = 1, Month = 2, Year = 3 };  // the configuration's BirthdaysScope

struct Date {
  uint16_t Year = 0, Month = 0, Day = 0;
};

struct Caller {
  size_t Line = 0;
  std::string Name;  // CP437
  Date BirthDate;
};

struct CallerList {
  std::vector<Caller> Callers;
  size_t Skipped = 0;  // lines that are not callers, each named in a warning with its reason
  std::vector<Diagnostic> Diagnostics;
};

struct ColumnChoice {
  size_t NameColumn = 0;  // 1-based; 0 = from the heading or the default
  size_t DateColumn = 0;
};

// A two-digit year is of this century when not later than this year's, else of the last.
bool ParseBirthDate(std::string_view text, uint16_t thisYear, Date& date);

// Every line that is not blank and not the heading is a caller, or is
// skipped with a warning that says why: a date missing, impossible or
// still to come after today, no name, a name CP437 cannot hold.
CallerList ReadCallerList(const std::vector<std::string>& lines, InputEncoding encoding,
                          const ColumnChoice& columns, const Date& today);

// Someone born on 29 February has the birthday on 28 February in a year
// without 29 February, so it stays in its month.
bool BirthdayInScope(const Date& birthDate, Scope scope, const Date& today);

// The date as BIRTH.DAT shows it: MM-DD-YY.
std::string StoredBirthDate(const Date& birthDate);
