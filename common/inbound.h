// InBound.His: the mailer's inbound history, a sequence of 102-byte records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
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

// The placeholder that starts a new file: 1 January 1980, every other number
// 0, both strings empty, every byte past their lengths zero.
void MakeInboundPlaceholder(InboundHistoryRecord& record);

// Reads InBound.His from the first record to the last in large blocks (a
// mailer's history can hold a million entries). The file is opened for
// reading only: the reader never writes it.
class InboundHistoryReader {
 public:
  enum class Step { Record, End, Fragment };

  InboundHistoryReader() = default;
  ~InboundHistoryReader();
  InboundHistoryReader(const InboundHistoryReader&) = delete;
  InboundHistoryReader& operator=(const InboundHistoryReader&) = delete;

  // Takes an open file and closes it when done; false for null. The caller
  // opens it with OpenDataFile, so that a FIFO in its place never blocks.
  bool Open(std::FILE* file);
  // Record: the next whole record is in record. End: the file ended after a
  // whole record (or was empty). Fragment: the file ends in fewer than 102
  // bytes, or could not be read; either is a disk read error (exit 100).
  // After End or Fragment every further call gives the same answer.
  Step Next(InboundHistoryRecord& record);
  void Close();

 private:
  bool Fill();

  std::FILE* file_ = nullptr;
  std::vector<uint8_t> buffer_;
  size_t position_ = 0;  // next unread byte of buffer_
  size_t size_ = 0;      // bytes held in buffer_
  bool atEnd_ = false;
  bool failed_ = false;
};

// Every record of an open file (null: CannotOpen), which it closes: Ok, or
// Short when it ends in a fragment (records holds the whole records before it).
RecordRead ReadInboundHistory(std::FILE* file, std::vector<InboundHistoryRecord>& records);

enum class InboundAppend {
  Appended,  // the file existed and holds the record after its last whole record
  Created,   // the file was missing: it was made with the placeholder, then appended to
  Failed,    // it exists but cannot be opened for writing, or a write failed
};

// Appends one record at (file length div 102) * 102, so a trailing fragment
// is overwritten. A missing file is first created with the placeholder and
// closed. Any locking among several writers is the caller's.
InboundAppend AppendInboundHistory(const std::string& path, const InboundHistoryRecord& record);
