#pragma once

#include <cstdint>
#include <mutex>

#include "vcore/collections/strings/string.h"

namespace vantor {

// The profiler's process-level entry. Its clock is the process clock
// (clock_sample) summed up from the moment the entry was created, and placed
// on the wall clock once, so that the traces of several runs of a build line
// up on one timeline.
class profiler_process_t final {
 public:
  string_dyn_t name{"PROCESS"};
  uint32_t pid = 0;
  // Microseconds since 1970-01-01 00:00 UTC when the entry was created.
  uint64_t origin = 0;
  // Microseconds of the process clock since the entry was created.
  uint64_t elapsed = 0;
  // The process clock answers the time since it was last asked, so the
  // entry is its one reader; the lock lets any thread ask.
  std::mutex clock_lock;

  profiler_process_t();
  profiler_process_t(const profiler_process_t &) = delete;
  profiler_process_t &operator=(const profiler_process_t &) = delete;

  // Microseconds since 1970 by the process clock.
  uint64_t now();
};

extern profiler_process_t *profiler_process;

// Creates the process entry "PROCESS"; start-up calls it after the message
// system and the choice of the process clock.
void profiler_startup();
void profiler_shutdown();

// Microseconds since 1970 by the process clock; 0 without the process entry.
uint64_t profiler_now();
// The process id and the calling thread's id, as the trace shows them.
uint32_t profiler_process_id();
uint32_t profiler_thread_id();

}  // namespace vantor
