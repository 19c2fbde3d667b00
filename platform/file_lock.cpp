#include "file_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "data_file.h"

// Record files past 2 GiB: a 32-bit target builds with _FILE_OFFSET_BITS=64.
static_assert(sizeof(off_t) == 8, "off_t must be 64 bits (CMakeLists.txt sets _FILE_OFFSET_BITS)");

namespace {

// The whole of size bytes at offset through pread or pwrite, whatever
// either does in one call; false on an error or an early end of the file.
template <typename Byte, typename Transfer>
bool TransferAll(Transfer transfer, int fd, uint64_t offset, Byte* p, size_t size) {
  while (size > 0) {
    ssize_t n = transfer(fd, p, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    offset += static_cast<uint64_t>(n);
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, uint64_t offset, const void* data, size_t size) {
  return TransferAll(pwrite, fd, offset, static_cast<const char*>(data), size);
}

// Open-file-description locks: held by this open of the file only, released
// by the unlock or the close, and seen by classic POSIX record locks too.
bool LockWhole(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  for (;;) {
    if (fcntl(fd, F_OFD_SETLKW, &lock) == 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

SharedReadLock::SharedReadLock(const std::string& path) {
  fd_ = OpenDataDescriptor(path, DataAccess::Read);
  if (fd_ >= 0) LockWhole(fd_, F_RDLCK);
}

SharedReadLock::~SharedReadLock() {
  if (fd_ >= 0) close(fd_);
}

SharedRecordFile::~SharedRecordFile() { Close(); }

SharedFileOpen SharedRecordFile::Open(const std::string& path) {
  Close();
  DataFileOpen how = DataFileOpen::Refused;
  fd_ = OpenDataDescriptor(path, DataAccess::ReadWrite, &how);
  if (fd_ >= 0) return SharedFileOpen::Opened;
  return how == DataFileOpen::Missing ? SharedFileOpen::Missing : SharedFileOpen::Refused;
}

void SharedRecordFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool SharedRecordFile::ReadAt(uint64_t offset, void* data, size_t size) {
  return fd_ >= 0 && TransferAll(pread, fd_, offset, static_cast<char*>(data), size);
}

bool SharedRecordFile::WriteAt(uint64_t offset, const void* data, size_t size) {
  return fd_ >= 0 && WriteAll(fd_, offset, data, size);
}

bool SharedRecordFile::ReplaceAt(uint64_t offset, const void* data, const void* old, size_t size) {
  if (WriteAt(offset, data, size)) return true;
  const int error = errno;
  // The old bytes took room the new ones can have back.
  WriteAt(offset, old, size);
  errno = error;
  return false;
}

bool SharedRecordFile::AppendRecord(const void* record, size_t size) {
  if (fd_ < 0 || size == 0) return false;
  // A file system without record locks still gets the entry, unguarded, as
  // the mailer itself writes it.
  bool locked = LockWhole(fd_, F_WRLCK);
  struct stat st {};
  bool written = false;
  if (fstat(fd_, &st) == 0) {
    const uint64_t end = static_cast<uint64_t>(st.st_size) / size * size;
    written = WriteAll(fd_, end, record, size);
    if (!written) {
      // A full disk or the file-size limit took part of the record: the file
      // goes back to its last whole record, so no reader meets a fragment.
      const int error = errno;
      if (ftruncate(fd_, static_cast<off_t>(end)) != 0) {
        // Nothing more can be done here; the reader stops at the fragment.
      }
      errno = error;
    }
  }
  if (locked) LockWhole(fd_, F_UNLCK);
  return written;
}

bool CreateFileWith(const std::string& path, const void* data, size_t size) {
  // Written under a private name beside it, then linked into place: link()
  // never replaces, so a file another door made first stays as it is.
  std::string temporary = path + ".hx" + std::to_string(getpid());
  unlink(temporary.c_str());  // left by a program of the same number that died
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0664);
  bool linked = false;
  if (fd >= 0) {
    bool ok = WriteAll(fd, 0, data, size);
    close(fd);
    linked = ok && (link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST);
    unlink(temporary.c_str());
  }
  if (!linked && access(path.c_str(), F_OK) != 0) {
    // A file system without hard links (a DOS share): create in place.
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0664);
    if (fd >= 0) {
      bool ok = WriteAll(fd, 0, data, size);
      close(fd);
      if (!ok) unlink(path.c_str());
    }
  }
  return access(path.c_str(), F_OK) == 0;
}
