// InBound.His: the mailer's inbound history, a sequence of 102-byte records.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "bytes.h"
#include "config.h"  // RecordRead

struct InboundHistoryRecord {
  Word Year;             //  0, four digits
  Word Month;            //  2
  Word Day;              //  4
  Word Hour;             //  6
  Word Minute;           //  8
  Word Second;           // 10
  Word EntryKind;        // 12, 0 = a caller's entry
  Word Node;             // 14
  Word Baud;             // 16
  Word Times;            // 18
  Str<30> CallerName;    // 20
  Str<38> CallerLocation;// 51
  uint8_t Reserved90[2]; // 90
  LongInt DownloadsK;    // 92
  LongInt UploadsK;      // 96
  uint8_t Reserved100[2];// 100
};
static_assert(sizeof(InboundHistoryRecord) == 102);
static_assert(offsetof(InboundHistoryRecord, CallerName) == 20);
static_assert(offsetof(InboundHistoryRecord, CallerLocation) == 51);
static_assert(offsetof(InboundHistoryRecord, DownloadsK) == 92);

constexpr size_t InboundHistoryRecordSize = sizeof(InboundHistoryRecord);
