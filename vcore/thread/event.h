#pragma once

#include <atomic>
#include <cstdint>

namespace vantor {

// A one-word event on a futex (std::atomic wait/notify): setting it costs a store
// and, only when someone sleeps, one wake-up call. Manual-reset events stay set
// until reset; auto-reset events let one waiter through per set.
class event_t final {
 public:
  explicit event_t(bool manual_reset) : manual(manual_reset) {}
  event_t(const event_t &) = delete;
  event_t &operator=(const event_t &) = delete;

  void set();
  void reset() { state.store(0, std::memory_order_seq_cst); }
  void wait();
  // Does not wait and does not consume an auto-reset signal.
  bool is_set() const { return state.load(std::memory_order_acquire) != 0; }

 private:
  std::atomic<uint32_t> state{0};
  const bool manual;
};

// Counting semaphore on the same kind of word.
class semaphore_t final {
 public:
  semaphore_t() = default;
  semaphore_t(const semaphore_t &) = delete;
  semaphore_t &operator=(const semaphore_t &) = delete;

  void release(uint32_t n);
  void acquire();
  uint32_t available() const { return count.load(std::memory_order_acquire); }

 private:
  std::atomic<uint32_t> count{0};
};

}  // namespace vantor
