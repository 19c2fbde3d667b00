// EXITINFO.BBS: the BBS's door information file, one record of 2363 bytes.
// The fields that the door, its status pages, its mailer step and HxDropFile
// use, at their offsets; every other byte is the BBS's and stays as read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "bytes.h"

struct ExitInfoRecord {
  uint8_t Reserved0[241];
  Str<35> UserName;          //  241
  // Its room is the BBS's: the door takes up to 255 characters, and the
  // next field it uses starts at 628.
  Str<255> UserLocation;     //  277
  uint8_t Reserved533[95];
  Str<15> DataPhone;         //  628
  Str<15> VoicePhone;        //  644
  Str<5> LastCallTime;       //  660
  Str<8> LastCallDate;       //  666
  uint8_t Attributes;        //  675, bit 3: ANSI graphics
  uint8_t Reserved676;
  uint8_t FlagSets[4];       //  677, A to D: bit k is flag k + 1
  uint8_t Reserved681[10];
  Word SecurityLevel;        //  691
  uint8_t Reserved693[4];
  LongInt TimesCalled;       //  697
  LongInt Uploads;           //  701, files
  LongInt Downloads;         //  705, files
  LongInt UploadsK;          //  709, kilobytes
  LongInt DownloadsK;        //  713, kilobytes
  uint8_t Reserved717[4];
  Word UsedMinutes;          //  721, moved by the sysop's time change
  Word ScreenLength;         //  723
  uint8_t Reserved725[403];
  Str<8> FirstCall;          // 1128
  Str<8> BirthDate;          // 1137, MM?DD?YY
  uint8_t Reserved1146[1217];
};
constexpr size_t ExitInfoSize = 2363;
static_assert(sizeof(ExitInfoRecord) == ExitInfoSize && alignof(ExitInfoRecord) == 1);
static_assert(offsetof(ExitInfoRecord, UserName) == 241);
static_assert(offsetof(ExitInfoRecord, UserLocation) == 277);
static_assert(offsetof(ExitInfoRecord, DataPhone) == 628);
static_assert(offsetof(ExitInfoRecord, VoicePhone) == 644);
static_assert(offsetof(ExitInfoRecord, LastCallTime) == 660);
static_assert(offsetof(ExitInfoRecord, LastCallDate) == 666);
static_assert(offsetof(ExitInfoRecord, Attributes) == 675);
static_assert(offsetof(ExitInfoRecord, FlagSets) == 677);
static_assert(offsetof(ExitInfoRecord, SecurityLevel) == 691);
static_assert(offsetof(ExitInfoRecord, TimesCalled) == 697);
static_assert(offsetof(ExitInfoRecord, Uploads) == 701);
static_assert(offsetof(ExitInfoRecord, Downloads) == 705);
static_assert(offsetof(ExitInfoRecord, UploadsK) == 709);
static_assert(offsetof(ExitInfoRecord, DownloadsK) == 713);
static_assert(offsetof(ExitInfoRecord, UsedMinutes) == 721);
static_assert(offsetof(ExitInfoRecord, ScreenLength) == 723);
static_assert(offsetof(ExitInfoRecord, FirstCall) == 1128);
static_assert(offsetof(ExitInfoRecord, BirthDate) == 1137);

constexpr uint8_t AnsiGraphicsBit = 0x08;

inline bool AnsiGraphics(const ExitInfoRecord& record) { return (record.Attributes & AnsiGraphicsBit) != 0; }

// A flag set as the status page shows it: "X" for each set bit, "-" for
// each clear one, flag 1 first.
inline std::string FlagSetText(uint8_t bits) {
  std::string text(8, '-');
  for (int p = 0; p < 8; ++p) {
    if ((bits >> p) & 1) text[static_cast<size_t>(p)] = 'X';
  }
  return text;
}

// The record's bytes as a file holds them, and back.
inline std::string ExitInfoBytes(const ExitInfoRecord& record) {
  return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}
// Pre: bytes holds at least ExitInfoSize bytes.
inline ExitInfoRecord ExitInfoFromBytes(std::string_view bytes) {
  ExitInfoRecord record;
  std::memcpy(&record, bytes.data(), sizeof record);
  return record;
}
