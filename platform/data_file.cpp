#include "data_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

void Refuse(DataFileOpen* how) {
  if (how) *how = DataFileOpen::Refused;
}

}  // namespace

int OpenDataDescriptor(const std::string& path, DataAccess access, DataFileOpen* how) {
  // Looked at before the open, so a device is never opened at all; the open
  // itself cannot block either (O_NONBLOCK), and what it opened is looked at
  // again, in case the name changed hands between the two.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    if (how) *how = errno == ENOENT || errno == ENOTDIR ? DataFileOpen::Missing : DataFileOpen::Refused;
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    Refuse(how);
    return -1;
  }
  const int mode = access == DataAccess::ReadWrite ? O_RDWR : O_RDONLY;
  const int fd = open(path.c_str(), mode | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (how) *how = errno == ENOENT ? DataFileOpen::Missing : DataFileOpen::Refused;
    return -1;
  }
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = EINVAL;
    Refuse(how);
    return -1;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  if (how) *how = DataFileOpen::Opened;
  return fd;
}

std::FILE* OpenDataFile(const std::string& path, DataAccess access, DataFileOpen* how) {
  const int fd = OpenDataDescriptor(path, access, how);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, access == DataAccess::ReadWrite ? "r+b" : "rb");
  if (!file) {
    const int error = errno;
    close(fd);
    errno = error;
    Refuse(how);
  }
  return file;
}

std::unique_ptr<DataFileReader> DataFileReader::Open(const std::string& path) {
  const int fd = OpenDataDescriptor(path, DataAccess::Read);
  if (fd < 0) return nullptr;
  return std::unique_ptr<DataFileReader>(new DataFileReader(fd));
}

DataFileReader::~DataFileReader() { close(fd_); }

size_t DataFileReader::Read(char* buffer, size_t room) {
  size_t got = 0;
  while (got < room) {
    const ssize_t n = read(fd_, buffer + got, room - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

void LetWritesFailPastTheSizeLimit() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGXFSZ, &action, nullptr);
}
