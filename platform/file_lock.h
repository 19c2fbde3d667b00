// Record files shared with other programs (the mailer, other nodes' doors):
// opened by plain path for reading and writing, no lock while reading, and an
// advisory lock held only around finding the end and appending a record, so
// that two doors appending at once both land whole, one after the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class SharedFileOpen { Opened, Missing, Refused };

class SharedRecordFile {
 public:
  SharedRecordFile() = default;
  ~SharedRecordFile();
  SharedRecordFile(const SharedRecordFile&) = delete;
  SharedRecordFile& operator=(const SharedRecordFile&) = delete;

  // Missing: the file (or its directory) does not exist; Refused: any other
  // failure, a FIFO or a device in the file's place included (never waited for).
  SharedFileOpen Open(const std::string& path);
  void Close();

  // Whole reads and writes at a byte offset; false on any shortfall (errno says why).
  bool ReadAt(uint64_t offset, void* data, size_t size);
  bool WriteAt(uint64_t offset, const void* data, size_t size);
  // Writes data over the bytes old that were read at offset; a write that
  // cannot be made whole puts old back, so the file is as it was.
  bool ReplaceAt(uint64_t offset, const void* data, const void* old, size_t size);

  // Writes the record after the last whole record of the file (a fragment
  // at the end is overwritten), under an exclusive advisory lock on the file
  // that is held only from finding the end to the end of the write. A write
  // that cannot be made whole is cut back: the file ends with its last whole
  // record, as before.
  bool AppendRecord(const void* record, size_t size);

 private:
  int fd_ = -1;
};

// A shared advisory lock on a whole record file for as long as it lives:
// an AppendRecord waits until it is gone, so a reader never meets a record
// half written. The read does not depend on it: a file that cannot be
// locked is read as it is.
class SharedReadLock {
 public:
  explicit SharedReadLock(const std::string& path);
  ~SharedReadLock();
  SharedReadLock(const SharedReadLock&) = delete;
  SharedReadLock& operator=(const SharedReadLock&) = delete;

 private:
  int fd_ = -1;
};

// Creates the file holding exactly these bytes, atomically: other programs
// see either no file or the whole contents. An existing file is left as it
// is; true when the file exists afterwards.
bool CreateFileWith(const std::string& path, const void* data, size_t size);
