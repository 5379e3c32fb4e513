#include <windows.h>

#include <climits>

#include "vcore/thread/event.h"

namespace vantor {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "an address waited on is one 32-bit word");

// WaitOnAddress sleeps while the word equals `expected` and, like a futex,
// may return early; the caller checks the word again either way.
void futex_wait(std::atomic<uint32_t> &word, uint32_t expected) {
  WaitOnAddress(reinterpret_cast<volatile void *>(&word), &expected, sizeof expected, INFINITE);
}

void futex_wake(std::atomic<uint32_t> &word, uint32_t count) {
  if (count == 1)
    WakeByAddressSingle(reinterpret_cast<void *>(&word));
  else
    WakeByAddressAll(reinterpret_cast<void *>(&word));
}

}  // namespace vantor
