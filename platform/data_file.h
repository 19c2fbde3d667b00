// Data files that the sysop, the BBS or the mailer provide (EXITINFO.BBS,
// Heraldix.Cfg, News.Txt, InBound.His ...), opened by plain path and never
// waited for. A FIFO, a device, a socket or a directory in a file's place is
// refused before anything could block on it, as DOS refused a directory: the
// programs then say what they say of a file they cannot open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

enum class DataFileOpen {
  Opened,
  Missing,  // the file, or a directory on its path, does not exist
  Refused,  // not a regular file, or the system denied the open
};

enum class DataAccess { Read, ReadWrite };

// The descriptor of the open file (blocking I/O, closed on exec), or -1.
int OpenDataDescriptor(const std::string& path, DataAccess access, DataFileOpen* how = nullptr);

// The same as a stdio stream ("rb" or "r+b"), or null; the caller closes it.
std::FILE* OpenDataFile(const std::string& path, DataAccess access, DataFileOpen* how = nullptr);

// The whole file, or nothing when it cannot be opened or read (as
// OpenDataDescriptor refuses it, or a read fails).
std::optional<std::string> ReadWholeDataFile(const std::string& path, DataAccess access = DataAccess::Read);

// The file's size in bytes, or nothing when it cannot be opened for
// reading (as OpenDataDescriptor refuses it): the look that tells whether a
// file holds a record, without reading it.
std::optional<uint64_t> DataFileSize(const std::string& path);

// A data file read once from start to end, a piece at a time, so that a
// long one is never held whole. Closed when it goes.
class DataFileReader {
 public:
  // The reader of the file, or null as OpenDataDescriptor fails.
  static std::unique_ptr<DataFileReader> Open(const std::string& path);
  ~DataFileReader();
  DataFileReader(const DataFileReader&) = delete;
  DataFileReader& operator=(const DataFileReader&) = delete;
  // Some of what follows, at most room bytes (one read); 0 at the end. A
  // read error ends the file there.
  size_t Read(char* buffer, size_t room);

 private:
  explicit DataFileReader(int fd) : fd_(fd) {}
  int fd_;
};

// What the line on standard error says of a file a program stops on:
// "PATH: REASON", the host path made absolute and the system's reason.
// error is the errno of the call that failed. A path that is there but is
// no regular file says what it is ("a directory", "a FIFO", "a socket", "a
// device"); a file missing because a directory of its path is missing or is
// no directory names that directory; the file-size limit (EFBIG) is named as
// such; everything else is strerror's text.
std::string FileProblem(const std::string& path, int error);
// The path made absolute (the current directory before a relative one).
std::string HostPath(const std::string& path);
// The same for a file shorter than what the program needs of it:
// "PATH: 12 bytes, shorter than one record of 2363".
std::string ShortFileProblem(const std::string& path, uint64_t size, uint64_t recordSize);
// The system's reason for an errno, the file-size limit named as such.
std::string SystemReason(int error);
// What stands at path when it is something a program may not write a
// file's contents to: "a directory", "a FIFO", "a device", "a socket"
// (a link is followed). Empty for a regular file or nothing at all. Only
// looks (stat), so no FIFO or device is ever opened and nothing can block.
std::string NotARegularFile(const std::string& path);

// A write past the file-size limit (ulimit -f) fails with an error the
// program handles, instead of the signal ending the program with a file half
// written. Every program calls it first thing.
void LetWritesFailPastTheSizeLimit();
