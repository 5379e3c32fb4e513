#include "vcore/thread/event.h"

namespace vantor {

void event_t::set() {
  state.store(1, std::memory_order_seq_cst);
  if (manual)
    state.notify_all();
  else
    state.notify_one();
}

void event_t::wait() {
  if (manual) {
    while (state.load(std::memory_order_acquire) == 0) state.wait(0, std::memory_order_acquire);
    return;
  }
  for (;;) {
    uint32_t signalled = 1;
    if (state.compare_exchange_strong(signalled, 0, std::memory_order_acq_rel)) return;
    state.wait(0, std::memory_order_acquire);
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
