// Writes that cannot be made whole, for end-to-end runs of the programs:
//
//   SmallDisk disk(system.MailerDir());   // a 64 KiB tmpfs over the directory
//   if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
//   disk.Fill();                           // no free block left
//
//   auto door = WithFileSizeLimit(1024, [&] { return std::make_unique<DoorRun>(options); });
//
// The mount is made in a mount namespace of the test process's own (each
// ctest case is a process of its own), so it is gone when the process is,
// whatever happens to the test; it is also unmounted when the object goes.
// The programs started by the test inherit the namespace and see it.
// Header-only; needs root for the mount.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

class SmallDisk {
 public:
  explicit SmallDisk(const std::string& directory, const char* size = "64k") : directory_(directory) {
    if (geteuid() != 0) {
      why_ = "needs root to mount a small file system";
      return;
    }
    std::filesystem::create_directories(directory_);
    static bool ownNamespace = false;
    if (!ownNamespace) {
      if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        why_ = std::string("cannot make a private mount namespace: ") + std::strerror(errno);
        return;
      }
      ownNamespace = true;
    }
    const std::string options = std::string("size=") + size + ",mode=0777";
    if (mount("tmpfs", directory_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      why_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~SmallDisk() {
    if (mounted_) umount2(directory_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Why() const { return why_; }

  // Takes every free block with a file of its own (named Filler).
  void Fill() const {
    std::ofstream filler(directory_ + "/Filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) filler.flush();
    filler.clear();
    filler.close();
    // The last block may have taken part of a write only: fill it byte by byte.
    std::ofstream tail(directory_ + "/Filler", std::ios::binary | std::ios::app);
    while (tail.put('f') && tail.flush()) {
    }
  }

 private:
  std::string directory_;
  std::string why_;
  bool mounted_ = false;
};

// Runs start (which starts a program) with the file-size limit at bytes, as
// `ulimit -f` sets it, and the test's own limit back afterwards: the program
// inherits it, the test keeps writing its fixtures freely.
template <typename Start>
auto WithFileSizeLimit(rlim_t bytes, Start start) {
  rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  const rlimit limit{bytes, old.rlim_max};
  setrlimit(RLIMIT_FSIZE, &limit);
  auto started = start();
  setrlimit(RLIMIT_FSIZE, &old);
  return started;
}
