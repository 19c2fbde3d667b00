#include "atomic_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace {

void Report(std::string* error, const std::string& what, const std::string& path) {
  if (error) *error = what + " " + path + ": " + std::strerror(errno);
}

bool WriteAll(int fd, std::string_view data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = pwrite(fd, data.data() + done, data.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The rename is on disk only once the directory is.
void SyncDirectory(const std::string& directory) {
  int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

FileWrite WriteInPlace(const std::string& path, std::string_view data, std::string* error) {
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    Report(error, "cannot open", path);
    return FileWrite::CannotCreate;
  }
  // Overwrite first and cut afterwards: the blocks of the old contents are
  // reused, so a full file system does not cut the file short.
  bool ok = WriteAll(fd, data) && ftruncate(fd, static_cast<off_t>(data.size())) == 0 && fsync(fd) == 0;
  if (!ok) Report(error, "cannot write", path);
  if (close(fd) != 0 && ok) {
    Report(error, "cannot write", path);
    ok = false;
  }
  return ok ? FileWrite::Written : FileWrite::Failed;
}

}  // namespace

FileWrite WriteWholeFile(const std::string& path, std::string_view data, std::string* error) {
  std::string target = path;
  struct stat link {};
  if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved)) {
      target = resolved;
    } else {
      // A link to a file not made yet: the save makes the file it names,
      // as writing through the link would, and the link stays.
      const ssize_t n = readlink(path.c_str(), resolved, sizeof resolved - 1);
      if (n > 0) {
        const std::string to(resolved, static_cast<size_t>(n));
        target = to.front() == '/' ? to : DirectoryOf(path) + "/" + to;
      }
    }
  }
  struct stat old {};
  const bool exists = stat(target.c_str(), &old) == 0;
  // A directory or a device in the file's place cannot become the file;
  // renaming over it would take its place instead.
  if (exists && !S_ISREG(old.st_mode)) {
    errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
    Report(error, "cannot create", target);
    return FileWrite::CannotCreate;
  }
  // A file we may not write stays as it is, as it would if it were
  // truncated and written: replacing it through the directory would get
  // round its permissions.
  if (exists && access(target.c_str(), W_OK) != 0) {
    Report(error, "cannot write", target);
    return FileWrite::CannotCreate;
  }

  const std::string directory = DirectoryOf(target);
  const std::string base = target.substr(target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1);
  std::string temp = directory + "/." + base + ".XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    if (exists) return WriteInPlace(target, data, error);
    Report(error, "cannot create", target);
    return FileWrite::CannotCreate;
  }

  mode_t mode = 0;
  if (exists) {
    mode = old.st_mode & 07777;
    if (fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Not ours to give away; the file keeps our owner and the old bits.
    }
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, data) && fsync(fd) == 0;
  if (!ok) Report(error, "cannot write", temp);
  if (close(fd) != 0 && ok) {
    Report(error, "cannot write", temp);
    ok = false;
  }
  if (ok && rename(temp.c_str(), target.c_str()) != 0) {
    Report(error, "cannot replace", target);
    ok = false;
  }
  if (!ok) {
    unlink(temp.c_str());
    return FileWrite::Failed;
  }
  SyncDirectory(directory);
  return FileWrite::Written;
}
