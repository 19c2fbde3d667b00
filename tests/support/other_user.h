// Running a real binary under another user's identity, for the tests that
// need a refusal root would not meet. Header-only.
//
// The program is opened while the test is still root and executed from
// that descriptor: the other user need not be able to pass the
// directories above the build, which it cannot where the checkout lies
// under a directory of mode 0700 (root's home, one made by mktemp -d).
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

#include <optional>

// The ordinary user (and its group, of the same number) a test as root
// takes.
inline constexpr uid_t kNobody = 65534;

// Root's tests run as kNobody, anyone else's as themselves.
inline std::optional<uid_t> OrdinaryUser() {
  return geteuid() == 0 ? std::optional<uid_t>(kNobody) : std::nullopt;
}

// Drops every group and takes user's identity (its group of the same
// number); false when that cannot be done.
inline bool BecomeUser(uid_t user) {
  return setgroups(0, nullptr) == 0 && setgid(static_cast<gid_t>(user)) == 0 && setuid(user) == 0;
}

// In a forked child: executes program with argv and envp, as user when one
// is given. Does not return: the child ends with 126 when the identity
// cannot be taken, 127 when the program cannot be executed.
[[noreturn]] inline void ExecAsUser(const char* program, char* const argv[], char* const envp[],
                                    std::optional<uid_t> user) {
  if (!user) {
    execve(program, argv, envp);
    _exit(127);
  }
  const int opened = open(program, O_RDONLY | O_CLOEXEC);
  if (opened < 0) _exit(127);
  if (!BecomeUser(*user)) _exit(126);
  fexecve(opened, argv, envp);
  _exit(127);
}
