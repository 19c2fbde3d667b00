// Preloaded ahead of libfaketime when a test runs a program on a sped-up
// clock. libfaketime shortens the timeouts of poll() to the clock's speed,
// but a program built with _FORTIFY_SOURCE calls __poll_chk for a poll()
// of an array whose size the compiler knows, and libfaketime does not take
// that one: the program would sleep its timeouts in real time. This
// __poll_chk makes the C library's check and hands the call to poll(),
// which is libfaketime's.
#undef _FORTIFY_SOURCE
#include <poll.h>
#include <stddef.h>

extern void __chk_fail(void) __attribute__((noreturn));
int __poll_chk(struct pollfd* fds, nfds_t nfds, int timeout, size_t fdslen);

int __poll_chk(struct pollfd* fds, nfds_t nfds, int timeout, size_t fdslen) {
  if (fdslen / sizeof *fds < nfds) __chk_fail();
  return poll(fds, nfds, timeout);
}
