#include "vcore/profiler/profiler.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <new>

#include "vcore/thread/time_source.h"

namespace vantor {

profiler_process_t *profiler_process = nullptr;

namespace {

uint64_t wall_clock_microseconds() {
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return 0;
  return uint64_t(now.tv_sec) * 1000000u + uint64_t(now.tv_nsec) / 1000u;
}

}  // namespace

profiler_process_t::profiler_process_t() : pid(profiler_process_id()), origin(wall_clock_microseconds()) {
  // Whatever the clock counted before the entry existed is not ours.
  clock_sample();
}

uint64_t profiler_process_t::now() {
  std::lock_guard<std::mutex> guard(clock_lock);
  elapsed += clock_sample();
  return origin + elapsed;
}

void profiler_startup() {
  if (profiler_process == nullptr) profiler_process = new (std::nothrow) profiler_process_t();
}

void profiler_shutdown() {
  delete profiler_process;
  profiler_process = nullptr;
}

uint64_t profiler_now() { return profiler_process != nullptr ? profiler_process->now() : 0; }

uint32_t profiler_process_id() { return uint32_t(getpid()); }

uint32_t profiler_thread_id() { return uint32_t(syscall(SYS_gettid)); }

}  // namespace vantor
