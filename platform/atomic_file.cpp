#include "atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include "data_file.h"

namespace {

// The reason as every program's line on standard error gives it: the file
// the sysop knows (never the new file beside it) and the system's word.
void Report(std::string* error, const std::string& path) {
  if (error) *error = FileProblem(path, errno);
}

// All of data at the offset, whatever one write call takes.
bool WriteAll(int fd, std::string_view data, uint64_t offset) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = pwrite(fd, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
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

// The new files of the replacements under way, for a signal handler: fixed
// buffers, since a handler may not allocate. A slot is marked in use only
// once its name is whole. More replacements at once than slots: the latest
// takes the last slot.
constexpr int kUnfinishedSlots = 4;
char unfinished[kUnfinishedSlots][PATH_MAX + 1] = {};
volatile sig_atomic_t unfinishedUsed[kUnfinishedSlots] = {};

void NoteUnfinished(const std::string& temp) {
  if (temp.size() >= PATH_MAX + 1) return;
  int slot = kUnfinishedSlots - 1;
  for (int i = 0; i < kUnfinishedSlots; ++i) {
    if (!unfinishedUsed[i]) {
      slot = i;
      break;
    }
  }
  unfinishedUsed[slot] = 0;
  std::memcpy(unfinished[slot], temp.c_str(), temp.size() + 1);
  unfinishedUsed[slot] = 1;
}

void ForgetUnfinished(const std::string& temp) {
  for (int i = 0; i < kUnfinishedSlots; ++i)
    if (unfinishedUsed[i] && temp == unfinished[i]) unfinishedUsed[i] = 0;
}

}  // namespace

void FileReplacement::RemoveUnfinished() {
  for (int i = 0; i < kUnfinishedSlots; ++i)
    if (unfinishedUsed[i]) unlink(unfinished[i]);
}

FileReplacement::~FileReplacement() { Abandon(); }

void FileReplacement::Abandon() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  inPlace_.clear();
  completed_ = false;
  if (!temp_.empty()) {
    ForgetUnfinished(temp_);
    unlink(temp_.c_str());
  }
  temp_.clear();
}

bool FileReplacement::Begin(const std::string& path, std::string* error, bool mayWriteInPlace) {
  Abandon();
  written_ = 0;
  inPlace_.clear();
  failed_ = false;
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
    Report(error, target);
    return false;
  }
  // A file we may not write stays as it is, as it would if it were
  // truncated and written: replacing it through the directory would get
  // round its permissions.
  if (exists && access(target.c_str(), W_OK) != 0) {
    Report(error, target);
    return false;
  }

  target_ = target;
  directory_ = DirectoryOf(target);
  const std::string base = target.substr(target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1);
  std::string temp = directory_ + "/." + base + ".XXXXXX";
  fd_ = mkostemp(temp.data(), O_CLOEXEC);
  if (fd_ < 0) {
    if (!exists) {
      Report(error, target);
      return false;
    }
    if (!mayWriteInPlace) {
      if (error) *error = HostPath(directory_) + ": " + SystemReason(errno);  // no new file can be made there
      return false;
    }
    // Written in place: overwritten first and cut at the end, so the blocks
    // of the old contents are reused and a full file system does not cut
    // the file short. The open cannot block, and what it opened is looked
    // at again, in case a FIFO took the name since the look above.
    fd_ = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
      Report(error, target);
      return false;
    }
    struct stat opened {};
    if (fstat(fd_, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      close(fd_);
      fd_ = -1;
      errno = EINVAL;
      Report(error, target);
      return false;
    }
    fcntl(fd_, F_SETFL, 0);
    return true;
  }
  temp_ = temp;
  NoteUnfinished(temp_);

  mode_t mode = 0;
  if (exists) {
    mode = old.st_mode & 07777;
    if (fchown(fd_, old.st_uid, old.st_gid) != 0) {
      // Not ours to give away; the file keeps our owner and the old bits.
    }
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  if (fchmod(fd_, mode) != 0) Fail(error);
  return true;
}

bool FileReplacement::Write(std::string_view data, std::string* error) {
  if (fd_ < 0 || failed_) return false;
  // In place, nothing reaches the file before Finish: a replacement
  // abandoned half way leaves the old contents whole there too.
  if (temp_.empty()) {
    inPlace_.append(data);
    return true;
  }
  if (!WriteAll(fd_, data, written_)) return Fail(error);
  written_ += data.size();
  return true;
}

bool FileReplacement::Fail(std::string* error) {
  if (!failed_) Report(error, target_);
  failed_ = true;
  return false;
}

FileWrite FileReplacement::Finish(std::string* error) {
  if (!Complete(error)) return FileWrite::Failed;
  return PutInPlace(error);
}

bool FileReplacement::Complete(std::string* error) {
  if (fd_ < 0) return false;
  bool ok = !failed_;
  if (ok && temp_.empty()) {
    ok = WriteAll(fd_, inPlace_, 0) || Fail(error);
    if (ok && ftruncate(fd_, static_cast<off_t>(inPlace_.size())) != 0) ok = Fail(error);
    inPlace_.clear();
  }
  if (ok && fsync(fd_) != 0) ok = Fail(error);
  if (close(fd_) != 0 && ok) ok = Fail(error);
  fd_ = -1;
  if (!ok) {
    Abandon();
    return false;
  }
  completed_ = true;
  return true;
}

FileWrite FileReplacement::PutInPlace(std::string* error) {
  if (!completed_) return FileWrite::Failed;
  completed_ = false;
  if (!temp_.empty()) {
    if (rename(temp_.c_str(), target_.c_str()) != 0) {
      Report(error, target_);
      Abandon();
      return FileWrite::Failed;
    }
    ForgetUnfinished(temp_);
    temp_.clear();
    SyncDirectory(directory_);
  }
  return FileWrite::Written;
}

FileWrite WriteWholeFile(const std::string& path, std::string_view data, std::string* error) {
  FileReplacement file;
  if (!file.Begin(path, error)) return FileWrite::CannotCreate;
  file.Write(data, error);
  return file.Finish(error);
}

FileWrite WriteWholeFiles(const std::vector<WholeFile>& files, std::string* error, size_t* replaced) {
  if (replaced) *replaced = 0;
  // Each abandons its new file when it goes, so a failure below leaves
  // nothing of its own behind.
  std::vector<std::unique_ptr<FileReplacement>> replacements;
  for (const WholeFile& file : files) {
    replacements.push_back(std::make_unique<FileReplacement>());
    if (!replacements.back()->Begin(file.Path, error, files.size() < 2)) return FileWrite::CannotCreate;
  }
  for (size_t i = 0; i < files.size(); ++i)
    if (!replacements[i]->Write(files[i].Data, error) || !replacements[i]->Complete(error))
      return FileWrite::Failed;
  sigset_t ending, old;
  sigemptyset(&ending);
  for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) sigaddset(&ending, signal);
  sigprocmask(SIG_BLOCK, &ending, &old);
  FileWrite result = FileWrite::Written;
  for (size_t i = 0; i < files.size() && result == FileWrite::Written; ++i) {
    result = replacements[i]->PutInPlace(error);
    if (result == FileWrite::Written && replaced) ++*replaced;
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return result;
}
