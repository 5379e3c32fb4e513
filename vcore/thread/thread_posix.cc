#include "vcore/thread/thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>

#include "vcore/fatal/fatal_error.h"
#include "vcore/log/message.h"
#include "vcore/thread/cpu.h"
#include "vcore/thread/event.h"
#include "vcore/thread/thread_platform.h"

namespace vantor {

struct thread_handle_t {
  pthread_t id{};
  std::atomic<pid_t> tid{0};
  // The thread starts held until its creator has set its priority and
  // processor, as a thread created suspended would be.
  event_t created{true};
  event_t resumed{true};
};

namespace {

void *trampoline(void *raw) {
  auto *thread = static_cast<thread_t *>(raw);
  thread_handle_t *handle = thread->handle;
  handle->tid.store(pid_t(syscall(SYS_gettid)), std::memory_order_release);
  handle->created.set();
  handle->resumed.wait();

  // Linux keeps 15 bytes of a thread name.
  char short_name[16];
  std::strncpy(short_name, thread->name, sizeof short_name - 1);
  short_name[sizeof short_name - 1] = 0;
  pthread_setname_np(pthread_self(), short_name);

  run_thread_body(thread);
  return nullptr;
}

// Raising a thread above its process needs privileges that a tool usually
// lacks; the attempt is best effort and a refusal leaves the default.
void apply_priority(pid_t tid, int32_t priority) {
  int32_t delta = nice_delta_for_priority(priority);
  if (delta == 0) return;
  errno = 0;
  int base = getpriority(PRIO_PROCESS, 0);
  if (base == -1 && errno != 0) return;
  setpriority(PRIO_PROCESS, id_t(tid), base + delta);
}

}  // namespace

void thread_t::start(thread_entry_t entry_function, void *entry_argument) {
  entry = entry_function;
  argument = entry_argument;

  handle = new (std::nothrow) thread_handle_t;
  pthread_attr_t attributes;
  int error = handle != nullptr ? pthread_attr_init(&attributes) : ENOMEM;
  if (error == 0) {
    size_t stack = stack_size < PTHREAD_STACK_MIN ? size_t(PTHREAD_STACK_MIN) : size_t(stack_size);
    error = pthread_attr_setstacksize(&attributes, stack);
    if (error == 0) error = pthread_create(&handle->id, &attributes, trampoline, this);
    pthread_attr_destroy(&attributes);
  }
  if (error != 0) {
    delete handle;
    handle = nullptr;
    // The report keeps its text; the system's reason stays in errno, where a
    // debugger or a core file shows it.
    errno = error;
    fatal_error("[thread] Failed to create thread.", "vcore/thread/thread", thread_create_report_line,
                __PRETTY_FUNCTION__);
  }
  handle->created.wait();

  if (priority != 0) apply_priority(handle->tid.load(std::memory_order_acquire), priority);
  if (cpu != nullptr) {
    cpu_set_t set;
    CPU_ZERO(&set);
    bool pinned = cpu->index < CPU_SETSIZE;
    if (pinned) {
      CPU_SET(cpu->index, &set);
      pinned = pthread_setaffinity_np(handle->id, sizeof set, &set) == 0;
    }
    if (!pinned) msg_warning("[thread] Failed to alter thread CPU affinity.");
  }
  handle->resumed.set();
}

void thread_t::join() {
  if (handle == nullptr) return;
  pthread_join(handle->id, nullptr);
  delete handle;
  handle = nullptr;
}

}  // namespace vantor
