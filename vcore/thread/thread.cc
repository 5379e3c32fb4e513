/*
 * Runs a started thread's entry between installing and clearing its kind-5 run context, maps
 * priorities to nice changes and joins in the destructor while a handle remains.
 */
#include "vcore/thread/thread.h"

#include "vcore/thread/thread_platform.h"

namespace vantor {

void run_thread_body(thread_t *thread) {
  thread->context = run_context_t{};
  thread->context.magic = run_context_magic;
  thread->context.kind = run_context_kind_thread;
  thread->context.owner = thread;
  set_current_run_context(&thread->context);
  thread->entry(thread, thread->argument);
  thread->context = run_context_t{};
  set_current_run_context(nullptr);
}

// Example: priority 5 gives -2, -7 gives +1 and 0 gives 0.
int32_t nice_delta_for_priority(int32_t priority) {
  if (priority > 0) return -2;
  if (priority < 0) return 1;
  return 0;
}

thread_t::~thread_t() {
  if (handle != nullptr) join();
}

}  // namespace vantor
