#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

#include "vcore/thread/event.h"

namespace vantor {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "a futex is one 32-bit word");

void futex_wait(std::atomic<uint32_t> &word, uint32_t expected) {
  // EAGAIN (the word changed) and EINTR both send the caller back to its check.
  syscall(SYS_futex, reinterpret_cast<uint32_t *>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void futex_wake(std::atomic<uint32_t> &word, uint32_t count) {
  int n = count > uint32_t(INT_MAX) ? INT_MAX : int(count);
  syscall(SYS_futex, reinterpret_cast<uint32_t *>(&word), FUTEX_WAKE_PRIVATE, n, nullptr, nullptr, 0);
}

}  // namespace vantor
