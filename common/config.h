// Heraldix.Cfg: the one 13587-byte configuration record shared by the three
// programs. The struct is the file image, field by field at its offset.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "bytes.h"

using ColorString = Str<255>;  // one 10-character SGR sequence, e.g. "\e[1;37;40m"

struct ConfigRecord {
  uint8_t BorderChar;             //     0
  uint8_t BirthdayUnderlineChar;  //     1
  uint8_t QuoteUnderlineChar;     //     2
  uint8_t YesKey;                 //     3
  uint8_t NoKey;                  //     4
  ColorString QuoteAuthorColor;        //   5
  ColorString BirthdayDateColor;       //  261
  ColorString BirthdayNameColor;       //  517
  ColorString BorderCharColor;         //  773
  ColorString NewsDateColor;           // 1029
  ColorString BoldCharColor;           // 1285
  ColorString DayMonthYearColor;       // 1541
  ColorString WeekDayColor;            // 1797
  ColorString BirthdayUnderlineColor;  // 2053
  ColorString QuoteUnderlineColor;     // 2309
  ColorString NormalCharColor;         // 2565
  ColorString PauseContinueColor;      // 2821
  ColorString QuoteTextColor;          // 3077
  ColorString NewsTitleColor;          // 3333
  ColorString BirthdayTitleColor;      // 3589
  ColorString QuoteTitleColor;         // 3845
  Str<255> MsgBaseDir;                 // 4101
  Str<255> TxtFilesDir;                // 4357
  uint8_t QuoteOn;                     // 4613
  uint8_t BirthdayOn;                  // 4614
  uint8_t NewsOn;                      // 4615
  uint8_t BirthdayScreenOn;            // 4616
  uint8_t InboundOn;                   // 4617
  uint8_t StopNewsOn;                  // 4618
  uint8_t QuoteContinue;               // 4619
  uint8_t BirthdayContinue;            // 4620
  uint8_t NewsContinue;                // 4621
  Word MinimumNews;                    // 4622
  uint8_t BirthdaysScope;              // 4624
  uint8_t Reserved4625[2];             // 4625
  Str<255> DayNames[7];                // 4627, Sunday first
  Str<255> MonthNames[12];             // 6419, January first
  Str<255> BbsName;                    // 9491
  Str<255> BirthdaysLabel;             // 9747
  uint8_t Reserved10003[256];          // 10003
  Str<255> ContinueLabel;              // 10259
  uint8_t Reserved10515[256];          // 10515
  Str<255> PauseLabel;                 // 10771
  Str<255> OfLabel;                    // 11027
  Str<255> UserNameLabel;              // 11283
  Str<255> LocationLabel;              // 11539
  Str<255> StartLabel;                 // 11795
  Str<255> TimesLabel;                 // 12051
  Str<255> BaudLabel;                  // 12307
  uint8_t Reserved12563[256];          // 12563
  uint8_t Reserved12819[256];          // 12819
  Str<255> SysOpName;                  // 13075
  Str<255> QuoteLabel;                 // 13331
};
static_assert(sizeof(ConfigRecord) == 13587);
static_assert(offsetof(ConfigRecord, TxtFilesDir) == 4357);
static_assert(offsetof(ConfigRecord, MinimumNews) == 4622);
static_assert(offsetof(ConfigRecord, DayNames) == 4627);
static_assert(offsetof(ConfigRecord, MonthNames) == 6419);
static_assert(offsetof(ConfigRecord, SysOpName) == 13075);

constexpr size_t ConfigRecordSize = sizeof(ConfigRecord);
inline constexpr const char* DefaultConfigName = "Heraldix.Cfg";

// Every field its default; reserved fields and bytes past string lengths zero.
void DefaultConfig(ConfigRecord& config);

enum class RecordRead { Ok, CannotOpen, Short };

// Reads the first 13587 bytes of an open file (null: CannotOpen) and closes
// it; the caller opens it with OpenDataFile, so that a FIFO in its place
// never blocks. A file that opens but is shorter than one record is Short; one
// that cannot be read at all (a directory) is CannotOpen.
RecordRead ReadConfigFile(std::FILE* file, ConfigRecord& config);

// The one line every program shows on its local screen before it ends with
// exit code 100, when a data file is shorter than one record or ends in a
// fragment where a whole record is read.
std::string ShortFileMessage(std::string_view fileName);

// The system's directory: HERALDIX, or Heraldix where HERALDIX is absent
// or empty; empty when neither names one.
std::string HeraldixDirectoryFromEnvironment();
// Why "Heraldix environment variable not found...", for the line on
// standard error: "HERALDIX is empty", "Heraldix is empty" (HERALDIX
// absent) or "neither HERALDIX nor Heraldix is set".
std::string HeraldixVariableProblem();
