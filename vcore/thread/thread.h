#pragma once

#include <cstdint>

#include "vcore/thread/run_context.h"

namespace vantor {

struct cpu_t;
class thread_t;
struct thread_handle_t;

using thread_entry_t = void (*)(thread_t *thread, void *argument);

// A thread with a name, a stack size, a priority and an optional preferred
// processor. Set the fields, then `start` once; the creator joins it.
class thread_t final {
 public:
  thread_t() = default;
  thread_t(const thread_t &) = delete;
  thread_t &operator=(const thread_t &) = delete;
  ~thread_t();

  // Creation failure stops the process.
  void start(thread_entry_t entry, void *argument);
  // Waits until the thread has ended and closes `handle`.
  void join();

  void *argument = nullptr;
  thread_entry_t entry = nullptr;
  thread_handle_t *handle = nullptr;  // null before start and after join
  run_context_t context;
  cpu_t *cpu = nullptr;  // the processor the thread should run on, or null
  const char *name = "VantorThread";
  uint32_t stack_size = 0x100000;
  // 0 keeps the default, > 0 raises it to the highest, < 0 lowers it below normal.
  int32_t priority = -1;
};

// Nice-value change for a thread priority (0 for none, -2 highest, +1 below normal).
int32_t nice_delta_for_priority(int32_t priority);

}  // namespace vantor
