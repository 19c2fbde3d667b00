// Running a program at a fixed date: libfaketime preloaded directly, not
// through the faketime wrapper, whose shared semaphore collides now and then
// when many tests start at once. The monotonic clock is left real, so waits
// and poll() timeouts still end.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

// The libfaketime of each process it is preloaded in: the loader completes
// $LIB with its own library directory (on Debian lib/<multiarch triplet>),
// so the programs under test take the target's and a shell of the host
// between a test and its program (a cross build's, under qemu-user) takes
// the host's, where one fixed path would be of the wrong architecture for
// one of them. tests/CMakeLists.txt checks that the target's is installed.
inline std::string FakeTimeLibrary() { return "/usr/$LIB/faketime/libfaketime.so.1"; }

// "NAME=value" entries that start the clock at when ("2026-02-28 06:00:00")
// and let it run from there. A speed after it ("2026-02-28 06:00:00 x60")
// runs every clock that much faster, the monotonic one included, and
// libfaketime shortens poll() timeouts to match: a minute of the program's
// passes in a second.
inline std::vector<std::string> FakeTimeEnvironment(const std::string& when) {
  const bool spedUp = when.find(" x") != std::string::npos;
  std::string preload = FakeTimeLibrary();
  std::vector<std::string> env;
#ifdef HX_FORTIFIED_POLL
  // A fortified program's poll() of a fixed array, shortened too
  // (fortified_poll.c). It is preloaded by its name and found through
  // LD_LIBRARY_PATH: LD_PRELOAD splits at spaces, which the build's path
  // may hold.
  if (spedUp) {
    preload = std::string(HX_FORTIFIED_POLL) + ":" + preload;
    env.push_back(std::string("LD_LIBRARY_PATH=") + HX_FORTIFIED_POLL_DIR);
  }
#endif
  env.insert(env.end(), {"LD_PRELOAD=" + preload, "FAKETIME=@" + when, "FAKETIME_DONT_RESET=1"});
  if (!spedUp) env.push_back("FAKETIME_DONT_FAKE_MONOTONIC=1");
  // A sanitized build must accept the preloaded library ahead of its runtime.
  // Its allocator must not read the clock either: the first read starts
  // libfaketime, which allocates, and the allocator deadlocks on its own lock.
  std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0:allocator_release_to_os_interval_ms=-1";
  if (const char* v = std::getenv("ASAN_OPTIONS")) asan += std::string(":") + v;
  env.push_back(asan);
  return env;
}
