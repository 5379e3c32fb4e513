#pragma once

#include <cstdint>
#include <mutex>

#include "vcore/thread/event.h"

namespace vantor {

// Reader/writer lock that prefers readers: a reader that arrives while other
// readers are inside never waits. A writer holds the recursive lock for its
// whole write section, so it excludes everyone, and the same thread must not
// take the lock for reading inside its own write section expecting to wait.
class rw_lock_t final {
 public:
  rw_lock_t() = default;
  rw_lock_t(const rw_lock_t &) = delete;
  rw_lock_t &operator=(const rw_lock_t &) = delete;

  void lock_read();
  void lock_write();
  // Ends either kind of hold.
  void unlock();

  std::recursive_mutex lock;
  int32_t readers = 0;
  int32_t waiting_readers = 0;
  int32_t waiting_writers = 0;
  event_t reader_event{false};
  event_t writer_event{false};
  uint8_t writing = 0;
};

}  // namespace vantor
