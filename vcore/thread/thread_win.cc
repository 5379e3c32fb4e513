#include <windows.h>

#include <cerrno>
#include <new>

#include "vcore/fatal/fatal_error.h"
#include "vcore/log/message.h"
#include "vcore/thread/cpu.h"
#include "vcore/thread/thread.h"
#include "vcore/thread/thread_platform.h"
#include "vcore/thread/thread_win.h"

namespace vantor {

DWORD(WINAPI *thread_resume)(HANDLE) = ResumeThread;

struct thread_handle_t {
  HANDLE thread = nullptr;
};

namespace {

DWORD WINAPI trampoline(void *raw) {
  run_thread_body(static_cast<thread_t *>(raw));
  return 0;
}

}  // namespace

void thread_t::start(thread_entry_t entry_function, void *entry_argument) {
  entry = entry_function;
  argument = entry_argument;

  handle = new (std::nothrow) thread_handle_t;
  // Created suspended, so that its priority and processor are set before it
  // runs any of its own code.
  if (handle != nullptr)
    handle->thread = CreateThread(nullptr, stack_size, trampoline, this,
                                  CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (handle == nullptr || handle->thread == nullptr) {
    delete handle;
    handle = nullptr;
    fatal_error("[thread] Failed to create thread.", "vcore/thread/thread", thread_create_report_line,
                __PRETTY_FUNCTION__);
  }

  // A refused priority leaves the default, as on the other platforms.
  if (priority > 0)
    SetThreadPriority(handle->thread, THREAD_PRIORITY_HIGHEST);
  else if (priority < 0)
    SetThreadPriority(handle->thread, THREAD_PRIORITY_BELOW_NORMAL);
  if (cpu != nullptr) {
    bool set =
        cpu->index < MAXIMUM_PROCESSORS && SetThreadIdealProcessor(handle->thread, DWORD(cpu->index)) != DWORD(-1);
    if (!set) msg_warning("[thread] Failed to alter thread CPU affinity.");
  }
  // One that cannot be resumed never runs, and its join would wait for ever:
  // it is a thread that could not be made.
  if (thread_resume(handle->thread) == DWORD(-1))
    fatal_error("[thread] Failed to create thread.", "vcore/thread/thread", thread_create_report_line,
                __PRETTY_FUNCTION__);
}

void thread_t::join() {
  if (handle == nullptr) return;
  WaitForSingleObject(handle->thread, INFINITE);
  CloseHandle(handle->thread);
  delete handle;
  handle = nullptr;
}

}  // namespace vantor
