#include "vcore/thread/event.h"

#include <climits>

namespace vantor {

// The word is `clear`, `signalled`, or `clear_with_sleepers` once a waiter
// has gone to sleep on it; only then does `set` make the wake-up call.
// Nothing of the event is read after the exchange: a waiter that sees it set
// may free the event at once, while this call is still on its way to the
// wake-up. The wake-up only names the address; a stale one wakes nobody.
void event_t::set() {
  uint32_t wake_count = manual ? uint32_t(INT_MAX) : 1u;
  std::atomic<uint32_t> *word = &state;
  if (state.exchange(signalled, std::memory_order_acq_rel) == clear_with_sleepers) futex_wake(*word, wake_count);
}

void event_t::reset() {
  // Sleepers stay registered: a reset never loses the wake-up of a later set.
  uint32_t expected = signalled;
  state.compare_exchange_strong(expected, clear, std::memory_order_acq_rel);
}

void event_t::wait() {
  bool slept = false;
  for (;;) {
    uint32_t now = state.load(std::memory_order_acquire);
    if (now == signalled) {
      if (manual) return;
      // An auto-reset event lets this waiter alone through. One that slept
      // may leave others asleep, so the next set must still wake them.
      if (state.compare_exchange_strong(now, slept ? clear_with_sleepers : clear, std::memory_order_acq_rel)) return;
      continue;
    }
    if (now == clear && !state.compare_exchange_strong(now, clear_with_sleepers, std::memory_order_acq_rel)) continue;
    futex_wait(state, clear_with_sleepers);
    slept = true;
  }
}

void semaphore_t::release(uint32_t n) {
  if (n == 0) return;
  count.fetch_add(n, std::memory_order_release);
  if (n == 1)
    count.notify_one();
  else
    count.notify_all();
}

void semaphore_t::acquire() {
  for (;;) {
    uint32_t now = count.load(std::memory_order_acquire);
    while (now != 0) {
      if (count.compare_exchange_weak(now, now - 1, std::memory_order_acq_rel)) return;
    }
    count.wait(0, std::memory_order_acquire);
  }
}

}  // namespace vantor
