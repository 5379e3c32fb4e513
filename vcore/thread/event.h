#pragma once

#include <atomic>
#include <cstdint>

namespace vantor {

// Sleeps while `word` holds `expected`; may return early (spuriously), so
// callers check the word again. Unlike std::atomic::wait it neither spins
// nor yields first: on a busy machine a yield can hand the processor to
// another process for a whole time slice.
void futex_wait(std::atomic<uint32_t> &word, uint32_t expected);
// Wakes up to `count` sleepers of `word`.
void futex_wake(std::atomic<uint32_t> &word, uint32_t count);

// A one-word event on a futex: setting it costs one atomic exchange and,
// only when someone sleeps, one wake-up call. Manual-reset events stay set
// until reset; auto-reset events let one waiter through per set.
class event_t final {
 public:
  explicit event_t(bool manual_reset) : manual(manual_reset) {}
  event_t(const event_t &) = delete;
  event_t &operator=(const event_t &) = delete;

  void set();
  void reset();
  void wait();
  // Does not wait and does not consume an auto-reset signal.
  bool is_set() const { return state.load(std::memory_order_acquire) == signalled; }

 private:
  static constexpr uint32_t clear = 0;
  static constexpr uint32_t signalled = 1;
  static constexpr uint32_t clear_with_sleepers = 2;

  std::atomic<uint32_t> state{clear};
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
