#include "data_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

void Refuse(DataFileOpen* how) {
  if (how) *how = DataFileOpen::Refused;
}

// OpenDataDescriptor, with what fstat said of the file it opened.
int OpenChecked(const std::string& path, DataAccess access, DataFileOpen* how, struct stat& st) {
  // Looked at before the open, so a device is never opened at all; the open
  // itself cannot block either (O_NONBLOCK), and what it opened is looked at
  // again, in case the name changed hands between the two.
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
  // Of the flags F_SETFL changes, the open set O_NONBLOCK only.
  fcntl(fd, F_SETFL, 0);
  if (how) *how = DataFileOpen::Opened;
  return fd;
}

}  // namespace

int OpenDataDescriptor(const std::string& path, DataAccess access, DataFileOpen* how) {
  struct stat st {};
  return OpenChecked(path, access, how, st);
}

std::optional<std::string> ReadWholeDataFile(const std::string& path, DataAccess access) {
  struct stat st {};
  const int fd = OpenChecked(path, access, nullptr, st);
  if (fd < 0) return std::nullopt;
  // One read for the whole file as fstat saw it, and a byte more: a file
  // that grew meanwhile is read on to its end. A read that fails, even
  // after some bytes, fails the whole.
  std::string bytes(static_cast<size_t>(st.st_size) + 1, '\0');
  size_t got = 0;
  bool failed = false;
  for (;;) {
    if (got == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed = n < 0;
      break;
    }
    got += static_cast<size_t>(n);
  }
  const int error = errno;
  close(fd);
  if (failed) {
    errno = error;
    return std::nullopt;
  }
  bytes.resize(got);
  return bytes;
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

std::optional<uint64_t> DataFileSize(const std::string& path) {
  struct stat st {};
  const int fd = OpenChecked(path, DataAccess::Read, nullptr, st);
  if (fd < 0) return std::nullopt;
  close(fd);
  return static_cast<uint64_t>(st.st_size);
}

std::unique_ptr<DataFileReader> DataFileReader::Open(const std::string& path) {
  const int fd = OpenDataDescriptor(path, DataAccess::Read);
  if (fd < 0) return nullptr;
  return std::unique_ptr<DataFileReader>(new DataFileReader(fd));
}

DataFileReader::~DataFileReader() { close(fd_); }

size_t DataFileReader::Read(char* buffer, size_t room) {
  for (;;) {
    const ssize_t got = read(fd_, buffer, room);
    if (got < 0 && errno == EINTR) continue;
    return got > 0 ? static_cast<size_t>(got) : 0;
  }
}

std::string HostPath(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  char here[4096];
  if (getcwd(here, sizeof here) == nullptr) return path;
  std::string absolute = here;
  if (absolute.back() != '/') absolute += '/';
  return absolute + (path.starts_with("./") ? path.substr(2) : path);
}

namespace {

// The first directory of the path, from the top, that is missing or is no
// directory, as the words that say so; empty when every one is there.
std::string BrokenDirectory(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string directory = path.substr(0, slash);
    struct stat st {};
    if (stat(directory.c_str(), &st) != 0) {
      return errno == ENOENT ? "no directory " + directory : directory + ": " + std::strerror(errno);
    }
    if (!S_ISDIR(st.st_mode)) return directory + " is not a directory";
  }
  return "";
}

}  // namespace

std::string NotARegularFile(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
  if (S_ISDIR(st.st_mode)) return "a directory";
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  return "not a regular file";
}

std::string SystemReason(int error) {
  if (error == EFBIG) return "past the file-size limit (ulimit -f)";
  return std::strerror(error);
}

std::string FileProblem(const std::string& path, int error) {
  const std::string host = HostPath(path);
  if (const std::string kind = NotARegularFile(host); !kind.empty()) return host + ": " + kind;
  std::string reason = SystemReason(error);
  if (error == ENOENT || error == ENOTDIR) {
    if (const std::string broken = BrokenDirectory(host); !broken.empty()) reason += " (" + broken + ")";
  }
  return host + ": " + reason;
}

std::string ShortFileProblem(const std::string& path, uint64_t size, uint64_t recordSize) {
  return HostPath(path) + ": " + std::to_string(size) + (size == 1 ? " byte" : " bytes") +
         ", shorter than one record of " + std::to_string(recordSize);
}

void LetWritesFailPastTheSizeLimit() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGXFSZ, &action, nullptr);
}
