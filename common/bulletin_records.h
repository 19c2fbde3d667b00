// The door's data files, made by the sysop's tools and read by the door:
// BIRTH.DAT, TEXT.DAT and LINE.DAT. Each struct is the file image of one record.
// News.Txt, a text file HxNews makes, has its two rules below.
#pragma once

#include <cstddef>
#include <string_view>

#include "bytes.h"

struct BirthdayRecord {  // BIRTH.DAT
  Str<8> BirthDate;      // 0, shown as stored (the tools write MM-DD-YY)
  Str<255> Name;         // 9
};
static_assert(sizeof(BirthdayRecord) == 265);

struct QuoteRecord {     // TEXT.DAT
  Word QuoteId;          // 0
  Str<80> Author;        // 2
  LongInt FirstLine;     // 83, record number in LINE.DAT, from 0
};
static_assert(sizeof(QuoteRecord) == 87);
static_assert(offsetof(QuoteRecord, FirstLine) == 83);

struct QuoteLineRecord { // LINE.DAT
  Word QuoteId;          // 0
  Str<80> Text;          // 2
};
static_assert(sizeof(QuoteLineRecord) == 83);

// The characters that make a colour code after a "^" in a news body, in the
// order of the door's NewsCode (door/bulletins.h); a letter counts in either case.
inline constexpr std::string_view NewsCodeNames = "-+*BGCRMYW";

// A news heading, the date, " \xC4 " and the title, fits the caller's 80
// columns; the door ends on a wider one.
inline constexpr size_t NewsHeadingColumns = 80;
inline constexpr size_t NewsHeadingBetween = 3;
