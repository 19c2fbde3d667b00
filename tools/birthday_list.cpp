/*
 * Turns the lines of an exported caller list into records with checked birth dates, and tells
 * whose birthday falls in a given day, month or year. ReadCallerList settles the separator and the
 * two columns from the first line that is not blank, then takes each later row through
 * SplitFields, ParseBirthDate and the CP437 conversion. A row that fails a step is reported and
 * counted, and reading goes on with the next. The functions share no state: today's date is passed
 * in, which keeps results repeatable.
 */
#include "birthday_list.h"

#include <charconv>

namespace {

bool IsLeapYear(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, since it indexes the table unchecked; ParseBirthDate tests it before
// calling.
unsigned DaysInMonth(unsigned month, unsigned year) {
  static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Splits "12-31-99" into its digit groups; false unless each group is digits
// and the separators are one kind of "-" or "/".
bool DigitGroups(std::string_view text, std::string_view groups[3]) {
  size_t start = 0;
  char separator = 0;
  for (int g = 0; g < 3; ++g) {
    // The last group takes all the remaining text, so a third separator, as in 1-2-99-5, lands in
    // it and fails the digit test.
    size_t end = g < 2 ? text.find_first_of("-/", start) : text.size();
    if (end == std::string_view::npos) return false;
    if (g < 2) {
      if (separator != 0 && text[end] != separator) return false;
      separator = text[end];
    }
    groups[g] = text.substr(start, end - start);
    if (groups[g].empty() || groups[g].find_first_not_of("0123456789") != std::string_view::npos)
      return false;
    start = end + 1;
  }
  return true;
}

// Callers check the group's length first, so at most four digits arrive and the value cannot
// overflow.
unsigned Number(std::string_view digits) {
  unsigned value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return value;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Changes ASCII letters only; other bytes pass through untouched, whatever the encoding of the
// line.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// One row's fields; false for a quote that is not closed on the line.
bool SplitFields(std::string_view line, char separator, std::vector<std::string>& fields) {
  fields.clear();
  size_t i = 0;
  while (true) {
    std::string field;
    while (i < line.size() && line[i] == ' ' && separator != ' ') ++i;
    if (i < line.size() && line[i] == '"') {
      ++i;
      while (true) {
        if (i >= line.size()) return false;
        if (line[i] == '"') {
          // A doubled quote stands for one: "Al ""Ace"" Berg" gives Al "Ace" Berg. A separator
          // inside the quotes is ordinary text.
          if (i + 1 < line.size() && line[i + 1] == '"') {
            field.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field.push_back(line[i++]);
      }
      // Whatever stands between the closing quote and the next separator is dropped.
      size_t end = line.find(separator, i);
      i = end == std::string_view::npos ? line.size() : end;
    } else {
      size_t end = line.find(separator, i);
      field = std::string(Trim(line.substr(i, end == std::string_view::npos ? end : end - i)));
      i = end == std::string_view::npos ? line.size() : end;
    }
    fields.push_back(std::move(field));
    // The test comes before the separator is stepped over, so a line ending in one still yields a
    // last empty field: "Ann," gives two fields.
    if (i >= line.size()) return true;
    ++i;  // the separator
  }
}

bool IsHeading(const std::vector<std::string>& fields, ColumnChoice& found) {
  bool heading = false;
  for (size_t c = 0; c < fields.size(); ++c) {
    const std::string name = Lower(fields[c]);
    if (name.find("name") != std::string::npos) {
      heading = true;
      if (found.NameColumn == 0) found.NameColumn = c + 1;
    }
    if (name.find("birth") != std::string::npos) {
      heading = true;
      found.DateColumn = c + 1;  // "birth" wins over "date" wherever it stands
    } else if ((name.find("date") != std::string::npos || name == "dob") && found.DateColumn == 0) {
      heading = true;
      found.DateColumn = c + 1;
    }
  }
  return heading;
}

}  // namespace

bool ParseBirthDate(std::string_view text, uint16_t thisYear, Date& date) {
  std::string_view groups[3];
  if (!DigitGroups(Trim(text), groups)) return false;
  unsigned year, month, day;
  if (groups[0].size() == 4) {  // YYYY-MM-DD
    if (groups[1].size() > 2 || groups[2].size() > 2) return false;
    year = Number(groups[0]), month = Number(groups[1]), day = Number(groups[2]);
  } else {  // MM-DD-YY or MM-DD-YYYY
    if (groups[0].size() > 2 || groups[1].size() > 2) return false;
    if (groups[2].size() != 2 && groups[2].size() != 4) return false;
    month = Number(groups[0]), day = Number(groups[1]), year = Number(groups[2]);
    if (groups[2].size() == 2) {
      // With thisYear 1994 the century is 1900: 94 becomes 1994, while 95 becomes 1895.
      const unsigned century = thisYear / 100 * 100;
      year += year <= thisYear % 100 ? century : century - 100;
    }
  }
  // The order matters: DaysInMonth is reached only once the month is known to be in range. The
  // date is left untouched on failure.
  if (year < 1800 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(month, year))
    return false;
  date = {static_cast<uint16_t>(year), static_cast<uint16_t>(month), static_cast<uint16_t>(day)};
  return true;
}

CallerList ReadCallerList(const std::vector<std::string>& lines, InputEncoding encoding,
                          const ColumnChoice& columns, const Date& today) {
  CallerList list;
  size_t first = 0;
  while (first < lines.size() && Trim(lines[first]).empty()) ++first;
  if (first == lines.size()) return list;
  const std::string& sample = lines[first];
  const size_t sampleLine = first + 1;  // where the separator was taken from
  // The last tab covers a first line with none of the three separators; that line is then a single
  // field.
  const char separator = sample.find('\t') != std::string::npos   ? '\t'
                         : sample.find(',') != std::string::npos  ? ','
                         : sample.find(';') != std::string::npos  ? ';'
                                                                  : '\t';
  std::vector<std::string> fields;
  ColumnChoice chosen;
  // Only a heading is stepped over. A first line with an unclosed quote is not, so the loop below
  // meets it again and reports it.
  if (SplitFields(sample, separator, fields) && IsHeading(fields, chosen)) ++first;
  // The caller's choice goes before the heading's, and the heading's before the default; 0 means
  // not set at each stage.
  size_t nameColumn = columns.NameColumn ? columns.NameColumn : chosen.NameColumn ? chosen.NameColumn : 1;
  size_t dateColumn = columns.DateColumn ? columns.DateColumn : chosen.DateColumn ? chosen.DateColumn : 2;
  // The two columns must differ, and the date gives way: with NameColumn 2 chosen and no heading,
  // the default date column 2 becomes 1.
  if (dateColumn == nameColumn) dateColumn = nameColumn == 1 ? 2 : 1;

  const auto warn = [&](size_t line, std::string message) {
    list.Diagnostics.push_back({line, false, std::move(message) + "; line skipped"});
    ++list.Skipped;
  };
  const auto separatorName = [](char c) {
    return c == '\t' ? std::string("a tab") : Quoted(std::string(1, c));
  };
  for (size_t i = first; i < lines.size(); ++i) {
    const size_t lineNumber = i + 1;
    if (Trim(lines[i]).empty()) continue;
    if (!SplitFields(lines[i], separator, fields)) {
      warn(lineNumber, "a quoted field is not closed on its line");
      continue;
    }
    const std::string dateText =
        dateColumn <= fields.size() ? std::string(Trim(fields[dateColumn - 1])) : std::string();
    const std::string nameText =
        nameColumn <= fields.size() ? std::string(Trim(fields[nameColumn - 1])) : std::string();
    // Tested apart from an empty date, because too few fields often means a different separator;
    // the message therefore names the one in use and the line it came from.
    if (dateColumn > fields.size()) {
      warn(lineNumber, "only " + std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") +
                           ", no birth date in column " + std::to_string(dateColumn) +
                           " (fields are separated by " + separatorName(separator) + " as on line " +
                           std::to_string(sampleLine) + ")");
      continue;
    }
    if (dateText.empty()) {
      warn(lineNumber, "no birth date in column " + std::to_string(dateColumn));
      continue;
    }
    Caller caller;
    caller.Line = lineNumber;
    if (!ParseBirthDate(dateText, today.Year, caller.BirthDate)) {
      warn(lineNumber, Quoted(dateText) + " is not a birth date (MM-DD-YY, MM-DD-YYYY or YYYY-MM-DD)");
      continue;
    }
    const Date& born = caller.BirthDate;
    // Today itself is accepted. On 5 September 1994, 12-31-94 is read as 1994 and refused here.
    if (born.Year > today.Year || (born.Year == today.Year && (born.Month > today.Month ||
                                                               (born.Month == today.Month && born.Day > today.Day)))) {
      warn(lineNumber, Quoted(dateText) + " is a birth date still to come");
      continue;
    }
    std::string problem;
    if (nameText.empty()) {
      warn(lineNumber, "no name in column " + std::to_string(nameColumn));
      continue;
    }
    if (!LineToCp437(nameText, encoding, caller.Name, problem)) {
      warn(lineNumber, "the name, " + problem);
      continue;
    }
    // Measured after the conversion, so the limit counts CP437 bytes, not those of the input. The
    // caller is kept, which is why this bypasses warn and leaves Skipped alone.
    if (caller.Name.size() > 255) {
      list.Diagnostics.push_back({lineNumber, false, "the name is longer than 255 characters; cut to 255"});
      caller.Name.resize(255);
    }
    list.Callers.push_back(std::move(caller));
  }
  return list;
}

bool BirthdayInScope(const Date& birthDate, Scope scope, const Date& today) {
  unsigned day = birthDate.Day;
  // Only the local copy of the day moves: a birth date of 29 February matches 28 February in 1994,
  // but 29 February in 1996.
  if (birthDate.Month == 2 && day == 29 && !IsLeapYear(today.Year)) day = 28;
  switch (scope) {
    case Scope::Day:
      return birthDate.Month == today.Month && day == today.Day;
    case Scope::Month:
      return birthDate.Month == today.Month;
    case Scope::Year:
      return true;
  }
  // Reached only by a value outside the three enumerators, such as one cast from a number.
  return false;
}

// The century is lost: 7 March 1861 and 7 March 1961 both give 03-07-61.
std::string StoredBirthDate(const Date& birthDate) {
  char text[9];
  const auto two = [](unsigned value, char* at) {
    at[0] = static_cast<char>('0' + value / 10 % 10);
    at[1] = static_cast<char>('0' + value % 10);
  };
  two(birthDate.Month, text);
  text[2] = '-';
  two(birthDate.Day, text + 3);
  text[5] = '-';
  two(birthDate.Year % 100, text + 6);
  // The length is given because text[8] is never set, so the buffer has no terminator.
  return std::string(text, 8);
}
